/*
 * Runs a modal dialog in which the user picks keys on one of three stacked pages. ShowKeySelect
 * builds it, has Prepare set the tabs and the preselection, runs it, and copies kind and codes
 * back to the caller. The stack index, the key kind and the order of the tab buttons are the same
 * 0, 1, 2 throughout. Each way out ends in done() with its own code, but only OK collects the
 * page's keys into m_result.
 */
#include "dialogKeySelect.h"

#include "ModalSeam.h"
#include "MouseKeysCommon.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "formKeySelectPages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using MouseKeys::Named;

dialogKeySelect::dialogKeySelect(QWidget* parent)
    : CMyDialog(parent)
{
    TRACE_SCOPE("dialogKeySelect::dialogKeySelect");
    setObjectName("dialogKeySelect");
    setFixedSize(398, 700);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(12);
    auto* hlKeySwitch = new QHBoxLayout;
    hlKeySwitch->setSpacing(15);
    hlKeySwitch->addStretch();
    radioButtonBasicKey = Named<QRadioButton>(this, "radioButtonBasicKey");
    SizeFromText(radioButtonBasicKey, 169, 38);
    radioButtonFunctionKey = Named<QRadioButton>(this, "radioButtonFunctionKey");
    // Zero width, so the hidden-by-default function tab takes no room in the row even if it is
    // shown.
    radioButtonFunctionKey->setFixedSize(0, 38);
    radioButtonMacroKey = Named<QRadioButton>(this, "radioButtonMacroKey");
    SizeFromText(radioButtonMacroKey, 169, 38);
    hlKeySwitch->addWidget(radioButtonBasicKey);
    hlKeySwitch->addWidget(radioButtonFunctionKey);
    hlKeySwitch->addWidget(radioButtonMacroKey);
    hlKeySwitch->addStretch();
    radioButtonBasicKey->setChecked(true);
    outer->addLayout(hlKeySwitch);
    stackedWidgetKey = Named<QStackedWidget>(this, "stackedWidgetKey");
    outer->addWidget(stackedWidgetKey, 1);
    auto* bottom = new QHBoxLayout;
    btnReset = Named<QPushButton>(this, "btnReset");
    SizeFromText(btnReset, 70, 30);
    btnClose = Named<QPushButton>(this, "btnClose");
    btnClose->setMinimumSize(130, 30);
    btnOK = Named<QPushButton>(this, "btnOK");
    btnOK->setMinimumSize(130, 30);
    for (QPushButton* b : { btnReset, btnClose, btnOK }) {
        // Keeps Enter from pressing one of these buttons, as QDialog would do with an auto-default
        // button.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);
    // Connects the on_<objectName>_<signal> slots, so the buttons must already exist under exactly
    // these names. Renaming a widget or moving this call above their creation would disconnect it
    // silently.
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();

    m_basic = new formKeySelect_BasicKey;
    connect(this, &dialogKeySelect::signal_Reset, m_basic, &formKeySelect_BasicKey::slot_Reset);
    // The order of the three addWidget calls fixes the indexes that the tab slots and OK use as
    // the key kind.
    stackedWidgetKey->addWidget(m_basic);
    m_function = new formKeySelect_FunctionKey;
    connect(this, &dialogKeySelect::signal_Reset, m_function, &formKeySelect_FunctionKey::slot_Reset);
    stackedWidgetKey->addWidget(m_function);
    m_macro = new formKeySelect_MacroKey;
    connect(this, &dialogKeySelect::signal_Reset, m_macro, &formKeySelect_MacroKey::slot_Reset);
    stackedWidgetKey->addWidget(m_macro);
    connect(m_macro, &formKeySelect_MacroKey::signal_JumpToMacroEdit, this, &dialogKeySelect::slot_JumpToMacroEdit);
}

dialogKeySelect::~dialogKeySelect() = default;

void dialogKeySelect::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    btnClose->setToolTip(tr("关闭"));
    radioButtonBasicKey->setText(tr("基础按键"));
    radioButtonFunctionKey->setText(tr("功能按键"));
    radioButtonMacroKey->setText(tr("宏按键"));
    btnReset->setText(tr("重置"));
    btnClose->setText(tr("关闭"));
    btnOK->setText(tr("确定"));
}

void dialogKeySelect::on_radioButtonBasicKey_clicked()
{
    m_keyKind = 0;
    stackedWidgetKey->setCurrentIndex(0);
    btnReset->setVisible(true);
    btnOK->setVisible(true);
}

void dialogKeySelect::on_radioButtonFunctionKey_clicked()
{
    m_keyKind = 1;
    stackedWidgetKey->setCurrentIndex(1);
    btnReset->setVisible(true);
    btnOK->setVisible(true);
}

void dialogKeySelect::on_radioButtonMacroKey_clicked()
{
    m_keyKind = 2;
    stackedWidgetKey->setCurrentIndex(2);
}

void dialogKeySelect::on_btnOK_clicked()
{
    const int i = stackedWidgetKey->currentIndex();
    if (i == 0) {
        m_result = m_basic->SelectedKeys();
    } else if (i == 1) {
        m_result = m_function->SelectedKeys();
    } else if (i == 2) {
        m_result = m_macro->SelectedKeys();
    }
    // Taking the kind from the visible page also corrects an out-of-range kind that Prepare stored
    // but could not show.
    if (i >= 0 && i <= 2) {
        m_keyKind = i;
    }
    done(1);
}

void dialogKeySelect::on_btnClose_clicked()
{
    done(0);
}

void dialogKeySelect::on_btnReset_clicked()
{
    // Reaches all three pages, not just the visible one.
    emit signal_Reset();
}

void dialogKeySelect::slot_JumpToMacroEdit()
{
    // m_result stays empty on this way out, as it does on Close.
    done(2);
}

void dialogKeySelect::Prepare(int keyKind, const std::vector<int>& keyCodes, int tabMode)
{
    if (tabMode == 0) {
        radioButtonBasicKey->show();
        radioButtonMacroKey->show();
        radioButtonFunctionKey->hide();
    } else if (tabMode == 1) {
        radioButtonBasicKey->hide();
        radioButtonFunctionKey->hide();
        radioButtonMacroKey->hide();
    }
    // Stored even when out of range; in that case no tab is switched and no page gets the codes.
    m_keyKind = keyKind;
    QRadioButton* tabs[] = { radioButtonBasicKey, radioButtonFunctionKey, radioButtonMacroKey };
    if (keyKind >= 0 && keyKind <= 2) {
        // Emitting clicked runs the tab's slot at once, which switches the page and shows the
        // buttons. setChecked alone would not do, as it emits toggled but not clicked; it follows
        // to update the radio button's look.
        emit tabs[keyKind]->clicked(false);
        tabs[keyKind]->setChecked(true);
        if (keyKind == 0) {
            m_basic->SetSelectedKeys(keyCodes);
        } else if (keyKind == 1) {
            m_function->SetSelectedKeys(keyCodes);
        } else {
            m_macro->SetSelectedKeys(keyCodes);
        }
    }
}

int dialogKeySelect::ShowKeySelect(QWidget* parent, int& keyKind, std::vector<int>& keyCodes, int tabMode)
{
    TRACE_SCOPE("dialogKeySelect::ShowKeySelect");
    dialogKeySelect dialog(parent);
    if (parent) {
        QRect g = dialog.geometry();
        // Centring works for a top-level parent, whose geometry is in screen coordinates like the
        // dialog's.
        g.moveCenter(parent->geometry().center());
        dialog.setGeometry(g);
    }
    dialog.Prepare(keyKind, keyCodes, tabMode);
    const int result = CModalSeam::ExecWithOverlay(&dialog, parent);
    // Both are overwritten whatever the result. After Close or a jump to macro editing keyCodes is
    // empty and keyKind follows the last tab clicked, so a caller must check the result before
    // storing them, or pass copies.
    keyKind = dialog.m_keyKind;
    keyCodes = dialog.m_result;
    return result;
}
