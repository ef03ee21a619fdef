#include "StaticPubFunc.h"

#include "TraceLog.h"
#include "UserDirs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>
#include <QWidget>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path;
}

// Quotes one argument of a desktop entry's Exec key: inside double quotes the
// characters " ` $ \ are escaped, then the key's own string escaping doubles
// every backslash and '%' becomes "%%".
QString quoteExecArgument(const QString& arg)
{
    QString quoted;
    for (const QChar c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    quoted.replace('\\', QLatin1String("\\\\"));
    quoted.replace('%', QLatin1String("%%"));
    return quoted;
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.startsWith('.') && !name.contains('\n')
        && !name.contains('\r') && !name.contains(QChar(0));
}

} // namespace

QString CStaticPubFunc::GetAppDirPath()
{
    return withSlash(QCoreApplication::applicationDirPath());
}

QString CStaticPubFunc::LaunchCommandPath()
{
    const QString program = QCoreApplication::applicationFilePath();
    // Where the install puts the command, relative to the program folder.
    const QFileInfo command(QDir::cleanPath(GetAppDirPath() + QStringLiteral(KG_COMMAND_FROM_PROGRAM_DIR)));
    const QString real = QFileInfo(program).canonicalFilePath();
    if (command.exists() && !real.isEmpty() && command.canonicalFilePath() == real) {
        return command.absoluteFilePath();
    }
    return program;
}

QString CStaticPubFunc::GetProgramDataPath()
{
    QString path = qEnvironmentVariable("PROGRAMDATA");
    if (path.isEmpty()) {
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    path.replace('\\', '/');
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    qDebug() << "ProgramData path:" << path;
    return path;
}

bool CStaticPubFunc::MakeDirPath(QString dirPath)
{
    dirPath = dirPath.trimmed();
    if (dirPath.isEmpty()) {
        return false;
    }
    QDir dir;
    if (!dir.mkpath(dirPath)) {
        dir.mkpath(dirPath); // a level may have been created meanwhile
    }
    return QFileInfo(dirPath).isDir();
}

bool CStaticPubFunc::MakeFileDirPath(QString filePath)
{
    filePath = filePath.trimmed();
    if (filePath.isEmpty()) {
        return false;
    }
    const int slash = filePath.lastIndexOf('/');
    if (slash < 0) {
        return false;
    }
    return MakeDirPath(slash == 0 ? QStringLiteral("/") : filePath.left(slash + 1));
}

bool CStaticPubFunc::DeleteFileOrDir(QString path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return false;
    }
    if (info.isDir() && !info.isSymLink()) {
        return QDir(path).removeRecursively();
    }
    // A file, or a link (never followed).
    return QFile::remove(path);
}

bool CStaticPubFunc::DeleteFilesOlderThan(QString dirPath, QDateTime limit, QString& error)
{
    // Only a folder of this user that is not a link is cleaned, and everything
    // below goes through its descriptor: a link planted in place of the folder,
    // or swapped in while the pass runs, never leads the deletion elsewhere.
    std::vector<std::string> failed;
    const int code
        = kguserdirs::DeleteFilesOlderThan(QFile::encodeName(dirPath).toStdString(), limit.toMSecsSinceEpoch(), failed);
    if (code != 0) {
        error = QStringLiteral("folder refused (%1): %2").arg(QString::fromLocal8Bit(strerror(code)), dirPath);
        return false;
    }
    if (!failed.empty()) {
        QStringList names;
        for (const std::string& name : failed) {
            names << QFile::decodeName(QByteArray::fromStdString(name));
        }
        error = QStringLiteral("not deleted in %1: %2").arg(dirPath, names.join(", "));
        return false;
    }
    return true;
}

QString CStaticPubFunc::GetFileMD5(QString filePath, QString& error)
{
    CTraceScope scope("CStaticPubFunc::GetFileMD5");
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "open file failed " + file.errorString() + "\r\nCStaticPubFunc::GetFileMD5";
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        error = QStringLiteral("hash.addData failed");
        return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::string CStaticPubFunc::GetFileNameFromPath(std::string path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QString CStaticPubFunc::GetStringBetweenTwoStringFromString(QString source, QString start, QString& error, QString end)
{
    const int startPos = source.indexOf(start, 0, Qt::CaseSensitive);
    if (startPos < 0) {
        error = QStringLiteral("strStart not be found\r\nCStaticPubFunc::GetStringBetweenTwoStringFromString");
        return QString();
    }
    const int from = startPos + start.size();
    int endPos = source.indexOf(end, from, Qt::CaseSensitive);
    if (endPos < 0) {
        error = QStringLiteral("strEnd not be found\r\nCStaticPubFunc::GetStringBetweenTwoStringFromString");
        endPos = source.size();
    }
    return source.mid(from, endPos - from);
}

QString CStaticPubFunc::GetCountedListText(const QStringList& list)
{
    QMap<QString, int> counts; // ordered by the text (ordinal)
    for (const QString& entry : list) {
        ++counts[entry];
    }
    QStringList lines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        lines << (it.value() == 1 ? it.key() : QStringLiteral("%1 x %2").arg(it.key()).arg(it.value()));
    }
    return lines.join("\r\n").trimmed();
}

bool CStaticPubFunc::IsWindows10OrGreater()
{
    CTraceScope scope("CStaticPubFunc::IsWindows10OrGreater");
    WriteTraceLog("%s %d enumWinVersion(0x%04X)", "CStaticPubFunc::IsWindows10OrGreater", __LINE__, 0u);
    return false;
}

QString CStaticPubFunc::ReadFileToString(QString filePath, QString& fileName, qint64& fileSize, QString& error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("QFileThis.open failed\r\nCStaticPubFunc::ReadFileToString");
        return QString();
    }
    fileName = file.fileName();
    fileSize = file.size();
    QTextStream stream(&file);
    return stream.readAll();
}

QString CStaticPubFunc::AutoRunEntryPath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" + name + ".desktop";
}

bool CStaticPubFunc::SetAutoRun(
    bool autoRun, QString name, QString programPath, QString& error, QString launchParameter)
{
    Q_UNUSED(error);
    WriteTraceLog("CStaticPubFunc::SetAutoRun Enter, bAutoRun(%s), strLaunchParameter(%s)", autoRun ? "true" : "false",
        launchParameter.toUtf8().constData());
    if (name.isEmpty()) {
        name = QCoreApplication::applicationName();
    }
    if (programPath.isEmpty()) {
        programPath = LaunchCommandPath();
    }
    QString exec = quoteExecArgument(programPath);
    if (!launchParameter.isEmpty()) {
        exec += ' ' + quoteExecArgument(launchParameter);
    }
    WriteTraceLog("appName: %s", name.toUtf8().constData());
    WriteTraceLog("appPath: %s", exec.toUtf8().constData());
    if (!isPlainFileName(name) || programPath.contains('\n') || programPath.contains('\r')
        || launchParameter.contains('\n') || launchParameter.contains('\r')) {
        WriteTraceLog("CStaticPubFunc::SetAutoRun Exit, refused");
        return false;
    }
    const QString entry = AutoRunEntryPath(name);
    bool ok = true;
    if (autoRun) {
        WriteTraceLog("bAutoRun is true");
        ok = MakeFileDirPath(entry);
        if (ok) {
            QSaveFile file(entry);
            ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            if (ok) {
                const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                                    "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                                         .arg(name, exec);
                const QByteArray bytes = text.toUtf8();
                ok = file.write(bytes) == bytes.size() && file.commit();
            }
        }
    } else {
        WriteTraceLog("bAutoRun is false");
        const QFileInfo info(entry);
        if (info.exists() || info.isSymLink()) {
            ok = QFile::remove(entry);
        }
    }
    WriteTraceLog("CStaticPubFunc::SetAutoRun Exit");
    return ok;
}

bool CStaticPubFunc::SetWindowTopMost(QWidget* window, bool on)
{
    if (window == nullptr) {
        return false;
    }
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    window->show();
    return true;
}

void CStaticPubFunc::ClearCacheDirectory()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString app = QCoreApplication::applicationName();
    // Only the application's own folder inside the user's cache folder, never
    // the shared cache folder itself (as when no application name is set).
    const QString own = QDir::cleanPath(cache);
    if (app.isEmpty() || generic.isEmpty() || own == QDir::cleanPath(generic)
        || !own.startsWith(QDir::cleanPath(generic) + '/') || QFileInfo(own).isSymLink()) {
        qDebug() << "Cache directory refused:" << cache;
        return;
    }
    QDir dir(own);
    if (!dir.exists()) {
        qDebug() << "Cache directory does not exist:" << cache;
        return;
    }
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
    qDebug() << "Cache directory cleared:" << cache;
}

QString CStaticPubFunc::FormatByteSize(quint64 bytes)
{
    static const char* const units[] = { "B", "KB", "MB", "GB", "TB", "PB" };
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 2) + ' ' + QLatin1String(units[unit]);
}

QList<QWidget*> CStaticPubFunc::GetAllChildWidgets(QObject* parent)
{
    QList<QWidget*> widgets;
    getAllWidgets(parent, widgets);
    return widgets;
}

void CStaticPubFunc::getAllWidgets(QObject* parent, QList<QWidget*>& widgets)
{
    if (parent == nullptr) {
        return;
    }
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr) {
            continue;
        }
        qDebug() << "CStaticPubFunc::getAllWidgets" << __LINE__ << "childWidget->objectName()" << widget->objectName();
        widgets.append(widget);
        getAllWidgets(widget, widgets);
    }
}

bool CStaticPubFunc::IsX86_64System()
{
    return QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64");
}

std::string& CStaticPubFunc::ReplaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty()) {
        return text;
    }
    std::string::size_type pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
    return text;
}

bool CCmdLineExecuterQT::ExecuteAndGetStdOutput(
    QString program, QStringList arguments, QString& stdOutput, QString& stdError, QString& error, int timeoutMs)
{
    static const char* const fn = "CCmdLineExecuterQT::ExecuteAndGetStdOutput";
    WriteTraceLog("CCmdLineExecuterQT::ExecuteAndGetStdOutput Enter, qstrProgram(%s)", program.toUtf8().constData());
    for (int i = 0; i < arguments.size(); ++i) {
        WriteTraceLog("qstrlistArguments[%d](%s)", i, arguments.at(i).toUtf8().constData());
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadWrite);
    process.waitForStarted(3000);
    WriteTraceLog("%s %d", fn, __LINE__);
    bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        error = QStringLiteral("QProcessThis.waitForFinished failed, return false");
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    WriteTraceLog("%s %d", fn, __LINE__);
    stdOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    stdError = QString::fromLocal8Bit(process.readAllStandardError());
    WriteTraceLog("strStdOutput below: \r\n%s", stdOutput.toUtf8().constData());
    WriteTraceLog("strStdError below: \r\n%s", stdError.toUtf8().constData());
    WriteTraceLog("CCmdLineExecuterQT::ExecuteAndGetStdOutput Exit");
    return finished;
}
