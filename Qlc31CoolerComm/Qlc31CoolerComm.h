// Qlc31CoolerComm: the QLC31 cooler's commands as plain exported functions.
//
// The library watches for the cooler on USB, opens it, encodes every cooler
// command into a packet and hands each packet synchronously to the host's
// send-command callback, so the host chooses the link (coolerSendDataByUsb or
// coolerSendDataByBluetooth). Bytes the host receives go back through
// coolerParseData; every decoded reply reaches the receive-command callback on
// the library's parser thread.
//
// Calling order: coolerInit once, first (from any thread); then
// coolerListenUsbState, the Bluetooth name and UUIDs, coolerRegisterRecvCmd,
// coolerRegisterSendCmd, coolerBluetoothStartComm; requests at any time
// afterwards; at the end coolerBluetoothStopComm and coolerUninit. The host
// calls coolerConnByUsb from its USB state callback when that reports 1.
//
// Threads the callbacks arrive on (no host thread needs to run an event loop,
// and it does not matter which thread loaded the library or called coolerInit):
//   USB state          the presence monitor's thread (one scan a second)
//   USB connection     the thread that called coolerConnByUsb, before it returns
//   USB receive        the library's USB receive thread, one packet per call in
//                      the order read
//   Bluetooth          the BLE layer's threads
//   received command   the library's parser thread
//   send command       the thread that called the request export
//
// Records: every record a request takes or a callback hands out has exactly
// the packet layout given with it (Qlc31Records.h and below): one-byte fields
// and little-endian 16-bit fields, no padding, checked at compile time, every
// byte initialised. The one exception is the firmware version's record, which
// holds a QString at its natural alignment (see Qlc31Records.h). Host and
// library use the same Qt and C++ library (the lists are passed by value, the
// version as a QString). Buffers and records handed to a callback are valid
// only during the call.
//
// Bluetooth: the BLE adapter goes to Gattlink in this process, or to the
// GattlinkAgent program it starts when Gattlink reports BLE unusable here. The
// bluetoothAdapter* functions take Gattlink's callback types; the cooler*
// Bluetooth functions take this library's, so one receive callback serves USB
// and Bluetooth alike.
#pragma once

#include "Gattlink.h"
#include "Qlc31Records.h"

#include <vector>

#if defined(QLC31COOLERCOMM_BUILD)
#define QLC31_API extern "C" __attribute__((visibility("default")))
#else
#define QLC31_API extern "C"
#endif

// Heartbeat (0x06) as the library reports it: the first six bytes of the
// packet (head, length, command, fan speed in rpm, power flag).
struct structQlc31FirmwareHeartBeatNotify {
    uint8_t byHead = 0;
    uint8_t byLength = 0;
    uint8_t byCommand = 0;
    Qlc31Le16 wFanRpm;
    uint8_t byPowerFlag = 0; // 0: the power supply is insufficient
};
static_assert(sizeof(structQlc31FirmwareHeartBeatNotify) == 6, "heartbeat: 6 bytes");
QLC31_FIELD_AT(structQlc31FirmwareHeartBeatNotify, byHead, 0);
QLC31_FIELD_AT(structQlc31FirmwareHeartBeatNotify, byLength, 1);
QLC31_FIELD_AT(structQlc31FirmwareHeartBeatNotify, byCommand, 2);
QLC31_FIELD_AT(structQlc31FirmwareHeartBeatNotify, wFanRpm, 3);
QLC31_FIELD_AT(structQlc31FirmwareHeartBeatNotify, byPowerFlag, 5);

// Replies only the library reports (5 bytes each: head, length, command, value, sum).
struct structQlc31SetFanSwitchResponse : structQlc31ByteResponse { };
struct structQlc31FactoryTestSetModeResponse : structQlc31ByteResponse { };
struct structQlc31FactoryTestKeyPressResponse : structQlc31ByteResponse { };

// Record of each command id given to the receive-command callback:
//   0x01 structQlc31GetFirmwareVersionResponse   0x05 structQlc31EnterBootModeResponse
//   0x06 structQlc31FirmwareHeartBeatNotify      0x10 structQlc31SetRgbLightingSwitchResponse
//   0x11 structQlc31GetRgbLightingSwitchResponse 0x13 structQlc31GetCurRgbLightingEffectsResponse
//   0x14 structQlc31GetAnyRgbLightingEffectsResponse 0x20 structQlc31SetFanSwitchResponse
//   0x25 structQlc31GetCurCoolingConfigResponse  0x26 structQlc31GetAnyCoolingConfigResponse
//   0xC0 structQlc31SetLcdScreenSwitchResponse   0xC1 structQlc31GetLcdScreenSwitchResponse
//   0xF0 structQlc31RestoreFactorySettingsResponse 0xF4 structQlc31FactoryTestSetModeResponse
//   0xF5 structQlc31FactoryTestKeyPressResponse
// Other replies produce no callback.

// state: 1 the watched device is present, 0 it went away.
typedef void (*Qlc31UsbStateCallback)(void* user, int state);
// ok: the device really opened.
typedef void (*Qlc31UsbConnCallback)(void* user, bool ok);
// One received packet (USB: 65 bytes) or one BLE notification.
typedef void (*Qlc31RecvDataCallback)(void* user, const char* data, int len);
typedef void (*Qlc31BluetoothLinkCallback)(void* user);
// One decoded reply; the result is not used.
typedef int (*Qlc31RecvCmdCallback)(void* user, int command, const void* record);
// Sends one packet; the result is handed back by the request export.
typedef int (*Qlc31SendCmdCallback)(void* user, const char* data, int len);

// ---- set-up and links ----
QLC31_API void coolerInit();
// Releases the BLE adapter; USB and the requests keep working.
QLC31_API void coolerUninit();
// Watches the pair on USB; a second call replaces the ids, callback and user
// (each event is still reported once).
QLC31_API void coolerListenUsbState(int vid, int pid, Qlc31UsbStateCallback callback, void* user);
// Stops watching (the monitor thread ends); an open device stays open.
QLC31_API void coolerDisconnByUsb();
// Opens the watched device now. The connection callback (when given) receives
// whether it opened; the result is 0 when it opened, -1 when not.
QLC31_API int coolerConnByUsb(Qlc31UsbConnCallback connCallback, Qlc31RecvDataCallback recvCallback, void* user);
// Queues a copy of the packet for the USB send thread: 1 queued, 0 refused
// (no bytes).
QLC31_API int coolerSendDataByUsb(const char* data, int len);
QLC31_API bool coolerIsBluetoothAvailable();
QLC31_API void coolerSetBluetoothDeviceName(const char* name);
QLC31_API void coolerSetBluetoothUuid(const char* service, const char* notifyChar, const char* writeChar);
QLC31_API void coolerBluetoothStartComm(Qlc31BluetoothLinkCallback connected, Qlc31BluetoothLinkCallback disconnected,
    Qlc31RecvDataCallback data, void* user);
QLC31_API void coolerBluetoothStopComm();
QLC31_API void coolerSendDataByBluetooth(const char* data, int len);
// Queues a copy of received bytes for the parser thread. Each call's bytes
// stand alone: a packet they do not hold whole is dropped.
QLC31_API void coolerParseData(const char* data, int len);
// Each callback keeps the user pointer it was registered with.
QLC31_API void coolerRegisterRecvCmd(Qlc31RecvCmdCallback callback, void* user);
QLC31_API void coolerRegisterSendCmd(Qlc31SendCmdCallback callback, void* user);

// ---- requests: the send-command callback's result, or 0 without one ----
QLC31_API int coolerGetFirmwareVersion();
QLC31_API int coolerEnterBootMode();
QLC31_API int coolerIssueSystemInfo(std::vector<structSystemInfoItem> items);
QLC31_API int coolerSetRgbLightingSwitch(int on);
QLC31_API int coolerGetRgbLightingSwitch();
QLC31_API int coolerSetRgbLightingEffects(structQlc31RgbLightingEffects effects);
QLC31_API int coolerGetCurRgbLightingEffects();
QLC31_API int coolerGetAnyRgbLightingEffects(int a, int b);
QLC31_API int coolerSetFanSwitch(int on);
QLC31_API int coolerSetCoolingSource(int source);
QLC31_API int coolerGetCoolingSource();
QLC31_API int coolerSetCoolingConfig(structQlc31CoolingConfig config);
QLC31_API int coolerGetCurCoolingConfig();
// Byte 3 of the packet is b, byte 4 is a.
QLC31_API int coolerGetAnyCoolingConfig(int a, int b);
QLC31_API int coolerSetDeviceSwitch(int on);
QLC31_API int coolerSetLcdScreenSwitch(int on);
QLC31_API int coolerGetLcdScreenSwitch();
QLC31_API int coolerSetLcdShowPos(structQlc31LcdShowPos pos);
QLC31_API int coolerRestoreFactorySettings();
QLC31_API int coolerFactoryTestSetLight(int value);
QLC31_API int coolerFactoryTestSetFan(int value);
QLC31_API int coolerFactoryTestSetMode(int value);
QLC31_API int coolerFactoryTestKeyPress();
QLC31_API int coolerFactoryTestSetScreen(int value);

// ---- BLE adapter (the same functions the application carries) ----
QLC31_API void bluetoothAdapterInit(void);
QLC31_API bool bluetoothAdapterIsAvailable(void);
QLC31_API void bluetoothAdapterRelease(void);
QLC31_API void bluetoothAdapterSendData(const char* data, int len);
QLC31_API void bluetoothAdapterSetDeviceName(const char* name);
QLC31_API void bluetoothAdapterSetUuid(const char* service, const char* notifyChar, const char* writeChar);
QLC31_API void bluetoothAdapterStartComm(
    GattlinkConnectedFn onConnected, GattlinkDisconnectedFn onDisconnected, GattlinkDataFn onData, void* user);
QLC31_API void bluetoothAdapterStopComm(void);
