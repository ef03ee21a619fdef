/*
 * Asks for one line of text in a modal box and hands back what was entered. InputBox() makes the
 * box, fills it through InitData(), runs it and reads ResultText() before deleting it. Only the OK
 * slot writes the result, so any other way out gives an empty string. The texts are kept in
 * members because showEvent() writes them to the widgets again.
 */
#include "dialogInputBox.h"

#include "DialogRows.h"
#include "ModalSeam.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"
#include "formOverlay.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Gives the text on OK and an empty string on any other end. OK on an empty field gives the same,
// so a caller cannot tell the two apart. A width or height of 0 leaves that dimension to the
// layout.
QString dialogInputBox::InputBox(QWidget* parent, QString prompt, QString title, QString defaultText, int iconKind,
    int echoMode, int width, int height)
{
    CTraceScope scope("dialogInputBox::InputBox");
    // A handler set here answers in place of the dialog: neither overlay nor box is made.
    if (const auto& handler = CModalSeam::InputBox()) {
        return handler(structInputBoxRequest { parent, prompt, title, defaultText, iconKind, echoMode, width, height });
    }
    formOverlay* overlay = nullptr;
    if (parent) {
        overlay = new formOverlay(parent);
        overlay->show();
    }
    // A child of the parent: should the parent go while the box runs, the box
    // goes with it, so it is held through a guard.
    QPointer<dialogInputBox> box = new dialogInputBox(parent);
    if (overlay) {
        // The overlay goes when the box finishes, whichever button ended it.
        connect(box, &QDialog::finished, overlay, &QObject::deleteLater);
    }
    box->InitData(prompt, title, defaultText, iconKind, echoMode);
    // Least and greatest width alike pin the box to that width; the height works the same way.
    if (width > 0) {
        box->setMinimumWidth(width);
        box->setMaximumWidth(width);
    }
    if (height > 0) {
        box->setMinimumHeight(height);
        box->setMaximumHeight(height);
    }
    box->setFocusPolicy(Qt::StrongFocus);
    box->activateWindow();
    // The box is the timer's context: one deleted within the delay is not called.
    QTimer::singleShot(kFocusDelayMs, box, qOverload<>(&QWidget::setFocus));
    box->exec();
    // The box went with its parent, and the text with it.
    if (!box) {
        return QString();
    }
    // Copied out first, as the box holding it is deleted next.
    const QString result = box->ResultText();
    delete box.data();
    return result;
}

dialogInputBox::dialogInputBox(QWidget* parent)
    : CMyDialog(parent)
    , m_parent(parent)
{
    CTraceScope scope("dialogInputBox::dialogInputBox", CTraceScope::Lifetime);
    setObjectName("dialogInputBox");
    resize(385, 212);
    setMinimumSize(385, 212);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 16, 24, 20);
    root->setSpacing(12);
    const structDialogRows rows = BuildDialogRows(this, root, enumDialogTitle::Centred, "labelTips");
    labelTitle = rows.labelTitle;
    btnClose = rows.btnClose;
    labelSeparator = rows.labelSeparator;
    labelImage = rows.labelImage;
    labelTips = rows.labelText;

    auto* inputRow = new QHBoxLayout;
    lineEditInput = new QLineEdit(this);
    lineEditInput->setObjectName("lineEditInput");
    lineEditInput->setMinimumSize(265, 35);
    lineEditInput->setMaximumWidth(265);
    checkBoxShowPassword = new QCheckBox(this);
    checkBoxShowPassword->setObjectName("checkBoxShowPassword");
    checkBoxShowPassword->setMaximumSize(22, 22);
    inputRow->addStretch();
    inputRow->addWidget(lineEditInput);
    inputRow->addWidget(checkBoxShowPassword);
    inputRow->addStretch();
    root->addLayout(inputRow);

    auto* buttonRow = new QHBoxLayout;
    btnOK = new QPushButton(this);
    btnOK->setObjectName("btnOK");
    SizeFromText(btnOK, 74, 29);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");
    SizeFromText(btnCancel, 74, 29);
    buttonRow->addStretch();
    buttonRow->addWidget(btnOK);
    buttonRow->addWidget(btnCancel);
    buttonRow->addStretch();
    root->addLayout(buttonRow);

    // Writes to the labels and buttons, so it comes after all of them are made.
    RetranslateUI();
    // Ties the on_<name>_<signal> slots to children by object name. A child made later or renamed
    // would leave its slot unconnected.
    QMetaObject::connectSlotsByName(this);
    btnClose->hide();
    labelSeparator->hide();
    // The limit counts QString units: 20 pass and 21 are refused, and a character outside the
    // basic plane takes two.
    lineEditInput->setValidator(new CMaxLengthValidator(kMaxInputLength, lineEditInput));
    lineEditInput->setFocus();
    // The box's own focus is the line edit's: a call of setFocus() on the box
    // (as InputBox makes once it runs) keeps the typing in the field.
    setFocusProxy(lineEditInput);
    // Enter presses OK, from the field too.
    btnOK->setDefault(true);
}

dialogInputBox::~dialogInputBox()
{
    CTraceScope scope("dialogInputBox::~dialogInputBox", CTraceScope::Lifetime);
}

// Must run before the box is shown, since showEvent() reads the members set here. `echoMode` is
// cast unchecked, so it has to be a QLineEdit::EchoMode value.
void dialogInputBox::InitData(QString prompt, QString title, QString defaultText, int iconKind, int echoMode)
{
    CTraceScope scope("dialogInputBox::InitData");
    m_prompt = prompt;
    m_title = title;
    m_defaultText = defaultText;
    m_iconKind = iconKind;
    m_echoMode = echoMode;
    lineEditInput->setEchoMode(static_cast<QLineEdit::EchoMode>(echoMode));
    if (echoMode == QLineEdit::Password) {
        checkBoxShowPassword->show();
        checkBoxShowPassword->setToolTip(tr("点击显示密码"));
    } else {
        checkBoxShowPassword->hide();
        checkBoxShowPassword->setToolTip(tr("点击隐藏密码"));
    }
    labelTitle->setText(m_title);
    labelTips->setText(m_prompt);
    lineEditInput->setText(m_defaultText);
}

void dialogInputBox::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    btnClose->setToolTip(tr("关闭"));
    if (m_title.isEmpty()) {
        labelTitle->setText(tr("输入"));
    }
    if (m_prompt.isEmpty()) {
        labelTips->setText(tr("请输入内容"));
    }
    btnOK->setText(tr("确定"));
    btnCancel->setText(tr("取消"));
}

void dialogInputBox::showEvent(QShowEvent* event)
{
    CTraceScope scope("dialogInputBox::showEvent");
    dialogMsgBox::ApplyIcon(labelImage, labelTips, m_iconKind);
    // isHidden() tells of an explicit hide(), whatever the visibility of the box itself. Without
    // an icon the text is centred.
    if (labelImage->isHidden()) {
        lineEditInput->setAlignment(Qt::AlignCenter);
    }
    labelTitle->setText(m_title);
    labelTips->setText(m_prompt);
    lineEditInput->setText(m_defaultText);
    CMyDialog::showEvent(event);
}

void dialogInputBox::resizeEvent(QResizeEvent* event)
{
    // Done on each resize, so a size fixed after construction is taken into account too.
    dialogMsgBox::CentreOn(this, m_parent);
    CMyDialog::resizeEvent(event);
}

void dialogInputBox::on_btnOK_clicked()
{
    // Stored before closing: InputBox() reads it as soon as exec() returns.
    m_resultText = lineEditInput->text();
    close();
}

void dialogInputBox::on_btnCancel_clicked()
{
    close();
}
void dialogInputBox::on_btnClose_clicked()
{
    close();
}

void dialogInputBox::on_checkBoxShowPassword_stateChanged(int state)
{
    // `state` is a Qt::CheckState, 0 being unchecked. Only the echo mode changes, the text stays,
    // and the tooltip names what the next click does.
    if (state != 0) {
        lineEditInput->setEchoMode(QLineEdit::Normal);
        checkBoxShowPassword->setToolTip(tr("点击隐藏密码"));
    } else {
        lineEditInput->setEchoMode(QLineEdit::Password);
        checkBoxShowPassword->setToolTip(tr("点击显示密码"));
    }
}
