// One instance of the real program per user, whatever the environment of each
// start says, and a start that hangs before its window does not keep later
// starts away for ever.
#include "StartWorld.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>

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
    // Stopped before its window was there (it holds the lock, and its record
    // says so), and stopped with its window shown: silent either way.
    for (const bool beforeWindow : { true, false }) {
        SCOPED_TRACE(beforeWindow ? "stopped before its window" : "stopped with its window shown");
        StartWorld w;
        ASSERT_TRUE(w.ok);
        const QString lockFile = w.root + "/home/.cache/KestrovaneGearhold/KestrovaneKestrovaneGearhold.lock";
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
