// The cooler's page in the main window: title, the function container, and
// the feed that sends the PC's state to the cooler once a period while the
// cooler is linked. When the feed's period is the system-information thread's,
// the feed goes out right after each pass (the fresh figures, and no wake of
// its own); otherwise a timer of its own paces it.
#pragma once

#include "CMyWidget.h"
#include "Qlc31Packet.h"
#include "SystemInfoItems.h"

#include <QTimer>

#include <vector>

class QLabel;
class QStackedWidget;
class formDeviceConnectTip;
class formQLC31Functions;

class formQLC31 : public CMyWidget {
    Q_OBJECT
public:
    // feedPeriodMs: time between two system-information packets.
    // The CPU and GPU temperatures the cooler is sent before their first reading.
    static constexpr uint16_t kStartTemperature = 15;

    explicit formQLC31(QWidget* parent = nullptr, int feedPeriodMs = 1000);
    ~formQLC31() override;

    void RetranslateUI() override;

    // Starts (or restarts) the feed; the cooler link's set-up calls it.
    void StartSystemInfoIssue();
    // Ends the feed (the cooler went away).
    void StopSystemInfoIssue();
    bool IsFeeding() const { return m_feeding; }

    // The seven items of a tick at `minutes` since midnight: the latest CPU and
    // GPU temperature, CPU and GPU usage, storage and memory figures (ids 0, 1,
    // 2, 3, 5, 6; a temperature never reported goes as kStartTemperature, any
    // other figure as CSystemInfoItems::kUnavailable),
    // then the minutes (id 7).
    std::vector<structSystemInfoItem> BuildItems(int minutes) const;

    formQLC31Functions* Functions() const { return m_pFunctions; }
    QStackedWidget* Stack() const { return stackedWidgetQLC31Main; }

public slots:
    void onSystemInfoIssue();

private:
    QTimer m_timer;
    bool m_feeding = false;
    bool m_feedOnPass = false; // paced by the system-information passes
    CSystemInfoItems m_items { kStartTemperature };
    QLabel* labelTitle;
    QLabel* labelSeparator;
    QStackedWidget* stackedWidgetQLC31Main;
    formDeviceConnectTip* m_pTip;
    formQLC31Functions* m_pFunctions;
};
