// The access centre against the real libPointerwire.so and the simulated mouse:
// open, requests in queue order each with its own reply, time-outs with short
// waits, reports the mouse sends on its own during a wait, late replies.
#include "DevsimClient.h"
#include "DllPointerwireQT.h"
#include "DllQuillbookQT.h"
#include "MouseTestSupport.h"
#include "TYK44AccessCenter.h"
#include "TraceLog.h"
#include "TraceLogFiles.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// The two rows differ only in their second number, 0x0253 and 0x0304. With this list the suite
// expects a single opened device, whose i_product_id is 0x0253, so the second row stands for a
// product that is absent.
const structDevicesOpenRow kRows[2]
    = { { 0x369B, 0x0253, 0xFFA0, 0x0002, 0xA1, 0xA0 }, { 0x369B, 0x0304, 0xFFA0, 0x0002, 0xA1, 0xA0 } };

// One record serves all the signals: kind tells which handler filled it, and fields that handler
// does not set keep their defaults. An ok of false therefore means failure only for kinds whose
// signal carries a flag.
struct Completion {
    bool ok = false;
    QString kind;
    struct_set_vendor_defined_JsonInfo vendor;
    struct_get_tlv_JsonInfo tlv;
    struct_get_device_info_JsonInfo info;
    struct_devices_open_JsonInfo open;
    QString text;
    int count = 0;
    // Counted from the start of m_clock in MakeCentre, not from the moment the request was queued.
    // A test that needs the length of one request has to subtract a start reading of its own.
    qint64 atMs = 0;
};

// The simulator process is shared by the suite, while each test builds its own centre with
// MakeCentre. A helper queues a mission and returns its id, the centre's signal is handled on the
// test thread and stored in m_done, and Done waits for that entry to appear. Results may be read
// only after Done has succeeded, because indexing m_done with an unknown id creates an empty
// record.
class AccessCenter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureCoreApplication();
        s_dir = MakeTempDir("mouseaccess");
        s_sim = new DevsimProcess();
        ASSERT_TRUE(s_sim->Start(s_dir + "/sim", { "--mouse" }));
        // The variable and the working directory are both set before InitData, so the library
        // finds them in place when it is loaded.
        setenv("KESTROVANE_DEVSIM", (s_dir + "/sim").c_str(), 1);
        ASSERT_EQ(chdir(s_dir.c_str()), 0); // Pointerwire's log folder lands here
        QString error;
        ASSERT_TRUE(CDll_Pointerwire_QT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        // The simulator works in a folder below s_dir, so it is stopped before the tree is
        // removed.
        s_sim->Stop();
        delete s_sim;
        RemoveTree(s_dir);
        s_sim = nullptr;
    }

    void SetUp() override
    {
        // Delay and drop settings live in the shared simulator and outlast a test, so both are
        // cleared here. A drop that the previous test never used up would otherwise swallow a
        // reply in this one.
        Control("mouse delay 0");
        Control("mouse drop 0");
    }
    // Members are destroyed in reverse order, m_order and m_done before m_centre. Resetting here
    // ends the centre while the containers its handlers fill still exist.
    void TearDown() override { m_centre.reset(); }

    // A centre of our own with short waits; its completions are recorded on
    // this thread.
    void MakeCentre(int replyWaitMs)
    {
        // The second argument is the open pause, which AccessCenterStop sets to 60000. Zero keeps
        // it out of the timings measured here.
        m_centre = std::make_unique<CTYK44AccessCenter>(replyWaitMs, 0);
        m_clock.start();
        auto* c = m_centre.get();
        // Each handler holds its own copy of this lambda, so it outlives MakeCentre. If an id
        // completed twice, m_done would keep just the later record, but m_order would list both
        // and so give the repeat away.
        auto add = [this](const QString& id, Completion comp) {
            comp.atMs = m_clock.elapsed();
            m_order << id;
            m_done[id] = comp;
        };
        // With m_receiver as context, a signal emitted on another thread is queued to this one and
        // handled when events are processed here. That is why m_done and m_order need no lock, and
        // why nothing is recorded during a plain msleep.
        QObject::connect(c, &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, &m_receiver,
            [add](QString id, struct_set_vendor_defined_JsonInfo info, bool ok) {
                Completion comp;
                comp.kind = "vendor";
                comp.ok = ok;
                comp.vendor = info;
                add(id, comp);
            });
        // Here the flag comes before the record; the vendor signal above has them the other way
        // round.
        QObject::connect(c, &CTYK44AccessCenter::signal_NoticeComplete_get_tlv, &m_receiver,
            [add](QString id, bool ok, struct_get_tlv_JsonInfo info) {
                Completion comp;
                comp.kind = "tlv";
                comp.ok = ok;
                comp.tlv = info;
                add(id, comp);
            });
        QObject::connect(c, &CTYK44AccessCenter::signal_NoticeComplete_get_device_info, &m_receiver,
            [add](QString id, bool ok, struct_get_device_info_JsonInfo info) {
                Completion comp;
                comp.kind = "info";
                comp.ok = ok;
                comp.info = info;
                add(id, comp);
            });
        // This signal has no success flag, so ok is set to true even when no device was opened.
        // Judge an open by vector_opened_dev_list and string_access_problem.
        QObject::connect(c, &CTYK44AccessCenter::signal_NoticeComplete_devices_open, &m_receiver,
            [add](QString id, struct_devices_open_JsonInfo info) {
                Completion comp;
                comp.kind = "open";
                comp.ok = true;
                comp.open = info;
                add(id, comp);
            });
        QObject::connect(c, &CTYK44AccessCenter::signal_NoticeComplete_get_dll_version, &m_receiver,
            [add](QString id, QString version) {
                Completion comp;
                comp.kind = "version";
                comp.text = version;
                add(id, comp);
            });
        QObject::connect(c, &CTYK44AccessCenter::signal_NoticeComplete_get_opened_dev_count, &m_receiver,
            [add](QString id, int count) {
                Completion comp;
                comp.kind = "count";
                comp.count = count;
                add(id, comp);
            });
        QObject::connect(
            c, &CTYK44AccessCenter::signal_NoticeComplete_set_macro, &m_receiver, [add](QString id, bool ok) {
                Completion comp;
                comp.kind = "macro";
                comp.ok = ok;
                add(id, comp);
            });
    }

    // The id is already in the mission before it is queued, so the caller can wait for it however
    // early the completion comes. EXPECT is used because the ASSERT macros need a function
    // returning void.
    QString Enqueue(const structTYK44AccessCenterMission& m)
    {
        EXPECT_TRUE(m_centre->Enqueue(m));
        return m.strMissionGUID;
    }
    // Read and Write send the same five-byte shape, with the tag third and the last byte free:
    // Read(0x61) gives 01 03 61 03 01. Write with value 0x01 would send exactly the bytes of a
    // Read, so tests use other values.
    QString Read(uint8_t tag)
    {
        const uint8_t frame[] = { 0x01, 0x03, tag, 0x03, 0x01 };
        return Enqueue(CTYK44AccessCenter::set_vendor_definedMission(sizeof frame, frame, 0));
    }
    QString Write(uint8_t tag, uint8_t value)
    {
        const uint8_t frame[] = { 0x01, 0x03, tag, 0x03, value };
        return Enqueue(CTYK44AccessCenter::set_vendor_definedMission(sizeof frame, frame, 0));
    }
    // This limit is separate from the centre's reply wait and must be longer than it if a time-out
    // is to be seen as a completion. Looking up with count avoids inserting an empty record while
    // polling.
    bool Done(const QString& id, int timeoutMs = 10000)
    {
        return WaitUntil([&] { return m_done.count(id) > 0; }, timeoutMs);
    }
    // Returns 0 when no mouse was opened. Callers can go on passing 0 as the device in later
    // missions, which reaches the opened mouse.
    int32_t Open()
    {
        structTYK44AccessCenterMission m;
        EXPECT_TRUE(CTYK44AccessCenter::devices_openMission(kRows, 2, m));
        const QString id = Enqueue(m);
        EXPECT_TRUE(Done(id));
        return CTYK44AccessCenter::CurrentDeviceId();
    }
    std::string Control(const std::string& line) { return s_sim->Control(line); }

    static inline std::string s_dir;
    static inline DevsimProcess* s_sim = nullptr;

    QObject m_receiver;
    std::unique_ptr<CTYK44AccessCenter> m_centre;
    QElapsedTimer m_clock;
    // Kept beside m_done because the map sorts by id and loses the order of completion.
    QStringList m_order;
    std::map<QString, Completion> m_done;
};

} // namespace

TEST_F(AccessCenter, OpensTheMouseAndAnswersEachRequestInOrderWithItsOwnReply)
{
    MakeCentre(1500);
    const QString version
        = Enqueue(CTYK44AccessCenter::PlainMission(CTYK44AccessCenter::eiMissionType_get_dll_version));
    structTYK44AccessCenterMission open;
    ASSERT_TRUE(CTYK44AccessCenter::devices_openMission(kRows, 2, open));
    Enqueue(open);
    ASSERT_TRUE(Done(open.strMissionGUID));
    // Only the open was waited for; the version request was queued ahead of it and must have
    // completed already.
    EXPECT_EQ(m_done[version].text, "0.0.15");
    const auto& list = m_done[open.strMissionGUID].open;
    ASSERT_EQ(list.vector_opened_dev_list.size(), 1u);
    EXPECT_EQ(list.vector_opened_dev_list[0].i_product_id, 0x0253);
    const int32_t device = CTYK44AccessCenter::CurrentDeviceId();
    EXPECT_EQ(device, static_cast<int32_t>(list.vector_opened_dev_list[0].i64_device_id));
    EXPECT_NE(device, 0);
    EXPECT_TRUE(list.string_access_problem.empty());

    // Requests made in one go: each completes, in order, with the reply to it.
    const uint8_t tags[] = { 0x61, 0x41, 0x45, 0x4D, 0x4F, 0x65, 0x63, 0x49 };
    QStringList ids;
    const QString status = Enqueue(CTYK44AccessCenter::get_tlvMission(0));
    for (uint8_t tag : tags) {
        ids << Read(tag);
    }
    const QString info = Enqueue(CTYK44AccessCenter::get_device_infoMission(0));
    const QString count
        = Enqueue(CTYK44AccessCenter::PlainMission(CTYK44AccessCenter::eiMissionType_get_opened_dev_count));
    // Waiting for the last request is enough, since those before it must be finished by then.
    ASSERT_TRUE(Done(count));
    ASSERT_TRUE(m_done[status].ok);
    EXPECT_EQ(m_done[status].tlv.i_wireless_status, 2);
    // A status that timed out also carries wireless status 2, so the two records here are what
    // show that a real reply was parsed.
    EXPECT_EQ(m_done[status].tlv.vector_tlv.size(), 2u);
    for (int i = 0; i < ids.size(); ++i) {
        const Completion& c = m_done[ids[i]];
        ASSERT_TRUE(c.ok) << i;
        ASSERT_EQ(c.vendor.vector_tlv.size(), 1u) << i;
        // Comparing with tags[i] catches replies shifted by one request, which a check of ok alone
        // would let through.
        EXPECT_EQ(c.vendor.vector_tlv[0].Type(), tags[i]) << i;
        EXPECT_EQ(c.vendor.i64_device_id, device);
    }
    EXPECT_TRUE(m_done[info].ok);
    EXPECT_EQ(m_done[info].info.string_battery, "0x64");
    EXPECT_EQ(m_done[count].count, 1);
    // Thirteen ids: version, open and status, the eight reads, then info and count. The comparison
    // also fails on an extra or repeated completion.
    const QStringList expected
        = QStringList { version, open.strMissionGUID, status } + ids + QStringList { info, count };
    EXPECT_EQ(m_order, expected);
}

TEST_F(AccessCenter, AMissingReplyTimesOutWithAnEmptyRecordAndTheNextRequestIsAnswered)
{
    MakeCentre(300);
    Open();
    // A reply received before must not stand in for the missing one.
    const QString before = Write(0x60, 0x05);
    ASSERT_TRUE(Done(before));
    ASSERT_TRUE(m_done[before].ok);
    EXPECT_EQ(Control("mouse drop 1").rfind("ok", 0), 0u);
    const qint64 t0 = m_clock.elapsed();
    const QString lost = Read(0x61);
    ASSERT_TRUE(Done(lost));
    EXPECT_FALSE(m_done[lost].ok);
    EXPECT_TRUE(m_done[lost].vendor.vector_tlv.empty());
    EXPECT_TRUE(m_done[lost].vendor.string_command_id_text.empty());
    // The wait is 300 ms; 10 ms are allowed for timer rounding. t0 is read before the request is
    // queued, so the difference spans the whole wait.
    EXPECT_GE(m_done[lost].atMs - t0, 290);

    const QString lostStatus = Enqueue(CTYK44AccessCenter::get_tlvMission(0));
    Control("mouse drop 1");
    ASSERT_TRUE(Done(lostStatus));
    // (the drop knob may have taken this request or the next; either way one fails)
    const QString next = Read(0x41);
    ASSERT_TRUE(Done(next));
    // One drop was armed for two requests, so exactly one of the flags must be false.
    EXPECT_NE(m_done[lostStatus].ok, m_done[next].ok);
    if (!m_done[lostStatus].ok) {
        EXPECT_EQ(m_done[lostStatus].tlv.i_wireless_status, 2);
        EXPECT_TRUE(m_done[lostStatus].tlv.vector_tlv.empty());
    }
}

TEST_F(AccessCenter, OneLostReplyFailsAtMostTheRequestAfterIt)
{
    MakeCentre(300);
    Open();
    EXPECT_EQ(Control("mouse drop 1").rfind("ok", 0), 0u);
    const QString lost = Read(0x49);
    ASSERT_TRUE(Done(lost));
    EXPECT_FALSE(m_done[lost].ok);
    // The next reply of the same kind cannot be told from the lost one's; it
    // may be taken for it once, never again.
    QStringList reads;
    // Each read is finished before the next is queued. The result of reads[0] is left unchecked
    // because it may pay for the lost reply; from reads[1] on, failure is not accepted.
    for (int i = 0; i < 4; ++i) {
        reads << Read(0x49);
        ASSERT_TRUE(Done(reads.last()));
    }
    EXPECT_TRUE(m_done[reads[1]].ok);
    EXPECT_TRUE(m_done[reads[2]].ok);
    EXPECT_TRUE(m_done[reads[3]].ok);
}

TEST_F(AccessCenter, ADeviceThatIsNotOpenFailsAtOnce)
{
    // The reply wait is longer than the 10 seconds Done allows, so a mission that waited for a
    // reply would fail at Done.
    MakeCentre(20000);
    Open();
    const QString id = Enqueue(CTYK44AccessCenter::get_tlvMission(0x7777));
    ASSERT_TRUE(Done(id));
    EXPECT_FALSE(m_done[id].ok);
    EXPECT_LT(m_done[id].atMs, 10000); // refused by the library: nothing to wait for
}

TEST_F(AccessCenter, ReportsTheMouseSendsOnItsOwnDoNotCompleteAWaitingMission)
{
    MakeCentre(3000);
    const int32_t device = Open();
    ASSERT_NE(device, 0);
    // Set after Open, so that only the read is delayed.
    Control("mouse delay 400");
    const QString id = Read(0x61);
    // Gives the read time to go out, leaving about 300 of the 400 ms for the two reports to arrive
    // ahead of the reply.
    QThread::msleep(100);
    // A key report and a vendor record of another tag arrive during the wait.
    EXPECT_EQ(Control("mouse send A151010000").rfind("ok", 0), 0u);
    // After A1DF come 01 03 41 03 04, the shape of a Read frame with tag 0x41, while the mission
    // waits for 0x61.
    EXPECT_EQ(Control("mouse send A1DF0103410304").rfind("ok", 0), 0u);
    ASSERT_TRUE(Done(id));
    ASSERT_TRUE(m_done[id].ok);
    ASSERT_EQ(m_done[id].vendor.vector_tlv.size(), 1u);
    EXPECT_EQ(m_done[id].vendor.vector_tlv[0].Type(), 0x61);
    EXPECT_GE(m_done[id].atMs, 390);
}

TEST_F(AccessCenter, ALateReplyNeverCompletesAnotherMission)
{
    MakeCentre(400);
    Open();
    // The first write's answer comes after its wait; the second write of the
    // same tag must get its own answer (the value it wrote), not the first's.
    Control("mouse delay 700");
    // The answer is due at about 700 ms and the wait ends at 400, so it arrives some 300 ms after
    // this mission has failed.
    const QString first = Write(0x4E, 0x05); // debounce, a one-byte record the mouse takes as written
    ASSERT_TRUE(Done(first));
    EXPECT_FALSE(m_done[first].ok);
    Control("mouse delay 0");
    const QString second = Write(0x4E, 0x0A);
    ASSERT_TRUE(Done(second));
    ASSERT_TRUE(m_done[second].ok);
    ASSERT_EQ(m_done[second].vendor.vector_tlv.size(), 1u);
    // Both writes use tag 0x4E, so only the value tells their answers apart: 0x05 here would mean
    // the first one's answer was taken.
    EXPECT_EQ(m_done[second].vendor.vector_tlv[0].arrayData[2], 0x0A);

    // A late answer of another kind is passed over too.
    Control("mouse delay 700");
    const QString status = Enqueue(CTYK44AccessCenter::get_tlvMission(0));
    ASSERT_TRUE(Done(status));
    EXPECT_FALSE(m_done[status].ok);
    Control("mouse delay 0");
    const QString read = Read(0x41);
    ASSERT_TRUE(Done(read));
    ASSERT_TRUE(m_done[read].ok);
    EXPECT_EQ(m_done[read].vendor.vector_tlv.at(0).Type(), 0x41);
}

// The temperature read is the poll repeated every few seconds: neither the
// request nor its reply (which arrives on the library's reader thread) may wake
// the log writer of an idle program; any other read is traced.
TEST_F(AccessCenter, TheTemperaturePollWritesNoTraceLines)
{
    QTemporaryDir logs;
    QString error;
    ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
    SetTraceLogFilePath((logs.path() + "/KestrovaneGearhold.log").toLocal8Bit());
    const auto logText = [&logs] { return FlushedTraceLogText(logs.path()); };
    MakeCentre(1500);
    Open();
    // Taken after Open, so the lines written by opening are not counted against the polls.
    const QByteArray before = logText();
    for (int i = 0; i < 12; ++i) {
        const QString poll = Read(0x61);
        ASSERT_TRUE(Done(poll));
        // Without this check, a poll that never reached the mouse would also leave the log
        // unchanged.
        EXPECT_TRUE(m_done[poll].ok);
    }
    const QByteArray afterPolls = logText();
    EXPECT_EQ(afterPolls.size(), before.size()) << afterPolls.mid(before.size()).toStdString();
    // A read of another tag must leave a trace, which proves that logging was working while the
    // polls stayed silent.
    const QString other = Read(0x41);
    ASSERT_TRUE(Done(other));
    // The reply's line follows the reply, written on the reader thread after
    // the waiting read was woken.
    EXPECT_TRUE(WaitUntil([&] { return logText().mid(afterPolls.size()).contains("m_strJson_Callback"); }));
    // The log path is changed while the temporary folder still exists; the folder is removed when
    // the test returns.
    SetTraceLogFilePath(QByteArray());
}

TEST_F(AccessCenter, StoppingCutsAReplyWaitShort)
{
    MakeCentre(60000);
    Open();
    Control("mouse delay 1500");
    Read(0x61);
    QThread::msleep(100);
    QElapsedTimer t;
    t.start();
    m_centre.reset();
    // Sitting out the reply wait would take 60 seconds, so a limit of 3 leaves ample room for a
    // slow machine.
    EXPECT_LT(t.elapsed(), 3000);
    Control("mouse delay 0");
    QThread::msleep(1600); // the held answer goes out before the next test
}

TEST_F(AccessCenter, MacroChunksAreAnswered)
{
    MakeCentre(1500);
    Open();
    // Eight hex digits make four bytes, matching the 4 passed before the text.
    const QString id = Enqueue(CTYK44AccessCenter::set_macroMission(2, 0, 4, "0A0B0C0D", 0));
    ASSERT_TRUE(Done(id));
    EXPECT_TRUE(m_done[id].ok);
}

TEST_F(AccessCenter, AMousePresentButNotOpenableIsReportedWithTheReason)
{
    MakeCentre(500);
    // Stand a node that cannot be opened in for the mouse's interfaces.
    Control("mouse unplug");
    // The name carries 369B and 0253 from the first row, so the open takes this file for a wanted
    // mouse. It is an empty plain file with nothing listening behind it, hence the refused
    // connection expected below.
    const std::string fake = s_dir + "/sim/0003:369B:0253.00FF.hidraw";
    FILE* f = std::fopen(fake.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    structTYK44AccessCenterMission open;
    ASSERT_TRUE(CTYK44AccessCenter::devices_openMission(kRows, 2, open));
    Enqueue(open);
    ASSERT_TRUE(Done(open.strMissionGUID));
    const auto& info = m_done[open.strMissionGUID].open;
    EXPECT_TRUE(info.vector_opened_dev_list.empty());
    EXPECT_NE(info.string_access_problem.find("0003:369B:0253.00FF.hidraw: Connection refused"), std::string::npos)
        << info.string_access_problem;
    // The current device is static and shared by all centres, so an id left by an earlier test
    // must not survive a failed open.
    EXPECT_EQ(CTYK44AccessCenter::CurrentDeviceId(), 0);
    std::remove(fake.c_str());
    Control("mouse plug");
}

// Uses no fixture and so no simulator of its own: the centre is destroyed while its 60-second open
// pause is still running. The 100 ms sleep lets the mission get as far as that pause.
TEST(AccessCenterStop, StoppingCutsTheOpenPauseShort)
{
    EnsureCoreApplication();
    auto centre = std::make_unique<CTYK44AccessCenter>(60000, 60000);
    structTYK44AccessCenterMission mission;
    ASSERT_TRUE(CTYK44AccessCenter::devices_openMission(kRows, 2, mission));
    centre->Enqueue(mission);
    QThread::msleep(100);
    QElapsedTimer t;
    t.start();
    centre.reset();
    EXPECT_LT(t.elapsed(), 3000);
}
