// Shows the three chosen screen items on a mock-up of the cooler's screen
// with sample values before they are sent.
#pragma once

#include "CMyDialog.h"
#include "Qlc31Packet.h"

#include <QVector>

class QLabel;
class QPushButton;
class QWidget;

class dialogQLC31Functions_Screen_Param_Preview : public CMyDialog {
    Q_OBJECT
public:
    explicit dialogQLC31Functions_Screen_Param_Preview(QWidget* parent = nullptr);
    ~dialogQLC31Functions_Screen_Param_Preview() override;

    void RetranslateUI() override;
    // The panel picture's rounded corners stay as drawn, as on the other dialogs.
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 10;
        cornerHeight = 10;
    }
    int ExecWithOverlay(QWidget* parent);
    void SetItems(const QVector<structQlc31LcdShowItem>& items);

    QLabel* UnitLabel(int slot) const { return m_units.value(slot); }
    QLabel* ValueLabel(int slot) const { return m_values.value(slot); }
    QPushButton* OkButton() const { return pushButtonOk; }
    QPushButton* CancelButton() const { return pushButtonCancel; }

private:
    QVector<QLabel*> m_units;
    QVector<QLabel*> m_values;
    QLabel* labelTitle;
    QWidget* widgetScreenBox;
    QWidget* widgetScreenPreview;
    QLabel* labelConnType;
    QLabel* labelFanLv;
    QLabel* labelFanLvValue;
    QPushButton* pushButtonOk;
    QPushButton* pushButtonCancel;
};
