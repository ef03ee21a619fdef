// The exports of libQlc31CoolerComm.so as a host resolves them: loaded with
// dlopen, every name looked up with dlsym, nothing of the library linked.
#pragma once

#include "Qlc31CoolerComm.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

// Lists the library's C entry points once and builds a table of function pointers from that list.
// The list macro takes another macro and applies it to each name, so the same list first declares
// the members of Api and then looks each one up in Load. A host calls Load, compares the resolved
// count with the number of names it expects, and from then on calls through the members. The
// helper at the end belongs to the simulator side and writes the file that switches the simulated
// radio on.
#define KG_COOLER_EXPORTS(X)                                                                                           \
    X(coolerInit)                                                                                                      \
    X(coolerUninit)                                                                                                    \
    X(coolerListenUsbState)                                                                                            \
    X(coolerDisconnByUsb)                                                                                              \
    X(coolerConnByUsb)                                                                                                 \
    X(coolerSendDataByUsb)                                                                                             \
    X(coolerIsBluetoothAvailable)                                                                                      \
    X(coolerSetBluetoothDeviceName)                                                                                    \
    X(coolerSetBluetoothUuid)                                                                                          \
    X(coolerBluetoothStartComm)                                                                                        \
    X(coolerBluetoothStopComm)                                                                                         \
    X(coolerSendDataByBluetooth)                                                                                       \
    X(coolerParseData)                                                                                                 \
    X(coolerRegisterRecvCmd)                                                                                           \
    X(coolerRegisterSendCmd)                                                                                           \
    X(coolerGetFirmwareVersion)                                                                                        \
    X(coolerEnterBootMode)                                                                                             \
    X(coolerIssueSystemInfo)                                                                                           \
    X(coolerSetRgbLightingSwitch)                                                                                      \
    X(coolerGetRgbLightingSwitch)                                                                                      \
    X(coolerSetRgbLightingEffects)                                                                                     \
    X(coolerGetCurRgbLightingEffects)                                                                                  \
    X(coolerGetAnyRgbLightingEffects)                                                                                  \
    X(coolerSetFanSwitch)                                                                                              \
    X(coolerSetCoolingSource)                                                                                          \
    X(coolerGetCoolingSource)                                                                                          \
    X(coolerSetCoolingConfig)                                                                                          \
    X(coolerGetCurCoolingConfig)                                                                                       \
    X(coolerGetAnyCoolingConfig)                                                                                       \
    X(coolerSetDeviceSwitch)                                                                                           \
    X(coolerSetLcdScreenSwitch)                                                                                        \
    X(coolerGetLcdScreenSwitch)                                                                                        \
    X(coolerSetLcdShowPos)                                                                                             \
    X(coolerRestoreFactorySettings)                                                                                    \
    X(coolerFactoryTestSetLight)                                                                                       \
    X(coolerFactoryTestSetFan)                                                                                         \
    X(coolerFactoryTestSetMode)                                                                                        \
    X(coolerFactoryTestKeyPress)                                                                                       \
    X(coolerFactoryTestSetScreen)                                                                                      \
    X(bluetoothAdapterInit)                                                                                            \
    X(bluetoothAdapterIsAvailable)                                                                                     \
    X(bluetoothAdapterRelease)                                                                                         \
    X(bluetoothAdapterSendData)                                                                                        \
    X(bluetoothAdapterSetDeviceName)                                                                                   \
    X(bluetoothAdapterSetUuid)                                                                                         \
    X(bluetoothAdapterStartComm)                                                                                       \
    X(bluetoothAdapterStopComm)

// A null member means that its name was not found or that Load has not run. The struct has no
// destructor that closes the library, so the owner calls dlclose on handle itself and must not
// call through the members afterwards.
struct Api {
// The member takes its type from the declaration in the library's header, so a changed signature
// changes the pointer type too. The leading :: is needed because the member has the same name as
// the function. The operand of decltype is not evaluated, so this creates no reference that the
// linker would have to satisfy.
#define KG_MEMBER(name) decltype(&::name) name = nullptr;
    KG_COOLER_EXPORTS(KG_MEMBER)
#undef KG_MEMBER
    void* handle = nullptr;
    // Counts the names that were found. Load adds to it without resetting it, so the count is
    // meaningful after one Load per object; the list above has 47 names, and the tests compare
    // with that number.
    int resolved = 0;

    // Returns false just when the library itself cannot be opened. A missing export still gives
    // true with a null member, so callers must check resolved as well before they call through the
    // table.
    bool Load(const std::string& path)
    {
        // RTLD_NOW binds the library's undefined symbols during this call, so an unmet dependency
        // fails here and not at some later call. RTLD_LOCAL keeps its names out of the global
        // lookup, so they are reached through this handle.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // The reason stays available from dlerror, which the tests print when this returns false.
        if (handle == nullptr) {
            return false;
        }
// #name turns the list entry into the string given to dlsym, so the export must carry its plain,
// unmangled C name. dlsym returns void*, hence the cast back to the member's own type. The macro
// is two statements and fits here because the list expands it at block level, not under an if.
#define KG_RESOLVE(name)                                                                                               \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));                                                     \
    resolved += name != nullptr ? 1 : 0;
        // Expands to one lookup per listed name; a failed lookup does not stop the ones after it.
        KG_COOLER_EXPORTS(KG_RESOLVE)
#undef KG_RESOLVE
        return true;
    }
};

// The simulated PC's Bluetooth adapter, switched on (the BLE cooler, when one is
// simulated, is found through it; without it the adapter would start the agent).
inline void SimulateBluetoothAdapter(const std::string& simDir)
{
    // The directory has to exist already, since fopen with "w" creates or empties the file but
    // makes no directories. If the file cannot be opened, nothing is written and the caller is not
    // told.
    if (FILE* f = fopen((simDir + "/ble-radio").c_str(), "w")) {
        fputs("on", f);
        fclose(f);
    }
}
