// Gattlink: Bluetooth LE central for one peripheral (the QLC31 cooler).
//
// Finds the peripheral by its name among the devices the system reports,
// binds one GATT service with a notify and a write characteristic (chosen by
// UUID), hands every notification to the data callback and writes data to the
// write characteristic. It never pairs or connects by itself: it attaches to a
// device that the system reports connected. Built twice from one source:
// libGattlink.so and libGattlink64.so.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*GattlinkConnectedFn)(void* user);
typedef void (*GattlinkDisconnectedFn)(void* user);
typedef void (*GattlinkDataFn)(void* user, const unsigned char* data, int count);

// True when a Bluetooth adapter exists and its radio is on.
bool bluetoothIsAvailable(void);
// The default adapter as this process sees it: 1 radio on, 0 turned off,
// -1 no adapter, -2 the Bluetooth stack cannot be reached.
int bluetoothAdapterState(void);
void bluetoothSetDeviceName(const char* name);
void bluetoothSetUuid(const char* service, const char* notifyChar, const char* writeChar);
// Stores the callbacks (also when already started) and starts watching once.
// connected and disconnected are called in order on Gattlink's callback thread;
// data on the thread that delivers the notification.
void bluetoothStartComm(
    GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user);
// One GATT write of len bytes; failures are logged.
void bluetoothSendData(const unsigned char* data, int len);
// Stops everything; reports link down on the calling thread if it was up.
void bluetoothStopComm(void);

// The write of bluetoothSendData with its result: 0 written, otherwise one of
// the GATTLINK_SEND_* codes below.
int bluetoothSendDataResult(const unsigned char* data, int len);

#define GATTLINK_SEND_OK 0
#define GATTLINK_SEND_NOT_CONNECTED 1
#define GATTLINK_SEND_TOO_LONG 2 /* more bytes than the link's payload size */
#define GATTLINK_SEND_FAILED 3 /* the platform refused the write or timed out */
#define GATTLINK_SEND_BAD_ARGUMENT 4

#ifdef __cplusplus
}
#endif
