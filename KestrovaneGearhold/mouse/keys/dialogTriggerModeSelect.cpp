/*
 * Offers four radio buttons in a modal dialog, where one click both chooses and closes. The types
 * 0 to 3 tie the parts together: Button maps a number to its radio button, and each clicked slot
 * passes the same number to Choose. ShowTriggerModeSelect preselects the caller's type, runs the
 * dialog and writes the type back only when the result is 1. A new type therefore needs a button,
 * a case in Button and a slot that agree on its number.
 */
#include "dialogTriggerModeSelect.h"

#include "ModalSeam.h"
#include "MouseKeysCommon.h"
#include "TextFit.h"
#include "TraceLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using MouseKeys::Named;

dialogTriggerModeSelect::dialogTriggerModeSelect(QWidget* parent)
    : CMyDialog(parent)
{
    TRACE_SCOPE("dialogTriggerModeSelect::dialogTriggerModeSelect");
    setObjectName("dialogTriggerModeSelect");
    setFixedSize(238, 272);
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
    btnClose->setAutoDefault(false);
    title->addWidget(btnClose);
    outer->addLayout(title);
    radioButtonTap = Named<QRadioButton>(this, "radioButtonTap");
    radioButtonLongPress = Named<QRadioButton>(this, "radioButtonLongPress");
    radioButtonTapLoop = Named<QRadioButton>(this, "radioButtonTapLoop");
    radioButtonLongPressLoop = Named<QRadioButton>(this, "radioButtonLongPressLoop");
    for (QRadioButton* b : { radioButtonTap, radioButtonLongPress, radioButtonTapLoop, radioButtonLongPressLoop }) {
        SizeFromText(b, 190, 36);
        outer->addWidget(b, 0, Qt::AlignHCenter);
    }
    // Matches the initial m_triggerType of 0.
    radioButtonTap->setChecked(true);
    outer->addStretch();
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();
}

dialogTriggerModeSelect::~dialogTriggerModeSelect() = default;

void dialogTriggerModeSelect::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    btnClose->setToolTip(tr("关闭"));
    labelTitle->setText(tr("触发类型"));
    radioButtonTap->setText(tr("点按"));
    radioButtonLongPress->setText(tr("长按"));
    radioButtonTapLoop->setText(tr("点按循环"));
    radioButtonLongPressLoop->setText(tr("长按循环"));
}

// Gives nullptr for a type outside 0 to 3, which SetTriggerType relies on to skip the check.
QRadioButton* dialogTriggerModeSelect::Button(int type) const
{
    switch (type) {
    case 0:
        return radioButtonTap;
    case 1:
        return radioButtonLongPress;
    case 2:
        return radioButtonTapLoop;
    case 3:
        return radioButtonLongPressLoop;
    default:
        return nullptr;
    }
}

// setChecked does not emit clicked, so preselecting a button does not run Choose and close the
// dialog. An unknown type is stored but leaves the checked button as it was.
void dialogTriggerModeSelect::SetTriggerType(int type)
{
    m_triggerType = type;
    if (QRadioButton* b = Button(type)) {
        b->setChecked(true);
    }
}

// Stores the type before ending the dialog, as the caller reads it afterwards. Clicking the button
// that is already checked also emits clicked, so the current type can be confirmed.
void dialogTriggerModeSelect::Choose(int type)
{
    m_triggerType = type;
    done(1);
}

void dialogTriggerModeSelect::on_btnClose_clicked()
{
    done(0);
}
void dialogTriggerModeSelect::on_radioButtonTap_clicked()
{
    Choose(0);
}
void dialogTriggerModeSelect::on_radioButtonLongPress_clicked()
{
    Choose(1);
}
void dialogTriggerModeSelect::on_radioButtonTapLoop_clicked()
{
    Choose(2);
}
void dialogTriggerModeSelect::on_radioButtonLongPressLoop_clicked()
{
    Choose(3);
}

int dialogTriggerModeSelect::ShowTriggerModeSelect(QWidget* parent, int& triggerType)
{
    TRACE_SCOPE("dialogTriggerModeSelect::ShowTriggerModeSelect");
    dialogTriggerModeSelect dialog(parent);
    dialog.btnClose->hide();
    dialog.SetTriggerType(triggerType);
    const int result = CModalSeam::ExecWithOverlay(&dialog, parent);
    if (result == 1) {
        triggerType = dialog.m_triggerType;
    }
    return result == 1 ? 1 : 0;
}
