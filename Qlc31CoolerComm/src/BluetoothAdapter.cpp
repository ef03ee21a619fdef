// BLE adapter of this build: no BLE central is built in, so the adapter
// reports BLE as unavailable, keeps the host's callbacks without ever calling
// them and drops data, writing each refusal to the trace log.
#include "BluetoothAdapter.h"

#include "TraceLog.h"

#include <QMutex>

namespace {

// The callbacks and their user pointer belong together: they are written as one set under the
// mutex, so a user pointer is not left paired with another registration's callbacks.
struct AdapterState {
    QMutex mutex;
    Qlc31BluetoothLinkCallback connected = nullptr;
    Qlc31BluetoothLinkCallback disconnected = nullptr;
    Qlc31RecvDataCallback data = nullptr;
    void* user = nullptr;
};

AdapterState& state()
{
    // Made on first use and never deleted, so no destructor runs on it at process exit and a late
    // call still finds a valid mutex.
    static auto* s = new AdapterState();
    return *s;
}

void refuse(const char* what)
{
    WriteTraceLog("%s: BLE is not available in this build of Qlc31CoolerComm", what);
}

} // namespace

QLC31_API void bluetoothAdapterInit()
{
    CTraceScope scope("bluetoothAdapterInit");
    refuse("bluetoothAdapterInit");
}

QLC31_API bool bluetoothAdapterIsAvailable()
{
    return false;
}

QLC31_API void bluetoothAdapterRelease()
{
    CTraceScope scope("bluetoothAdapterRelease");
    AdapterState& s = state();
    QMutexLocker lock(&s.mutex);
    s.connected = nullptr;
    s.disconnected = nullptr;
    s.data = nullptr;
    s.user = nullptr;
}

QLC31_API void bluetoothAdapterSendData(const char* data, int len)
{
    Q_UNUSED(data);
    // The length is only logged, not checked, and data is never read, so a null pointer or a zero
    // length is accepted here.
    WriteTraceLog("bluetoothAdapterSendData: %d bytes dropped", len);
    refuse("bluetoothAdapterSendData");
}

QLC31_API void bluetoothAdapterSetDeviceName(const char* name)
{
    Q_UNUSED(name);
    refuse("bluetoothAdapterSetDeviceName");
}

QLC31_API void bluetoothAdapterSetUuid(const char* service, const char* notifyChar, const char* writeChar)
{
    Q_UNUSED(service);
    Q_UNUSED(notifyChar);
    Q_UNUSED(writeChar);
    refuse("bluetoothAdapterSetUuid");
}

QLC31_API void bluetoothAdapterStartComm(Qlc31BluetoothLinkCallback connected, Qlc31BluetoothLinkCallback disconnected,
    Qlc31RecvDataCallback data, void* user)
{
    CTraceScope scope("bluetoothAdapterStartComm");
    AdapterState& s = state();
    {
        // The lock covers only the four stores and is released before the refusal is logged. A
        // second start replaces the whole set.
        QMutexLocker lock(&s.mutex);
        s.connected = connected;
        s.disconnected = disconnected;
        s.data = data;
        s.user = user;
    }
    refuse("bluetoothAdapterStartComm");
}

QLC31_API void bluetoothAdapterStopComm()
{
    // The stored callbacks stay as they are; bluetoothAdapterRelease clears them.
    refuse("bluetoothAdapterStopComm");
}
