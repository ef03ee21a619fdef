// One instance of the real program per user, whatever the environment of each
// start says, and a start that hangs before its window does not keep later
// starts away for ever.
#include "StartWorld.h"

#include <gtest/gtest.h>

#include <QSet>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <iostream>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

QProcessEnvironment withoutRuntimeFolder(const StartWorld& w)
{
    QProcessEnvironment env = w.env();
    env.remove("XDG_RUNTIME_DIR");
    return env;
}

// True while process pid runs (not ended, not a zombie).
bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

// Connections made to the listening Unix sockets of process pid and not yet
// taken by it (a stopped process takes none): each has a line of its own in
// the kernel's table, under the listener's path.
int pendingConnections(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QByteArray link = QFile::encodeName(fds + "/" + fd);
        char text[64] = {};
        const ssize_t n = ::readlink(link.constData(), text, sizeof text - 1);
        const QByteArray socket(text, n > 0 ? static_cast<int>(n) : 0);
        if (socket.startsWith("socket:[")) {
            inodes.insert(socket.mid(8, socket.size() - 9));
        }
    }
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Num RefCount Protocol Flags Type St Inode Path
    QList<QList<QByteArray>> rows;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8) {
            rows << fields;
        }
    }
    const auto listening = [](const QList<QByteArray>& row) { return (row[3].toUInt(nullptr, 16) & 0x10000) != 0; };
    QSet<QByteArray> paths;
    for (const QList<QByteArray>& row : rows) {
        if (listening(row) && inodes.contains(row[6])) {
            paths.insert(row[7]);
        }
    }
    int pending = 0;
    for (const QList<QByteArray>& row : rows) {
        pending += !listening(row) && paths.contains(row[7]) ? 1 : 0;
    }
    return pending;
}

// Takes the lock file (argument 1) as a start that took it at boot and never
// showed a window would, drops to the user id of argument 2 (0: stays), and
// then runs the program of argument 3, or waits when there is none.
const char* const kLockHolder = R"(
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
os.ftruncate(fd, 0)
os.pwrite(fd, b'%d 0 0\n\n' % os.getpid(), 0)
os.set_inheritable(fd, True)
uid = int(sys.argv[2])
if uid:
    os.setgroups([])
    os.setresgid(uid, uid, uid)
    os.setresuid(uid, uid, uid)
print('ready', flush=True)
if len(sys.argv) > 3:
    os.execv(sys.argv[3], [sys.argv[3]])
while True:
    time.sleep(60)
)";

// Waits for the lock of the file of argument 1, after saying so; says when it has it.
const char* const kLockWaiter = R"(
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
print('waiting', flush=True)
fcntl.lockf(fd, fcntl.LOCK_EX)
print('got', flush=True)
while True:
    time.sleep(60)
)";

// A child of this process that waits for ever, under process id pid (which
// must be free); -1 when the kernel does not give that id.
pid_t childWithProcessId(pid_t pid)
{
    struct {
        uint64_t flags, pidfd, childTid, parentTid, exitSignal, stack, stackSize, tls, setTid, setTidSize, cgroup;
    } args {};
    args.exitSignal = SIGCHLD;
    args.setTid = reinterpret_cast<uintptr_t>(&pid);
    args.setTidSize = 1;
    const long got = syscall(SYS_clone3, &args, sizeof args);
    if (got == 0) {
        for (;;) {
            pause();
        }
    }
    return got > 0 ? static_cast<pid_t>(got) : -1;
}

} // namespace

TEST(InstanceTest, StartsWithAndWithoutARuntimeFolderGiveOneInstance)
{
    // Each order: the socket of the first is in one folder, the later start
    // would look for it in another.
    for (const bool runtimeFirst : { true, false }) {
        SCOPED_TRACE(runtimeFirst ? "runtime folder first" : "runtime folder later");
        StartWorld w;
        ASSERT_TRUE(w.ok);
        const QProcessEnvironment with = w.env();
        const QProcessEnvironment without = withoutRuntimeFolder(w);
        QProcess first;
        ASSERT_TRUE(w.startServing(first, runtimeFirst ? with : without)) << w.log().toStdString();
        EXPECT_TRUE(w.defersToTheFirst(runtimeFirst ? without : with)) << w.log().toStdString();
        ASSERT_TRUE(StartWorld::stop(first));
    }
}

TEST(InstanceTest, ALooseRunFolderTightenedBetweenStartsGivesOneInstance)
{
    StartWorld w;
    ASSERT_TRUE(w.ok);
    const QProcessEnvironment env = withoutRuntimeFolder(w);
    const QString run = w.root + "/home/.cache/KestrovaneGearhold/run";
    ASSERT_TRUE(QDir().mkpath(run));
    ASSERT_EQ(::chmod(QFile::encodeName(run).constData(), 0755), 0);
    QProcess first;
    ASSERT_TRUE(w.startServing(first, env)) << w.log().toStdString();
    // The loose folder was passed over for the next place.
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(run + "-2/KestrovaneKestrovaneGearhold").constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    // Tightened: a later start takes "run" as its folder, yet finds the first.
    ASSERT_EQ(::chmod(QFile::encodeName(run).constData(), 0700), 0);
    EXPECT_TRUE(w.defersToTheFirst(env)) << w.log().toStdString();
    ASSERT_TRUE(StartWorld::stop(first));
}

TEST(InstanceTest, AHungFirstStartIsEndedAndALaterStartServes)
{
    // Stopped before its window was there (it holds the lock, and its record
    // says so), and stopped with its window shown: silent either way.
    for (const bool beforeWindow : { true, false }) {
        SCOPED_TRACE(beforeWindow ? "stopped before its window" : "stopped with its window shown");
        StartWorld w;
        ASSERT_TRUE(w.ok);
        const QString lockFile = w.root + "/home/.cache/KestrovaneGearhold/KestrovaneGearhold.lock";
        const auto record = [&lockFile] {
            QFile f(lockFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QProcess first;
        qint64 firstPid = 0;
        if (beforeWindow) {
            first.setProcessEnvironment(w.env());
            first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            first.start(w.prog() + "KestrovaneGearhold", QStringList());
            ASSERT_TRUE(first.waitForStarted(20000));
            firstPid = first.processId();
            const QByteArray taken = QByteArray::number(firstPid) + ' ';
            ASSERT_TRUE(WaitFor([&] { return record().startsWith(taken); }, 90000)) << record().constData();
            ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGSTOP), 0);
            // Stopped fast enough to hold the lock without a window (else the
            // second case below is what this one tries too).
            if (!record().contains(" 0\n")) {
                std::cout << "the first start showed its window before it could be stopped" << std::endl;
            }
        } else {
            ASSERT_TRUE(w.startServing(first)) << w.log().toStdString();
            firstPid = first.processId();
            ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGSTOP), 0);
        }

        QProcess later;
        later.setProcessEnvironment(w.env());
        later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        later.start(w.prog() + "KestrovaneGearhold", QStringList());
        ASSERT_TRUE(later.waitForStarted(20000));
        const qint64 laterPid = later.processId();
        const bool served = WaitFor(
            [&] {
                return w.log().contains(StartWorld::windowShown(laterPid)) || later.state() == QProcess::NotRunning;
            },
            240000);
        if (first.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(firstPid), SIGCONT);
        }
        ASSERT_TRUE(served && later.state() != QProcess::NotRunning) << w.log().toStdString();
        // The hung one is gone, and the log says why.
        EXPECT_TRUE(first.state() == QProcess::NotRunning || first.waitForFinished(30000));
        EXPECT_TRUE(w.log().contains(
            QStringLiteral("the earlier start (process %1) does not answer; it is ended and this start serves")
                .arg(firstPid)))
            << w.log().toStdString();

        // The start that took over is the instance now.
        EXPECT_TRUE(w.defersToTheFirst(w.env())) << w.log().toStdString();
        ASSERT_TRUE(StartWorld::stop(later));
    }
}

TEST(InstanceTest, AnEarlierVersionHoldingTheLockOfTheDoubledNameIsTheInstance)
{
    // Earlier versions locked "KestrovaneKestrovaneGearhold.lock": one of them
    // runs (its socket in the runtime folder), and a start without the runtime
    // folder, whose own socket would be elsewhere, must find it through that lock.
    StartWorld w;
    ASSERT_TRUE(w.ok);
    const QString folder = w.root + "/home/.cache/KestrovaneGearhold/";
    QProcess first;
    ASSERT_TRUE(w.startServing(first, w.env())) << w.log().toStdString();
    // The lock moves with its file: the first now holds the earlier name only.
    ASSERT_EQ(::rename(QFile::encodeName(folder + "KestrovaneGearhold.lock").constData(),
                  QFile::encodeName(folder + "KestrovaneKestrovaneGearhold.lock").constData()),
        0);
    EXPECT_TRUE(w.defersToTheFirst(withoutRuntimeFolder(w))) << w.log().toStdString();
    ASSERT_TRUE(StartWorld::stop(first));
}

TEST(InstanceTest, WithoutARuntimeFolderAndWithAForeignCacheFolderTheProgramStillStarts)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a folder of another user (uid 65534)";
    }
    StartWorld w;
    ASSERT_TRUE(w.ok);
    const QByteArray product = QFile::encodeName(w.root + "/home/.cache/KestrovaneGearhold");
    ASSERT_TRUE(QDir().mkpath(w.root + "/home/.cache"));
    ASSERT_EQ(::mkdir(product.constData(), 0700), 0);
    ASSERT_EQ(::chown(product.constData(), 65534, 65534), 0);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    ASSERT_TRUE(w.startServing(program, withoutRuntimeFolder(w))) << w.log().toStdString();
    ASSERT_TRUE(StartWorld::stop(program));
    // Said once, and nothing was put into the other user's folder.
    const QByteArray said = program.readAllStandardError();
    EXPECT_EQ(said.count("this start serves without looking for another instance"), 1) << said.constData();
    EXPECT_FALSE(said.contains("cannot start")) << said.constData();
    EXPECT_TRUE(QDir(w.root + "/home/.cache/KestrovaneGearhold")
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
}

// A start that is slow but alive (stopped for a while, then going on) is asked
// again and again within the 30 s bound, and is not ended.
TEST(InstanceTest, AFirstStartSlowButAliveIsNotTakenOver)
{
    StartWorld w;
    ASSERT_TRUE(w.ok);
    QProcess first;
    ASSERT_TRUE(w.startServing(first)) << w.log().toStdString();
    const qint64 firstPid = first.processId();
    const int before = pendingConnections(firstPid);
    ASSERT_GE(before, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGSTOP), 0);
    QProcess later;
    later.setProcessEnvironment(w.env());
    later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    later.start(w.prog() + "KestrovaneGearhold", { "last" });
    ASSERT_TRUE(later.waitForStarted(20000));
    // Three requests unanswered: the later start has looked at the silence
    // twice, over more than one answer wait (5 s) each time.
    const bool asked = WaitFor(
        [&] { return pendingConnections(firstPid) >= before + 3 || !alive(firstPid) || !alive(later.processId()); },
        120000);
    ::kill(static_cast<pid_t>(firstPid), SIGCONT);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(alive(firstPid));
    // Going on, the first answers, and the later start ends.
    EXPECT_TRUE(later.waitForFinished(90000) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0)
        << w.log().toStdString();
    EXPECT_FALSE(w.log().contains("it is ended and this start serves")) << w.log().toStdString();
    ASSERT_TRUE(StartWorld::stop(first));
}

// A lock holder that does not answer and has held the lock far beyond the
// bound is ended only when it is this program of this user; the start ends
// instead, saying why.
TEST(InstanceTest, ASilentHolderThatIsNotThisProgramOfThisUserIsNotEnded)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a holder as another user (uid 65534)";
    }
    for (const bool otherUser : { false, true }) {
        SCOPED_TRACE(otherUser ? "this program, run by another user" : "another program of this user");
        StartWorld w;
        ASSERT_TRUE(w.ok);
        const QString folder = w.root + "/home/.cache/KestrovaneGearhold";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess holder;
        QStringList arguments { "-c", kLockHolder, folder + "/KestrovaneGearhold.lock", "0" };
        if (otherUser) {
            // This very program file, run as the other user in a home of its
            // own, holding the lock taken before it dropped to that user.
            const QString home = w.root + "/other";
            ASSERT_TRUE(QDir().mkpath(home + "/tmp"));
            ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
            ASSERT_EQ(::chown(QFile::encodeName(home + "/tmp").constData(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(w.root).constData(), 0711), 0);
            QProcessEnvironment env = w.env();
            env.insert("HOME", home);
            env.insert("TMPDIR", home + "/tmp");
            env.remove("XDG_RUNTIME_DIR");
            holder.setProcessEnvironment(env);
            arguments[3] = "65534";
            arguments << w.prog() + "KestrovaneGearhold";
        }
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start("python3", arguments);
        ASSERT_TRUE(holder.waitForReadyRead(20000));
        ASSERT_TRUE(holder.readAll().contains("ready"));
        const qint64 holderPid = holder.processId();
        if (otherUser) {
            const QString exe = QStringLiteral("/proc/%1/exe").arg(holderPid);
            ASSERT_TRUE(WaitFor([&] { return QFile::symLinkTarget(exe) == w.prog() + "KestrovaneGearhold"; }))
                << QFile::symLinkTarget(exe).toStdString();
        }

        QProcess later;
        later.setProcessEnvironment(w.env());
        later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        later.start(w.prog() + "KestrovaneGearhold", QStringList());
        ASSERT_TRUE(later.waitForStarted(20000));
        const QString refused = QStringLiteral(
            "main: not started: another start (process %1) holds the lock without answering, and it is not this "
            "program of this user")
                                    .arg(holderPid);
        // Its message waits for the user.
        EXPECT_TRUE(WaitFor([&] { return w.log().contains(refused) || !alive(later.processId()); }, 90000))
            << w.log().toStdString();
        EXPECT_TRUE(alive(holderPid));
        EXPECT_FALSE(w.log().contains(StartWorld::windowShown(later.processId()))) << w.log().toStdString();
        later.kill();
        later.waitForFinished(10000);
        holder.kill();
        holder.waitForFinished(10000);
    }
}

// A hung holder is signalled through its process descriptor: once it has
// ended, a process that got its process id meanwhile is never signalled in its
// place (here: the holder ends at the first signal, another start of the same
// user takes the lock at once, and a new process gets the old id before the
// second signal).
TEST(InstanceTest, TheHungHoldersProcessIdTakenAgainIsNotSignalled)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a process a chosen process id";
    }
    StartWorld w;
    ASSERT_TRUE(w.ok);
    const QString folder = w.root + "/home/.cache/KestrovaneGearhold";
    const QString lockFile = folder + "/KestrovaneGearhold.lock";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The holder: this program of this user, in a world of its own, holding
    // this world's lock as a start that never showed its window.
    QProcess holder;
    QProcessEnvironment env = w.env();
    env.insert("HOME", w.root + "/holder-home");
    env.remove("XDG_RUNTIME_DIR");
    holder.setProcessEnvironment(env);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start("python3", { "-c", kLockHolder, lockFile, "0", w.prog() + "KestrovaneGearhold" });
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    ASSERT_TRUE(holder.readAll().contains("ready"));
    const qint64 holderPid = holder.processId();
    const QString exe = QStringLiteral("/proc/%1/exe").arg(holderPid);
    ASSERT_TRUE(WaitFor([&] { return QFile::symLinkTarget(exe) == w.prog() + "KestrovaneGearhold"; }));
    QProcess waiter;
    waiter.start("python3", { "-c", kLockWaiter, lockFile });
    ASSERT_TRUE(waiter.waitForReadyRead(20000));
    ASSERT_TRUE(waiter.readAll().contains("waiting"));

    QProcess later;
    later.setProcessEnvironment(w.env());
    later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    later.start(w.prog() + "KestrovaneGearhold", QStringList());
    ASSERT_TRUE(later.waitForStarted(20000));
    // Ended by the later start's first signal; its id goes to a new process.
    ASSERT_TRUE(holder.waitForFinished(60000));
    const pid_t taker = childWithProcessId(static_cast<pid_t>(holderPid));
    const int takeError = errno;
    if (taker < 0) {
        later.kill();
        later.waitForFinished(10000);
        GTEST_SKIP() << "process id " << holderPid << " could not be taken again (" << strerror(takeError) << ")";
    }
    EXPECT_TRUE(waiter.waitForReadyRead(20000) && waiter.readAll().contains("got"));
    // The later start gives up, saying why, once its second signal was sent
    // and the lock still is not its own.
    const QString refused
        = QStringLiteral("main: not started: the earlier start (process %1) does not answer and does not end")
              .arg(holderPid);
    EXPECT_TRUE(WaitFor([&] { return w.log().contains(refused) || !alive(later.processId()); }, 90000))
        << w.log().toStdString();
    int status = 0;
    EXPECT_EQ(waitpid(taker, &status, WNOHANG), 0) << "the process that took the id was signalled";
    ::kill(taker, SIGKILL);
    waitpid(taker, &status, 0);
    later.kill();
    later.waitForFinished(10000);
    waiter.kill();
    waiter.waitForFinished(10000);
}
