// Card picturing the cooler beside a page's controls: its connection (USB or
// Bluetooth), the fan speed of its heart beat, the PC's CPU and GPU
// temperatures, and a button that drops a Bluetooth link.
#pragma once

#include "CMyWidget.h"
#include "Qlc31Replies.h"

class QLabel;
class QPushButton;

enum enumQLC31_DeviceShowMode : int {
    enumQLC31_DeviceShowMode_Screen = 2,
    enumQLC31_DeviceShowMode_Setting = 4,
};

class formQLC31_DeviceShow : public CMyWidget {
    Q_OBJECT
public:
    explicit formQLC31_DeviceShow(QWidget* parent = nullptr);
    ~formQLC31_DeviceShow() override;

    void RetranslateUI() override;
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bgDeviceShowQLC31.Normal.png"; }

    void SetPageIndex(int index) { m_pageIndex = index; }
    int PageIndex() const { return m_pageIndex; }

    QPushButton* DisconnectButton() const { return pushButtonDiscon; }
    QLabel* ConnectModeLabel() const { return labelConnectMode; }
    QLabel* FanSpeedValue() const { return labelFanSpeedValue; }
    QLabel* CpuTempValue() const { return labelCpuTempValue; }
    QLabel* GpuTempValue() const { return labelGpuTempValue; }

signals:
    void signalBluetoothActivelyDisconn();

public slots:
    void slots_firmware_heart_beat(structQlc31FirmwareHeartBeatNotify notify);
    void slot_SetCPUTemperature(int celsius);
    void slot_SetGPUTemperature(int celsius);
    void slot_Qlc31ConnTypeChanged(int connType);
    void on_pushButtonDiscon_clicked();

private:
    int m_pageIndex = 0;
    QString m_connIcon; // the connection picture shown; empty: none yet
    QPushButton* pushButtonDiscon;
    QLabel* labelConnectMode;
    QLabel* labelFanSpeed;
    QLabel* labelFanSpeedValue;
    QLabel* labelCpuTemp;
    QLabel* labelCpuTempValue;
    QLabel* labelGpuTemp;
    QLabel* labelGpuTempValue;
};
