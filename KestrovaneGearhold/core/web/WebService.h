// Web-service layer: fetches files from the update host over HTTPS with libcurl.
// Every transfer verifies the server's certificate and host name, stays on https
// (also across redirects), treats a non-2xx answer as a failure, gives up on a
// connection that does not come up, a transfer that stays below the least rate
// or one that passes its kind's time limit, stops as soon as the body passes its
// size cap or the disk cannot hold it, and writes into "<name>.part", which is
// renamed to the final name only once it is complete.
#pragma once

#include <QMetaType>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

// The program's version record (8-bit texts, UTF-8).
struct structVersionFileInfo {
    std::string strLastVersion; // LastVersion
    std::string strLastVersionURL; // LastVersionURL
    std::string strLastVersionMD5; // LastVersionMD5
    std::string strUserMinVersion; // UserMinVersion
    std::string strUpdateInfo; // "[LastVersionUpdateInfo]" ... "[LastVersionUpdateInfoEnd]"
    std::string strUpdateInfoZhCn; // "[LastVersionUpdateInfo_zh-cn]" ... "[LastVersionUpdateInfoEnd_zh-cn]"
    std::string strUpdateInfoEnUs; // "[LastVersionUpdateInfo_en-us]" ... "[LastVersionUpdateInfoEnd_en-us]"
};

// Outcome of a download.
enum enumDownloadToFileResult {
    eiDownloadToFileResult_Success = 0, // in place: downloaded (and matching), or already present with the MD5
    eiDownloadToFileResult_MD5Mismatch
    = 1, // downloaded, but the MD5 differs (the download is removed; a file already at the path stays)
    eiDownloadToFileResult_Failed = 2, // transfer failed, or no file after it
    eiDownloadToFileResult_TooLarge = 3, // stopped: the file is larger than its cap
    eiDownloadToFileResult_NoSpace = 4, // stopped: the disk cannot hold the file
    eiDownloadToFileResult_TooSlow = 5, // stopped: below the least rate, or over its kind's time limit
};
Q_DECLARE_METATYPE(enumDownloadToFileResult)

enum enumDownloadKind {
    eiDownloadKind_VersionFile = 0, // a version file (ini text)
    eiDownloadKind_Installer = 1, // the program's installer
    eiDownloadKind_FirmwareImage = 2, // a mouse or cooler firmware image
    eiDownloadKind_ToolPackage = 3, // the burn tool's package
};

// Time limits and size cap of one transfer, and the time limit of each kind.
struct structWebTransferLimits {
    int nConnectTimeoutMs = 15000; // TCP connect and TLS handshake
    // Least rate: a transfer that moves less than nLowSpeedBytesPerSecond on
    // average for nLowSpeedTimeMs (whole seconds) ends; no watch when that time is 0.
    int nLowSpeedTimeMs = 30000;
    long nLowSpeedBytesPerSecond = 1024;
    long long llMaxBytes = 0; // this transfer's cap on the body (0: none)
    int nTotalTimeMs = 0; // this transfer's whole time, connecting included (0: no limit)
    // Whole time of a transfer of each kind (indexed by enumDownloadKind):
    // version file 1 min, installer 60 min, firmware image 15 min, tool package 15 min.
    int arrayKindTimeMs[4] = { 60000, 3600000, 900000, 900000 };
    int KindTimeMs(enumDownloadKind kind) const
    {
        const auto index = static_cast<unsigned>(kind);
        return index < 4 ? arrayKindTimeMs[index] : 0;
    }
};

// Room that a download leaves free on its disk: a file whose announced size
// does not fit beside it is not started, and one whose body runs into it stops.
constexpr long long kDownloadSpareDiskBytes = 16LL * 1024 * 1024;

namespace EasyCurlRecver {
class IRecverCallBack {
public:
    virtual ~IRecverCallBack() = default;
    // Consumes one block; returns the number of items taken (fewer aborts the transfer).
    virtual size_t OnRecvData(const char* data, size_t itemSize, size_t itemCount, FILE* file) = 0;
};
} // namespace EasyCurlRecver

struct DownloadWriteContext;

// Small libcurl wrapper that writes a response body into a file.
class EasyCurlDownload : public EasyCurlRecver::IRecverCallBack {
public:
    explicit EasyCurlDownload(const structWebTransferLimits& limits = structWebTransferLimits());
    ~EasyCurlDownload() override;
    EasyCurlDownload(const EasyCurlDownload&) = delete;
    EasyCurlDownload& operator=(const EasyCurlDownload&) = delete;

    // Fetches the address into localPath (through localPath + ".part", created
    // afresh and never through a link). Returns 1 on success, 0 on failure. A
    // file already at localPath is replaced only by a complete transfer (by
    // rename); on failure it stays as it was, no ".part" is left and
    // LastError() and LastResult() say why.
    int DownLoad2File(const char* address, const QString& localPath);
    // A transfer in progress ends (as a failure) soon after *flag turns true.
    void SetCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }

    size_t OnRecvData(const char* data, size_t itemSize, size_t itemCount, FILE* file) override;

    QString LastError() const { return m_lastError; }
    // Success, Failed, TooLarge, NoSpace or TooSlow.
    enumDownloadToFileResult LastResult() const { return m_lastResult; }
    long LastHttpStatus() const { return m_lastHttpStatus; }
    // False when the last call failed before any network transfer began.
    bool TransferAttempted() const { return m_transferAttempted; }

private:
    void* m_curl = nullptr; // CURL*, created by the first transfer, reused, freed by the destructor
    DownloadWriteContext* m_context = nullptr;
    structWebTransferLimits m_limits;
    const std::atomic<bool>* m_cancel = nullptr;
    QString m_lastError;
    enumDownloadToFileResult m_lastResult = eiDownloadToFileResult_Failed;
    long m_lastHttpStatus = 0;
    bool m_transferAttempted = false;
};

class CWebService {
public:
    // Fetches and parses the program's version file from the update host.
    static bool GetUpdateInfo(structVersionFileInfo& info, std::string& error);
    // Downloads an address into a local file (creates its folders); an old file
    // there is replaced only once the new one is complete. A body larger than
    // maxBytes (0: no cap) stops the transfer, and so does passing totalTimeMs
    // (0: no limit) or staying below the least rate. cancel, when given, ends
    // the transfer early once it turns true. outcome, when given, receives
    // Success, Failed, TooLarge, NoSpace or TooSlow.
    static bool DownloadToFile(const std::string& address, const std::string& localPath, long long maxBytes,
        int totalTimeMs, std::string& error, const std::atomic<bool>* cancel = nullptr,
        enumDownloadToFileResult* outcome = nullptr);
    // Downloads address for path: into "<path>.new", waits settleMs (ended
    // early by cancel), checks the MD5 when md5 is given, and only then renames
    // the file onto path. A failed or refused download is removed; a file
    // already at path stays as it was unless the new one passed.
    static enumDownloadToFileResult FetchVerified(const std::string& address, const QString& path,
        const std::string& md5, long long maxBytes, int totalTimeMs, const std::atomic<bool>* cancel, int settleMs);
    // Downloads the installer the record names into the download cache under
    // the fixed name "KestrovaneGearhold-Setup" (with the address's extension),
    // MD5-checked before it takes that name; localPath receives the path.
    static enumDownloadToFileResult DownloadSetupExe(const structVersionFileInfo& info, std::string& localPath,
        std::string& error, const std::atomic<bool>* cancel = nullptr);

    // Settings, read once at start-up (all thread-safe).
    // Base of the update host, "https://host[:port]" (no trailing slash needed).
    static void SetUpdateHost(const QString& httpsBase);
    static QString UpdateHost();
    // PEM bundle of extra certificate authorities trusted besides the system store.
    static void SetExtraCaBundle(const QString& pemFilePath);
    static QString ExtraCaBundle();
    static void SetTransferLimits(const structWebTransferLimits& limits);
    static structWebTransferLimits TransferLimits();

    // Hex MD5 of a file (lower case); empty and error set when it cannot be read.
    static QString FileMD5(const QString& path, QString& error);

    // Helpers (pure).
    static QString TimeStamp(); // yyyy_MM_dd_hh_mm_ss_zzz
    static std::string AppendTimeStampQuery(const std::string& address, const QString& stamp);
    // Parses the text of a version file into info. On a missing or empty key the
    // fields read before it keep their new values and error says what failed.
    static bool ParseVersionFile(const QByteArray& text, structVersionFileInfo& info, std::string& error);
    // Text after the first start marker up to the next end marker (to the end when
    // the end marker is missing), trimmed; empty when the start marker is missing.
    static QByteArray TextBetween(const QByteArray& text, const QByteArray& start, const QByteArray& end);

    // Largest version file accepted.
    static constexpr long long kMaxVersionFileBytes = 1024 * 1024;
};

// Compares two dotted version texts of four parts: 1 when first > second,
// -1 when smaller, 0 when equal, -100 when either has fewer than four parts.
int CompareVersion(std::string first, std::string second);
