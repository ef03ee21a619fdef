/*
 * Shows modal message boxes and returns the chosen button as a number. MsgBox first looks in the
 * ini file for a remembered answer, then offers the request to a CModalSeam handler, and only when
 * neither settles it dims the parent with a formOverlay and runs a dialog. The constructor makes
 * every widget once; showEvent decides which of them appear and fits texts and size. A button slot
 * stores its result through Answer and closes, and the destructor saves that result under the key,
 * where the next call with the same key finds it. The icon and centring helpers serve dialogToast
 * as well.
 */
#include "dialogMsgBox.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "DialogRows.h"
#include "Globals.h"
#include "IniAccess.h"
#include "ModalSeam.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogToast.h"
#include "formOverlay.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QPushButton* MakeButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    // The name has to match the on_<name>_clicked slot, as connectSlotsByName pairs buttons and
    // slots by it.
    b->setObjectName(name);
    b->setMinimumSize(76, 31);
    // Enter presses the button that has the focus, else the box's default.
    b->setAutoDefault(true);
    return b;
}

// One character is enough: CJK punctuation, an ideograph or a full-width form. An otherwise Latin
// text with a full-width comma therefore counts as Chinese too.
bool HasChinese(const QString& text)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(cjk);
}
} // namespace

QString dialogMsgBox::MsgBoxIniPath()
{
    return SettingsFilePath(QStringLiteral("MsgBox.ini"));
}

void dialogMsgBox::ApplyIcon(QLabel* image, QLabel* text, int iconKind)
{
    static const char* const kIcons[] = { "INFO.png", "question.png", "warning.png", "error.png" };
    // The range check guards the index into kIcons; enumMsgBoxIcon_None (4) and any other value
    // leave the text alone in the middle.
    if (iconKind >= 0 && iconKind <= 3) {
        const QString folder
            = CSkinSwitcher::GetSkinDirName(CConfigDictionaryCenter::GetSkin(), CIniAccess::GetLanguage());
        image->setStyleSheet(QString("background-image: url(:/Pictures/%1/%2);").arg(folder, kIcons[iconKind]));
        image->show();
    } else {
        image->hide();
        text->setAlignment(Qt::AlignCenter);
    }
}

void dialogMsgBox::CentreOn(QWidget* dialog, QWidget* parent)
{
    if (parent) {
        const QPoint topLeft = parent->mapToGlobal(QPoint(0, 0));
        // move() takes screen coordinates for a window, hence mapToGlobal. A parent 1000 wide at x
        // = 100 and a dialog 284 wide give 100 + (1000 - 284) / 2 = 458. A dialog larger than its
        // parent gets a negative offset and sticks out evenly on both sides.
        dialog->move(topLeft.x() + (parent->width() - dialog->width()) / 2,
            topLeft.y() + (parent->height() - dialog->height()) / 2);
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The available area need not begin at 0, for instance beside a taskbar on the left, so
        // its origin is added.
        dialog->move(
            area.x() + (area.width() - dialog->width()) / 2, area.y() + (area.height() - dialog->height()) / 2);
    }
}

QString dialogMsgBox::NoUpdateServerText()
{
    const QString ini = g_qstrIniFileFullPathName.isEmpty() ? QStringLiteral("KestrovaneGearhold.ini")
                                                            : QDir::toNativeSeparators(g_qstrIniFileFullPathName);
    return tr("未配置更新服务器。请在设置文件 %1 的 [Default] 一节中填写 UpdateHost（以 https:// 开头的地址），"
              "然后重新启动程序。")
        .arg(ini);
}

void dialogMsgBox::TellNoUpdateServer(QWidget* parent)
{
    WriteTraceLog("dialogMsgBox: check for updates without an update server (UpdateHost)");
    // With an empty key nothing is read or remembered, so the notice shows on every call and the
    // -100 plays no part.
    MsgBox(parent, NoUpdateServerText(), tr("提示"), enumMsgBoxButton_OK, enumMsgBoxIcon_None, QString(), -100);
}

// A buttonMode of 1 asks Yes/No, any other value shows OK alone. A width or height of 0 leaves
// that side to the text; a positive one fixes it.
int dialogMsgBox::MsgBox(QWidget* parent, QString content, QString title, int buttonMode, int iconKind, QString key,
    int defaultResult, int width, int height)
{
    CTraceScope scope("dialogMsgBox::MsgBox");
    // A box never stands on a toast: the toast goes by itself after its time
    // and would take the box, unread, with it.
    while (parent != nullptr && qobject_cast<dialogToast*>(parent->window()) != nullptr) {
        parent = parent->window()->parentWidget();
    }
    // A file that is not a plain one of a sane size is never read: the box shows.
    if (!key.isEmpty() && CIniAccess::IsSafeToRead(MsgBoxIniPath())) {
        QSettings ini(MsgBoxIniPath(), QSettings::IniFormat);
        // The two entries are written at different moments: NoPrompt when the check box changes,
        // the last button when a box is destroyed. A missing entry reads as 0, so an unknown key
        // shows the box.
        const bool noPrompt = ini.value("NoPrompt/" + key, 0).toBool();
        const int last = ini.value("NoPromptUserLastSelectButton/" + key, 0).toInt();
        if (noPrompt) {
            // -100 asks for the remembered button; any other value is itself the answer. With Yes
            // (1) stored, a defaultResult of -100 returns 1 and a defaultResult of 2 returns No.
            return defaultResult == -100 ? last : defaultResult;
        }
    }
    if (const auto& handler = CModalSeam::MsgBox()) {
        const int result = handler(
            structMsgBoxRequest { parent, content, title, buttonMode, iconKind, key, defaultResult, width, height });
        // No dialog is made on this path, so no destructor would save the answer; it is written
        // here instead.
        if (!key.isEmpty() && CIniAccess::IsSafeToRead(MsgBoxIniPath())) {
            CIniAccess::WriteValue(MsgBoxIniPath(), "NoPromptUserLastSelectButton/" + key, result);
        }
        return result;
    }

    formOverlay* overlay = nullptr;
    if (parent) {
        overlay = new formOverlay(parent);
        overlay->show();
    }
    // A child of the parent: should the parent go while the box runs, the box
    // goes with it (answering as a box closed without a button would).
    QPointer<dialogMsgBox> box = new dialogMsgBox(parent, content, title, buttonMode, iconKind, key);
    if (overlay) {
        // The overlay leaves with the end of the dialog, whichever way it was closed. Should the
        // parent be destroyed instead, the overlay goes as its child.
        connect(box, &QDialog::finished, overlay, &QObject::deleteLater);
    }
    if (width > 0) {
        box->setMinimumWidth(width);
        box->setMaximumWidth(width);
    } else {
        // Together with the constructor's minimum this keeps the width between 284 and 300, and
        // longer texts grow in height.
        box->setMaximumWidth(300);
    }
    if (height > 0) {
        box->setMinimumHeight(height);
        box->setMaximumHeight(height);
    }
    box->exec();
    // The guard is null when the box was destroyed inside exec(), so its result can no longer be
    // read and the constructor's starting answer is repeated here.
    if (!box) {
        return buttonMode == 1 ? enumMsgBoxButton_No : enumMsgBoxButton_OK;
    }
    // Read before the delete, which ends the object and saves the same result under the key.
    const int result = box->Result();
    delete box.data();
    return result;
}

dialogMsgBox::dialogMsgBox(QWidget* parent, QString content, QString title, int buttonMode, int iconKind, QString key)
    : CMyDialog(parent)
    , m_parent(parent)
    , m_content(content)
    , m_title(title)
    , m_buttonMode(buttonMode)
    , m_iconKind(iconKind)
    , m_key(key)
    ,
    // A Yes/No box closed without a button (Escape) answers No.
    m_result(buttonMode == 1 ? enumMsgBoxButton_No : enumMsgBoxButton_OK)
    , m_englishWords(g_enumLanguage == enumLanguage_EN_US && !HasChinese(content))
{
    CTraceScope scope("dialogMsgBox::dialogMsgBox", CTraceScope::Lifetime);
    setObjectName("dialogMsgBox");
    resize(284, 117);
    setMinimumSize(284, 117);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(12);
    const structDialogRows rows = BuildDialogRows(this, root, enumDialogTitle::Fixed, "labelContent");
    labelTitle = rows.labelTitle;
    btnClose = rows.btnClose;
    labelSeparator = rows.labelSeparator;
    labelImage = rows.labelImage;
    labelContent = rows.labelText;

    auto* buttonRow = new QHBoxLayout;
    checkBoxNoPrompt = new QCheckBox(this);
    checkBoxNoPrompt->setObjectName("checkBoxNoPrompt");
    buttonRow->addWidget(checkBoxNoPrompt);
    buttonRow->addStretch();
    btnOK = MakeButton(this, "btnOK");
    btnYes = MakeButton(this, "btnYes");
    btnNo = MakeButton(this, "btnNo");
    btnCancel = MakeButton(this, "btnCancel");
    btnRetry = MakeButton(this, "btnRetry");
    // The stretch before them pushes the buttons to the right edge, in this order.
    for (QPushButton* b : { btnOK, btnYes, btnNo, btnCancel, btnRetry }) {
        buttonRow->addWidget(b);
    }
    root->addLayout(buttonRow);

    // Both calls need finished widgets: RetranslateUI writes to the buttons and the check box, and
    // connectSlotsByName finds only children that already exist and have their names.
    RetranslateUI();
    QMetaObject::connectSlotsByName(this);
    labelTitle->hide();
    btnClose->hide();
    labelSeparator->hide();
}

dialogMsgBox::~dialogMsgBox()
{
    CTraceScope scope("dialogMsgBox::~dialogMsgBox", CTraceScope::Lifetime);
    on_dialogMsgBox_destroyed();
    // Saved at every destruction, ticked or not, so a later tick always has an answer beside it. A
    // question closed with Escape stores No.
    if (!m_key.isEmpty() && CIniAccess::IsSafeToRead(MsgBoxIniPath())) {
        CIniAccess::WriteValue(MsgBoxIniPath(), "NoPromptUserLastSelectButton/" + m_key, m_result);
    }
}

// tr() hands back the source text when it finds no translation, and comparing the two detects
// that. With m_englishWords set, an untranslated "确定" becomes "OK"; without it the Chinese word
// stays.
QString dialogMsgBox::OwnWord(const char* source, const char* english) const
{
    const QString word = tr(source);
    // English was chosen but its translation is not there (a damaged file):
    // an English notice keeps English buttons, so the box speaks one language.
    return m_englishWords && word == QString::fromUtf8(source) ? QString::fromLatin1(english) : word;
}

void dialogMsgBox::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    // OwnWord passes a variable to tr(), which the translation tools cannot collect, so QT_TR_NOOP
    // marks each literal here.
    btnClose->setToolTip(OwnWord(QT_TR_NOOP("关闭"), "Close"));
    checkBoxNoPrompt->setText(OwnWord(QT_TR_NOOP("不再提示"), "Don't ask again"));
    btnOK->setText(OwnWord(QT_TR_NOOP("确定"), "OK"));
    btnYes->setText(OwnWord(QT_TR_NOOP("是"), "Yes"));
    btnNo->setText(OwnWord(QT_TR_NOOP("否"), "No"));
    btnCancel->setText(OwnWord(QT_TR_NOOP("取消"), "Cancel"));
    btnRetry->setText(OwnWord(QT_TR_NOOP("重试"), "Retry"));
}

QString dialogMsgBox::KeepSizesWhole(QString text)
{
    // "428 x 142": a size is read as one, so its parts never go to two lines.
    static const QRegularExpression size(QStringLiteral("(\\d) ([x×]) (\\d)"));
    // In "428 x 142" the match is "8 x 1"; groups 1 to 3 put the digits and the sign back, and
    // only the two spaces change.
    return text.replace(size, QStringLiteral("\\1\u00A0\\2\u00A0\\3"));
}

QString dialogMsgBox::KeepFileNamesWhole(QString text)
{
    // A line may break after a hyphen; not inside a name that ends in an
    // extension, which is read (and looked for) as one.
    static const QRegularExpression hyphen(QStringLiteral("(?<=[A-Za-z0-9_])-(?=[A-Za-z0-9_-]*\\.[A-Za-z0-9]+)"));
    return text.replace(hyphen, QStringLiteral("\u2011"));
}

void dialogMsgBox::showEvent(QShowEvent* event)
{
    CTraceScope scope("dialogMsgBox::showEvent");
    if (m_buttonMode == 1) {
        SizeFromText(btnYes, 80, 25);
        SizeFromText(btnNo, 80, 25);
        btnYes->show();
        btnNo->show();
        btnOK->hide();
    } else {
        SizeFromText(btnOK, 80, 25);
        btnOK->show();
        btnYes->hide();
        btnNo->hide();
        m_result = enumMsgBoxButton_OK;
    }
    // Enter gives the safer answer of a question (No), OK otherwise.
    QPushButton* byDefault = m_buttonMode == 1 ? btnNo : btnOK;
    byDefault->setDefault(true);
    byDefault->setFocus(Qt::OtherFocusReason);
    btnCancel->hide();
    btnRetry->hide();
    for (QPushButton* b : { btnOK, btnYes, btnNo, btnCancel, btnRetry }) {
        b->setMaximumWidth(100);
    }
    // Without a key there is no entry to store the choice in.
    checkBoxNoPrompt->setVisible(!m_key.isEmpty());
    ApplyIcon(labelImage, labelContent, m_iconKind);
    labelContent->setText(KeepFileNamesWhole(KeepSizesWhole(m_content)));
    labelTitle->setText(m_title);
    // Comes after the texts, the icon and the hiding of buttons, because hidden widgets take no
    // room in the layout.
    adjustSize();
    // A wrapped text needs the height of its lines at the width the box ends
    // up with (held within its bounds), not at the width of its size hint.
    if (layout() != nullptr && layout()->hasHeightForWidth()) {
        // With the default bounds of 284 to 300 the height is worked out for a width in that
        // range. The resize below then reaches resizeEvent, which centres the box again.
        const int w = std::clamp(width(), minimumWidth(), maximumWidth());
        const int h = std::clamp(layout()->totalHeightForWidth(w), minimumHeight(), maximumHeight());
        resize(w, h);
    }
    CMyDialog::showEvent(event);
}

void dialogMsgBox::resizeEvent(QResizeEvent* event)
{
    CentreOn(this, m_parent);
    CMyDialog::resizeEvent(event);
}

void dialogMsgBox::Answer(int result)
{
    // Set before close(), since closing ends exec() and MsgBox reads the result right after it.
    m_result = result;
    close();
}

void dialogMsgBox::on_btnOK_clicked()
{
    Answer(enumMsgBoxButton_OK);
}
void dialogMsgBox::on_btnYes_clicked()
{
    Answer(enumMsgBoxButton_Yes);
}
void dialogMsgBox::on_btnNo_clicked()
{
    Answer(enumMsgBoxButton_No);
}
void dialogMsgBox::on_btnCancel_clicked()
{
    Answer(enumMsgBoxButton_Cancel);
}
void dialogMsgBox::on_btnRetry_clicked()
{
    Answer(enumMsgBoxButton_Retry);
}
void dialogMsgBox::on_btnClose_clicked()
{
    // No Answer here: the result stays what it was at the start, No for a question and OK
    // otherwise.
    close();
}

void dialogMsgBox::on_checkBoxNoPrompt_stateChanged(int state)
{
    if (m_key.isEmpty() || !CIniAccess::IsSafeToRead(MsgBoxIniPath())) {
        return;
    }
    // Saved at the click, before any button is pressed. A ticked box reports 2 (Qt::Checked) and
    // is stored as 1; clearing it writes 0, and the box shows again next time.
    CIniAccess::WriteValue(MsgBoxIniPath(), "NoPrompt/" + m_key, state != 0 ? 1 : 0);
}

void dialogMsgBox::on_dialogMsgBox_destroyed()
{
    WriteLogText("dialogMsgBox::on_dialogMsgBox_destroyed");
}
