/*
 * Carries the adapter's link events to the GUI thread and keeps one up or down state from them.
 * Start publishes the object in g_callbackTarget, installs the send transport and starts the
 * adapter; the destructor undoes this, withdrawing the pointer first. Connect, disconnect and
 * agent events are queued to the object, while received bytes go straight to the process centre.
 * Link changes pass through setUp, which drops repeats, so a stop reported here and later by the
 * adapter is announced once.
 */
#include "Qlc31BleLink.h"

#include "BluetoothAdapter.h"
#include "Qlc31BleAdapterTransport.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "TraceLog.h"

#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <pwd.h>
#include <unistd.h>

namespace {
CQlc31BleLink* g_instance = nullptr;
// The adapter may call back on its threads while the link object goes away:
// they only find the object through this pointer.
std::atomic<CQlc31BleLink*> g_callbackTarget { nullptr };
} // namespace

CQlc31BleLink::CQlc31BleLink(QObject* window, int activeDisconnStopMs)
    : QObject(window)
    , m_window(window)
    , m_activeDisconnStopMs(activeDisconnStopMs)
{
    setObjectName("Qlc31BleLink");
    g_instance = this;
    // Queued: the window finishes its own handling of the change first.
    if (window != nullptr && window->metaObject()->indexOfSignal("signalQlc31ConnTypeChanged(int)") >= 0) {
        connect(
            window, SIGNAL(signalQlc31ConnTypeChanged(int)), this, SLOT(onConnTypeChanged(int)), Qt::QueuedConnection);
    }
}

void CQlc31BleLink::onConnTypeChanged(int connType)
{
    // Only type 0 leads back to BLE; any other type means the cooler still has a connection of its
    // own.
    if (connType != 0 || !m_up || m_window.isNull())
        return;
    WriteTraceLog("CQlc31BleLink: the cooler left USB while BLE is up: back to BLE");
    // setUp(true) would return at once because m_up is already true, so both signals are sent
    // directly.
    emit signalLinkUp();
    QMetaObject::invokeMethod(m_window.data(), "signalBluetoothConnected", Qt::DirectConnection);
}

CQlc31BleLink::~CQlc31BleLink()
{
    CTraceScope scope("CQlc31BleLink::~CQlc31BleLink", CTraceScope::Lifetime);
    // Cleared before the adapter is stopped, so that callbacks raised by the stop or release below
    // find no target.
    g_callbackTarget = nullptr;
    if (m_started) {
        bluetoothAdapterSetAgentStateCallback(nullptr, nullptr);
        bluetoothAdapterStopComm();
        bluetoothAdapterRelease();
        CQlc31DataSendCenter::SetBleTransport(nullptr);
    }
    // A link built later may have taken over g_instance; that one must stay reachable.
    if (g_instance == this)
        g_instance = nullptr;
}

CQlc31BleLink* CQlc31BleLink::Instance()
{
    return g_instance;
}

bool CQlc31BleLink::IsUpS()
{
    return g_instance != nullptr && g_instance->IsUp();
}

void CQlc31BleLink::Start()
{
    CTraceScope scope("CQlc31BleLink::Start");
    if (m_started)
        return;
    m_started = true;
    // Set before the adapter starts, since a callback that finds no target is dropped and its link
    // change would be lost.
    g_callbackTarget = this;
    Qlc31BleAdapterTransport::Install();
    bluetoothAdapterInit();
    if (bluetoothAdapterAgentMode()) {
        bluetoothAdapterSetAgentStateCallback(&CQlc31BleLink::callbackAgentState, this);
        callbackAgentState(this); // a change before the callback was in place
    }
    bluetoothAdapterSetDeviceName(kDeviceName);
    bluetoothAdapterSetUuid(kServiceUuid, kNotifyUuid, kWriteUuid);
    bluetoothAdapterStartComm(
        &CQlc31BleLink::callbackConn, &CQlc31BleLink::callbackDisconn, &CQlc31BleLink::callbackRecv, this);
}

void CQlc31BleLink::callbackConn(void*)
{
    if (CQlc31BleLink* self = g_callbackTarget.load())
        QMetaObject::invokeMethod(
            self, [self] { self->setUp(true); }, Qt::QueuedConnection);
}

void CQlc31BleLink::callbackDisconn(void*)
{
    if (CQlc31BleLink* self = g_callbackTarget.load())
        QMetaObject::invokeMethod(
            self, [self] { self->setUp(false); }, Qt::QueuedConnection);
}

void CQlc31BleLink::callbackRecv(void*, const unsigned char* data, int count)
{
    if (data == nullptr || count <= 0)
        return;
    // Runs on the calling thread; QByteArray copies the bytes, so the adapter's buffer need not
    // outlive this call.
    CQlc31DataProcessCenter::AddDataToProcessS(QByteArray(reinterpret_cast<const char*>(data), count));
}

void CQlc31BleLink::callbackAgentState(void*)
{
    if (CQlc31BleLink* self = g_callbackTarget.load())
        QMetaObject::invokeMethod(self, &CQlc31BleLink::signalAgentPortHeldChanged, Qt::QueuedConnection);
}

int CQlc31BleLink::AgentPortHeld(QString* owner) const
{
    long uid = -1;
    const int port = m_started ? bluetoothAdapterAgentPortHeld(&uid) : 0;
    if (owner != nullptr) {
        owner->clear();
        // A listener of our own user still gives the port but leaves the name empty, as does an
        // unknown owner (-1).
        if (port != 0 && uid >= 0 && uid != static_cast<long>(geteuid())) {
            // The name the user knows, else the number.
            passwd entry {};
            passwd* found = nullptr;
            // An entry too long for this buffer makes getpwuid_r fail, and the number is shown, as
            // for a user id without an entry.
            char buf[1024];
            const bool named = getpwuid_r(static_cast<uid_t>(uid), &entry, buf, sizeof buf, &found) == 0 && found;
            *owner = named ? QString::fromLocal8Bit(found->pw_name) : QString::number(uid);
        }
    }
    return port;
}

void CQlc31BleLink::setUp(bool up)
{
    if (up == m_up)
        return;
    m_up = up;
    WriteTraceLog("CQlc31BleLink: BLE link %s", up ? "up" : "down");
    if (up)
        emit signalLinkUp();
    else
        emit signalLinkDown();
    if (!m_window.isNull()) {
        QMetaObject::invokeMethod(
            m_window.data(), up ? "signalBluetoothConnected" : "signalBluetoothDisconnect", Qt::DirectConnection);
    }
}

void CQlc31BleLink::Cancel()
{
    CTraceScope scope("CQlc31BleLink::Cancel");
    bluetoothAdapterStopComm();
    setUp(false);
}

void CQlc31BleLink::ActiveDisconnect()
{
    CTraceScope scope("CQlc31BleLink::ActiveDisconnect");
    CQlc31DataSendCenter::qlc31_bluetooth_actively_disconn();
    // The delay leaves the link up long enough for the command to go out. With this object as
    // context, the timer does not fire once the link is destroyed.
    QTimer::singleShot(m_activeDisconnStopMs, this, [this] {
        bluetoothAdapterStopComm();
        setUp(false);
    });
}
