#include "Tyk44MouseWiring.h"

#include "DllPointerwireQT.h"
#include "DoEverythingCenter.h"
#include "DownloadCache.h"
#include "FolderTree.h"
#include "Globals.h"
#include "StaticPubFunc.h"
#include "TYK44AccessCenter.h"
#include "TraceLog.h"
#include "UserDirs.h"
#include "WebService.h"
#include "WebServiceAccessCenter.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString g_qstrDevicesOpenMissionGUID;
QString g_qstrGetDeviceInfoMissionGUID;
QString g_qstrFlashsmithVersionMissionGUID;
std::string g_strFlashsmithVersionFileFullPathName;

namespace {

constexpr int kTyk44VendorId = 0x369B;
// The vendor id under which a mouse in its firmware-update mode shows up.
constexpr int kTyk44UpdateVendorId = 0x1111;
constexpr int kTyk44ProductWired = 0x0253;
constexpr int kTyk44ProductOther = 0x0304;
const structDevicesOpenRow kTyk44Rows[2] = {
    { kTyk44VendorId, kTyk44ProductWired, 0xFFA0, 0x0002, 0xA1, 0xA0 },
    { kTyk44VendorId, kTyk44ProductOther, 0xFFA0, 0x0002, 0xA1, 0xA0 },
};
// The settings the window reads once a mouse is shown, in this order.
constexpr uint8_t kSettingsReadTags[] = { 0x61, 0x41, 0x45, 0x4D, 0x4F, 0x65, 0x63, 0x49 };
constexpr uint8_t kTemperatureReadTag = 0x61;
constexpr uint8_t kReportRateReadTag = 0x41;
constexpr int kPollTicksPerStatusRead = 20;

// The wiring that receives hot-plug texts. Pointerwire's thread reads it under
// the lock, so a wiring being destroyed is never posted to.
QMutex g_hotplugWiringLock;
CTyk44MouseWiring* g_pHotplugWiring = nullptr;

bool IsTyk44Product(int productId)
{
    return productId == kTyk44ProductWired || productId == kTyk44ProductOther;
}

// Hexadecimal number with leading blanks and an optional sign; reading stops at
// the first other character. False without digits or beyond a 32-bit int.
bool HexField(const QString& text, int& value)
{
    int k = 0;
    while (k < text.size() && text[k].isSpace()) {
        ++k;
    }
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
        negative = text[k] == '-';
        ++k;
    }
    qint64 v = 0;
    int digits = 0;
    for (; k < text.size(); ++k) {
        const int d = QString("0123456789abcdef").indexOf(text[k].toLower());
        if (d < 0) {
            break;
        }
        v = v * 16 + d;
        ++digits;
        if (v > 0x80000000LL) {
            return false;
        }
    }
    if (digits == 0 || (!negative && v > 0x7FFFFFFFLL)) {
        return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

void ReadSetting(QString& missionId, uint8_t tag)
{
    const uint8_t frame[] = { 0x01, 0x03, tag, 0x03, 0x01 };
    CTYK44AccessCenter::set_vendor_defined(missionId, sizeof frame, frame, 0);
}

} // namespace

bool CTyk44MouseWiring::ParseHotplugText(const QString& text, bool& adding, int& vendorId, int& productId)
{
    if (text.contains(QLatin1String("Adding"))) {
        adding = true;
    } else if (text.contains(QLatin1String("Removing"))) {
        adding = false;
    } else {
        return false;
    }
    const QStringList parts = text.split(':');
    if (parts.size() < 2) {
        return false;
    }
    const QStringList ids = parts[1].split('_');
    return ids.size() >= 2 && HexField(ids[0], vendorId) && HexField(ids[1], productId);
}

void CTyk44MouseWiring::Pointerwire_HotplugCallback(const char* text)
{
    CTraceScope scope("CTyk44MouseWiring::Pointerwire_HotplugCallback");
    if (text == nullptr) {
        return;
    }
    WriteTraceLog("%s", text);
    // Nothing else runs on Pointerwire's thread: the text is copied and handed
    // to the window on the GUI thread.
    const QString copy = QString::fromUtf8(text);
    QMutexLocker lock(&g_hotplugWiringLock);
    if (g_pHotplugWiring != nullptr) {
        QMetaObject::invokeMethod(
            g_pHotplugWiring, "slot_Tyk44HotplugText", Qt::QueuedConnection, Q_ARG(QString, copy));
    }
}

void RegisterTyk44Wiring()
{
    dialogMain::RegisterDeviceWiring(
        QStringLiteral("TYK44"), [](dialogMain* window) { new CTyk44MouseWiring(window); });
    // The window's test action reads the report rate; nobody waits for the answer.
    dialogMain::structHooks hooks = dialogMain::Hooks();
    hooks.menuTest = [] {
        QString missionId;
        ReadSetting(missionId, kReportRateReadTag);
    };
    dialogMain::SetHooks(hooks);
}

CTyk44MouseWiring* CTyk44MouseWiring::Of(const dialogMain* window)
{
    return window != nullptr ? window->findChild<CTyk44MouseWiring*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

CTyk44MouseWiring::CTyk44MouseWiring(dialogMain* window)
    : QObject(window)
    , m_window(window)
    , m_iTyk44PollMs(window->DevicePollMs())
{
    WriteTraceLog("%s %d", "CTyk44MouseWiring::CTyk44MouseWiring", __LINE__);
    {
        QMutexLocker lock(&g_hotplugWiringLock);
        g_pHotplugWiring = this;
    }
    static const int32_t vendorIds[] = { kTyk44VendorId, kTyk44UpdateVendorId };
    CDll_Pointerwire_QT::Instance().set_hotplug_cb(vendorIds, 2, &CTyk44MouseWiring::Pointerwire_HotplugCallback);

    WriteTraceLog("%s %d", "CTyk44MouseWiring::CTyk44MouseWiring", __LINE__);
    CTYK44AccessCenter* centre = CTYK44AccessCenter::Init();
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_dll_version, this,
        &CTyk44MouseWiring::slot_NoticeComplete_get_dll_version);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_devices_open, this,
        &CTyk44MouseWiring::slot_NoticeComplete_devices_open);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_tlv, this,
        &CTyk44MouseWiring::slot_NoticeComplete_get_tlv);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_opened_dev_count, this,
        &CTyk44MouseWiring::slot_NoticeComplete_get_opened_dev_count);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_device_info, this,
        &CTyk44MouseWiring::slot_NoticeComplete_get_device_info);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_opened_devlist, this,
        &CTyk44MouseWiring::slot_NoticeComplete_get_opened_devlist);
    CWebServiceAccessCenter::RegisterMetaTypes();
    connect(CWebServiceAccessCenter::GetInstance(), &CWebServiceAccessCenter::signal_NoticeComplete_DownloadToFile,
        this, &CTyk44MouseWiring::slot_NoticeComplete_DownloadToFile);
    CDoEverythingCenter::RegisterMetaTypes();
    connect(CDoEverythingCenter::GetInstance(), &CDoEverythingCenter::signal_NoticeComplete_Uncompress, this,
        &CTyk44MouseWiring::slot_NoticeComplete_Uncompress);

    WriteTraceLog("%s %d", "CTyk44MouseWiring::CTyk44MouseWiring", __LINE__);
    // A poll's answer, late or failed, frees the next tick to ask again.
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        [this](QString strMissionGUID, struct_set_vendor_defined_JsonInfo, bool) {
            if (strMissionGUID == g_qstrTemperaturePollMissionGUID) {
                m_bTemperaturePollPending = false;
            }
        });
    connect(window, &dialogMain::signal_PageBuilt, this, &CTyk44MouseWiring::OnPageBuilt);
    m_pTimer_GetTYK44MouseInfo = new QTimer(this);
    connect(m_pTimer_GetTYK44MouseInfo, &QTimer::timeout, this, &CTyk44MouseWiring::on_Timer_timeout_GetTYK44MouseInfo);
    OpenTyk44();
}

CTyk44MouseWiring::~CTyk44MouseWiring()
{
    QMutexLocker lock(&g_hotplugWiringLock);
    if (g_pHotplugWiring == this) {
        g_pHotplugWiring = nullptr;
    }
}

void CTyk44MouseWiring::OpenTyk44()
{
    CTYK44AccessCenter::devices_open(g_qstrDevicesOpenMissionGUID, kTyk44Rows, 2);
}

void CTyk44MouseWiring::slot_Tyk44HotplugText(QString text)
{
    CTraceScope scope("CTyk44MouseWiring::slot_Tyk44HotplugText");
    bool adding = false;
    int vendorId = 0;
    int productId = 0;
    if (!ParseHotplugText(text, adding, vendorId, productId)) {
        WriteTraceLog("hot-plug text ignored: %s", text.toUtf8().constData());
        return;
    }
    // The firmware-update interface is the settings page's business: the burn
    // tool starts once it is there.
    if (vendorId == kTyk44UpdateVendorId) {
        if (adding) {
            emit signal_UpdateInterfaceArrived(productId);
        }
        return;
    }
    // An arrival and a removal alike open again: the reply tells which mice remain.
    if (vendorId == kTyk44VendorId && IsTyk44Product(productId)) {
        OpenTyk44();
    }
}

void CTyk44MouseWiring::SetTyk44ProductCard(bool present)
{
    // The home page owns the card; pages without the two entries are left alone.
    QWidget* home = m_window ? m_window->BuiltPage(enumStackedWidgetPage_Homepage) : nullptr;
    if (home == nullptr) {
        return;
    }
    const QMetaObject* mo = home->metaObject();
    if (present) {
        if (mo->indexOfMethod("AddTyk44Product(QWidget*)") >= 0) {
            QMetaObject::invokeMethod(home, "AddTyk44Product", Qt::DirectConnection, Q_ARG(QWidget*, m_window.data()));
        }
    } else if (mo->indexOfMethod("RemoveTyk44Product()") >= 0) {
        QMetaObject::invokeMethod(home, "RemoveTyk44Product", Qt::DirectConnection);
    }
}

void CTyk44MouseWiring::OnPageBuilt(int pageIndex, QWidget* page)
{
    if (!m_bTyk44Shown || m_window == nullptr) {
        return;
    }
    if (pageIndex == enumStackedWidgetPage_Homepage) {
        SetTyk44ProductCard(true);
        emit m_window->signalTyk44ConnTypeChanged(m_lastTlv.i_wireless_status);
    } else if (pageIndex == enumStackedWidgetPage_TYK44) {
        // The status the mouse was shown with, then its settings read afresh.
        if (page->metaObject()->indexOfMethod("slot_NoticeComplete_get_tlv(QString,bool,struct_get_tlv_JsonInfo)")
            >= 0) {
            QMetaObject::invokeMethod(page, "slot_NoticeComplete_get_tlv", Qt::DirectConnection,
                Q_ARG(QString, m_strMissionGUID_get_tlv), Q_ARG(bool, true), Q_ARG(struct_get_tlv_JsonInfo, m_lastTlv));
        }
        for (uint8_t tag : kSettingsReadTags) {
            QString missionId;
            ReadSetting(missionId, tag);
        }
    }
}

void CTyk44MouseWiring::slot_NoticeComplete_devices_open(QString strMissionGUID, struct_devices_open_JsonInfo info)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_devices_open");
    Q_UNUSED(strMissionGUID);
    if (m_window == nullptr) {
        return;
    }
    QRadioButton* mouseButton = m_window->NavButton(enumStackedWidgetPage_TYK44);
    if (mouseButton->isChecked()) {
        m_window->NavButton(enumStackedWidgetPage_Homepage)->setChecked(true);
        m_window->PageStack()->setCurrentIndex(dialogMain::ReadStartPage());
    }
    // A mouse the window showed and that is gone now is told, not just hidden.
    if (m_bTyk44Shown && CTYK44AccessCenter::CurrentDeviceId() == 0) {
        dialogToast::ShowToast(m_window, dialogMain::tr("鼠标已断开连接"), 4, 1500);
    }
    mouseButton->hide();
    m_bTyk44Shown = false;
    SetTyk44ProductCard(false);
    m_pTimer_GetTYK44MouseInfo->stop();

    for (const struct_opened_dev_JsonInfo& d : info.vector_opened_dev_list) {
        if (d.i_vendor_id != kTyk44VendorId || !IsTyk44Product(d.i_product_id)) {
            continue;
        }
        CTYK44AccessCenter::get_device_info(g_qstrGetDeviceInfoMissionGUID, static_cast<int32_t>(d.i64_device_id));
        m_iTyk44PollTicks = 0;
        m_bTemperaturePollPending = false;
        m_pTimer_GetTYK44MouseInfo->start(m_iTyk44PollMs);
        CTYK44AccessCenter::get_tlv(m_strMissionGUID_get_tlv, 0);

        const QString host = CWebService::UpdateHost();
        if (host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            g_strFlashsmithVersionFileFullPathName
                = CDownloadCache::PathOf(QStringLiteral("Flashsmith_LastVersionNo.ini")).toStdString();
            CWebServiceAccessCenter::DownloadToFile(
                host.toStdString() + "/Support/PC_APP/TYK44/Flashsmith_LastVersionNo.zip",
                g_strFlashsmithVersionFileFullPathName, g_qstrFlashsmithVersionMissionGUID, std::string(),
                eiDownloadKind_VersionFile);
        }
        return;
    }

    // A mouse that is there but could not be opened is told to the user once,
    // with the reason, instead of looking absent.
    const QString problem = QString::fromStdString(info.string_access_problem);
    if (!problem.isEmpty() && !m_listTyk44AccessProblemsShown.contains(problem)) {
        m_listTyk44AccessProblemsShown << problem;
        // The first nodes tell the reason; the rest are in the trace log.
        QStringList lines = problem.split('\n');
        if (lines.size() > 2) {
            lines = lines.mid(0, 2) << QStringLiteral("...");
        }
        dialogMsgBox::MsgBox(m_window,
            dialogMain::tr("检测到TYK44鼠标，但无法打开它：\n%1\n\n请以管理员身份运行 scripts/run.sh "
                           "安装设备访问规则，然后重新插拔鼠标。")
                .arg(lines.join('\n')),
            dialogMain::tr("提示"), 0, 3, QString(), -100, 620, 150 + 20 * lines.size());
    }
}

void CTyk44MouseWiring::slot_NoticeComplete_get_tlv(
    QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_get_tlv");
    WriteTraceLog("%s %d bSuccessful(%s))", "CTyk44MouseWiring::slot_NoticeComplete_get_tlv", __LINE__,
        bSuccessful ? "true" : "false");
    if (strMissionGUID != m_strMissionGUID_get_tlv || !bSuccessful) {
        return;
    }
    if (m_window == nullptr) {
        return;
    }
    m_window->NavButton(enumStackedWidgetPage_TYK44)->show();
    m_bTyk44Shown = true;
    m_lastTlv = info;
    SetTyk44ProductCard(true);
    emit m_window->signalTyk44ConnTypeChanged(info.i_wireless_status);
    for (uint8_t tag : kSettingsReadTags) {
        QString missionId;
        ReadSetting(missionId, tag);
    }
}

void CTyk44MouseWiring::on_Timer_timeout_GetTYK44MouseInfo()
{
    // No second poll while the first is unanswered: a slow mouse would
    // otherwise answer an older poll under a mission that no longer reads as
    // the poll, and the pages would take it for a settings read.
    if (!m_bTemperaturePollPending) {
        m_bTemperaturePollPending = true;
        ReadSetting(g_qstrTemperaturePollMissionGUID, kTemperatureReadTag);
    }
    ++m_iTyk44PollTicks;
    if (m_iTyk44PollTicks > kPollTicksPerStatusRead) {
        m_iTyk44PollTicks = 0;
        CTYK44AccessCenter::get_tlv(m_strMissionGUID_get_tlv, 0);
    }
}

void CTyk44MouseWiring::slot_NoticeComplete_get_dll_version(QString strMissionGUID, QString strVersion)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_get_dll_version");
    if (!m_strMissionGUID_get_dll_version.isEmpty() && strMissionGUID == m_strMissionGUID_get_dll_version) {
        dialogToast::ShowToast(m_window, strVersion, 4, 1500);
    }
}

void CTyk44MouseWiring::slot_NoticeComplete_get_device_info(
    QString strMissionGUID, bool bSuccessful, struct_get_device_info_JsonInfo info)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_get_device_info");
    Q_UNUSED(strMissionGUID);
    Q_UNUSED(bSuccessful);
    Q_UNUSED(info);
}

void CTyk44MouseWiring::slot_NoticeComplete_get_opened_dev_count(QString strMissionGUID, int i_opened_dev_count)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_get_opened_dev_count");
    Q_UNUSED(strMissionGUID);
    Q_UNUSED(i_opened_dev_count);
}

void CTyk44MouseWiring::slot_NoticeComplete_get_opened_devlist(
    QString strMissionGUID, struct_get_opened_devlist_JsonInfo info)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_get_opened_devlist");
    Q_UNUSED(strMissionGUID);
    Q_UNUSED(info);
}

void CTyk44MouseWiring::slot_NoticeComplete_DownloadToFile(QString strMissionGUID, enumDownloadToFileResult result)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_DownloadToFile");
    if (!g_qstrFlashsmithVersionMissionGUID.isEmpty() && strMissionGUID == g_qstrFlashsmithVersionMissionGUID) {
        const QString versionFile = QString::fromStdString(g_strFlashsmithVersionFileFullPathName);
        if (result == eiDownloadToFileResult_Success) {
            QString md5;
            QString url;
            {
                QSettings ini(versionFile, QSettings::IniFormat);
                md5 = ini.value("VersionInfo/LastVersionMD5").toString();
                url = ini.value("VersionInfo/LastVersionURL").toString();
            }
            if (md5.isEmpty() || url.isEmpty()) {
                return; // the version file stays
            }
            DownloadFlashsmithPackage(url.toStdString(), md5.toStdString());
        }
        QFile::remove(versionFile);
    }
    if (!m_strMissionGUID_FlashsmithPackage.isEmpty() && strMissionGUID == m_strMissionGUID_FlashsmithPackage
        && (result == eiDownloadToFileResult_TooLarge || result == eiDownloadToFileResult_NoSpace)) {
        // Fetched in the background without being asked for: the trace log
        // tells why the burn tool was not refreshed.
        WriteTraceLog(result == eiDownloadToFileResult_TooLarge
                ? "the Flashsmith package is larger than %lld bytes: download stopped"
                : "not enough disk space for the Flashsmith package (%lld bytes at most): download stopped",
            CDownloadCache::SizeCap(eiDownloadKind_ToolPackage));
    }
    if (!m_strMissionGUID_FlashsmithPackage.isEmpty() && strMissionGUID == m_strMissionGUID_FlashsmithPackage
        && result == eiDownloadToFileResult_Success) {
        // The task centre checks the archive's listing before it unpacks, and the
        // package goes into the user's own tool folder, never into the program
        // folder. The folder is named without a trailing slash, so that a link
        // in its place is seen as the link it is and refused.
        const QString toolDir = BurnToolFolder();
        if (toolDir.isEmpty()) {
            WriteTraceLog("no cache folder of this user's own: the Flashsmith package is not unpacked");
            return;
        }
        CDoEverythingCenter::Uncompress(
            m_strFlashsmithPackagePath, toolDir.toStdString(), m_strMissionGUID_FlashsmithUnpack);
    }
}

void CTyk44MouseWiring::slot_NoticeComplete_Uncompress(QString strMissionGUID, enumUncompressResult result)
{
    CTraceScope scope("CTyk44MouseWiring::slot_NoticeComplete_Uncompress");
    if (m_strMissionGUID_FlashsmithUnpack.isEmpty() || strMissionGUID != m_strMissionGUID_FlashsmithUnpack) {
        return;
    }
    m_strMissionGUID_FlashsmithUnpack.clear();
    // Unpacked in the background without being asked for: the trace log tells
    // why the burn tool was not refreshed.
    if (result == eiUncompressResult_TooLarge) {
        WriteTraceLog("the Flashsmith package unpacks to more than its caps (%lld bytes in all): unpacking stopped",
            CDoEverythingCenter::UnpackLimits().llMaxTotalBytes);
    } else if (result == eiUncompressResult_NoSpace) {
        WriteTraceLog("not enough disk space to unpack the Flashsmith package: unpacking stopped");
    } else if (result != eiUncompressResult_Success) {
        WriteTraceLog("the Flashsmith package could not be unpacked");
    }
}

QString CTyk44MouseWiring::BurnToolFolder()
{
    const QString cache = CDownloadCache::Folder();
    return cache.isEmpty() ? QString() : cache + QStringLiteral("Flashsmith");
}

QString CTyk44MouseWiring::BurnToolProgram()
{
    const QString installed = g_qstrCurrentPath + QStringLiteral("Flashsmith/Flashsmith");
    const QString folder = BurnToolFolder();
    if (folder.isEmpty()) {
        return installed;
    }
    // The user's own copy runs only when nobody else can have put it there or
    // changed it: a plain program file of this user's that only this user can
    // write, in a folder that is not a link and whose every level up passes
    // the own-folder rule (so the path run is the file looked at).
    const QByteArray folderPath = QFile::encodeName(folder);
    const kgtree::FdGuard folderFd(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folderFd.get() < 0 && errno == ENOENT) {
        return installed;
    }
    QString why;
    struct stat st { };
    const kgtree::FdGuard fd(folderFd.get() < 0
            ? -1
            : ::openat(folderFd.get(), "Flashsmith", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int openError = errno;
    if (folderFd.get() < 0) {
        why = QStringLiteral("its folder cannot be opened as a folder (%1)")
                  .arg(QString::fromLocal8Bit(strerror(openError)));
    } else if (fd.get() < 0) {
        if (openError == ENOENT) {
            return installed;
        }
        why = QStringLiteral("it cannot be opened as a file (%1)").arg(QString::fromLocal8Bit(strerror(openError)));
    } else if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("it is not a plain file");
    } else if (st.st_uid != geteuid()) {
        why = QStringLiteral("it belongs to user %1").arg(static_cast<qulonglong>(st.st_uid));
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = QStringLiteral("others can write it (mode %1)").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    } else if ((st.st_mode & S_IXUSR) == 0) {
        why = QStringLiteral("it is not a program");
    } else {
        std::string folderWhy;
        if (kguserdirs::OwnFolderError(folderPath.toStdString(), &folderWhy) != 0) {
            why = QString::fromStdString(folderWhy);
        }
    }
    if (!why.isEmpty()) {
        WriteTraceLog("the burn tool %s/Flashsmith is not run, %s: the installed one is", folderPath.constData(),
            why.toUtf8().constData());
        return installed;
    }
    return folder + QStringLiteral("/Flashsmith");
}

void CTyk44MouseWiring::DownloadFlashsmithPackage(std::string url, std::string md5)
{
    CTraceScope scope("CTyk44MouseWiring::DownloadFlashsmithPackage");
    if (url.rfind("https://", 0) != 0) {
        WriteTraceLog("Flashsmith package address refused: %s", url.c_str());
        return;
    }
    // A name of our own in the download cache: the address gives at most the
    // extension, which the archiver may go by.
    m_strFlashsmithPackagePath
        = CDownloadCache::PathOf(CDownloadCache::NameWithExtension(QStringLiteral("Flashsmith-package"), url))
              .toStdString();
    CWebServiceAccessCenter::DownloadToFile(
        url, m_strFlashsmithPackagePath, m_strMissionGUID_FlashsmithPackage, md5, eiDownloadKind_ToolPackage);
}
