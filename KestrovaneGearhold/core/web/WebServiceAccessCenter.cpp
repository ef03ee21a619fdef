#include "WebServiceAccessCenter.h"

#include "TraceLog.h"
#include "WebService.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

CWebServiceAccessCenter::CWebServiceAccessCenter(int settleMs, int idleWaitMs)
    : CMissionCenterBase("CWebServiceAccessCenter", "WebService Access Center Thread", idleWaitMs)
    , m_settleMs(settleMs)
{
    RegisterMetaTypes();
}

void CWebServiceAccessCenter::RegisterMetaTypes()
{
    qRegisterMetaType<enumDownloadToFileResult>("enumDownloadToFileResult");
}

QString CWebServiceAccessCenter::FileMD5(const QString& path, QString& error)
{
    CTraceScope scope("CWebServiceAccessCenter::FileMD5");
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

bool CWebServiceAccessCenter::DownloadToFile(
    std::string strURL, std::string strLocalFilePath, QString& strMissionGUID, std::string strMD5)
{
    return DownloadToFile(std::move(strURL), std::move(strLocalFilePath), std::move(strMD5), strMissionGUID);
}

structWebServiceAccessCenterMission CWebServiceAccessCenter::DownloadToFileMission(
    std::string strURL, std::string strLocalFilePath, std::string strMD5)
{
    structWebServiceAccessCenterMission mission;
    mission.nMissionType = eiMissionType_DownloadToFile;
    mission.SetParameter(
        structDownloadToFileParameter { std::move(strURL), std::move(strLocalFilePath), std::move(strMD5) });
    return mission;
}

bool CWebServiceAccessCenter::DownloadToFile(
    std::string strURL, std::string strLocalFilePath, std::string strMD5, QString& strMissionGUID)
{
    CTraceScope scope("CWebServiceAccessCenter::DownloadToFile");
    const structWebServiceAccessCenterMission mission
        = DownloadToFileMission(std::move(strURL), std::move(strLocalFilePath), std::move(strMD5));
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

bool CWebServiceAccessCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    CTraceScope scope("CWebServiceAccessCenter::StartExecute");
    if (mission.nMissionType != eiMissionType_DownloadToFile) {
        known = false;
        return false;
    }
    return ExecuteMission_DownloadToFile(mission);
}

void CWebServiceAccessCenter::NoticeSingle(const structCenterMission& mission)
{
    emit signal_NoticeCompleteSingleWebServiceAccessCenterMission(mission);
}

void CWebServiceAccessCenter::NoticeAll()
{
    emit signal_NoticeCompleteAllWebServiceAccessCenterMission();
}

void CWebServiceAccessCenter::OnStopRequested()
{
    m_stopRequested.store(true);
}

bool CWebServiceAccessCenter::ExecuteMission_DownloadToFile(structWebServiceAccessCenterMission& mission)
{
    CTraceScope scope("CWebServiceAccessCenter::ExecuteMission_DownloadToFile");
    const QString id = mission.strMissionGUID;
    auto* block = mission.Parameter<structDownloadToFileParameter>();
    if (block == nullptr) {
        return false;
    }
    const structDownloadToFileParameter parameter = *block;
    mission.pMissionParameter.reset();

    const QString path = QString::fromStdString(parameter.strLocalFilePath);
    const QString wanted = QString::fromStdString(parameter.strMD5);
    QString md5Error;

    if (!wanted.isEmpty() && QFileInfo(path).isFile()
        && FileMD5(path, md5Error).compare(wanted, Qt::CaseInsensitive) == 0) {
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Success);
        return true;
    }

    // With an MD5 to meet, the file comes in under a name of its own and takes
    // the place of the one at path only once it has passed the check: a failed
    // or wrong download leaves the file there as it was.
    const QString staged = wanted.isEmpty() ? path : path + QStringLiteral(".new");
    std::string error;
    if (!CWebService::DownloadToFile(parameter.strURL, staged.toStdString(), error, &m_stopRequested)) {
        WriteTraceLog("download failed: %s", error.c_str());
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Failed);
        return false;
    }
    for (int waited = 0; waited < m_settleMs && !m_stopRequested.load(); waited += 20) {
        QThread::msleep(20);
    }
    if (!QFileInfo(staged).isFile()) {
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Failed);
        return false;
    }
    if (wanted.isEmpty()) {
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Success);
        return true;
    }
    if (FileMD5(staged, md5Error).compare(wanted, Qt::CaseInsensitive) != 0) {
        // A file that fails its check must not be taken for the real one later.
        QFile::remove(staged);
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_MD5Mismatch);
        return false;
    }
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) != 0) {
        WriteTraceLog("download: cannot rename %s", staged.toUtf8().constData());
        QFile::remove(staged);
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Failed);
        return false;
    }
    emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Success);
    return true;
}
