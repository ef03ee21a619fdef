// Body of the cooler page: a row of tab buttons over the stack of the five
// cooler pages. Opening a tab asks the cooler for the state its page shows;
// leaving a page with unsaved changes asks whether to save them.
#pragma once

#include "CMyWidget.h"

#include <QButtonGroup>

class QRadioButton;
class QStackedWidget;
class formQLC31Functions_Cooling;

enum enumPageIndex_stackedWidgetQLC31Functions : int {
    enumPageIndex_Cooling = 0,
    enumPageIndex_Light = 1,
    enumPageIndex_Screen = 2,
    enumPageIndex_Scene = 3,
    enumPageIndex_Setting = 4,
};

class formQLC31Functions : public CMyWidget {
    Q_OBJECT
public:
    explicit formQLC31Functions(QWidget* parent = nullptr);
    ~formQLC31Functions() override;

    void RetranslateUI() override;

    QStackedWidget* Stack() const { return stackedWidgetQLC31Functions; }
    formQLC31Functions_Cooling* CoolingPage() const { return m_pCooling; }
    QWidget* Page(int index) const;
    QRadioButton* TabButton(int index) const;

public slots:
    void on_radioButtonCooling_clicked();
    void on_radioButtonLight_clicked();
    void on_radioButtonScreen_clicked();
    void on_radioButtonScene_clicked();
    void on_radioButtonSetting_clicked();

private slots:
    void onTabClicked();

private:
    QButtonGroup m_group;
    int m_previousIndex = -1;
    formQLC31Functions_Cooling* m_pCooling;
    QRadioButton* radioButtonCooling;
    QRadioButton* radioButtonLight;
    QRadioButton* radioButtonScreen;
    QRadioButton* radioButtonScene;
    QRadioButton* radioButtonSetting;
    QStackedWidget* stackedWidgetQLC31Functions;
};
