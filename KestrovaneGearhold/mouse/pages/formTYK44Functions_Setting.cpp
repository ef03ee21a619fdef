/*
 * Builds the mouse's settings page and runs the firmware update as a chain of asynchronous steps,
 * in which one step's reply starts the next. A click fetches the version file; a newer version and
 * the user's consent lead to a fresh status read, the image download, the reset into update mode
 * and finally the burn tool. Requests leave an identifier in a mission member, and the slots
 * continue the chain only for a matching one, which they clear first. Version, battery and
 * connection are shared state, refreshed by any successful status reply, whoever asked for it.
 */
#include "formTYK44Functions_Setting.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "Globals.h"
#include "IniAccess.h"
#include "TYK44AccessCenter.h"
#include "TYK44PageSupport.h"
#include "TYK44VendorFrame.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "Tyk44MouseWiring.h"
#include "WebService.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"
#include "formTYK44_DeviceShow.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kMinBatteryForUpdate = 30;
// Success is judged by finding this text in the burn tool's output, so it must match the tool's
// wording exactly. If the wording changed, a good burn would be reported as failed.
const char* const kSuccessLine = "All images burnt successfully.";
// The update interface the burn tool works on (its -vid and -pid arguments).
constexpr int kUpdateProductId = 0x0253;
// Not constant because SetUpdateModeWaitMs() changes it. It is shared by every instance of the
// page.
int g_iUpdateModeWaitMs = 15000;
// Both downloads keep names of their own in the download cache folder; the
// burner is always given the image under the second one.
const char* const kVersionFileName = "FirmwareTYK44Mouse_LastVersionNo.ini";
const char* const kFirmwareFileName = "Firmware.TYK44.Mouse.zip";

QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}
// The pattern is anchored at both ends, so 31 or 33 digits, an empty text or a non-hex character
// fails. The expression is static and therefore built once.
bool IsMd5Text(const QString& text)
{
    static const QRegularExpression re("^[0-9A-Fa-f]{32}$");
    return re.match(text).hasMatch();
}
} // namespace

QString formTYK44Functions_Setting::NormalisedVersion(const QString& version)
{
    const QString v = version.trimmed();
    return v.split('.').size() == 3 ? v + ".0" : v;
}

// A wait already running keeps its length, since the timer was given the old value when it
// started.
void formTYK44Functions_Setting::SetUpdateModeWaitMs(int ms)
{
    g_iUpdateModeWaitMs = ms;
}

// The scheme comes from UpdateHost(); on_btnCheckUpdates_clicked makes sure that it is https
// before it uses this address.
QString formTYK44Functions_Setting::VersionFileAddress()
{
    return CWebService::UpdateHost() + "/Support/PC_APP/TYK44/Firmware.TYK44.Mouse_LastVersionNo.zip";
}

// Builds the widgets first, then fills in the texts, then connects the signals, so no slot can run
// while a label or button pointer is still null. Widgets and timer have parents and are deleted
// with the page.
formTYK44Functions_Setting::formTYK44Functions_Setting(QWidget* parent, int burnLimitMs)
    : CMyWidget(parent)
    , m_iBurnLimitMs(burnLimitMs)
{
    CTraceScope scope("formTYK44Functions_Setting::formTYK44Functions_Setting", CTraceScope::Lifetime);
    setObjectName("formTYK44Functions_Setting");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    auto* vlDeviceShow = new QVBoxLayout;
    h->addLayout(vlDeviceShow);
    auto* vlOperate = new QVBoxLayout;
    auto* panel = new QWidget(this);
    panel->setObjectName("widget");
    SizeUpToDesign(panel, 351, 576);
    vlOperate->addWidget(panel);
    vlOperate->addStretch(1);
    h->addLayout(vlOperate);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(14);
    labelFunctionName = NewLabel(panel, "labelFunctionName");
    v->addWidget(labelFunctionName);
    auto* sep = NewLabel(panel, "labelSeparator");
    sep->setFixedHeight(1);
    v->addWidget(sep);
    auto* nameRow = new QHBoxLayout;
    labelDeviceNameTitle = NewLabel(panel, "labelDeviceNameTitle");
    labelDeviceName = NewLabel(panel, "labelDeviceName");
    nameRow->addWidget(labelDeviceNameTitle);
    nameRow->addStretch(1);
    nameRow->addWidget(labelDeviceName);
    v->addLayout(nameRow);
    auto* skinRow = new QHBoxLayout;
    labelTYK44SkinSettingTitle = NewLabel(panel, "labelTYK44SkinSettingTitle");
    comboBoxTYK44SkinSetting = new QComboBox(panel);
    comboBoxTYK44SkinSetting->setObjectName("comboBoxTYK44SkinSetting");
    SizeFromText(comboBoxTYK44SkinSetting, 120, 0);
    skinRow->addWidget(labelTYK44SkinSettingTitle);
    skinRow->addStretch(1);
    skinRow->addWidget(comboBoxTYK44SkinSetting);
    v->addLayout(skinRow);
    auto* fwRow = new QHBoxLayout;
    labelDeviceFirmwareVersionTitle = NewLabel(panel, "labelDeviceFirmwareVersionTitle");
    labelDeviceFirmwareVersion = NewLabel(panel, "labelDeviceFirmwareVersion");
    btnCheckUpdates = new QPushButton(panel);
    btnCheckUpdates->setObjectName("btnCheckUpdates");
    btnCheckUpdates->setMinimumSize(110, 24);
    fwRow->addWidget(labelDeviceFirmwareVersionTitle);
    fwRow->addWidget(labelDeviceFirmwareVersion);
    fwRow->addStretch(1);
    fwRow->addWidget(btnCheckUpdates);
    v->addLayout(fwRow);
    v->addStretch(1);

    // Created last but shown in the first column, because vlDeviceShow was added to the outer
    // layout before the operating panel.
    m_pDeviceShow = new formTYK44_DeviceShow(this);
    m_pDeviceShow->SetShowMode(eiTYK44_DeviceShowMode_Setting);
    vlDeviceShow->addWidget(m_pDeviceShow);
    // Needs the labels, the button and m_qstrFirmwareVersion. No version is known yet, so the
    // version label reads "()" until a status reply arrives.
    RetranslateUI();

    connect(btnCheckUpdates, &QPushButton::clicked, this, &formTYK44Functions_Setting::on_btnCheckUpdates_clicked);
    // QOverload picks the int form of the signal; Qt 5 also has one that passes a QString.
    connect(comboBoxTYK44SkinSetting, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &formTYK44Functions_Setting::on_comboBoxTYK44SkinSetting_currentIndexChanged);
    // Qt can deliver a signal to another thread only if it can copy the argument types, so they
    // are registered before the connections are made.
    CWebServiceAccessCenter::RegisterMetaTypes();
    CDoEverythingCenter::RegisterMetaTypes();
    connect(CWebServiceAccessCenter::GetInstance(), &CWebServiceAccessCenter::signal_NoticeComplete_DownloadToFile,
        this, &formTYK44Functions_Setting::slot_NoticeComplete_DownloadToFile);
    CTYK44AccessCenter* centre = CTYK44AccessCenter::Init();
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_tlv, this,
        &formTYK44Functions_Setting::slot_NoticeComplete_get_tlv);
    // Single-shot, so one reset can time out once at most; ResetIntoUpdateMode() starts it again
    // for the next attempt.
    m_pUpdateModeTimer = new QTimer(this);
    m_pUpdateModeTimer->setSingleShot(true);
    connect(m_pUpdateModeTimer, &QTimer::timeout, this, &formTYK44Functions_Setting::UpdateModeTimedOut);
    connect(CDoEverythingCenter::GetInstance(), &CDoEverythingCenter::signal_NoticeComplete_ExecuteCmdAndGetStdOutput,
        this, &formTYK44Functions_Setting::slot_NoticeComplete_ExecuteCmdAndGetStdOutput);
}

void formTYK44Functions_Setting::RetranslateUI()
{
    labelFunctionName->setText(tr("设备信息"));
    labelDeviceNameTitle->setText(tr("设备名称"));
    labelDeviceName->setText(tr("TYK44 电竞鼠标"));
    labelTYK44SkinSettingTitle->setText(tr("皮肤设置"));
    labelDeviceFirmwareVersionTitle->setText(tr("固件版本"));
    btnCheckUpdates->setText(tr("检查更新"));
    labelDeviceFirmwareVersion->setText(QString("(%1)").arg(m_qstrFirmwareVersion));
}

void formTYK44Functions_Setting::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    // Refilling the box emits currentIndexChanged: adding the first item alone moves the index
    // from -1 to 0. The flag makes the handler ignore this; otherwise a refill would be taken for
    // a user's choice, be saved and start another skin switch. It must be reset after
    // setCurrentIndex().
    comboBoxTYK44SkinSetting->setProperty("IsLoadingData", true);
    comboBoxTYK44SkinSetting->clear();
    comboBoxTYK44SkinSetting->addItem(tr("黑色"));
    comboBoxTYK44SkinSetting->addItem(tr("白色"));
    g_iTyk44SkinIndex = ReadTyk44SkinIndex();
    comboBoxTYK44SkinSetting->setCurrentIndex(g_iTyk44SkinIndex);
    comboBoxTYK44SkinSetting->setProperty("IsLoadingData", false);
    CMyWidget::SwitchSkinEvent(skin, language);
}

void formTYK44Functions_Setting::on_comboBoxTYK44SkinSetting_currentIndexChanged(int index)
{
    // Besides refills, this drops -1, which the box reports when nothing is selected. The valid
    // indexes 0 and 1 are the two entries added in SwitchSkinEvent().
    if (comboBoxTYK44SkinSetting->property("IsLoadingData").toBool() || index < 0 || index > 1) {
        return;
    }
    // The choice is stored and put into the global before the switch begins, so whatever is
    // redrawn during the switch finds the new index.
    CIniAccess::SetValue("enumItemIndex_comboBoxTYK44SkinSetting", std::to_string(index));
    g_iTyk44SkinIndex = index;
    // The lambda captures nothing and reads language and skin from the settings when it runs, so
    // it does not depend on this page still existing.
    dialogToast::ShowDuring(
        Tyk44Pages::MainWindow(), "formTYK44Functions_Setting", QT_TR_NOOP("正在切换，请稍候..."), 4, 1500, [] {
            g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
            g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
            CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
        });
}

// Takes in every successful status reply to keep the displayed version, battery and connection
// current. Only the reply to the read made by VersionFileArrived() goes on to the update
// conditions and the download.
void formTYK44Functions_Setting::slot_NoticeComplete_get_tlv(
    QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info)
{
    // The emptiness test keeps a reply without an identifier from matching a member that was
    // cleared.
    const bool recheck = !m_strRecheckMission.isEmpty() && strMissionGUID == m_strRecheckMission;
    if (recheck) {
        m_strRecheckMission.clear();
    }
    // Only a reply says anything about the mouse: a timed-out request carries defaults.
    if (bSuccessful) {
        for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
            if (e.Type() != 2) {
                continue;
            }
            if (e.arrayData[2] == 4 && e.Length() >= 7) {
                m_qstrFirmwareVersion = QString("%1.%2.%3.%4")
                                            .arg(e.arrayData[3])
                                            .arg(e.arrayData[4])
                                            .arg(e.arrayData[5])
                                            .arg(e.arrayData[6]);
                labelDeviceFirmwareVersion->setText(QString("(%1)").arg(m_qstrFirmwareVersion));
            } else if (e.arrayData[2] == 37 && e.Length() >= 4) {
                m_iBattery = e.arrayData[3];
            }
        }
        // The connection kind belongs to the reply as a whole, not to one of its entries, so it is
        // taken once after the loop.
        m_iConnectionKind = info.i_wireless_status;
    }
    if (!recheck) {
        return;
    }
    // A failed read must refuse the update even if the members look good, because they then date
    // from an earlier reply. Before the first reply, battery 0 and connection -1 refuse it as
    // well.
    if (!bSuccessful || m_iConnectionKind != ei_wireless_status_Wired || m_iBattery < kMinBatteryForUpdate) {
        Tyk44Pages::Toast(tr("OTA升级仅支持有线状态且电量大于30%"));
        return;
    }
    StartFirmwareDownload();
}

void formTYK44Functions_Setting::on_btnCheckUpdates_clicked()
{
    CTraceScope scope("formTYK44Functions_Setting::on_btnCheckUpdates_clicked");
    // A new check replaces every stage of an earlier one.
    m_strRecheckMission.clear();
    // Once the identifiers are empty, a late status reply or image download from the earlier check
    // no longer matches and cannot carry that update further.
    m_strFirmwareMission.clear();
    m_bAwaitingUpdateMode = false;
    m_pUpdateModeTimer->stop();
    if (!CWebService::UpdateHost().startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        dialogMsgBox::TellNoUpdateServer(Tyk44Pages::MainWindow());
        return;
    }
    m_strVersionFilePath = CDownloadCache::PathOf(kVersionFileName);
    CWebServiceAccessCenter::DownloadToFile(VersionFileAddress().toStdString(), m_strVersionFilePath.toStdString(),
        m_strVersionMission, std::string(), eiDownloadKind_VersionFile);
}

// One signal reports both kinds of download, so the identifier decides whether the version file or
// the firmware image is meant. Other downloads match neither and are ignored.
void formTYK44Functions_Setting::slot_NoticeComplete_DownloadToFile(
    QString strMissionGUID, enumDownloadToFileResult result)
{
    // Cleared mission members are empty, so without this test an empty identifier would match one
    // of them.
    if (strMissionGUID.isEmpty()) {
        return;
    }
    if (strMissionGUID == m_strVersionMission) {
        // Cleared before the result is handled, since the steps below can open a message box and a
        // repeated notice must not run them twice.
        m_strVersionMission.clear();
        if (result != eiDownloadToFileResult_Success) {
            QFile::remove(m_strVersionFilePath);
            Tyk44Pages::Toast(tr("获取固件版本信息失败"));
            return;
        }
        VersionFileArrived();
    } else if (strMissionGUID == m_strFirmwareMission) {
        m_strFirmwareMission.clear();
        // Some results have a message of their own, which is shown here. For the rest the text is
        // empty and they fall through to the general check below.
        if (!CDownloadCache::FirmwareStoppedText(result).isEmpty()) {
            WriteTraceLog("firmware download stopped (%d)", static_cast<int>(result));
            dialogMsgBox::MsgBox(Tyk44Pages::MainWindow(), CDownloadCache::FirmwareStoppedText(result), tr("固件升级"),
                0, 4, QString(), -100, 0, 0);
            return;
        }
        // The file itself is checked as well as the result, because its path is later handed to
        // the burn tool.
        if (result != eiDownloadToFileResult_Success || !QFileInfo(m_strFirmwareFilePath).isFile()) {
            Fail(QString("firmware download failed (%1)").arg(static_cast<int>(result)));
            return;
        }
        ResetIntoUpdateMode();
    }
}

// Decides whether the downloaded version file leads to an update: a version must be given, it must
// be newer than the mouse's, the user must agree and the entry must have a usable address and MD5.
// The values are then kept and the mouse's status is requested.
void formTYK44Functions_Setting::VersionFileArrived()
{
    QString last;
    QString md5;
    QString url;
    {
        // The inner block destroys the QSettings object before the file behind it is removed
        // further down. Missing keys give empty texts, so a file without LastVersion ends the
        // check just below.
        QSettings ini(m_strVersionFilePath, QSettings::IniFormat);
        last = ini.value("VersionInfo/LastVersion").toString().trimmed();
        md5 = ini.value("VersionInfo/LastVersionMD5").toString().trimmed();
        url = ini.value("VersionInfo/LastVersionURL").toString().trimmed();
    }
    if (last.isEmpty()) {
        return;
    }
    if (CompareVersion(NormalisedVersion(last).toStdString(), NormalisedVersion(m_qstrFirmwareVersion).toStdString())
        != 1) {
        Tyk44Pages::Toast(tr("没有固件可用"));
        return;
    }
    const int answer = dialogMsgBox::MsgBox(Tyk44Pages::MainWindow(), tr("有新固件(%1)可用，是否更新?").arg(last),
        tr("固件升级"), 1, 4, QString(), -100, 0, 0);
    if (answer != 1) {
        return;
    }
    // Only an https address with an MD5 is fetched; the address chooses nothing on disk.
    if (!IsMd5Text(md5) || !url.startsWith("https://", Qt::CaseInsensitive)) {
        WriteTraceLog("firmware entry refused: url(%s) md5(%s)", url.toUtf8().constData(), md5.toUtf8().constData());
        return;
    }
    // Kept in members because the download starts from a later slot, after the status reply, when
    // these locals no longer exist.
    m_strFirmwareURL = url;
    m_strFirmwareMD5 = md5;
    m_strFirmwareFilePath = CDownloadCache::PathOf(kFirmwareFileName);
    QFile::remove(m_strVersionFilePath);
    // Connection and battery are read again right before the update.
    CTYK44AccessCenter::get_tlv(m_strRecheckMission, 0);
}

// Relies on the address, path and MD5 that VersionFileArrived() stored, so it must not be called
// before them. The reply arrives in slot_NoticeComplete_DownloadToFile under m_strFirmwareMission.
void formTYK44Functions_Setting::StartFirmwareDownload()
{
    CWebServiceAccessCenter::DownloadToFile(m_strFirmwareURL.toStdString(), m_strFirmwareFilePath.toStdString(),
        m_strFirmwareMission, m_strFirmwareMD5.toStdString(), eiDownloadKind_FirmwareImage);
}

void formTYK44Functions_Setting::ResetIntoUpdateMode()
{
    // Whether the mouse answers the reset, and how, is its own affair: it may
    // restart at once. The burn tool starts when the update interface is there.
    if (CTyk44MouseWiring* wiring = CTyk44MouseWiring::Of(qobject_cast<dialogMain*>(Tyk44Pages::MainWindow()))) {
        // This runs for each update attempt. UniqueConnection keeps a second attempt from adding a
        // second connection, which would call the slot twice per arrival.
        connect(wiring, &CTyk44MouseWiring::signal_UpdateInterfaceArrived, this,
            &formTYK44Functions_Setting::slot_Tyk44UpdateInterfaceArrived, Qt::UniqueConnection);
    }
    // Flag and timer are set before the reset is sent: the mouse may restart at once, and an
    // arrival while the flag is still false would be ignored.
    m_bAwaitingUpdateMode = true;
    m_pUpdateModeTimer->start(g_iUpdateModeWaitMs);
    Tyk44Pages::Send(Tyk44Frame::ResetForUpdate());
}

void formTYK44Functions_Setting::slot_Tyk44UpdateInterfaceArrived(int productId)
{
    // Ignores an interface that appears when no reset is pending, and one with another product ID.
    if (!m_bAwaitingUpdateMode || productId != kUpdateProductId) {
        return;
    }
    // Cleared before the tool starts, so a second arrival notice for the same reset cannot start a
    // second burn.
    m_bAwaitingUpdateMode = false;
    m_pUpdateModeTimer->stop();
    StartBurnTool();
}

void formTYK44Functions_Setting::UpdateModeTimedOut()
{
    // Arrival and timeout compete for the flag: whichever comes first clears it, and the other
    // then does nothing.
    if (!m_bAwaitingUpdateMode) {
        return;
    }
    m_bAwaitingUpdateMode = false;
    Fail(QString("no update interface within %1 ms of the reset").arg(g_iUpdateModeWaitMs),
        tr("固件升级失败：鼠标未进入升级模式"));
}

void formTYK44Functions_Setting::StartBurnTool()
{
    const QString program = CTyk44MouseWiring::BurnToolProgram();
    // The -pid value repeats kUpdateProductId as text. Change both together, or the page would
    // wait for one interface and burn to another.
    const QStringList arguments
        = { "-hiddfu", "-vid:0x1111", "-pid:0x0253", QString("-bin:\"%1\"").arg(m_strFirmwareFilePath) };
    CDoEverythingCenter::ExecuteCmdAndGetStdOutput(program, arguments, m_strBurnMission, m_iBurnLimitMs);
    Tyk44Pages::Toast(tr("升级中，请不要关闭软件"));
}

// The output text decides between success and failure; the result code is only written to the
// trace. Output of other commands is dropped by the identifier test.
void formTYK44Functions_Setting::slot_NoticeComplete_ExecuteCmdAndGetStdOutput(
    QString strMissionGUID, QString qstrStdOutput, enumExecuteCmdAndGetStdOutputResult result)
{
    if (m_strBurnMission.isEmpty() || strMissionGUID != m_strBurnMission) {
        return;
    }
    m_strBurnMission.clear();
    WriteTraceLog("burn tool result %d: %s", static_cast<int>(result), qstrStdOutput.toUtf8().constData());
    if (qstrStdOutput.contains(QLatin1String(kSuccessLine))) {
        Tyk44Pages::Toast(tr("固件升级完成"));
    } else {
        Fail("the burn tool did not report success");
    }
}

// Only reports, and changes no state. Callers clear their flag or mission beforehand, so the user
// can start a new check once the box is closed.
void formTYK44Functions_Setting::Fail(const QString& why, const QString& text)
{
    WriteTraceLog("firmware update failed: %s", why.toUtf8().constData());
    dialogMsgBox::MsgBox(Tyk44Pages::MainWindow(), text.isEmpty() ? tr("固件升级失败") : text, tr("固件升级"), 0, 4,
        QString(), -100, 0, 0);
}
