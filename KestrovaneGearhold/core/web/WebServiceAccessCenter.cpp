/*
 * Turns a download request into a mission, hands it to CMissionCenterBase, and reports the outcome
 * by signal. The request's limits travel inside the mission, and its GUID ties the completion
 * signal to the caller. Execution accepts only paths in the download cache, reuses a file whose
 * MD5 already matches, and otherwise leaves the transfer to CWebService. A stop request reaches a
 * running transfer through a shared atomic flag.
 */
#include "WebServiceAccessCenter.h"

#include "TraceLog.h"
#include "WebService.h"

#include <QFile>
#include <QFileInfo>

CWebServiceAccessCenter::CWebServiceAccessCenter(int settleMs, int idleWaitMs)
    : CMissionCenterBase("CWebServiceAccessCenter", "WebService Access Center Thread", idleWaitMs)
    , m_settleMs(settleMs)
{
    RegisterMetaTypes();
}

void CWebServiceAccessCenter::RegisterMetaTypes()
{
    // Registered by name so that a queued connection can carry the enum to a receiver in another
    // thread.
    qRegisterMetaType<enumDownloadToFileResult>("enumDownloadToFileResult");
}

bool CWebServiceAccessCenter::DownloadToFile(std::string strURL, std::string strLocalFilePath, QString& strMissionGUID,
    std::string strMD5, enumDownloadKind kind)
{
    return DownloadToFile(std::move(strURL), std::move(strLocalFilePath), std::move(strMD5), strMissionGUID, kind);
}

structWebServiceAccessCenterMission CWebServiceAccessCenter::DownloadToFileMission(
    std::string strURL, std::string strLocalFilePath, std::string strMD5, enumDownloadKind kind)
{
    structWebServiceAccessCenterMission mission;
    mission.nMissionType = eiMissionType_DownloadToFile;
    // Cap and time limit are fixed here, so a later SetTransferLimits does not alter this
    // mission's total time. With the default limits a firmware image (kind 2) gets 900000 ms, or
    // 15 minutes.
    mission.SetParameter(structDownloadToFileParameter { std::move(strURL), std::move(strLocalFilePath),
        std::move(strMD5), CDownloadCache::SizeCap(kind), CWebService::TransferLimits().KindTimeMs(kind) });
    return mission;
}

bool CWebServiceAccessCenter::DownloadToFile(std::string strURL, std::string strLocalFilePath, std::string strMD5,
    QString& strMissionGUID, enumDownloadKind kind)
{
    CTraceScope scope("CWebServiceAccessCenter::DownloadToFile");
    const structWebServiceAccessCenterMission mission
        = DownloadToFileMission(std::move(strURL), std::move(strLocalFilePath), std::move(strMD5), kind);
    // Set before the mission starts, so the caller's GUID is in place before any completion signal
    // for it.
    strMissionGUID = mission.strMissionGUID;
    return StartExecuteAsynchronization(mission);
}

bool CWebServiceAccessCenter::ExecuteMission(structCenterMission& mission, bool& known)
{
    CTraceScope scope("CWebServiceAccessCenter::StartExecute");
    if (mission.nMissionType != eiMissionType_DownloadToFile) {
        // Separates an unknown mission type from a failed download, which also returns false but
        // leaves known untouched.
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
    // The parameter copy must come first, as block may dangle after this reset.
    mission.pMissionParameter.reset();

    const QString path = QString::fromStdString(parameter.strLocalFilePath);
    const QString wanted = QString::fromStdString(parameter.strMD5).trimmed();

    // Downloads land in the cache folder only, whatever asked for them.
    QString cacheError;
    if (!CDownloadCache::Prepare(cacheError) || !CDownloadCache::Holds(path)) {
        WriteTraceLog("download refused: %s is not in the download folder %s (%s)", path.toUtf8().constData(),
            CDownloadCache::Folder().toUtf8().constData(), cacheError.toUtf8().constData());
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Failed);
        return false;
    }

    QString md5Error;
    // Without an MD5 the file is always fetched again. An unreadable file gives an empty hash,
    // which cannot equal wanted, so it is downloaded too.
    if (!wanted.isEmpty() && QFileInfo(path).isFile()
        && CWebService::FileMD5(path, md5Error).compare(wanted, Qt::CaseInsensitive) == 0) {
        emit signal_NoticeComplete_DownloadToFile(id, eiDownloadToFileResult_Success);
        return true;
    }

    const enumDownloadToFileResult result = CWebService::FetchVerified(parameter.strURL, path, parameter.strMD5,
        parameter.llMaxBytes, parameter.nTotalTimeMs, &m_stopRequested, m_settleMs);
    emit signal_NoticeComplete_DownloadToFile(id, result);
    // The bool merges all failures; TooLarge, for example, returns false here while the signal
    // carries the exact result.
    return result == eiDownloadToFileResult_Success;
}
