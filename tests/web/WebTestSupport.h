// Test support for the web tests: a certificate authority made at test time with
// the openssl program, and the Python HTTPS server of this folder started on an
// ephemeral port of 127.0.0.1.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Runs a program to its end (30 s at most); returns true when it exited with 0.
bool RunTool(const QString& program, const QStringList& arguments, QString* output = nullptr);
// Debian's python3 (falls back to the one on PATH).
QString Python3();

// A test CA and a server certificate for 127.0.0.1 signed by it, plus a
// self-signed certificate that no client trusts, all in dir.
struct TestCertificates {
    QString caPem;
    QString serverPem;
    QString serverKey;
    QString untrustedPem;
    QString untrustedKey;
    bool Make(const QString& dir, QString& error);
};

class HttpsTestServer {
public:
    ~HttpsTestServer();
    bool Start(const QString& root, const QString& cert, const QString& key, const QString& logPath, QString& error);
    void Stop();
    int Port() const { return m_port; }
    QString Base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // Request paths (with their queries) seen so far, in order.
    QStringList Requests() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_logPath;
    int m_port = 0;
};

// Everything the HTTPS tests share: a temporary folder, the certificates and one
// running server whose root is Root(). Made on first use, ended by EndWebWorld().
struct WebWorld {
    QString dir;
    QString root;
    TestCertificates certs;
    HttpsTestServer server;
    QString error;
    bool ok = false;
};
WebWorld& World();
void EndWebWorld();

// Writes a file (creating its folders).
bool WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);
// Waits until pred() holds, handling queued events meanwhile.
template <class Pred> bool WaitFor(Pred pred, int timeoutMs = 20000);

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
template <class Pred> bool WaitFor(Pred pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}
