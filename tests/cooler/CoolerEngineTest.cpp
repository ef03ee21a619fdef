// The cooler engine in process: the real send and process centres with a
// transport of the test's own, which records what leaves and feeds the
// cooler's answers back through the process centre's packet stream.
#include "CoolerEngineProbe.h"
#include "CoolerTestSupport.h"
#include "Qlc31CommandTable.h"

#include <set>

#include <gtest/gtest.h>

namespace {

// Records every packet; answers nothing by itself.
class ScriptedLink : public IQlc31BleTransport {
public:
    bool SendData(const QByteArray& packet) override
    {
        QMutexLocker lock(&m_mutex);
        m_sent << hexOf(packet);
        return true;
    }
    QStringList Sent()
    {
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }
    int Count() { return Sent().size(); }

private:
    QMutex m_mutex;
    QStringList m_sent;
};

// What the cooler sends, as a 65-byte USB piece.
void Answer(const QByteArray& packet)
{
    CQlc31DataProcessCenter::AddDataToProcessS(packet + QByteArray(65 - packet.size() % 65, '\0'));
}

} // namespace

class CoolerEngineLocal : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApp();
        RegisterQlc31MetaTypes();
        wireCollectors();
    }
    static void TearDownTestSuite()
    {
        CQlc31DataSendCenter::SetBleTransport(nullptr);
        CMissionCenterBase::StopAll();
    }
    void SetUp() override
    {
        link = std::make_shared<ScriptedLink>();
        CQlc31DataSendCenter::SetBleTransport(link);
        CQlc31DataSendCenter::SetConnType(Qlc31ConnBluetooth);
        sender()->SetReplyWaitMs(1000);
        sender()->SetAckWaitMs(1000);
        seen().clear();
    }
    static CQlc31DataSendCenter* sender() { return CQlc31DataSendCenter::GetInstance(); }
    bool WaitSent(int n, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return link->Count() >= n; }, timeoutMs);
    }
    bool WaitReplies(int n, int timeoutMs = 5000)
    {
        return WaitUntil([n] { return seen().get([] { return seen().replies.size(); }) >= n; }, timeoutMs);
    }
    // Nothing more leaves within a grace that is long against the centres'
    // hand-over (a released wait sends its next packet within microseconds).
    bool StaysAt(int n)
    {
        QThread::msleep(50);
        WaitUntil([] { return false; }, 50);
        return link->Count() == n;
    }

    std::shared_ptr<ScriptedLink> link;
};

TEST_F(CoolerEngineLocal, DiscardedFramesAreAcknowledgedWithStatusZero)
{
    // A frame with a wrong sum and a following frame with no transfer open:
    // both are discarded, both acknowledged with status 0.
    QByteArray bad = Qlc31::BuildLongFrame(0xC8, QByteArray(100, 'x'), 0, 2);
    bad[bad.size() - 1] = static_cast<char>(bad.at(bad.size() - 1) + 1);
    Answer(bad);
    Answer(Qlc31::BuildLongFrame(0xC8, QByteArray(100, 'x'), 1, 2));
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(link->Sent(), (QStringList { "A505C80072", "A505C80072" }));
    EXPECT_TRUE(seen().get([] { return seen().readback; }).isEmpty());

    // Accepted frames are acknowledged the same way and complete the readback.
    const QByteArray image(130, 'i');
    for (const QByteArray& frame : Qlc31::BuildLongFrames(0xC8, image)) {
        Answer(frame);
    }
    ASSERT_TRUE(WaitSent(5));
    EXPECT_EQ(link->Sent().mid(2), (QStringList { "A505C80072", "A505C80072", "A505C80072" }));
    ASSERT_TRUE(WaitUntil([] { return !seen().get([] { return seen().readback; }).isEmpty(); }));
    EXPECT_TRUE(seen().get([] { return seen().readback; }) == image);
}

TEST_F(CoolerEngineLocal, OnlyTheAwaitedReplyReleasesAWait)
{
    sender()->SetReplyWaitMs(60000);
    sender()->SetAckWaitMs(60000);
    using S = CQlc31DataSendCenter;
    S::qlc31_get_firmware_version();
    S::qlc31_get_lcd_screen_switch();
    ASSERT_TRUE(WaitSent(1));
    // A heartbeat and the reply of another command arrive as records and
    // release nothing.
    Answer(bytes("A5 07 06 DC 05 01"));
    Answer(bytes("A5 05 C1 01"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_TRUE(StaysAt(1)) << link->Sent().join(' ').toStdString();
    Answer(bytes("A5 06 01 32 2E"));
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(link->Sent().last(), "A504C16A");
    Answer(bytes("A5 05 C1 00"));
    ASSERT_TRUE(WaitReplies(3));

    // A long frame waits for its own acknowledgement, not for any reply.
    S::sendLongPackage(QByteArray(58 * 2, 's'));
    ASSERT_TRUE(WaitSent(3));
    Answer(bytes("A5 05 C1 01"));
    Answer(bytes("A5 05 C4 00"));
    ASSERT_TRUE(WaitReplies(5));
    EXPECT_TRUE(StaysAt(3)) << link->Sent().join(' ').toStdString();
    Answer(bytes("A5 05 C6 00"));
    ASSERT_TRUE(WaitSent(4));
    Answer(bytes("A5 05 C6 00"));
    ASSERT_TRUE(WaitUntil([] { return seen().get([] { return seen().done; }) == 1; }));
}

TEST(CoolerCommandTable, OneRowPerMissionTypeAndOneReceiverPerCommand)
{
    int count = 0;
    const Qlc31::CommandEntry* entries = Qlc31::CommandEntries(count);
    int missions = 0;
    std::set<int> emitters;
    for (int i = 0; i < count; ++i) {
        const Qlc31::CommandEntry& e = entries[i];
        if (e.missionType >= 0) {
            ++missions;
            EXPECT_EQ(Qlc31::MissionEntry(e.missionType), &e) << e.scope;
            EXPECT_EQ(e.kind == Qlc31::CommandEntry::NotSent || e.kind == Qlc31::CommandEntry::LongTransfer,
                e.build == nullptr)
                << e.scope;
            if (e.build != nullptr && e.command != 0) {
                EXPECT_EQ(e.reply, !Qlc31::CommandHasNoReply(e.command)) << e.scope;
            }
        }
        if (e.emitReply != nullptr) {
            EXPECT_TRUE(emitters.insert(e.command).second) << e.scope;
        }
    }
    EXPECT_EQ(missions, Qlc31Mission_SendLongPacketReply + 1);
    EXPECT_EQ(Qlc31::MissionEntry(missions), nullptr);
    EXPECT_EQ(Qlc31::MissionEntry(-1), nullptr);
    // One per packet signal of the process centre, the heartbeat among them.
    EXPECT_EQ(emitters.size(), 21u);
}
