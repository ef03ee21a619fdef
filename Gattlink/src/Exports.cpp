// The six exports (and the checked send) over the one BleCentral.
#include "../Gattlink.h"
#include "BleCentral.h"

#include <cstdlib>

// Forwards C calls to one shared BleCentral, which gets its radio access from a platform factory.
// An environment variable decides whether that factory makes the simulated platform or the BlueZ
// one. Of the two sends, bluetoothSendData drops SendData's result and bluetoothSendDataResult
// returns it.
#define GATTLINK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The simulated platform applies this to each reply it waits for, so its Bind, which makes two
// requests, can wait about 10 s.
constexpr int kCallTimeoutMs = 5000;

std::unique_ptr<gattlink::IBlePlatform> makePlatform()
{
    // An empty value counts as unset and gives BlueZ; a non-empty one is the simulator's folder.
    const char* devsim = getenv("KESTROVANE_DEVSIM");
    if (devsim && *devsim) {
#ifdef GATTLINK_FLAVOUR_64
        return gattlink::MakeSimPlatform(devsim, true, kCallTimeoutMs);
#else
        return gattlink::MakeSimPlatform(devsim, false, kCallTimeoutMs);
#endif
    }
    return gattlink::MakeBluezPlatform(kCallTimeoutMs);
}

gattlink::BleCentral& central()
{
    // Built once, on the first export call, even if several threads race for it.
    static gattlink::BleCentral instance(makePlatform);
    return instance;
}

} // namespace

GATTLINK_EXPORT bool bluetoothIsAvailable(void)
{
    return central().IsAvailable();
}

GATTLINK_EXPORT int bluetoothAdapterState(void)
{
    return central().AdapterState();
}

GATTLINK_EXPORT void bluetoothSetDeviceName(const char* name)
{
    central().SetDeviceName(name);
}

GATTLINK_EXPORT void bluetoothSetUuid(const char* service, const char* notifyChar, const char* writeChar)
{
    central().SetUuid(service, notifyChar, writeChar);
}

GATTLINK_EXPORT void bluetoothStartComm(
    GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user)
{
    central().StartComm(onConnected, onDisconnected, onData, user);
}

GATTLINK_EXPORT void bluetoothSendData(const unsigned char* data, int len)
{
    central().SendData(data, len);
}

GATTLINK_EXPORT int bluetoothSendDataResult(const unsigned char* data, int len)
{
    return central().SendData(data, len);
}

GATTLINK_EXPORT void bluetoothStopComm(void)
{
    central().StopComm();
}
