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
    g_qstrLogDirFullPathName = TraceLogFolder();
    if (g_qstrLogDirFullPathName.isEmpty()) {
        // Said on standard error: there is no log to say it in.
        qWarning("no log folder of this user's own in %s/KestrovaneGearhold (%s): nothing is logged",
            kguserdirs::UserStateFolder().c_str(), strerror(errno));
    }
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
    int fd = -1;
    errno = ENOENT;
    if (!programDataPath.isEmpty()) {
        // The folder above is the user's own (GetProgramDataPath()): only this
        // level is made and checked here.
        const std::string name = QFile::encodeName(product).toStdString();
        if (mkdir(name.c_str(), 0700) == 0 || errno == EEXIST) {
            fd = kguserdirs::OpenPrivateFolder(name);
        }
    }
    if (fd < 0) {
        const int error = errno;
        g_dataFolderProblem = QStringLiteral("%1 (%2)").arg(
            programDataPath.isEmpty() ? QStringLiteral("~/.local/share/KestrovaneGearhold") : product,
            QString::fromLocal8Bit(strerror(error)));
        WriteTraceLog("the data folder %s cannot be used: %s; macros and cooler scenes are not kept in this run",
            product.toUtf8().constData(), strerror(error));
        return;
    }
    g_dataFolderFd = fd;
    // SQLite takes a path: one through the held descriptor leads into the
    // folder that was checked, whatever happens to its name meanwhile.
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    struct stat st { };
    const std::string folder = stat(held.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
        ? held
        : QFile::encodeName(product).toStdString(); // no /proc
    g_strTYK44MacroDBFullPathName = folder + "/TYK44Macro.db";
    g_strQlc31CoolerDBFullPathName = folder + "/Qlc31Cooler.db";
    g_dataFolderPath = QFile::decodeName(folder.c_str());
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
