/*
 * Fetches files over HTTPS with a libcurl loaded at run time, and reads the version file that
 * tells which installer to get. FetchVerified() calls DownloadToFile(), which like GetUpdateInfo()
 * hands the work to EasyCurlDownload::DownLoad2File(): data flows through WriteCallback() into a
 * ".part" file that is renamed once the transfer is complete. Process-wide settings sit behind one
 * mutex and are copied out for a transfer, while two more mutexes let one version check and one
 * general download run at a time. GetUpdateInfo() fills the structure whose URL and MD5
 * DownloadSetupExe() then uses.
 */
#include "WebService.h"

#include "DownloadCache.h"
#include "TraceLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <cstdio>
#include <mutex>

namespace {

// The lock guards the three fields below it. The CWebService accessors take it for each read or
// write and return copies, so a running transfer keeps the values it started with when a setter is
// called meanwhile.
struct Settings {
    QMutex lock;
    QString updateHost;
    QString extraCaBundle;
    structWebTransferLimits limits;
};

Settings& settings()
{
    static auto* s = new Settings(); // never destroyed: nothing runs at static destruction
    return *s;
}

// Held for the whole of GetUpdateInfo(), because each check downloads, reads and removes the same
// file name. It is separate from downloadMutex(), so a version check does not wait for a long
// download.
QMutex& versionFileMutex()
{
    static auto* m = new QMutex();
    return *m;
}

// Held by DownloadToFile() during its transfer, so two of its downloads to one path cannot share a
// ".part" file.
QMutex& downloadMutex()
{
    static auto* m = new QMutex();
    return *m;
}

// libcurl (and the TLS libraries under it) is loaded with the first transfer,
// not with the program: most starts never download anything.
struct structCurlLibrary {
    bool loaded = false;
    QString error;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
};

template <class F> bool resolve(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// The function-local static is filled once, and the language makes concurrent first callers wait,
// so curl_global_init() has run before anyone can create a handle. A failed load is kept as well:
// later calls see the same error and do not try again. The library is never closed, which keeps
// the pointers valid.
const structCurlLibrary& Curl()
{
    static const structCurlLibrary curl = [] {
        structCurlLibrary c;
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            c.error = QStringLiteral("libcurl cannot be loaded: %1").arg(QString::fromLocal8Bit(dlerror()));
            return c;
        }
        // The chain stops at the first missing name, so dlerror() below tells about that one.
        c.loaded = resolve(library, "curl_global_init", c.global_init)
            && resolve(library, "curl_easy_init", c.easy_init) && resolve(library, "curl_easy_reset", c.easy_reset)
            && resolve(library, "curl_easy_setopt", c.easy_setopt)
            && resolve(library, "curl_easy_perform", c.easy_perform)
            && resolve(library, "curl_easy_getinfo", c.easy_getinfo)
            && resolve(library, "curl_easy_strerror", c.easy_strerror)
            && resolve(library, "curl_easy_cleanup", c.easy_cleanup);
        if (!c.loaded) {
            c.error = QStringLiteral("libcurl lacks a function: %1").arg(QString::fromLocal8Bit(dlerror()));
            return c;
        }
        c.global_init(CURL_GLOBAL_ALL);
        return c;
    }();
    return curl;
}

void AppendCaller(std::string& error, const char* caller)
{
    error += "\r\n";
    error += caller;
}

// Creates the partial file afresh and opens it for writing: never through a
// link or into a file that someone else placed under that name. A leftover of
// an earlier transfer (or a link planted in its place) is removed first; the
// removal takes the name itself, never what a link points to. Readable by
// this user only, whatever the umask.
FILE* OpenPartFile(const QByteArray& partName)
{
    // The second round serves a leftover: the first open fails with EEXIST, unlink() clears the
    // name, and the second open creates the file. If the name cannot be removed (a folder, say) or
    // is taken again by then, the caller gets null.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The umask can only take bits away from the mode given to open(), so fchmod() sets
            // 0600 exactly. Once fdopen() succeeds the FILE owns the descriptor, hence the close
            // by hand only on failure.
            FILE* file = fchmod(fd, 0600) == 0 ? fdopen(fd, "wb") : nullptr;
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
    void* curl = nullptr; // CURL*
    EasyCurlRecver::IRecverCallBack* receiver = nullptr;
    long long received = 0;
    long long maxBytes = 0;
    bool tooLarge = false;
    // Disk watch: the announced size is compared with the free space before
    // the first byte is written; a body of unknown size is looked at again
    // every kSpaceCheckStep bytes.
    long long nextSpaceCheck = 0;
    bool noSpace = false;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
};

namespace {

constexpr long long kSpaceCheckStep = 4LL * 1024 * 1024;

// Bytes this user may still write on the file's disk; -1 when unknown.
long long FreeBytes(FILE* file)
{
    struct statvfs st { };
    if (file == nullptr || fstatvfs(fileno(file), &st) != 0) {
        return -1;
    }
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

bool IsDiskFull(int error)
{
    // A used-up quota and an exceeded file size limit count as a full disk too, so all three are
    // reported as NoSpace.
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// False when the disk cannot take the rest of the body: its announced size
// (or, when unannounced, the next step of it) and the spare room.
bool DiskHoldsTheRest(DownloadWriteContext* context)
{
    if (context->received < context->nextSpaceCheck) {
        return true;
    }
    curl_off_t announced = -1;
    Curl().easy_getinfo(static_cast<CURL*>(context->curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // With 10 MiB announced and nothing received, rest is 10 MiB and the next check moves to
    // LLONG_MAX, so the size is compared just once. Unannounced, rest is 4 MiB and the next look
    // comes with the first block after 4 MiB have arrived.
    const long long rest = announced >= 0 ? static_cast<long long>(announced) - context->received : kSpaceCheckStep;
    context->nextSpaceCheck = announced >= 0 ? LLONG_MAX : context->received + kSpaceCheckStep;
    const long long room = FreeBytes(context->file);
    // An unknown room (-1) lets the transfer go on; a disk that does fill up is then noticed by
    // the write or by fclose().
    return room < 0 || rest + kDownloadSpareDiskBytes <= room;
}

// libcurl ends the transfer when the return value differs from the number of bytes it offered, so
// each refusal returns 0 and leaves its reason in the context for DescribeFailedTransfer().
// libcurl passes an itemSize of 1, which makes items and bytes the same count.
size_t WriteCallback(char* data, size_t itemSize, size_t itemCount, void* userData)
{
    auto* context = static_cast<DownloadWriteContext*>(userData);
    const long long bytes = static_cast<long long>(itemSize) * static_cast<long long>(itemCount);
    // Tested before writing, so the file never grows past the cap: with a cap of 100 and 90
    // received, 10 more bytes pass and 11 are refused. This also covers a body whose size was not
    // announced. A cap of 0 means none.
    if (context->maxBytes > 0 && context->received + bytes > context->maxBytes) {
        context->tooLarge = true;
        return 0;
    }
    if (!DiskHoldsTheRest(context)) {
        context->noSpace = true;
        return 0;
    }
    // Cleared so that a short write is judged by its own error and not by one left from an earlier
    // call.
    errno = 0;
    const size_t taken = context->receiver->OnRecvData(data, itemSize, itemCount, context->file);
    if (taken < itemCount && IsDiskFull(errno)) {
        context->noSpace = true;
    }
    context->received += static_cast<long long>(taken) * static_cast<long long>(itemSize);
    return taken;
}

// Aborts a transfer whose cancel flag turned true.
int ProgressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* context = static_cast<DownloadWriteContext*>(userData);
    // libcurl calls this even while no data arrives, so a stalled transfer can be cancelled too.
    // Any return value but 0 makes easy_perform() give up.
    if (context->cancel != nullptr && context->cancel->load()) {
        context->cancelled = true;
        return 1;
    }
    return 0;
}

// HTTPS only, peer and host verified, TLS 1.2 or later; redirects stay on HTTPS.
void SetRequestOptions(CURL* curl, const char* address, const QString& caBundle, const QByteArray& caName,
    char* errorBuffer, const structWebTransferLimits& limits)
{
    // DownLoad2File() has just reset the handle, so an option not set here has libcurl's default.
    // easy_setopt() is variadic and does not convert its arguments, which is why numbers are cast
    // to long or curl_off_t.
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!caBundle.isEmpty()) {
        // The system store (the default CA folder) stays trusted besides this bundle.
        Curl().easy_setopt(curl, CURLOPT_CAINFO, caName.constData());
    }
    Curl().easy_setopt(curl, CURLOPT_URL, address);
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    Curl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Signals belong to the whole process, so libcurl must not use them for its timeouts while
    // other threads run.
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.nConnectTimeoutMs));
    if (limits.nLowSpeedTimeMs > 0 && limits.nLowSpeedBytesPerSecond > 0) {
        // libcurl counts the least rate's time in whole seconds.
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.nLowSpeedBytesPerSecond);
        // Rounded up: 1500 ms gives 2 s and 1 ms gives 1 s. Rounding down could give 0, which
        // turns the check off.
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((limits.nLowSpeedTimeMs + 999) / 1000));
    }
    if (limits.nTotalTimeMs > 0) {
        Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.nTotalTimeMs));
    }
    if (limits.llMaxBytes > 0) {
        // A body announced larger than the cap is refused before it starts.
        Curl().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.llMaxBytes));
    }
}

void SetWriteCallbacks(CURL* curl, DownloadWriteContext* context)
{
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, context);
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, context);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L); // the progress callback watches the cancel flag
}

// Why a transfer that libcurl ended with an error failed; result becomes
// TooLarge, NoSpace or TooSlow when that is the reason.
QString DescribeFailedTransfer(CURLcode code, const DownloadWriteContext& context, const char* errorBuffer,
    const QString& partPath, long long maxBytes, enumDownloadToFileResult& result)
{
    // Comes first and leaves result as the caller set it (Failed), since a cancelled transfer is
    // neither too large nor too slow.
    if (context.cancelled) {
        return QStringLiteral("transfer cancelled");
    }
    const QString curlText = QString::fromUtf8(errorBuffer[0] != '\0' ? errorBuffer : Curl().easy_strerror(code));
    curl_off_t secured = 0;
    Curl().easy_getinfo(static_cast<CURL*>(context.curl), CURLINFO_APPCONNECT_TIME_T, &secured);
    if (code == CURLE_OPERATION_TIMEDOUT && secured > 0) {
        // Connected, then too slow or too long; a server that never came up
        // stays a plain failure.
        result = eiDownloadToFileResult_TooSlow;
        return QStringLiteral("too slow or over its time limit: ") + curlText;
    }
    // The same limit arrives in two ways: libcurl's refusal of an announced size has its own code,
    // while a stop by WriteCallback() is a general write error that only the flag tells apart.
    if (context.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result = eiDownloadToFileResult_TooLarge;
        return QStringLiteral("file larger than %1 bytes").arg(maxBytes);
    }
    if (context.noSpace) {
        result = eiDownloadToFileResult_NoSpace;
        return QStringLiteral("not enough disk space for %1").arg(partPath);
    }
    return curlText;
}

} // namespace

EasyCurlDownload::EasyCurlDownload(const structWebTransferLimits& limits)
    : m_limits(limits)
{
}

EasyCurlDownload::~EasyCurlDownload()
{
    if (m_curl != nullptr) {
        Curl().easy_cleanup(static_cast<CURL*>(m_curl));
    }
}

size_t EasyCurlDownload::OnRecvData(const char* data, size_t itemSize, size_t itemCount, FILE* file)
{
    if (file == nullptr || itemSize == 0) {
        return 0;
    }
    return fwrite(data, itemSize, itemCount, file);
}

// Returns 1 with the complete file at localPath, or 0 with the reason in m_lastError and its kind
// in m_lastResult. The previous call's outcome is cleared first, with Failed as the starting
// result, so the early returns need not set it.
int EasyCurlDownload::DownLoad2File(const char* address, const QString& localPath)
{
    m_lastError.clear();
    m_lastResult = eiDownloadToFileResult_Failed;
    m_lastHttpStatus = 0;
    m_transferAttempted = false;
    const structCurlLibrary& library = Curl();
    if (!library.loaded) {
        m_lastError = library.error;
        return 0;
    }
    // The handle is made once and reused by later calls on this object; the reset below clears its
    // options but keeps its open connections. Two threads must therefore not use one object at the
    // same time.
    if (m_curl == nullptr) {
        m_curl = library.easy_init();
        if (m_curl == nullptr) {
            m_lastError = QStringLiteral("curl_easy_init failed");
            return 0;
        }
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    library.easy_reset(curl);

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
    context.curl = curl;
    context.receiver = this;
    context.maxBytes = m_limits.llMaxBytes;
    context.cancel = m_cancel;
    m_context = &context;

    SetWriteCallbacks(curl, &context);

    // Lets GetUpdateInfo() tell a transfer that failed from one that never began.
    m_transferAttempted = true;
    const CURLcode code = library.easy_perform(curl);
    m_context = nullptr;
    library.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_lastHttpStatus);
    errno = 0;
    // fclose() writes out what is still buffered, so a full disk may show only here. Its errno is
    // saved at once, before later calls can change it.
    const bool closed = fclose(file) == 0;
    const int closeError = errno;
    // errorBuffer lies on this function's stack while the handle lives on, so libcurl must forget
    // its address before the return.
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    // libcurl returns CURLE_OK for a 404 as well, with the error page in the part file, so the
    // status has to be tested before the rename. Redirects have been followed by then, and the
    // status is that of the last response.
    if (code != CURLE_OK) {
        m_lastError = DescribeFailedTransfer(code, context, errorBuffer, partPath, m_limits.llMaxBytes, m_lastResult);
    } else if (m_lastHttpStatus < 200 || m_lastHttpStatus > 299) {
        m_lastError = QStringLiteral("HTTP status %1").arg(m_lastHttpStatus);
    } else if (!closed) {
        if (IsDiskFull(closeError)) {
            m_lastResult = eiDownloadToFileResult_NoSpace;
        }
        m_lastError = QStringLiteral("writing %1 failed").arg(partPath);
    } else if (::rename(partName.constData(), finalName.constData()) != 0) {
        m_lastError = QStringLiteral("cannot rename %1").arg(partPath);
    } else {
        m_lastResult = eiDownloadToFileResult_Success;
        return 1;
    }
    // Failures after the part file was opened end here. Only that file is removed, so an older one
    // at localPath stays untouched.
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

// GetUpdateInfo() and DownloadToFile() replace the size cap and total time in their own copy with
// those of the download at hand; the connect timeout and least rate are used as set here.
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

// An empty return means the file could not be opened or read, with the reason in error. An empty
// file is no failure: it has an MD5 like any other and gives 32 hex digits.
QString CWebService::FileMD5(const QString& path, QString& error)
{
    CTraceScope scope("CWebService::FileMD5");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("open file failed ") + file.errorString();
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        error = QStringLiteral("read file failed ") + file.errorString();
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Takes what stands between the first start marker and the next end marker: "[a] x [b]" with "[a]"
// and "[b]" gives "x". A missing start marker gives an empty result, a missing end marker
// everything up to the end of the text.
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

// All four keys need a value, while the update texts may be empty. Use info only after a true
// return: on failure the fields before the missing one have already been written.
bool CWebService::ParseVersionFile(const QByteArray& text, structVersionFileInfo& info, std::string& error)
{
    static const char* const kKeys[] = { "LastVersion", "LastVersionURL", "LastVersionMD5", "UserMinVersion" };
    std::string* const fields[]
        = { &info.strLastVersion, &info.strLastVersionURL, &info.strLastVersionMD5, &info.strUserMinVersion };
    QByteArray values[4];
    bool seen[4] = { false, false, false, false };

    QByteArray body = text;
    // A UTF-8 byte order mark would stick to the first line, and a section header there would not
    // be recognised.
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
            // Any other bracketed line ends the section, so "key=value" lines within the update
            // texts are not taken for settings.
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
    // The closing bracket belongs to the marker, so "[LastVersionUpdateInfo]" does not match the
    // start of "[LastVersionUpdateInfo_en-us]".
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
    const QString host = UpdateHost();
    if (!host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        error = "update host is not an https address";
        AppendCaller(error, "CWebService::GetUpdateInfo");
        return false;
    }
    QString cacheError;
    if (!CDownloadCache::Prepare(cacheError)) {
        error = cacheError.toStdString();
        AppendCaller(error, "CWebService::GetUpdateInfo");
        return false;
    }
    const QString localPath = CDownloadCache::PathOf(QStringLiteral("KestrovaneGearhold_LastVersionNo.ini"));
    const std::string address
        = AppendTimeStampQuery(host.toStdString() + "/Support/PC_APP/KestrovaneGearhold_LastVersionNo.zip", stamp);

    structWebTransferLimits limits = TransferLimits();
    limits.llMaxBytes = kMaxVersionFileBytes;
    limits.nTotalTimeMs = limits.KindTimeMs(eiDownloadKind_VersionFile);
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
    // A file that cannot be opened leaves text empty, which ParseVersionFile() rejects for its
    // missing values.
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

bool CWebService::DownloadToFile(const std::string& address, const std::string& localPath, long long maxBytes,
    int totalTimeMs, std::string& error, const std::atomic<bool>* cancel, enumDownloadToFileResult* outcome)
{
    CTraceScope scope("CWebService::DownloadToFile");
    WriteTraceLog("stringURL(%s)", address.c_str());
    WriteTraceLog("stringLocalFileNameToSave(%s)", localPath.c_str());
    QMutexLocker lock(&downloadMutex());

    const QString stamp = TimeStamp();
    const QString path = QString::fromStdString(localPath);
    // A folder that cannot be made is not reported here; it shows as a part file that cannot be
    // created.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string query = AppendTimeStampQuery(address, stamp);
    // An old file at the path stays until the new one is complete: the finished
    // transfer replaces it in one rename, a failed one leaves it as it was.

    WriteTraceLog("EasyCurlDownloadToFileFile.DownLoad2File Before");
    structWebTransferLimits limits = TransferLimits();
    limits.llMaxBytes = maxBytes;
    limits.nTotalTimeMs = totalTimeMs;
    EasyCurlDownload download(limits);
    download.SetCancelFlag(cancel);
    const bool ok = download.DownLoad2File(query.c_str(), path) != 0;
    WriteTraceLog("EasyCurlDownloadToFileFile.DownLoad2File After");
    if (outcome != nullptr) {
        *outcome = download.LastResult();
    }
    if (!ok) {
        AppendCaller(error, "CWebService::DownloadToFile");
    }
    return ok;
}

enumDownloadToFileResult CWebService::FetchVerified(const std::string& address, const QString& path,
    const std::string& md5, long long maxBytes, int totalTimeMs, const std::atomic<bool>* cancel, int settleMs)
{
    CTraceScope scope("CWebService::FetchVerified");
    const QString wanted = QString::fromStdString(md5).trimmed();
    // With an MD5 to meet, the file comes in under a name of its own and takes
    // the place of the one at path only once it has passed the check: a failed
    // or wrong download leaves the file there as it was.
    const QString staged = wanted.isEmpty() ? path : path + QStringLiteral(".new");
    std::string error;
    enumDownloadToFileResult outcome = eiDownloadToFileResult_Failed;
    // With an MD5 given, a path "a.deb" is reached in steps: data goes to "a.deb.new.part", then
    // "a.deb.new", and becomes "a.deb" after the check.
    if (!DownloadToFile(address, staged.toStdString(), maxBytes, totalTimeMs, error, cancel, &outcome)) {
        WriteTraceLog("CWebService::FetchVerified: download failed (%d): %s", static_cast<int>(outcome), error.c_str());
        return outcome == eiDownloadToFileResult_Success ? eiDownloadToFileResult_Failed : outcome;
    }
    // Waits in 20 ms steps so that a cancel is noticed: a settleMs of 50 gives three sleeps, 60
    // ms, and 0 gives none. Cancelling here only cuts the wait short; the checks below still run.
    for (int waited = 0; waited < settleMs && (cancel == nullptr || !cancel->load()); waited += 20) {
        QThread::msleep(20);
    }
    if (!QFileInfo(staged).isFile()) {
        return eiDownloadToFileResult_Failed;
    }
    if (wanted.isEmpty()) {
        return eiDownloadToFileResult_Success;
    }
    QString md5Error;
    const QString got = FileMD5(staged, md5Error);
    WriteTraceLog("qstringMsg(%s)", md5Error.toUtf8().constData());
    WriteTraceLog("qstringMD5(%s)", got.toUtf8().constData());
    WriteTraceLog("strLastVersionMD5(%s)", md5.c_str());
    // FileMD5() gives an empty text for a file it cannot read, which counts as a mismatch. Hex
    // digits match in either case.
    if (got.isEmpty() || got.compare(wanted, Qt::CaseInsensitive) != 0) {
        // A file that fails its check must not be taken for the real one later.
        QFile::remove(staged);
        return eiDownloadToFileResult_MD5Mismatch;
    }
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
        WriteTraceLog("CWebService::FetchVerified: cannot rename %s", staged.toUtf8().constData());
        QFile::remove(staged);
        return eiDownloadToFileResult_Failed;
    }
    return eiDownloadToFileResult_Success;
}

enumDownloadToFileResult CWebService::DownloadSetupExe(
    const structVersionFileInfo& info, std::string& localPath, std::string& error, const std::atomic<bool>* cancel)
{
    CTraceScope scope("CWebService::DownloadSetupExe");
    localPath.clear();
    QString cacheError;
    if (!CDownloadCache::Prepare(cacheError)) {
        error += "\r\n" + cacheError.toStdString();
        AppendCaller(error, "CWebService::DownloadSetupExe");
        return eiDownloadToFileResult_Failed;
    }
    // A name of our own: the address gives at most the extension.
    const QString path = CDownloadCache::PathOf(
        CDownloadCache::NameWithExtension(QStringLiteral("KestrovaneGearhold-Setup"), info.strLastVersionURL));
    // Filled before the transfer and kept when it fails, so the returned result, not the path,
    // tells whether the new installer is there. It stays empty only when the cache folder could
    // not be used.
    localPath = path.toStdString();
    WriteTraceLog("EasyCurlDownloadSetupExeFile.DownLoad2File Before");
    const enumDownloadToFileResult result = FetchVerified(info.strLastVersionURL, path, info.strLastVersionMD5,
        CDownloadCache::SizeCap(eiDownloadKind_Installer), TransferLimits().KindTimeMs(eiDownloadKind_Installer),
        cancel, 0);
    WriteTraceLog("EasyCurlDownloadSetupExeFile.DownLoad2File After");
    if (result != eiDownloadToFileResult_Success) {
        AppendCaller(error, "CWebService::DownloadSetupExe");
    }
    return result;
}

// ---------------------------------------------------------------------------

namespace {

// Needs at least four parts. Further ones are ignored, and a part that is no number or does not
// fit counts as 0: "1.2.x.4.5" gives 1, 2, 0, 4, while "1.2.3" is refused.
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
