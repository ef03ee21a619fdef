#include "UserDirs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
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

TEST(UserDirs, StateFolderTakesAbsoluteXdgThenAbsoluteHome)
{
    struct Case {
        const char* state;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        { "/s", "/h", "/s" },
        { "relative", "/h", "/h/.local/state" },
        { "", "/h", "/h/.local/state" },
        { nullptr, "/h", "/h/.local/state" },
        { nullptr, "relative", "" },
        { nullptr, nullptr, "" },
        { "/s", nullptr, "/s" },
    };
    for (const Case& c : cases) {
        SetEnv("XDG_STATE_HOME", c.state);
        SetEnv("HOME", c.home);
        EXPECT_EQ(kguserdirs::UserStateFolder(), c.expected)
            << (c.state ? c.state : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    SetEnv("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(kguserdirs::StateFolderUnder("/acct"), "/acct/.local/state");
    EXPECT_EQ(kguserdirs::StateFolderUnder(""), "");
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
    ASSERT_EQ(chmod(wide.c_str(), 01777), 0);
    const int fd = kguserdirs::OpenPrivateFolder(wide);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(ModeOf(wide), 0700u);
    ASSERT_EQ(chmod(wide.c_str(), 0755), 0);
    EXPECT_TRUE(kguserdirs::MakePrivateFolder(wide));
    EXPECT_EQ(ModeOf(wide), 0700u);

    errno = 0;
    EXPECT_EQ(kguserdirs::OpenPrivateFolder(root + "/missing"), -1);
    EXPECT_EQ(errno, ENOENT);
    const std::string link = root + "/link";
    ASSERT_EQ(symlink(wide.c_str(), link.c_str()), 0);
    EXPECT_EQ(kguserdirs::OpenPrivateFolder(link), -1);
    EXPECT_EQ(kguserdirs::OpenPrivateFolder(link + "/"), -1);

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

TEST(UserDirs, HourStampIsLocalDateAndHour)
{
    SetEnv("TZ", "UTC0");
    tzset();
    EXPECT_EQ(kguserdirs::LocalHourStamp(0), "1970-01-01_00");
    EXPECT_EQ(kguserdirs::LocalHourStamp(1700000000), "2023-11-14_22");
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
// and in its direct subfolders, go until the rest fits; links, other users'
// files and deeper levels are neither counted nor removed.
TEST(UserDirs, TrimFolderToCapRemovesTheOldestUntilTheRestFits)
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

    EXPECT_EQ(kguserdirs::TrimFolderToCap(logs, 40 * kMiB), 60 * kMiB);
    for (const File& f : files) {
        EXPECT_EQ(access((logs + f.name).c_str(), F_OK) == 0, f.kept) << f.name;
    }
    EXPECT_EQ(access(victim.c_str(), F_OK), 0);
    EXPECT_EQ(access((logs + "/link.data").c_str(), F_OK), 0);
    // Within the cap: nothing more goes.
    EXPECT_EQ(kguserdirs::TrimFolderToCap(logs, 40 * kMiB), 0);
    EXPECT_EQ(kguserdirs::TrimFolderToCap(root + "/missing", 1), -1);
}
