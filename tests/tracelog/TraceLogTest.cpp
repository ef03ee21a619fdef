// The trace log through the real libQuillbook.so loaded by name.
#include "TraceLog.h"
#include "DllQuillbookQT.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Reads the log without flushing, so lines the library still holds are absent. The timing test
// needs exactly that view; other tests go through readLines.
QStringList readLinesAsWritten(const QString& folder)
{
    QStringList lines;
    const auto files = QDir(folder).entryInfoList({ "*.data" }, QDir::Files, QDir::Name);
    for (const auto& fi : files) {
        QFile f(fi.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) {
            // The search for "] " starts just after the first ']', so it finds the end of the
            // second bracket pair. In "[t][7] ----A Enter" those are positions 2 and 5, and mid(7)
            // leaves "----A Enter"; brackets later in the message are untouched.
            for (const auto& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
                // Strip the "[time][tid] " prefix the library adds.
                lines << l.mid(l.indexOf("] ", l.indexOf(']') + 1) + 2);
            }
        }
    }
    return lines;
}

QStringList readLines(const QString& folder)
{
    FlushTraceLog();
    return readLinesAsWritten(folder);
}

// Gives each test its own log folder, while the library binding is a process-wide singleton. A
// fatal failure in SetUp keeps the test body from running.
class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QString error;
        // Binding happens before every test because MissingLibraryLeavesLoggingOffAndSaysWhy
        // resets the shared instance and leaves it without a library.
        ASSERT_TRUE(CDllQuillbookQT::Instance().InitData(error, KG_PROGRAM_DIR)) << error.toStdString();
        logDir = tmp.path() + "/Log.KestrovaneGearhold";
        SetTraceLogFilePath((logDir + "/KestrovaneGearhold.log").toLocal8Bit());
    }
    // Runs before the members are destroyed, so the log no longer points into tmp when that folder
    // is removed.
    void TearDown() override { SetTraceLogFilePath(QByteArray()); }

    QTemporaryDir tmp;
    QString logDir;
};

void inner()
{
    CTraceScope scope("Inner");
    WriteTraceLog("value %d%%", 5);
}

} // namespace

TEST_F(TraceLogTest, ScopesIndentPerDepthAndFormattingIsNotRepeated)
{
    {
        CTraceScope scope("Outer::Run");
        inner();
        // The percent sign sits in the argument, so a second formatting pass over the finished
        // text would spoil it. The expected line also has no dashes: unlike WriteTraceLog, this
        // call does not indent.
        WriteLogFormat("raw %s", "100% done");
        // Empty text is refused and leaves no line, which is why nothing stands for it in the
        // expected list.
        EXPECT_FALSE(WriteLogText(QString()));
        WriteLogText(QStringLiteral("中文 %s %d"));
    }
    // Still alive when the log is read, so only its "Created" line can appear. The outer scope has
    // closed by then, which puts it back at four dashes.
    CTraceScope life("Object", CTraceScope::Lifetime);
    const QStringList expected { "----Outer::Run Enter", "--------Inner Enter", "--------value 5%",
        "--------Inner Exit", "raw 100% done", "中文 %s %d", "----Outer::Run Exit", "----Object Created" };
    EXPECT_EQ(readLines(logDir), expected);
    // Reading the lines above has already shown that the folder exists, so the empty permission
    // set here means it is private and not merely missing.
    EXPECT_EQ(QFile(logDir).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(TraceLogTest, ThreadsKeepTheirOwnDepth)
{
    auto work = [](const char* name) {
        for (int i = 0; i < 200; ++i) {
            CTraceScope a(name);
            CTraceScope b(name);
        }
    };
    std::thread t1(work, "A");
    std::thread t2(work, "B");
    t1.join();
    t2.join();
    const QStringList lines = readLines(logDir);
    // Two threads, 200 rounds, two scopes each with an Enter and an Exit line: 1600 lines, none
    // lost. The order is left unchecked because the threads interleave; a depth shared between
    // them would show as lines with more than eight dashes.
    ASSERT_EQ(lines.size(), 2 * 200 * 4);
    for (const auto& l : lines) {
        EXPECT_TRUE(l == "----A Enter" || l == "--------A Enter" || l == "--------A Exit" || l == "----A Exit"
            || l == "----B Enter" || l == "--------B Enter" || l == "--------B Exit" || l == "----B Exit")
            << l.toStdString();
    }
}

TEST_F(TraceLogTest, AQuietThreadWritesNothingAndKeepsItsDepth)
{
    std::thread other;
    {
        CTraceScope outer("Outer");
        {
            CTraceQuiet quiet;
            {
                CTraceQuiet nested;
                inner();
            }
            inner(); // still quiet after the nested guard ends
            WriteLogFormat("raw %d", 1);
            WriteLogText(QStringLiteral("text"));
            EXPECT_FALSE(TraceLogEnabled());
            // Started while this thread is quiet, yet its line is expected, and without dashes:
            // both the quiet state and the depth belong to a thread.
            other = std::thread([] { WriteTraceLog("other thread"); });
            other.join();
        }
        EXPECT_TRUE(TraceLogEnabled());
        // Four dashes are expected here, as directly inside Outer, so the scopes entered and left
        // in silence must balance.
        WriteTraceLog("loud again");
    }
    const QStringList expected { "----Outer Enter", "other thread", "----loud again", "----Outer Exit" };
    EXPECT_EQ(readLines(logDir), expected);
}

TEST_F(TraceLogTest, HeldLinesReachTheFileOnTheirOwnWithinAMoment)
{
    for (int i = 0; i < 3; ++i) {
        WriteTraceLog("held %d", i);
    }
    QStringList lines;
    // Polls for up to three seconds without ever flushing; calling readLines here would write the
    // lines out and prove nothing.
    for (int waited = 0; waited < 3000 && lines.size() < 3; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = readLinesAsWritten(logDir);
    }
    EXPECT_EQ(lines, (QStringList { "held 0", "held 1", "held 2" }));
}

TEST(TraceLogBinding, MissingLibraryLeavesLoggingOffAndSaysWhy)
{
    QTemporaryDir empty;
    // An earlier test may have bound the real library in this process; without the reset the
    // failed load could not be observed.
    CDllQuillbookQT::Instance().Reset();
    QString error;
    EXPECT_FALSE(CDllQuillbookQT::Instance().InitData(error, empty.path()));
    EXPECT_EQ(error, "m_QLibrary.load(libQuillbook.so) failed!\r\nCDllQuillbookQT::InitDataDll");
    EXPECT_FALSE(TraceLogEnabled());
    EXPECT_FALSE(CDllQuillbookQT::Instance().WriteLogLPCSTR("/tmp/x.log", "dropped"));
}

// What fn writes on standard error.
std::string StandardErrorOf(const std::function<void()>& fn, const QString& file)
{
    // Redirects the descriptor itself, so output is caught however it is written. The duplicate
    // keeps the real standard error to put back before the file is read.
    const int saved = dup(STDERR_FILENO);
    const int to = open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(to, STDERR_FILENO);
    close(to);
    fn();
    dup2(saved, STDERR_FILENO);
    close(saved);
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The log folder lies in the user's state folder, never in the temporary
// folder; it is made private, and a folder of ours that is not the user's own
// leaves the log off (an empty name) rather than leading elsewhere: said once
// on standard error, naming the folder and why.
TEST(TraceLogFolder, InTheUsersStateFolderOrNone)
{
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The expected paths are compared as text, so links in the temporary path are resolved first.
    const QString real = QDir(tmp.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(real + "/tmp"));
    qputenv("TMPDIR", (real + "/tmp").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (real + "/state").toLocal8Bit());
    EXPECT_EQ(TraceLogFolder(), real + "/state/KestrovaneGearhold/Logs");
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile(real + "/state/KestrovaneGearhold/Logs").permissions() & others, QFile::Permissions());
    EXPECT_TRUE(QDir(real + "/tmp").isEmpty());
    // A link where the logs go: no log at all.
    ASSERT_TRUE(QDir(real + "/state/KestrovaneGearhold/Logs").removeRecursively());
    // The link leads to an existing folder, so following it would work; the refusal must come from
    // noticing the link.
    ASSERT_TRUE(QFile::link(real + "/tmp", real + "/state/KestrovaneGearhold/Logs"));
    const std::string said = StandardErrorOf([] { EXPECT_EQ(TraceLogFolder(), QString()); }, real + "/said.txt");
    EXPECT_NE(said.find((real + "/state/KestrovaneGearhold/Logs").toStdString() + " is a link: nothing is logged\n"),
        std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The second refusal in the same process is silent, though the name is still empty.
    EXPECT_EQ(StandardErrorOf([] { EXPECT_EQ(TraceLogFolder(), QString()); }, real + "/again.txt"), "");
    for (const auto& [name, saved] : { std::pair { "XDG_STATE_HOME", savedState }, std::pair { "TMPDIR", savedTmp } }) {
        // A null value means the variable was not set at all, which differs from set but empty, so
        // it is removed again.
        if (saved.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, saved);
        }
    }
}

// The limiter on a clock driven by hand: exactly kTraceRepeatLimit lines of a
// site within a second, the rest counted; the summary only once that second
// is over; other sites and the next second are not held back.
TEST(TraceRepeatLimiter, LetsTheLimitThroughAndSummarisesOnceItsSecondIsOver)
{
    CRepeatLimiter limiter;
    std::vector<QByteArray> summaries;
    // Only the addresses matter: each variable stands for one site.
    static const char a = 0;
    static const char b = 0;
    int admitted = 0;
    // One call more than the limit, at times from 0 to 9 ms, so all fall in one window and just
    // the last is refused.
    for (int i = 0; i < kTraceRepeatLimit + 1; ++i) {
        admitted += limiter.Admit(&a, 0, "line " + QByteArray::number(i), i % 10, summaries) ? 1 : 0;
    }
    EXPECT_EQ(admitted, kTraceRepeatLimit);
    EXPECT_TRUE(limiter.Admit(&b, 0, "other", 10, summaries));
    EXPECT_TRUE(limiter.Admit(&a, 1, "same place, other line", 10, summaries));
    // The second refusal, in the window's last millisecond. The summary therefore counts 2 and
    // quotes this latest text, not the first one refused.
    EXPECT_FALSE(limiter.Admit(&a, 0, "line last", kTraceRepeatWindowMs - 1, summaries));
    limiter.TryCollect(kTraceRepeatWindowMs - 1, summaries);
    EXPECT_TRUE(summaries.empty()) << "a summary before its second is over";

    limiter.TryCollect(kTraceRepeatWindowMs, summaries);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(summaries[0]), QString::fromUtf8("line last \u2026 repeated 2 times"));
    summaries.clear();
    limiter.TryCollect(10 * kTraceRepeatWindowMs, summaries);
    EXPECT_TRUE(summaries.empty()) << "told twice";
    EXPECT_TRUE(limiter.Admit(&a, 0, "next second", kTraceRepeatWindowMs, summaries));
}

// Standard error has the trace log's limit per site: a flood of one warning
// is cut, counted and summarised there too.
TEST_F(TraceLogTest, StandardErrorIsLimitedPerSiteAsTheTraceLog)
{
    const QString errPath = tmp.path() + "/stderr.txt";
    const int saved = dup(STDERR_FILENO);
    const int fd = ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_GE(dup2(fd, STDERR_FILENO), 0);
    ::close(fd);
    constexpr int kTotal = 10 * kTraceRepeatLimit;
    static const char site = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kTotal; ++i) {
        WriteSiteLine(&site, 7, "trace " + QByteArray::number(i), "warning " + QByteArray::number(i));
    }
    const qint64 seconds = elapsed.elapsed() / 1000;
    const QRegularExpression summary(QStringLiteral("^warning (\\d+) \u2026 repeated (\\d+) times$"));
    int written = 0;
    int counted = 0;
    // The file only grows, so each round counts it afresh, until written and left-out lines
    // together account for every call.
    for (int attempt = 0; attempt < 1000 && written + counted < kTotal; ++attempt) {
        QThread::msleep(10);
        FlushTraceLog();
        QFile f(errPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        written = counted = 0;
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            // A summary also starts with "warning ", so it has to be recognised before the plain
            // lines.
            const QRegularExpressionMatch m = summary.match(line);
            if (m.hasMatch()) {
                counted += m.captured(2).toInt();
            } else if (line.startsWith("warning ")) {
                ++written;
            }
        }
    }
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(written + counted, kTotal);
    // The run lasted less than seconds + 1, so it touches at most seconds + 2 one-second windows,
    // each letting one limit through.
    EXPECT_LE(written, kTraceRepeatLimit * (seconds + 2));
    // Guards against a limiter that lets everything pass, which would satisfy the total above.
    EXPECT_GT(counted, 0);
}

// A flood of one line is cut to the limit per second; what is left out is
// counted in a summary line once its second is over. Other lines go on.
TEST_F(TraceLogTest, ALineRepeatedTooOftenIsCountedAndSummarised)
{
    constexpr int kTotal = 10 * kTraceRepeatLimit;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kTotal; ++i) {
        WriteTraceLog("flooding %d", i);
        // Writes a tenth of the limit in all, so this line is never cut itself. The exact count at
        // the end needs a limit divisible by 10: with 25, the 250 rounds would write 3 lines where
        // kTotal / 100 gives 2.
        if (i % 100 == 0) {
            WriteTraceLog("now and then %d", i);
        }
    }
    const qint64 seconds = elapsed.elapsed() / 1000;

    const QRegularExpression summary(QStringLiteral("^flooding (\\d+) \u2026 repeated (\\d+) times$"));
    int written = 0;
    int counted = 0;
    int nowAndThen = 0;
    // The last second's summary comes with the first flush after that second.
    for (int attempt = 0; attempt < 1000 && written + counted < kTotal; ++attempt) {
        QThread::msleep(10);
        written = counted = nowAndThen = 0;
        for (const QString& line : readLines(logDir)) {
            const QRegularExpressionMatch m = summary.match(line);
            if (m.hasMatch()) {
                counted += m.captured(2).toInt();
            } else if (line.startsWith("flooding ")) {
                ++written;
            } else if (line.startsWith("now and then ")) {
                ++nowAndThen;
            }
        }
    }
    EXPECT_EQ(written + counted, kTotal);
    EXPECT_LE(written, kTraceRepeatLimit * (seconds + 2));
    EXPECT_EQ(nowAndThen, kTotal / 100);
}
