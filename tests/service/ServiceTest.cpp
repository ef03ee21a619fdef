// The background service's parts in process: the temperature means, the seven
// items in their order, the close handle (only a "close" line quits) and the
// reading of the kernel's Unix-socket table.
#include "../cooler/engine/CoolerTestSupport.h"
#include "AppPresence.h"
#include "Qlc31Service.h"
#include "UnixSocket.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

CQlc31Service::Options offline(const QString& socketPath)
{
    CQlc31Service::Options options;
    options.periodMs = 60000;
    options.programDir = QStringLiteral("/nonexistent"); // no HostMetrics, no sensors
    options.closeSocketPath = socketPath;
    options.useLibrary = false;
    options.logFolder = QFileInfo(socketPath).path() + QStringLiteral("/logs"); // never the user's own
    return options;
}

void writeAged(const QString& path, int ageDays)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("trace line\n");
    file.close();
    const QDateTime when = QDateTime::currentDateTime().addDays(-ageDays);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

bool sendLine(const QString& path, const QByteArray& text)
{
    const int fd = ConnectUnixSocket(path);
    if (fd < 0) {
        return false;
    }
    const bool sent = write(fd, text.constData(), size_t(text.size())) == text.size();
    close(fd);
    return sent;
}

} // namespace

TEST(ServiceFigures, TemperatureMeansAndTheSevenItems)
{
    EnsureApp();
    QTemporaryDir dir;
    CQlc31Service service(offline(dir.filePath("Qlc31Service")));
    for (int t : { 40, 41, 42, 43, 44, 45 }) {
        service.onCPUTemperatureChanged(t);
    }
    service.onGPUTemperatureChanged(0); // a missing reader's zero counts as a sample
    service.onGPUTemperatureChanged(61);
    service.onCPUValue(37);
    service.onGPUValue(12);
    service.onStorageValue(55);
    service.onMemoryValue(48);
    const auto items = service.BuildItems(13 * 60 + 5);
    const std::vector<std::pair<int, int>> expected { { 0, (41 + 42 + 43 + 44 + 45) / 5 }, { 1, 30 }, { 2, 37 },
        { 3, 12 }, { 5, 55 }, { 6, 48 }, { 7, 785 } };
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].byId, expected[i].first) << i;
        EXPECT_EQ(items[i].wValue, expected[i].second) << i;
    }
}

// The library's trace log grows while the service feeds the cooler and the
// program's own clean-up is not running: the service drops files past the kept
// days itself, at start and then periodically, and follows no link.
TEST(ServiceLogs, OldTraceLogFilesAreDeletedAtStartAndPeriodically)
{
    EnsureApp();
    QTemporaryDir dir;
    const QString logs = dir.filePath("logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(QFile::setPermissions(logs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString outside = dir.filePath("outside.log");
    writeAged(outside, 10);
    ASSERT_TRUE(QFile::link(outside, logs + "/link.log"));
    writeAged(logs + "/Qlc31CoolerComm.old.log", 4);
    writeAged(logs + "/Qlc31CoolerComm.new.log", 1);

    CQlc31Service::Options options = offline(dir.filePath("Qlc31Service"));
    options.logCleanIntervalMs = 50;
    CQlc31Service service(options);
    EXPECT_FALSE(QFile::exists(logs + "/Qlc31CoolerComm.old.log"));
    EXPECT_TRUE(QFile::exists(logs + "/Qlc31CoolerComm.new.log"));
    EXPECT_TRUE(QFile::exists(outside));

    writeAged(logs + "/Qlc31CoolerComm.later.log", 5);
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return !QFile::exists(logs + "/Qlc31CoolerComm.later.log");
    }));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(ServiceCloseHandle, OnlyACloseLineOfThisUserQuits)
{
    EnsureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("Qlc31Service");
    {
        // A socket file left behind by a service that ended is taken over.
        const int stale = ListenUnixSocket(path);
        ASSERT_GE(stale, 0);
        close(stale);
    }
    CQlc31Service service(offline(path));
    ASSERT_TRUE(service.IsServing());
    EXPECT_FALSE(service.AnotherServiceServes());
    EXPECT_TRUE(CQlc31Service::OtherServiceAnswers(path));
    {
        // A second service started at the same time stands aside.
        CQlc31Service second(offline(path));
        EXPECT_FALSE(second.IsServing());
        EXPECT_TRUE(second.AnotherServiceServes());
    }
    EXPECT_TRUE(CQlc31Service::OtherServiceAnswers(path)) << "the second one leaves the handle alone";

    bool quit = false;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { quit = true; });
    ASSERT_TRUE(sendLine(path, "hello\n"));
    ASSERT_TRUE(sendLine(path, QByteArray(200, 'c')));
    ASSERT_TRUE(sendLine(path, "clo"));
    QTimer::singleShot(500, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "nothing but a close line ends the service";

    ASSERT_TRUE(sendLine(path, "close\n"));
    QTimer::singleShot(10000, [] { QCoreApplication::exit(9); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quit);
}

TEST(ServicePresence, ListenersInTheUnixSocketTable)
{
    const QByteArray table
        = "Num       RefCount Protocol Flags    Type St Inode Path\n"
          "0000000000000000: 00000002 00000000 00010000 0001 01 4242 /run/user/1000/KestrovaneKestrovaneGearhold\n"
          "0000000000000000: 00000003 00000000 00000000 0001 03 4243 /run/user/1000/Other\n"
          "0000000000000000: 00000002 00000000 00010000 0001 01 4244 /run/user/1000/Listening\n"
          "0000000000000000: 00000003 00000000 00000000 0001 03 4245\n";
    EXPECT_TRUE(UnixTableHasListener(table, "/run/user/1000/KestrovaneKestrovaneGearhold"));
    EXPECT_FALSE(UnixTableHasListener(table, "/run/user/1000/Other")) << "connected, not listening";
    EXPECT_FALSE(UnixTableHasListener(table, "/run/user/1000/Kestrovane")) << "whole paths only";
    EXPECT_FALSE(UnixTableHasListener(QByteArray(), "/x"));
}

TEST(ServicePresence, TheApplicationSocketOfThisUserCounts)
{
    EnsureApp();
    QTemporaryDir run;
    QFile::setPermissions(run.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", run.path().toUtf8());
    EXPECT_EQ(ApplicationSocketPath(), run.filePath("KestrovaneKestrovaneGearhold"));
    EXPECT_FALSE(ApplicationRuns());
    const int fd = ListenUnixSocket(ApplicationSocketPath());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ApplicationRuns());
    close(fd);
    EXPECT_FALSE(ApplicationRuns()) << "a socket file nobody listens on";
    qputenv("XDG_RUNTIME_DIR", saved);
}
