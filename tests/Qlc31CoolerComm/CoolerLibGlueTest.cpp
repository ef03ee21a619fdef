// The cooler library's USB glue against the simulated cooler: a removed device
// is closed at once, the open reports what really happened, and so does every
// USB send; the USB network centre's own entries open, send and parse.
#include "../cooler/engine/CoolerSim.h"
#include "CoolerGlue.h"
#include "Qlc31Packet.h"
#include "USBDataProcessCenter.h"
#include "USBDataSendCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Runs the USB side in this process against a simulated cooler that can be unplugged on command.
// The first test follows a monitor's state reports and checks that a removal closes the device;
// the second compares the queue accepting a packet with the result of its write; the third goes
// through the network centre's static and slot entries. The centre, the send queue and the parser
// are process-wide instances, so a test pairs InitUSB with ReleaseUSB and ties its signal
// connections to a local context object. The start value -1 stands for no report yet, as the
// reports checked are 0 and 1.
std::atomic<int> g_lastState { -1 };
std::atomic<int> g_stateReports { 0 };

void onState(void*, int state)
{
    g_lastState = state;
    ++g_stateReports;
}

} // namespace

TEST(CoolerLibGlue, ARemovedDeviceIsClosed)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    EnsureApp();
    CoolerComm comm;
    CUSBNetworkCenter* centre = CUSBNetworkCenter::GetInstance();
    ASSERT_TRUE(centre->InitUSB(&comm));
    {
        // The inner block ends the monitor before ReleaseUSB runs, so it is gone by the time the
        // centre is released.
        CoolerMonitor monitor(50);
        comm.SetIds(0xE2B7, 0x7001);
        monitor.Listen(0xE2B7, 0x7001, &onState, nullptr);
        ASSERT_TRUE(WaitUntil([] { return g_lastState == 1; }));
        EXPECT_EQ(comm.Connect(nullptr, nullptr, nullptr), 0);
        EXPECT_TRUE(centre->IsOpen());

        ASSERT_EQ(sim.Control("unplug"), "ok");
        ASSERT_TRUE(WaitUntil([] { return g_lastState == 0; }));
        // Checked without a wait right after state 0 was seen, so the close has to come before the
        // state callback. Reporting first and closing afterwards would make this fail now and
        // then.
        EXPECT_FALSE(centre->IsOpen()) << "the removal closed the device";
        EXPECT_EQ(comm.Connect(nullptr, nullptr, nullptr), -1);
        // One report for the cooler found and one for its removal; the refused Connect adds none.
        EXPECT_EQ(g_stateReports, 2);
    }
    centre->ReleaseUSB();
}

TEST(CoolerLibGlue, UsbSendsReportWhetherTheWriteWentOut)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    EnsureApp();
    CoolerComm comm;
    CUSBNetworkCenter* centre = CUSBNetworkCenter::GetInstance();
    ASSERT_TRUE(centre->InitUSB(&comm, 10000, 1000));
    std::mutex mutex;
    std::vector<bool> results;
    // The send queue outlives this test, while the lambda refers to the local mutex and results.
    // Declared after them, the context is destroyed first and takes the connection with it.
    QObject context;
    QObject::connect(
        CUSBDataSendCenter::GetInstance(), &CUSBDataSendCenter::signal_NoticeCompleteSingleUSBDataSendCenterMission,
        &context,
        [&](structUSBDataSendCenterMission mission) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(mission.bResult);
        },
        Qt::DirectConnection);
    // Sends one packet and returns the result of its write. n is the total number of results
    // expected so far, not the number for this call, so the calls have to count 1, 2, 3. The
    // packet being accepted says just that it was queued; the write's outcome comes with the
    // signal.
    auto sendAndWait = [&](size_t n) {
        const QByteArray packet = Qlc31::BuildGetFirmwareVersion();
        EXPECT_TRUE(CUSBDataSendCenter::qlc31_send_packet(packet.constData(), packet.size()));
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return results.size() == n;
        }));
        std::lock_guard<std::mutex> lock(mutex);
        return results.size() == n && results.back();
    };

    comm.SetIds(0xE2B7, 0x7001);
    ASSERT_EQ(comm.Connect(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(sendAndWait(1)) << "the cooler took it";
    // No monitor runs in this test, so nothing closes the device after the unplug; the second send
    // therefore meets an open device whose cooler is gone, and the third a closed one.
    ASSERT_EQ(sim.Control("unplug"), "ok");
    EXPECT_FALSE(sendAndWait(2)) << "the cooler is gone, the device still open: the write fails";
    centre->DisconnectDevice();
    EXPECT_FALSE(sendAndWait(3)) << "closed";
    centre->ReleaseUSB();
}

TEST(CoolerLibGlue, TheCentresOwnEntriesOpenSendAndParse)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    EnsureApp();
    CUSBNetworkCenter* centre = CUSBNetworkCenter::GetInstance();
    EXPECT_FALSE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001)) << "no worker yet";
    // The last byte is the checksum: A5 + 04 + 01 is AA. The packet is well formed, so the refusal
    // comes from the missing worker.
    EXPECT_FALSE(CUSBNetworkCenter::SendDataS("\xA5\x04\x01\xAA", 4));
    ASSERT_TRUE(centre->InitUSB(nullptr, 10000, 1000));
    ASSERT_TRUE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
    EXPECT_TRUE(centre->IsOpen());

    // What the cooler took last, as hex text; the simulator reads a write
    // on its own thread, so it may tell it a moment after the write returned.
    const auto last = [&] { return sim.Control("last 1"); };
    // Compares the whole reply, so both the bytes and the number of bytes the simulator took must
    // match.
    const auto took = [&](const std::string& hex) { return WaitUntil([&] { return last() == "ok " + hex; }); };
    const QByteArray version = Qlc31::BuildGetFirmwareVersion();
    EXPECT_TRUE(CUSBNetworkCenter::SendDataS(version.constData(), version.size()));
    EXPECT_TRUE(took(version.toHex().toUpper().toStdString())) << last();
    const QByteArray light = Qlc31::BuildGetRgbLightingSwitch();
    centre->slot_SendData(light);
    EXPECT_TRUE(took(light.toHex().toUpper().toStdString())) << last();
    const QByteArray fan = Qlc31::BuildSetFanSwitch(1);
    // Allocated with new[] because the slot takes the buffer over; it must not be used or deleted
    // here after the call.
    auto* buffer = new char[fan.size()];
    memcpy(buffer, fan.constData(), static_cast<size_t>(fan.size()));
    centre->slot_SendData(buffer, fan.size()); // and releases the buffer
    EXPECT_TRUE(took(fan.toHex().toUpper().toStdString())) << last();
    // A text goes as its UTF-8 bytes; the second byte is what the cooler reads as the length.
    centre->slot_SendData(QString::fromUtf8("K\x03\xC3\xA9"));
    // The text is four bytes, 4B 03 C3 A9. Its second byte says 3, so the simulator takes three
    // and leaves out A9.
    EXPECT_TRUE(took("4B03C3")) << last();

    // A packet handed to dataReceived reaches the library's parser.
    std::atomic<int> versions { 0 };
    QObject context;
    QObject::connect(
        CUSBDataProcessCenter::GetInstance(), &CUSBDataProcessCenter::signal_get_firmware_version, &context,
        [&](structQlc31GetFirmwareVersionResponse r) {
            if (r.strFirmwareVersion == "1.0.3") {
                ++versions;
            }
        },
        Qt::DirectConnection);
    QByteArray reply = QByteArray::fromHex("A50901312E302E33");
    uint8_t sum = 0;
    // The checksum is the sum of the bytes modulo 256. The inner cast keeps a byte such as A5 from
    // being added as a negative number where char is signed. Here the sum is 0x19F, so 9F is
    // appended.
    for (char c : reply) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    reply.append(static_cast<char>(sum));
    reply.append(QByteArray(65 - reply.size(), '\0')); // as the USB worker reads it
    centre->dataReceived(reply);
    EXPECT_TRUE(WaitUntil([&] { return versions == 1; }));

    ASSERT_EQ(sim.Control("unplug"), "ok");
    EXPECT_FALSE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001)) << "nothing to open";
    EXPECT_FALSE(CUSBNetworkCenter::SendDataS(version.constData(), version.size()));
    centre->ReleaseUSB();
}
