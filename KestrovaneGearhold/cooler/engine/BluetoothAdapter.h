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
// In agent mode, while the agent's port is held by a listener that is not the
// agent this process started: the port, with the user id owning that listener
// in *owner (-1 when not known). Else 0. The agent is started again by itself
// once the port is free.
unsigned short bluetoothAdapterAgentPortHeld(long* owner);
// fn(user), on any thread, whenever bluetoothAdapterAgentPortHeld changes.
void bluetoothAdapterSetAgentStateCallback(void (*fn)(void* user), void* user);

#ifdef __cplusplus
}
#endif
