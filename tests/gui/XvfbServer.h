// An Xvfb of the test's own on a display number it picks itself (-displayfd),
// so parallel runs never meet; stopped on destruction. It never resets when its
// last client leaves, so what a client set (setxkbmap's keymap) stays.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// Ends a helper daemon: terminate, and kill when it has not gone within 5 s.
inline void StopProcess(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

class XvfbServer {
public:
    // screen: the size of screen 0, "WxHxDEPTH".
    bool Start(QString& error, const QString& screen = QStringLiteral("640x480x24"))
    {
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({ "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen });
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            error = "Xvfb could not be started (package xvfb): " + m_process.errorString();
            return false;
        }
        // Until Xvfb names its display or ends: a busy machine may take long
        // to set up a large screen, the deadline only bounds a hung server.
        QDeadlineTimer deadline(180000);
        QByteArray out;
        while (!out.contains('\n') && !deadline.hasExpired()) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            if (m_process.state() != QProcess::Running) {
                break;
            }
        }
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ok) {
            error = "Xvfb named no display: " + QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }
    QString Display() const { return m_display; }
    // Runs an X client program against this server; false unless it ends with 0.
    bool Run(const QString& program, const QStringList& arguments, QString& error) const
    {
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        client.setProcessEnvironment(env);
        client.start(program, arguments);
        if (!client.waitForFinished(20000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
            error = program + " failed: " + client.errorString() + " " + QString::fromLocal8Bit(client.readAll());
            return false;
        }
        return true;
    }
    ~XvfbServer() { Stop(); }
    void Stop() { StopProcess(m_process); }

private:
    QProcess m_process;
    QString m_display;
};

// Points DISPLAY at a display (none for an empty name) while it lives.
class DisplayScope {
public:
    explicit DisplayScope(const QString& display)
        : m_had(qEnvironmentVariableIsSet("DISPLAY"))
        , m_old(qgetenv("DISPLAY"))
    {
        if (display.isEmpty()) {
            qunsetenv("DISPLAY");
        } else {
            qputenv("DISPLAY", display.toUtf8());
        }
    }
    ~DisplayScope()
    {
        if (m_had) {
            qputenv("DISPLAY", m_old);
        } else {
            qunsetenv("DISPLAY");
        }
    }
    DisplayScope(const DisplayScope&) = delete;
    DisplayScope& operator=(const DisplayScope&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};
