// Binding of libPointerwire.so, the mouse HID library: loaded by name from a
// folder (the program folder by default) with a QLibrary that is never
// unloaded, 23 exports resolved in a fixed order, and call-throughs for the ten
// the program uses. A call-through whose export is missing returns its default
// (-1, 0 for get_opened_dev_count) without calling anything.
#pragma once

#include "TYK44JsonInfo.h"

#include <QLibrary>
#include <QString>

#include <cstdint>

class CDll_Pointerwire_QT {
public:
    using JsonCallback = void (*)(const char* json);
    using HotplugCallback = void (*)(const char* text);

    // The process's one binding; never destroyed, so nothing unloads the
    // library during static destruction.
    static CDll_Pointerwire_QT& Instance();

    CDll_Pointerwire_QT() = default;
    CDll_Pointerwire_QT(const CDll_Pointerwire_QT&) = delete;
    CDll_Pointerwire_QT& operator=(const CDll_Pointerwire_QT&) = delete;

    // Loads and resolves; a failure is written to the trace log and returned
    // in strError. Start-up calls it once more after a failure.
    bool InitData(QString& strError, const QString& folder = QString());
    bool InitDataDll(QString& strError, const QString& folder = QString());
    bool IsBound() const { return m_get_tlv != nullptr; }

    int32_t devices_open(const structDevicesOpenRow* rows, int32_t rowCount);
    int32_t get_device_info(int32_t deviceId);
    int32_t get_dll_version();
    int32_t get_opened_dev_count();
    int32_t get_opened_devlist();
    int32_t get_tlv(int32_t deviceId);
    void set_hotplug_cb(const int32_t* vendorIds, int32_t count, HotplugCallback callback);
    int32_t set_macro(int32_t deviceId, int32_t macroIndex, int32_t offset, int32_t length, const char* hexText);
    void set_recv_callback_json(JsonCallback callback);
    int32_t set_vendor_defined(int32_t deviceId, int32_t length, const unsigned char* bytes);

private:
    using FnVoidInt = int32_t (*)();
    using FnDevInt = int32_t (*)(int32_t);
    using FnDevByte = int32_t (*)(int32_t, int32_t);
    using FnSetRecvJson = void (*)(JsonCallback);
    using FnSetHotplug = void (*)(const int32_t*, int32_t, HotplugCallback);
    using FnDevicesOpen = int32_t (*)(const int32_t*, int32_t);
    using FnSetMacro = int32_t (*)(int32_t, int32_t, int32_t, int32_t, const char*);
    using FnSetVendor = int32_t (*)(int32_t, int32_t, const unsigned char*);
    using FnAny = void (*)();

    QLibrary m_QLibrary;
    FnVoidInt m_get_dll_version = nullptr;
    FnSetRecvJson m_set_recv_callback_json = nullptr;
    FnSetHotplug m_set_hotplug_cb = nullptr;
    FnDevicesOpen m_devices_open = nullptr;
    FnVoidInt m_get_opened_dev_count = nullptr;
    FnVoidInt m_get_opened_devlist = nullptr;
    FnAny m_get_protocol_version = nullptr;
    FnDevInt m_get_device_info = nullptr;
    FnAny m_set_dpi = nullptr;
    FnAny m_get_dpi = nullptr;
    FnAny m_set_switching_hands = nullptr;
    FnAny m_get_switching_hands = nullptr;
    FnAny m_set_debounce_time = nullptr;
    FnAny m_get_debounce_time = nullptr;
    FnAny m_set_lod = nullptr;
    FnAny m_get_lod = nullptr;
    FnAny m_set_delay = nullptr;
    FnAny m_get_wireless_status = nullptr;
    FnAny m_set_keymap = nullptr;
    FnAny m_get_keymap = nullptr;
    FnSetMacro m_set_macro = nullptr;
    FnSetVendor m_set_vendor_defined = nullptr;
    FnDevInt m_get_tlv = nullptr;
};
