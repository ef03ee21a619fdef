/*
 * Builds the settings page in code, fills it from the stored values and writes changes back from
 * the slots of its controls. The constructor sets the order: the builders create named widgets,
 * ApplyTexts words them, connectSlotsByName ties the on_... slots to them, and ShowStoredChoices
 * selects the stored values and then clears m_filling, which until then keeps the combo box slots
 * quiet. A language or skin change reads the store again, stops if nothing differs, and otherwise
 * does the switch under a toast. A log export only starts here: its outcome comes back through
 * slot_NoticeComplete_Compress and is matched by the id in m_exportMission.
 */
#include "formSetting.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "Globals.h"
#include "HomeVersion.h"
#include "IniAccess.h"
#include "ModalSeam.h"
#include "StaticPubFunc.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMain.h"
#include "dialogToast.h"
#include "dialogUpdateOnline.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The main window's address travels as an integer in an application property. A property that is
// missing or is no number leaves ok false and gives null; any other number is taken as a pointer
// unchecked, so the property has to hold the address of a living QWidget.
QWidget* MainWindowFromProperty()
{
    bool ok = false;
    const qlonglong address = qApp->property("pQWidget_MainWindow").toLongLong(&ok);
    return ok ? reinterpret_cast<QWidget*>(static_cast<quintptr>(address)) : nullptr;
}

// The object name is more than a label: connectSlotsByName finds the sender of a slot such as
// on_comboBoxSkin_currentIndexChanged by it, so renaming a control here without renaming its slot
// cuts the connection.
template <class W> W* Named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

QLabel* Separator(QWidget* parent, const char* name)
{
    auto* label = Named<QLabel>(parent, name);
    label->setFixedHeight(1);
    return label;
}
} // namespace

// The order of the steps matters. ApplyTexts writes to widgets from both builders, so it follows
// them, and the slots are connected before ShowStoredChoices, whose changes to the combo boxes
// therefore reach the slots and are stopped there by m_filling.
formSetting::formSetting(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formSetting::formSetting", CTraceScope::Lifetime);
    setObjectName("formSetting");
    resize(799, 622);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(18);
    labelTitle = Named<QLabel>(this, "labelTitle");
    outer->addWidget(labelTitle);
    labelSeparator1 = Separator(this, "labelSeparator1");
    outer->addWidget(labelSeparator1);

    BuildChoiceGrid(outer);

    BuildLogAndVersionRows(outer);
    outer->addStretch(1);
    ApplyTexts();
    // Matches slots to children by object name, so the children must exist and be named by now. A
    // second call would connect each slot twice and run it twice per change.
    QMetaObject::connectSlotsByName(this);

    ShowStoredChoices();

    // The signal comes from a shared object and may tell of jobs this page did not start; the slot
    // sorts them out by mission id.
    connect(CDoEverythingCenter::GetInstance(), &CDoEverythingCenter::signal_NoticeComplete_Compress, this,
        &formSetting::slot_NoticeComplete_Compress);
    // The temperature unit is kept for the cooler's screen but nothing on the
    // PC shows it yet, and the log export is not offered: their rows and the
    // export's separators stay hidden.
    for (QWidget* w : std::initializer_list<QWidget*> { labelTempratureTitle, comboBoxTemperatureUnit,
             labelExportLogTitle, labelExportLogTip, btnExportLog, labelSeparator2, labelSeparator3 }) {
        // The rows are built and then hidden rather than left out, so ApplyTexts, RetranslateUI
        // and ShowStoredChoices can use their pointers without null checks.
        w->hide();
    }
}

void formSetting::BuildChoiceGrid(QVBoxLayout* outer)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(30);
    grid->setVerticalSpacing(22);
    int row = 0;
    // Captures row by reference, so the rows appear in the order of the calls: title in column 0,
    // controls in column 1.
    auto addRow = [&](QLabel* title, QLayout* controls) {
        grid->addWidget(title, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addLayout(controls, row, 1);
        ++row;
    };
    // The trailing stretch takes the spare width, which keeps the control at the left instead of
    // spreading it over the column.
    auto single = [](QWidget* w) {
        auto* l = new QHBoxLayout;
        l->addWidget(w);
        l->addStretch();
        return l;
    };
    labelLanguageTitle = Named<QLabel>(this, "labelLanguageTitle");
    comboBoxLanguage = Named<QComboBox>(this, "comboBoxLanguage");
    comboBoxLanguage->setMinimumSize(130, 31);
    addRow(labelLanguageTitle, single(comboBoxLanguage));
    labelSkinTitle = Named<QLabel>(this, "labelSkinTitle");
    comboBoxSkin = Named<QComboBox>(this, "comboBoxSkin");
    comboBoxSkin->setMinimumSize(130, 31);
    addRow(labelSkinTitle, single(comboBoxSkin));
    labelTempratureTitle = Named<QLabel>(this, "labelTempratureTitle");
    comboBoxTemperatureUnit = Named<QComboBox>(this, "comboBoxTemperatureUnit");
    comboBoxTemperatureUnit->setMinimumSize(130, 31);
    addRow(labelTempratureTitle, single(comboBoxTemperatureUnit));
    labelLaunchWithWindowsTitle = Named<QLabel>(this, "labelLaunchWithWindowsTitle");
    checkBoxLaunchWithWindows = Named<QCheckBox>(this, "checkBoxLaunchWithWindows");
    checkBoxLaunchWithWindows->setChecked(true);
    addRow(labelLaunchWithWindowsTitle, single(checkBoxLaunchWithWindows));
    label_3 = Named<QLabel>(this, "label_3");
    radioButtonMinWindow = Named<QRadioButton>(this, "radioButtonMinWindow");
    // This default survives when the stored close mode is neither 0 nor 1. The two radio buttons
    // exclude each other without a QButtonGroup because they share the page as their parent.
    radioButtonMinWindow->setChecked(true);
    radioButtonExit = Named<QRadioButton>(this, "radioButtonExit");
    auto* closeRow = new QHBoxLayout;
    closeRow->setSpacing(30);
    closeRow->addWidget(radioButtonMinWindow);
    closeRow->addWidget(radioButtonExit);
    closeRow->addStretch();
    addRow(label_3, closeRow);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
}

void formSetting::BuildLogAndVersionRows(QVBoxLayout* outer)
{
    labelSeparator2 = Separator(this, "labelSeparator2");
    outer->addWidget(labelSeparator2);
    auto* exportRow = new QHBoxLayout;
    labelExportLogTitle = Named<QLabel>(this, "labelExportLogTitle");
    labelExportLogTip = Named<QLabel>(this, "labelExportLogTip");
    btnExportLog = Named<QPushButton>(this, "btnExportLog");
    btnExportLog->setMaximumWidth(106);
    btnExportLog->setMinimumHeight(31);
    auto* exportText = new QVBoxLayout;
    exportText->addWidget(labelExportLogTitle);
    exportText->addWidget(labelExportLogTip);
    exportRow->addLayout(exportText);
    exportRow->addStretch();
    exportRow->addWidget(btnExportLog);
    outer->addLayout(exportRow);
    labelSeparator3 = Separator(this, "labelSeparator3");
    outer->addWidget(labelSeparator3);
    auto* versionRow = new QHBoxLayout;
    label_4 = Named<QLabel>(this, "label_4");
    labelSoftwareVersionNo = Named<QLabel>(this, "labelSoftwareVersionNo");
    btnCheckNewVersion = Named<QPushButton>(this, "btnCheckNewVersion");
    // As wide as its words ("Check for updates") need, at least the design's.
    SizeFromText(btnCheckNewVersion, 100, 31);
    auto* versionText = new QVBoxLayout;
    versionText->addWidget(label_4);
    versionText->addWidget(labelSoftwareVersionNo);
    versionRow->addLayout(versionText);
    versionRow->addStretch();
    versionRow->addWidget(btnCheckNewVersion);
    outer->addLayout(versionRow);
}

void formSetting::ShowStoredChoices()
{
    // Controls show the stored choices; filling and selecting them stores nothing.
    comboBoxLanguage->addItem(QString::fromUtf8("中文简体"));
    // Language names do not go through tr(), so each stays readable in its own language whatever
    // the interface shows; RetranslateUI leaves them alone for the same reason.
    comboBoxLanguage->addItem(QStringLiteral("English"));
    comboBoxTemperatureUnit->addItem(tr("℃"));
    comboBoxTemperatureUnit->addItem(tr("℉"));
    comboBoxSkin->addItem(tr("明亮模式")); // index = enumSkin: 0 white
    comboBoxSkin->addItem(tr("暗黑模式")); //                    1 black
    labelSoftwareVersionNo->setText(QString("V %1").arg(kKgAppVersion));
    // Index 0 is Chinese and 1 English, the same numbers as the stored values; a stored value
    // other than 1 selects Chinese.
    comboBoxLanguage->setCurrentIndex(CIniAccess::GetLanguage() == 1 ? 1 : 0);
    // The clamp keeps an odd stored value on an existing item: 5 selects index 1, -3 selects index
    // 0.
    comboBoxTemperatureUnit->setCurrentIndex(std::clamp(CIniAccess::GetTemperatureUnit(), 0, 1));
    comboBoxSkin->setCurrentIndex(CConfigDictionaryCenter::GetSkin() == 0 ? 0 : 1);
    const bool launch = CIniAccess::GetIsLaunchWithWindows();
    // Requests the autostart entry each time the page is built, not only when the box is toggled,
    // so that it follows the stored choice.
    ApplyAutoRun(launch);
    checkBoxLaunchWithWindows->setChecked(launch);
    const int closeMode = CIniAccess::GetCloseWindowMode();
    if (closeMode == 0) {
        radioButtonMinWindow->setChecked(true);
    } else if (closeMode == 1) {
        radioButtonExit->setChecked(true);
    }
    // Must stay last: from here on a change of a combo box counts as the user's and is stored.
    m_filling = false;
}

formSetting::~formSetting()
{
    CTraceScope scope("formSetting::~formSetting", CTraceScope::Lifetime);
}

// Shared by the constructor and RetranslateUI. The combo box items are not set here, because the
// boxes are still empty when the constructor calls it.
void formSetting::ApplyTexts()
{
    labelTitle->setText(tr("设置"));
    labelLanguageTitle->setText(tr("语言"));
    labelSkinTitle->setText(tr("皮肤"));
    labelTempratureTitle->setText(tr("温度"));
    labelLaunchWithWindowsTitle->setText(tr("启动设置"));
    checkBoxLaunchWithWindows->setText(tr("开机自启"));
    label_3->setText(tr("关闭窗口设置"));
    radioButtonMinWindow->setText(tr("最小化"));
    radioButtonExit->setText(tr("退出软件"));
    labelExportLogTitle->setText(tr("Log 日志"));
    labelExportLogTip->setText(tr("导出本次启动的日志文档"));
    btnExportLog->setText(tr("导出"));
    label_4->setText(tr("App 版本"));
    btnCheckNewVersion->setText(tr("检查更新"));
}

void formSetting::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    ApplyTexts();
    // Items exist only after ShowStoredChoices. It fills the temperature box before the skin box,
    // so two skin items prove that both are filled. Changing an item's text leaves the current
    // index alone, so no switch is triggered.
    if (comboBoxSkin->count() == 2) {
        comboBoxSkin->setItemText(0, tr("明亮模式"));
        comboBoxSkin->setItemText(1, tr("暗黑模式"));
        comboBoxTemperatureUnit->setItemText(0, tr("℃"));
        comboBoxTemperatureUnit->setItemText(1, tr("℉"));
    }
    labelSoftwareVersionNo->setText(QString("V %1").arg(kKgAppVersion));
}

// A failure is only logged; the stored choice and the check box stay as the user set them.
void formSetting::ApplyAutoRun(bool on)
{
    QString error;
    if (!CStaticPubFunc::SetAutoRun(on, QString(), QString(), error, QString())) {
        WriteTraceLog("formSetting: autostart entry: %s", error.toUtf8().constData());
    }
}

void formSetting::on_comboBoxLanguage_currentIndexChanged(int index)
{
    if (m_filling) {
        return;
    }
    WriteTraceLog("%s %d", "formSetting::on_comboBoxLanguage_currentIndexChanged", __LINE__);
    const int wanted = index == 1 ? 1 : 0;
    // Both globals are refreshed from the store first: the language decides whether there is
    // anything to do, and the skin is passed on unchanged to SwitchSkinS. With 0 stored, picking
    // index 1 gives wanted 1 and goes on to store 1; picking index 0 returns below.
    g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
    g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
    if (wanted == g_enumLanguage) {
        return;
    }
    dialogToast::ShowDuring(MainWindowFromProperty(), "formSetting", QT_TR_NOOP("正在切换，请稍候..."), 4, 1500, [&] {
        // The crash reporter's language file is the user's, beside the other settings.
        const QString crashLang = SettingsFilePath(QStringLiteral("crashrpt_lang.ini"));
        QString source;
        if (g_enumLanguage == 0) {
            CIniAccess::SetLanguage(1);
            source = g_qstrCurrentPath + "Cr_lang_files/crashrpt_lang_EN.ini";
        } else {
            CIniAccess::SetLanguage(0);
            source = g_qstrCurrentPath + "Cr_lang_files/crashrpt_lang_ZH-CN.ini";
        }
        // QFile::copy does not overwrite an existing file, so the old one has to go first.
        QFile::remove(crashLang);
        QFile::copy(source, crashLang);
        g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
        // The translators are replaced before the skin switch, so that a tr() running during the
        // switch finds the new language.
        dialogMain::ReloadTranslators(g_enumLanguage);
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    });
}

void formSetting::on_comboBoxSkin_currentIndexChanged(int index)
{
    if (m_filling) {
        return;
    }
    const int wanted = index == 0 ? 0 : 1;
    g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
    g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
    // Every stored skin other than 0 counts as dark, just as in ShowStoredChoices: with 2 stored
    // the box shows index 1, and choosing index 1 changes nothing.
    if (wanted == (g_enumSkin == 0 ? 0 : 1)) {
        return;
    }
    // The lambda refers to the local wanted by reference, so it has to have run before this slot
    // returns.
    dialogToast::ShowDuring(MainWindowFromProperty(), "formSetting", QT_TR_NOOP("正在切换，请稍候..."), 4, 1500, [&] {
        CConfigDictionaryCenter::SetSkin(wanted);
        g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    });
}

void formSetting::on_comboBoxTemperatureUnit_currentIndexChanged(int index)
{
    if (m_filling) {
        return;
    }
    CIniAccess::SetTemperatureUnit(index);
}

// Runs for a setChecked() that changes the state as well as for a click. Any state but Unchecked
// counts as on.
void formSetting::on_checkBoxLaunchWithWindows_stateChanged(int state)
{
    const bool on = state != Qt::Unchecked;
    CIniAccess::SetIsLaunchWithWindows(on);
    ApplyAutoRun(on);
}

// Connected to clicked, which setChecked() does not emit, so selecting the stored mode while the
// page is built does not come through here.
void formSetting::on_radioButtonMinWindow_clicked()
{
    CIniAccess::SetCloseWindowMode(0);
}

void formSetting::on_radioButtonExit_clicked()
{
    CIniAccess::SetCloseWindowMode(1);
}

void formSetting::on_btnCheckNewVersion_clicked()
{
    dialogUpdateOnline::ShowUpdateOnline(MainWindowFromProperty());
}

// Adds the slash only if it is missing, so "/tmp" and "/tmp/" give the same path. The time runs
// down to milliseconds, which keeps proposals apart: 07:08:09.010 ends in "07_08_09_010.zip".
QString formSetting::ProposedLogArchive(const QString& folder, const QDateTime& when)
{
    QString path = folder;
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path + tr("Kestrovane Gearhold日志") + '.' + when.toString("yyyy_MM_dd_hh_mm_ss_zzz") + ".zip";
}

QStringList formSetting::LogFilesOfThisRun(const QString& logDir, qint64 pid)
{
    QStringList files;
    // The dots on both sides make the whole number match: pid 123 looks for ".123." and does not
    // take a file marked ".1234.".
    const QString mark = QString(".%1.").arg(pid);
    const QFileInfoList entries = QDir(logDir).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().contains(mark)) {
            files << entry.absoluteFilePath();
        }
    }
    return files;
}

void formSetting::on_btnExportLog_clicked()
{
    CTraceScope scope("formSetting::on_btnExportLog_clicked");
    const QString proposed = ProposedLogArchive(CModalSeam::DocumentsFolder(), QDateTime::currentDateTime());
    const QString target
        = CModalSeam::GetSaveFileName(this, tr("选择保存位置"), proposed, tr("压缩文件 (*.zip);;所有文件 (*)"));
    if (target.isEmpty()) {
        return;
    }
    // The logs are gathered before the target is touched. With none found, the || below stops
    // before the removal, so a file the user chose to replace is kept.
    const QStringList logs = LogFilesOfThisRun(g_qstrLogDirFullPathName, QCoreApplication::applicationPid());
    // The file dialog asked before replacing; the archive is written afresh
    // rather than added to.
    if (logs.isEmpty() || (QFileInfo::exists(target) && !QFile::remove(target))) {
        m_exportMission.clear();
        dialogToast::ShowToast(MainWindowFromProperty(), tr("日志导出失败"), 4, 1500);
        return;
    }
    std::vector<std::string> sources;
    for (const QString& file : logs) {
        sources.push_back(file.toStdString());
    }
    // A true result only means that the job was accepted, so there is no success toast here; the
    // slot reports the end. On failure the id is cleared, so that no later notice is taken for
    // this export.
    if (!CDoEverythingCenter::Compress(sources, target.toStdString(), m_exportMission)) {
        m_exportMission.clear();
        dialogToast::ShowToast(MainWindowFromProperty(), tr("日志导出失败"), 4, 1500);
    }
}

// An empty m_exportMission means that no export is pending, and notices are ignored. The id is
// cleared before the toast, so a repeated notice for the same job is not reported twice.
void formSetting::slot_NoticeComplete_Compress(QString missionId, enumCompressResult result)
{
    if (m_exportMission.isEmpty() || missionId.compare(m_exportMission, Qt::CaseInsensitive) != 0) {
        return;
    }
    m_exportMission.clear();
    dialogToast::ShowToast(MainWindowFromProperty(),
        result == eiCompressResult_Success ? tr("日志导出完成") : tr("日志导出失败"), 4, 1500);
}
