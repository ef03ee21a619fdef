// The library frame (the one instance, its shutdown, the library settings)
// and the writer that sends each command to its own device.

#include "UsbHid.h"

#include "PwCodec.h"
#include "PwLog.h"
#include "PwStatus.h"
#include "UsbHidInternal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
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
    PWLOG("UsbHid::UsbHid", "USBDevice run");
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
    pwthreads::Wake(m_readerWake);
    pwthreads::Wake(m_hotplugWake);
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
        return pwstatus::kFailed;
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
        return pwstatus::kNoDevice;
    }
    std::vector<uint8_t> bytes;
    if (pwcodec::HexTextToBytes(text, bytes) != pwcodec::HexTextResult::Ok) {
        PWLOG("UsbHid::SendMsg", "SendMsg refused: the command text is not hexadecimal");
        return pwstatus::kRefused;
    }
    if (L == 0 || bytes.size() > L - 1) {
        return pwstatus::kTooLong;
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
    return written == static_cast<int>(L) ? pwstatus::kOk : pwstatus::kWriteFailed;
}

int UsbHid::transData(const unsigned char* data, int len)
{
    if (len < 0 || (data == nullptr && len > 0)) {
        PWLOG("UsbHid::transData", "Params: refused, len:{:d}", len);
        return pwstatus::kRefused;
    }
    const Target target = CurrentTarget();
    const uint16_t L = target.outLen;
    if (L == 0 || static_cast<size_t>(len) > static_cast<size_t>(L) - 1) {
        // longer than any report: the writer would refuse it; don't read it
        return target.handle ? pwstatus::kTooLong : pwstatus::kNoDevice;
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
        return pwstatus::kNoDevice;
    }
    if (logSdata) {
        PWLOG(func, "sdata:{}", text);
    }
    return SendMsg(target, text);
}
