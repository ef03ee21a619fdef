// A host of libQlc31CoolerComm.so written from the documented packet and record
// layouts alone, without the library's header: its records are its own packed
// structs, the exports are resolved by name with dlsym. It loads the library on
// its main thread but calls coolerInit from a short-lived worker, and never
// runs an event loop while it waits. Every request must hand the documented
// bytes to the send callback, every reply must arrive as the documented byte
// image, each received buffer must stand alone, and USB replies must arrive
// although no host thread runs an event loop.
#include "../cooler/engine/CoolerSim.h"

#include <QString>
#include <QVector>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// ---- the records, as the documentation lays them out ----
#pragma pack(push, 1)
struct HostCurvePoint {
    uint8_t byTemperature;
    uint16_t wFanRpm;
};
struct HostCoolingConfig {
    uint8_t byHead;
    uint8_t byLength;
    uint8_t byCommand;
    uint8_t byTemperatureRef;
    uint8_t bySpeedForm;
    uint8_t byCoolingMode;
    uint16_t wFixedFanRpm;
    HostCurvePoint arrCurve[4];
    uint8_t byChecksum;
};
struct HostLcdShowItem {
    uint8_t byItemId;
    uint16_t wX;
    uint8_t byExtra;
};
struct HostSystemInfoItem {
    uint8_t byId;
    uint16_t wValue;
};
struct HostHeartBeat {
    uint8_t byHead;
    uint8_t byLength;
    uint8_t byCommand;
    uint16_t wFanRpm;
    uint8_t byPowerFlag;
};
#pragma pack(pop)
static_assert(sizeof(HostCoolingConfig) == 21 && offsetof(HostCoolingConfig, arrCurve) == 8, "documented layout");
static_assert(sizeof(HostLcdShowItem) == 4 && sizeof(HostSystemInfoItem) == 3, "documented layout");
static_assert(sizeof(HostHeartBeat) == 6 && offsetof(HostHeartBeat, wFanRpm) == 3, "documented layout");

struct HostRgbLightingEffects {
    int32_t iMode;
    int32_t iColourPreset;
    int32_t iSpeed;
    int32_t iBrightness;
    int32_t iColourKind;
    uint32_t uColourArgb;
};
struct HostLcdShowPos {
    uint8_t byPosition;
    QVector<HostLcdShowItem> vecItems;
};
// The version reply: head, length, command, the text, the (unused) checksum.
// A QString cannot be packed, so it sits at its natural place.
struct HostFirmwareVersionResponse {
    uint8_t byHead;
    uint8_t byLength;
    uint8_t byCommand;
    QString strFirmwareVersion;
    uint8_t byChecksum;
};

// ---- the exports used, by name ----
struct Exports {
    void* handle = nullptr;
    void (*coolerInit)() = nullptr;
    void (*coolerUninit)() = nullptr;
    void (*coolerListenUsbState)(int, int, void (*)(void*, int), void*) = nullptr;
    void (*coolerDisconnByUsb)() = nullptr;
    int (*coolerConnByUsb)(void (*)(void*, bool), void (*)(void*, const char*, int), void*) = nullptr;
    int (*coolerSendDataByUsb)(const char*, int) = nullptr;
    void (*coolerParseData)(const char*, int) = nullptr;
    void (*coolerRegisterRecvCmd)(int (*)(void*, int, const void*), void*) = nullptr;
    void (*coolerRegisterSendCmd)(int (*)(void*, const char*, int), void*) = nullptr;
    int (*coolerGetFirmwareVersion)() = nullptr;
    int (*coolerEnterBootMode)() = nullptr;
    int (*coolerIssueSystemInfo)(std::vector<HostSystemInfoItem>) = nullptr;
    int (*coolerSetRgbLightingSwitch)(int) = nullptr;
    int (*coolerGetRgbLightingSwitch)() = nullptr;
    int (*coolerSetRgbLightingEffects)(HostRgbLightingEffects) = nullptr;
    int (*coolerGetCurRgbLightingEffects)() = nullptr;
    int (*coolerGetAnyRgbLightingEffects)(int, int) = nullptr;
    int (*coolerSetFanSwitch)(int) = nullptr;
    int (*coolerSetCoolingSource)(int) = nullptr;
    int (*coolerGetCoolingSource)() = nullptr;
    int (*coolerSetCoolingConfig)(HostCoolingConfig) = nullptr;
    int (*coolerGetCurCoolingConfig)() = nullptr;
    int (*coolerGetAnyCoolingConfig)(int, int) = nullptr;
    int (*coolerSetDeviceSwitch)(int) = nullptr;
    int (*coolerSetLcdScreenSwitch)(int) = nullptr;
    int (*coolerGetLcdScreenSwitch)() = nullptr;
    int (*coolerSetLcdShowPos)(HostLcdShowPos) = nullptr;
    int (*coolerRestoreFactorySettings)() = nullptr;
    int (*coolerFactoryTestSetLight)(int) = nullptr;
    int (*coolerFactoryTestSetFan)(int) = nullptr;
    int (*coolerFactoryTestSetMode)(int) = nullptr;
    int (*coolerFactoryTestKeyPress)() = nullptr;
    int (*coolerFactoryTestSetScreen)(int) = nullptr;

    template <class F> bool resolve(F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(handle, name));
        return f != nullptr;
    }
    bool Load(const std::string& path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return false;
        }
#define KG_RESOLVE(name)                                                                                               \
    if (!resolve(name, #name)) {                                                                                       \
        return false;                                                                                                  \
    }
        KG_RESOLVE(coolerInit)
        KG_RESOLVE(coolerUninit)
        KG_RESOLVE(coolerListenUsbState)
        KG_RESOLVE(coolerDisconnByUsb)
        KG_RESOLVE(coolerConnByUsb)
        KG_RESOLVE(coolerSendDataByUsb)
        KG_RESOLVE(coolerParseData)
        KG_RESOLVE(coolerRegisterRecvCmd)
        KG_RESOLVE(coolerRegisterSendCmd)
        KG_RESOLVE(coolerGetFirmwareVersion)
        KG_RESOLVE(coolerEnterBootMode)
        KG_RESOLVE(coolerIssueSystemInfo)
        KG_RESOLVE(coolerSetRgbLightingSwitch)
        KG_RESOLVE(coolerGetRgbLightingSwitch)
        KG_RESOLVE(coolerSetRgbLightingEffects)
        KG_RESOLVE(coolerGetCurRgbLightingEffects)
        KG_RESOLVE(coolerGetAnyRgbLightingEffects)
        KG_RESOLVE(coolerSetFanSwitch)
        KG_RESOLVE(coolerSetCoolingSource)
        KG_RESOLVE(coolerGetCoolingSource)
        KG_RESOLVE(coolerSetCoolingConfig)
        KG_RESOLVE(coolerGetCurCoolingConfig)
        KG_RESOLVE(coolerGetAnyCoolingConfig)
        KG_RESOLVE(coolerSetDeviceSwitch)
        KG_RESOLVE(coolerSetLcdScreenSwitch)
        KG_RESOLVE(coolerGetLcdScreenSwitch)
        KG_RESOLVE(coolerSetLcdShowPos)
        KG_RESOLVE(coolerRestoreFactorySettings)
        KG_RESOLVE(coolerFactoryTestSetLight)
        KG_RESOLVE(coolerFactoryTestSetFan)
        KG_RESOLVE(coolerFactoryTestSetMode)
        KG_RESOLVE(coolerFactoryTestKeyPress)
        KG_RESOLVE(coolerFactoryTestSetScreen)
#undef KG_RESOLVE
        return true;
    }
};

Exports g_lib;

// "A5 04 01" -> the bytes with the 8-bit sum appended (the documented check).
QByteArray packet(const char* hexText)
{
    QByteArray p = QByteArray::fromHex(QByteArray(hexText).replace(' ', ""));
    uint8_t sum = 0;
    for (char c : p) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    p.append(static_cast<char>(sum));
    return p;
}

QByteArray usbBuffer(QByteArray p)
{
    p.append(QByteArray(65 - p.size(), '\0'));
    return p;
}

std::string hexText(const QByteArray& b)
{
    return b.toHex(' ').toUpper().toStdString();
}

// What reached the host's callbacks, from the library's threads; waits never
// run an event loop.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QByteArray> sent;
    std::vector<std::pair<int, QByteArray>> records; // command, record bytes
    std::vector<QString> versions;
    std::vector<std::thread::id> recvThreads;
    std::vector<int> usbStates;
    std::vector<bool> opens;
    int usbPackets = 0;

    template <class F> void Update(F f)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            f();
        }
        changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }
    size_t RecordCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records.size();
    }
};

Seen g_seen;

size_t recordSize(int command)
{
    switch (command) {
    case 0x01:
        return sizeof(HostFirmwareVersionResponse);
    case 0x06:
        return sizeof(HostHeartBeat);
    case 0x13:
    case 0x14:
        return 12;
    case 0x25:
    case 0x26:
        return sizeof(HostCoolingConfig);
    default:
        return 5;
    }
}

int onRecvCmd(void*, int command, const void* record)
{
    const QByteArray bytes(static_cast<const char*>(record), static_cast<int>(recordSize(command)));
    QString version;
    if (command == 0x01) {
        version = static_cast<const HostFirmwareVersionResponse*>(record)->strFirmwareVersion;
    }
    g_seen.Update([&] {
        g_seen.records.emplace_back(command, bytes);
        g_seen.versions.push_back(version);
    });
    return 0;
}

int onSendCmd(void*, const char* data, int len)
{
    g_seen.Update([&] { g_seen.sent.emplace_back(data, len); });
    return g_lib.coolerSendDataByUsb(data, len);
}

void onUsbData(void*, const char* data, int len)
{
    g_seen.Update([&] {
        ++g_seen.usbPackets;
        g_seen.recvThreads.push_back(std::this_thread::get_id());
    });
    g_lib.coolerParseData(data, len);
}

void onUsbOpen(void*, bool ok)
{
    g_seen.Update([&] { g_seen.opens.push_back(ok); });
}

void onUsbState(void* user, int state)
{
    g_seen.Update([&] { g_seen.usbStates.push_back(state); });
    if (state != 0) {
        g_lib.coolerConnByUsb(&onUsbOpen, &onUsbData, user);
    }
}

class CoolerLibLayoutHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApp(); // the host has a Qt application; its event loop never runs here
        s_sim = new CoolerSim();
        ASSERT_TRUE(s_sim->Start());
        ASSERT_EQ(s_sim->Control("heartbeat 0"), "ok");
        ASSERT_EQ(s_sim->Control("bootdelay 600000"), "ok"); // the 0x05 request must not take it off USB
        // The PC's Bluetooth adapter is there (else the BLE layer starts its agent).
        if (FILE* f = fopen((s_sim->Dir() + "/ble-radio").c_str(), "w")) {
            fputs("on", f);
            fclose(f);
        }
        ASSERT_TRUE(g_lib.Load(std::string(KG_PROGRAM_DIR) + "/libQlc31CoolerComm.so")) << dlerror();
        // Set up from a worker that ends right after: nothing may depend on it.
        std::thread([] {
            g_lib.coolerInit();
            g_lib.coolerRegisterRecvCmd(&onRecvCmd, nullptr);
            g_lib.coolerRegisterSendCmd(&onSendCmd, nullptr);
        }).join();
    }
    static void TearDownTestSuite()
    {
        if (g_lib.coolerInit == nullptr) {
            delete s_sim;
            return;
        }
        g_lib.coolerDisconnByUsb();
        g_lib.coolerUninit();
        g_lib.coolerRegisterSendCmd(nullptr, nullptr);
        g_lib.coolerRegisterRecvCmd(nullptr, nullptr);
        EXPECT_EQ(dlclose(g_lib.handle), 0);
        delete s_sim;
    }

    QByteArray lastSent()
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        return g_seen.sent.empty() ? QByteArray() : g_seen.sent.back();
    }
    // Parses one USB buffer holding the reply and waits for its record.
    bool feedAndWait(const QByteArray& reply, size_t before)
    {
        const QByteArray buffer = usbBuffer(reply);
        g_lib.coolerParseData(buffer.constData(), buffer.size());
        return g_seen.WaitFor([&] { return g_seen.records.size() > before; });
    }

    static inline CoolerSim* s_sim = nullptr;
};

} // namespace

TEST_F(CoolerLibLayoutHost, EveryRequestHandsTheDocumentedBytesToTheSendCallback)
{
    HostCoolingConfig fixed {};
    fixed.byHead = 0xA5;
    fixed.byLength = 0x15;
    fixed.byCommand = 0x24;
    fixed.byCoolingMode = 3;
    fixed.wFixedFanRpm = 2500;
    fixed.arrCurve[2] = { 99, 9999 }; // not sent in the fixed form
    HostCoolingConfig curve = fixed;
    curve.byTemperatureRef = 1;
    curve.bySpeedForm = 1;
    curve.byCoolingMode = 2;
    const HostCurvePoint points[4] = { { 20, 1200 }, { 40, 1512 }, { 60, 2134 }, { 80, 2756 } };
    std::memcpy(curve.arrCurve, points, sizeof points);
    const HostRgbLightingEffects effects { 3, 2, 3000, 80, 1, 0xFF00FF49 };
    HostLcdShowPos pos { 1, {} };
    pos.vecItems = { { 0, 10, 100 }, { 7, 276, 100 } };

    const struct {
        const char* name;
        std::function<int()> call;
        const char* bytes; // without the sum
    } cases[] = {
        { "firmware", [] { return g_lib.coolerGetFirmwareVersion(); }, "A5 04 01" },
        { "boot", [] { return g_lib.coolerEnterBootMode(); }, "A5 04 05" },
        { "system info",
            [] {
                return g_lib.coolerIssueSystemInfo({ { 0, 45 }, { 1, 0x0102 }, { 7, 785 } });
            },
            "A5 0E 07 03 00 2D 00 01 02 01 07 11 03" },
        { "system info empty", [] { return g_lib.coolerIssueSystemInfo({}); }, "A5 05 07 00" },
        { "light switch", [] { return g_lib.coolerSetRgbLightingSwitch(1); }, "A5 05 10 01" },
        { "get light switch", [] { return g_lib.coolerGetRgbLightingSwitch(); }, "A5 04 11" },
        { "effects", [&] { return g_lib.coolerSetRgbLightingEffects(effects); }, "A5 0C 12 23 B8 0B 50 01 00 FF 49" },
        { "cur effects", [] { return g_lib.coolerGetCurRgbLightingEffects(); }, "A5 04 13" },
        { "any effects", [] { return g_lib.coolerGetAnyRgbLightingEffects(3, 2); }, "A5 05 14 23" },
        { "fan switch", [] { return g_lib.coolerSetFanSwitch(0); }, "A5 05 20 00" },
        { "cooling source", [] { return g_lib.coolerSetCoolingSource(1); }, "A5 05 22 01" },
        { "get cooling source", [] { return g_lib.coolerGetCoolingSource(); }, "A5 04 23" },
        { "fixed config", [&] { return g_lib.coolerSetCoolingConfig(fixed); }, "A5 09 24 00 00 03 C4 09" },
        { "curve config", [&] { return g_lib.coolerSetCoolingConfig(curve); },
            "A5 13 24 01 01 02 14 B0 04 28 E8 05 3C 56 08 50 C4 0A" },
        { "cur config", [] { return g_lib.coolerGetCurCoolingConfig(); }, "A5 04 25" },
        { "any config (2, 1)", [] { return g_lib.coolerGetAnyCoolingConfig(2, 1); }, "A5 06 26 01 02" },
        { "device switch", [] { return g_lib.coolerSetDeviceSwitch(1); }, "A5 05 27 01" },
        { "screen switch", [] { return g_lib.coolerSetLcdScreenSwitch(0); }, "A5 05 C0 00" },
        { "get screen switch", [] { return g_lib.coolerGetLcdScreenSwitch(); }, "A5 04 C1" },
        { "show pos", [&] { return g_lib.coolerSetLcdShowPos(pos); }, "A5 0F C2 00 01 02 00 0A 00 64 07 14 01 64" },
        { "factory", [] { return g_lib.coolerRestoreFactorySettings(); }, "A5 04 F0" },
        { "test light", [] { return g_lib.coolerFactoryTestSetLight(2); }, "A5 05 F1 02" },
        { "test fan", [] { return g_lib.coolerFactoryTestSetFan(0x51234); }, "A5 06 F2 34 12" },
        { "test mode", [] { return g_lib.coolerFactoryTestSetMode(1); }, "A5 05 F4 01" },
        { "test key", [] { return g_lib.coolerFactoryTestKeyPress(); }, "A5 04 F5" },
        { "test screen", [] { return g_lib.coolerFactoryTestSetScreen(3); }, "A5 05 FC 03" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 1) << "queued for USB";
        EXPECT_EQ(hexText(lastSent()), hexText(packet(c.bytes)));
    }
}

TEST_F(CoolerLibLayoutHost, EveryReplyArrivesAsItsDocumentedByteImage)
{
    const QByteArray zeros12(12, '\0');
    const size_t first = g_seen.RecordCount();
    const QByteArray fixedReply = packet("A5 09 25 01 00 03 C4 09");
    const QByteArray curveReply = packet("A5 13 26 00 01 02 14 B0 04 28 E8 05 3C 56 08 50 C4 0A");
    const struct {
        int command;
        QByteArray reply;
        QByteArray record; // the record's bytes as documented
    } cases[] = {
        { 0x05, packet("A5 05 05 00"), packet("A5 05 05 00") },
        { 0x06, packet("A5 07 06 DC 05 01"), QByteArray::fromHex("A50706DC0501") },
        { 0x10, packet("A5 05 10 01"), packet("A5 05 10 01") },
        { 0x11, packet("A5 05 11 01"), packet("A5 05 11 01") },
        { 0x13, packet("A5 0C 13 23 B8 0B 50 01 00 FF 49"), packet("A5 0C 13 23 B8 0B 50 01 00 FF 49") },
        { 0x14, packet("A5 0C 14 08 F4 01 50 0A 00 00 00"), packet("A5 0C 14 08 F4 01 50 0A 00 00 00") },
        { 0x20, packet("A5 05 20 00"), packet("A5 05 20 00") },
        // Fixed form: bytes 0..7 and the sum at 20; the curve is zero.
        { 0x25, fixedReply, fixedReply.left(8) + zeros12 + fixedReply.right(1) },
        // Curve form: bytes 0..5, the rpm zero, the points at 8..19, the sum at 20.
        { 0x26, curveReply, curveReply.left(6) + QByteArray(2, '\0') + curveReply.mid(6, 12) + curveReply.right(1) },
        { 0xC0, packet("A5 05 C0 00"), packet("A5 05 C0 00") },
        { 0xC1, packet("A5 05 C1 01"), packet("A5 05 C1 01") },
        { 0xF0, packet("A5 05 F0 00"), packet("A5 05 F0 00") },
        { 0xF4, packet("A5 05 F4 01"), packet("A5 05 F4 01") },
        { 0xF5, packet("A5 05 F5 01"), packet("A5 05 F5 01") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const size_t before = g_seen.RecordCount();
        ASSERT_TRUE(feedAndWait(c.reply, before));
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        ASSERT_EQ(g_seen.records.size(), before + 1);
        EXPECT_EQ(g_seen.records.back().first, c.command);
        EXPECT_EQ(hexText(g_seen.records.back().second), hexText(c.record));
    }
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        HostHeartBeat beat;
        std::memcpy(&beat, g_seen.records[first + 1].second.constData(), sizeof beat);
        EXPECT_EQ(static_cast<int>(beat.wFanRpm), 1500);
        HostCoolingConfig any;
        std::memcpy(&any, g_seen.records[first + 8].second.constData(), sizeof any);
        EXPECT_EQ(static_cast<int>(any.arrCurve[3].wFanRpm), 2756);
    }

    // The version: its text, and no byte of the record left uninitialised.
    const size_t before = g_seen.RecordCount();
    ASSERT_TRUE(feedAndWait(packet("A5 09 01 31 2E 32 2E 33"), before)); // "1.2.3"
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    EXPECT_EQ(g_seen.records.back().first, 0x01);
    EXPECT_EQ(g_seen.versions.back().toStdString(), "1.2.3");
    const QByteArray record = g_seen.records.back().second;
    EXPECT_EQ(hexText(record.left(3)), "A5 09 01");
    const int text = static_cast<int>(offsetof(HostFirmwareVersionResponse, strFirmwareVersion));
    EXPECT_EQ(hexText(record.mid(3, text - 3)), hexText(QByteArray(text - 3, '\0'))) << "the gap before the text";
    const int after = text + static_cast<int>(sizeof(QString));
    EXPECT_EQ(hexText(record.mid(after)), hexText(QByteArray(record.size() - after, '\0')))
        << "the checksum (0) and the gap after it";
}

TEST_F(CoolerLibLayoutHost, EveryReplyKindOneByteBelowItsMinimumIsRejected)
{
    // Each reply kind at its documented minimum size (the sum included), then
    // the same reply one byte shorter: last payload byte gone, length byte one
    // less, sum made anew. The short one must produce nothing, the full one
    // its record.
    const struct {
        int command;
        const char* minimum; // without the sum
    } cases[] = {
        { 0x01, "A5 04 01" }, // the version: no text at all
        { 0x05, "A5 05 05 00" },
        { 0x06, "A5 07 06 DC 05 01" },
        { 0x10, "A5 05 10 01" },
        { 0x11, "A5 05 11 01" },
        { 0x13, "A5 0C 13 23 B8 0B 50 01 00 FF 49" },
        { 0x14, "A5 0C 14 08 F4 01 50 0A 00 00 00" },
        { 0x20, "A5 05 20 00" },
        { 0x25, "A5 09 25 01 00 03 C4 09" }, // fixed form (byte 4 zero)
        { 0x25, "A5 13 25 00 01 02 14 B0 04 28 E8 05 3C 56 08 50 C4 0A" }, // curve form
        { 0x26, "A5 09 26 00 00 02 56 08" },
        { 0x26, "A5 13 26 00 01 02 14 B0 04 28 E8 05 3C 56 08 50 C4 0A" },
        { 0xC0, "A5 05 C0 00" },
        { 0xC1, "A5 05 C1 01" },
        { 0xF0, "A5 05 F0 00" },
        { 0xF4, "A5 05 F4 01" },
        { 0xF5, "A5 05 F5 01" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        const QByteArray full = packet(c.minimum);
        ASSERT_EQ(full.size(), static_cast<uint8_t>(full.at(1))) << "the length byte is the reply's size";
        QByteArray cut = full.left(full.size() - 2); // without the last payload byte and the sum
        cut[1] = static_cast<char>(full.size() - 1);
        if (cut.size() > 2) {
            cut = packet(cut.toHex(' ').constData());
        } else {
            cut.append(full.at(2)); // a bare command: no room left for the sum
        }
        // In buffer order: the cut reply, then one of another kind. The
        // first record to arrive must be that other one.
        const int other = c.command == 0xF5 ? 0xF4 : 0xF5;
        const QByteArray next = packet(other == 0xF5 ? "A5 05 F5 01" : "A5 05 F4 01");

        const size_t before = g_seen.RecordCount();
        const QByteArray shortBuffer = usbBuffer(cut);
        g_lib.coolerParseData(shortBuffer.constData(), shortBuffer.size());
        ASSERT_TRUE(feedAndWait(next, before));
        {
            std::lock_guard<std::mutex> lock(g_seen.mutex);
            EXPECT_EQ(g_seen.records[before].first, other) << "reported one byte short: " << hexText(cut);
        }
        // At its minimum the same reply is reported.
        ASSERT_TRUE(g_seen.WaitFor([&] { return g_seen.records.back().first == other; }));
        const size_t atMinimum = g_seen.RecordCount();
        ASSERT_TRUE(feedAndWait(full, atMinimum));
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        EXPECT_EQ(g_seen.records[atMinimum].first, c.command);
    }
}

TEST_F(CoolerLibLayoutHost, EachBufferStandsAlone)
{
    // A corrupt length byte costs its own buffer only: the 50 replies that
    // follow, one buffer each, all arrive.
    const size_t before = g_seen.RecordCount();
    const QByteArray corrupt = QByteArray::fromHex("A5FF010000");
    g_lib.coolerParseData(corrupt.constData(), corrupt.size());
    for (int i = 0; i < 50; ++i) {
        const QByteArray buffer = usbBuffer(packet(i % 2 ? "A5 05 C1 01" : "A5 05 C1 00"));
        g_lib.coolerParseData(buffer.constData(), buffer.size());
    }
    EXPECT_TRUE(g_seen.WaitFor([&] { return g_seen.records.size() >= before + 50; })) << g_seen.RecordCount() - before;

    // A reply split over two buffers is dropped whole; the next one arrives.
    const QByteArray reply = packet("A5 0C 13 23 B8 0B 50 01 00 FF 49");
    g_lib.coolerParseData(reply.constData(), 7);
    g_lib.coolerParseData(reply.constData() + 7, reply.size() - 7);
    const size_t afterSplit = g_seen.RecordCount();
    ASSERT_TRUE(feedAndWait(packet("A5 05 10 00"), afterSplit));
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    EXPECT_EQ(g_seen.records.size(), before + 51);
    EXPECT_EQ(g_seen.records.back().first, 0x10) << "nothing of the split reply";
}

TEST_F(CoolerLibLayoutHost, UsbRepliesArriveWithoutAnyEventLoop)
{
    // Initialised from a thread that is gone, loaded by one that never runs an
    // event loop: the cooler is found, opened, and its replies come back.
    g_lib.coolerListenUsbState(0xE2B7, 0x7001, &onUsbState, nullptr);
    ASSERT_TRUE(g_seen.WaitFor([] { return !g_seen.opens.empty(); }));
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        EXPECT_EQ(g_seen.usbStates, std::vector<int> { 1 });
        EXPECT_TRUE(g_seen.opens.front());
    }
    const size_t before = g_seen.RecordCount();
    EXPECT_EQ(g_lib.coolerGetFirmwareVersion(), 1);
    ASSERT_TRUE(g_seen.WaitFor([&] { return g_seen.records.size() > before; })) << "no reply through USB";
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    EXPECT_EQ(g_seen.records.back().first, 0x01);
    EXPECT_EQ(g_seen.versions.back().toStdString(), "1.0.3");
    EXPECT_GE(g_seen.usbPackets, 1);
    for (const auto& id : g_seen.recvThreads) {
        EXPECT_NE(id, std::this_thread::get_id()) << "delivered on the library's thread";
    }
}
