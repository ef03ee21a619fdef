// The picture of the mouse beside the controls of a mouse page: button labels,
// battery, connection kind and a reset button, shown by the owning page's mode.
// It follows the access centre's successful device-status and vendor replies.
#pragma once

#include "CMyWidget.h"
#include "TYK44JsonInfo.h"

#include <QMetaType>

class QLabel;
class QPushButton;

enum enumTYK44_DeviceShowMode : int {
    eiTYK44_DeviceShowMode_Temperature = 0,
    eiTYK44_DeviceShowMode_Performance = 1,
    eiTYK44_DeviceShowMode_Light = 2,
    eiTYK44_DeviceShowMode_Key = 3,
    eiTYK44_DeviceShowMode_MacroList = 4,
    eiTYK44_DeviceShowMode_Setting = 5,
};
Q_DECLARE_METATYPE(enumTYK44_DeviceShowMode)

class formTYK44_DeviceShow : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44_DeviceShow(QWidget* parent);

    void SetShowMode(enumTYK44_DeviceShowMode mode);
    enumTYK44_DeviceShowMode ShowMode() const { return m_enumShowMode; }
    QString GetBackgroudImageFileName(enumSkin skin, enumLanguage language) override;
    void RetranslateUI() override;

    int TemperatureState() const { return m_iTemperatureState; }
    int BatteryLevel() const { return m_iBatteryLevel; }
    QLabel* ButtonLabel(int i) const { return m_buttonLabels[i]; }
    // The picture keeps the design's shape, as large as the card allows, centred.
    QRect GetBackgroundRect() override;
    QLabel* labelConnectMode = nullptr;
    QLabel* labelBatteryImage = nullptr;
    QLabel* labelBatteryLevel = nullptr;
    QPushButton* btnReset = nullptr;

signals:
    void signal_btnReset_clicked(enumTYK44_DeviceShowMode mode);

public slots:
    void on_btnReset_clicked();
    void slot_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info);
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

protected:
    // The bottom row (connection, battery, reset) keeps to the bottom edge.
    void resizeEvent(QResizeEvent* event) override;

private:
    static QString WithShell(const QString& base);
    QString TemperatureFile(int state) const;

    int m_iTemperatureState = 0;
    enumTYK44_DeviceShowMode m_enumShowMode = eiTYK44_DeviceShowMode_Temperature;
    int m_iBatteryLevel = 0;
    bool m_bBatteryKnown = false;
    QString m_connIcon; // the connection picture shown; empty: none
    // Left, Right, Middle, Back, Forward, DPI.
    QLabel* m_buttonLabels[6] = {};
};
