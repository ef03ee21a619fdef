// An isolated user world for starts of the real program: home, runtime,
// temporary and ProgramData folders, and a program folder of links to the
// built program and its libraries. Shared by the start-file and the
// single-instance tests.
#pragma once

#include "CoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

class StartWorld {
public:
    StartWorld()
    {
        root = tmp.path();
        for (const char* sub : { "home", "run", "tmp", "pd", "prog" }) {
            QDir().mkpath(root + "/" + sub);
        }
        QDir().mkpath(settings());
        for (const QString& own : { root + "/run", settings() }) {
            QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A hard link: the program then takes this folder as its own.
        const QString programDir = QStringLiteral(KG_PROGRAM_DIR);
        ok = ::link(QFile::encodeName(programDir + "/KestrovaneGearhold").constData(),
                 QFile::encodeName(prog() + "KestrovaneGearhold").constData())
            == 0;
        for (const char* lib : { "libQuillbook.so", "libCrashRpt.so" }) {
            ok = ok && QFile::link(programDir + "/" + lib, prog() + lib);
        }
    }
    QString prog() const { return root + "/prog/"; }
    // Where the program keeps its ini files ($XDG_CONFIG_HOME unset: under the home folder).
    QString settings() const { return root + "/home/.config/KestrovaneGearhold/"; }
    QString logDir() const { return root + "/home/.local/state/KestrovaneGearhold/Logs"; }
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", root + "/home");
        e.insert("XDG_RUNTIME_DIR", root + "/run");
        e.insert("TMPDIR", root + "/tmp");
        e.insert("PROGRAMDATA", root + "/pd");
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" }) {
            e.remove(name);
        }
        e.insert("QT_QPA_PLATFORM", "offscreen");
        return e;
    }
    QString log() const
    {
        QString text;
        for (const QFileInfo& fi : QDir(logDir()).entryInfoList({ "*.data" }, QDir::Files, QDir::Name)) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(f.readAll());
            }
        }
        return text;
    }
    static QString windowShown(qint64 pid) { return QStringLiteral("[%1] main: entering the event loop").arg(pid); }
    // Starts the program and waits until it has shown its window and runs its
    // event loop (false when it ends first).
    bool startServing(QProcess& p, const QProcessEnvironment& environment, int timeoutMs = 90000) const
    {
        p.setProcessEnvironment(environment);
        if (p.processChannelMode() == QProcess::SeparateChannels) {
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel); // unless the caller chose
        }
        p.start(prog() + "KestrovaneGearhold", QStringList());
        return p.waitForStarted(20000)
            && WaitFor([&] { return log().contains(windowShown(p.processId())) || p.state() == QProcess::NotRunning; },
                timeoutMs)
            && p.state() != QProcess::NotRunning;
    }
    bool startServing(QProcess& p) const { return startServing(p, env()); }
    // A later start that ends at once with 0, having made the first serve its
    // connection, and that never went on as a second instance.
    bool defersToTheFirst(const QProcessEnvironment& environment, int finishMs = 90000) const
    {
        const int served = log().count("SingleApplication::newLocalConnection Exit");
        QProcess later;
        later.setProcessEnvironment(environment);
        later.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        later.start(prog() + "KestrovaneGearhold", { "last" });
        if (!later.waitForStarted(20000)) {
            return false;
        }
        const qint64 pid = later.processId();
        return later.waitForFinished(finishMs) && later.exitStatus() == QProcess::NormalExit && later.exitCode() == 0
            && WaitFor([&] { return log().count("SingleApplication::newLocalConnection Exit") > served; })
            && !log().contains(QStringLiteral("[%1]").arg(pid));
    }
    static bool stop(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir tmp;
    QString root;
    bool ok = false;
};
