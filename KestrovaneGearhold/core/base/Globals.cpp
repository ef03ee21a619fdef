#include "Globals.h"

#include "TraceLog.h"
#include "UserDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString g_qstrCurrentExeFileFullPathName;
QString g_qstrCurrentPath;
QString g_qstrConfigPath;
QString g_qstrLogDirFullPathName;
QString g_qstrLogFileFullPathName;
QByteArray g_strLogFileFullPathName;
QString g_qstrIniFileFullPathName;

std::string g_strConfigDictionaryDBFullPathName;
std::string g_strTYK44MacroDBFullPathName;
std::string g_strQlc31CoolerDBFullPathName;

enumSkin g_enumSkin = enumSkin_Black;
enumLanguage g_enumLanguage = enumLanguage_ZH_CN;

QTranslator& g_QTranslatorQt = *new QTranslator();
QTranslator& g_QTranslatorApp = *new QTranslator();

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path;
}

// The data folder held open for the run, and why it could not be when not.
int g_dataFolderFd = -1;
QString g_dataFolderPath; // through g_dataFolderFd
QString g_dataFolderProblem;

} // namespace

QString SettingsFilePath(const QString& name)
{
    return g_qstrConfigPath.isEmpty() ? QString() : g_qstrConfigPath + name;
}

void InitGlobalPaths()
{
    g_qstrCurrentExeFileFullPathName = QCoreApplication::applicationFilePath();
    g_qstrCurrentPath = withSlash(QCoreApplication::applicationDirPath());
    // Without one, the folder at fault was told on standard error once.
    g_qstrLogDirFullPathName = TraceLogFolder();
    g_qstrLogFileFullPathName
        = g_qstrLogDirFullPathName.isEmpty() ? QString() : g_qstrLogDirFullPathName + "/KestrovaneGearhold.log";
    g_strLogFileFullPathName = g_qstrLogFileFullPathName.toLocal8Bit();
    // Each user's settings live in that user's configuration folder, never
    // beside the program (read-only when installed, and shared by its users).
    const std::string config = kguserdirs::ConfigFolder();
    g_qstrConfigPath = config.empty() ? QString() : withSlash(QFile::decodeName(config.c_str()));
    g_qstrIniFileFullPathName = SettingsFilePath("KestrovaneGearhold.ini");
    g_strConfigDictionaryDBFullPathName = SettingsFilePath("ConfigDictionary.db").toStdString();
}

void InitGlobalDatabasePaths(const QString& programDataPath)
{
    g_strConfigDictionaryDBFullPathName = SettingsFilePath("ConfigDictionary.db").toStdString();
    g_strTYK44MacroDBFullPathName.clear();
    g_strQlc31CoolerDBFullPathName.clear();
    g_dataFolderPath.clear();
    g_dataFolderProblem.clear();
    if (g_dataFolderFd >= 0) {
        close(g_dataFolderFd);
        g_dataFolderFd = -1;
    }
    const QString product = programDataPath + "/KestrovaneGearhold";
    const std::string above = QFile::encodeName(programDataPath).toStdString();
    std::string why;
    int fd = -1;
    errno = ENOENT;
    if (!programDataPath.isEmpty()) {
        // Checked level by level and held: the product folder is made and
        // opened in the very folder that passed, never by its name again.
        const int aboveFd = kguserdirs::OpenOwnFolder(above, false, nullptr, &why);
        if (aboveFd >= 0) {
            fd = kguserdirs::MakePrivateFolderAt(aboveFd, "KestrovaneGearhold");
            const int error = errno;
            close(aboveFd);
            errno = error;
            why.clear();
        }
    }
    // SQLite takes a path: one through the held descriptor leads into the
    // folder that was checked, whatever happens to its name meanwhile.
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    struct stat st { };
    if (fd >= 0 && (stat(held.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        close(fd);
        fd = -1;
        why = "/proc is not there to reach it through its descriptor";
    }
    if (fd < 0) {
        QString reason = QString::fromStdString(why);
        if (programDataPath.isEmpty()) {
            const std::string above = kguserdirs::DefaultFolderProblem("XDG_DATA_HOME");
            reason = above.empty() ? QStringLiteral("no data folder of the user's own can be had")
                                   : QString::fromStdString(above);
        } else if (reason.isEmpty()) {
            reason = QString::fromLocal8Bit(strerror(errno));
        }
        g_dataFolderProblem = QStringLiteral("%1 (%2)").arg(
            programDataPath.isEmpty() ? QStringLiteral("~/.local/share/KestrovaneGearhold") : product, reason);
        WriteTraceLog("the data folder %s cannot be used: %s; macros and cooler scenes are not kept in this run",
            product.toUtf8().constData(), reason.toUtf8().constData());
        return;
    }
    g_dataFolderFd = fd;
    g_strTYK44MacroDBFullPathName = held + "/TYK44Macro.db";
    g_strQlc31CoolerDBFullPathName = held + "/Qlc31Cooler.db";
    g_dataFolderPath = QFile::decodeName(held.c_str());
}

QString DataFolderPath()
{
    return g_dataFolderPath;
}

QString DataFolderNotice()
{
    if (g_dataFolderProblem.isEmpty()) {
        return QString();
    }
    const QString where = g_dataFolderProblem;
    g_dataFolderProblem.clear();
    return (g_enumLanguage != enumLanguage_EN_US
            ? QStringLiteral("无法使用数据文件夹 %1。本次运行无法保存宏和散热器场景。")
            : QStringLiteral("The data folder %1 cannot be used. Macros and cooler scenes cannot be kept in this run."))
        .arg(where);
}
