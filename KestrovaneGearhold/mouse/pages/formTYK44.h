// The mouse's page of the main window: a titled frame over a stack of the
// connection tip (while no mouse answers) and the function switcher, whose six
// radio buttons choose among the mouse's pages.
#pragma once

#include "CMyWidget.h"
#include "TYK44JsonInfo.h"

#include <QButtonGroup>
#include <QMetaType>

class QLabel;
class QRadioButton;
class QStackedWidget;
class formDeviceConnectTip;
class formTYK44Functions;

enum enumPageIndex_stackedWidgetTYK44Functions : int {
    eiTYK44FunctionsPage_Temperature = 0,
    eiTYK44FunctionsPage_Performance = 1,
    eiTYK44FunctionsPage_Light = 2,
    eiTYK44FunctionsPage_Key = 3,
    eiTYK44FunctionsPage_Macro = 4,
    eiTYK44FunctionsPage_Setting = 5,
};
Q_DECLARE_METATYPE(enumPageIndex_stackedWidgetTYK44Functions)

class formTYK44Functions : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions(QWidget* parent);
    void RetranslateUI() override;

    QStackedWidget* Pages() const { return stackedWidgetTYK44Functions; }
    QRadioButton* Button(int index) const;

public slots:
    void on_radioButtonTemperature_clicked();
    void on_radioButtonPerformance_clicked();
    void on_radioButtonLight_clicked();
    void on_radioButtonKey_clicked();
    void on_radioButtonMacro_clicked();
    void on_radioButtonSetting_clicked();
    void slot_SwitchToTYK44FunctionPage(enumPageIndex_stackedWidgetTYK44Functions page);

private:
    QButtonGroup m_group;
    QRadioButton* m_buttons[6] = {};
    QStackedWidget* stackedWidgetTYK44Functions = nullptr;
};

class formTYK44 : public CMyWidget {
    Q_OBJECT
public:
    // buildDelayMs: the function switcher is built this long after the page,
    // once the main window is up, or at the mouse's first answer if earlier.
    explicit formTYK44(QWidget* parent = nullptr, int buildDelayMs = 300);
    void RetranslateUI() override;

    QStackedWidget* MainStack() const { return stackedWidgetTYK44Main; }
    // The function switcher, built on first use.
    formTYK44Functions* Functions();
    bool FunctionsBuilt() const { return m_pFunctions != nullptr; }

public slots:
    void slot_NoticeComplete_devices_open(QString strMissionGUID, struct_devices_open_JsonInfo info);
    void slot_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info);

private:
    QLabel* label = nullptr;
    QStackedWidget* stackedWidgetTYK44Main = nullptr;
    formDeviceConnectTip* m_pTip = nullptr;
    formTYK44Functions* m_pFunctions = nullptr;
    // Whether the pages have had a status answer: pages built after an
    // answer was sent, but before it arrived here, did not get it themselves.
    bool m_bPagesHaveStatus = false;
};

// Registers the mouse page with the main window (page index 2).
void RegisterTyk44Pages();
