// One instance of the real program per user, whatever the environment of each
// start says, and a start that hangs before its window does not keep later
// starts away for ever.
#include "StartWorld.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

QProcessEnvironment withoutRuntimeFolder(const StartWorld& w)
{
    QProcessEnvironment env = w.env();
    env.remove("XDG_RUNTIME_DIR");
    return env;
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
    StartWorld w;
    ASSERT_TRUE(w.ok);
    QProcess first;
    ASSERT_TRUE(w.startServing(first)) << w.log().toStdString();
    const qint64 firstPid = first.processId();
    // Hung: it holds the lock and its socket, but answers nothing.
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);

    QProcess later;
    later.setProcessEnvironment(w.env());
    later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    later.start(w.prog() + "KestrovaneGearhold", QStringList());
    ASSERT_TRUE(later.waitForStarted(20000));
    const bool served = WaitFor(
        [&] {
            return w.log().contains(StartWorld::windowShown(later.processId()))
                || later.state() == QProcess::NotRunning;
        },
        240000);
    if (first.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    }
    ASSERT_TRUE(served && later.state() != QProcess::NotRunning) << w.log().toStdString();
    // The hung one is gone, and the log says why.
    EXPECT_TRUE(first.state() == QProcess::NotRunning || first.waitForFinished(30000));
    EXPECT_TRUE(w.log().contains(QStringLiteral("the earlier start (process %1) has shown no window and does not "
                                                "answer; it is ended and this start serves")
                                     .arg(firstPid)))
        << w.log().toStdString();

    // The start that took over is the instance now.
    EXPECT_TRUE(w.defersToTheFirst(w.env())) << w.log().toStdString();
    ASSERT_TRUE(StartWorld::stop(later));
}
