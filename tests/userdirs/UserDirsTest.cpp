#include "UserDirs.h"
#include "LogFolder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets (value) or clears (null) one variable of this test process's own environment.
void SetEnv(const char* name, const char* value)
{
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// The names alone, as the other users' folders are told apart by them.
TEST(UserDirs, FolderNamesTakeAnAbsoluteVariableElseTheDefaultUnderHome)
{
    SetEnv("XDG_STATE_HOME", "/s");
    SetEnv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(kguserdirs::StateFolderUnder("/acct"), "/s");
    EXPECT_EQ(kguserdirs::ConfigFolderUnder("/acct"), "/acct/.config");
    SetEnv("XDG_STATE_HOME", nullptr);
    SetEnv("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(kguserdirs::StateFolderUnder("/acct"), "/acct/.local/state");
    EXPECT_EQ(kguserdirs::CacheFolderUnder(""), "");
}

namespace {

// A scratch tree under a real path, and the folders a case plants there.
struct RuleWorld {
    QTemporaryDir tmp;
    std::string root;
    std::string home;

    RuleWorld()
    {
        char real[PATH_MAX];
        if (tmp.isValid() && realpath(tmp.path().toLocal8Bit().constData(), real) != nullptr) {
            root = real;
            home = root + "/home";
            mkdir(home.c_str(), 0700);
        }
    }
    // A folder below root with this mode and owner (mode set past the umask).
    std::string folder(const std::string& name, mode_t mode, uid_t owner = geteuid(), gid_t group = getegid()) const
    {
        const std::string path = root + "/" + name;
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), mode);
        lchown(path.c_str(), owner, group);
        return path;
    }
};

} // namespace

// Each base folder: the variable's folder only when it and every folder above
// it are the user's or root's and no one else can write there (sticky folders
// above it aside); otherwise the default under $HOME, and that variable is
// told once, naming it and why.
TEST(UserDirs, ABaseFolderIsTheVariablesOnlyWhenItIsTheUsersOwn)
{
    const bool root = geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot; // gives a folder to another user
        std::string (*plant)(const RuleWorld&); // the variable's value
        bool taken;
        const char* reason; // in the note when not taken
    };
    const Case cases[] = {
        { "missing, in a folder of the user's", false, [](const RuleWorld& w) { return w.root + "/mine/a/b"; }, true,
            "" },
        { "a link in a folder of the user's", false,
            [](const RuleWorld& w) {
                const std::string target = w.folder("target", 0700);
                symlink(target.c_str(), (w.root + "/link").c_str());
                return w.root + "/link";
            },
            true, "" },
        { "below a sticky folder open to all", false,
            [](const RuleWorld& w) {
                w.folder("sticky", 01777);
                return w.folder("sticky/mine", 0700);
            },
            true, "" },
        { "relative", false, [](const RuleWorld&) { return std::string("relative/cache"); }, false,
            "is not an absolute path" },
        { "open to others", false, [](const RuleWorld& w) { return w.folder("open", 0777); }, false,
            "is writable by others" },
        { "open to all though sticky", false, [](const RuleWorld& w) { return w.folder("tmp-like", 01777); }, false,
            "is writable by others" },
        { "a folder above open to others", false,
            [](const RuleWorld& w) {
                w.folder("shared", 0777);
                return w.folder("shared/mine", 0700);
            },
            false, "shared is writable by others" },
        { "a link in a folder open to others", false,
            [](const RuleWorld& w) {
                const std::string target = w.folder("target", 0700);
                w.folder("shared", 0777);
                symlink(target.c_str(), (w.root + "/shared/link").c_str());
                return w.root + "/shared/link";
            },
            false, "shared is writable by others" },
        { "a file", false,
            [](const RuleWorld& w) {
                close(open((w.root + "/file").c_str(), O_WRONLY | O_CREAT, 0600));
                return w.root + "/file";
            },
            false, "is not a folder" },
        { "another user's", true, [](const RuleWorld& w) { return w.folder("theirs", 0700, 65534, 65534); }, false,
            "belongs to user nobody" },
        { "in another user's folder", true,
            [](const RuleWorld& w) {
                w.folder("theirs", 0755, 65534, 65534);
                return w.root + "/theirs/mine";
            },
            false, "belongs to user nobody" },
        { "writable by a group not the user's own", true,
            [](const RuleWorld& w) { return w.folder("grouped", 0770, geteuid(), 65534); }, false,
            "is writable by its group nogroup" },
    };
    const mode_t umaskBefore = umask(0);
    for (const char* variable : { "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(variable) + ": " + c.what);
            if (c.needsRoot && !root) {
                continue; // only root can give a folder to another user
            }
            RuleWorld world;
            ASSERT_FALSE(world.root.empty());
            const std::string value = c.plant(world);
            SetEnv(variable, value.c_str());
            SetEnv("HOME", world.home.c_str());
            const size_t notesBefore = kguserdirs::FolderNotes().size();
            const std::string got = std::string(variable) == "XDG_CACHE_HOME" ? kguserdirs::UserCacheFolder()
                : std::string(variable) == "XDG_CONFIG_HOME"                  ? kguserdirs::UserConfigFolder()
                : std::string(variable) == "XDG_DATA_HOME"                    ? kguserdirs::UserDataFolder()
                                                                              : kguserdirs::UserStateFolder();
            if (c.taken) {
                char real[PATH_MAX];
                ASSERT_NE(realpath(value.c_str(), real), nullptr);
                EXPECT_EQ(got, real);
                EXPECT_EQ(ModeOf(got), 0700u); // made so whatever the umask
                EXPECT_EQ(kguserdirs::FolderNotes().size(), notesBefore);
                continue;
            }
            const std::string fallback = world.home
                + (std::string(variable) == "XDG_CACHE_HOME"         ? "/.cache"
                        : std::string(variable) == "XDG_CONFIG_HOME" ? "/.config"
                        : std::string(variable) == "XDG_DATA_HOME"   ? "/.local/share"
                                                                     : "/.local/state");
            EXPECT_EQ(got, fallback);
            EXPECT_EQ(ModeOf(fallback), 0700u);
            // Told once for the process, naming the variable and the reason.
            const std::vector<std::string> notes = kguserdirs::FolderNotes();
            const bool first = notes.size() == notesBefore + 1;
            if (first) {
                EXPECT_NE(notes.back().find(std::string(variable) + "=" + value + " is not used"), std::string::npos)
                    << notes.back();
                EXPECT_NE(notes.back().find(c.reason), std::string::npos) << notes.back();
                EXPECT_NE(notes.back().find(fallback), std::string::npos) << notes.back();
            } else {
                EXPECT_EQ(notes.size(), notesBefore); // said before for this variable
            }
        }
    }
    umask(umaskBefore);
    // With no folder of the user's own at all, none: that purpose is off.
    RuleWorld world;
    const std::string theirs = world.folder("open-home", 0777);
    SetEnv("HOME", theirs.c_str());
    SetEnv("XDG_CACHE_HOME", nullptr);
    errno = 0;
    EXPECT_EQ(kguserdirs::UserCacheFolder(), "");
    EXPECT_NE(errno, 0);
    SetEnv("HOME", nullptr);
    EXPECT_EQ(kguserdirs::UserCacheFolder(), "");
    for (const char* variable : { "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" }) {
        SetEnv(variable, nullptr);
    }
}

// A program settles its environment first: what names no folder of the
// user's own is dropped, so Qt and the programs it starts use the defaults;
// without a runtime folder of the user's own it gets the suite's own.
TEST(UserDirs, SettlingTheEnvironmentDropsForeignFoldersAndGivesARuntimeFolder)
{
    RuleWorld world;
    ASSERT_FALSE(world.root.empty());
    const std::string mine = world.folder("mine", 0700);
    const std::string open = world.folder("open", 0777);
    SetEnv("HOME", world.home.c_str());
    SetEnv("XDG_CONFIG_HOME", mine.c_str());
    SetEnv("XDG_CACHE_HOME", open.c_str());
    SetEnv("XDG_RUNTIME_DIR", open.c_str());
    kguserdirs::SettleEnvironment(true);
    EXPECT_STREQ(getenv("XDG_CONFIG_HOME"), mine.c_str());
    EXPECT_EQ(getenv("XDG_CACHE_HOME"), nullptr);
    const std::string runtime = world.home + "/.cache/KestrovaneGearhold/run";
    ASSERT_NE(getenv("XDG_RUNTIME_DIR"), nullptr);
    EXPECT_EQ(getenv("XDG_RUNTIME_DIR"), runtime);
    EXPECT_EQ(ModeOf(runtime), 0700u);
    EXPECT_EQ(kguserdirs::InstanceFolder(), runtime); // the same whether the variable is set or not
    EXPECT_EQ(access(open.c_str(), F_OK), 0);
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME" }) {
        SetEnv(variable, nullptr);
    }
}

TEST(UserDirs, PrivateFoldersAreCreatedOwnerOnlyAndLinksRefused)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string root = tmp.path().toStdString();

    const std::string nested = root + "/a/b/c";
    ASSERT_TRUE(kguserdirs::MakePrivateFolders(nested));
    EXPECT_EQ(ModeOf(root + "/a"), 0700u);
    EXPECT_EQ(ModeOf(nested), 0700u);
    EXPECT_TRUE(kguserdirs::MakePrivateFolders(nested)); // already there

    // Only the last level is made by MakePrivateFolder.
    EXPECT_FALSE(kguserdirs::MakePrivateFolder(root + "/x/y"));
    EXPECT_TRUE(kguserdirs::MakePrivateFolder(root + "/x"));
    EXPECT_EQ(ModeOf(root + "/x"), 0700u);

    const std::string link = root + "/link";
    ASSERT_EQ(symlink(nested.c_str(), link.c_str()), 0);
    EXPECT_FALSE(kguserdirs::IsOwnFolder(link));
    EXPECT_FALSE(kguserdirs::MakePrivateFolder(link));
    EXPECT_FALSE(kguserdirs::MakePrivateFolders(link));
    EXPECT_TRUE(kguserdirs::MakeFolderLevels(link)); // no check of its own

    const std::string file = root + "/file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(kguserdirs::MakePrivateFolder(file));
    EXPECT_FALSE(kguserdirs::MakeFolderLevels(file + "/below"));
}

TEST(UserDirs, OpenPrivateFolderNarrowsWideModesAndRefusesOthersFolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string root = tmp.path().toStdString();

    const std::string wide = root + "/wide";
    ASSERT_EQ(mkdir(wide.c_str(), 0700), 0);
    // Anything for group or others, or a special bit, is taken away; the
    // owner's own bits stay.
    for (const mode_t mode : { 01777, 0755, 0750, 0720, 0710, 0770, 0705, 0703, 02700, 04700, 01700, 0700, 0500 }) {
        ASSERT_EQ(chmod(wide.c_str(), mode), 0);
        const int fd = kguserdirs::OpenPrivateFolder(wide);
        ASSERT_GE(fd, 0) << std::oct << mode;
        close(fd);
        EXPECT_EQ(ModeOf(wide), mode & 0700) << std::oct << mode;
    }
    ASSERT_EQ(chmod(wide.c_str(), 0755), 0);
    EXPECT_TRUE(kguserdirs::MakePrivateFolder(wide));
    EXPECT_EQ(ModeOf(wide), 0700u);

    errno = 0;
    EXPECT_EQ(kguserdirs::OpenPrivateFolder(root + "/missing"), -1);
    EXPECT_EQ(errno, ENOENT);
    const std::string link = root + "/link";
    ASSERT_EQ(symlink(wide.c_str(), link.c_str()), 0);
    EXPECT_EQ(kguserdirs::OpenPrivateFolder(link), -1);
    // However many slashes end the name, the link itself is looked at.
    for (const char* slashes : { "/", "//", "///" }) {
        EXPECT_EQ(kguserdirs::OpenPrivateFolder(link + slashes), -1) << slashes;
    }

    // Another user's folder (only root can make one here).
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const std::string foreign = root + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
    errno = 0;
    EXPECT_EQ(kguserdirs::OpenPrivateFolder(foreign), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_FALSE(kguserdirs::MakePrivateFolder(foreign));
    EXPECT_EQ(ModeOf(foreign), 0777u); // left as it is
}

TEST(UserDirs, InstanceFolderPassesOverWhatIsNotThisUsersOwnAndAgreesAcrossCalls)
{
    // A runtime folder open to others and a link where the cache folder's
    // first place would be: both passed over, both left as they are.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string runtime = root + "/run";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);
    const std::string parent = root + "/home/.cache/KestrovaneGearhold";
    ASSERT_TRUE(kguserdirs::MakeFolderLevels(parent));
    ASSERT_EQ(symlink(root.c_str(), (parent + "/run").c_str()), 0);
    SetEnv("XDG_RUNTIME_DIR", runtime.c_str());
    SetEnv("XDG_CACHE_HOME", nullptr);
    SetEnv("HOME", (root + "/home").c_str());

    std::vector<kguserdirs::PassedOverFolder> passedOver;
    const std::string folder = kguserdirs::InstanceFolder(&passedOver);
    EXPECT_EQ(folder, parent + "/run-2");
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_EQ(passedOver.size(), 2u);
    EXPECT_EQ(passedOver[0].path, runtime);
    EXPECT_EQ(passedOver[0].error, EPERM);
    EXPECT_EQ(passedOver[1].path, parent + "/run");
    EXPECT_TRUE(passedOver[1].error == ELOOP || passedOver[1].error == ENOTDIR) << passedOver[1].error;
    EXPECT_EQ(ModeOf(runtime), 0755u);
    EXPECT_EQ(kguserdirs::InstanceFolder(), folder); // every program of the user finds the same

    // A runtime folder of this user's own, 0700, is taken as it is.
    ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
    EXPECT_EQ(kguserdirs::InstanceFolder(), runtime);
    SetEnv("XDG_RUNTIME_DIR", nullptr);
    SetEnv("HOME", nullptr);
    errno = 0;
    EXPECT_EQ(kguserdirs::InstanceFolder(), "");
    EXPECT_NE(errno, 0);
}

TEST(UserDirs, InstanceFolderTriesEightPlacesInTheCacheFolder)
{
    // "run" to "run-7" open to others: "run-8" is the last place there is.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string parent = root + "/home/.cache/KestrovaneGearhold";
    ASSERT_TRUE(kguserdirs::MakeFolderLevels(parent));
    const auto place = [&parent](int n) { return parent + (n == 1 ? "/run" : "/run-" + std::to_string(n)); };
    for (int n = 1; n <= 7; ++n) {
        ASSERT_EQ(mkdir(place(n).c_str(), 0700), 0);
        ASSERT_EQ(chmod(place(n).c_str(), 0755), 0);
    }
    SetEnv("XDG_RUNTIME_DIR", nullptr);
    SetEnv("XDG_CACHE_HOME", nullptr);
    SetEnv("HOME", (root + "/home").c_str());
    std::vector<kguserdirs::PassedOverFolder> passedOver;
    EXPECT_EQ(kguserdirs::InstanceFolder(&passedOver), place(8));
    EXPECT_EQ(passedOver.size(), 7u);

    // With the eighth open to others too there is none, and no ninth is made.
    ASSERT_EQ(chmod(place(8).c_str(), 0755), 0);
    passedOver.clear();
    errno = 0;
    EXPECT_EQ(kguserdirs::InstanceFolder(&passedOver), "");
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(passedOver.size(), 8u);
    EXPECT_EQ(ModeOf(place(9)), 0u);

    // The lock's folder is one and the same whichever place was taken.
    EXPECT_EQ(kguserdirs::InstanceLockFolder(), parent);
    EXPECT_EQ(ModeOf(parent), 0700u);
    SetEnv("HOME", nullptr);
    EXPECT_EQ(kguserdirs::InstanceLockFolder(), "");
}

TEST(UserDirs, OnlyPlainFilesAreOpenedAndReadUpToTheirCap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string plain = root + "/plain";
    FILE* f = fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("0123456789", f);
    fclose(f);
    ASSERT_EQ(symlink(plain.c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (root + "/zero").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((root + "/folder").c_str(), 0700), 0);
    const std::string huge = root + "/huge";
    const int hugeFd = open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(hugeFd, 0);
    ASSERT_EQ(ftruncate(hugeFd, off_t(1) << 30), 0);
    close(hugeFd);

    struct structCase {
        const char* name;
        bool followLinks;
        int error; // 0: opened
    };
    const structCase cases[] = {
        { "plain", false, 0 },
        { "link", true, 0 },
        { "link", false, ELOOP },
        { "zero", true, ENXIO },
        { "zero", false, ELOOP },
        { "pipe", true, ENXIO }, // never waits for a writer
        { "pipe", false, ENXIO },
        { "folder", false, EISDIR },
        { "missing", true, ENOENT },
    };
    for (const structCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.followLinks ? " followed" : " not followed"));
        errno = 0;
        const int fd = kguserdirs::OpenPlainFile(root + "/" + c.name, c.followLinks);
        if (c.error == 0) {
            EXPECT_GE(fd, 0) << errno;
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        }
        if (fd >= 0) {
            close(fd);
        }
        std::string bytes = "old";
        EXPECT_EQ(kguserdirs::ReadPlainFile(root + "/" + c.name, 100, bytes, c.followLinks), c.error == 0);
        EXPECT_EQ(bytes, c.error == 0 ? "0123456789" : "");
    }

    // The cap: the whole file at exactly the cap, nothing at one byte less.
    std::string bytes;
    EXPECT_TRUE(kguserdirs::ReadPlainFile(plain, 10, bytes, false));
    EXPECT_EQ(bytes, "0123456789");
    errno = 0;
    EXPECT_FALSE(kguserdirs::ReadPlainFile(plain, 9, bytes, false));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());
    // A 1 GiB sparse file is refused without being read.
    errno = 0;
    EXPECT_FALSE(kguserdirs::ReadPlainFile(huge, 1 << 20, bytes, false));
    EXPECT_EQ(errno, EFBIG);
}

TEST(UserDirs, HourStampIsLocalDateAndHour)
{
    SetEnv("TZ", "UTC0");
    tzset();
    EXPECT_EQ(kguserdirs::LocalHourStamp(0), "1970-01-01_00");
    EXPECT_EQ(kguserdirs::LocalHourStamp(1700000000), "2023-11-14_22");
}

namespace {

std::atomic<int> g_interruptions { 0 };

void CountInterruption(int)
{
    ++g_interruptions;
}

// The system call the thread is blocked in ("1" is write on x86-64), from /proc.
std::string BlockedIn(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    in >> number;
    return number;
}

} // namespace

TEST(UserDirs, WriteAllGoesOnAfterASignalInterruptsABlockedWrite)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Fill the pipe, so that the next write blocks before it moves a byte.
    const int flags = fcntl(pipeFds[1], F_GETFL);
    ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, flags | O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    size_t filled = 0;
    for (ssize_t n = 0; (n = write(pipeFds[1], block.data(), block.size())) > 0;) {
        filled += static_cast<size_t>(n);
    }
    ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, flags), 0);
    // A handler without SA_RESTART: the blocked write ends with EINTR.
    struct sigaction action { };
    struct sigaction before { };
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    g_interruptions = 0;

    std::atomic<pid_t> tid { 0 };
    std::atomic<int> result { -1 };
    std::thread writer([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        result = kguserdirs::WriteAll(pipeFds[1], "end", 3) ? 1 : 0;
    });
    while (tid == 0 || BlockedIn(tid) != std::to_string(SYS_write)) {
        std::this_thread::yield();
    }
    pthread_kill(writer.native_handle(), SIGUSR1);
    while (g_interruptions == 0) {
        std::this_thread::yield();
    }
    // Room again: the write goes on and ends with every byte.
    std::string drained(filled, '\0');
    for (size_t got = 0; got < filled;) {
        const ssize_t n = read(pipeFds[0], &drained[got], filled - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    writer.join();
    char end[4] = {};
    ASSERT_EQ(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(read(pipeFds[0], end, sizeof end), 3);
    EXPECT_STREQ(end, "end");
    EXPECT_EQ(result, 1);
    sigaction(SIGUSR1, &before, nullptr);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

namespace {

// What is found where the state and log folders go: links, others' folders,
// loose modes. Made as root for the owner of 65534.
enum class Plant { Nothing, StateLink, SuiteLink, SuiteOthers, SuiteLoose, SuiteFile, LogsLink, LogsOthers, LogsLoose };

} // namespace

// The logs' folder lies in the user's state folder, resolved once to a real
// path, and is used only when every level of ours is this user's own folder,
// not a link; a loose mode is narrowed. What it refuses is left as it is.
TEST(UserDirs, StateAndLogFoldersAreTheUsersOwnOrNone)
{
    struct Case {
        const char* what;
        Plant plant;
        bool stateUsable;
        bool logsUsable;
    };
    const Case cases[] = {
        { "nothing there yet", Plant::Nothing, true, true },
        { "state folder a link to a folder of the user", Plant::StateLink, true, true },
        { "suite folder a link", Plant::SuiteLink, false, false },
        { "suite folder another user's", Plant::SuiteOthers, false, false },
        { "suite folder open to others", Plant::SuiteLoose, true, true },
        { "suite folder a file", Plant::SuiteFile, false, false },
        { "log folder a link", Plant::LogsLink, true, false },
        { "log folder another user's", Plant::LogsOthers, true, false },
        { "log folder open to others", Plant::LogsLoose, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        char real[PATH_MAX];
        ASSERT_NE(realpath(tmp.path().toLocal8Bit().constData(), real), nullptr);
        const std::string root = real;
        const std::string elsewhere = root + "/elsewhere";
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
        std::string state = root + "/state";
        const std::string suite = state + "/KestrovaneGearhold";
        const std::string logs = suite + "/Logs";
        const auto others = [](const std::string& path) {
            ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
            ASSERT_EQ(chmod(path.c_str(), 0777), 0);
            ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
        };
        if (c.plant != Plant::StateLink) {
            ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
        }
        if ((c.plant == Plant::SuiteOthers || c.plant == Plant::LogsOthers) && geteuid() != 0) {
            continue; // only root can give a folder to another user
        }
        switch (c.plant) {
        case Plant::Nothing:
            break;
        case Plant::StateLink:
            ASSERT_EQ(mkdir((root + "/real-state").c_str(), 0700), 0);
            ASSERT_EQ(symlink((root + "/real-state").c_str(), state.c_str()), 0);
            break;
        case Plant::SuiteLink:
            ASSERT_EQ(symlink(elsewhere.c_str(), suite.c_str()), 0);
            break;
        case Plant::SuiteOthers:
            others(suite);
            break;
        case Plant::SuiteLoose:
            ASSERT_EQ(mkdir(suite.c_str(), 0700), 0);
            ASSERT_EQ(chmod(suite.c_str(), 0777), 0);
            break;
        case Plant::SuiteFile:
            ASSERT_EQ(close(open(suite.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
            break;
        case Plant::LogsLink:
            ASSERT_EQ(mkdir(suite.c_str(), 0700), 0);
            ASSERT_EQ(symlink(elsewhere.c_str(), logs.c_str()), 0);
            break;
        case Plant::LogsOthers:
            ASSERT_EQ(mkdir(suite.c_str(), 0700), 0);
            others(logs);
            break;
        case Plant::LogsLoose:
            ASSERT_EQ(mkdir(suite.c_str(), 0700), 0);
            ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
            ASSERT_EQ(chmod(logs.c_str(), 02777), 0);
            break;
        }
        if (HasFatalFailure()) {
            return;
        }
        SetEnv("XDG_STATE_HOME", state.c_str());
        const std::string resolved = c.plant == Plant::StateLink ? root + "/real-state" : state;
        const mode_t suiteBefore = ModeOf(suite);
        const mode_t logsBefore = ModeOf(logs);

        errno = 0;
        const std::string gotState = kguserdirs::StateFolder();
        EXPECT_EQ(gotState, c.stateUsable ? resolved + "/KestrovaneGearhold" : std::string());
        if (!c.stateUsable) {
            EXPECT_NE(errno, 0);
        }
        const std::string gotLogs = kguserdirs::TraceLogFolder();
        EXPECT_EQ(gotLogs, c.logsUsable ? resolved + "/KestrovaneGearhold/Logs" : std::string());
        if (c.logsUsable) {
            EXPECT_EQ(ModeOf(gotLogs), 0700u);
            EXPECT_EQ(ModeOf(gotState), 0700u);
        } else {
            // What was refused is left as it was, and nothing went elsewhere.
            EXPECT_EQ(ModeOf(c.stateUsable ? logs : suite), c.stateUsable ? logsBefore : suiteBefore);
            EXPECT_NE(access((elsewhere + "/Logs").c_str(), F_OK), 0);
        }
    }
    SetEnv("XDG_STATE_HOME", nullptr);
}

// The log folder's cap: the oldest plain files of this user, in the folder
// and in its direct subfolders, go until the rest fits; links and deeper
// levels are neither counted nor removed. (Other users' files there are
// planted for the writers' own trims and clean-ups in tests/tracelog.)
TEST(UserDirs, TrimFolderAtRemovesTheOldestUntilTheRestFits)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string root = tmp.path().toStdString();
    const std::string logs = root + "/Logs";
    ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((logs + "/Pointerwire").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((logs + "/Pointerwire/deeper").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/outside").c_str(), 0700), 0);
    constexpr int64_t kMiB = 1024 * 1024;
    struct File {
        std::string name;
        int64_t size;
        int ageSeconds;
        bool kept;
    };
    // 10 + 20 + 30 + 15 + 5 MiB counted against a cap of 40 MiB: the three
    // oldest of them go (from either level), 20 MiB stay.
    const std::vector<File> files = {
        { "/a.data", 10 * kMiB, 500, false }, { "/Pointerwire/async_log.3.log", 20 * kMiB, 400, false },
        { "/b.data", 30 * kMiB, 300, false }, { "/Pointerwire/async_log.log", 15 * kMiB, 200, true },
        { "/c.data", 5 * kMiB, 100, true }, { "/Pointerwire/deeper/old", 90 * kMiB, 900, true }, // not counted
    };
    const time_t now = time(nullptr);
    for (const File& f : files) {
        const std::string path = logs + f.name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(ftruncate(fd, f.size), 0); // sparse: sizes without the disk
        close(fd);
        const timespec times[2] = { { now - f.ageSeconds, 0 }, { now - f.ageSeconds, 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // A link to an old big file elsewhere, and a link in place of a subfolder.
    const std::string victim = root + "/outside/victim";
    {
        const int fd = open(victim.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 100 * kMiB), 0);
        close(fd);
        const timespec old[2] = { { now - 9999, 0 }, { now - 9999, 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, victim.c_str(), old, 0), 0);
    }
    ASSERT_EQ(symlink(victim.c_str(), (logs + "/link.data").c_str()), 0);
    ASSERT_EQ(symlink((root + "/outside").c_str(), (logs + "/linked-folder").c_str()), 0);

    const int held = kguserdirs::OpenPrivateFolder(logs);
    ASSERT_GE(held, 0);
    EXPECT_EQ(kglogfolder::TrimFolderAt(held, 40 * kMiB), 60 * kMiB);
    for (const File& f : files) {
        EXPECT_EQ(access((logs + f.name).c_str(), F_OK) == 0, f.kept) << f.name;
    }
    EXPECT_EQ(access(victim.c_str(), F_OK), 0);
    EXPECT_EQ(access((logs + "/link.data").c_str(), F_OK), 0);
    // Within the cap: nothing more goes.
    EXPECT_EQ(kglogfolder::TrimFolderAt(held, 40 * kMiB), 0);
    close(held);
    EXPECT_EQ(kglogfolder::TrimFolderAt(-1, 1), -1);
}

namespace {

uid_t OwnerOf(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

} // namespace

// A link in a folder that others may write (a sticky one such as /tmp) is
// followed only when it is the user's, root's or that folder's owner's, as
// the kernel's own rule has it: the walk reads links itself, so this holds
// whatever fs.protected_symlinks says. Any other link passes the variable
// over, naming the link and its owner.
TEST(UserDirs, ALinkInAFolderOthersMayWriteIsFollowedOnlyWhenItsOwnerIsTrusted)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a link of another user";
    }
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        { "the user's own link in a sticky folder open to all", 01777, 0, geteuid(), true },
        { "another user's link in a sticky folder open to all", 01777, 0, 65534, false },
        { "another user's link in a sticky folder open to its group", 01770, 0, 65534, false },
        { "root's link in a sticky folder open to all", 01777, 0, 0, true },
        { "another user's link in a folder only root writes", 0755, 0, 65534, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RuleWorld world;
        ASSERT_FALSE(world.root.empty());
        const std::string target = world.folder("target", 0700);
        const std::string sticky = world.folder("sticky", c.folderMode, c.folderOwner, 65534);
        const std::string link = sticky + "/victim-cache";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string resolved;
        std::string why;
        const int fd = kguserdirs::OpenOwnFolder(link, false, &resolved, &why);
        if (fd >= 0) {
            close(fd);
        }
        EXPECT_EQ(fd >= 0, c.followed) << why;
        if (c.followed) {
            EXPECT_EQ(resolved, target);
        } else {
            EXPECT_EQ(errno, EPERM);
            EXPECT_NE(why.find(link + " is a link of user nobody"), std::string::npos) << why;
        }
    }
}

// Whether a group counts as the user's own private one: the user's primary
// group, of the user's name, with no other member and no other account's
// primary group.
TEST(UserDirs, APrivateGroupIsTheUsersAlone)
{
    struct Case {
        const char* what;
        kguserdirs::GroupFacts facts;
        bool isPrivate;
    };
    const auto facts = [](const char* group, std::vector<std::string> members, int others, bool primary = true) {
        kguserdirs::GroupFacts f;
        f.userName = "u";
        f.groupName = group;
        f.members = std::move(members);
        f.otherPrimaryAccounts = others;
        f.primary = primary;
        return f;
    };
    const Case cases[] = {
        { "the user's group, no one listed", facts("u", {}, 0), true },
        { "the user's group listing only the user", facts("u", { "u" }, 0), true },
        { "another member listed", facts("u", { "u", "v" }, 0), false },
        { "another account's primary group too", facts("u", {}, 1), false },
        { "a group of another name", facts("users", {}, 0), false },
        { "not the user's primary group", facts("u", {}, 0, false), false },
        { "no account name known", kguserdirs::GroupFacts(), false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kguserdirs::GroupIsPrivate(c.facts), c.isPrivate) << c.what;
    }
}

// Levels the walk and the private-folder makers create are 0700 whatever the
// umask says and whatever a setgid folder above would pass on.
TEST(UserDirs, MadeLevelsAreOwnerOnlyWhateverTheUmaskOrASetgidFolderAbove)
{
    for (const mode_t mask : { mode_t(0), mode_t(022), mode_t(0277) }) {
        for (const mode_t parentMode : { mode_t(0700), mode_t(02700) }) {
            SCOPED_TRACE("umask " + std::to_string(mask) + ", parent " + std::to_string(parentMode));
            RuleWorld world;
            ASSERT_FALSE(world.root.empty());
            const std::string parent = world.folder("parent", parentMode);
            const mode_t saved = umask(mask);
            std::string why;
            const std::string walked = kguserdirs::MakeOwnFolder(parent + "/a/b", &why);
            const bool one = kguserdirs::MakePrivateFolder(parent + "/a/b/c");
            const bool levels = kguserdirs::MakeFolderLevels(parent + "/x/y");
            const bool folders = kguserdirs::MakePrivateFolders(parent + "/p/q");
            umask(saved);
            EXPECT_EQ(walked, parent + "/a/b") << why;
            EXPECT_TRUE(one && levels && folders);
            for (const char* level : { "/a", "/a/b", "/a/b/c", "/x", "/x/y", "/p", "/p/q" }) {
                EXPECT_EQ(ModeOf(parent + level), 0700u) << level;
            }
        }
    }
}

// What SettleEnvironment() hands on is the folder its walk resolved, so Qt
// and the programs started from here never look a link up again.
TEST(UserDirs, SettlingHandsOnTheResolvedFolders)
{
    RuleWorld world;
    ASSERT_FALSE(world.root.empty());
    const std::string config = world.folder("config", 0700);
    const std::string data = world.folder("programdata", 0700);
    ASSERT_EQ(symlink(config.c_str(), (world.root + "/config-link").c_str()), 0);
    ASSERT_EQ(symlink(data.c_str(), (world.root + "/pd-link").c_str()), 0);
    SetEnv("HOME", world.home.c_str());
    SetEnv("XDG_CONFIG_HOME", (world.root + "/config-link/").c_str());
    SetEnv("PROGRAMDATA", (world.root + "/pd-link").c_str());
    kguserdirs::SettleEnvironment(false);
    EXPECT_STREQ(getenv("XDG_CONFIG_HOME"), config.c_str());
    EXPECT_STREQ(getenv("PROGRAMDATA"), data.c_str());
    EXPECT_EQ(kguserdirs::ProgramDataFolder(), data);
    EXPECT_EQ(OwnerOf(data), geteuid());
    for (const char* variable : { "XDG_CONFIG_HOME", "PROGRAMDATA", "HOME" }) {
        SetEnv(variable, nullptr);
    }
}

// In a process of its own, so that nothing was told before: a variable
// passed over is told once however often its folder is asked for, and a home
// whose defaults all fail is named once, with all that is off, and never as
// a folder that is missing.
TEST(UserDirs, WhatIsPassedOverIsToldOnceInAFreshProcess)
{
    if (getenv("KG_USERDIRS_FRESH") == nullptr) {
        RuleWorld world;
        ASSERT_FALSE(world.root.empty());
        const std::string said = world.root + "/said.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            dup2(fd, STDERR_FILENO);
            setenv("KG_USERDIRS_FRESH", world.root.c_str(), 1);
            char self[PATH_MAX];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            self[n > 0 ? n : 0] = '\0';
            execl(self, self, "--gtest_filter=UserDirs.WhatIsPassedOverIsToldOnceInAFreshProcess",
                static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::ifstream in(said);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        const auto count = [&text](const std::string& what) {
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
                ++n;
            }
            return n;
        };
        EXPECT_EQ(count("XDG_CACHE_HOME="), 1u) << text;
        EXPECT_EQ(count("PROGRAMDATA="), 1u) << text;
        if (geteuid() == 0) {
            EXPECT_EQ(count(world.root + "/shared-home is writable by its group"), 1u) << text;
            EXPECT_EQ(count("No such file or directory"), 0u) << text;
        }
        return;
    }
    // The child.
    const std::string root = getenv("KG_USERDIRS_FRESH");
    RuleWorld world;
    const std::string open = world.folder("open", 0777);
    SetEnv("HOME", world.home.c_str());
    SetEnv("XDG_CACHE_HOME", open.c_str());
    SetEnv("PROGRAMDATA", open.c_str());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kguserdirs::UserCacheFolder(), world.home + "/.cache");
        EXPECT_EQ(kguserdirs::ProgramDataFolder(), world.home + "/.local/share");
    }
    size_t cacheNotes = 0;
    for (const std::string& line : kguserdirs::FolderNotes()) {
        cacheNotes += line.rfind("XDG_CACHE_HOME=", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(cacheNotes, 1u);
    if (geteuid() != 0) {
        return; // only root can give the home a group that is not the user's private one
    }
    const std::string home = root + "/shared-home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), geteuid(), 65534), 0);
    ASSERT_EQ(chmod(home.c_str(), 0775), 0);
    for (const char* variable :
        { "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "PROGRAMDATA" }) {
        SetEnv(variable, nullptr);
    }
    SetEnv("HOME", home.c_str());
    const size_t before = kguserdirs::FolderNotes().size();
    kguserdirs::SettleEnvironment(true);
    EXPECT_EQ(kguserdirs::UserStateFolder(), "");
    EXPECT_EQ(kguserdirs::TraceLogFolder(), "");
    EXPECT_EQ(kguserdirs::ConfigFolder(), "");
    const std::vector<std::string> notes = kguserdirs::FolderNotes();
    ASSERT_EQ(notes.size(), before + 1);
    EXPECT_EQ(notes.back(),
        home
            + " is writable by its group nogroup: settings are not kept, macros and cooler scenes are not kept, "
              "nothing is logged and no crash report is kept, downloads are not cached");
    EXPECT_EQ(kguserdirs::DefaultFolderProblem("XDG_STATE_HOME"), home + " is writable by its group nogroup");
    EXPECT_EQ(getenv("XDG_RUNTIME_DIR"), nullptr);
}
