/*
 * Drives an update check and an optional download through one worker thread object, whose mode
 * field picks the job: 0 for the check that the constructor starts, 1 for the download that the
 * update button asks for. The two completion slots decide which message, buttons and version
 * details are shown. The message is kept as untranslated source text so that RetranslateUI() can
 * translate it again. Cancel and close both go through reject(), where a forced update makes
 * leaving the dialog also request the program's shut-down.
 */
#include "dialogUpdateOnline.h"

#include "ConfigDictionaryCenter.h"
#include "HomeVersion.h"
#include "IniAccess.h"
#include "ModalSeam.h"
#include "TextFit.h"
#include "ThreadUpdateOnline.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char* const kGood = "color:#00DDAA";
const char* const kBad = "color:red";

QLabel* NamedLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

// connectSlotsByName() later matches this name against the on_..._clicked slots, so renaming a
// button here cuts it off from its handler. Auto-default is off so that Enter does not press a
// button by itself.
QPushButton* NamedButton(QWidget* parent, const char* name, int w, int h)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    SizeFromText(button, w, h);
    button->setAutoDefault(false);
    return button;
}
} // namespace

void dialogUpdateOnline::ShowUpdateOnline(QWidget* parent)
{
    CTraceScope scope("dialogUpdateOnline::ShowUpdateOnline");
    // Without an update server there is nothing to ask: the one notice of it.
    if (!CWebService::UpdateHost().startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        dialogMsgBox::TellNoUpdateServer(parent);
        return;
    }
    auto* dialog = new dialogUpdateOnline(parent);
    CModalSeam::ExecWithOverlay(dialog, parent);
    delete dialog;
}

dialogUpdateOnline::dialogUpdateOnline(QWidget* parent, int settleMs, int handOffWaitMs)
    : CMyDialog(parent)
{
    CTraceScope scope("dialogUpdateOnline::dialogUpdateOnline", CTraceScope::Lifetime);
    setObjectName("dialogUpdateOnline");
    setFixedSize(385, 283);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 12, 20, 20);
    auto* titleRow = new QHBoxLayout;
    labelTitle = NamedLabel(this, "labelTitle");
    SizeFromText(labelTitle, 200, 30);
    btnClose = NamedButton(this, "btnClose", 25, 25);
    titleRow->addWidget(labelTitle);
    titleRow->addStretch();
    titleRow->addWidget(btnClose);
    outer->addLayout(titleRow);
    labelSeparator = NamedLabel(this, "labelSeparator");
    labelSeparator->setFixedHeight(1);
    outer->addWidget(labelSeparator);

    BuildUpdateInfo(outer);

    labelDescription = NamedLabel(this, "labelDescription");
    labelDescription->setAlignment(Qt::AlignCenter);
    labelDescription->setWordWrap(true);
    outer->addWidget(labelDescription, 1);
    BuildButtonRow(outer);
    QMetaObject::connectSlotsByName(this);

    labelSeparator->hide();
    btnClose->hide();
    // Hidden until slot_NoticeGetUpdateInfoComplete() knows the outcome and shows the ones that
    // fit it.
    widgetUpdateInfo->setVisible(false);
    btnUpdate->setVisible(false);
    btnOK->setVisible(false);
    btnCancel->setVisible(false);

    m_language = CIniAccess::GetLanguage();
    // SetDescription() picks its neutral colour from m_skin, so the skin has to be read first.
    m_skin = CConfigDictionaryCenter::GetSkin();
    SetDescription(QT_TR_NOOP("正在获取版本信息，请稍候"), QString());
    RetranslateUI();

    // The thread gets no parent because it may outlive the dialog: a parent would destroy it while
    // running, which Qt treats as fatal. Mode and connections are set before start(), so the first
    // run is a check and its signal finds a listener.
    m_pThread = new ThreadUpdateOnline(nullptr, settleMs, handOffWaitMs);
    m_pThread->m_iMode = 0;
    connect(m_pThread, &ThreadUpdateOnline::signal_NoticeGetUpdateInfoComplete, this,
        &dialogUpdateOnline::slot_NoticeGetUpdateInfoComplete);
    connect(m_pThread, &ThreadUpdateOnline::signal_NoticeDownloadInstallComplete, this,
        &dialogUpdateOnline::slot_NoticeDownloadInstallComplete);
    // A run asked for while the previous one is still ending starts after it.
    connect(m_pThread, &QThread::finished, this, [this] {
        // The flag is cleared before starting, so the end of the download run does not start
        // another.
        if (m_startWhenFinished) {
            m_startWhenFinished = false;
            m_pThread->start(QThread::InheritPriority);
        }
    });
    m_pThread->start(QThread::InheritPriority);
}

void dialogUpdateOnline::BuildUpdateInfo(QVBoxLayout* outer)
{
    widgetUpdateInfo = new QWidget(this);
    widgetUpdateInfo->setObjectName("widgetUpdateInfo");
    widgetUpdateInfo->setMinimumHeight(20);
    auto* info = new QVBoxLayout(widgetUpdateInfo);
    info->setContentsMargins(0, 0, 0, 0);
    auto* current = new QHBoxLayout;
    labelCurrentVersionTitle = NamedLabel(widgetUpdateInfo, "labelCurrentVersionTitle");
    labelCurrentVersion = NamedLabel(widgetUpdateInfo, "labelCurrentVersion");
    current->addWidget(labelCurrentVersionTitle);
    current->addWidget(labelCurrentVersion, 1);
    info->addLayout(current);
    auto* last = new QHBoxLayout;
    labelLastVersionTitle = NamedLabel(widgetUpdateInfo, "labelLastVersionTitle");
    labelLastVersion = NamedLabel(widgetUpdateInfo, "labelLastVersion");
    // A QLabel otherwise guesses the format, and a fetched version string containing tags would be
    // drawn as rich text.
    labelLastVersion->setTextFormat(Qt::PlainText);
    last->addWidget(labelLastVersionTitle);
    last->addWidget(labelLastVersion, 1);
    info->addLayout(last);
    labelUpdateInfo = NamedLabel(widgetUpdateInfo, "labelUpdateInfo");
    labelUpdateInfo->setFixedSize(265, 85);
    labelUpdateInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelUpdateInfo->setWordWrap(true);
    labelUpdateInfo->setTextFormat(Qt::PlainText); // notes come from the update host
    info->addWidget(labelUpdateInfo, 0, Qt::AlignHCenter);
    outer->addWidget(widgetUpdateInfo);
}

void dialogUpdateOnline::BuildButtonRow(QVBoxLayout* outer)
{
    // Hidden buttons take no space in the layout, so the stretches on both sides keep whichever
    // buttons are visible centred.
    auto* buttons = new QHBoxLayout;
    btnUpdate = NamedButton(this, "btnUpdate", 75, 30);
    btnOK = NamedButton(this, "btnOK", 75, 30);
    btnCancel = NamedButton(this, "btnCancel", 75, 30);
    buttons->addStretch();
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    outer->addLayout(buttons);
}

dialogUpdateOnline::~dialogUpdateOnline()
{
    CTraceScope scope("dialogUpdateOnline::~dialogUpdateOnline", CTraceScope::Lifetime);
    // A check or download still running is not killed: it ends on its own
    // (a download is told to stop) and nobody listens to it any more.
    ThreadUpdateOnline::ReleaseWhenDone(m_pThread);
}

// An empty style selects the neutral colour, black for skin 0 and white for any other; a null
// source clears the text. Only the pointer is stored, so source must stay valid as long as the
// dialog, as the string literals wrapped in QT_TR_NOOP do.
void dialogUpdateOnline::SetDescription(const char* source, const QString& style)
{
    m_descriptionSource = source;
    const QString neutral = m_skin == 0 ? QStringLiteral("color: black") : QStringLiteral("color: white");
    labelDescription->setStyleSheet(style.isEmpty() ? neutral : style);
    labelDescription->setText(source ? tr(source) : QString());
}

void dialogUpdateOnline::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    btnClose->setToolTip(tr("关闭"));
    labelTitle->setText(tr("在线升级"));
    labelCurrentVersionTitle->setText(tr("当前版本:"));
    labelLastVersionTitle->setText(tr("最新版本:"));
    btnUpdate->setText(tr("更新"));
    btnOK->setText(tr("确定"));
    btnCancel->setText(tr("取消"));
    labelDescription->setText(m_descriptionSource ? tr(m_descriptionSource) : QString());
}

// A failed check ignores iData and shows Cancel. On success, 0 means nothing newer and 2 means the
// installed version is no longer usable; another value, such as 1, offers the update with an empty
// message. Both offers show the version details and the update button.
void dialogUpdateOnline::slot_NoticeGetUpdateInfoComplete(bool bSuccessful, int iData)
{
    WriteTraceLog("dialogUpdateOnline::slot_NoticeGetUpdateInfoComplete Enter, bSuccessful(%s), iData(%d)",
        bSuccessful ? "true" : "false", iData);
    if (!bSuccessful) {
        SetDescription(QT_TR_NOOP("获取版本信息失败，请重试"), kBad);
        btnCancel->setVisible(true);
        return;
    }
    if (iData == 0) {
        SetDescription(QT_TR_NOOP("当前版本已是最新."), QString());
        btnOK->setVisible(true);
        btnCancel->setVisible(false);
        return;
    }
    SetDescription(iData == 2 ? QT_TR_NOOP("当前版本已不可用，请更新软件") : nullptr, kGood);
    btnUpdate->setVisible(true);
    btnCancel->setVisible(true);
    widgetUpdateInfo->setVisible(true);
    labelCurrentVersion->setText(kKgAppVersion);
    const structVersionFileInfo& record = m_pThread->m_structVersionFileInfo;
    labelLastVersion->setText(QString::fromStdString(record.strLastVersion));
    labelUpdateInfo->setText(
        QString::fromStdString(m_language == 0 ? record.strUpdateInfoZhCn : record.strUpdateInfoEnUs));
}

void dialogUpdateOnline::on_btnUpdate_clicked()
{
    SetDescription(QT_TR_NOOP("正在下载安装包，请稍候..."), QString());
    // Stays disabled until the download's completion slot, so a second click cannot ask for
    // another run meanwhile.
    btnUpdate->setEnabled(false);
    m_pThread->m_iMode = 1;
    // start() does nothing on a thread that is still running, so the request is parked in
    // m_startWhenFinished and the finished handler begins the download. If the check has already
    // ended, the download starts at once.
    if (m_pThread->isRunning()) {
        m_startWhenFinished = true;
    } else {
        m_pThread->start(QThread::InheritPriority);
    }
}

// The update button is enabled again before the outcome is looked at, so a failed download can be
// retried. Five failure codes have their own text and any other code gets the general one.
void dialogUpdateOnline::slot_NoticeDownloadInstallComplete(bool bSuccessful, int iData)
{
    WriteTraceLog("dialogUpdateOnline::slot_NoticeDownloadInstallComplete Enter, bSuccessful(%s), iData(%d)",
        bSuccessful ? "true" : "false", iData);
    btnUpdate->setEnabled(true);
    if (bSuccessful) {
        return;
    }
    if (iData == ThreadUpdateOnline::eiMd5Mismatch) {
        SetDescription(QT_TR_NOOP("升级包MD5校验失败，请重试..."), kBad);
    } else if (iData == ThreadUpdateOnline::eiHandOffFailed) {
        SetDescription(QT_TR_NOOP("安装包无法交给桌面打开，请重试..."), kBad);
    } else if (iData == ThreadUpdateOnline::eiTooLarge) {
        SetDescription(QT_TR_NOOP("升级包超过512 MB的上限，已停止下载"), kBad);
    } else if (iData == ThreadUpdateOnline::eiNoSpace) {
        SetDescription(QT_TR_NOOP("磁盘空间不足，无法保存升级包，已停止下载"), kBad);
    } else if (iData == ThreadUpdateOnline::eiTooSlow) {
        SetDescription(QT_TR_NOOP("升级包下载过慢或超过时限，已停止下载"), kBad);
    } else {
        SetDescription(QT_TR_NOOP("升级包下载失败，请重试..."), kBad);
    }
}

void dialogUpdateOnline::reject()
{
    if (m_pThread->m_bForceUpdate) {
        // Refusing a forced update ends the program, through its orderly shut-down.
        WriteTraceLog("dialogUpdateOnline: forced update refused, quitting");
        ThreadUpdateOnline::RequestOrderlyQuit();
    }
    // Runs for a forced update too, so the dialog closes as well as requesting the shut-down.
    CMyDialog::reject();
}

void dialogUpdateOnline::on_btnClose_clicked()
{
    reject();
}

void dialogUpdateOnline::on_btnCancel_clicked()
{
    reject();
}

// accept() does not pass through reject(), so OK requests no shut-down; the button is made visible
// only when the check found nothing newer.
void dialogUpdateOnline::on_btnOK_clicked()
{
    accept();
}
