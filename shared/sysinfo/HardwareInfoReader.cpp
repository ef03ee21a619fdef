/*
 * Loads the SDK library, binds its entry points and turns sensor readings into whole degrees and
 * percentages. Init must succeed before a read yields anything; Release undoes it in reverse. A
 * read refreshes the instance once, then the static Read functions pick a figure: known sensor ids
 * first, then a walk over the devices of the class when no id gives a usable value. Counts and
 * values whose entry point did not bind come back as -1, which runs no loop and passes no check.
 */
#include "HardwareInfoReader.h"

#include "TraceLog.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

using namespace cpuidsdk;

namespace {

// The order is the priority: TemperatureByIds takes the first id with a plausible value, even when
// a later one is hotter.
constexpr int kCpuTemperatureIds[] = { 0x01802000, 0x00402000, 0x01C02000, 0x02802000, 0x02C02000, 0x02002000 };
constexpr int kGpuTemperatureIds[] = { 0x04002000, 0x04402000 };
// Keeps bits 12 to 27, so ids that differ only in the low 12 bits or the top 4 match: 0x14002005
// masked gives 0x04002000.
constexpr int kGpuLoadIdMask = 0x0FFFF000;

bool Plausible(int celsius)
{
    return celsius >= CHardwareInfoReader::kMinPlausibleTemperature
        && celsius <= CHardwareInfoReader::kMaxPlausibleTemperature;
}

// Highest plausible temperature of any sensor on devices of deviceClass; 0 when none.
int HighestTemperatureOnClass(CPUIDSDK& sdk, int deviceClass)
{
    int best = 0;
    const int devices = sdk.GetNumberOfDevices();
    for (int d = 0; d < devices; ++d) {
        if (sdk.GetDeviceClass(d) != deviceClass) {
            continue;
        }
        // A missing entry point gives -1 here and for the device count, so the loops do not run.
        const int sensors = sdk.GetNumberOfSensors(d, kSensorClassTemperature);
        for (int s = 0; s < sensors; ++s) {
            int id = 0;
            float reading = 0;
            // Written as !(reading > 0) so that NaN is skipped along with zero and negative
            // readings.
            if (!sdk.GetSensorInfos(d, s, kSensorClassTemperature, &id, &reading) || !(reading > 0)) {
                continue;
            }
            const int rounded = CHardwareInfoReader::Round(reading);
            // The range is tested after rounding: 150.4 becomes 150 and counts, 150.5 becomes 151
            // and is dropped.
            if (Plausible(rounded) && rounded > best) {
                best = rounded;
            }
        }
    }
    return best;
}

template <size_t N> int TemperatureByIds(CPUIDSDK& sdk, const int (&ids)[N], int deviceClass)
{
    for (int id : ids) {
        const float v = sdk.GetSensorTypeValue(id);
        if (v > 0) {
            const int rounded = CHardwareInfoReader::Round(v);
            if (Plausible(rounded)) {
                return rounded;
            }
        }
    }
    return HighestTemperatureOnClass(sdk, deviceClass);
}

// NaN fails both comparisons and the -1 of an unbound call fails the first; 0 passes, as a real
// load.
bool IsPercent(float v)
{
    return v >= 0.0f && v <= 100.0f;
}

} // namespace

// ---- CPUIDSDK ----

void CPUIDSDK::Bind(FnQueryInterface queryInterface)
{
    // The cast takes its type from the slot, so each slot must be paired with its own function id;
    // a mismatch would still compile and be called with the wrong signature. A null queryInterface
    // clears every slot.
    const auto get = [queryInterface](FunctionId id, auto& slot) {
        slot = queryInterface == nullptr
            ? nullptr
            : reinterpret_cast<std::remove_reference_t<decltype(slot)>>(queryInterface(static_cast<int>(id)));
    };
    get(kFnCreate, m_create);
    get(kFnDestroy, m_destroy);
    get(kFnInit, m_init);
    get(kFnClose, m_close);
    get(kFnRefresh, m_refresh);
    get(kFnDeviceCount, m_deviceCount);
    get(kFnDeviceClass, m_deviceClass);
    get(kFnSensorCount, m_sensorCount);
    get(kFnSensorDetails, m_sensorDetails);
    get(kFnSensorValue, m_sensorValue);
}

bool CPUIDSDK::Create()
{
    m_handle = m_create ? m_create() : 0;
    return m_handle != 0;
}

bool CPUIDSDK::Init(int flags, int* errorCode, int* extendedError)
{
    if (m_init == nullptr) {
        if (errorCode != nullptr) {
            *errorCode = static_cast<int>(0xE0000020u);
        }
        return false;
    }
    return m_init(m_handle, flags, errorCode, extendedError) != 0;
}

void CPUIDSDK::Close()
{
    if (m_close) {
        m_close(m_handle);
    }
}

void CPUIDSDK::Destroy()
{
    if (m_destroy) {
        m_destroy(m_handle);
    }
    // Handle 0 means no instance; Release skips Close and Destroy when it sees it.
    m_handle = 0;
}

void CPUIDSDK::RefreshInformation()
{
    if (m_refresh) {
        m_refresh(m_handle);
    }
}

int CPUIDSDK::GetNumberOfDevices()
{
    return m_deviceCount ? m_deviceCount(m_handle) : -1;
}
int CPUIDSDK::GetDeviceClass(int device)
{
    return m_deviceClass ? m_deviceClass(m_handle, device) : -1;
}
int CPUIDSDK::GetNumberOfSensors(int device, int sensorClass)
{
    return m_sensorCount ? m_sensorCount(m_handle, device, sensorClass) : -1;
}

bool CPUIDSDK::GetSensorInfos(int device, int sensor, int sensorClass, int* sensorId, float* reading)
{
    if (m_sensorDetails == nullptr) {
        return false;
    }
    const char* name = nullptr; // owned by the SDK instance
    float raw = 0, low = 0, high = 0;
    return m_sensorDetails(m_handle, device, sensor, sensorClass, sensorId, &name, &raw, reading, &low, &high) != 0;
}

float CPUIDSDK::GetSensorTypeValue(int sensorId)
{
    if (m_sensorValue == nullptr) {
        // -1 fails both the v > 0 test and IsPercent, which sends the callers to their device
        // walk.
        return -1.0f;
    }
    int a = 0, b = 0;
    return m_sensorValue(m_handle, sensorId, &a, &b);
}

// ---- CHardwareInfoReader ----

CHardwareInfoReader::CHardwareInfoReader(QObject* parent)
    : QObject(parent)
{
}

CHardwareInfoReader::~CHardwareInfoReader()
{
    Release();
}

int CHardwareInfoReader::Round(float reading)
{
    // NaN and absurd readings never reach the integer conversion.
    if (!(reading > -1.0e6f && reading < 1.0e6f)) {
        // -1 lies below the plausible temperatures and equals the "no load" value.
        return -1;
    }
    // 41.4 gives 41 and 41.5 gives 42. floor keeps negatives right: -1.7 gives -2, where a plain
    // cast of -1.2 would give -1.
    return static_cast<int>(std::floor(reading + 0.5f));
}

bool CHardwareInfoReader::Init(const QString& directory)
{
    TRACE_SCOPE("CHardwareInfoReader::Init");
    // A running instance is kept whatever directory is passed; Release must come first to load
    // from another one.
    if (m_bInitialised) {
        return true;
    }
    const QString path = QDir(directory).filePath(QStringLiteral("libcpuidsdk.so"));
    if (!QFileInfo::exists(path)) {
        WriteTraceLog("CHardwareInfoReader: DLL not found: %s", path.toUtf8().constData());
        return false;
    }
    m_library = std::make_unique<QLibrary>(path);
    if (!m_library->load()) {
        WriteTraceLog("CHardwareInfoReader: failed to load DLL: %s, error: %s", path.toUtf8().constData(),
            m_library->errorString().toUtf8().constData());
        m_library.reset();
        return false;
    }
    m_sdk = std::make_unique<CPUIDSDK>();
    // Without the QueryInterface export, resolve gives null and Bind leaves the slots empty, so
    // the failure surfaces in Create.
    m_sdk->Bind(reinterpret_cast<FnQueryInterface>(m_library->resolve("QueryInterface")));
    if (!m_sdk->Create()) {
        WriteTraceLog("CHardwareInfoReader: failed to create SDK instance");
        Release();
        return false;
    }
    int error = 0;
    int extended = 0;
    if (!m_sdk->Init(kInitFlags, &error, &extended)) {
        WriteTraceLog("CHardwareInfoReader: Init2 failed, error: 0x%X, extended: 0x%X", static_cast<unsigned>(error),
            static_cast<unsigned>(extended));
        // The instance exists by now, so Release closes and destroys it, and a later Init starts
        // afresh.
        Release();
        return false;
    }
    m_bInitialised = true;
    return true;
}

void CHardwareInfoReader::Release()
{
    // The instance goes before the library handle because its calls run in that library's code. A
    // second Release finds both pointers empty.
    if (m_sdk) {
        if (m_sdk->Handle() != 0) {
            m_sdk->Close();
            m_sdk->Destroy();
        }
        m_sdk.reset();
    }
    // The library stays mapped (QLibrary keeps it loaded for other users in the
    // process); only our handle on it goes.
    m_library.reset();
    m_bInitialised = false;
}

int CHardwareInfoReader::ReadCpuTemperature(CPUIDSDK& sdk)
{
    return TemperatureByIds(sdk, kCpuTemperatureIds, kDeviceClassCpu);
}

int CHardwareInfoReader::ReadGpuTemperature(CPUIDSDK& sdk)
{
    return TemperatureByIds(sdk, kGpuTemperatureIds, kDeviceClassGpu);
}

int CHardwareInfoReader::ReadGpuLoad(CPUIDSDK& sdk)
{
    const float direct = sdk.GetSensorTypeValue(kIdGpuLoad);
    if (IsPercent(direct)) {
        return Round(direct);
    }
    // The fallback takes the highest valid load among the matching sensors of GPU devices:
    // readings 37.4, 120 and 62.5 become 37, -1 and 63, so 63 is returned.
    const int devices = sdk.GetNumberOfDevices();
    int best = -1;
    for (int d = 0; d < devices; ++d) {
        if (sdk.GetDeviceClass(d) != kDeviceClassGpu) {
            continue;
        }
        const int sensors = sdk.GetNumberOfSensors(d, kSensorClassLoad);
        for (int s = 0; s < sensors; ++s) {
            int id = 0;
            float reading = 0;
            if (!sdk.GetSensorInfos(d, s, kSensorClassLoad, &id, &reading) || (id & kGpuLoadIdMask) != kIdGpuLoad) {
                continue;
            }
            const int value = IsPercent(reading) ? Round(reading) : -1;
            best = value > best ? value : best;
        }
    }
    return best;
}

bool CHardwareInfoReader::GetTemperatures(int* cpuTemperature, int* gpuTemperature)
{
    return GetGpuLoadAndTemperatures(nullptr, cpuTemperature, gpuTemperature);
}

// Works on local defaults and writes them at the end, so outputs are set even before Init:
// temperatures 0, load -1. Each pointer may be null.
bool CHardwareInfoReader::GetGpuLoadAndTemperatures(int* gpuLoad, int* cpuTemperature, int* gpuTemperature)
{
    int cpu = 0;
    int gpu = 0;
    int load = -1;
    if (m_bInitialised && m_sdk) {
        m_sdk->RefreshInformation();
        cpu = ReadCpuTemperature(*m_sdk);
        gpu = ReadGpuTemperature(*m_sdk);
        if (gpuLoad != nullptr) {
            load = ReadGpuLoad(*m_sdk);
        }
    }
    if (gpuLoad != nullptr) {
        *gpuLoad = load;
    }
    if (cpuTemperature != nullptr) {
        *cpuTemperature = cpu;
    }
    if (gpuTemperature != nullptr) {
        *gpuTemperature = gpu;
    }
    // The load has no say here: a valid load without a temperature still returns false.
    return cpu > 0 || gpu > 0;
}

// Refreshes on its own, so calling it next to GetTemperatures refreshes the sensors twice.
int CHardwareInfoReader::GetGpuLoad()
{
    if (!m_bInitialised || !m_sdk) {
        return -1;
    }
    m_sdk->RefreshInformation();
    return ReadGpuLoad(*m_sdk);
}
