/*
 * Feeds the cooler with system figures once a period and relays data between its link and the
 * cooler library. A reader thread signals the figures, the slots store them in m_items, and the
 * signal that ends a pass makes onSystemInfoIssue hand them to the library. The library calls back
 * through static functions, which choose USB or Bluetooth by two shared flags. Beside this, a
 * local socket lets a client of the same user ask the process to quit, and a timer clears old
 * logs.
 */
#include "Qlc31Service.h"

#include "AppPresence.h"

#include "DllHostMetrics.h"
#include "LogFolder.h"
#include "Qlc31CoolerComm.h"
#include "ThreadGetSystemInfo.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include "UnixSocket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Static because the callbacks are static functions and most ignore their user pointer, so all
// instances share the flags. Atomic so that callbacks may set and read them from different
// threads.
std::atomic<bool> CQlc31Service::s_bUsbConnected { false };
std::atomic<bool> CQlc31Service::s_bBluetoothConnected { false };

namespace {

constexpr int kMaxCloseRequestBytes = 64;
constexpr int kMaxCloseClients = 16;

QString defaultCloseSocketPath()
{
    const QString folder = InstanceFolderPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Qlc31Service"));
}

} // namespace

CQlc31Service::CQlc31Service()
    : CQlc31Service(Options())
{
}

CQlc31Service::CQlc31Service(const Options& options)
    : m_options(options)
{
    CTraceScope scope("CQlc31Service::CQlc31Service", CTraceScope::Lifetime);
    if (m_options.programDir.isEmpty()) {
        m_options.programDir = QCoreApplication::applicationDirPath();
    }
    if (m_options.closeSocketPath.isEmpty()) {
        m_options.closeSocketPath = defaultCloseSocketPath();
    }
    if (m_options.logFolder.isEmpty()) {
        m_options.logFolder = TraceLogFolder();
    }

    CDllHostMetrics& metrics = CDllHostMetrics::Instance();
    QString error;
    // The second call runs only if the first one failed. If both fail, the service logs it and
    // goes on.
    if (!metrics.InitData(error, m_options.programDir) && !metrics.InitData(error, m_options.programDir)) {
        WriteTraceLog("CQlc31Service: HostMetrics not bound: %s", error.toUtf8().constData());
    }

    openCloseHandle();
    // Comes after openCloseHandle: failing to listen doesn't prove that another service runs, so
    // only one that answers ends the constructor here, before the library, the thread and the
    // timer are set up. After any other failure the service runs on without a close handle.
    if (!m_bServing && !m_options.closeSocketPath.isEmpty() && OtherServiceAnswers(m_options.closeSocketPath)) {
        // Two services must not feed the cooler at once.
        WriteTraceLog("CQlc31Service: another service already serves");
        m_bAnotherServes = true;
        return;
    }

    if (m_options.useLibrary) {
        m_bLibraryStarted = true;
        coolerInit();
        coolerListenUsbState(0xE2B7, 0x7001, &CQlc31Service::callbackUsbState, this);
        coolerSetBluetoothDeviceName("KV QLC31 Cooler Pro");
        coolerSetBluetoothUuid("0000AE30-0000-1000-8000-00805F9B34FB", "0000AE04-0000-1000-8000-00805F9B34FB",
            "0000AE10-0000-1000-8000-00805F9B34FB");
        coolerRegisterRecvCmd(&CQlc31Service::callbackRecvCmd, this);
        coolerRegisterSendCmd(&CQlc31Service::callbackSendCmd, this);
        coolerBluetoothStartComm(&CQlc31Service::callbackBluetoothConn, &CQlc31Service::callbackBluetoothDisconn,
            &CQlc31Service::callbackCoolerRecv, this);
    }

    m_pThread = new ThreadGetSystemInfo(metrics, m_options.programDir, m_options.periodMs);
    connect(m_pThread, &ThreadGetSystemInfo::signal_SetCPUValue, this, &CQlc31Service::onCPUValue);
    connect(m_pThread, &ThreadGetSystemInfo::signal_SetGPUValue, this, &CQlc31Service::onGPUValue);
    connect(m_pThread, &ThreadGetSystemInfo::signal_SetCPUTemperature, this, &CQlc31Service::onCPUTemperatureChanged);
    connect(m_pThread, &ThreadGetSystemInfo::signal_SetGPUTemperature, this, &CQlc31Service::onGPUTemperatureChanged);
    connect(m_pThread, &ThreadGetSystemInfo::signal_SetMemoryValue, this, &CQlc31Service::onMemoryValue);
    connect(m_pThread, &ThreadGetSystemInfo::signal_SetStorageValue, this, &CQlc31Service::onStorageValue);
    // The feed goes out once a period, right after each pass's figures: the
    // thread keeps the period, and the main thread wakes once for both.
    connect(m_pThread, &ThreadGetSystemInfo::signal_PassDone, this, &CQlc31Service::onSystemInfoIssue);
    // Started only after the connections are made, so no signal of the first pass is lost.
    m_pThread->start();

    CleanLogFolder();
    m_pLogCleanTimer = new QTimer(this);
    m_pLogCleanTimer->setInterval(m_options.logCleanIntervalMs);
    connect(m_pLogCleanTimer, &QTimer::timeout, this, &CQlc31Service::CleanLogFolder);
    m_pLogCleanTimer->start();
}

bool CQlc31Service::CleanLogFolder()
{
    // The folder is opened once (a missing one is looked for again next time)
    // and held: a folder above it swapped for a link later leads no deletion
    // elsewhere.
    int code = 0;
    if (m_iLogFolderFd < 0) {
        m_iLogFolderFd = kguserdirs::OpenPrivateFolder(QFile::encodeName(m_options.logFolder).toStdString());
        code = m_iLogFolderFd < 0 ? errno : 0;
        if (code == ENOENT) {
            return true; // a missing folder counts as clean
        }
    }
    const int64_t before = QDateTime::currentDateTime().addDays(-m_options.logKeepDays).toMSecsSinceEpoch();
    std::vector<std::string> failed;
    if (m_iLogFolderFd >= 0 && kglogfolder::DeleteOlderAt(m_iLogFolderFd, before, failed) < 0) {
        code = errno;
    }
    // Three outcomes lead here: the folder could not be opened, the sweep itself failed, or single
    // files stayed. Each gives false, and the timer tries again at its next tick.
    if (code != 0 || !failed.empty()) {
        WriteTraceLog("CQlc31Service: log clean-up of %s: %s, %d file(s) left",
            m_options.logFolder.toUtf8().constData(), code != 0 ? strerror(code) : "ok",
            static_cast<int>(failed.size()));
        return false;
    }
    return true;
}

CQlc31Service::~CQlc31Service()
{
    CTraceScope scope("CQlc31Service::~CQlc31Service", CTraceScope::Lifetime);
    // The thread goes first, so that no pass is running while the library and the sockets are
    // taken down.
    delete m_pThread; // stops and joins; the reader is released on its own thread
    m_pThread = nullptr;
    if (m_bLibraryStarted) {
        coolerBluetoothStopComm();
        coolerUninit();
    }
    delete m_pCloseNotifier;
    m_pCloseNotifier = nullptr;
    while (!m_closeClients.isEmpty()) {
        dropCloseClient(m_closeClients.firstKey());
    }
    // Only the service that listens removes the socket file. Without this test, one that gave way
    // to another service would delete the file the other still serves on.
    if (m_iCloseFd >= 0) {
        close(m_iCloseFd);
        unlink(QFile::encodeName(m_options.closeSocketPath).constData());
    }
    if (m_iLogFolderFd >= 0) {
        close(m_iLogFolderFd);
    }
}

bool CQlc31Service::OtherServiceAnswers(const QString& path)
{
    return UnixServerOfThisUserAnswers(path);
}

void CQlc31Service::openCloseHandle()
{
    CTraceScope scope("CQlc31Service::openCloseHandle");
    const QString path = m_options.closeSocketPath;
    if (path.isEmpty()) {
        WriteTraceLog(
            "CQlc31Service: no instance folder, no close handle (the application stops the service by signal)");
        return;
    }
    m_iCloseFd = ListenUnixSocket(path);
    if (m_iCloseFd < 0) {
        WriteTraceLog("CQlc31Service: cannot listen on %s", path.toUtf8().constData());
        return;
    }
    m_pCloseNotifier = new QSocketNotifier(m_iCloseFd, QSocketNotifier::Read, this);
    connect(m_pCloseNotifier, &QSocketNotifier::activated, this, &CQlc31Service::onCloseClient);
    m_bServing = true;
    WriteTraceLog("CQlc31Service: close handle on %s", path.toUtf8().constData());
}

void CQlc31Service::onCloseClient()
{
    // Takes waiting connections until accept4 fails, as it does on a non-blocking listener once
    // none is left.
    for (;;) {
        const int fd = accept4(m_iCloseFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        const long peer = PeerUserId(fd);
        // With 16 clients held, a 17th is closed at once, as is a client of another user; the loop
        // then goes on with the next.
        if (peer != static_cast<long>(geteuid()) || m_closeClients.size() >= kMaxCloseClients) {
            WriteTraceLog("CQlc31Service: close client of user %ld refused", peer);
            close(fd);
            continue;
        }
        // The descriptor is the key. It can't still be in the map from an earlier client, because
        // dropCloseClient erases the entry before it closes the number for reuse.
        CloseClient& client = m_closeClients[fd];
        client.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(client.notifier, &QSocketNotifier::activated, this, [this, fd] { onCloseRequestBytes(fd); });
        // A client that holds a slot without a word gives it up.
        client.idle = new QTimer(this);
        client.idle->setSingleShot(true);
        connect(client.idle, &QTimer::timeout, this, [this, fd] {
            WriteTraceLog("CQlc31Service: idle close client dropped");
            dropCloseClient(fd);
        });
        // Started once and not renewed by incoming bytes, so it limits the whole connection.
        client.idle->start(m_options.closeClientIdleMs);
    }
}

void CQlc31Service::dropCloseClient(int fd)
{
    const auto it = m_closeClients.find(fd);
    if (it == m_closeClients.end()) {
        return;
    }
    // This can run inside the notifier's or the timer's own signal, and an object must not be
    // deleted while it is emitting, hence deleteLater. The notifier is turned off before the
    // descriptor is closed, or it would go on watching a number the system may give to another
    // file.
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    it->idle->stop();
    it->idle->deleteLater();
    m_closeClients.erase(it);
    close(fd);
}

void CQlc31Service::onCloseRequestBytes(int fd)
{
    if (!m_closeClients.contains(fd)) {
        return;
    }
    char buffer[kMaxCloseRequestBytes];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    QByteArray& pending = m_closeClients[fd].bytes;
    if (n > 0) {
        pending.append(buffer, static_cast<int>(n));
    }
    const int newline = pending.indexOf('\n');
    // Ends at a full line, at the end of the stream, on a read error or at 64 bytes. Bytes gather
    // across reads, so "clo" and then "se\n" make one request, while "close" followed by the end
    // of the stream has no line break and counts as none.
    const bool done = n <= 0 || newline >= 0 || pending.size() >= kMaxCloseRequestBytes;
    if (!done) {
        return;
    }
    // Worked out before the drop, since pending refers into the map entry that dropCloseClient
    // erases. The trimming lets "close\r\n" pass as well.
    const bool closeRequested = newline >= 0 && pending.left(newline).trimmed() == "close";
    dropCloseClient(fd);
    if (closeRequested) {
        WriteTraceLog("CQlc31Service: close requested");
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    }
}

void CQlc31Service::onCPUTemperatureChanged(int t)
{
    // Add gives back a mean only when it has one; otherwise the last stored temperature stays in
    // place.
    if (const auto mean = m_cpuTemperatures.Add(t)) {
        m_items.Store(CSystemInfoItems::CpuTemperature, *mean);
    }
}

void CQlc31Service::onGPUTemperatureChanged(int t)
{
    if (const auto mean = m_gpuTemperatures.Add(t)) {
        m_items.Store(CSystemInfoItems::GpuTemperature, *mean);
    }
}

int CQlc31Service::MinutesOfDay()
{
    return CSystemInfoItems::MinutesOfDayNow();
}

std::vector<structSystemInfoItem> CQlc31Service::BuildItems(int minutesOfDay) const
{
    return m_items.BuildItems(minutesOfDay);
}

void CQlc31Service::onSystemInfoIssue()
{
    m_wMinutesOfDay = static_cast<quint16>(MinutesOfDay());
    if (m_options.useLibrary) {
        coolerIssueSystemInfo(BuildItems(m_wMinutesOfDay));
    }
}

void CQlc31Service::callbackUsbState(void* user, int state)
{
    WriteTraceLog("CQlc31Service::callbackUsbState: state(%d)", state);
    // A non-zero state only asks for a connection: the flag waits for callbackUsbConnResult, so
    // callbackSendCmd doesn't choose USB before the link is reported up. Zero clears the flag at
    // once.
    if (state != 0) {
        coolerConnByUsb(&CQlc31Service::callbackUsbConnResult, &CQlc31Service::callbackCoolerRecv, user);
    } else {
        s_bUsbConnected = false;
    }
}

void CQlc31Service::callbackUsbConnResult(void*, bool ok)
{
    WriteTraceLog("CQlc31Service::callbackUsbConnResult: ok(%s)", ok ? "true" : "false");
    s_bUsbConnected = ok;
}

void CQlc31Service::callbackCoolerRecv(void*, const char* data, int len)
{
    coolerParseData(data, len);
}

void CQlc31Service::callbackBluetoothConn(void*)
{
    s_bBluetoothConnected = true;
}

void CQlc31Service::callbackBluetoothDisconn(void*)
{
    s_bBluetoothConnected = false;
}

int CQlc31Service::callbackRecvCmd(void*, int, const void*)
{
    // Replies are parsed but not used.
    return 0;
}

int CQlc31Service::callbackSendCmd(void*, const char* data, int len)
{
    // USB wins when both links are up. The Bluetooth branch answers 1 whatever becomes of the
    // transfer, so there it means handed over, not delivered.
    if (s_bUsbConnected) {
        return coolerSendDataByUsb(data, len);
    }
    if (s_bBluetoothConnected) {
        coolerSendDataByBluetooth(data, len);
        return 1;
    }
    return 0; // no link: dropped
}
