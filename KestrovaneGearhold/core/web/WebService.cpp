#include "WebService.h"

#include "TraceLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

struct Settings {
    QMutex lock;
    QString updateHost;
    QString extraCaBundle;
    QString appDir;
    structWebTransferLimits limits;
};

Settings& settings()
{
    static auto* s = new Settings(); // never destroyed: nothing runs at static destruction
    return *s;
}

QMutex& versionFileMutex()
{
    static auto* m = new QMutex();
    return *m;
}

QMutex& downloadMutex()
{
    static auto* m = new QMutex();
    return *m;
}

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void AppendCaller(std::string& error, const char* caller)
{
    error += "\r\n";
    error += caller;
}

using Clock = std::chrono::steady_clock;

// Creates the partial file afresh and opens it for writing: never through a
// link or into a file that someone else placed under that name. A leftover of
// an earlier transfer (or a link planted in its place) is removed first; the
// removal takes the name itself, never what a link points to.
FILE* OpenPartFile(const QByteArray& partName)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "wb");
            if (file == nullptr) {
                ::close(fd);
            }
            return file;
        }
        if (errno != EEXIST || ::unlink(partName.constData()) != 0) {
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace

// Write data handed to libcurl for one transfer.
struct DownloadWriteContext {
    FILE* file = nullptr;
    EasyCurlRecver::IRecverCallBack* receiver = nullptr;
    long long received = 0;
    long long maxBytes = 0;
    bool tooLarge = false;
    // Low-speed watch.
    Clock::time_point windowStart = Clock::now();
    curl_off_t windowBytes = 0;
    int lowSpeedTimeMs = 0;
    long lowSpeedBytes = 0;
    bool stalled = false;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

namespace {

size_t WriteCallback(char* data, size_t itemSize, size_t itemCount, void* userData)
{
    auto* context = static_cast<DownloadWriteContext*>(userData);
    const long long bytes = static_cast<long long>(itemSize) * static_cast<long long>(itemCount);
    if (context->maxBytes > 0 && context->received + bytes > context->maxBytes) {
        context->tooLarge = true;
        return 0;
    }
    const size_t taken = context->receiver->OnRecvData(data, itemSize, itemCount, context->file);
    context->received += static_cast<long long>(taken) * static_cast<long long>(itemSize);
    return taken;
}

// Aborts a transfer that moved fewer than lowSpeedBytes within lowSpeedTimeMs.
int ProgressCallback(void* userData, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* context = static_cast<DownloadWriteContext*>(userData);
    if (context->cancel != nullptr && context->cancel->load()) {
        context->cancelled = true;
        return 1;
    }
    if (context->lowSpeedTimeMs <= 0) {
        return 0;
    }
    const Clock::time_point now = Clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - context->windowStart).count();
    if (elapsed < context->lowSpeedTimeMs) {
        return 0;
    }
    const curl_off_t moved = dlnow + ulnow - context->windowBytes;
    if (moved < context->lowSpeedBytes) {
        context->stalled = true;
        return 1;
    }
    context->windowStart = now;
    context->windowBytes = dlnow + ulnow;
    return 0;
}

// HTTPS only, peer and host verified, TLS 1.2 or later; redirects stay on HTTPS.
void SetRequestOptions(CURL* curl, const char* address, const QString& caBundle, const QByteArray& caName,
    char* errorBuffer, const structWebTransferLimits& limits)
{
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!caBundle.isEmpty()) {
        // The system store (the default CA folder) stays trusted besides this bundle.
        curl_easy_setopt(curl, CURLOPT_CAINFO, caName.constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, address);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.nConnectTimeoutMs));
}

void SetWriteCallbacks(CURL* curl, DownloadWriteContext* context)
{
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, context);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, context);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L); // the progress callback watches for stalls
}

} // namespace

EasyCurlDownload::EasyCurlDownload(const structWebTransferLimits& limits)
    : m_limits(limits)
{
}

EasyCurlDownload::~EasyCurlDownload()
{
    if (m_curl != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
    }
}

size_t EasyCurlDownload::OnRecvData(const char* data, size_t itemSize, size_t itemCount, FILE* file)
{
    if (file == nullptr || itemSize == 0) {
        return 0;
    }
    return fwrite(data, itemSize, itemCount, file);
}

int EasyCurlDownload::DownLoad2File(const char* address, const QString& localPath)
{
    m_lastError.clear();
    m_lastHttpStatus = 0;
    m_transferAttempted = false;
    InitCurlOnce();
    if (m_curl == nullptr) {
        m_curl = curl_easy_init();
        if (m_curl == nullptr) {
            m_lastError = QStringLiteral("curl_easy_init failed");
            return 0;
        }
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    curl_easy_reset(curl);

    const QString partPath = localPath + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(partPath);
    const QByteArray finalName = QFile::encodeName(localPath);
    const QString caBundle = CWebService::ExtraCaBundle();
    const QByteArray caName = QFile::encodeName(caBundle);

    char errorBuffer[CURL_ERROR_SIZE] = {};
    SetRequestOptions(curl, address, caBundle, caName, errorBuffer, m_limits);

    FILE* file = OpenPartFile(partName);
    if (file == nullptr) {
        m_lastError = QStringLiteral("cannot create %1").arg(partPath);
        return 0;
    }

    DownloadWriteContext context;
    context.file = file;
    context.receiver = this;
    context.maxBytes = m_limits.llMaxBytes;
    context.lowSpeedTimeMs = m_limits.nLowSpeedTimeMs;
    context.lowSpeedBytes = m_limits.nLowSpeedBytes;
    context.windowStart = Clock::now();
    context.cancel = m_cancel;
    m_context = &context;

    SetWriteCallbacks(curl, &context);

    m_transferAttempted = true;
    const CURLcode code = curl_easy_perform(curl);
    m_context = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_lastHttpStatus);
    const bool closed = fclose(file) == 0;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    if (code != CURLE_OK) {
        if (context.cancelled) {
            m_lastError = QStringLiteral("transfer cancelled");
        } else if (context.stalled) {
            m_lastError = QStringLiteral("transfer stalled");
        } else if (context.tooLarge) {
            m_lastError = QStringLiteral("file larger than %1 bytes").arg(m_limits.llMaxBytes);
        } else {
            m_lastError = QString::fromUtf8(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
        }
    } else if (m_lastHttpStatus < 200 || m_lastHttpStatus > 299) {
        m_lastError = QStringLiteral("HTTP status %1").arg(m_lastHttpStatus);
    } else if (!closed) {
        m_lastError = QStringLiteral("writing %1 failed").arg(partPath);
    } else if (::rename(partName.constData(), finalName.constData()) != 0) {
        m_lastError = QStringLiteral("cannot rename %1").arg(partPath);
    } else {
        return 1;
    }
    QFile::remove(partPath);
    WriteTraceLog("EasyCurlDownload::DownLoad2File failed: %s", m_lastError.toUtf8().constData());
    return 0;
}

// ---------------------------------------------------------------------------

void CWebService::SetUpdateHost(const QString& httpsBase)
{
    QMutexLocker lock(&settings().lock);
    QString base = httpsBase.trimmed();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    settings().updateHost = base;
}

QString CWebService::UpdateHost()
{
    QMutexLocker lock(&settings().lock);
    return settings().updateHost;
}

void CWebService::SetExtraCaBundle(const QString& pemFilePath)
{
    QMutexLocker lock(&settings().lock);
    settings().extraCaBundle = pemFilePath;
}

QString CWebService::ExtraCaBundle()
{
    QMutexLocker lock(&settings().lock);
    return settings().extraCaBundle;
}

void CWebService::SetAppDir(const QString& dir)
{
    QMutexLocker lock(&settings().lock);
    settings().appDir = dir;
}

QString CWebService::AppDir()
{
    QString dir;
    {
        QMutexLocker lock(&settings().lock);
        dir = settings().appDir;
    }
    if (dir.isEmpty()) {
        dir = QCoreApplication::applicationDirPath();
    }
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
    }
    return dir;
}

void CWebService::SetTransferLimits(const structWebTransferLimits& limits)
{
    QMutexLocker lock(&settings().lock);
    settings().limits = limits;
}

structWebTransferLimits CWebService::TransferLimits()
{
    QMutexLocker lock(&settings().lock);
    return settings().limits;
}

QString CWebService::TimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss_zzz"));
}

std::string CWebService::AppendTimeStampQuery(const std::string& address, const QString& stamp)
{
    // The stamp is both key and value. It joins an existing query with "&" so the
    // last parameter already there keeps its value; a fragment stays at the end.
    const std::string s = stamp.toStdString();
    const size_t hash = address.find('#');
    std::string head = address.substr(0, hash);
    const std::string tail = hash == std::string::npos ? std::string() : address.substr(hash);
    head += head.find('?') == std::string::npos ? '?' : '&';
    head += s + "=" + s;
    return head + tail;
}

bool CWebService::IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

QString CWebService::FileNameFromUrl(const std::string& address)
{
    const std::string path = address.substr(0, address.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

QByteArray CWebService::TextBetween(const QByteArray& text, const QByteArray& start, const QByteArray& end)
{
    const int from = text.indexOf(start);
    if (from < 0) {
        return QByteArray();
    }
    const int begin = from + start.size();
    const int to = text.indexOf(end, begin);
    return (to < 0 ? text.mid(begin) : text.mid(begin, to - begin)).trimmed();
}

bool CWebService::ParseVersionFile(const QByteArray& text, structVersionFileInfo& info, std::string& error)
{
    static const char* const kKeys[] = { "LastVersion", "LastVersionURL", "LastVersionMD5", "UserMinVersion" };
    std::string* const fields[]
        = { &info.strLastVersion, &info.strLastVersionURL, &info.strLastVersionMD5, &info.strUserMinVersion };
    QByteArray values[4];
    bool seen[4] = { false, false, false, false };

    QByteArray body = text;
    if (body.startsWith("\xEF\xBB\xBF")) {
        body.remove(0, 3);
    }
    bool inSection = false;
    for (const QByteArray& rawLine : body.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[') && line.endsWith(']')) {
            inSection = line.mid(1, line.size() - 2).trimmed() == "VersionInfo";
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inSection || eq <= 0) {
            continue;
        }
        const QByteArray key = line.left(eq).trimmed();
        QByteArray value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        for (int i = 0; i < 4; ++i) {
            if (!seen[i] && key == kKeys[i]) {
                seen[i] = true;
                values[i] = value;
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (values[i].isEmpty()) {
            error = "Read version ini file failed";
            return false;
        }
        *fields[i] = values[i].toStdString();
    }
    info.strUpdateInfo = TextBetween(body, "[LastVersionUpdateInfo]", "[LastVersionUpdateInfoEnd]").toStdString();
    info.strUpdateInfoEnUs
        = TextBetween(body, "[LastVersionUpdateInfo_en-us]", "[LastVersionUpdateInfoEnd_en-us]").toStdString();
    info.strUpdateInfoZhCn
        = TextBetween(body, "[LastVersionUpdateInfo_zh-cn]", "[LastVersionUpdateInfoEnd_zh-cn]").toStdString();
    return true;
}

bool CWebService::GetUpdateInfo(structVersionFileInfo& info, std::string& error)
{
    CTraceScope scope("CWebService::GetUpdateInfo");
    QMutexLocker lock(&versionFileMutex());

    const QString stamp = TimeStamp();
    const QString localPath = AppDir() + stamp + QStringLiteral(".ini");
    const QString host = UpdateHost();
    if (!host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        error = "update host is not an https address";
        AppendCaller(error, "CWebService::GetUpdateInfo");
        return false;
    }
    const std::string address
        = AppendTimeStampQuery(host.toStdString() + "/Support/PC_APP/KestrovaneGearhold_LastVersionNo.zip", stamp);

    structWebTransferLimits limits = TransferLimits();
    limits.llMaxBytes = kMaxVersionFileBytes;
    EasyCurlDownload download(limits);
    if (download.DownLoad2File(address.c_str(), localPath) == 0) {
        // A failed transfer leaves no file behind; one that never began (handle
        // or local file could not be created) keeps its own message.
        error = download.TransferAttempted() ? "EasyCurlDownloadVersionFile.DownLoad2File failed"
                                             : "QFileInfo::exists is false";
        AppendCaller(error, "CWebService::GetUpdateInfo");
        QFile::remove(localPath);
        return false;
    }

    QFile file(localPath);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) {
        text = file.read(kMaxVersionFileBytes);
        file.close();
    }
    const bool ok = ParseVersionFile(text, info, error);
    if (!ok) {
        AppendCaller(error, "CWebService::GetUpdateInfo");
    }
    QFile::remove(localPath);
    return ok;
}

bool CWebService::DownloadToFile(
    const std::string& address, const std::string& localPath, std::string& error, const std::atomic<bool>* cancel)
{
    CTraceScope scope("CWebService::DownloadToFile");
    WriteTraceLog("stringURL(%s)", address.c_str());
    WriteTraceLog("stringLocalFileNameToSave(%s)", localPath.c_str());
    QMutexLocker lock(&downloadMutex());

    const QString stamp = TimeStamp();
    const QString path = QString::fromStdString(localPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string query = AppendTimeStampQuery(address, stamp);
    // An old file at the path stays until the new one is complete: the finished
    // transfer replaces it in one rename, a failed one leaves it as it was.

    WriteTraceLog("EasyCurlDownloadToFileFile.DownLoad2File Before");
    EasyCurlDownload download(TransferLimits());
    download.SetCancelFlag(cancel);
    const bool ok = download.DownLoad2File(query.c_str(), path) != 0;
    WriteTraceLog("EasyCurlDownloadToFileFile.DownLoad2File After");
    if (!ok) {
        AppendCaller(error, "CWebService::DownloadToFile");
    }
    return ok;
}

bool CWebService::DownloadSetupExe(const structVersionFileInfo& info, std::string& localPath, std::string& error)
{
    CTraceScope scope("CWebService::DownloadSetupExe");
    QMutexLocker lock(&downloadMutex());

    const QString stamp = TimeStamp();
    const std::string address = AppendTimeStampQuery(info.strLastVersionURL, stamp);
    const QString name = FileNameFromUrl(info.strLastVersionURL);
    if (!IsPlainFileName(name)) {
        localPath.clear();
        error += "\r\ninstaller address names no plain file name";
        AppendCaller(error, "CWebService::DownloadSetupExe");
        return false;
    }
    const QString path = AppDir() + name;
    localPath = path.toStdString();

    WriteTraceLog("EasyCurlDownloadSetupExeFile.DownLoad2File Before");
    EasyCurlDownload download(TransferLimits());
    const bool ok = download.DownLoad2File(address.c_str(), path) != 0;
    WriteTraceLog("EasyCurlDownloadSetupExeFile.DownLoad2File After");
    if (!ok) {
        AppendCaller(error, "CWebService::DownloadSetupExe");
    }
    return ok;
}

// ---------------------------------------------------------------------------

namespace {

bool SplitVersion(const std::string& text, long long parts[4])
{
    const QList<QByteArray> pieces = QByteArray::fromStdString(text).split('.');
    if (pieces.size() < 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const long long value = pieces[i].toLongLong(&ok, 10);
        parts[i] = ok ? value : 0;
    }
    return true;
}

} // namespace

int CompareVersion(std::string first, std::string second)
{
    long long a[4];
    long long b[4];
    if (!SplitVersion(first, a) || !SplitVersion(second, b)) {
        return -100;
    }
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) {
            return a[i] > b[i] ? 1 : -1;
        }
    }
    return 0;
}
