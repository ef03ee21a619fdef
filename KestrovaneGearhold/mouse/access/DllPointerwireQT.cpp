/*
 * Loads libPointerwire.so at run time and passes calls on to its functions. InitData has to
 * succeed first: it loads the library and looks up each function by name into a pointer member.
 * The wrappers test their own pointer before calling; while it is null they return -1, or 0 for
 * the device count, and the two callback setters do nothing.
 */
#include "DllPointerwireQT.h"

#include "ProgramFolder.h"
#include "TraceLog.h"

#include <type_traits>

// Created on the first call and never deleted, so no destructor runs at program exit and the
// object stays usable while other statics are being destroyed.
CDll_Pointerwire_QT& CDll_Pointerwire_QT::Instance()
{
    static auto* instance = new CDll_Pointerwire_QT();
    return *instance;
}

// Adds logging to InitDataDll. On failure strError holds the reason for the caller too; on success
// it is left as it was.
bool CDll_Pointerwire_QT::InitData(QString& strError, const QString& folder)
{
    TRACE_SCOPE("CDll_Pointerwire_QT::InitData");
    const bool ok = InitDataDll(strError, folder);
    if (!ok) {
        WriteTraceLog("%s", strError.toUtf8().constData());
    }
    return ok;
}

bool CDll_Pointerwire_QT::InitDataDll(QString& strError, const QString& folder)
{
    TRACE_SCOPE("CDll_Pointerwire_QT::InitDataDll");
    const QString dir = LibraryFolderOrProgramFolder(folder);
    WriteTraceLog("current applicationDirPath: %s", dir.toUtf8().constData());
    const QString fileName = QStringLiteral("libPointerwire.so");
    // Plain joining, so the folder has to end with a slash.
    const QString path = dir + fileName;
    WriteTraceLog("%s", path.toUtf8().constData());
    m_QLibrary.setFileName(path);
    // If loading fails, no function pointer has been changed yet.
    if (!m_QLibrary.load()) {
        strError = QStringLiteral("m_QLibrary.load(%1) failed! Error String : %2\r\n%3")
                       .arg(fileName, m_QLibrary.errorString(), QStringLiteral("CDll_Pointerwire_QT::InitDataDll"));
        return false;
    }
    bool ok = true;
    // Stops at the first missing name, so strError names that one and the later calls do nothing.
    // If the fifth name is missing, the first four pointers stay set, the fifth is null and the
    // rest keep their earlier values.
    const auto resolve = [this, &strError, &ok](const char* name, auto& slot) {
        if (!ok) {
            return;
        }
        // The slot's own type decides the cast, and nothing checks it against the library, so each
        // member's signature must match the exported function. decltype(slot) is a reference here,
        // hence the remove_reference.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(m_QLibrary.resolve(name));
        if (slot == nullptr) {
            strError = QStringLiteral("m_QLibrary.resolve(%1) failed! Error String : %2\r\n%3")
                           .arg(QLatin1String(name), m_QLibrary.errorString(),
                               QStringLiteral("CDll_Pointerwire_QT::InitDataDll"));
            ok = false;
        }
    };
    resolve("get_dll_version", m_get_dll_version);
    resolve("set_recv_callback_json", m_set_recv_callback_json);
    resolve("set_hotplug_cb", m_set_hotplug_cb);
    resolve("devices_open", m_devices_open);
    resolve("get_opened_dev_count", m_get_opened_dev_count);
    resolve("get_opened_devlist", m_get_opened_devlist);
    resolve("get_protocol_version", m_get_protocol_version);
    resolve("get_device_info", m_get_device_info);
    resolve("set_dpi", m_set_dpi);
    resolve("get_dpi", m_get_dpi);
    resolve("set_switching_hands", m_set_switching_hands);
    resolve("get_switching_hands", m_get_switching_hands);
    resolve("set_debounce_time", m_set_debounce_time);
    resolve("get_debounce_time", m_get_debounce_time);
    resolve("set_lod", m_set_lod);
    resolve("get_lod", m_get_lod);
    resolve("set_delay", m_set_delay);
    resolve("get_wireless_status", m_get_wireless_status);
    resolve("set_keymap", m_set_keymap);
    resolve("get_keymap", m_get_keymap);
    resolve("set_macro", m_set_macro);
    resolve("set_vendor_defined", m_set_vendor_defined);
    resolve("get_tlv", m_get_tlv);
    return ok;
}

// The rows are handed over as a flat int32_t array, so structDevicesOpenRow must consist of
// int32_t fields only, in the library's order. rowCount counts rows, not integers.
int32_t CDll_Pointerwire_QT::devices_open(const structDevicesOpenRow* rows, int32_t rowCount)
{
    return m_devices_open ? m_devices_open(reinterpret_cast<const int32_t*>(rows), rowCount) : -1;
}

int32_t CDll_Pointerwire_QT::get_device_info(int32_t deviceId)
{
    return m_get_device_info ? m_get_device_info(deviceId) : -1;
}

int32_t CDll_Pointerwire_QT::get_dll_version()
{
    return m_get_dll_version ? m_get_dll_version() : -1;
}

// Gives 0 rather than -1 without the library, so the result can serve as a count as it is.
int32_t CDll_Pointerwire_QT::get_opened_dev_count()
{
    return m_get_opened_dev_count ? m_get_opened_dev_count() : 0;
}

int32_t CDll_Pointerwire_QT::get_opened_devlist()
{
    return m_get_opened_devlist ? m_get_opened_devlist() : -1;
}

int32_t CDll_Pointerwire_QT::get_tlv(int32_t deviceId)
{
    return m_get_tlv ? m_get_tlv(deviceId) : -1;
}

// The callback is not kept here: if the function is not resolved yet, the registration is lost, so
// it has to come after InitData.
void CDll_Pointerwire_QT::set_hotplug_cb(const int32_t* vendorIds, int32_t count, HotplugCallback callback)
{
    if (m_set_hotplug_cb) {
        m_set_hotplug_cb(vendorIds, count, callback);
    }
}

int32_t CDll_Pointerwire_QT::set_macro(
    int32_t deviceId, int32_t macroIndex, int32_t offset, int32_t length, const char* hexText)
{
    return m_set_macro ? m_set_macro(deviceId, macroIndex, offset, length, hexText) : -1;
}

// As with the hotplug callback, a call before the library is loaded has no effect and is not made
// up for later.
void CDll_Pointerwire_QT::set_recv_callback_json(JsonCallback callback)
{
    if (m_set_recv_callback_json) {
        m_set_recv_callback_json(callback);
    }
}

int32_t CDll_Pointerwire_QT::set_vendor_defined(int32_t deviceId, int32_t length, const unsigned char* bytes)
{
    return m_set_vendor_defined ? m_set_vendor_defined(deviceId, length, bytes) : -1;
}
