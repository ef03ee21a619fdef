// Starts of the real program with files in place of its ini and translation
// files that are no plain files of a sane size: every start goes on to show
// its window and tells the user once; damaged files kept aside stay few.
#include "StartWorld.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

constexpr const char* kTold = "main: telling the user: ";

// What the program told the user at the start of process pid (empty: nothing).
QString toldAt(const StartWorld& w, qint64 pid)
{
    const QString log = w.log();
    const QString marker = QStringLiteral("[%1] ").arg(pid) + kTold;
    const int at = log.indexOf(marker);
    if (at < 0) {
        return QString();
    }
    const int end = log.indexOf(QRegularExpression(QStringLiteral("\\n\\[")), at + marker.size());
    return log.mid(at + marker.size(), end < 0 ? -1 : end - at - marker.size());
}

int toldCount(const StartWorld& w, qint64 pid)
{
    return w.log().count(QStringLiteral("[%1] ").arg(pid) + kTold);
}

QStringList keptAside(const QString& folder, const QString& name)
{
    return QDir(folder).entryList(
        { name + ".damaged-*" }, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(StartFilesTest, WhatIsNoPlainIniOrTranslationIsToldOnceAndTheWindowStillShows)
{
    struct structPlant {
        const char* what;
        const char* name; // in the settings folder, or the program folder for a translation
        bool setAside; // an ini file goes aside and is told no more; a translation is the program's own
        const char* told; // in the notice, after the file's name
        std::function<bool(const QString&)> make;
    };
    const structPlant plants[] = {
        { "a 1 GiB sparse main ini", "KestrovaneGearhold.ini", true, "is damaged",
            [](const QString& path) {
                QFile f(path);
                return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30);
            } },
        { "a language ini linked to /dev/zero", "LangCfg.ini", true, "is damaged",
            [](const QString& path) { return QFile::link("/dev/zero", path); } },
        { "a pipe for the main ini", "KestrovaneGearhold.ini", true, "is damaged",
            [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; } },
        { "a folder for the main ini", "KestrovaneGearhold.ini", true, "there is a folder, not a file",
            [](const QString& path) { return QDir().mkpath(path + "/inside") && WriteFile(path + "/inside/x", "x"); } },
        { "a pipe for the program's translation", "Language-EN-US.qm", false, "is damaged",
            [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; } },
    };
    for (const structPlant& plant : plants) {
        SCOPED_TRACE(plant.what);
        StartWorld w;
        ASSERT_TRUE(w.ok);
        const QString name = QString::fromLatin1(plant.name);
        const bool translation = name.endsWith(".qm");
        const QString folder = translation ? w.prog() : w.settings();
        // English chosen, unless the language file is what is planted.
        if (name != "LangCfg.ini") {
            ASSERT_TRUE(WriteFile(w.settings() + "LangCfg.ini", "[Default]\nLang=en-us\n"));
        }
        ASSERT_TRUE(plant.make(folder + name));

        QProcess first;
        ASSERT_TRUE(w.startServing(first)) << w.log().toStdString();
        const qint64 firstPid = first.processId();
        ASSERT_TRUE(WaitFor([&] { return toldCount(w, firstPid) > 0; })) << w.log().toStdString();
        const QString told = toldAt(w, firstPid);
        EXPECT_TRUE(told.contains(name + " " + plant.told)) << told.toStdString();
        ASSERT_TRUE(StartWorld::stop(first));
        EXPECT_EQ(toldCount(w, firstPid), 1);
        const QStringList aside = keptAside(folder, name);
        if (plant.setAside) {
            // Kept as it was, under the name the notice gives.
            ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
            EXPECT_TRUE(told.contains(aside[0])) << told.toStdString();
            // Nothing but a plain file (the program's fresh one) at the name.
            struct stat st { };
            const bool present = ::lstat(QFile::encodeName(folder + name).constData(), &st) == 0;
            EXPECT_TRUE(!present || S_ISREG(st.st_mode));
        } else {
            EXPECT_TRUE(aside.isEmpty());
        }

        // The next start tells nothing more of a file set aside.
        QProcess again;
        ASSERT_TRUE(w.startServing(again)) << w.log().toStdString();
        const qint64 againPid = again.processId();
        ASSERT_TRUE(StartWorld::stop(again));
        EXPECT_EQ(toldCount(w, againPid), plant.setAside ? 0 : 1);
    }
}

TEST(StartFilesTest, EightDamagedStartsKeepTheThreeNewestCopies)
{
    StartWorld w;
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(WriteFile(w.settings() + "LangCfg.ini", "[Default]\nLang=en-us\n"));
    const QString ini = w.settings() + "KestrovaneGearhold.ini";
    for (int start = 1; start <= 8; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(WriteFile(ini, QByteArray("damaged start ") + QByteArray::number(start) + QByteArray(1, '\0')));
        QProcess program;
        ASSERT_TRUE(w.startServing(program)) << w.log().toStdString();
        const qint64 pid = program.processId();
        ASSERT_TRUE(WaitFor([&] { return toldCount(w, pid) > 0; }));
        ASSERT_TRUE(StartWorld::stop(program));
        EXPECT_EQ(toldCount(w, pid), 1);
        EXPECT_LE(keptAside(w.settings(), "KestrovaneGearhold.ini").size(), 3);
    }
    // The copies of the last three starts, whatever second each fell in.
    QStringList kept;
    for (const QString& name : keptAside(w.settings(), "KestrovaneGearhold.ini")) {
        QFile f(w.settings() + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        kept << QString::fromLatin1(f.readAll().chopped(1));
    }
    kept.sort();
    EXPECT_EQ(kept, QStringList({ "damaged start 6", "damaged start 7", "damaged start 8" }));
}
