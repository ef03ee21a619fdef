/*
 * Runs the web tests against a real HTTPS server on the local machine, with keys and certificates
 * generated by openssl for each world. World() builds the shared state on first use: a temporary
 * folder, then the certificates, then a Python server that is ready once it prints its port. A
 * failed step leaves ok false and is not retried until EndWebWorld() clears the state. The server
 * appends requests to a log file in that folder, which Requests() reads back.
 */
#include "WebTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

bool RunTool(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Closing stdin gives a tool that reads it end of file, so it cannot sit waiting for input
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        // After the kill, the second wait reaps the process before QProcess is destroyed. On this
        // path output is left untouched.
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(process.readAll());
    }
    // A crash also counts as failure, so the exit code is only consulted after a normal exit.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString Python3()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()) {
        return QStringLiteral("/usr/bin/python3");
    }
    // Gives an empty string when no python3 is on PATH.
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool TestCertificates::Make(const QString& dir, QString& error)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    caPem = dir + "/ca.pem";
    serverPem = dir + "/server.pem";
    serverKey = dir + "/server.key";
    untrustedPem = dir + "/untrusted.pem";
    untrustedKey = dir + "/untrusted.key";
    const QString caKey = dir + "/ca.key";
    const QString csr = dir + "/server.csr";
    const QString ext = dir + "/server.ext";
    QFile extFile(ext);
    // Clients match the host against subjectAltName, so both the address used by Base() and
    // localhost are listed.
    if (!extFile.open(QIODevice::WriteOnly)
        || extFile.write("basicConstraints=CA:FALSE\n"
                         "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                         "extendedKeyUsage=serverAuth\n")
            < 0) {
        error = "cannot write " + ext;
        return false;
    }
    // Closing flushes the buffered text to disk before openssl, a separate process, reads it.
    extFile.close();
    const QStringList ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    // Order matters: the third step signs the request from the second with the CA key and
    // certificate from the first. The last certificate is self-signed, so it does not chain to
    // caPem even though its names match the server.
    const QList<QStringList> steps {
        QStringList { "req", "-x509" } + ec
            + QStringList { "-keyout", caKey, "-out", caPem, "-days", "2", "-subj", "/CN=Kestrovane Test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" },
        QStringList { "req" } + ec + QStringList { "-keyout", serverKey, "-out", csr, "-subj", "/CN=127.0.0.1" },
        QStringList { "x509", "-req", "-in", csr, "-CA", caPem, "-CAkey", caKey, "-CAcreateserial", "-out", serverPem,
            "-days", "2", "-extfile", ext },
        QStringList { "req", "-x509" } + ec
            + QStringList { "-keyout", untrustedKey, "-out", untrustedPem, "-days", "2", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost" },
    };
    for (const QStringList& step : steps) {
        QString output;
        if (!RunTool(openssl, step, &output)) {
            error = "openssl " + step.join(' ') + " failed: " + output;
            return false;
        }
    }
    return true;
}

HttpsTestServer::~HttpsTestServer()
{
    Stop();
}

bool HttpsTestServer::Start(
    const QString& root, const QString& cert, const QString& key, const QString& logPath, QString& error)
{
    m_logPath = logPath;
    m_process = std::make_unique<QProcess>();
    // Keeps stderr out of the stdout lines searched for the port; it is added to the error text
    // instead.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(Python3(),
        { QStringLiteral(KG_TEST_DATA_DIR "/https_test_server.py"), "--root", root, "--cert", cert, "--key", key,
            "--log", logPath });
    if (!m_process->waitForStarted(10000)) {
        error = "python3 did not start: " + m_process->errorString();
        return false;
    }
    QDeadlineTimer deadline(20000);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        // Buffered lines are handled before the state check, so output from a server that has
        // already exited is still examined. "PORT 43127" gives 43127; other lines are kept for the
        // error message.
        if (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            seen += line + '\n';
            if (line.startsWith("PORT ")) {
                m_port = line.mid(5).toInt();
                return m_port > 0;
            }
            continue;
        }
        if (m_process->state() != QProcess::Running) {
            break;
        }
        // At least 1 ms, as the deadline may pass after the loop test.
        m_process->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    error = "server did not report its port: " + QString::fromUtf8(seen + m_process->readAllStandardError());
    return false;
}

void HttpsTestServer::Stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

QStringList HttpsTestServer::Requests() const
{
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Reads the whole log each time, so the list is cumulative. "/a\n/b\n" gives two entries, as
    // the empty piece after the last newline is dropped.
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

namespace {
WebWorld* g_world = nullptr;
QTemporaryDir* g_worldDir = nullptr;
} // namespace

WebWorld& World()
{
    if (g_world == nullptr) {
        g_world = new WebWorld();
        g_worldDir = new QTemporaryDir(QDir::tempPath() + "/kg-web-XXXXXX");
        g_world->dir = g_worldDir->path();
        g_world->root = g_world->dir + "/root";
        QDir().mkpath(g_world->root);
        // Short-circuiting keeps the server from starting without its certificates.
        g_world->ok = g_worldDir->isValid() && g_world->certs.Make(g_world->dir, g_world->error)
            && g_world->server.Start(g_world->root, g_world->certs.serverPem, g_world->certs.serverKey,
                g_world->dir + "/requests.log", g_world->error);
    }
    return *g_world;
}

void EndWebWorld()
{
    // Deleting the world first stops the server through its destructor, before the folder holding
    // its root and log is removed.
    delete g_world;
    g_world = nullptr;
    delete g_worldDir;
    g_worldDir = nullptr;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure; empty data succeeds with 0 == 0.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
