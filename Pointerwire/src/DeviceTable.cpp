// The opened-device table: devices_open, the lists, pruning of unplugged
// devices and the diagnostic open.

#include "UsbHid.h"

#include "HidInternal.h"
#include "PwCodec.h"
#include "PwLog.h"
#include "PwStatus.h"
#include "WideText.h"

#include <json/json.h>
#include <set>

namespace {

// Opens the HID interfaces that the caller's rows name, keeps them in m_table under an id derived
// from the HID name, and reports them as JSON. devices_open enumerates, picks matches with
// MatchingRow and hands each to OpenMatchingDevice; the list calls first run PruneLocked to drop
// entries that are no longer enumerated. DropEntryLocked takes m_curMutex while m_tableMutex is
// held, so new code has to keep that lock order. Handles are shared pointers whose deleter calls
// hid_close, so a device stays open until its last holder lets go.
std::shared_ptr<hid_device> MakeHandle(hid_device* dev)
{
    return std::shared_ptr<hid_device>(dev, [](hid_device* d) { hid_close(d); });
}

// The width of 6 counts the 0x prefix, which leaves four zero-padded digits: 0x46d becomes 0x046d.
std::string Hex06(unsigned v)
{
    return fmt::format("{:#06x}", v);
}

std::string WideStr(const std::wstring& w)
{
    return kgwidetext::WideToUtf8(w.c_str());
}

// Manufacturer and product are passed in because the entry is not filled with them;
// get_opened_devlist passes withStrings as false, so its rows lack both keys.
Json::Value DeviceObject(
    const UsbHid::DeviceEntry& e, bool withStrings, const std::string& manufacturer, const std::string& product)
{
    Json::Value o(Json::objectValue);
    o["InReportID"] = Hex06(e.inReportId);
    o["OutReportID"] = Hex06(e.outReportId);
    o["ReportByteLength"] = Hex06(e.reportLength);
    // The cast keeps a negative id from printing with a minus sign: -1 gives 0xffffffff. Shorter
    // values are padded with spaces, not zeros.
    o["device_id"] = fmt::format("{:#10x}", static_cast<uint32_t>(e.deviceId));
    o["hardware_id"] = e.hardwareId;
    if (withStrings) {
        o["manufacturer_str"] = manufacturer;
        o["product_str"] = product;
    }
    o["product_id"] = Hex06(e.productId);
    o["revision"] = Hex06(e.release);
    o["serial_number"] = WideStr(e.serial);
    o["usage"] = Hex06(e.usage);
    o["usagePage"] = Hex06(e.usagePage);
    o["vendor_id"] = Hex06(e.vendorId);
    return o;
}

Json::Value ListReply(const char* name, const Json::Value& list)
{
    Json::Value reply(Json::objectValue);
    reply["command_id_text"] = name;
    reply["opened_dev_count"] = static_cast<int>(list.size());
    // An empty list goes out as JSON null, not as [], beside a count of 0.
    reply["opened_dev_list"] = list.empty() ? Json::Value() : list;
    return reply;
}

// Logs the rows of the caller's table, one a line.
void LogOpenRows(const int* rows, int n)
{
    for (int r = 0; r < n; ++r) {
        const int* row = rows + 6 * r;
        PWLOG("UsbHid::devices_open",
            "Params:vid:{:#06x},pid:{:#06x},usagePage:{:#06x},usage:{:#06x},inreportid:{:#04x},outreportid:{:#04x}",
            row[0], row[1], row[2], row[3], row[4], row[5]);
    }
}

// The caller's row (vid, pid, usage page, usage, in and out report id) that
// names this device, or nullptr.
const int* MatchingRow(const int* rows, int n, const hid_device_info* info)
{
    const int* match = nullptr;
    // Rows are six ints apart and the first match wins, so when two rows share their first four
    // values the report ids of the later one are not used.
    for (int r = 0; r < n && !match; ++r) {
        const int* row = rows + 6 * r;
        if (row[0] == info->vendor_id && row[1] == info->product_id && row[2] == info->usage_page
            && row[3] == info->usage) {
            match = row;
        }
    }
    return match;
}

} // namespace

// The caller must hold m_tableMutex. If the current selection shares this entry's handle, it is
// cleared too; otherwise m_cur would keep the device open and selected after its entry is gone.
void UsbHid::DropEntryLocked(std::map<int32_t, DeviceEntry>::iterator it)
{
    {
        std::lock_guard<std::mutex> lock(m_curMutex);
        if (m_cur.handle && m_cur.handle == it->second.handle) {
            m_cur.handle.reset();
            m_curId = 0;
        }
    }
    m_table.erase(it); // the handle closes with its last user
}

// Once enumeration has run the result is kOk, even if nothing matched or an open failed; what was
// really opened is told only by the JSON reply.
int UsbHid::devices_open(const int* rows, int count)
{
    if (count < 0) {
        // the low byte of -1 would read 255 rows from the caller's table
        PWLOG("UsbHid::devices_open", "Params:row count {:d} refused", count);
        return pwstatus::kRefused;
    }
    // Only the low byte counts: 257 is taken as 1 row and 256 as 0. With 0 rows a null table
    // passes and nothing matches.
    const int n = count & 0xFF;
    if (rows == nullptr && n > 0) {
        PWLOG("UsbHid::devices_open", "Params:rows missing for row:{:d}", n);
        return pwstatus::kRefused;
    }
    LogOpenRows(rows, n);
    PWLOG("UsbHid::devices_open", "Params:row:{:d}", n);
    if (hid_init() != 0) {
        return pwstatus::kFailed;
    }
    EnsureReader();
    SleepOpenDelay();

    Json::Value list(Json::arrayValue);
    hid_device_info* devs = hid_enumerate(0, 0);
    std::map<std::string, std::string> hidNames;
    for (hid_device_info* info = devs; info; info = info->next) {
        const int* match = MatchingRow(rows, n, info);
        if (match == nullptr) {
            continue;
        }
        // One path can appear in several records, one for each usage, so its name is looked up
        // once and reused.
        std::string& hidName = hidNames[info->path];
        if (hidName.empty()) {
            hidName = pwhid::HidNameOfPath(info->path);
        }
        // Devices opened before the failure stay in the table and in the reply.
        if (!OpenMatchingDevice(info, match, hidName, list)) {
            break;
        }
    }
    hid_free_enumeration(devs);
    WakeReader();

    const Json::Value reply = ListReply("devices_open", list);
    if (m_jsonCb.IsSet()) {
        PWLOG("UsbHid::devices_open", "callback:{:s}", pwcodec::JsonIndented(reply));
        DeliverJson(pwcodec::JsonCompact(reply));
    }
    return pwstatus::kOk;
}

// Opens one matching device into the table and adds it to the reply list;
// false when it cannot be opened (the listing stops there).
bool UsbHid::OpenMatchingDevice(
    const hid_device_info* info, const int* match, const std::string& hidName, Json::Value& list)
{
    const int32_t id = pwcodec::DeviceIdFromHidName(hidName);

    std::unique_lock<std::mutex> lock(m_tableMutex);
    auto it = m_table.find(id);
    if (it != m_table.end()) {
        PWLOG("UsbHid::devices_open", "findMapByKey2:{:x}", id);
        // The old entry goes before the new open, so a failed reopen leaves this id without an
        // entry.
        DropEntryLocked(it);
    }
    PWLOG("UsbHid::devices_open", "opening:pid:{:#06x}", info->product_id);
    hid_device* raw = hid_open_path(info->path);
    if (raw == nullptr) {
        PWLOG("UsbHid::devices_open", "open:pid:{:#06x} failed,{:s}", info->product_id, info->path);
        return false;
    }
    // Wrapped before the next check, so that its early return also closes the device.
    auto handle = MakeHandle(raw);
    if (hid_set_nonblocking(raw, 1) != 0) {
        PWLOG("UsbHid::devices_open", "open:pid:{:#06x} set_nonblocking failed,{:s}", info->product_id, info->path);
        return false;
    }
    DeviceEntry e;
    e.hardwareId = hidName;
    e.deviceId = id;
    e.vendorId = info->vendor_id;
    e.productId = info->product_id;
    // hidapi can leave the serial number null, and a wide string must not be built from a null
    // pointer.
    e.serial = info->serial_number ? info->serial_number : L"";
    e.release = info->release_number;
    e.usagePage = info->usage_page;
    e.usage = info->usage;
    e.reportLength = info->output_report_byte_length;
    e.inputLength = info->input_report_byte_length;
    // The report ids come from the caller's row, not from the device, and keep 16 bits: 0x10004
    // becomes 0x0004.
    e.inReportId = static_cast<uint16_t>(match[4] & 0xFFFF);
    e.outReportId = static_cast<uint16_t>(match[5] & 0xFFFF);
    e.handle = handle;
    // Built before e is moved into the table, because it reads the fields of e.
    const Json::Value obj = DeviceObject(
        e, true, kgwidetext::WideToUtf8(info->manufacturer_string), kgwidetext::WideToUtf8(info->product_string));
    m_table[id] = std::move(e);
    list.append(obj);
    PWLOG("UsbHid::devices_open", "  {:s}", pwcodec::JsonIndented(obj));
    return true;
}

// The lock must arrive unlocked and is held on return, so the caller reads m_table just as it was
// pruned. The delay and the enumeration run before locking and do not hold up other users of the
// table.
void UsbHid::PruneLocked(std::unique_lock<std::mutex>& lock)
{
    SleepOpenDelay();
    std::set<int32_t> present;
    hid_device_info* devs = hid_enumerate(0, 0);
    std::set<std::string> seen;
    for (hid_device_info* info = devs; info; info = info->next) {
        if (seen.insert(info->path).second) {
            present.insert(pwcodec::DeviceIdFromHidName(pwhid::HidNameOfPath(info->path)));
        }
    }
    hid_free_enumeration(devs);
    lock.lock();
    for (auto it = m_table.begin(); it != m_table.end();) {
        // The successor is taken first because DropEntryLocked erases the entry, which invalidates
        // that iterator but no other.
        auto next = std::next(it);
        if (!present.count(it->first)) {
            DropEntryLocked(it);
        }
        it = next;
    }
}

int UsbHid::get_opened_dev_count()
{
    PWLOG("UsbHid::get_opened_dev_count", " ");
    std::unique_lock<std::mutex> lock(m_tableMutex, std::defer_lock);
    PruneLocked(lock);
    return static_cast<int>(m_table.size());
}

int UsbHid::get_opened_devlist()
{
    Json::Value list(Json::arrayValue);
    {
        // This scope releases m_tableMutex before the reply is logged and delivered, so it is not
        // held during DeliverJson.
        std::unique_lock<std::mutex> lock(m_tableMutex, std::defer_lock);
        PruneLocked(lock);
        for (const auto& kv : m_table) {
            list.append(DeviceObject(kv.second, false, {}, {}));
        }
    }
    const Json::Value reply = ListReply("get_opened_devlist", list);
    if (m_jsonCb.IsSet()) {
        PWLOG("UsbHid::get_opened_devlist", "callback:{:s}", pwcodec::JsonIndented(reply));
        DeliverJson(pwcodec::JsonCompact(reply));
    }
    return pwstatus::kOk;
}

// Makes a device current without adding it to m_table, so the list calls do not report it. Usage
// page and usage choose among the interfaces with these ids, and the first match wins; hidapi
// takes a vendor or product id of 0 as a wildcard.
int UsbHid::test_devopen(int vid, int pid, int usagePage, int usage)
{
    PWLOG("UsbHid::test_devopen", "Params:vid:{:#06x},pid:{:#06x},usagePage:{:#06x},usage:{:#06x}", vid, pid, usagePage,
        usage);
    if (hid_init() != 0) {
        return pwstatus::kNoDevice;
    }
    // Frees the records with their last owner; m_diagList becomes a second owner below and keeps
    // them past the return.
    std::shared_ptr<hid_device_info> list(
        hid_enumerate(static_cast<unsigned short>(vid), static_cast<unsigned short>(pid)), hid_free_enumeration);
    hid_device_info* rec = nullptr;
    for (hid_device_info* i = list.get(); i; i = i->next) {
        if (i->usage_page == usagePage && i->usage == usage) {
            rec = i;
            break;
        }
    }
    if (rec == nullptr) {
        return pwstatus::kNoDevice;
    }
    const char* f = "UsbHid::test_devopen";
    PWLOG(f, "{:s}", "==========opened device info=========");
    PWLOG(f, "path:{:s}", rec->path);
    PWLOG(f, "serial_number:{:s}", kgwidetext::WideToUtf8(rec->serial_number));
    PWLOG(f, "manufacturer_string:{:s}", kgwidetext::WideToUtf8(rec->manufacturer_string));
    PWLOG(f, "product_string:{:s}", kgwidetext::WideToUtf8(rec->product_string));
    PWLOG(f, "interface_number:{:d}", rec->interface_number);
    PWLOG(f, "usage_page:{:#06x}", rec->usage_page);
    PWLOG(f, "usage:{:#06x}", rec->usage);
    PWLOG(f, "InputReportByteLength:{:#06x}", rec->input_report_byte_length);
    PWLOG(f, "OutputReportByteLength:{:#06x}", rec->output_report_byte_length);
    PWLOG(f, "{:s}", "=====================================");
    hid_device* raw = hid_open_path(rec->path);
    std::lock_guard<std::mutex> lock(m_curMutex);
    m_cur.outLen = rec->output_report_byte_length;
    m_diagList = list;
    if (raw == nullptr) {
        return pwstatus::kTooLong;
    }
    auto handle = MakeHandle(raw);
    if (hid_set_nonblocking(raw, 1) != 0) {
        return pwstatus::kRefused;
    }
    m_cur.handle = handle;
    return pwstatus::kOk;
}
