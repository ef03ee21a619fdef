/*
 * Routes the Bluetooth calls either to Gattlink in this process or to the agent client, as chosen
 * by bluetoothAdapterInit and kept in g_agentMode. Until that runs the direct path is used, and
 * bluetoothAdapterRelease leaves the choice as it is, so the init call must come before the calls
 * that depend on it.
 */
#include "BluetoothAdapter.h"

#include "BluetoothAgentClient.h"
#include "TraceLog.h"

#include <atomic>

namespace {

std::atomic<bool> g_agentMode { false };

} // namespace

extern "C" {

void bluetoothAdapterInit(void)
{
    // The agent reaches Bluetooth no better than this process does where no
    // adapter exists: it is started only for an adapter this process cannot use.
    const int state = bluetoothAdapterState();
    // State 1 (usable here) and -1 (no adapter) both stay in direct mode; another value, such as
    // 0, starts the agent.
    if (state == 1 || state == -1) {
        g_agentMode = false;
        if (state == -1) {
            WriteTraceLog("bluetoothAdapterInit: no Bluetooth adapter, no agent started");
        }
        return;
    }
    g_agentMode = true;
    WriteTraceLog("bluetoothAdapterInit: BLE unusable in process, starting the agent");
    CBluetoothAgentClient::Instance().Start();
}

bool bluetoothAdapterAgentMode(void)
{
    return g_agentMode;
}

unsigned short bluetoothAdapterAgentPortHeld(long* owner)
{
    if (!g_agentMode) {
        if (owner)
            *owner = -1;
        return 0;
    }
    return CBluetoothAgentClient::Instance().PortHeldBy(owner);
}

void bluetoothAdapterSetAgentStateCallback(void (*fn)(void* user), void* user)
{
    // Registered in either mode, so the host can set it before bluetoothAdapterInit and miss no
    // change that follows.
    CBluetoothAgentClient::Instance().SetStateCallback(fn, user);
}

bool bluetoothAdapterIsAvailable(void)
{
    // In agent mode this asks the agent and can block for the client's reply wait.
    return g_agentMode ? CBluetoothAgentClient::Instance().IsAvailable() : bluetoothIsAvailable();
}

void bluetoothAdapterRelease(void)
{
    // In direct mode this does nothing.
    if (g_agentMode)
        CBluetoothAgentClient::Instance().Release();
}

bool bluetoothAdapterSendDataResult(const char* data, int len)
{
    if (g_agentMode)
        return CBluetoothAgentClient::Instance().SendData(data, len);
    return bluetoothSendDataResult(reinterpret_cast<const unsigned char*>(data), len) == GATTLINK_SEND_OK;
}

void bluetoothAdapterSendData(const char* data, int len)
{
    bluetoothAdapterSendDataResult(data, len);
}

void bluetoothAdapterSetDeviceName(const char* name)
{
    // A std::string cannot be built from a null pointer, so the agent gets an empty name instead,
    // while Gattlink gets the pointer unchanged.
    if (g_agentMode)
        CBluetoothAgentClient::Instance().SetDeviceName(name ? name : "");
    else
        bluetoothSetDeviceName(name);
}

void bluetoothAdapterSetUuid(const char* service, const char* notifyChar, const char* writeChar)
{
    if (g_agentMode)
        CBluetoothAgentClient::Instance().SetUuid(
            service ? service : "", notifyChar ? notifyChar : "", writeChar ? writeChar : "");
    else
        bluetoothSetUuid(service, notifyChar, writeChar);
}

void bluetoothAdapterStartComm(
    GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user)
{
    if (g_agentMode)
        CBluetoothAgentClient::Instance().StartComm(onConnected, onDisconnected, onData, user);
    else
        bluetoothStartComm(onConnected, onDisconnected, onData, user);
}

void bluetoothAdapterStopComm(void)
{
    if (g_agentMode)
        CBluetoothAgentClient::Instance().StopComm();
    else
        bluetoothStopComm();
}

} // extern "C"
