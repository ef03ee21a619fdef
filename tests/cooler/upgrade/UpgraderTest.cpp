// The firmware upgrader with the real upgrade library against the simulated
// cooler: entering the upgrade mode by the cooler's 0x05 command, the burn with
// its progress, the new version on the cooler's return, and every failure code.
#include "../engine/CoolerSim.h"
#include "JlFirmwareUpgrade.h"
#include "JlUfwUpgrader.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "USBNetworkCenter.h"
#include "UfwImage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the upgrader reported, from its worker thread.
struct Outcome {
    // Guards both vectors: the callbacks write from the worker thread while the test thread polls
    // them.
    std::mutex mutex;
    std::vector<int> progress;
    std::vector<int> results;

    // Both callbacks are static because StartUpgrade takes plain function pointers. The Outcome
    // comes back through `user`, so it has to outlive any callback that may still come.
    static void OnProgress(int value, void* user)
    {
        auto* o = static_cast<Outcome*>(user);
        std::lock_guard<std::mutex> lock(o->mutex);
        o->progress.push_back(value);
    }
    static void OnResult(int value, void* user)
    {
        auto* o = static_cast<Outcome*>(user);
        std::lock_guard<std::mutex> lock(o->mutex);
        o->results.push_back(value);
    }
    // Returns a copy made under the lock, so a test can compare it while the worker goes on
    // adding. The mutex is not recursive: don't call this with it held.
    std::vector<int> Results()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }
    std::vector<int> Progress()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return progress;
    }
    // Ends at the first code received. A test that wants exactly one code compares the whole
    // vector afterwards, where a second one would show.
    bool WaitResult(int timeoutMs = 20000)
    {
        return WaitUntil([this] { return !Results().empty(); }, timeoutMs);
    }
};

QString library()
{
    return QStringLiteral(KG_PROGRAM_DIR "/libjl_firmware_upgrade_x86.so");
}

class Upgrade : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApp(); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The worker can outlive its upgrader and only one upgrade may run in the process, so a worker
    // left over from one test would make the next test's StartUpgrade fail. This also runs before
    // `dir` is deleted, while the worker may still need the image.
    void TearDown() override { EXPECT_TRUE(JlUfwUpgrader::WaitForIdle(20000)); }

    // Returns the path of the written file. The QFile destructor flushes and closes it on return,
    // so the bytes are complete before an upgrader opens it. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::string writeImage(const std::string& name, const std::string& bytes)
    {
        const QString path = dir.path() + "/" + QString::fromStdString(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    // The version goes into both the file name and the header, so images of two versions lie side
    // by side, while a second call with the same version rewrites the same file.
    std::string goodImage(const std::string& version = "2.0.0")
    {
        return writeImage("cooler-" + version + ".ufw", BuildUfwImage("QLC31", "E2B7", version, payload));
    }

    QTemporaryDir dir;
    // 3000 filler bytes and 8 letters, 3008 bytes in all.
    std::string payload = std::string(3000, '\x5a') + "firmware";
};

} // namespace

TEST(UfwImage, ParseTable)
{
    const std::string good = BuildUfwImage("QLC31", "E2B7", "1.2.3", "payload");
    UfwImageInfo info;
    ASSERT_TRUE(ParseUfwImage(reinterpret_cast<const uint8_t*>(good.data()), good.size(), info));
    EXPECT_EQ(info.pid, "QLC31");
    EXPECT_EQ(info.vid, "E2B7");
    EXPECT_EQ(info.version, "1.2.3");
    EXPECT_EQ(info.payloadLength, 7u);

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Changes one bit in a copy of the good image. XOR with 1 alters any byte, for example 'p'
    // (0x70) becomes 0x71, so each flipped case really differs from the image accepted above.
    auto flip = [&](size_t at) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ 0x01);
        return b;
    };
    // The flips and cuts depend on the header layout: 0, 9 and 46 must stay inside the header and
    // 50 inside the payload. If the layout moves, a case may still be refused, but no longer for
    // the reason in its name. The 16-character version is one over the longest accepted, 15.
    const std::vector<Case> bad = {
        { "empty", "" },
        { "header only part", good.substr(0, 47) },
        { "magic", flip(0) },
        { "header check", flip(46) },
        { "pid changed", flip(9) },
        { "payload changed", flip(50) },
        { "payload cut", good.substr(0, good.size() - 1) },
        { "payload longer", good + "x" },
        { "no version", BuildUfwImage("QLC31", "E2B7", "", "p") },
        { "version of 16", BuildUfwImage("QLC31", "E2B7", "1234567890123456", "p") },
        { "no pid", BuildUfwImage("", "E2B7", "1", "p") },
        { "no payload", BuildUfwImage("QLC31", "E2B7", "1.2.3", "") },
    };
    // `info` still holds the values of the good parse, so only the return value is checked here.
    for (const Case& c : bad) {
        EXPECT_FALSE(ParseUfwImage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), info)) << c.name;
    }
}

TEST_F(Upgrade, FromBootModeToTheNewVersion)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(sim.Control("heartbeat 0"), "ok");
    ASSERT_EQ(sim.Control("firmware 1.0.0"), "ok");
    ASSERT_EQ(sim.Control("burntime 400"), "ok");
    RegisterQlc31MetaTypes();
    ASSERT_TRUE(CUSBNetworkCenter::InitUSB());
    ASSERT_TRUE(CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001));
    CQlc31DataSendCenter::SetConnType(Qlc31ConnUsb);

    // Shared by the two slots below and the test thread, hence the mutex around each access.
    std::mutex mutex;
    QStringList versions;
    int bootReplies = 0;
    auto* processCentre = CQlc31DataProcessCenter::GetInstance();
    // With a direct connection the slot runs at once in the emitting thread, so replies are
    // recorded without an event loop turning in the test thread.
    QObject::connect(
        processCentre, &CQlc31DataProcessCenter::signal_get_firmware_version, processCentre,
        [&](structQlc31GetFirmwareVersionResponse r) {
            std::lock_guard<std::mutex> lock(mutex);
            versions << r.strFirmwareVersion;
        },
        Qt::DirectConnection);
    QObject::connect(
        processCentre, &CQlc31DataProcessCenter::signal_enter_boot_mode, processCentre,
        [&](structQlc31EnterBootModeResponse) {
            std::lock_guard<std::mutex> lock(mutex);
            ++bootReplies;
        },
        Qt::DirectConnection);
    // Gives an empty string until the first reply, because last() must not be called on an empty
    // list. After the burn it still gives 1.0.0 until a new reply arrives, so the wait for 2.0.0
    // cannot succeed on old data.
    auto lastVersion = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return versions.isEmpty() ? QString() : versions.last();
    };

    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_firmware_version());
    ASSERT_TRUE(WaitUntil([&] { return lastVersion() == "1.0.0"; }));

    // The cooler's own command sends it into its upgrade mode: it leaves USB
    // and shows up as a drive.
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_enter_boot_mode());
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return bootReplies == 1;
    }));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(QString::fromStdString(sim.Dir()) + "/drives/D/DEVICE.INF"); }));
    // The cooler has already left USB. Dropping this connection lets the ConnectDeviceS after the
    // burn open a new one.
    CUSBNetworkCenter::DisconnectDeviceS();

    Outcome outcome;
    JlUfwUpgrader upgrader(library(), 5, 10000);
    ASSERT_TRUE(upgrader.StartUpgrade(goodImage("2.0.0"), &Outcome::OnProgress, &Outcome::OnResult, &outcome));
    ASSERT_TRUE(outcome.WaitResult());
    // Comparing the whole vector also proves that no second code was reported.
    EXPECT_EQ(outcome.Results(), std::vector<int> { JlUfwUpgrader::kCodeFinished });
    const std::vector<int> progress = outcome.Progress();
    // At least one value has to come between the first and the last. Repeats are allowed: 0, 40,
    // 40, 100 passes, while 0, 60, 40, 100 fails the order check.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The final code comes on its own channel only.
    for (int p : progress) {
        EXPECT_LE(p, 100);
    }

    // The cooler restarts into the new firmware and says so.
    ASSERT_TRUE(WaitUntil([] { return CUSBNetworkCenter::ConnectDeviceS(0xE2B7, 0x7001); }, 20000));
    ASSERT_TRUE(CQlc31DataSendCenter::qlc31_get_firmware_version());
    ASSERT_TRUE(WaitUntil([&] { return lastVersion() == "2.0.0"; })) << lastVersion().toStdString();
    // Asks the simulator itself, so the burn is confirmed apart from what the upgrader and the
    // version reply say.
    EXPECT_NE(sim.Control("get upgrade").find("mode=normal"), std::string::npos);
    EXPECT_NE(sim.Control("get upgrade").find("burns=1"), std::string::npos);

    CUSBNetworkCenter::DisconnectDeviceS();
    CUSBNetworkCenter::ReleaseUSB();
    CMissionCenterBase::StopAll();
}

TEST_F(Upgrade, EachFailureHasItsCode)
{
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    // Switched by the simulator's control channel, so this test needs no USB connection. With a
    // drive present, the last case in the table fails because of its QLC99 id and not for want of
    // a device.
    ASSERT_EQ(sim.Control("upgrademode"), "ok");
    ASSERT_EQ(sim.Control("burntime 50"), "ok");

    struct Case {
        const char* name;
        QString library;
        std::string image;
        int code;
    };
    // This library loads but exports only JL_loadUfwData, and the upgrader reports it with the
    // same code as a library file that is not there.
    QString partial = QStringLiteral(KG_TEST_PARTIAL_LIBRARY);
    // Each case has one thing wrong and the rest good, so the code can come from that fault alone.
    // The image files are written while the table is built, before the first upgrade starts.
    const std::vector<Case> cases = {
        { "no library", dir.path() + "/libnone.so", goodImage(), JlUfwUpgrader::kCodeNoLibrary },
        { "library without every export", partial, goodImage(), JlUfwUpgrader::kCodeNoLibrary },
        { "image missing", library(), (dir.path() + "/missing.ufw").toStdString(), JlUfwUpgrader::kCodeBadImage },
        { "image empty", library(), writeImage("empty.ufw", ""), JlUfwUpgrader::kCodeBadImage },
        { "image refused", library(), writeImage("junk.ufw", std::string(200, 'j')), JlUfwUpgrader::kCodeBadImage },
        { "image without payload", library(), writeImage("bare.ufw", BuildUfwImage("QLC31", "E2B7", "2.0.0", "")),
            JlUfwUpgrader::kCodeBadImage },
        { "no device of the image's ids", library(),
            writeImage("other.ufw", BuildUfwImage("QLC99", "E2B7", "2.0.0", payload)), JlUfwUpgrader::kCodeNoDevice },
    };
    for (const Case& c : cases) {
        Outcome outcome;
        JlUfwUpgrader upgrader(c.library, 1, 300);
        ASSERT_TRUE(upgrader.StartUpgrade(c.image, &Outcome::OnProgress, &Outcome::OnResult, &outcome)) << c.name;
        ASSERT_TRUE(outcome.WaitResult()) << c.name;
        // Once the worker has ended, the comparison below would also catch a late second code, and
        // the process is free for the next case's StartUpgrade.
        ASSERT_TRUE(JlUfwUpgrader::WaitForIdle(5000));
        EXPECT_EQ(outcome.Results(), std::vector<int> { c.code }) << c.name;
        // These failures come before the burn, so not even a progress of 0 is reported.
        EXPECT_TRUE(outcome.Progress().empty()) << c.name;
    }
    EXPECT_NE(sim.Control("get upgrade").find("burns=0"), std::string::npos) << sim.Control("get upgrade");

    // The device refuses the burn: the library's failure.
    ASSERT_EQ(sim.Control("burnfail 7"), "ok");
    {
        Outcome outcome;
        JlUfwUpgrader upgrader(library(), 1, 5000);
        ASSERT_TRUE(upgrader.StartUpgrade(goodImage(), &Outcome::OnProgress, &Outcome::OnResult, &outcome));
        ASSERT_TRUE(outcome.WaitResult());
        EXPECT_EQ(outcome.Results(), std::vector<int> { JlUfwUpgrader::kCodeUpgradeFailed });
    }
    // Still in upgrade mode: a second attempt burns.
    {
        Outcome outcome;
        JlUfwUpgrader upgrader(library(), 1, 5000);
        // Nothing resets burnfail, so it spoils a single burn. Version 3.1 differs from the
        // refused 2.0.0, so the firmware check below can only be met by this attempt.
        ASSERT_TRUE(upgrader.StartUpgrade(goodImage("3.1"), &Outcome::OnProgress, &Outcome::OnResult, &outcome));
        ASSERT_TRUE(outcome.WaitResult());
        EXPECT_EQ(outcome.Results(), std::vector<int> { JlUfwUpgrader::kCodeFinished });
        EXPECT_EQ(outcome.Progress().back(), 100);
    }
    EXPECT_NE(sim.Control("get upgrade").find("firmware=3.1"), std::string::npos);
}

TEST_F(Upgrade, OneUpgradeAtATimeAndNoCallbackAfterTheUpgraderIsGone)
{
    QTemporaryDir simDir;
    qputenv("KESTROVANE_DEVSIM", simDir.path().toUtf8()); // no drives at all
    // Both are declared outside the block so that they outlive the upgraders. A wrong late
    // callback would then be recorded and not write to a dead object.
    Outcome first;
    Outcome second;
    const std::string image = goodImage();
    {
        JlUfwUpgrader a(library(), 20, 60000);
        JlUfwUpgrader b(library(), 20, 60000);
        ASSERT_TRUE(a.StartUpgrade(image, &Outcome::OnProgress, &Outcome::OnResult, &first));
        EXPECT_TRUE(JlUfwUpgrader::IsBusy());
        // Busy anywhere in the process: refused, and never called back.
        EXPECT_FALSE(b.StartUpgrade(image, &Outcome::OnProgress, &Outcome::OnResult, &second));
        // An upgrader refuses a second run of its own as well. `second` is passed so that a run
        // accepted by mistake would show there.
        EXPECT_FALSE(a.StartUpgrade(image, &Outcome::OnProgress, &Outcome::OnResult, &second));
        QThread::msleep(100);
        EXPECT_TRUE(JlUfwUpgrader::IsBusy());
    }
    // a went away while its worker searched: it did not wait, and nothing calls back.
    ASSERT_TRUE(JlUfwUpgrader::WaitForIdle(2000));
    EXPECT_FALSE(JlUfwUpgrader::IsBusy());
    // A search that was called off reports no failure code either.
    EXPECT_TRUE(first.Results().empty());
    EXPECT_TRUE(second.Results().empty());

    // The direct calls of the start-up check.
    JlUfwUpgrader check(library(), 1, 1000);
    EXPECT_TRUE(check.LoadDll());
    EXPECT_TRUE(check.LoadUfw(image));
    EXPECT_FALSE(check.LoadUfw(writeImage("bad.ufw", "not an image")));
    // Only a plain file is read: a pipe, or a link to one, is not waited on;
    // a link to the image (a program folder of links) is read.
    const std::string folder = image.substr(0, image.rfind('/'));
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((folder + "/pipe.ufw").c_str(), 0600), 0);
    EXPECT_FALSE(check.LoadUfw(folder + "/pipe.ufw"));
    ASSERT_EQ(::symlink((folder + "/pipe.ufw").c_str(), (folder + "/to-pipe.ufw").c_str()), 0);
    EXPECT_FALSE(check.LoadUfw(folder + "/to-pipe.ufw"));
    ASSERT_EQ(::symlink(image.c_str(), (folder + "/link.ufw").c_str()), 0);
    EXPECT_TRUE(check.LoadUfw(folder + "/link.ufw"));
    // 0 means no drive was found, as the simulated folder is empty.
    EXPECT_EQ(check.FindDevice(), 0);
    qunsetenv("KESTROVANE_DEVSIM");
}

TEST(UpgradeLibrary, DriveFolderQueries)
{
    QTemporaryDir simDir;
    ASSERT_TRUE(QDir(simDir.path()).mkpath("drives/F"));
    QFile inf(simDir.path() + "/drives/F/DEVICE.INF");
    ASSERT_TRUE(inf.open(QIODevice::WriteOnly));
    // One line ends in CRLF and the other in LF, and vid stands before pid: the reader has to cope
    // with both.
    inf.write("vid=E2B7\r\npid=QLC31LONGNAME99\n");
    inf.close();
    qputenv("KESTROVANE_DEVSIM", simDir.path().toUtf8());
    // The buffers have 28 zeroed bytes but 27 is passed as the size, so the last byte stays a
    // terminator.
    char pid[28] = {};
    char vid[28] = {};
    EXPECT_EQ(JL_queryDevicePidVid('F', pid, 27, vid, 27), 0);
    EXPECT_STREQ(pid, "QLC31LONGNAM"); // 12 characters at most
    EXPECT_STREQ(vid, "E2B7");
    EXPECT_NE(JL_queryDevicePidVid('G', pid, 27, vid, 27), 0);
    // Drive letters are upper case only: 'f' fails although F exists.
    EXPECT_NE(JL_queryDevicePidVid('f', pid, 27, vid, 27), 0);
    EXPECT_NE(JL_queryDevicePidVid('F', nullptr, 27, vid, 27), 0);
    // Here the full size of 4 is passed, so the text is cut to three characters and its
    // terminator.
    char small[4] = {};
    EXPECT_EQ(JL_queryDeviceDesc('F', small, sizeof small), 0);
    EXPECT_STREQ(small, "QLC");
    // A name added here hides that drive: the query that worked above now fails until the list is
    // cleared.
    EXPECT_EQ(JL_addPcModeName("F"), 0);
    EXPECT_NE(JL_queryDevicePidVid('F', pid, 27, vid, 27), 0);
    EXPECT_EQ(JL_clearPcModeName(), 0);
    EXPECT_EQ(JL_queryDevicePidVidByPath((simDir.path() + "/drives/F").toUtf8().constData(), pid, 27, vid, 27), 0);

    // No result within the wait time: the image is withdrawn.
    const std::string image = BuildUfwImage("QLC31", "E2B7", "9", "x");
    ASSERT_EQ(JL_loadUfwData(reinterpret_cast<const unsigned char*>(image.data()), static_cast<int>(image.size())), 0);
    // The wait time is kept in the library between calls, so it is set back to 120000 below. No
    // simulator runs here to take the image, so only this limit ends the call.
    ASSERT_EQ(JL_setPcModeWaitTime(200), 0);
    EXPECT_EQ(JL_upgradeDevice('F', 0, 1, nullptr), JL_ERR_TIMEOUT);
    EXPECT_FALSE(QFile::exists(simDir.path() + "/drives/F/FIRMWARE.UFW"));
    EXPECT_EQ(JL_setPcModeWaitTime(120000), 0);
    EXPECT_EQ(JL_upgradeDevice('Q', 0, 1, nullptr), JL_ERR_NO_DEVICE);
    EXPECT_NE(JL_loadUfwData(reinterpret_cast<const unsigned char*>("x"), 1), 0);
    // After a refused load no image is held: the valid one loaded earlier is not used in its
    // place.
    EXPECT_EQ(JL_upgradeDevice('F', 0, 1, nullptr), JL_ERR_NO_IMAGE);
    qunsetenv("KESTROVANE_DEVSIM");
}

TEST(UpgradeLibrary, ACoolerThatLeavesDuringTheBurnIsReportedAtOnce)
{
    EnsureApp();
    CoolerSim sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(sim.Control("burntime 600000"), "ok"); // still burning when it goes
    ASSERT_EQ(sim.Control("upgrademode"), "ok");
    const QString drive = QString::fromStdString(sim.Dir()) + "/drives/D";
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(drive + "/DEVICE.INF"); }));
    const std::string image = BuildUfwImage("QLC31", "E2B7", "2.0.0", std::string(3000, 'x'));
    ASSERT_EQ(JL_loadUfwData(reinterpret_cast<const unsigned char*>(image.data()), static_cast<int>(image.size())), 0);
    // Far above the 3000 ms allowed below, so a call that merely waited out its time would fail
    // the test.
    ASSERT_EQ(JL_setPcModeWaitTime(20000), 0);

    std::atomic<int> result { 1 };
    std::atomic<bool> done { false };
    QElapsedTimer sinceLeft;
    // The call blocks until the burn ends, so it needs its own thread. Up to the join only EXPECT
    // is used: an ASSERT would return with the thread still joinable, and its destructor would end
    // the whole process.
    std::thread burn([&] {
        result = JL_upgradeDevice('D', 0, 1, nullptr);
        // Set after `result`, so whoever sees `done` also sees the final code.
        done = true;
    });
    // The cooler takes the image and starts burning; then its drive goes away.
    EXPECT_TRUE(
        WaitUntil([&] { return QFile::exists(drive + "/PROGRESS") && !QFile::exists(drive + "/FIRMWARE.UFW"); }));
    RemoveTree(drive.toStdString());
    // Started after the removal, so only the time taken to notice the loss is measured.
    sinceLeft.start();
    // Longer than the 20000 ms wait time, so a late report still arrives and fails the time check
    // with its message.
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 30000));
    const qint64 reportedAfterMs = sinceLeft.elapsed();
    burn.join();
    EXPECT_EQ(result, JL_ERR_LOST);
    EXPECT_LT(reportedAfterMs, 3000) << "reported when the drive went, not at the end of the wait";
    EXPECT_EQ(JL_setPcModeWaitTime(120000), 0);
}
