#include "UserDirs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

TEST(UserDirs, ConfigFolderTakesAbsoluteXdgThenAbsoluteHome)
{
    struct Case {
        const char* config;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        { "/c", "/h", "/c/KestrovaneGearhold" },
        { "/c//", "/h", "/c/KestrovaneGearhold" },
        { "relative", "/h", "/h/.config/KestrovaneGearhold" },
        { "", "/h", "/h/.config/KestrovaneGearhold" },
        { nullptr, "/h", "/h/.config/KestrovaneGearhold" },
        { nullptr, "relative", "" },
        { nullptr, nullptr, "" },
        { "/c", nullptr, "/c/KestrovaneGearhold" },
    };
    for (const Case& c : cases) {
        SetEnv("XDG_CONFIG_HOME", c.config);
        SetEnv("HOME", c.home);
        EXPECT_EQ(kguserdirs::ConfigFolder(), c.expected)
            << (c.config ? c.config : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    SetEnv("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(kguserdirs::ConfigFolderUnder("/acct"), "/acct/.config");
    EXPECT_EQ(kguserdirs::ConfigFolderUnder(""), "");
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
