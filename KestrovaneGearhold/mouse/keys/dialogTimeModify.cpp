/*
 * Runs a small modal dialog that edits one whole number and one check box, and hands both back by
 * reference. ShowTimeModify builds a fresh dialog, Load puts the caller's values into the widgets,
 * and the button slots end the dialog with 1 for OK or 0 for the rest. Edits stay in the widgets
 * until OK copies them into m_value and m_applyToAll, so after any other ending the caller's
 * variables are left as they were. m_kind picks the title.
 */
#include "dialogTimeModify.h"

#include "ModalSeam.h"
#include "MouseKeysCommon.h"
#include "TextFit.h"
#include "TraceLog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using MouseKeys::Named;

dialogTimeModify::dialogTimeModify(QWidget* parent)
    : CMyDialog(parent)
{
    TRACE_SCOPE("dialogTimeModify::dialogTimeModify");
    setObjectName("dialogTimeModify");
    setFixedSize(258, 197);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(15);
    auto* title = new QHBoxLayout;
    title->setSpacing(18);
    title->addStretch();
    labelTitle = Named<QLabel>(this, "labelTitle");
    labelTitle->setAlignment(Qt::AlignCenter);
    title->addWidget(labelTitle);
    title->addStretch();
    btnClose = Named<QPushButton>(this, "btnClose");
    btnClose->setFixedSize(30, 30);
    // Keeps Enter in the time field from choosing the close button as the dialog's default.
    btnClose->setAutoDefault(false);
    title->addWidget(btnClose);
    outer->addLayout(title);
    lineEditTime = Named<QLineEdit>(this, "lineEditTime");
    lineEditTime->setFixedSize(210, 36);
    lineEditTime->setAlignment(Qt::AlignCenter);
    lineEditTime->setText("1000");
    outer->addWidget(lineEditTime, 0, Qt::AlignHCenter);
    // The label and check box are children of this row, so hiding the row hides both.
    m_applyRow = Named<QWidget>(this, "widgetModifyAll");
    auto* hlModifyAllOption = new QHBoxLayout(m_applyRow);
    hlModifyAllOption->setObjectName("hlModifyAllOption");
    hlModifyAllOption->setContentsMargins(0, 0, 0, 0);
    labelModifyAllTitle = Named<QLabel>(m_applyRow, "labelModifyAllTitle");
    checkBoxModifyAll = Named<QCheckBox>(m_applyRow, "checkBoxModifyAll");
    checkBoxModifyAll->setFixedSize(24, 24);
    hlModifyAllOption->addWidget(labelModifyAllTitle);
    hlModifyAllOption->addStretch();
    hlModifyAllOption->addWidget(checkBoxModifyAll);
    outer->addWidget(m_applyRow);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    btnOK = Named<QPushButton>(this, "btnOK");
    btnCancel = Named<QPushButton>(this, "btnCancel");
    for (QPushButton* b : { btnOK, btnCancel }) {
        SizeFromText(b, 74, 29);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    outer->addLayout(buttons);
    outer->addStretch();
    // Connects the on_<name>_clicked slots by object name, so the buttons must already exist under
    // those names.
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();
}

dialogTimeModify::~dialogTimeModify() = default;

void dialogTimeModify::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    btnClose->setToolTip(tr("关闭"));
    switch (m_kind) {
    case 0:
        labelTitle->setText(tr("持续时间"));
        break;
    case 2:
        labelTitle->setText(tr("循环间隔时间"));
        break;
    default:
        labelTitle->setText(tr("间隔时间"));
        break;
    }
    labelModifyAllTitle->setText(tr("统一修改"));
    btnOK->setText(tr("确定"));
    btnCancel->setText(tr("取消"));
}

void dialogTimeModify::Load(int value, bool applyToAll, int kind)
{
    // The validator restrains typing to 0 to 9999; it does not check text set from code, such as
    // the value loaded below.
    lineEditTime->setValidator(new QIntValidator(0, 9999, lineEditTime));
    // Must be set before RetranslateUI, which chooses the title from it.
    m_kind = kind;
    RetranslateUI();
    if (kind == 2) {
        m_applyRow->hide();
        setFixedHeight(150);
    }
    m_value = value;
    lineEditTime->setText(QString::number(value));
    checkBoxModifyAll->setChecked(applyToAll);
    m_applyToAll = applyToAll;
}

void dialogTimeModify::on_btnOK_clicked()
{
    // Read before done(1), because ShowTimeModify takes the members once the dialog has ended.
    // Empty text converts to 0.
    m_value = lineEditTime->text().toInt();
    m_applyToAll = checkBoxModifyAll->isChecked();
    done(1);
}

void dialogTimeModify::on_btnCancel_clicked()
{
    done(0);
}

void dialogTimeModify::on_btnClose_clicked()
{
    done(0);
}

int dialogTimeModify::ShowTimeModify(QWidget* parent, int& value, bool& applyToAll, int kind)
{
    TRACE_SCOPE("dialogTimeModify::ShowTimeModify");
    dialogTimeModify dialog(parent);
    dialog.btnClose->hide();
    dialog.Load(value, applyToAll, kind);
    const int result = CModalSeam::ExecWithOverlay(&dialog, parent);
    if (result == 1) {
        value = dialog.m_value;
        applyToAll = dialog.m_applyToAll;
    }
    return result == 1 ? 1 : 0;
}
