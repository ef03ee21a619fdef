// The background service's parts in process: the temperature means, the seven
// items in their order, the close handle (only a "close" line of this user
// quits; one service per user, also without a runtime folder; idle clients
// give their slot up) and whether the application runs (only a listener of
// this user on the application's own socket file counts).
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

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Runs body in a child process as user "nobody" and returns its exit code
// (-1 when it did not end normally). The child only makes system calls.
template <typename Body> int asNobody(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Sets (or, with a null value, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_saved(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        set(value.isNull() ? nullptr : &value);
    }
    ~ScopedEnv() { set(m_wasSet ? &m_saved : nullptr); }

private:
    void set(const QByteArray* value)
    {
        if (value) {
            qputenv(m_name, *value);
        } else {
            qunsetenv(m_name);
        }
    }
    const char* m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

bool writeSmall(const char* path, const char* text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, text, strlen(text)) == static_cast<ssize_t>(strlen(text));
    if (fd >= 0) {
        close(fd);
    }
    return ok;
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
    service.onGPUTemperatureChanged(0); // a missing reader's zero is no reading
    service.onGPUTemperatureChanged(61);
    service.onGPUTemperatureChanged(0);
    service.onCPUValue(37);
    service.onGPUValue(12);
    service.onStorageValue(55);
    service.onMemoryValue(48);
    const auto items = service.BuildItems(13 * 60 + 5);
    const std::vector<std::pair<int, int>> expected { { 0, (41 + 42 + 43 + 44 + 45) / 5 }, { 1, 61 }, { 2, 37 },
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
    // Disconnected with this test's scope: later tests quit the same application.
    QObject scope;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &scope, [&] { quit = true; });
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

TEST(ServiceCloseHandle, WithoutARuntimeFolderOneServiceStillServes)
{
    // Without XDG_RUNTIME_DIR the close handle lives in this user's 0700
    // folder in the cache folder (where the program looks for it), never in
    // the shared temporary folder, and a second service stands aside.
    EnsureApp();
    QTemporaryDir tmp;
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", QByteArray());
    const ScopedEnv noCache("XDG_CACHE_HOME", QByteArray());
    const ScopedEnv home("HOME", QFile::encodeName(tmp.filePath("home")));
    const ScopedEnv tmpDir("TMPDIR", QFile::encodeName(tmp.path()));
    CQlc31Service::Options options = offline(QString());
    options.logFolder = tmp.filePath("logs");
    CQlc31Service first(options);
    ASSERT_TRUE(first.IsServing());
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("Kestrovane.%1").arg(geteuid()))));
    const QString folder = tmp.filePath("home/.cache/KestrovaneGearhold/run");
    struct stat st { };
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(CQlc31Service::OtherServiceAnswers(folder + "/Qlc31Service"));
    CQlc31Service second(options);
    EXPECT_FALSE(second.IsServing());
    EXPECT_TRUE(second.AnotherServiceServes());
}

TEST(ServiceCloseHandle, IdleClientsGiveTheirSlotsUp)
{
    // As many silent clients as there are slots: after the idle time they are
    // dropped, and the close request that comes next is heard.
    EnsureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("Qlc31Service");
    CQlc31Service::Options options = offline(path);
    options.closeClientIdleMs = 200;
    CQlc31Service service(options);
    ASSERT_TRUE(service.IsServing());
    std::vector<int> idle;
    for (int i = 0; i < 16; ++i) {
        idle.push_back(ConnectUnixSocket(path));
        ASSERT_GE(idle.back(), 0);
        QCoreApplication::processEvents(); // accepted one by one
    }
    WaitUntil(
        [] {
            QCoreApplication::processEvents();
            return false;
        },
        600);
    for (int fd : idle) {
        char byte = 0;
        EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "dropped";
        close(fd);
    }
    ASSERT_TRUE(sendLine(path, "close\n"));
    QTimer::singleShot(5000, [] { QCoreApplication::exit(9); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(ServiceCloseHandle, ACloseRequestOfAnotherUserIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    EnsureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("Qlc31Service");
    CQlc31Service service(offline(path));
    ASSERT_TRUE(service.IsServing());
    // Folder and socket opened to everyone, so the other user reaches it.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int sent = asNobody([&addr] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            return 1;
        }
        return write(fd, "close\n", 6) == 6 ? 0 : 2;
    });
    ASSERT_EQ(sent, 0) << "the other user's request was written";
    QTimer::singleShot(700, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "another user's close request ends nothing";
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

// The application is found through its lock, whatever runtime folder it and
// the service were started with: here it listens in a runtime folder the
// service does not know, and earlier versions held the lock of a doubled name.
TEST(ServicePresence, TheApplicationsLockHeldCountsWhateverTheRuntimeFolder)
{
    EnsureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString cache = tmp.filePath("cache");
    const QString run = tmp.filePath("run");
    ASSERT_TRUE(QDir().mkpath(cache + "/KestrovaneGearhold") && QDir().mkpath(run));
    for (const QString& folder : { cache, cache + "/KestrovaneGearhold", run }) {
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
    const ScopedEnv cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));
    const ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(run));
    for (const char* name : { "KestrovaneGearhold.lock", "KestrovaneKestrovaneGearhold.lock" }) {
        SCOPED_TRACE(name);
        const QByteArray lock = QFile::encodeName(cache + "/KestrovaneGearhold/" + name);
        const int fd = open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(ApplicationRuns()) << "a lock nobody holds";
        // Another process holds it, as the application does.
        int ready[2], hold[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
        const pid_t holder = fork();
        if (holder == 0) {
            close(ready[0]);
            close(hold[1]);
            struct flock whole { };
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const char taken = fcntl(fd, F_SETLK, &whole) == 0 ? 'r' : 'x';
            if (write(ready[1], &taken, 1) == 1) {
                char byte = 0;
                while (read(hold[0], &byte, 1) > 0) { } // until the test closes its end
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        char step = 0;
        EXPECT_EQ(read(ready[0], &step, 1), 1);
        EXPECT_EQ(step, 'r');
        EXPECT_TRUE(ApplicationRuns());
        close(hold[1]);
        close(ready[0]);
        waitpid(holder, nullptr, 0);
        EXPECT_FALSE(ApplicationRuns()) << "a lock let go";
        close(fd);
        unlink(lock.constData());
    }
}

TEST(ServicePresence, AListenerOfAnotherUserUnderTheSamePathDoesNotCount)
{
    // Another user mounts a folder of its own over the parent of our runtime
    // folder, in a user and mount namespace of its own, and listens there
    // under our application socket's path name. Our socket file (left by an
    // application that ended) is untouched; the kernel's table lists the
    // name as listening, but the listener is neither ours nor on our file.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    EnsureApp();
    QTemporaryDir base;
    ASSERT_EQ(chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString run = base.filePath("run");
    ASSERT_TRUE(QDir().mkdir(run));
    ASSERT_EQ(chmod(QFile::encodeName(run).constData(), 0700), 0);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(run));
    const QString path = ApplicationSocketPath();
    ASSERT_EQ(path, run + "/KestrovaneKestrovaneGearhold");
    const int stale = ListenUnixSocket(path);
    ASSERT_GE(stale, 0);
    close(stale);

    const QByteArray mountPoint = QFile::encodeName(base.path());
    const QByteArray runName = QFile::encodeName(run);
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
    int ready[2], hold[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    const pid_t faker = fork();
    if (faker == 0) {
        close(ready[0]);
        close(hold[1]);
        auto fail = [&](char step) {
            if (write(ready[1], &step, 1) < 0) { }
            _exit(1);
        };
        // Dumpable again after the change of user, so that its /proc files
        // are its own.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || prctl(PR_SET_DUMPABLE, 1) != 0) {
            fail('u');
        }
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            fail('n');
        }
        if (!writeSmall("/proc/self/setgroups", "deny") || !writeSmall("/proc/self/uid_map", "0 65534 1")
            || !writeSmall("/proc/self/gid_map", "0 65534 1")) {
            fail('m');
        }
        if (mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "mode=0755") != 0
            || mkdir(runName.constData(), 0700) != 0) {
            fail('t');
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
            fail('b');
        }
        const char ok = 'r';
        if (write(ready[1], &ok, 1) == 1) {
            char byte = 0;
            while (read(hold[0], &byte, 1) > 0) { } // until the test closes its end
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char step = 0;
    ASSERT_EQ(read(ready[0], &step, 1), 1);
    if (step == 'n') {
        close(hold[1]);
        waitpid(faker, nullptr, 0);
        GTEST_SKIP() << "no user namespaces here";
    }
    ASSERT_EQ(step, 'r') << "the faker failed at step " << step;

    QFile table(QStringLiteral("/proc/net/unix"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_TRUE(UnixTableHasListener(table.readAll(), path)) << "the name is listed as listening";
    EXPECT_EQ(UnixListenerOfUser(path, geteuid()), 0);
    EXPECT_FALSE(ApplicationRuns());

    // Our own application on our file still counts beside it.
    ASSERT_EQ(unlink(name.constData()), 0);
    const int mine = ListenUnixSocket(path);
    ASSERT_GE(mine, 0);
    EXPECT_TRUE(ApplicationRuns());
    close(mine);

    close(hold[1]);
    close(ready[0]);
    waitpid(faker, nullptr, 0);
}
