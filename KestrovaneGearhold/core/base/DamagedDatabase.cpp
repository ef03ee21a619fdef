#include "DamagedDatabase.h"

#include "Globals.h"
#include "TraceLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// SQLite result code at the start of an error text ("SQLITE_NOTADB[26]: ...").
int errorCodeOf(const std::string& error)
{
    const auto open = error.find('[');
    if (open == std::string::npos || error.find(']') == std::string::npos) {
        return -1;
    }
    return std::atoi(error.c_str() + open + 1);
}

} // namespace

bool IsDamagedDatabaseError(const std::string& error)
{
    const int code = errorCodeOf(error) & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

QString MoveDamagedFileAside(const QString& path)
{
    const QString aside
        = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (QFileInfo::exists(aside)) {
        errno = EEXIST;
        return QString();
    }
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        return QString();
    }
    return aside;
}

QString MoveDamagedDatabaseAside(const QString& path)
{
    const QString aside = MoveDamagedFileAside(path);
    if (aside.isEmpty()) {
        return aside;
    }
    for (const char* suffix : { "-wal", "-shm" }) {
        const QByteArray from = QFile::encodeName(path + suffix);
        if (QFileInfo::exists(QFile::decodeName(from))) {
            std::rename(from.constData(), QFile::encodeName(aside + suffix).constData());
        }
    }
    return aside;
}

QString PrepareDatabaseKeepingDamagedAside(
    const QString& path, const structDatabaseNotice& notice, const std::function<bool(std::string&)>& prepare)
{
    CTraceScope scope("PrepareDatabaseKeepingDamagedAside");
    std::string error;
    if (prepare(error)) {
        return QString();
    }
    const bool chinese = g_enumLanguage != enumLanguage_EN_US;
    const QByteArray name = path.toUtf8();
    if (IsDamagedDatabaseError(error)) {
        WriteTraceLog("%s is damaged: %s", name.constData(), error.c_str());
        const QString aside = MoveDamagedDatabaseAside(path);
        if (!aside.isEmpty()) {
            WriteTraceLog("%s kept as %s", name.constData(), aside.toUtf8().constData());
            std::string again;
            if (prepare(again)) {
                const QString message = (chinese ? notice.damagedZh : notice.damagedEn)
                                            .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName());
                WriteTraceLog("%s", message.toUtf8().constData());
                return message;
            }
            error = again;
        }
    }
    const std::string firstLine = error.substr(0, error.find('\r'));
    const QString message = (chinese ? notice.unusableZh : notice.unusableEn)
                                .arg(QFileInfo(path).fileName(), QString::fromStdString(firstLine));
    WriteTraceLog("%s cannot be used", name.constData());
    WriteTraceLog("%s", message.toUtf8().constData());
    WriteTraceLog("%s", error.c_str());
    return message;
}
