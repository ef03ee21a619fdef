// The BLE adapter: the one door to the cooler over Bluetooth LE. After
// bluetoothAdapterInit every call goes to Gattlink in this process (direct
// mode) or, when Gattlink reports BLE unusable here, to the GattlinkAgent
// program this process starts, over the agent link (agent mode). The
// callbacks are Gattlink's: the same host functions serve both modes.
#pragma once

#include "Gattlink.h"

#ifdef __cplusplus
extern "C" {
#endif

void bluetoothAdapterInit(void);
bool bluetoothAdapterIsAvailable(void);
void bluetoothAdapterRelease(void);
void bluetoothAdapterSendData(const char* data, int len);
void bluetoothAdapterSetDeviceName(const char* name);
void bluetoothAdapterSetUuid(const char* service, const char* notifyChar, const char* writeChar);
void bluetoothAdapterStartComm(
    GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user);
void bluetoothAdapterStopComm(void);

// bluetoothAdapterSendData with its result: true when the bytes were written
// to the BLE link (direct mode) or to the agent link (agent mode).
bool bluetoothAdapterSendDataResult(const char* data, int len);
// True after bluetoothAdapterInit chose the agent.
bool bluetoothAdapterAgentMode(void);

#ifdef __cplusplus
}
#endif
