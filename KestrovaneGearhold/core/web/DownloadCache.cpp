/*
 * Maps downloads to files in one per-user folder and sets how large each kind may grow. Prepare(),
 * PathOf() and Holds() all build on Folder(), which is worked out afresh on each call, so no state
 * is kept here. A caller runs Prepare() first, then joins a name, for instance one from
 * NameWithExtension(), to the folder with PathOf().
 */
#include "DownloadCache.h"

#include "UserDirs.h"
#include "WebService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace {
const char* const kProgramFolder = "KestrovaneGearhold";
constexpr long long kMiB = 1024LL * 1024LL;
} // namespace

QString CDownloadCache::Folder()
{
    const std::string base = kguserdirs::UserCacheFolder();
    if (base.empty()) {
        return QString();
    }
    // cleanPath() strips a trailing slash, so one is added back; Holds() compares against exactly
    // this form.
    return QDir::cleanPath(
               QFile::decodeName(QByteArray::fromStdString(base)) + QLatin1Char('/') + QLatin1String(kProgramFolder))
        + QLatin1Char('/');
}

bool CDownloadCache::Prepare(QString& error)
{
    const QString folder = Folder();
    if (folder.isEmpty()) {
        error = QStringLiteral("no home folder, so no cache folder for downloads");
        return false;
    }
    const std::string path = QFile::encodeName(folder).toStdString();
    if (!kguserdirs::MakePrivateFolders(path)) {
        error = QStringLiteral("the cache folder %1 cannot be used (%2)")
                    .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString CDownloadCache::PathOf(const QString& name)
{
    // With no home folder Folder() is empty and this gives the bare name, a relative path, so
    // Prepare() has to succeed first.
    return Folder() + name;
}

QString CDownloadCache::NameWithExtension(const QString& stem, const std::string& address)
{
    // The query and fragment go first, since they may hold slashes and dots of their own:
    // ".../x.deb?f=/y.exe" is cut to ".../x.deb".
    const std::string path = address.substr(0, address.find_first_of("?#"));
    const QString last
        = QString::fromStdString(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    if (dot < 0 || !plain.match(last.mid(dot + 1)).hasMatch()) {
        return stem;
    }
    return stem + last.mid(dot);
}

bool CDownloadCache::Holds(const QString& path)
{
    const QString folder = Folder();
    if (folder.isEmpty() || path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Only the text of the path is compared: the file need not exist and links are not resolved. A
    // file one level deeper has another parent and fails.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && QDir::cleanPath(info.absolutePath()) + QLatin1Char('/') == folder && !path.endsWith(QLatin1Char('/'));
}

QString CDownloadCache::FirmwareStoppedText(enumDownloadToFileResult result)
{
    if (result == eiDownloadToFileResult_TooLarge) {
        return QCoreApplication::translate("CDownloadCache", "固件文件超过64 MB的上限，已停止下载");
    }
    if (result == eiDownloadToFileResult_NoSpace) {
        return QCoreApplication::translate("CDownloadCache", "磁盘空间不足，无法保存固件，已停止下载");
    }
    if (result == eiDownloadToFileResult_TooSlow) {
        return QCoreApplication::translate("CDownloadCache", "固件下载过慢或超过时限，已停止下载");
    }
    return QString();
}

long long CDownloadCache::SizeCap(enumDownloadKind kind)
{
    switch (kind) {
    case eiDownloadKind_VersionFile:
        return CWebService::kMaxVersionFileBytes;
    case eiDownloadKind_Installer:
        return 512 * kMiB;
    case eiDownloadKind_FirmwareImage:
        return 64 * kMiB;
    case eiDownloadKind_ToolPackage:
        return 128 * kMiB;
    }
    // Reached only by a value outside the cases above, which gets the smallest cap.
    return CWebService::kMaxVersionFileBytes;
}
