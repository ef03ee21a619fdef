// Gattlink's central on BlueZ, against python-dbusmock's bluez5 template on a
// private bus: name match, GATT binding, notifications, writes, link loss and
// reattach, adapter loss, stop.
#include "BleCentral.h"
#include "BleRecorder.h"
#include "MockBluez.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using gattlink::BleCentral;

namespace {

// The first test registers the device in small letters, so a match with this name must ignore
// case, yet compare the whole name: one character more is another device.
constexpr const char* kName = "KV QLC31 Cooler Pro";
constexpr const char* kService = "0000AE30-0000-1000-8000-00805F9B34FB";
constexpr const char* kNotify = "0000AE04-0000-1000-8000-00805F9B34FB";
constexpr const char* kWrite = "0000AE10-0000-1000-8000-00805F9B34FB";
constexpr const char* kAddr = "AA:BB:CC:DD:EE:01";

// Gives each test its own mock bus, recorder and central. The recorder notes link events as a
// string, C for a connect and D for a disconnect, so "CDC" means connected, lost and connected
// again. Tests drive the device through mock commands and read the outcome from the recorder or
// from the mock's own counters.
class GattlinkBluez : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mock comes before the central because its Start points DBUS_SYSTEM_BUS_ADDRESS at
        // the private bus. A fatal failure here skips the test body, while TearDown still runs and
        // resets an empty pointer.
        ASSERT_TRUE(mock.Start()) << "python3-dbusmock and dbus-daemon are needed";
        central = std::make_unique<BleCentral>([] { return gattlink::MakeBluezPlatform(2000); }, 50, 5, 2000);
        central->SetDeviceName(kName);
        central->SetUuid(kService, kNotify, kWrite);
    }
    // Ends the central while the recorder and the mock bus still exist, since the recorder's
    // address was handed to it as the callback context.
    void TearDown() override { central.reset(); }

    void Start()
    {
        central->StartComm(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &rec);
    }
    // rfind with position 0 tests for a prefix, so "ok 2" passes and "error ..." fails. The
    // failure is not fatal and the reply is returned either way.
    std::string Ok(const std::string& cmd)
    {
        std::string reply = mock.Command(cmd);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << cmd << ": " << reply;
        return reply;
    }
    // Waits until the mock has recorded `count` writes and returns them.
    std::string Writes(size_t count)
    {
        std::string reply;
        // About two seconds of polling at most. When the count isn't reached the last reply is
        // returned, so the caller's comparison shows what did arrive.
        for (int i = 0; i < 100; ++i) {
            reply = mock.Command(std::string("writes ") + kAddr);
            size_t n = 0;
            // Each recorded write is hex bytes, a slash and the write kind, so counting slashes
            // counts writes: "ok 5a05010060/command" gives one.
            for (size_t p = reply.find('/'); p != std::string::npos; p = reply.find('/', p + 1))
                ++n;
            if (n >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return reply;
    }

    // Members are destroyed in reverse order, so keep the central last: it then goes before the
    // recorder it calls and the bus it uses.
    MockBluez mock;
    BleRecorder rec;
    std::unique_ptr<BleCentral> central;
};

// Follows one device through its whole life on a single central. The events string and the mock's
// counters grow from step to step, so each expectation includes what earlier steps left, and steps
// can't be reordered freely.
TEST_F(GattlinkBluez, FindsTheCoolerByNameBindsNotifiesWritesAndReattaches)
{
    // A name with one more character is not the cooler.
    Ok("device AA:BB:CC:DD:EE:02 KV QLC31 Cooler Pro2");
    // The near miss gets GATT objects and a connection as well, which leaves its name as the one
    // reason to pass it over.
    Ok("gatt AA:BB:CC:DD:EE:02");
    Ok("connect AA:BB:CC:DD:EE:02");
    // The cooler itself, named in small letters.
    Ok(std::string("device ") + kAddr + " kv qlc31 cooler pro");
    Ok(std::string("gatt ") + kAddr);
    Start();
    // Nothing can be waited for when no event is due, so the test gives a wrong attach 200 ms to
    // show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(rec.Events(), "") << "paired but not connected: not attached";

    Ok(std::string("connect ") + kAddr);
    ASSERT_TRUE(rec.WaitEvents("C"));
    // The mock's count of notification starts is cumulative for a device: 1 here and 2 after the
    // link has come back.
    EXPECT_EQ(mock.Command(std::string("startnotify ") + kAddr), "ok 1");
    EXPECT_EQ(mock.Command("startnotify AA:BB:CC:DD:EE:02"), "ok 0");

    Ok(std::string("notify ") + kAddr + " a5070600c4095b");
    ASSERT_TRUE(rec.WaitFor([&] { return rec.data.size() == 1; }));
    EXPECT_EQ(rec.data[0], (std::vector<uint8_t> { 0xA5, 0x07, 0x06, 0x00, 0xC4, 0x09, 0x5B }));

    const unsigned char packet[] = { 0x5A, 0x05, 0x01, 0x00, 0x60 };
    EXPECT_EQ(central->SendData(packet, sizeof packet), GATTLINK_SEND_OK);
    // Both write kinds offered: written without response.
    EXPECT_EQ(Writes(1), "ok 5a05010060/command");
    // More than the link's payload (MTU 247 - 3) fails clearly, nothing written.
    std::vector<unsigned char> big(245, 0x11);
    // One byte over the limit: 247 - 3 = 244, and the vector holds 245.
    EXPECT_EQ(central->SendData(big.data(), static_cast<int>(big.size())), GATTLINK_SEND_TOO_LONG);
    std::vector<unsigned char> fits(244, 0x22);
    EXPECT_EQ(central->SendData(fits.data(), static_cast<int>(fits.size())), GATTLINK_SEND_OK);
    // The 244 bytes of 0x22 appear as 488 hex digits "2". The two writes waited for are the short
    // packet and this one.
    EXPECT_NE(Writes(2).find(std::string(488, '2')), std::string::npos);

    // Link lost and back: link down, then up again without a new name match.
    Ok(std::string("disconnect ") + kAddr);
    ASSERT_TRUE(rec.WaitEvents("CD"));
    EXPECT_EQ(central->SendData(packet, sizeof packet), GATTLINK_SEND_NOT_CONNECTED);
    Ok(std::string("connect ") + kAddr);
    ASSERT_TRUE(rec.WaitEvents("CDC"));
    EXPECT_EQ(mock.Command(std::string("startnotify ") + kAddr), "ok 2");

    // A zero-byte notification is not delivered.
    Ok(std::string("notify ") + kAddr + " ");
    // Serves as a marker: it is sent after the empty notification, so if that one had been
    // delivered, it would stand at index 1 in place of 01.
    Ok(std::string("notify ") + kAddr + " 01");
    ASSERT_TRUE(rec.WaitFor([&] { return rec.data.size() == 2; }));
    EXPECT_EQ(rec.data[1], std::vector<uint8_t> { 0x01 });

    // Removal drops the link.
    Ok(std::string("remove ") + kAddr);
    ASSERT_TRUE(rec.WaitEvents("CDCD"));
}

// The link is up before there is anything to bind, so the first attempts find nothing and a later
// retry has to succeed.
TEST_F(GattlinkBluez, ServicesThatAppearLaterAreBoundByTheRetry)
{
    Ok(std::string("device ") + kAddr + " " + kName);
    Start();
    Ok(std::string("connect ") + kAddr); // connected, but no GATT objects yet
    // Must stay inside the retry window of 5 x 50 = 250 ms. After 120 ms some attempts have been
    // used up and some are left for the objects created next.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(rec.Events(), "");
    Ok(std::string("gatt ") + kAddr);
    ASSERT_TRUE(rec.WaitEvents("C"));
}

TEST_F(GattlinkBluez, WriteCharacteristicThatCannotBeWrittenIsNeverBound)
{
    Ok(std::string("device ") + kAddr + " " + kName);
    // The extra word replaces the characteristic's usual flags, leaving it readable but without a
    // write kind.
    Ok(std::string("gatt ") + kAddr + " read");
    Start();
    Ok(std::string("connect ") + kAddr);
    // Five retries of 50 ms, then it gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(rec.Events(), "");
    // Notifications weren't started either, so an unusable write characteristic stops the whole
    // binding and not just the sending half.
    EXPECT_EQ(mock.Command(std::string("startnotify ") + kAddr), "ok 0");
}

// The device is connected before the central starts, so the attach has to come from the state
// found at start and not from a later change.
TEST_F(GattlinkBluez, RadioStateAndItsLoss)
{
    EXPECT_TRUE(central->IsAvailable());
    Ok(std::string("device ") + kAddr + " " + kName);
    Ok(std::string("gatt ") + kAddr);
    Ok(std::string("connect ") + kAddr);
    Start();
    ASSERT_TRUE(rec.WaitEvents("C"));
    Ok("power off");
    // Losing the adapter reaches the client as an ordinary link down. Waiting for it first means
    // the loss has been noticed before availability is asked for.
    ASSERT_TRUE(rec.WaitEvents("CD"));
    EXPECT_FALSE(central->IsAvailable());
    Ok("power on");
    EXPECT_TRUE(central->IsAvailable());
}

TEST_F(GattlinkBluez, StopReportsLinkDownOnceOnTheCallerAndTheDestructorCallsNobody)
{
    Ok(std::string("device ") + kAddr + " " + kName);
    Ok(std::string("gatt ") + kAddr);
    Ok(std::string("connect ") + kAddr);
    Start();
    ASSERT_TRUE(rec.WaitEvents("C"));
    central->StopComm();
    // Read without waiting, because StopComm makes the disconnect callback on the calling thread
    // before it returns; the thread id below confirms it.
    EXPECT_EQ(rec.Events(), "CD");
    EXPECT_EQ(rec.lastDisconnectThread, std::this_thread::get_id());
    central->StopComm();
    EXPECT_EQ(rec.Events(), "CD");

    // Started again, then destroyed while connected: no callback.
    Start();
    ASSERT_TRUE(rec.WaitEvents("CDC"));
    central.reset();
    // Leaves time for a late callback to be recorded. The recorder outlives the central, so such a
    // call would show up as an extra D.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rec.Events(), "CDC");
}

// A second StartComm on a live link swaps the callbacks and their context without a new connect
// event. The new recorder's history therefore starts with D, and the old one stays at C.
TEST_F(GattlinkBluez, StartingAgainOnlyReplacesTheCallbacks)
{
    Ok(std::string("device ") + kAddr + " " + kName);
    Ok(std::string("gatt ") + kAddr);
    Ok(std::string("connect ") + kAddr);
    Start();
    ASSERT_TRUE(rec.WaitEvents("C"));
    BleRecorder second;
    central->StartComm(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &second);
    Ok(std::string("notify ") + kAddr + " 0102");
    ASSERT_TRUE(second.WaitFor([&] { return second.data.size() == 1; }));
    EXPECT_EQ(mock.Command(std::string("startnotify ") + kAddr), "ok 1") << "not bound a second time";
    Ok(std::string("disconnect ") + kAddr);
    ASSERT_TRUE(second.WaitEvents("D"));
    EXPECT_EQ(rec.Events(), "C");
    EXPECT_TRUE(rec.data.empty());
}

// Runs the same short session through the C exports of both libraries, one after the other,
// against one mock device.
TEST_F(GattlinkBluez, TheLibraryExportsReachTheCooler)
{
    for (const char* file : { "libGattlink.so", "libGattlink64.so" }) {
        SCOPED_TRACE(file);
        // RTLD_NOW makes an unresolved symbol fail at this call, and RTLD_LOCAL keeps one
        // library's symbols from serving the other.
        void* lib = dlopen((std::string(KG_PROGRAM_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto isAvailable = reinterpret_cast<bool (*)()>(dlsym(lib, "bluetoothIsAvailable"));
        auto setName = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "bluetoothSetDeviceName"));
        auto setUuid
            = reinterpret_cast<void (*)(const char*, const char*, const char*)>(dlsym(lib, "bluetoothSetUuid"));
        auto start = reinterpret_cast<void (*)(GattlinkConnectedFn, GattlinkDisconnectedFn, GattlinkDataFn, void*)>(
            dlsym(lib, "bluetoothStartComm"));
        auto send = reinterpret_cast<void (*)(const unsigned char*, int)>(dlsym(lib, "bluetoothSendData"));
        auto stop = reinterpret_cast<void (*)()>(dlsym(lib, "bluetoothStopComm"));
        ASSERT_TRUE(isAvailable && setName && setUuid && start && send && stop);
        // This is the mangled name of the C++ StartComm method, which must stay hidden.
        EXPECT_EQ(dlsym(lib, "_ZN8gattlink10BleCentral9StartCommEPFvPvES3_PFvS1_PKhiES1_"), nullptr)
            << "only the exports are visible";

        BleRecorder r;
        // The device is created in the first pass and stays connected in the mock after stop, so
        // the second library finds it there.
        if (std::string(file) == "libGattlink.so") {
            Ok(std::string("device ") + kAddr + " " + kName);
            Ok(std::string("gatt ") + kAddr);
            Ok(std::string("connect ") + kAddr);
        }
        EXPECT_TRUE(isAvailable());
        setName(kName);
        setUuid(kService, kNotify, kWrite);
        start(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &r);
        ASSERT_TRUE(r.WaitEvents("C"));
        const unsigned char packet[] = { 0x5A, 0x05, 0x02, 0x00, 0x61 };
        // The export returns nothing, so delivery is checked after the loop, where one write from
        // each library must be on record.
        send(packet, sizeof packet);
        stop();
        EXPECT_EQ(r.Events(), "CD");
        dlclose(lib);
    }
    EXPECT_NE(Writes(2).find("5a05020061/command 5a05020061/command"), std::string::npos);
}

} // namespace

namespace {

TEST(GattlinkNoBus, StartReturnsAtOnceAndAvailabilityIsFalseWithoutABus)
{
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer is used just to tell an unset variable from an empty one.
    const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    // No socket exists at this path, so connecting to the bus has to fail.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kg-no-bus", 1);
    {
        // The inner scope ends the central before the address is restored, so it can't reach the
        // real bus.
        BleCentral central([] { return gattlink::MakeBluezPlatform(2000); }, 50, 5, 2000);
        BleRecorder rec;
        const auto t0 = std::chrono::steady_clock::now();
        central.StartComm(&BleRecorder::OnConnected, &BleRecorder::OnDisconnected, &BleRecorder::OnData, &rec);
        // The start must not wait for the bus on the caller's thread.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
        EXPECT_FALSE(central.IsAvailable());
        central.StopComm();
        EXPECT_EQ(rec.Events(), "");
    }
    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
