/*
 * Builds the cooler settings page and carries a firmware update from the version check to the
 * burn. A firmware version reply or the update button starts a download of the version file, and
 * slot_NoticeComplete_DownloadToFile tells that download from the image download by mission id. An
 * accepted update fetches the image, asks the cooler to enter boot mode and, on its reply, starts
 * the upgrader, whose worker thread reports back through a queued signal. A cooler found in
 * upgrade mode by the start-up thread takes the same path with m_bResume set, which skips the
 * version comparison, the question and the boot mode request.
 */
#include "formQLC31Functions_Setting.h"

#include "CSkinSwitcher.h"
#include "CoolerPagesCommon.h"
#include "DialogProgressBar.h"
#include "Globals.h"
#include "IniAccess.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "StaticPubFunc.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "WebService.h"
#include "dialogMsgBox.h"
#include "formQLC31_DeviceShow.h"

#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
const char* const kVersionFileName = "FirmwareQLC31Cooler_LastVersionNo.ini";
const char* const kFirmwareFileName = "FirmwareQLC31Cooler.ufw";

// Callers go on only when the result equals enumMsgBoxButton_Yes, so any other return value counts
// as a refusal.
int ask(const QString& title, const QString& text)
{
    return dialogMsgBox::MsgBox(CoolerPages::MainWindow(), text, title, 1, 4, QString(), -100, 0, 0);
}

void tell(const QString& title, const QString& text)
{
    dialogMsgBox::MsgBox(CoolerPages::MainWindow(), text, title, 0, 4, QString(), -100, 0, 0);
}

QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

QCheckBox* checkBox(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    // Without keyboard focus a stray space key cannot toggle an option, which would send a command
    // to the cooler.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}
} // namespace

// m_upgrader is built from m_options, not from the argument that was just moved from; this relies
// on m_options being declared before m_upgrader in the class.
formQLC31Functions_Setting::formQLC31Functions_Setting(QWidget* parent, structQlc31SettingOptions options)
    : CMyWidget(parent)
    , m_options(std::move(options))
    , m_upgrader(
          std::make_unique<JlUfwUpgrader>(m_options.upgradeLibrary, m_options.letterWaitMs, m_options.searchLimitMs))
{
    CTraceScope scope("formQLC31Functions_Setting::formQLC31Functions_Setting", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Setting");
    resize(847, 600);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    auto* vlDeviceShow = new QVBoxLayout;
    m_pCard = new formQLC31_DeviceShow(this);
    m_pCard->SetPageIndex(4);
    vlDeviceShow->addWidget(m_pCard);
    row->addLayout(vlDeviceShow, 1);

    auto* widget = new QWidget(this);
    widget->setObjectName("widget");
    SizeUpToDesign(widget, 351, 576);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    labelFunctionName = label(widget, "labelFunctionName");
    column->addWidget(labelFunctionName);
    labelSeparator = label(widget, "labelSeparator");
    labelSeparator->setFixedHeight(1);
    column->addWidget(labelSeparator);
    buildOptionGrid(widget, column);
    column->addStretch(1);
    btnRestoreToFactorySettings = new QPushButton(widget);
    btnRestoreToFactorySettings->setObjectName("btnRestoreToFactorySettings");
    SizeFromText(btnRestoreToFactorySettings, 164, 36);
    btnRestoreToFactorySettings->setFocusPolicy(Qt::NoFocus);
    column->addWidget(btnRestoreToFactorySettings, 0, Qt::AlignHCenter);
    auto* vlOperate = new QVBoxLayout;
    vlOperate->addWidget(widget);
    vlOperate->addStretch(1);
    row->addLayout(vlOperate);
    // Placeholder until the first version reply. m_deviceVersion stays empty meanwhile, so this
    // text never takes part in a version comparison.
    labelDeviceFirmwareVersion->setText("(0.6)");
    // Writes to nearly all the labels and buttons, so it must come after they have been created.
    RetranslateUI();

    connectSignals();
    if (m_options.startupCheck) {
        // Started last, when the page is fully built. The search pauses before each drive letter,
        // so 26 letters at the default 100 ms take at least 2.6 s, which would freeze the page on
        // its own thread.
        m_startupThread = std::thread([this] { startupCheck(); });
    } else {
        // No search will run, so StartupCheckDone() must report true from the start.
        m_startupDone = true;
    }
}

// Lays out three columns: title, tip mark or value, and the control at the right edge. The device
// name has no control and spans the last two columns; column 0 takes the spare width.
void formQLC31Functions_Setting::buildOptionGrid(QWidget* widget, QVBoxLayout* column)
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(18);
    labelDeviceNameTitle = label(widget, "labelDeviceNameTitle");
    labelDeviceName = label(widget, "labelDeviceName");
    grid->addWidget(labelDeviceNameTitle, 0, 0);
    grid->addWidget(labelDeviceName, 0, 1, 1, 2, Qt::AlignRight);
    labelTitle_Smart_start_and_stop = label(widget, "labelTitle_Smart_start_and_stop");
    labelTips_Smart_start_and_stop = label(widget, "labelTips_Smart_start_and_stop");
    labelTips_Smart_start_and_stop->setFixedSize(16, 16);
    checkBoxSmart_start_and_stop = checkBox(widget, "checkBoxSmart_start_and_stop");
    grid->addWidget(labelTitle_Smart_start_and_stop, 1, 0);
    grid->addWidget(labelTips_Smart_start_and_stop, 1, 1);
    grid->addWidget(checkBoxSmart_start_and_stop, 1, 2, Qt::AlignRight);
    labelTitle_PowerOnSelfStarting = label(widget, "labelTitle_PowerOnSelfStarting");
    labelTips_PowerOnSelfStarting = label(widget, "labelTips_PowerOnSelfStarting");
    labelTips_PowerOnSelfStarting->setFixedSize(16, 16);
    checkBoxPowerOnSelfStarting = checkBox(widget, "checkBoxPowerOnSelfStarting");
    grid->addWidget(labelTitle_PowerOnSelfStarting, 2, 0);
    grid->addWidget(labelTips_PowerOnSelfStarting, 2, 1);
    grid->addWidget(checkBoxPowerOnSelfStarting, 2, 2, Qt::AlignRight);
    labelDeviceFirmwareVersionTitle = label(widget, "labelDeviceFirmwareVersionTitle");
    labelDeviceFirmwareVersion = label(widget, "labelDeviceFirmwareVersion");
    btnCheckUpdates = new QPushButton(widget);
    btnCheckUpdates->setObjectName("btnCheckUpdates");
    btnCheckUpdates->setFocusPolicy(Qt::NoFocus);
    // Puts the button's icon, the red dot of setRedDot(), to the right of its text.
    btnCheckUpdates->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(labelDeviceFirmwareVersionTitle, 3, 0);
    grid->addWidget(labelDeviceFirmwareVersion, 3, 1);
    grid->addWidget(btnCheckUpdates, 3, 2, Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    column->addLayout(grid);
}

void formQLC31Functions_Setting::connectSignals()
{
    CQlc31DataProcessCenter* process = CQlc31DataProcessCenter::GetInstance();
    connect(process, &CQlc31DataProcessCenter::signal_get_firmware_version, this,
        &formQLC31Functions_Setting::slot_get_firmware_version);
    connect(process, &CQlc31DataProcessCenter::signal_enter_boot_mode, this,
        &formQLC31Functions_Setting::slot_enter_boot_mode);
    connect(process, &CQlc31DataProcessCenter::signal_restore_factory_settings, this,
        &formQLC31Functions_Setting::slot_restore_factory_settings);
    connect(process, &CQlc31DataProcessCenter::signal_set_on_off_status, this,
        &formQLC31Functions_Setting::slot_set_on_off_status);
    connect(
        process, &CQlc31DataProcessCenter::signal_get_on_off_status, this, &formQLC31Functions_Setting::onOnOffReply);
    // toggled also fires when code changes a box, not only on a click, which is why onOnOffReply()
    // blocks the signals of both boxes.
    connect(checkBoxSmart_start_and_stop, &QCheckBox::toggled, this, &formQLC31Functions_Setting::onFollowPcToggled);
    connect(checkBoxPowerOnSelfStarting, &QCheckBox::toggled, this, &formQLC31Functions_Setting::onStartOnPowerToggled);
    connect(btnCheckUpdates, &QPushButton::clicked, this, &formQLC31Functions_Setting::on_btnCheckUpdates_clicked);
    connect(btnRestoreToFactorySettings, &QPushButton::clicked, this,
        &formQLC31Functions_Setting::on_btnRestoreToFactorySettings_clicked);
    // Qt can carry custom argument types through a queued connection only once they are
    // registered, so this comes before the connect.
    CWebServiceAccessCenter::RegisterMetaTypes();
    connect(CWebServiceAccessCenter::GetInstance(), &CWebServiceAccessCenter::signal_NoticeComplete_DownloadToFile,
        this, &formQLC31Functions_Setting::slot_NoticeComplete_DownloadToFile);
    // The signal is emitted on the upgrader's worker thread while the slot opens dialogs and
    // changes widgets, so the value has to be queued to the page's thread.
    connect(this, &formQLC31Functions_Setting::signalUpgradeProgress, this,
        &formQLC31Functions_Setting::slotUpgradeProgress, Qt::QueuedConnection);
    // Connected by signature text, so a mismatch shows up only as a warning at run time. Without a
    // main window m_connType stays 0 and the update button answers that a wired connection is
    // needed.
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
        connect(mainWindow, SIGNAL(signalQlc31ConnTypeChanged(int)), this, SLOT(onConnTypeChanged(int)));
    }
    labelTips_Smart_start_and_stop->installEventFilter(this);
    labelTips_PowerOnSelfStarting->installEventFilter(this);
}

// The order matters: first the start-up thread, which uses this page and m_options, then the
// upgrader, then the dialog.
formQLC31Functions_Setting::~formQLC31Functions_Setting()
{
    CTraceScope scope("formQLC31Functions_Setting::~formQLC31Functions_Setting", CTraceScope::Lifetime);
    if (m_startupThread.joinable()) {
        // May wait for the rest of the letter search, as nothing here cuts that search short.
        m_startupThread.join();
    }
    // Withdraws the callbacks and waits for one in flight, so the worker cannot emit through a
    // page that is being destroyed. A burn already under way goes on without the page.
    m_upgrader.reset();
    // Created with the main window as its parent rather than this page, so it does not go away
    // with the page's children.
    delete m_pProgress;
}

// Sets the fixed texts only. The firmware version label is left out because it shows what the
// cooler reported.
void formQLC31Functions_Setting::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelFunctionName->setText(tr("设备信息"));
    labelDeviceNameTitle->setText(tr("设备名称"));
    labelDeviceName->setText(tr("QLC31 笔记本散热器"));
    labelTitle_Smart_start_and_stop->setText(tr("智能启停"));
    labelTitle_PowerOnSelfStarting->setText(tr("通电自启"));
    labelDeviceFirmwareVersionTitle->setText(tr("固件版本"));
    btnCheckUpdates->setText(tr("检查更新"));
    btnRestoreToFactorySettings->setText(tr("恢复出厂设置"));
    // eventFilter() repeats these two tip texts, so a change here has to be made there too.
    labelTips_Smart_start_and_stop->setToolTip(tr("散热器将跟随电脑开关机"));
    labelTips_PowerOnSelfStarting->setToolTip(tr("散热器接入电源自动开机"));
}

QString formQLC31Functions_Setting::VersionFileUrl()
{
    return CWebService::UpdateHost() + "/Support/PC_APP/QLC31/Firmware.QLC31.Cooler_LastVersionNo.zip";
}

// The automatic and the manual check share this one file, and downloadFirmware() reads it once
// more, so it must stay on disk until that read is done.
QString formQLC31Functions_Setting::VersionFilePath()
{
    return CDownloadCache::PathOf(kVersionFileName);
}

QString formQLC31Functions_Setting::FirmwarePath()
{
    return CDownloadCache::PathOf(kFirmwareFileName);
}

// ---------------------------------------------------------------- power options, tips, reset

void formQLC31Functions_Setting::onOnOffReply(structQlc31GetOnOffStatusResponse response)
{
    // The cooler's own state: shown, not sent back to it.
    const QSignalBlocker follow(checkBoxSmart_start_and_stop);
    // Both boxes are blocked before either one changes: a toggled signal from the first would send
    // the new state together with the old state of the second.
    const QSignalBlocker power(checkBoxPowerOnSelfStarting);
    // Only the value 1 shows as on; every other value shows as off.
    checkBoxSmart_start_and_stop->setChecked(response.byFollowPc == 1);
    checkBoxPowerOnSelfStarting->setChecked(response.byStartOnPower == 1);
}

// The command carries both options at once, so the new state of this box goes out with the present
// state of the other. Turning this one on while self-start is off sends (1, 0).
void formQLC31Functions_Setting::onFollowPcToggled(bool on)
{
    CQlc31DataSendCenter::qlc31_set_on_off_status(on ? 1 : 0, checkBoxPowerOnSelfStarting->isChecked() ? 1 : 0);
}

// Counterpart of onFollowPcToggled(): turning this box on while the other is off sends (0, 1).
void formQLC31Functions_Setting::onStartOnPowerToggled(bool on)
{
    CQlc31DataSendCenter::qlc31_set_on_off_status(checkBoxSmart_start_and_stop->isChecked() ? 1 : 0, on ? 1 : 0);
}

void formQLC31Functions_Setting::slot_set_on_off_status(structQlc31SetOnOffStatusResponse response)
{
    if (response.byValue != 0) {
        CoolerPages::Toast(tr("设置启停状态失败"));
    }
}

// Shows the tip as soon as the pointer enters the mark instead of after Qt's usual tooltip delay,
// and hides it when the pointer leaves.
bool formQLC31Functions_Setting::eventFilter(QObject* watched, QEvent* event)
{
    // Both tip labels start as nullptr, so the null test keeps a null `watched` from matching a
    // label that is not built yet.
    if (watched != nullptr && (watched == labelTips_Smart_start_and_stop || watched == labelTips_PowerOnSelfStarting)) {
        if (event->type() == QEvent::Enter) {
            QToolTip::showText(QCursor::pos(),
                watched == labelTips_Smart_start_and_stop ? tr("散热器将跟随电脑开关机")
                                                          : tr("散热器接入电源自动开机"));
        } else if (event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
    }
    // The event is passed on even when a tip was shown, so the label still handles its own enter
    // and leave.
    return CMyWidget::eventFilter(watched, event);
}

void formQLC31Functions_Setting::on_btnRestoreToFactorySettings_clicked()
{
    if (ask(tr("提示"), tr("确定恢复出厂设置？")) != enumMsgBoxButton_Yes) {
        return;
    }
    CQlc31DataSendCenter::qlc31_restore_factory_settings();
    // Goes out as soon as the command is sent, before the cooler has answered; the outcome arrives
    // in slot_restore_factory_settings().
    emit signalRestoreFactorySettings();
}

void formQLC31Functions_Setting::slot_restore_factory_settings(structQlc31RestoreFactorySettingsResponse response)
{
    CoolerPages::Toast(response.byValue == 0 ? tr("已恢复出厂设置") : tr("出厂设置失败"));
}

void formQLC31Functions_Setting::onConnTypeChanged(int type)
{
    // The value 1 is the one treated as wired: the update button and the automatic check's
    // question both test for it before an image is downloaded.
    m_connType = type;
}

void formQLC31Functions_Setting::slot_get_firmware_version(structQlc31GetFirmwareVersionResponse response)
{
    // Stored before StartAutomaticCheck(), because the comparison after the download uses this
    // member.
    m_deviceVersion = response.strFirmwareVersion;
    labelDeviceFirmwareVersion->setText(m_deviceVersion);
    // An empty reply must not overwrite the saved version, which knownVersion() falls back on in a
    // later run.
    if (!m_deviceVersion.isEmpty()) {
        CIniAccess::SetValue("Qlc31FirmwareVersion", m_deviceVersion.toStdString());
    }
    StartAutomaticCheck();
}

void formQLC31Functions_Setting::on_btnCheckUpdates_clicked()
{
    if (m_connType != 1) {
        tell(QString(), tr("OTA升级仅支持有线状态"));
        return;
    }
    // Without an update host there is nothing to ask, and the network is not to blame.
    if (!hasUpdateHost()) {
        dialogMsgBox::TellNoUpdateServer(CoolerPages::MainWindow());
        return;
    }
    StartManualCheck(false);
}

// ---------------------------------------------------------------- firmware update

void formQLC31Functions_Setting::StartAutomaticCheck()
{
    if (!hasUpdateHost()) {
        return; // nothing to ask
    }
    // The mission member given here is what the completion slot compares with the id it receives,
    // so each kind of download needs a member of its own.
    CWebServiceAccessCenter::DownloadToFile(VersionFileUrl().toStdString(), VersionFilePath().toStdString(),
        m_autoMission, std::string(), eiDownloadKind_VersionFile);
}

// Only an https address counts, in any letter case; an empty host or a plain http one is treated
// as no update server.
bool formQLC31Functions_Setting::hasUpdateHost()
{
    return CWebService::UpdateHost().startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The update button calls this with `resume` false after its own host test. The start-up check
// calls it with true, so the host is tested here and the user learns why the cooler cannot be
// restored.
void formQLC31Functions_Setting::StartManualCheck(bool resume)
{
    if (resume && !hasUpdateHost()) {
        // The cooler cannot be brought back from here: say why, and contact nothing.
        const QString text = tr("散热器正停在升级模式中，需要重新写入固件，但未配置更新服务器，无法获取固件。");
        WriteTraceLog(
            "formQLC31Functions_Setting: cooler in upgrade mode, no update host: %s", text.toUtf8().constData());
        tell(tr("固件升级"), text);
        return;
    }
    // Has to outlast two downloads: onManualCheckDownloaded() reads it to skip the comparison, and
    // onFirmwareDownloaded() reads it to skip the boot mode request.
    m_bResume = resume;
    CWebServiceAccessCenter::DownloadToFile(VersionFileUrl().toStdString(), VersionFilePath().toStdString(),
        m_manualMission, std::string(), eiDownloadKind_VersionFile);
}

// False means only that the file could not be opened. A damaged file still gives true with
// whatever fields were found, so callers test the fields they need.
bool formQLC31Functions_Setting::readVersionFile(structQlc31FirmwareVersionFile& file) const
{
    QFile in(VersionFilePath());
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    file = Qlc31FirmwareVersionFile::Parse(in.read(Qlc31FirmwareVersionFile::kMaxBytes));
    return true;
}

QString formQLC31Functions_Setting::knownVersion() const
{
    // The last version the cooler reported stands in while none came in this run.
    return m_deviceVersion.isEmpty() ? CIniAccess::GetValue("Qlc31FirmwareVersion") : m_deviceVersion;
}

bool formQLC31Functions_Setting::HasRedDot() const
{
    return m_bRedDot;
}

// The dot is the icon of the update button, picked for the skin and language in use at this
// moment. It is taken away only when an upgrade has finished.
void formQLC31Functions_Setting::setRedDot(bool on)
{
    m_bRedDot = on;
    if (on) {
        btnCheckUpdates->setIcon(
            QIcon(QString(":/Pictures/%1/redDot.png").arg(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage))));
        btnCheckUpdates->setIconSize(QSize(10, 10));
    } else {
        btnCheckUpdates->setIcon(QIcon());
    }
}

void formQLC31Functions_Setting::networkMessage()
{
    tell(QString(), tr("请检查网络是否正常后重试"));
}

void formQLC31Functions_Setting::slot_NoticeComplete_DownloadToFile(QString missionId, enumDownloadToFileResult result)
{
    // A mission member that is not in use is empty too, so an empty id would match the first one
    // and be taken for a finished automatic check.
    if (missionId.isEmpty()) {
        return;
    }
    const bool english = g_enumLanguage == enumLanguage_EN_US;
    if (missionId == m_autoMission) {
        onAutomaticCheckDownloaded(result, english);
        return;
    }
    if (missionId == m_manualMission) {
        onManualCheckDownloaded(result);
        return;
    }
    if (missionId == m_firmwareMission) {
        onFirmwareDownloaded(result);
    }
}

// Nobody asked for this check, so a failed download or an unusable file ends it without a message.
void formQLC31Functions_Setting::onAutomaticCheckDownloaded(enumDownloadToFileResult result, bool english)
{
    m_autoMission.clear();
    structQlc31FirmwareVersionFile file;
    if (result != eiDownloadToFileResult_Success || !readVersionFile(file) || file.lastVersion.isEmpty()) {
        return;
    }
    // Only 1 means newer. An unreadable version gives -100 and leaves the dot as it was.
    if (Qlc31FirmwareVersionFile::Compare(file.lastVersion, m_deviceVersion) == 1) {
        setRedDot(true);
    }
    // Below the minimum version the user is asked at once instead of only seeing the dot. With a
    // minimum of 1.0.6, a cooler at 1.0.5 gives 1 and the question; one at 1.0.6 gives 0 and no
    // question.
    if (!file.userMinVersion.isEmpty()
        && Qlc31FirmwareVersionFile::Compare(file.userMinVersion, m_deviceVersion) == 1) {
        QString text = tr("已检测到最新固件，更新期间无法断电或退出页面，是否立即更新？");
        const QString notes = Qlc31FirmwareVersionFile::Notes(file, english);
        if (!notes.isEmpty()) {
            text += "\n\n" + notes;
        }
        if (ask(tr("固件升级"), text) != enumMsgBoxButton_Yes) {
            return;
        }
        // Tested after the answer, since this check starts without looking at the connection and
        // the connection may change while the question is open.
        if (m_connType == 1) {
            downloadFirmware();
        } else {
            tell(QString(), tr("OTA升级仅支持有线状态"));
        }
    }
}

void formQLC31Functions_Setting::onManualCheckDownloaded(enumDownloadToFileResult result)
{
    m_manualMission.clear();
    // Shows the message and then falls through to the clean-up below, which covers every failed
    // result, including those that get no message here.
    if (result == eiDownloadToFileResult_Failed || result == eiDownloadToFileResult_TooSlow) {
        networkMessage();
    }
    structQlc31FirmwareVersionFile file;
    if (result != eiDownloadToFileResult_Success || !readVersionFile(file)) {
        QFile::remove(VersionFilePath());
        m_bResume = false;
        return;
    }
    if (m_bResume) {
        // A cooler found waiting in upgrade mode holds no working firmware:
        // whatever the listed version, and whether or not a version of the
        // cooler is known, the listed image is written to it again.
        WriteTraceLog("formQLC31Functions_Setting: writing %s to the cooler in upgrade mode",
            file.lastVersion.toUtf8().constData());
        downloadFirmware();
        // downloadFirmware() has taken the address and checksum from the file before it returns,
        // so the file can go now. m_bResume stays set for onFirmwareDownloaded().
        QFile::remove(VersionFilePath());
        return;
    }
    if (file.lastVersion.isEmpty()) {
        return;
    }
    // With no version known from this run or an earlier one, Compare gives -100, which counts as
    // not newer.
    const bool newer = Qlc31FirmwareVersionFile::Compare(file.lastVersion, knownVersion()) == 1;
    if (!newer) {
        CoolerPages::Toast(tr("没有固件可用"));
        return;
    }
    if (ask(tr("固件升级"), tr("有新固件(%1)可用，是否更新?").arg(file.lastVersion)) != enumMsgBoxButton_Yes) {
        return;
    }
    downloadFirmware();
    QFile::remove(VersionFilePath());
}

void formQLC31Functions_Setting::onFirmwareDownloaded(enumDownloadToFileResult result)
{
    m_firmwareMission.clear();
    if (result == eiDownloadToFileResult_Success) {
        if (m_bResume) {
            // Cleared before the burn starts, so that a later ordinary update asks for boot mode
            // again. The cooler already waits in upgrade mode here and needs no such request.
            m_bResume = false;
            startUpgrade();
        } else {
            CQlc31DataSendCenter::qlc31_enter_boot_mode();
        }
        return;
    }
    m_bResume = false;
    // From the most specific cause to the least: a checksum mismatch, then a result that has a
    // text of its own, then the general network message.
    if (result == eiDownloadToFileResult_MD5Mismatch) {
        tell(tr("固件升级"), tr("固件校验失败，请重试"));
    } else if (!CDownloadCache::FirmwareStoppedText(result).isEmpty()) {
        tell(tr("固件升级"), CDownloadCache::FirmwareStoppedText(result));
    } else {
        networkMessage();
    }
}

// Expects the version file of the finished check to be on disk still. The address and the checksum
// must both be present, otherwise the update ends here and a pending resume is dropped.
void formQLC31Functions_Setting::downloadFirmware()
{
    structQlc31FirmwareVersionFile file;
    if (!readVersionFile(file) || file.lastVersionUrl.isEmpty() || file.lastVersionMd5.isEmpty()) {
        m_bResume = false;
        tell(QString(), tr("固件版本更新信息错误"));
        return;
    }
    // The image is stored under a fixed name: the address chooses nothing on disk.
    QFile::remove(FirmwarePath());
    CWebServiceAccessCenter::DownloadToFile(file.lastVersionUrl.toStdString(), FirmwarePath().toStdString(),
        m_firmwareMission, file.lastVersionMd5.toLower().toStdString(), eiDownloadKind_FirmwareImage);
}

// Second half of an ordinary update: the image is already on disk, and the burn starts only once
// the cooler has accepted upgrade mode.
void formQLC31Functions_Setting::slot_enter_boot_mode(structQlc31EnterBootModeResponse response)
{
    if (response.byValue != 0) {
        tell(tr("固件升级"), tr("固件升级失败"));
        return;
    }
    startUpgrade();
}

// `page` is the pointer startUpgrade() handed over. This runs under the upgrader's callback lock,
// which the page's destructor also waits for, so it should only emit and never block.
void formQLC31Functions_Setting::UpgradeProgress(int value, void* page)
{
    emit static_cast<formQLC31Functions_Setting*>(page)->signalUpgradeProgress(value);
}

void formQLC31Functions_Setting::startUpgrade()
{
    QWidget* mainWindow = CoolerPages::MainWindow();
    // Made once and used again for each retry, hence the text and the value 0 set anew below.
    if (m_pProgress == nullptr) {
        m_pProgress = new DialogProgressBar(mainWindow);
    }
    m_pProgress->SetText(tr("固件升级中，请勿断电或退出页面，操作不当可能导致设备异常！"));
    m_pProgress->SetValue(0);
    // Progress and final result go through the same function; slotUpgradeProgress() tells them
    // apart by value. False comes back only while another upgrade of this process is still
    // running.
    if (!m_upgrader->StartUpgrade(FirmwarePath().toStdString(), &formQLC31Functions_Setting::UpgradeProgress,
            &formQLC31Functions_Setting::UpgradeProgress, this)) {
        tell(tr("固件升级"), tr("固件升级失败"));
        return;
    }
    // Values the worker sent before this line are not lost: they wait in the page's event queue.
    m_pProgress->ExecWithOverlay(mainWindow);
}

// A negative value is an error code, kCodeFinished is success, and anything else goes to the
// progress bar.
void formQLC31Functions_Setting::slotUpgradeProgress(int value)
{
    if (value < 0) {
        // Hidden before the question opens, so the progress dialog is not left standing beside it.
        if (m_pProgress != nullptr) {
            m_pProgress->hide();
        }
        if (ask(tr("固件升级"), tr("固件升级失败，错误码：%1，是否重试？").arg(value)) == enumMsgBoxButton_Yes) {
            // Started from a timer so that this slot returns first. The retry burns the image
            // already on disk and does not ask for boot mode again.
            QTimer::singleShot(m_options.retryDelayMs, this, &formQLC31Functions_Setting::startUpgrade);
        }
        return;
    }
    if (value == JlUfwUpgrader::kCodeFinished) {
        if (m_pProgress != nullptr) {
            m_pProgress->hide();
        }
        tell(tr("固件升级"), tr("固件升级完成"));
        setRedDot(false);
        return;
    }
    if (m_pProgress != nullptr) {
        m_pProgress->SetValue(value);
    }
}

// Works with an upgrader of its own, so it can run on the start-up thread without touching the
// page's m_upgrader.
bool formQLC31Functions_Setting::FindCoolerInUpgradeMode(const structQlc31SettingOptions& options)
{
    CTraceScope scope("formQLC31Functions_Setting::FindCoolerInUpgradeMode");
    const QString image
        = options.checkImage.isEmpty() ? CStaticPubFunc::GetAppDirPath() + "Qlc31UfwCheck.data" : options.checkImage;
    if (!QFileInfo::exists(image)) {
        // The program is incomplete; the user can still update from the button.
        static std::atomic<bool> told { false };
        // exchange() returns false to exactly one caller, even when two threads arrive together,
        // so the warning appears once.
        if (!told.exchange(true)) {
            qWarning().noquote() << tr("缺少固件检查文件 %1，无法检查处于升级模式的散热器").arg(image);
        }
        return false;
    }
    JlUfwUpgrader upgrader(options.upgradeLibrary, options.letterWaitMs, options.searchLimitMs);
    // Each step needs the one before: the image check needs the library's functions, and the
    // search compares with the image's ids. A failed step gives 0, the same as no cooler found.
    const char letter = upgrader.LoadDll() && upgrader.LoadUfw(image.toStdString()) ? upgrader.FindDevice() : 0;
    if (letter == 0) {
        WriteTraceLog("formQLC31Functions_Setting: no cooler in upgrade mode");
        return false;
    }
    WriteTraceLog("formQLC31Functions_Setting: cooler in upgrade mode at %c", letter);
    return true;
}

void formQLC31Functions_Setting::startupCheck()
{
    CTraceScope scope("formQLC31Functions_Setting::startupCheck");
    if (FindCoolerInUpgradeMode(m_options)) {
        // StartManualCheck() opens message boxes and changes page state, so it is queued to the
        // page's thread instead of being called from this one.
        QMetaObject::invokeMethod(
            this, [this] { StartManualCheck(true); }, Qt::QueuedConnection);
    }
    // Set last, so whoever sees StartupCheckDone() true knows that a needed resume has already
    // been queued.
    m_startupDone = true;
}
