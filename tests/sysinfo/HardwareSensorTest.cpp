// The hardware-sensor reader over the real libcpuidsdk.so (loaded by name from
// the program folder) on fixture trees of /sys, and its selection rules over a
// scripted SDK.
#include "CpuidSdkContract.h"
#include "HardwareInfoReader.h"
#include "SensorScan.h"
#include "SysinfoFixture.h"

#include <gtest/gtest.h>

#include <QLibrary>

#include <map>
#include <vector>

using namespace cpuidsdk;

namespace {

// The real SDK bound directly, to check the value of each sensor id.
class RealSdk {
public:
    // Binds the SDK in three dependent steps: load the library, resolve its one lookup function by
    // name, then create and initialise an instance. ok becomes true when all of them succeed, and
    // stays false if the library does not load, so a test must assert it before reading values.
    RealSdk()
        : m_lib(QStringLiteral(KG_PROGRAM_DIR "/libcpuidsdk.so"))
    {
        if (m_lib.load()) {
            sdk.Bind(reinterpret_cast<FnQueryInterface>(m_lib.resolve("QueryInterface")));
            int err = 0, ext = 0;
            ok = sdk.Create() && sdk.Init(CHardwareInfoReader::kInitFlags, &err, &ext);
        }
    }
    ~RealSdk()
    {
        // The instance is closed before it is destroyed, the reverse of the constructor's Create
        // and Init. This body runs while m_lib still exists, since members are destroyed after it.
        sdk.Close();
        sdk.Destroy();
    }
    CPUIDSDK sdk;
    bool ok = false;

private:
    QLibrary m_lib;
};

// One row of the parameterised test: how to build the tree, then what the reader and the SDK must
// answer for it. The integers are the reader's rounded results, where 0 means no temperature and
// -1 means no load. The floats in ids are the SDK's unrounded values.
struct Layout {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // tree as their argument.
    void (*build)(const FixtureTree&);
    int cpu;
    int gpu;
    int gpuLoad;
    std::map<int, float> ids; // sensor id -> value the SDK reports (-1: absent)
};

const Layout kLayouts[] = {
    { "AmdCpuWithAmdGpu",
        [](const FixtureTree& t) {
            t.AmdCpu();
            t.AmdGpu();
        },
        55, 61, 37,
        { { kIdCpuPackage, 55.25f }, { kIdCpuControl, -1 }, { kIdGpuTemperature, 61 }, { kIdGpuHotSpot, 68 },
            { kIdGpuLoad, 37 }, { kIdOtherTemperature, 47 }, { kIdOtherTemperature | 0x10000, 49.5f } } },
    { "IntelCpuWithIntegratedGpu", [](const FixtureTree& t) { t.IntelCpu(); }, 64, 0, -1,
        { { kIdCpuPackage, 64 }, { kIdGpuTemperature, -1 }, { kIdGpuLoad, -1 } } },
    // A package sensor with an implausible reading: the hottest core is used.
    { "IntelCpuBrokenPackageSensor", [](const FixtureTree& t) { t.IntelCpu("255000"); }, 66, 0, -1,
        { { kIdCpuPackage, -1 } } },
    { "IntegratedPlusDiscreteGpu",
        [](const FixtureTree& t) {
            // The second row shows that the Intel tree alone gives no GPU temperature or load, so
            // the 61 and 100 expected here must come from card1.
            t.IntelCpu();
            t.AmdGpu("card1", "100");
        },
        64, 61, 100, { { kIdGpuTemperature, 61 }, { kIdGpuLoad, 100 } } },
    { "NoSensors", [](const FixtureTree& t) { t.NoSensors(); }, 0, 0, -1,
        { { kIdCpuPackage, -1 }, { kIdGpuTemperature, -1 }, { kIdGpuLoad, -1 } } },
};

class SensorLayoutTest : public ::testing::TestWithParam<Layout> { };

} // namespace

// Checks one tree from both sides: the reader's combined and separate getters must agree with each
// other and with the row, and the SDK's value by id must explain them. In the first row the SDK
// gives 55.25 and the reader 55.
TEST_P(SensorLayoutTest, ReaderAndSensorIds)
{
    const Layout& layout = GetParam();
    FixtureTree tree;
    layout.build(tree);
    // Must be set before the reader and RealSdk start, and stays set for the whole test. It is
    // declared after tree, so it goes out of scope before the tree does.
    EnvGuard sys("KESTROVANE_SYS_ROOT", tree.Path("sys"));

    CHardwareInfoReader reader;
    ASSERT_TRUE(reader.Init(QStringLiteral(KG_PROGRAM_DIR)));
    ASSERT_TRUE(reader.Init(QStringLiteral(KG_PROGRAM_DIR))); // a second Init keeps the instance
    // Starting at -1 tells a 0 written by the reader from a variable it left alone.
    int cpu = -1, gpu = -1;
    // The return value says whether at least one temperature was found. With NoSensors it is
    // false, and both outputs are still written as 0.
    EXPECT_EQ(reader.GetTemperatures(&cpu, &gpu), layout.cpu > 0 || layout.gpu > 0);
    EXPECT_EQ(cpu, layout.cpu);
    EXPECT_EQ(gpu, layout.gpu);
    EXPECT_EQ(reader.GetGpuLoad(), layout.gpuLoad);
    // The start value is -2 because -1 is itself a valid answer, meaning no load reading.
    int load = -2;
    cpu = gpu = -1;
    EXPECT_EQ(reader.GetGpuLoadAndTemperatures(&load, &cpu, &gpu), layout.cpu > 0 || layout.gpu > 0);
    EXPECT_EQ(load, layout.gpuLoad);
    EXPECT_EQ(cpu, layout.cpu);
    EXPECT_EQ(gpu, layout.gpu);

    // A second user of the same library, opened while the reader still holds its own instance.
    RealSdk real;
    ASSERT_TRUE(real.ok);
    for (const auto& [id, value] : layout.ids) {
        EXPECT_FLOAT_EQ(real.sdk.GetSensorTypeValue(id), value) << std::hex << id;
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, SensorLayoutTest, ::testing::ValuesIn(kLayouts),
    [](const auto& info) { return std::string(info.param.name); });

// Readings are taken anew at each call, not remembered from Init: the files change after Init and
// the next call must see it. 71400 millidegrees is 71.4 and comes back as 71.
TEST(HardwareInfoReader, FollowsSensorsThatComeAndGo)
{
    FixtureTree tree;
    tree.AmdCpu();
    tree.AmdGpu();
    EnvGuard sys("KESTROVANE_SYS_ROOT", tree.Path("sys"));
    CHardwareInfoReader reader;
    ASSERT_TRUE(reader.Init(QStringLiteral(KG_PROGRAM_DIR)));
    tree.Write("sys/class/hwmon/hwmon0/temp1_input", "71400\n");
    tree.Write("sys/class/drm/card1/device/gpu_busy_percent", "5\n");
    int cpu = 0, gpu = 0;
    EXPECT_TRUE(reader.GetTemperatures(&cpu, &gpu));
    EXPECT_EQ(cpu, 71);
    EXPECT_EQ(reader.GetGpuLoad(), 5);
    tree.Remove("sys/class/drm/card1"); // the card goes away
    // Still true, because the CPU temperature remains. The lost GPU must be reported as 0 and not
    // keep the value of the previous call.
    EXPECT_TRUE(reader.GetTemperatures(&cpu, &gpu));
    EXPECT_EQ(gpu, 0);
    EXPECT_EQ(reader.GetGpuLoad(), -1);
    reader.Release();
    // After Release the getters still answer, with the neutral values: cpu held a real reading
    // before this call and is overwritten with 0.
    EXPECT_FALSE(reader.GetTemperatures(&cpu, &gpu));
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(reader.GetGpuLoad(), -1);
}

// No fixture root is set here, so the exact figures are unknown. The test checks ranges, and that
// the return value agrees with the two outputs.
TEST(HardwareInfoReader, ThisMachine)
{
    CHardwareInfoReader reader;
    ASSERT_TRUE(reader.Init(QStringLiteral(KG_PROGRAM_DIR)));
    int cpu = -1, gpu = -1;
    const bool any = reader.GetTemperatures(&cpu, &gpu);
    EXPECT_EQ(any, cpu > 0 || gpu > 0);
    EXPECT_TRUE(cpu == 0 || (cpu >= 1 && cpu <= 150)) << cpu;
    EXPECT_TRUE(gpu == 0 || (gpu >= 1 && gpu <= 150)) << gpu;
    const int load = reader.GetGpuLoad();
    EXPECT_TRUE(load == -1 || (load >= 0 && load <= 100)) << load;
}

TEST(HardwareInfoReader, MissingLibraryLeavesItUninitialised)
{
    QTemporaryDir empty;
    CHardwareInfoReader reader;
    EXPECT_FALSE(reader.Init(empty.path()));
    // Nonzero start values show that the getter clears its outputs even when it fails.
    int cpu = 5, gpu = 5;
    EXPECT_FALSE(reader.GetTemperatures(&cpu, &gpu));
    EXPECT_EQ(cpu, 0);
    EXPECT_EQ(gpu, 0);
    EXPECT_EQ(reader.GetGpuLoad(), -1);
    // A file that is not a library.
    FixtureTree tree;
    // The name is right but the dynamic loader rejects the content. The same reader is used again,
    // so a failed Init must leave it fit for another attempt.
    tree.Write("libcpuidsdk.so", "not an ELF file");
    EXPECT_FALSE(reader.Init(QString::fromStdString(tree.Root())));
}

// ---- Selection rules over a scripted SDK ----

namespace {

struct ScriptSensor {
    int id;
    int sensorClass;
    float reading;
};
struct ScriptDevice {
    int deviceClass;
    std::vector<ScriptSensor> sensors;
};
// What the fake SDK answers. values serves lookups by id and devices serves the enumeration; the
// two are independent, so a case can make the first come up empty and watch the fallback search.
struct Script {
    std::map<int, float> values; // by id; missing -> -1
    std::vector<ScriptDevice> devices;
};
// Global because the fake entry points are plain functions with no context argument. Each case
// assigns it whole before reading, so nothing carries over from the previous one.
Script g_script;

int FakeDeviceCount(int)
{
    return static_cast<int>(g_script.devices.size());
}
int FakeDeviceClass(int, int d)
{
    return g_script.devices.at(static_cast<size_t>(d)).deviceClass;
}
int FakeSensorCount(int, int d, int c)
{
    int n = 0;
    for (const auto& s : g_script.devices.at(static_cast<size_t>(d)).sensors) {
        n += s.sensorClass == c ? 1 : 0;
    }
    return n;
}
// The index i counts among the sensors of class c, not over the whole vector. With classes A, B,
// A, asking for index 1 of A gives the third sensor. n advances on a class match alone, and the
// outputs are written when a sensor is found.
int FakeSensorDetails(int, int d, int i, int c, int* id, const char** name, float*, float* value, float*, float*)
{
    int n = 0;
    for (const auto& s : g_script.devices.at(static_cast<size_t>(d)).sensors) {
        if (s.sensorClass == c && n++ == i) {
            *id = s.id;
            *name = "scripted";
            *value = s.reading;
            return 1;
        }
    }
    return 0;
}
float FakeSensorValue(int, int id, int*, int*)
{
    const auto it = g_script.values.find(id);
    return it == g_script.values.end() ? -1.0f : it->second;
}
int FakeCreate()
{
    // A nonzero handle, which is enough for Create to succeed. The other fakes ignore it.
    return 7;
}

// Stands in for the library's lookup function: it maps a function id to an entry point, and a null
// result means the SDK lacks that function.
void* FakeQueryInterface(int id)
{
    switch (static_cast<uint32_t>(id)) {
    case kFnCreate:
        return reinterpret_cast<void*>(&FakeCreate);
    case kFnDeviceCount:
        return reinterpret_cast<void*>(&FakeDeviceCount);
    case kFnDeviceClass:
        return reinterpret_cast<void*>(&FakeDeviceClass);
    case kFnSensorCount:
        return reinterpret_cast<void*>(&FakeSensorCount);
    case kFnSensorDetails:
        return reinterpret_cast<void*>(&FakeSensorDetails);
    case kFnSensorValue:
        return reinterpret_cast<void*>(&FakeSensorValue);
    default:
        return nullptr; // init, refresh, close, destroy: absent
    }
}

} // namespace

TEST(HardwareInfoReaderRules, TemperatureAndLoadSelection)
{
    CPUIDSDK sdk;
    sdk.Bind(&FakeQueryInterface);
    ASSERT_TRUE(sdk.Create());
    int err = 0;
    // Init fails but the instance is still used below: the sensor reads need their own entry
    // points, not a successful Init. A null last argument is accepted.
    EXPECT_FALSE(sdk.Init(0, &err, nullptr)); // no init entry point
    EXPECT_EQ(static_cast<uint32_t>(err), 0xE0000020u);

    // A first id reading 0.3 (rounds to 0) is skipped for the next.
    g_script = { { { 0x01802000, 0.3f }, { 0x00402000, 41.6f } }, {} };
    EXPECT_EQ(CHardwareInfoReader::ReadCpuTemperature(sdk), 42);
    // No id readable: the hottest plausible temperature on a CPU-class device.
    g_script = { {},
        { { 4, { { 1, 0x2000, 50.2f }, { 2, 0x2000, 63.5f }, { 3, 0x2000, 180.0f } } },
            { 32, { { 4, 0x2000, 90.0f } } } } };
    // 63.5 rounds up to 64. The 180.0 is rejected as implausible, and the 90.0 belongs to a device
    // of class 32, which the CPU search skips and the GPU search takes.
    EXPECT_EQ(CHardwareInfoReader::ReadCpuTemperature(sdk), 64);
    EXPECT_EQ(CHardwareInfoReader::ReadGpuTemperature(sdk), 90);
    // Implausible readings by id fall through to the search.
    g_script = { { { 0x04002000, 400.0f }, { 0x04402000, 0.2f } }, {} };
    EXPECT_EQ(CHardwareInfoReader::ReadGpuTemperature(sdk), 0);

    // GPU load: 99.5 rounds to 100; 100.4 is out of range and the search finds nothing better.
    g_script = { { { 0x0180E000, 99.5f } }, {} };
    EXPECT_EQ(CHardwareInfoReader::ReadGpuLoad(sdk), 100);
    g_script = { { { 0x0180E000, 100.4f } }, { { 32, { { 0x0180E000, 0xE000, 100.4f } } } } };
    // 100.4 would round to a valid 100, so the range is tested on the raw reading, before
    // rounding. 99.5 passes that test and then becomes 100.
    EXPECT_EQ(CHardwareInfoReader::ReadGpuLoad(sdk), -1);
    // The search takes load sensors of matching id on GPU devices, the busiest wins.
    g_script = { {},
        { { 32, { { 0x1180E000, 0xE000, 12.4f }, { 0x0190E000, 0xE000, 99.0f } } },
            { 4, { { 0x0180E000, 0xE000, 88.0f } } }, { 32, { { 0x2180E000, 0xE000, 30.0f } } } } };
    // 30.0 beats 12.4. The 99.0 is passed over because its id does not match, and the 88.0 because
    // its device is of class 4.
    EXPECT_EQ(CHardwareInfoReader::ReadGpuLoad(sdk), 30);
    g_script = {};
    EXPECT_EQ(CHardwareInfoReader::ReadGpuLoad(sdk), -1);

    // NaN and absurd readings never reach an integer conversion.
    EXPECT_EQ(CHardwareInfoReader::Round(std::numeric_limits<float>::quiet_NaN()), -1);
    // Finite, yet far beyond int. Converting such a float to an integer is undefined behaviour in
    // C++, so the range check has to come first.
    EXPECT_EQ(CHardwareInfoReader::Round(3.0e38f), -1);
}

// With no lookup function the SDK object must still be callable: its methods return failure or -1,
// and the reader turns those into 0 for a temperature and -1 for a load.
TEST(HardwareInfoReaderRules, UnboundSdkGivesNeutralValues)
{
    CPUIDSDK sdk;
    sdk.Bind(nullptr);
    EXPECT_FALSE(sdk.Create());
    EXPECT_EQ(sdk.GetNumberOfDevices(), -1);
    EXPECT_EQ(sdk.GetSensorTypeValue(0x01802000), -1.0f);
    EXPECT_EQ(CHardwareInfoReader::ReadCpuTemperature(sdk), 0);
    EXPECT_EQ(CHardwareInfoReader::ReadGpuLoad(sdk), -1);
}

TEST(SensorScan, ReadingParsers)
{
    EXPECT_EQ(TemperatureFromMillidegrees("45000\n"), std::optional<float>(45.0f));
    EXPECT_EQ(TemperatureFromMillidegrees("150000"), std::optional<float>(150.0f));
    // Covers both ends of the range (999 is below one degree, 150001 just above 150), a stray
    // letter, a sign, and a number too long for an integer.
    for (const char* bad : { "", "999", "150001", "-5000", "4x000", "0", "99999999999999999999" }) {
        EXPECT_FALSE(TemperatureFromMillidegrees(bad)) << bad;
    }
    // Zero is a real percentage, whereas a temperature of 0 is refused above.
    EXPECT_EQ(PercentFromText("0\n"), std::optional<float>(0.0f));
    EXPECT_FALSE(PercentFromText("101"));
    EXPECT_FALSE(PercentFromText("-1"));
}
