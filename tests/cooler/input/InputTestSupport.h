// Helpers of the cooler input tests: an Xvfb and a PulseAudio daemon of the
// test's own, each in a fresh place so parallel runs never meet.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "XvfbServer.h"

#include <functional>
#include <gtest/gtest.h>

// Gives the input tests a Qt application without a window, loops that wait while Qt events keep
// running, and a private PulseAudio daemon. SetUp has to run before the loops are used, since
// event processing needs the application object. WaitFor and Pump handle events on the calling
// thread, so slots of the code under test run inside them. PulseServer sets PULSE_SERVER only once
// its socket exists, so audio clients must be started after Start has returned true.
class InputAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QCoreApplication refers to argc and argv for as long as it lives, so they must outlast
        // SetUp.
        static int argc = 1;
        static char name[] = "cooler_input_test";
        static char* argv[] = { name, nullptr };
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
    }
};

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            // One last check, so a condition that came true during the final sleep still passes.
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

inline void Pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// A PulseAudio daemon with one null sink, its runtime folder and socket in a
// temporary folder of its own.
class PulseServer {
public:
    bool Start(QString& error, int rate = 48000)
    {
        if (!m_dir.isValid()) {
            error = "no temporary folder";
            return false;
        }
        m_socket = m_dir.path() + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.insert("PULSE_RUNTIME_PATH", m_dir.path());
        env.insert("PULSE_STATE_PATH", m_dir.path());
        env.insert("HOME", m_dir.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProgram(QStringLiteral("pulseaudio"));
        // -n skips the default startup script, so the two -L modules are the only ones requested,
        // and an idle time of -1 keeps the daemon up while no client is connected.
        m_process.setArguments({ "-n", "--system=false", "--exit-idle-time=-1", "--daemonize=no",
            "--use-pid-file=false", "--disable-shm=true", "--log-target=stderr", "--log-level=error", "-L",
            QStringLiteral("module-null-sink sink_name=kgtest rate=%1").arg(rate), "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket });
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            error = "pulseaudio could not be started (package pulseaudio): " + m_process.errorString();
            return false;
        }
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(m_socket)) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
                error = "pulseaudio offered no socket";
                return false;
            }
            QThread::msleep(20);
        }
        // The clients of this process talk to this daemon only.
        qputenv("PULSE_SERVER", Server().toUtf8());
        return true;
    }
    QString Server() const { return "unix:" + m_socket; }
    qint64 Pid() const { return m_process.processId(); }
    void Stop() { StopProcess(m_process); }
    ~PulseServer() { Stop(); }

private:
    // Deleted with its contents when the server object goes, after the destructor has called Stop.
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};
