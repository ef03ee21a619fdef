#include "UsbHid.h"

#include "HidInternal.h"
#include "PwCodec.h"
#include "PwLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <json/json.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using pwcodec::BytesToHexText;
using pwcodec::ToHexText;

namespace {

// Trivially destructible: still usable while a host's exit runs the static
// destructors.
std::mutex g_instanceMutex;
UsbHid* g_instance = nullptr;
bool g_closed = false; // the library was shut down (unload or exit)
bool g_exitHookAdded = false; // StopAtExit registered for this load

// Registered when the instance is made, so at process exit it runs before the
// static objects made earlier are destroyed: the library's threads stop while
// what they use still exists. On an unload the library's destructor has
// already stopped them.
void StopAtExit()
{
    UsbHid::Destroy();
    pwlog::Shutdown();
}

void Wake(int fd)
{
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
}

void Drain(int fd)
{
    uint64_t v;
    [[maybe_unused]] ssize_t n = read(fd, &v, sizeof v);
}

std::shared_ptr<hid_device> MakeHandle(hid_device* dev)
{
    return std::shared_ptr<hid_device>(dev, [](hid_device* d) { hid_close(d); });
}

std::string Hex06(unsigned v)
{
    return fmt::format("{:#06x}", v);
}

std::string WideStr(const std::wstring& w)
{
    return pwcodec::WideToUtf8(w.c_str());
}

Json::Value DeviceObject(
    const UsbHid::DeviceEntry& e, bool withStrings, const std::string& manufacturer, const std::string& product)
{
    Json::Value o(Json::objectValue);
    o["InReportID"] = Hex06(e.inReportId);
    o["OutReportID"] = Hex06(e.outReportId);
    o["ReportByteLength"] = Hex06(e.reportLength);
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

constexpr int kGifOpenFailed = -1;
constexpr int kGifTooLarge = -2;
// The chunk offset field has 4 bytes; a mouse image is far smaller.
constexpr size_t kMaxGifBytes = 16u << 20;

// Reads a whole regular file of at most kMaxGifBytes. Folders, devices and
// pipes do not open (an endless source would never be read to its end).
int ReadGifFile(const char* path, std::vector<uint8_t>& out)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return kGifOpenFailed;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kGifOpenFailed;
    }
    int result = 0;
    uint8_t buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = kGifOpenFailed;
            break;
        }
        if (n == 0) {
            break;
        }
        if (out.size() + static_cast<size_t>(n) > kMaxGifBytes) {
            result = kGifTooLarge;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    close(fd);
    if (result != 0) {
        out.clear();
    }
    return result;
}

Json::Value ListReply(const char* name, const Json::Value& list)
{
    Json::Value reply(Json::objectValue);
    reply["command_id_text"] = name;
    reply["opened_dev_count"] = static_cast<int>(list.size());
    reply["opened_dev_list"] = list.empty() ? Json::Value() : list;
    return reply;
}

} // namespace

// ------------------------------------------------------------------ frame

UsbHid& UsbHid::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance == nullptr) {
        g_instance = new UsbHid();
        if (g_closed) {
            // Called after the shutdown (a host thread still running at
            // exit): a working object that starts no thread.
            g_instance->m_stop = true;
        } else if (!g_exitHookAdded) {
            g_exitHookAdded = std::atexit(StopAtExit) == 0;
        }
    }
    return *g_instance;
}

void UsbHid::Destroy()
{
    UsbHid* hid = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_closed = true;
        hid = g_instance;
    }
    if (hid == nullptr) {
        return;
    }
    // Stays the instance while its threads are joined: a callback that calls
    // an export meanwhile finds it stopping (it starts no thread) instead of
    // building a second one that would outlive the unload.
    hid->Shutdown();
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        g_instance = nullptr;
    }
    delete hid;
}

UsbHid::UsbHid()
{
    hid_init();
    std::printf("USBDevice run\n");
    std::fflush(stdout);
}

UsbHid::~UsbHid() = default;

void UsbHid::Shutdown()
{
    m_stop = true;
    std::thread reader, hotplug;
    std::vector<GifWorkerThread> gifs;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        reader.swap(m_reader);
        hotplug.swap(m_hotplug);
    }
    Wake(m_readerWake);
    Wake(m_hotplugWake);
    {
        std::lock_guard<std::mutex> lock(m_gifMutex);
        gifs.swap(m_gifWorkers);
    }
    m_gifCv.notify_all();
    for (auto& g : gifs) {
        g.thread.join();
    }
    if (hotplug.joinable()) {
        hotplug.join();
    }
    if (reader.joinable()) {
        reader.join();
    }
    for (int* fd : { &m_readerWake, &m_hotplugWake }) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        m_table.clear();
    }
    std::lock_guard<std::mutex> lock(m_curMutex);
    m_cur.handle.reset();
    m_diagList.reset();
}

int UsbHid::SetDelay(int ms)
{
    const int v = std::clamp(ms, 0, 1000);
    m_openDelayMs = v;
    PWLOG("UsbHid::set_delay", "opendelay:{:d}", v);
    return v;
}

int UsbHid::GetThreadCount()
{
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) {
        return -1;
    }
    int count = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(d);
    PWLOG("UsbHid::GetThreadCount", "threadCount:{:d}", count);
    return count;
}

unsigned char UsbHid::SetLogOnOff(int on)
{
    const unsigned char v = static_cast<unsigned char>(on & 0xFF);
    PWLOG("UsbHid::set_log_onoff", "params:{:d}", static_cast<int>(v));
    pwlog::SetEnabled(v != 0);
    return v;
}

void UsbHid::SleepOpenDelay()
{
    const int ms = m_openDelayMs.load();
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// ------------------------------------------------------------------ table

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

int UsbHid::devices_open(const int* rows, int count)
{
    if (count < 0) {
        // the low byte of -1 would read 255 rows from the caller's table
        PWLOG("UsbHid::devices_open", "Params:row count {:d} refused", count);
        return -4;
    }
    const int n = count & 0xFF;
    if (rows == nullptr && n > 0) {
        PWLOG("UsbHid::devices_open", "Params:rows missing for row:{:d}", n);
        return -4;
    }
    for (int r = 0; r < n; ++r) {
        const int* row = rows + 6 * r;
        PWLOG("UsbHid::devices_open",
            "Params:vid:{:#06x},pid:{:#06x},usagePage:{:#06x},usage:{:#06x},inreportid:{:#04x},outreportid:{:#04x}",
            row[0], row[1], row[2], row[3], row[4], row[5]);
    }
    PWLOG("UsbHid::devices_open", "Params:row:{:d}", n);
    if (hid_init() != 0) {
        return -1;
    }
    EnsureReader();
    SleepOpenDelay();

    Json::Value list(Json::arrayValue);
    hid_device_info* devs = hid_enumerate(0, 0);
    std::map<std::string, std::string> hidNames;
    for (hid_device_info* info = devs; info; info = info->next) {
        const int* match = nullptr;
        for (int r = 0; r < n && !match; ++r) {
            const int* row = rows + 6 * r;
            if (row[0] == info->vendor_id && row[1] == info->product_id && row[2] == info->usage_page
                && row[3] == info->usage) {
                match = row;
            }
        }
        if (match == nullptr) {
            continue;
        }
        std::string& hidName = hidNames[info->path];
        if (hidName.empty()) {
            hidName = pwhid::HidNameOfPath(info->path);
        }
        const int32_t id = pwcodec::DeviceIdFromHidName(hidName);

        std::unique_lock<std::mutex> lock(m_tableMutex);
        auto it = m_table.find(id);
        if (it != m_table.end()) {
            PWLOG("UsbHid::devices_open", "findMapByKey2:{:x}", id);
            DropEntryLocked(it);
        }
        PWLOG("UsbHid::devices_open", "opening:pid:{:#06x}", info->product_id);
        hid_device* raw = hid_open_path(info->path);
        if (raw == nullptr) {
            PWLOG("UsbHid::devices_open", "open:pid:{:#06x} failed,{:s}", info->product_id, info->path);
            break;
        }
        auto handle = MakeHandle(raw);
        if (hid_set_nonblocking(raw, 1) != 0) {
            PWLOG("UsbHid::devices_open", "open:pid:{:#06x} set_nonblocking failed,{:s}", info->product_id, info->path);
            break;
        }
        DeviceEntry e;
        e.hardwareId = hidName;
        e.deviceId = id;
        e.vendorId = info->vendor_id;
        e.productId = info->product_id;
        e.serial = info->serial_number ? info->serial_number : L"";
        e.release = info->release_number;
        e.usagePage = info->usage_page;
        e.usage = info->usage;
        e.reportLength = info->output_report_byte_length;
        e.inputLength = info->input_report_byte_length;
        e.inReportId = static_cast<uint16_t>(match[4] & 0xFFFF);
        e.outReportId = static_cast<uint16_t>(match[5] & 0xFFFF);
        e.handle = handle;
        const Json::Value obj = DeviceObject(
            e, true, pwcodec::WideToUtf8(info->manufacturer_string), pwcodec::WideToUtf8(info->product_string));
        m_table[id] = std::move(e);
        list.append(obj);
        PWLOG("UsbHid::devices_open", "  {:s}", pwcodec::JsonIndented(obj));
    }
    hid_free_enumeration(devs);
    WakeReader();

    const Json::Value reply = ListReply("devices_open", list);
    if (m_jsonCb.IsSet()) {
        PWLOG("UsbHid::devices_open", "callback:{:s}", pwcodec::JsonIndented(reply));
        DeliverJson(pwcodec::JsonCompact(reply));
    }
    return 0;
}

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
    return 0;
}

int UsbHid::test_devopen(int vid, int pid, int usagePage, int usage)
{
    PWLOG("UsbHid::test_devopen", "Params:vid:{:#06x},pid:{:#06x},usagePage:{:#06x},usage:{:#06x}", vid, pid, usagePage,
        usage);
    if (hid_init() != 0) {
        return -2;
    }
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
        return -2;
    }
    const char* f = "UsbHid::test_devopen";
    PWLOG(f, "{:s}", "==========opened device info=========");
    PWLOG(f, "path:{:s}", rec->path);
    PWLOG(f, "serial_number:{:s}", pwcodec::WideToUtf8(rec->serial_number));
    PWLOG(f, "manufacturer_string:{:s}", pwcodec::WideToUtf8(rec->manufacturer_string));
    PWLOG(f, "product_string:{:s}", pwcodec::WideToUtf8(rec->product_string));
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
        return -3;
    }
    auto handle = MakeHandle(raw);
    if (hid_set_nonblocking(raw, 1) != 0) {
        return -4;
    }
    m_cur.handle = handle;
    return 0;
}

// ------------------------------------------------------------------ writer

bool UsbHid::SelectDevice(int dev, Target& target)
{
    std::lock_guard<std::mutex> table(m_tableMutex);
    std::lock_guard<std::mutex> cur(m_curMutex);
    const auto it = m_table.find(dev);
    if (it == m_table.end()) {
        m_curId = 0;
        m_cur.handle.reset();
        return false;
    }
    m_cur.handle = it->second.handle;
    m_cur.outLen = it->second.reportLength;
    m_cur.outId = it->second.outReportId;
    m_curId = dev;
    target = m_cur;
    return true;
}

UsbHid::Target UsbHid::CurrentTarget()
{
    std::lock_guard<std::mutex> cur(m_curMutex);
    return m_cur;
}

uint16_t UsbHid::ReportLengthFor(int dev)
{
    std::lock_guard<std::mutex> table(m_tableMutex);
    const auto it = m_table.find(dev);
    if (it != m_table.end()) {
        return it->second.reportLength;
    }
    std::lock_guard<std::mutex> cur(m_curMutex);
    return m_cur.outLen;
}

int UsbHid::SendMsg(const Target& target, const std::string& text)
{
    const std::shared_ptr<hid_device>& handle = target.handle;
    const size_t L = target.outLen;
    const uint8_t outId = static_cast<uint8_t>(target.outId & 0xFF);
    if (!handle) {
        return -2;
    }
    std::vector<uint8_t> bytes;
    if (pwcodec::HexTextToBytes(text, bytes) != pwcodec::HexTextResult::Ok) {
        PWLOG("UsbHid::SendMsg", "SendMsg refused: the command text is not hexadecimal");
        return -4;
    }
    if (L == 0 || bytes.size() > L - 1) {
        return -3;
    }
    std::vector<uint8_t> report(L, 0);
    report[0] = outId;
    std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
    PWLOG("UsbHid::SendMsg", "SendMsg senddata:{:n}", spdlog::to_hex(report.begin(), report.end()));
    const int written = hid_write(handle.get(), report.data(), report.size());
    PWLOG("UsbHid::SendMsg", "SendMsg nActualLength:{:d}", written);
    if (!(report.size() > 2 && report[1] == 0x33 && report[2] == 0x12)) {
        PWLOG("UsbHid::SendMsg", "SendMsg[{:d}]:{:n}", written, spdlog::to_hex(report.begin(), report.end()));
    }
    return written == static_cast<int>(L) ? 0 : -5;
}

int UsbHid::transData(const unsigned char* data, int len)
{
    if (len < 0 || (data == nullptr && len > 0)) {
        PWLOG("UsbHid::transData", "Params: refused, len:{:d}", len);
        return -4;
    }
    const Target target = CurrentTarget();
    const uint16_t L = target.outLen;
    if (L == 0 || static_cast<size_t>(len) > static_cast<size_t>(L) - 1) {
        // longer than any report: the writer would refuse it; don't read it
        return target.handle ? -3 : -2;
    }
    const std::string text = BytesToHexText(data, static_cast<size_t>(len));
    PWLOG("UsbHid::transData", "Params:{}", text);
    std::string listing;
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        for (const auto& kv : m_table) {
            listing += "Key:" + ToHexText(kv.first, 4) + ",Value:" + ToHexText(kv.second.deviceId, 4) + ","
                + ToHexText(kv.second.reportLength, 1) + "\n";
        }
    }
    PWLOG("UsbHid::transData", "{}", listing);
    return SendMsg(target, text);
}

int UsbHid::Command(const char* func, int dev, const std::string& text, bool logSdata)
{
    Target target;
    if (!SelectDevice(dev, target)) {
        return -2;
    }
    if (logSdata) {
        PWLOG(func, "sdata:{}", text);
    }
    return SendMsg(target, text);
}

// ------------------------------------------------------------------ settings

int UsbHid::set_dpi(int dev, int index, int size, const DpiStage* stages)
{
    const char* f = "UsbHid::set_dpi2";
    PWLOG(f, "Params:dev_id:{:#10x},dpi_index:{:#04x},size:{:#04x}", dev, index, size);
    const int L = ReportLengthFor(dev);
    if (7 * size + 1 > L - 2 || (stages == nullptr && size > 0)) {
        return -4;
    }
    std::string values, indexes, colours;
    for (int i = 0; i < size; ++i) {
        const DpiStage& s = stages[i];
        PWLOG(f, "Params:dpiset[{:d}]: DPI_value:{:#06x},DPI_color_index:{:#04x},DPI_color:{:#08x}", i, s.value,
            s.color_index, s.color);
        values += pwcodec::WordsToHexText(&s.value, 1);
        indexes += pwcodec::PadLeftZero(fmt::format("{:x}", s.color_index), 2);
        colours += ToHexText(static_cast<int32_t>(s.color & 0xFFFFFF), 3);
    }
    return Command(f, dev, "44" + ToHexText(index, 1) + values + "00" + indexes + colours, true);
}

int UsbHid::set_keymap(int dev, int lead, int datasize, const unsigned char* data)
{
    const char* f = "UsbHid::set_keymap";
    PWLOG(f, "Params:dev_id:{:#10x},datasize:{:#04x}", dev, datasize);
    const int L = ReportLengthFor(dev);
    if (datasize > L - 2 || (data == nullptr && datasize > 0)) {
        return -4;
    }
    std::string dump;
    for (int i = 0; i < datasize; ++i) {
        dump += fmt::format("{:04x} ", data[i]);
    }
    PWLOG(f, "Params:data: {:s}", dump);
    return Command(f, dev, "48" + ToHexText(lead, 1) + BytesToHexText(data, static_cast<size_t>(datasize)), true);
}

int UsbHid::set_lod(int dev, int index, int count, const unsigned short* data)
{
    const char* f = "UsbHid::set_lod2";
    PWLOG(f, "Params:dev_id:{:#10x},LOD_index:{:#04x},datalength:{:#04x}", dev, index, count);
    const int L = ReportLengthFor(dev);
    if (2 * count > L - 2 || (data == nullptr && count > 0)) {
        return -4;
    }
    std::string dump;
    for (int i = 0; i < count; ++i) {
        dump += fmt::format("{:04x} ", data[i]);
    }
    PWLOG(f, "Params:data: {:s}", dump);
    return Command(
        f, dev, "4C" + ToHexText(index, 1) + pwcodec::WordsToHexText(data, static_cast<size_t>(count)), true);
}

int UsbHid::set_macro(int dev, int index, int offset, int length, const char* text)
{
    const char* f = "UsbHid::set_macro";
    PWLOG(
        f, "Params:dev_id:{:#10x},macro_index:{:#04x},offset:{:#04x},macrolength:{:#04x}", dev, index, offset, length);
    if (text == nullptr) {
        return -4;
    }
    // Never look further than the longest text a report can carry.
    const size_t limit = 2 * 4096;
    const size_t len = strnlen(text, limit + 1);
    if (len > limit) {
        return -4;
    }
    const std::string data(text, len);
    PWLOG(f, "Params:data: {:s}", data);
    std::vector<uint8_t> probe;
    if (pwcodec::HexTextToBytes(data, probe) != pwcodec::HexTextResult::Ok) {
        return -4;
    }
    return Command(f, dev, "4A" + ToHexText(index, 1) + ToHexText(offset, 1) + ToHexText(length, 1) + data, true);
}

int UsbHid::set_switching_hands(int dev, int hand)
{
    const char* f = "UsbHid::set_switching_hands";
    PWLOG(f, "Params:dev_id:{:#10x},hand:{:#04x}", dev, hand);
    if (hand != 0 && hand != 1) {
        return -4;
    }
    return Command(f, dev, "46" + ToHexText(hand, 1), true);
}

int UsbHid::set_vendor_defined(int dev, int datasize, const unsigned char* data)
{
    const char* f = "UsbHid::set_vendor_defined";
    PWLOG(f, "Params:dev_id:{:#10x},datasize:{:#04x}", dev, datasize);
    const int L = ReportLengthFor(dev);
    if (data == nullptr && datasize > 0) {
        return -4;
    }
    if (datasize <= L - 2) {
        std::string dump;
        for (int i = 0; i < datasize; ++i) {
            dump += fmt::format("{:#04x} ", data[i]);
        }
        PWLOG(f, "Params:data: {:s}", dump);
    }
    if (datasize > L - 2) {
        return -4;
    }
    return Command(f, dev, "DF" + BytesToHexText(data, static_cast<size_t>(datasize)), true);
}

int UsbHid::seteffect(const char* func, const char* name, int dev, const char* prefix, int value, int max, int width)
{
    PWLOG(func, "Params:dev_id:{:#10x},{}:{:#x}", dev, name, value);
    Target target;
    if (!SelectDevice(dev, target)) {
        return -2;
    }
    const std::string text = prefix + ToHexText(std::clamp(value, 0, max), width);
    PWLOG(func, "sdata:{}", text);
    return SendMsg(target, text);
}

int UsbHid::setgamemode(int dev, int offset, int length, const unsigned char* keycodes)
{
    const char* f = "UsbHid::setgamemode";
    if (length < 0 || length > 28 || (keycodes == nullptr && length > 0)) {
        PWLOG(f, "Params:dev_id:{:#10x},offset:{:#04x},length:{:#04x}", dev, offset, length);
        return -4;
    }
    PWLOG(f, "Params:dev_id:{:#10x},offset:{:#04x},length:{:#04x},keycode:{:n}", dev, offset, length,
        spdlog::to_hex(keycodes, keycodes + length));
    return Command(
        f, dev, "3103" + ToHexText(offset, 1) + BytesToHexText(keycodes, static_cast<size_t>(length)), false);
}

int UsbHid::setmacrobuffer(int dev, int offset, int datalen, const unsigned char* data)
{
    const char* f = "UsbHid::setmacrobuffer";
    PWLOG(f, "Params:dev_id:{:#10x},offset:{:#06x},datalen:{:#04x}", dev, offset, datalen);
    const int L = ReportLengthFor(dev);
    if (datalen < 0 || datalen > L - 4 || (data == nullptr && datalen > 0)) {
        return -4;
    }
    PWLOG(f, "Params:data: {:n}", spdlog::to_hex(data, data + datalen));
    return Command(f, dev,
        "0F" + ToHexText(offset, 2) + ToHexText(datalen, 1) + BytesToHexText(data, static_cast<size_t>(datalen)),
        false);
}

int UsbHid::setprofilename(int dev, int id, int length, const unsigned char* name)
{
    const char* f = "UsbHid::setprofilename";
    if (length < 0 || length > 20 || (name == nullptr && length > 0)) {
        PWLOG(f, "Params:dev_id:{:#10x},profileId:{:#04x},length:{:#04x}", dev, id, length);
        return -4;
    }
    PWLOG(f, "Params:dev_id:{:#10x},profileId:{:#04x},length:{:#04x},name:{:n}", dev, id, length,
        spdlog::to_hex(name, name + length));
    return Command(f, dev, "41020000" + ToHexText(id, 1) + BytesToHexText(name, static_cast<size_t>(length)), false);
}

int UsbHid::setsn(int dev, int length, const unsigned char* sn)
{
    const char* f = "UsbHid::setsn";
    if (length < 0 || (sn == nullptr && length > 0)) {
        PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x}", dev, length);
        return -4;
    }
    Target target;
    if (!SelectDevice(dev, target)) {
        PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x}", dev, length);
        return -2;
    }
    // Two command bytes and the serial after the report id; compared without
    // a sum that a huge length could overflow.
    if (target.outLen < 3 || length > target.outLen - 3) {
        // the writer refuses it; the caller's bytes are not read
        PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x}", dev, length);
        return -3;
    }
    PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x},sn:{:n}", dev, length, spdlog::to_hex(sn, sn + length));
    return SendMsg(target, "0313" + BytesToHexText(sn, static_cast<size_t>(length)));
}

int UsbHid::settime(int dev, const unsigned char* t)
{
    const char* f = "UsbHid::settime";
    if (t == nullptr) {
        PWLOG(f, "Params:dev_id:{:#10x}", dev);
        return -4;
    }
    PWLOG(f, "Params:dev_id:{:#10x},YY:{:#04x},MM:{:#04x},DD:{:#04x},HH:{:#04x},dd:{:#04x},ss:{:#04x}", dev, t[0], t[1],
        t[2], t[3], t[4], t[5]);
    return Command(f, dev, "0321" + BytesToHexText(t, 6), false);
}

// ------------------------------------------------------------------ reader

void UsbHid::EnsureReader()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_reader.joinable() || m_stop) {
        return;
    }
    m_readerWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_readerWake < 0) {
        return;
    }
    m_reader = std::thread([this] { ReaderLoop(); });
}

void UsbHid::WakeReader()
{
    Wake(m_readerWake);
}

void UsbHid::ReaderLoop()
{
    struct Watched {
        int32_t id;
        std::shared_ptr<hid_device> handle;
    };
    std::vector<uint8_t> buf;
    std::vector<std::string> replies;
    while (!m_stop) {
        std::vector<Watched> watched;
        std::vector<pollfd> fds;
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            for (const auto& kv : m_table) {
                if (!kv.second.dead && pwhid::DeviceFd(kv.second.handle.get()) >= 0) {
                    watched.push_back({ kv.first, kv.second.handle });
                    fds.push_back({ pwhid::DeviceFd(kv.second.handle.get()), POLLIN, 0 });
                    if (pwhid::HasBufferedInput(kv.second.handle.get())) {
                        timeout = 0;
                    }
                }
            }
        }
        fds.push_back({ m_readerWake, POLLIN, 0 });
        const int r = poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno != EINTR) {
            break;
        }
        if (fds.back().revents & POLLIN) {
            Drain(m_readerWake);
        }
        if (m_stop) {
            break;
        }
        for (size_t i = 0; i < watched.size(); ++i) {
            if (fds[i].revents == 0 && !pwhid::HasBufferedInput(watched[i].handle.get())) {
                continue;
            }
            std::lock_guard<std::mutex> lock(m_tableMutex);
            auto it = m_table.find(watched[i].id);
            if (it == m_table.end() || it->second.handle != watched[i].handle) {
                continue; // replaced or removed meanwhile
            }
            DeviceEntry& e = it->second;
            const size_t readLen = std::min<size_t>(e.inputLength ? e.inputLength : 64, 4096);
            buf.assign(readLen + 1, 0);
            for (int k = 0; k < 64; ++k) { // drain what is waiting, fairly
                int n = hid_read_timeout(e.handle.get(), buf.data(), readLen, 0);
                if (n < 0) {
                    e.dead = true; // gone: left for pruning or replacement
                    break;
                }
                if (n == 0) {
                    break;
                }
                if (e.inReportId == 0) {
                    std::memmove(buf.data() + 1, buf.data(), static_cast<size_t>(n));
                    buf[0] = 0;
                    ++n;
                } else if (buf[0] != (e.inReportId & 0xFF)) {
                    continue; // a sibling collection's report
                }
                const size_t count = static_cast<size_t>(n);
                if (count > 1 && buf[1] == 0xFF) {
                    continue;
                }
                if (count > 6 && buf[1] == 0x07 && buf[2] == 0x03 && buf[5] == 0xF9 && buf[6] == 0x01) {
                    continue;
                }
                PWLOG("UsbHid::Run", "outinputRep[{:d}]:{:n}", readLen,
                    spdlog::to_hex(buf.begin(), buf.begin() + static_cast<long>(count)));
                if (m_jsonCb.IsSet()) {
                    std::string json = pwcodec::DecodeReport(e.deviceId, buf.data(), count);
                    PWLOG("UsbHid::Run", "{}", json);
                    replies.push_back(std::move(json));
                }
            }
        }
        // callbacks run outside the table lock
        for (const auto& json : replies) {
            DeliverJson(json);
        }
        replies.clear();
    }
}

// ------------------------------------------------------------------ hot-plug

void UsbHid::SetHotplugCallback(const int* ids, int count, PwHotplugCallback cb)
{
    const int n = ids ? count : 0;
    for (int i = 0; i < n; ++i) {
        PWLOG("UsbHid::SetHotplugCallback", "Params:filter_vid:{:#06x}", ids[i]);
    }
    std::lock_guard<std::mutex> lock(m_filterMutex);
    if (m_hotplugCb.IsSet()) {
        PWLOG("UsbHid::SetHotplugCallback", "hotplug callback function is not null");
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (std::find(m_vidFilter.begin(), m_vidFilter.end(), ids[i]) == m_vidFilter.end()) {
            m_vidFilter.push_back(ids[i]);
        }
    }
    // the slot is empty, so no call of it is in flight: nothing to wait for
    m_hotplugCb.Store(cb);
    StartHotplugLocked();
}

void UsbHid::UnsetHotplugCallback()
{
    {
        std::lock_guard<std::mutex> lock(m_filterMutex);
        m_hotplugCb.Store(nullptr);
        m_vidFilter.clear();
    }
    // Wait for a notification in flight outside the filter lock: the callback
    // itself may (un)register meanwhile.
    m_hotplugCb.WaitIdle();
}

bool UsbHid::StartHotplugLocked()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_hotplug.joinable() || m_stop) {
        return true;
    }
    const std::string simDir = pwhid::SimDir();
    int watchFd = -1;
    if (!simDir.empty()) {
        watchFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watchFd >= 0
            && inotify_add_watch(
                   watchFd, simDir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR)
                < 0) {
            close(watchFd);
            watchFd = -1;
        }
    } else {
        watchFd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        sockaddr_nl addr {};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = 1; // kernel uevents
        if (watchFd >= 0 && bind(watchFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(watchFd);
            watchFd = -1;
        }
    }
    if (watchFd < 0) {
        PWLOG("UsbHid::HotplugWindowThread", "device notifications unavailable");
        return false;
    }
    m_hotplugWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_hotplugWake < 0) {
        close(watchFd);
        return false;
    }
    // Simulated interfaces present per VID_PID, taken after the watch exists:
    // a USB device arrives with its first interface and leaves with its last.
    std::map<std::string, std::set<std::string>> present;
    if (!simDir.empty()) {
        if (DIR* d = opendir(simDir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string vidPid, hidName;
                int vid = 0;
                if (pwcodec::ParseSimSocketName(e->d_name, vidPid, vid, hidName)) {
                    present[vidPid].insert(hidName);
                }
            }
            closedir(d);
        }
    }
    const bool sim = !simDir.empty();
    m_hotplug = std::thread(
        [this, watchFd, sim, p = std::move(present)]() mutable { HotplugLoop(watchFd, sim, std::move(p)); });
    return true;
}

void UsbHid::HotplugLoop(int watchFd, bool sim, std::map<std::string, std::set<std::string>> present)
{
    std::vector<char> buf(16384);
    while (!m_stop) {
        pollfd fds[2] = { { watchFd, POLLIN, 0 }, { m_hotplugWake, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        if (m_stop) {
            break;
        }
        if (!(fds[0].revents & POLLIN)) {
            if (fds[1].revents & POLLIN) {
                Drain(m_hotplugWake);
            }
            continue;
        }
        sockaddr_nl from {};
        socklen_t fromLen = sizeof from;
        const ssize_t n = sim
            ? read(watchFd, buf.data(), buf.size())
            : recvfrom(watchFd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) {
            continue;
        }
        if (!sim) {
            // Any local process can send to the socket's port: only the
            // kernel's own messages (port 0) are device events.
            if (fromLen != sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0) {
                continue;
            }
            std::string text;
            int vid = 0;
            if (pwcodec::ParseUsbUevent(buf.data(), static_cast<size_t>(n), text, vid)) {
                Notify(text, vid);
            }
            continue;
        }
        for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf.data() + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->len == 0 || off > n) {
                continue;
            }
            const std::string name(ev->name, strnlen(ev->name, ev->len));
            std::string vidPid, hidName;
            int vid = 0;
            if (!pwcodec::ParseSimSocketName(name, vidPid, vid, hidName)) {
                continue;
            }
            auto& set = present[vidPid];
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                if (set.insert(hidName).second && set.size() == 1) {
                    Notify("Adding:" + vidPid, vid);
                }
            } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
                if (set.erase(hidName) && set.empty()) {
                    Notify("Removing:" + vidPid, vid);
                }
            }
        }
    }
    close(watchFd);
}

void UsbHid::Notify(const std::string& text, int vendorId)
{
    {
        std::lock_guard<std::mutex> lock(m_filterMutex);
        if (std::find(m_vidFilter.begin(), m_vidFilter.end(), vendorId) == m_vidFilter.end()) {
            return;
        }
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    PWLOG("UsbHid::Notify", "hotplug callback msg:{:s}", text);
    m_hotplugCb.Invoke(text.c_str());
}

// ------------------------------------------------------------------ GIF

int UsbHid::setgifinfo(int dev, int width, int height, int size, int crc)
{
    const char* f = "UsbHid::setgifinfo";
    PWLOG(f, "Params:dev_id:{:#10x},gifwidth:{:#06x},gifheight:{:#06x},gifsize:{:#10x},crc:{:#10x}", dev, width, height,
        size, crc);
    m_gifTotal = 0;
    m_gifSent = 0;
    m_gifRatio = 0;
    return Command(
        f, dev, "3311" + ToHexText(width, 2) + ToHexText(height, 2) + ToHexText(size, 4) + ToHexText(crc, 4), false);
}

int UsbHid::Transfergif(int dev, const char* path, int delay)
{
    const char* f = "UsbHid::Transfergif_thread";
    m_gifTotal = 0;
    m_gifSent = 0;
    m_gifRatio = 0;
    PWLOG(f, "Params:dev_id:{:#10x},gifpath:{:s},delay:{:#04x}", dev, path ? path : "", delay);
    if (static_cast<uint32_t>(delay) > 255 || path == nullptr) {
        return -4;
    }
    std::vector<uint8_t> bytes;
    const int read = ReadGifFile(path, bytes);
    if (read == kGifOpenFailed) {
        std::printf("Failed to open the GIF file.\n");
        PWLOG(f, "Failed to open the GIF file.");
        return -1;
    }
    if (read == kGifTooLarge) {
        PWLOG(f, "The GIF file is larger than {:d} bytes.", kMaxGifBytes);
        return -4;
    }
    if (bytes.empty()) {
        std::printf("Failed to read the GIF file.\n");
        PWLOG(f, "Failed to read the GIF file.");
        return -1;
    }
    // The chunks go to the device current now (normally the one the
    // preceding setgifinfo selected), whatever other threads select later.
    Target target = CurrentTarget();
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> lock(m_gifMutex);
        if (m_stop) {
            return -1;
        }
        // reap the workers of earlier transfers that have ended
        for (auto it = m_gifWorkers.begin(); it != m_gifWorkers.end();) {
            if (it->done->load()) {
                finished.push_back(std::move(it->thread));
                it = m_gifWorkers.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_gifWorkers.push_back(
            { std::thread([this, t = std::move(target), b = std::move(bytes), delay, done]() mutable {
                 GifWorker(std::move(t), std::move(b), delay);
                 done->store(true);
             }),
                done });
    }
    for (auto& t : finished) {
        t.join();
    }
    return 0;
}

void UsbHid::GifWorker(Target target, std::vector<uint8_t> bytes, int delay)
{
    const char* f = "UsbHid::workerThread";
    PWLOG(f, "send gif thread is running.delay:{:d}", delay);
    const auto start = std::chrono::steady_clock::now();
    const double total = static_cast<double>(bytes.size());
    m_gifTotal = total;
    m_gifSent = 0;
    for (size_t off = 0; off < bytes.size() && !m_stop; off += 25) {
        uint8_t chunk[25] = {};
        std::memcpy(chunk, bytes.data() + off, std::min<size_t>(25, bytes.size() - off));
        const int rc
            = SendMsg(target, "3312" + ToHexText(static_cast<int32_t>(off), 4) + "19" + BytesToHexText(chunk, 25));
        if (rc != 0) {
            std::printf("Send gif failed at offset %zu (%d).\n", off, rc);
            std::fflush(stdout);
            PWLOG(f, "Send gif failed at offset {:d}, result {:d}; transfer stopped", off, rc);
            return;
        }
        m_gifSent = std::min(total, m_gifSent.load() + 25.0);
        m_gifRatio = m_gifSent.load() / total;
        std::unique_lock<std::mutex> lock(m_gifMutex);
        m_gifCv.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_stop.load(); });
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PWLOG(f, "Send gif complete. Run time:{}ms", ms);
}

int UsbHid::GetGifProgress(double* out)
{
    if (out == nullptr) {
        return -4;
    }
    out[0] = m_gifRatio;
    out[1] = m_gifSent;
    out[2] = m_gifTotal;
    return 0;
}
