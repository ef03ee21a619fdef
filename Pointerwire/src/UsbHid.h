// The one process-wide object of Pointerwire: opened-device table, current
// device, report writer, reader thread, hot-plug watcher and GIF transfer.
#pragma once

#include "Pointerwire.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A callback slot: calls run under the slot's own (recursive) lock, so
// replacing or clearing the callback waits for a call in flight, while the
// callback itself may still change the slot.
template <typename Fn> class CallbackSlot {
public:
    void Set(Fn fn)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_fn.store(fn);
    }
    // Stores without waiting; pair with WaitIdle() once the caller's own
    // locks are released, so a callback that calls back in cannot deadlock.
    void Store(Fn fn) { m_fn.store(fn); }
    // Returns once no call that started before it is still running (at once
    // on the thread of that call).
    void WaitIdle() { std::lock_guard<std::recursive_mutex> lock(m_mutex); }
    bool IsSet() const { return m_fn.load() != nullptr; }
    Fn Get() const { return m_fn.load(); }
    bool Invoke(const char* text)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Fn fn = m_fn.load();
        if (fn == nullptr) {
            return false;
        }
        fn(text);
        return true;
    }

private:
    std::recursive_mutex m_mutex;
    std::atomic<Fn> m_fn { nullptr };
};

namespace Json {
class Value;
}
namespace pwhid {
class IPlugWatch;
}

class UsbHid {
public:
    // Created on first use; released by Destroy() when the library unloads.
    static UsbHid& Instance();
    static void Destroy();

    struct DeviceEntry {
        std::string hardwareId;
        int32_t deviceId = 0;
        uint16_t vendorId = 0, productId = 0;
        std::wstring serial;
        uint16_t release = 0, usagePage = 0, usage = 0;
        uint16_t reportLength = 0; // output report byte length
        uint16_t inputLength = 0; // input report byte length
        uint16_t inReportId = 0, outReportId = 0;
        std::shared_ptr<hid_device> handle;
        bool dead = false; // its reads failed: left out of the reader's poll
    };

    // library frame
    int SetDelay(int ms);
    int GetThreadCount();
    unsigned char SetLogOnOff(int on);
    void SetJsonCallback(PwJsonCallback cb) { m_jsonCb.Set(cb); }
    void SetPlainCallback(PwPlainCallback cb) { m_plainCb.store(cb); }

    // device table
    int devices_open(const int* rows, int count);
    int get_opened_dev_count();
    int get_opened_devlist();
    int test_devopen(int vid, int pid, int usagePage, int usage);

    // Where a command goes: an opened interface with its output report's
    // length and id.
    struct Target {
        std::shared_ptr<hid_device> handle;
        uint16_t outLen = 64;
        uint16_t outId = 0;
    };

    // writer
    int SendMsg(const Target& target, const std::string& text);
    int transData(const unsigned char* data, int len);
    // Selects the device and sends text to it; logs "sdata:" when asked.
    int Command(const char* func, int dev, const std::string& text, bool logSdata);
    // Makes dev the current device and hands it out in the same step, so a
    // command goes to its own device whatever other threads select
    // meanwhile. False (and no current device) when dev is not open.
    bool SelectDevice(int dev, Target& target);
    Target CurrentTarget();
    // The output report length of dev when it is open, else of the current
    // device: the bound of the commands' own argument checks.
    uint16_t ReportLengthFor(int dev);

    // settings with their own checks
    int set_dpi(int dev, int index, int size, const DpiStage* stages);
    int set_keymap(int dev, int lead, int datasize, const unsigned char* data);
    int set_lod(int dev, int index, int count, const unsigned short* data);
    int set_macro(int dev, int index, int offset, int length, const char* text);
    int set_switching_hands(int dev, int hand);
    int set_vendor_defined(int dev, int datasize, const unsigned char* data);
    int seteffect(const char* func, const char* name, int dev, const char* prefix, int value, int max, int width);
    int setgamemode(int dev, int offset, int length, const unsigned char* keycodes);
    int setmacrobuffer(int dev, int offset, int datalen, const unsigned char* data);
    int setprofilename(int dev, int id, int length, const unsigned char* name);
    int setsn(int dev, int length, const unsigned char* sn);
    int settime(int dev, const unsigned char* time6);

    // hot-plug
    void SetHotplugCallback(const int* ids, int count, PwHotplugCallback cb);
    void UnsetHotplugCallback();

    // GIF
    int setgifinfo(int dev, int width, int height, int size, int crc);
    int Transfergif(int dev, const char* path, int delay);
    int GetGifProgress(double* out);

    // JSON callback, for the synchronous replies
    void DeliverJson(const std::string& text) { m_jsonCb.Invoke(text.c_str()); }
    bool HasJsonCallback() const { return m_jsonCb.IsSet(); }

private:
    UsbHid();
    ~UsbHid();
    void Shutdown();

    void EnsureReader();
    void WakeReader();
    void ReaderLoop();
    void ReadWaitingReports(DeviceEntry& e, std::vector<uint8_t>& buf, std::vector<std::string>& replies);
    void DropEntryLocked(std::map<int32_t, DeviceEntry>::iterator it);
    bool OpenMatchingDevice(
        const hid_device_info* info, const int* match, const std::string& hidName, Json::Value& list);
    void PruneLocked(std::unique_lock<std::mutex>& lock);
    void SleepOpenDelay();

    bool StartHotplugLocked();
    void HotplugLoop(std::unique_ptr<pwhid::IPlugWatch> watch);
    void Notify(const std::string& text, int vendorId);

    void GifWorker(Target target, std::vector<uint8_t> bytes, int delay);

    // table
    std::mutex m_tableMutex;
    std::map<int32_t, DeviceEntry> m_table;

    // current device
    std::mutex m_curMutex;
    Target m_cur;
    int32_t m_curId = 0;
    std::shared_ptr<hid_device_info> m_diagList;

    std::atomic<int> m_openDelayMs { 300 };

    CallbackSlot<PwJsonCallback> m_jsonCb;
    CallbackSlot<PwHotplugCallback> m_hotplugCb;
    std::atomic<PwPlainCallback> m_plainCb { nullptr };
    std::mutex m_filterMutex;
    std::vector<int> m_vidFilter;

    // threads
    std::mutex m_threadMutex;
    std::atomic<bool> m_stop { false };
    int m_readerWake = -1;
    std::thread m_reader;
    int m_hotplugWake = -1;
    std::thread m_hotplug;
    std::condition_variable m_gifCv;
    std::mutex m_gifMutex;
    struct GifWorkerThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<GifWorkerThread> m_gifWorkers;

    std::atomic<double> m_gifTotal { 0 }, m_gifSent { 0 }, m_gifRatio { 0 };
};
