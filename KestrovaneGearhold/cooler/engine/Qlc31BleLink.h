// The main window's Bluetooth link to the cooler: starts the BLE adapter with
// the cooler's name and GATT UUIDs, feeds received bytes to the process
// centre, and tracks whether the BLE link is up beside the USB state, so a USB
// removal can fall back to a BLE link that is still up.
//
// The adapter's link callbacks (any thread) reach the GUI thread queued; only
// changes of the link state are passed on, as the window's
// signalBluetoothConnected and signalBluetoothDisconnect (or this object's
// own signals when it has no window). Cancel and the active disconnect stop
// the adapter and report the link down here at once, without waiting for the
// adapter to say so.
//
// In agent mode it also follows whether another program holds the agent's
// port (signalAgentPortHeldChanged on the GUI thread, AgentPortHeld).
#pragma once

#include <QObject>
#include <QPointer>

class CQlc31BleLink : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDeviceName = "KV QLC31 Cooler Pro";
    static constexpr const char* kServiceUuid = "0000AE30-0000-1000-8000-00805F9B34FB";
    static constexpr const char* kNotifyUuid = "0000AE04-0000-1000-8000-00805F9B34FB";
    static constexpr const char* kWriteUuid = "0000AE10-0000-1000-8000-00805F9B34FB";

    // window: receives signalBluetoothConnected() and
    // signalBluetoothDisconnect() (may be null). activeDisconnStopMs: from the
    // active-disconnect command to stopping the link.
    explicit CQlc31BleLink(QObject* window, int activeDisconnStopMs = 1000);
    // Stops and releases the adapter; no signal from here on.
    ~CQlc31BleLink() override;

    // The link of this process, while one exists (GUI thread).
    static CQlc31BleLink* Instance();
    static bool IsUpS();

    // Installs the send centre's BLE transport and starts the adapter.
    void Start();
    bool IsUp() const { return m_up; }
    // The agent's port while a program that is not our agent holds it (its
    // owner's user name in *owner when that is another user, else empty); 0
    // when nothing stands in the way.
    int AgentPortHeld(QString* owner) const;

public slots:
    // The user gave up the connection attempt: stop the link, report it down.
    void Cancel();
    // The user ends the Bluetooth connection: tell the cooler, stop the link a
    // moment later and report it down.
    void ActiveDisconnect();

private slots:
    void onConnTypeChanged(int connType);

signals:
    void signalLinkUp();
    void signalLinkDown();
    void signalAgentPortHeldChanged();

private:
    static void callbackConn(void* user);
    static void callbackDisconn(void* user);
    static void callbackRecv(void* user, const unsigned char* data, int count);
    static void callbackAgentState(void* user);
    void setUp(bool up);

    QPointer<QObject> m_window;
    const int m_activeDisconnStopMs;
    bool m_started = false;
    bool m_up = false;
};
