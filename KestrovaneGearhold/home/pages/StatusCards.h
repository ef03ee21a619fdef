// The dashboard's five status cards: network (download and upload with wave
// charts), CPU and GPU (load dial and temperature), memory and disk (usage bar
// and used/total). Their figures come from the system-information thread.
#pragma once

#include "CMyWidget.h"

#include <QHash>

class QLabel;
class QVBoxLayout;
class FanPercentage;
class HPercentage;
class WaveChart;

// Texts of a card's labels that are set only while they can be seen: while
// the card's page is hidden or its window minimised a label keeps its text and
// takes the newest one when it is shown again, so nothing is laid out or drawn
// for nobody.
class CShownTexts : public QObject {
public:
    explicit CShownTexts(QWidget* card);
    void SetText(QLabel* label, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Seen() const;
    void Apply();

    QWidget* m_card;
    QWidget* m_window = nullptr; // watched for its minimising and restoring
    QHash<QLabel*, QString> m_pending;
};

// Shared shape of the four small cards: value, name, gauge, icon and detail.
class formGeneralStatus : public CMyWidget {
    Q_OBJECT
public:
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.GeneralStatus.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 16;
        cornerHeight = 16;
    }
    QLabel* ValueLabel() const { return m_value; }
    QLabel* DetailLabel() const { return m_detail; }

public slots:
    void slot_SetValue(int iPercentage);

protected:
    // wideGauge: the bar cards (memory, disk) with their narrower margins.
    formGeneralStatus(const char* objectName, const char* valueName, const char* nameName, const char* iconName,
        const char* detailName, const char* gaugeColumnName, bool wideGauge, QWidget* parent);
    void AddGauge(QWidget* gauge);

    QLabel* m_value;
    QLabel* m_name;
    QLabel* m_icon;
    QLabel* m_detail;
    QVBoxLayout* m_gaugeColumn;
    // Last figures, below zero while no reading has arrived (shown as "--").
    int m_percentage = -1;
    int m_celsius = -1;
    CShownTexts m_texts { this };
};

class formCpuStatus : public formGeneralStatus {
    Q_OBJECT
public:
    explicit formCpuStatus(QWidget* parent = nullptr);
    void RetranslateUI() override;
    FanPercentage* Gauge() const { return m_gauge; }
public slots:
    void slot_SetTemperature(int celsius);

private:
    FanPercentage* m_gauge;
};

class formGpuStatus : public formGeneralStatus {
    Q_OBJECT
public:
    explicit formGpuStatus(QWidget* parent = nullptr);
    void RetranslateUI() override;
    FanPercentage* Gauge() const { return m_gauge; }
public slots:
    void slot_SetTemperature(int celsius);

private:
    FanPercentage* m_gauge;
};

class formMemoryStatus : public formGeneralStatus {
    Q_OBJECT
public:
    explicit formMemoryStatus(QWidget* parent = nullptr);
    void RetranslateUI() override;
    HPercentage* Gauge() const { return m_gauge; }
public slots:
    void slot_SetMemoryTotalBytes(qint64 iTotalNumberOfBytes, qint64 iTotalNumberOfUsedBytes);

private:
    HPercentage* m_gauge;
};

class formDiskStatus : public formGeneralStatus {
    Q_OBJECT
public:
    explicit formDiskStatus(QWidget* parent = nullptr);
    void RetranslateUI() override;
    HPercentage* Gauge() const { return m_gauge; }
public slots:
    void slot_SetStorageTotalBytes(qint64 iTotalNumberOfBytes, qint64 iTotalNumberOfFreeBytes);

private:
    HPercentage* m_gauge;
};

class formNetworkStatus : public CMyWidget {
    Q_OBJECT
public:
    explicit formNetworkStatus(QWidget* parent = nullptr);
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.NetworkStatus.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 16;
        cornerHeight = 16;
    }
    void RetranslateUI() override;
    QLabel* DownloadLabel() const { return labelNetworkDownloadSpeed; }
    QLabel* SendLabel() const { return labelNetworkSendSpeed; }
    WaveChart* DownloadChart() const { return m_downloadChart; }
    WaveChart* SendChart() const { return m_sendChart; }

public slots:
    void slot_SetValue_Download(int iSpeed);
    void slot_SetValue_Send(int iSpeed);

private:
    QLabel* labelNetworkStatusName;
    QLabel* labelNetworkDownloadIcon;
    QLabel* labelNetworkDownloadSpeedName;
    QLabel* labelNetworkDownloadSpeed;
    QLabel* labelNetworkSendIcon;
    QLabel* labelNetworkSendSpeedName;
    QLabel* labelNetworkSendSpeed;
    WaveChart* m_downloadChart;
    WaveChart* m_sendChart;
    CShownTexts m_texts { this };
    int m_download = 0;
    int m_send = 0;
};

// Texts of the cards; a figure below zero is no reading and reads "--".
QString PercentText(int percentage);
QString TemperatureText(int celsius);
QString SpeedText(int bytesPerSecond);
QString UsedOfTotalText(qint64 usedBytes, qint64 totalBytes);
