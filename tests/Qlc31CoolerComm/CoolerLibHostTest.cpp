// A host of libQlc31CoolerComm.so that uses nothing but its C exports (loaded
// with dlopen and resolved with dlsym), as the background service does: it
// drives the simulated cooler over USB through every export, sees each event
// once although it listens twice, gets the real result of an open, and keeps
// encoding after the library's release.
#include "../cooler/engine/CoolerBytes.h"
#include "../cooler/engine/CoolerSim.h"
#include "CoolerLibApi.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Plays the part of a complete host: the state callback opens the device when the cooler appears,
// received data goes back into the library for parsing, and requests leave through a callback that
// queues them on USB. What the callbacks see is gathered in one Host object, and the test thread
// polls it through With. The test goes in order through start, requests with and without replies,
// unplug and plug, the end of watching, and release. Because later steps count the states and
// sends recorded before them, steps cannot be moved or added without adjusting those numbers.
Api g_api;

// What the callbacks saw; they arrive on the monitor's, the host's and the
// parser's threads.
struct Host {
    std::mutex mutex;
    std::vector<int> states;
    std::vector<bool> opens;
    // Pointers from the different callbacks end in this one list; the test later expects to find
    // nothing but the address of g_hostUser in it.
    std::vector<void*> users;
    std::vector<std::pair<int, QByteArray>> replies; // command, record bytes (0x01: the version)
    int received = 0;
    int sends = 0;

    // Runs f with the mutex held and returns its result by value, so the caller works on a copy.
    // The mutex is not recursive: f must not call With, HasReply or Reply, or it would wait for
    // itself.
    template <class F> auto With(F f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return f();
    }
    // Replies are not removed, so once true for a command this stays true. It can prove the first
    // reply to a command but not a second one.
    bool HasReply(int command)
    {
        return With([&] {
            for (const auto& r : replies) {
                if (r.first == command) {
                    return true;
                }
            }
            return false;
        });
    }
    // Searches from the back and so gives the newest record for the command, or an empty array if
    // there is none. Callers that copy a whole struct out of it wait for HasReply first.
    QByteArray Reply(int command)
    {
        return With([&] {
            for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
                if (it->first == command) {
                    return it->second;
                }
            }
            return QByteArray();
        });
    }
};

Host g_host;
// Three separate objects whose addresses tell the registrations apart: one for USB and Bluetooth,
// one for the receive callback and one for the send callback.
int g_hostUser = 0;
int g_recvUser = 0;
int g_sendUser = 0;

void onConn(void* user, bool ok)
{
    g_host.With([&] {
        g_host.opens.push_back(ok);
        g_host.users.push_back(user);
    });
}

void onData(void* user, const char* data, int len)
{
    g_host.With([&] {
        ++g_host.received;
        g_host.users.push_back(user);
    });
    // Called after the lock is released, because parsing leads to onRecvCmd, which takes the same
    // mutex.
    g_api.coolerParseData(data, len);
}

void onUsbState(void* user, int state)
{
    g_host.With([&] {
        g_host.states.push_back(state);
        g_host.users.push_back(user);
    });
    // Opens the device at every arrival, so a replugged cooler is opened again without help from
    // the test. The user pointer is passed on, which lets the open and data callbacks be checked
    // against the same address.
    if (state != 0) {
        g_api.coolerConnByUsb(&onConn, &onData, user);
    }
}

// Copies the record before returning, with the size that belongs to its command. The version
// record holds a QString and is stored as text. A command with a larger record needs its own
// branch, as the last one copies just a one-byte reply.
int onRecvCmd(void* user, int command, const void* record)
{
    QByteArray copy;
    if (command == 0x01) {
        copy = static_cast<const structQlc31GetFirmwareVersionResponse*>(record)->strFirmwareVersion.toUtf8();
    } else if (command == 0x25 || command == 0x26) {
        copy = QByteArray(static_cast<const char*>(record), sizeof(structQlc31CoolingConfig));
    } else if (command == 0x13 || command == 0x14) {
        copy = QByteArray(static_cast<const char*>(record), sizeof(structQlc31RgbLightingEffectsResponse));
    } else if (command == 0x06) {
        copy = QByteArray(static_cast<const char*>(record), sizeof(structQlc31FirmwareHeartBeatNotify));
    } else {
        copy = QByteArray(static_cast<const char*>(record), sizeof(structQlc31ByteResponse));
    }
    g_host.With([&] {
        g_host.replies.emplace_back(command, copy);
        // The right pointer for this registration is recorded as g_hostUser, so one comparison at
        // the end covers all the callbacks; a foreign pointer goes in unchanged and is found
        // there.
        g_host.users.push_back(user == &g_recvUser ? &g_hostUser : user);
    });
    return 0;
}

// Returns what the USB queue answers, 1 for an accepted packet, and so the request exports below
// return 1 and not a packet length.
int onSendCmd(void* user, const char* data, int len)
{
    g_host.With([&] {
        ++g_host.sends;
        g_host.users.push_back(user == &g_sendUser ? &g_hostUser : user);
    });
    return g_api.coolerSendDataByUsb(data, len);
}

// Needed just as a valid function for the link callbacks; this test simulates no cooler on
// Bluetooth, so it has nothing to record.
void onBleLink(void*) { }

uint8_t valueOf(const QByteArray& record)
{
    structQlc31ByteResponse r;
    // Copies no more bytes than the record has, so an empty array from Reply is not read past its
    // end.
    memcpy(static_cast<void*>(&r), record.constData(), std::min<size_t>(sizeof r, size_t(record.size())));
    return r.byValue;
}

// True once the packet is among the last ones the simulated cooler received.
bool simReceived(CoolerSim& sim, const QByteArray& packet)
{
    // The text includes the checksum that the bytes helper adds, so a match covers the whole
    // packet.
    const std::string needle = hexOf(packet).toStdString();
    return WaitUntil([&] { return sim.Control("last 64").find(needle) != std::string::npos; });
}

} // namespace

TEST(CoolerLibHost, DrivesTheSimulatedCoolerThroughEveryExport)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(sim.Control("bootdelay 600000"), "ok"); // 0x05 must not take the cooler off USB
    // The radio is switched on before the library is loaded and initialised, so it is there when
    // the library looks for it.
    SimulateBluetoothAdapter(sim.Dir());
    EnsureApp();
    ASSERT_TRUE(g_api.Load(std::string(KG_PROGRAM_DIR) + "/libQlc31CoolerComm.so")) << dlerror();
    ASSERT_EQ(g_api.resolved, 47);

    g_api.coolerInit();
    g_api.coolerListenUsbState(0xE2B7, 0x7001, &onUsbState, &g_hostUser);
    // Listening twice must not report each event twice.
    g_api.coolerListenUsbState(0xE2B7, 0x7001, &onUsbState, &g_hostUser);
    g_api.coolerSetBluetoothDeviceName("KV QLC31 Cooler Pro");
    g_api.coolerSetBluetoothUuid("0000AE30-0000-1000-8000-00805F9B34FB", "0000AE04-0000-1000-8000-00805F9B34FB",
        "0000AE10-0000-1000-8000-00805F9B34FB");
    g_api.coolerRegisterRecvCmd(&onRecvCmd, &g_recvUser);
    g_api.coolerRegisterSendCmd(&onSendCmd, &g_sendUser);
    g_api.coolerBluetoothStartComm(&onBleLink, &onBleLink, &onData, &g_hostUser);

    // The test does not open the device itself; the state callback does, so one open result proves
    // the way from the report to the finished open.
    ASSERT_TRUE(WaitUntil([] { return g_host.With([] { return g_host.opens.size() == 1; }); }));
    // A single report of 1 although the same callback was registered twice.
    EXPECT_EQ(g_host.With([] { return g_host.states; }), std::vector<int> { 1 });
    EXPECT_TRUE(g_host.With([] { return g_host.opens.front(); }));

    // Requests the cooler answers: each reply comes back as its record.
    EXPECT_EQ(g_api.coolerGetFirmwareVersion(), 1);
    // Stops the test if no reply comes, since the record is read right after. The waits before the
    // larger records below are there for the same reason: memcpy copies the full struct size.
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x01); }));
    EXPECT_EQ(g_host.Reply(0x01), QByteArray("1.0.3"));

    EXPECT_EQ(g_api.coolerSetRgbLightingSwitch(0), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x10); }));
    EXPECT_EQ(valueOf(g_host.Reply(0x10)), 0);
    EXPECT_EQ(g_api.coolerGetRgbLightingSwitch(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x11); }));
    EXPECT_EQ(valueOf(g_host.Reply(0x11)), 0) << "the switch just set";

    structQlc31RgbLightingEffects effects;
    effects.iMode = 3;
    effects.iSpeed = 2000;
    effects.iBrightness = 60;
    effects.iColourKind = 1;
    effects.uColourArgb = 0xFF102030;
    EXPECT_EQ(g_api.coolerSetRgbLightingEffects(effects), 1);
    // The speed 2000 is 0x07D0, sent as D0 07, and brightness 60 is 3C. Waiting for the packet to
    // arrive also makes sure the read-back below asks about these settings.
    EXPECT_TRUE(simReceived(sim, bytes("A5 0C 12 03 D0 07 3C 01 10 20 30")));
    EXPECT_EQ(g_api.coolerGetCurRgbLightingEffects(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x13); }));
    structQlc31RgbLightingEffectsResponse current;
    memcpy(static_cast<void*>(&current), g_host.Reply(0x13).constData(), sizeof current);
    // The mode sits in the low half of the byte; with no preset set the byte equals the mode, 3.
    EXPECT_EQ(current.byModeAndPreset, 3);
    EXPECT_EQ(current.wSpeed, 2000);
    // Blue is the lowest byte of the colour 0xFF102030.
    EXPECT_EQ(current.byBlue, 0x30);
    EXPECT_EQ(g_api.coolerGetAnyRgbLightingEffects(8, 0), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x14); }));

    EXPECT_EQ(g_api.coolerSetFanSwitch(1), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x20); }));

    structQlc31CoolingConfig fixed;
    fixed.byCoolingMode = 3;
    fixed.wFixedFanRpm = 2500;
    EXPECT_EQ(g_api.coolerSetCoolingConfig(fixed), 1);
    // 2500 is 0x09C4, sent as C4 09. The cooler must have this before the current config is asked
    // for, and no reply to 0x24 is reported that could be waited for.
    EXPECT_TRUE(simReceived(sim, bytes("A5 09 24 00 00 03 C4 09")));
    EXPECT_EQ(g_api.coolerGetCurCoolingConfig(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x25); }));
    structQlc31CoolingConfig cur;
    memcpy(static_cast<void*>(&cur), g_host.Reply(0x25).constData(), sizeof cur);
    EXPECT_EQ(cur.byCoolingMode, 3);
    EXPECT_EQ(cur.wFixedFanRpm, 2500);
    EXPECT_EQ(g_api.coolerGetAnyCoolingConfig(1, 1), 1); // mode 1, curve form
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x26); }));
    structQlc31CoolingConfig any;
    memcpy(static_cast<void*>(&any), g_host.Reply(0x26).constData(), sizeof any);
    EXPECT_EQ(any.byCoolingMode, 1);
    EXPECT_EQ(any.bySpeedForm, 1);
    // The fourth point of the curve; reading it shows that the record was filled up to its last
    // entry.
    EXPECT_EQ(any.arrCurve[3].wFanRpm, 2756);

    EXPECT_EQ(g_api.coolerSetLcdScreenSwitch(0), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0xC0); }));
    EXPECT_EQ(g_api.coolerGetLcdScreenSwitch(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0xC1); }));
    EXPECT_EQ(valueOf(g_host.Reply(0xC1)), 0);

    EXPECT_EQ(g_api.coolerFactoryTestSetMode(1), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0xF4); }));
    EXPECT_EQ(g_api.coolerFactoryTestKeyPress(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0xF5); }));
    EXPECT_EQ(g_api.coolerRestoreFactorySettings(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0xF0); }));
    EXPECT_EQ(g_api.coolerEnterBootMode(), 1);
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x05); }));
    // Not an answer to a request: the cooler sends it by itself, so the wait gets its own longer
    // limit.
    ASSERT_TRUE(WaitUntil([] { return g_host.HasReply(0x06); }, 5000)) << "the heartbeat";
    structQlc31FirmwareHeartBeatNotify hb;
    memcpy(static_cast<void*>(&hb), g_host.Reply(0x06).constData(), sizeof hb);
    EXPECT_EQ(hb.byPowerFlag, 1);

    // Requests the cooler takes without a reply (or whose reply the library
    // does not report): the bytes arrive.
    EXPECT_EQ(g_api.coolerSetCoolingSource(1), 1);
    EXPECT_TRUE(simReceived(sim, bytes("A5 05 22 01")));
    EXPECT_EQ(g_api.coolerGetCoolingSource(), 1);
    EXPECT_TRUE(simReceived(sim, bytes("A5 04 23")));
    EXPECT_EQ(g_api.coolerSetDeviceSwitch(1), 1);
    EXPECT_TRUE(simReceived(sim, bytes("A5 05 27 01")));
    structQlc31LcdShowPos pos;
    pos.byPosition = 0;
    pos.vecItems = { { 0, 12, 100 }, { 7, 270, 100 } };
    EXPECT_EQ(g_api.coolerSetLcdShowPos(pos), 1);
    EXPECT_TRUE(simReceived(sim, bytes("A5 0F C2 00 00 02 00 0C 00 64 07 0E 01 64")));
    EXPECT_EQ(g_api.coolerIssueSystemInfo({ { 0, 41 }, { 7, 785 } }), 1);
    // The simulator gives the payload after the command: two items, 41 as 29 00 and 785 as 11 03.
    EXPECT_TRUE(WaitUntil([&] { return sim.Control("get sysinfo") == "ok 02002900071103"; }))
        << sim.Control("get sysinfo");
    EXPECT_EQ(g_api.coolerFactoryTestSetLight(1), 1);
    EXPECT_TRUE(simReceived(sim, bytes("A5 05 F1 01")));
    EXPECT_EQ(g_api.coolerFactoryTestSetFan(1500), 1);
    EXPECT_TRUE(simReceived(sim, bytes("A5 06 F2 DC 05")));
    EXPECT_EQ(g_api.coolerFactoryTestSetScreen(2), 1);
    EXPECT_TRUE(simReceived(sim, bytes("A5 05 FC 02")));
    // Checked after several later round trips, so a reply to the earlier 0x22 and 0x24 packets
    // would have had time to show up.
    EXPECT_FALSE(g_host.HasReply(0x22)) << "the library reports no 0x22 reply";
    EXPECT_FALSE(g_host.HasReply(0x24)) << "nor a 0x24 reply";

    // Raw sends: the queue's answer, and nothing for no bytes.
    const QByteArray raw = bytes("A5 04 11");
    EXPECT_EQ(g_api.coolerSendDataByUsb(raw.constData(), raw.size()), 1);
    // Zero bytes are refused by the queue, and the return value tells it apart from an accepted
    // packet.
    EXPECT_EQ(g_api.coolerSendDataByUsb(raw.constData(), 0), 0);

    // The PC's adapter is there, the cooler is not on Bluetooth: a BLE send goes
    // nowhere and changes nothing.
    EXPECT_TRUE(g_api.coolerIsBluetoothAvailable());
    EXPECT_TRUE(g_api.bluetoothAdapterIsAvailable());
    g_api.coolerSendDataByBluetooth(raw.constData(), raw.size());

    // Every callback got its own registration's user pointer.
    for (void* user : g_host.With([] { return g_host.users; })) {
        EXPECT_EQ(user, &g_hostUser);
    }

    // Unplug and plug: each change reported once, the device opened anew.
    ASSERT_EQ(sim.Control("unplug"), "ok");
    ASSERT_TRUE(WaitUntil([] { return g_host.With([] { return g_host.states.size() >= 2; }); }, 5000));
    // The refusal arrives twice, as the return value and as a call of onConn with false, which the
    // next line reads from the list.
    EXPECT_EQ(g_api.coolerConnByUsb(&onConn, &onData, &g_hostUser), -1) << "nothing there to open";
    EXPECT_FALSE(g_host.With([] { return g_host.opens.back(); }));
    ASSERT_EQ(sim.Control("plug"), "ok");
    ASSERT_TRUE(WaitUntil([] { return g_host.With([] { return g_host.states.size() >= 3; }); }, 5000));
    // The condition cannot become true, so this is a plain delay of 2.5 seconds while the test
    // keeps waiting; its result is of no interest.
    WaitUntil([] { return false; }, 2500); // room for a doubled report
    EXPECT_EQ(g_host.With([] { return g_host.states; }), (std::vector<int> { 1, 0, 1 }));
    EXPECT_TRUE(g_host.With([] { return g_host.opens.back(); }));
    // A version reply is already in the list from the start of the test, so HasReply would be true
    // at once. Counting replies shows that new data arrives through the reopened device; a
    // heartbeat counts as well.
    const int before = g_host.With([] { return int(g_host.replies.size()); });
    EXPECT_EQ(g_api.coolerGetFirmwareVersion(), 1);
    EXPECT_TRUE(WaitUntil([&] { return g_host.With([&] { return int(g_host.replies.size()) > before; }); }));

    // No more watching: a plug after coolerDisconnByUsb is not reported.
    g_api.coolerDisconnByUsb();
    ASSERT_EQ(sim.Control("unplug"), "ok");
    ASSERT_EQ(sim.Control("plug"), "ok");
    WaitUntil([] { return false; }, 2500);
    // Still the three states 1, 0, 1 from before: neither the unplug nor the plug was added.
    EXPECT_EQ(g_host.With([] { return g_host.states.size(); }), 3u);
    // Watching again reports the cooler that is there.
    g_api.coolerListenUsbState(0xE2B7, 0x7001, &onUsbState, &g_hostUser);
    // The cooler was plugged in while nobody watched, so the new registration has to report what
    // is present and not wait for a change.
    EXPECT_TRUE(WaitUntil([] { return g_host.With([] { return g_host.states.size() == 4; }); }, 5000));
    EXPECT_EQ(g_host.With([] { return g_host.states.back(); }), 1);
    g_api.coolerDisconnByUsb();

    // After the release requests still encode and reach the send callback.
    g_api.coolerBluetoothStopComm();
    g_api.coolerUninit();
    const int sends = g_host.With([] { return g_host.sends; });
    // The callback still passes the packet to coolerSendDataByUsb after the release, so that
    // export must cope with being called then. What is checked is that the callback ran, and that
    // it did so before the request returned.
    g_api.coolerGetLcdScreenSwitch();
    EXPECT_EQ(g_host.With([] { return g_host.sends; }), sends + 1);

    // The library keeps the addresses of functions and objects in this program, so they are
    // cleared before the library is closed.
    g_api.coolerRegisterSendCmd(nullptr, nullptr);
    g_api.coolerRegisterRecvCmd(nullptr, nullptr);
    EXPECT_EQ(g_api.coolerGetFirmwareVersion(), 0) << "no send callback: 0";
    // The function pointers in g_api lead into the library, so no export is called after this.
    EXPECT_EQ(dlclose(g_api.handle), 0);
}
