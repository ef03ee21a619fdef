// libcpuidsdk.so: the CPU-information SDK over hwmon and DRM sysfs. Its only
// export is QueryInterface; see CpuidSdkContract.h for the entry points and ids.
#include "CpuidSdkContract.h"
#include "SensorScan.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

using namespace cpuidsdk;

namespace {

// Lowest and highest reading of one sensor id. Both start as the first reading seen, so the zeros
// here never reach a caller.
struct Range {
    float low = 0;
    float high = 0;
};

// State behind one handle. devices is replaced whole by each scan, while seen only grows and
// outlives SdkClose, so a later SdkInit on the same handle goes on with the old extremes.
struct Instance {
    bool initialised = false;
    std::string sysRoot;
    std::vector<Device> devices;
    std::map<int, Range> seen; // lowest and highest reading per sensor id
};

// Guards the table, the instances in it and g_nextHandle. It is never deleted, so calls made while
// static objects are being destroyed still find a live mutex.
std::mutex& TableMutex()
{
    static auto* m = new std::mutex();
    return *m;
}

std::map<int, std::unique_ptr<Instance>>& Table()
{
    static auto* t = new std::map<int, std::unique_ptr<Instance>>();
    return *t;
}

int g_nextHandle = 1;

// Looks the handle up; the caller holds the table lock.
Instance* Find(int handle)
{
    auto& t = Table();
    const auto it = t.find(handle);
    return it == t.end() ? nullptr : it->second.get();
}

// Replaces the device list and widens the range of each sensor found. The caller holds the table
// lock. Name pointers handed out by SdkSensorDetails point into the old list and end here.
// Readings of 45, 52 and 41 leave low 41 and high 52.
void Scan(Instance& in)
{
    in.devices = ScanSensors(in.sysRoot);
    for (const auto& d : in.devices) {
        for (const auto& s : d.sensors) {
            // emplace leaves an existing entry alone and reports it through fresh, so only ids met
            // before need the min and max step.
            auto [it, fresh] = in.seen.emplace(s.id, Range { s.value, s.value });
            if (!fresh) {
                it->second.low = std::min(it->second.low, s.value);
                it->second.high = std::max(it->second.high, s.value);
            }
        }
    }
}

// Finds a sensor by its position among those of one class, not in the whole list. With two
// temperatures followed by a load, index 0 of the load class is the third sensor. Null when the
// device or index is out of range.
const Sensor* NthSensor(const Instance& in, int device, int index, int sensorClass)
{
    if (device < 0 || device >= static_cast<int>(in.devices.size()) || index < 0) {
        return nullptr;
    }
    int n = 0;
    for (const auto& s : in.devices[static_cast<size_t>(device)].sensors) {
        // The class test comes first, so n counts only sensors of the wanted class.
        if (s.sensorClass == sensorClass && n++ == index) {
            return &s;
        }
    }
    return nullptr;
}

// Makes an empty instance. Nothing is scanned before SdkInit, so its device count is 0 until then.
int SdkCreate()
{
    std::lock_guard<std::mutex> lock(TableMutex());
    const int handle = g_nextHandle++;
    if (g_nextHandle <= 0) {
        g_nextHandle = 1;
    }
    Table()[handle] = std::make_unique<Instance>();
    return handle;
}

void SdkDestroy(int handle)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    Table().erase(handle);
}

int SdkInit(int handle, int /*flags*/, int* errorCode, int* extendedError)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    Instance* in = Find(handle);
    if (in == nullptr) {
        if (errorCode != nullptr) {
            *errorCode = kErrorBadHandle;
        }
        return 0;
    }
    // The root is kept in the instance, so later refreshes read the same tree even if the
    // environment changes.
    in->sysRoot = SysRootFromEnvironment();
    Scan(*in);
    in->initialised = true;
    if (errorCode != nullptr) {
        *errorCode = 0;
    }
    if (extendedError != nullptr) {
        *extendedError = 0;
    }
    return 1;
}

// Drops the devices but keeps the handle, which can be initialised again; only SdkDestroy removes
// it.
void SdkClose(int handle)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    if (Instance* in = Find(handle)) {
        in->initialised = false;
        in->devices.clear();
    }
}

void SdkRefresh(int handle)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    Instance* in = Find(handle);
    // Before SdkInit the root is still empty, and after SdkClose the list must stay empty, so
    // neither state is scanned.
    if (in != nullptr && in->initialised) {
        Scan(*in);
    }
}

// An unknown handle gives -1, a known one without devices 0.
int SdkDeviceCount(int handle)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    const Instance* in = Find(handle);
    return in == nullptr ? -1 : static_cast<int>(in->devices.size());
}

int SdkDeviceClass(int handle, int device)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    const Instance* in = Find(handle);
    if (in == nullptr || device < 0 || device >= static_cast<int>(in->devices.size())) {
        return -1;
    }
    return in->devices[static_cast<size_t>(device)].deviceClass;
}

int SdkSensorCount(int handle, int device, int sensorClass)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    const Instance* in = Find(handle);
    if (in == nullptr || device < 0 || device >= static_cast<int>(in->devices.size())) {
        return -1;
    }
    const auto& sensors = in->devices[static_cast<size_t>(device)].sensors;
    return static_cast<int>(std::count_if(
        sensors.begin(), sensors.end(), [sensorClass](const Sensor& s) { return s.sensorClass == sensorClass; }));
}

// sensor is the index within sensorClass, from 0 to SdkSensorCount - 1. Each output may be null;
// when no sensor matches, the result is 0 and no output is touched.
int SdkSensorDetails(int handle, int device, int sensor, int sensorClass, int* sensorId, const char** name, float* raw,
    float* value, float* minValue, float* maxValue)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    const Instance* in = Find(handle);
    const Sensor* s = in == nullptr ? nullptr : NthSensor(*in, device, sensor, sensorClass);
    if (s == nullptr) {
        return 0;
    }
    const auto range = in->seen.find(s->id);
    if (sensorId != nullptr) {
        *sensorId = s->id;
    }
    if (name != nullptr) {
        *name = s->name.c_str();
    }
    if (raw != nullptr) {
        *raw = s->raw;
    }
    if (value != nullptr) {
        *value = s->value;
    }
    if (minValue != nullptr) {
        *minValue = range == in->seen.end() ? s->value : range->second.low;
    }
    if (maxValue != nullptr) {
        *maxValue = range == in->seen.end() ? s->value : range->second.high;
    }
    return 1;
}

// Looks a sensor up by id across the devices. -1 stands for an unknown handle or id and cannot be
// mistaken for a reading, as temperatures start at 1 and loads at 0.
float SdkSensorValue(int handle, int sensorId, int* reserved1, int* reserved2)
{
    if (reserved1 != nullptr) {
        *reserved1 = 0;
    }
    if (reserved2 != nullptr) {
        *reserved2 = 0;
    }
    std::lock_guard<std::mutex> lock(TableMutex());
    const Instance* in = Find(handle);
    if (in == nullptr) {
        return -1.0f;
    }
    for (const auto& d : in->devices) {
        for (const auto& s : d.sensors) {
            if (s.id == sensorId) {
                return s.value;
            }
        }
    }
    return -1.0f;
}

// Callers name the contract's type explicitly, so an entry point whose signature drifts from the
// contract fails to compile instead of being called wrongly through void*.
template <class Fn> void* Entry(Fn fn)
{
    return reinterpret_cast<void*>(fn);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* QueryInterface(int functionId)
{
    // Ids above 0x7FFFFFFF arrive as negative ints: 0xFF3DFE7B comes in as -12714373. The cast
    // restores the unsigned value that the case labels use.
    switch (static_cast<uint32_t>(functionId)) {
    case kFnCreate:
        return Entry<FnCreate>(&SdkCreate);
    case kFnDestroy:
        return Entry<FnDestroy>(&SdkDestroy);
    case kFnInit:
        return Entry<FnInit>(&SdkInit);
    case kFnClose:
        return Entry<FnClose>(&SdkClose);
    case kFnRefresh:
        return Entry<FnRefresh>(&SdkRefresh);
    case kFnDeviceCount:
        return Entry<FnDeviceCount>(&SdkDeviceCount);
    case kFnDeviceClass:
        return Entry<FnDeviceClass>(&SdkDeviceClass);
    case kFnSensorCount:
        return Entry<FnSensorCount>(&SdkSensorCount);
    case kFnSensorDetails:
        return Entry<FnSensorDetails>(&SdkSensorDetails);
    case kFnSensorValue:
        return Entry<FnSensorValue>(&SdkSensorValue);
    default:
        return nullptr;
    }
}
