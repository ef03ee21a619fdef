/*
 * Edits one stored macro: its steps a page at a time, its trigger type and its loop interval.
 * Opening a macro starts four reads, two to fill the screen and two as a snapshot of the state on
 * entry. Leaving reads the record and the steps again and, if they differ from the snapshot,
 * signals that the macro should go to the mouse. Each of these reads has its own mission id, by
 * which the answer slots tell them apart. m_shown is the record on screen and is written back
 * whole, while step changes end in a reload of the current step page.
 */
#include "formTYK44Functions_Macro_Edit.h"

#include "MouseKeysCommon.h"
#include "PageNavigator.h"
#include "TYK44MacroCenter.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"
#include "dialogTimeModify.h"
#include "dialogToast.h"
#include "dialogTriggerModeSelect.h"
#include "formListItemMacroStep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using MouseKeys::Named;

formTYK44Functions_Macro_Edit::formTYK44Functions_Macro_Edit(QWidget* parent)
    : CMyWidget(parent)
{
    TRACE_SCOPE("formTYK44Functions_Macro_Edit::formTYK44Functions_Macro_Edit");
    setObjectName("formTYK44Functions_Macro_Edit");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    auto* head = new QHBoxLayout;
    labelMacroTitle = Named<QLabel>(this, "labelMacroTitle");
    labelMacroName = Named<QLabel>(this, "labelMacroName");
    btnAddMacroStep = Named<QPushButton>(this, "btnAddMacroStep");
    btnRefresh = Named<QPushButton>(this, "btnRefresh");
    btnReset = Named<QPushButton>(this, "btnReset");
    head->addWidget(labelMacroTitle);
    head->addWidget(labelMacroName);
    head->addStretch();
    for (QPushButton* b : { btnAddMacroStep, btnRefresh, btnReset }) {
        b->setFixedSize(30, 30);
        b->setFlat(true);
        head->addWidget(b);
    }
    outer->addLayout(head);
    auto* header = new QHBoxLayout;
    labelIndex = Named<QLabel>(this, "labelIndex");
    labelKeys = Named<QLabel>(this, "labelKeys");
    labelDurationTime = Named<QLabel>(this, "labelDurationTime");
    labelIntervalTime = Named<QLabel>(this, "labelIntervalTime");
    labelOperate = Named<QLabel>(this, "labelOperate");
    // The headings over the step rows' columns; the list's 1 px frame
    // moves the rows right by as much.
    header->setContentsMargins(1, 0, 1, 0);
    header->setSpacing(0);
    QLabel* const headings[] = { labelIndex, labelKeys, labelDurationTime, labelIntervalTime, labelOperate };
    // The first four headings get the widths of the row columns and the fifth takes the rest, so
    // they stay aligned at any window width.
    for (int c = 0; c < 5; ++c) {
        headings[c]->setAlignment(Qt::AlignCenter);
        if (c < 4) {
            headings[c]->setFixedWidth(MouseKeys::kMacroStepColumns[c]);
        }
        header->addWidget(headings[c], c < 4 ? 0 : 1);
    }
    outer->addLayout(header);
    listWidgetMacroStep = Named<QListWidget>(this, "listWidgetMacroStep");
    outer->addWidget(listWidgetMacroStep, 1);
    auto* horizontalLayoutPageNavigator = new QHBoxLayout;
    m_navigator = new PageNavigator(2, this);
    connect(
        m_navigator, &PageNavigator::currentPageChanged, this, &formTYK44Functions_Macro_Edit::slot_currentPageChanged);
    horizontalLayoutPageNavigator->addStretch();
    horizontalLayoutPageNavigator->addWidget(m_navigator);
    horizontalLayoutPageNavigator->addStretch();
    m_navigator->hide();
    outer->addLayout(horizontalLayoutPageNavigator);
    BuildBottomRow(outer);
    // Must follow BuildBottomRow: slots are matched by name to the widgets that exist now, and a
    // button added later would stay unconnected.
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();

    ConnectMacroCenter();
}

void formTYK44Functions_Macro_Edit::BuildBottomRow(QVBoxLayout* outer)
{
    auto* bottom = new QHBoxLayout;
    btnBack = Named<QPushButton>(this, "btnBack");
    SizeFromText(btnBack, 56, 36);
    btnIntervalTime4Loop = Named<QPushButton>(this, "btnIntervalTime4Loop");
    SizeFromText(btnIntervalTime4Loop, 84, 36);
    btnTriggerType = Named<QPushButton>(this, "btnTriggerType");
    SizeFromText(btnTriggerType, 84, 36);
    btnSave = Named<QPushButton>(this, "btnSave");
    SizeFromText(btnSave, 108, 36);
    btnSave->hide();
    bottom->addWidget(btnBack);
    bottom->addStretch();
    bottom->addWidget(btnIntervalTime4Loop);
    bottom->addWidget(btnTriggerType);
    bottom->addWidget(btnSave);
    outer->addLayout(bottom);
}

// The answers are broadcast; the macro list, for one, listens to the modify signal as well. A slot
// must compare mission ids wherever someone else's answer would do harm.
void formTYK44Functions_Macro_Edit::ConnectMacroCenter()
{
    if (CTYK44MacroCenter* c = CTYK44MacroCenter::GetInstance()) {
        using E = formTYK44Functions_Macro_Edit;
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_ModifyTYK44MacroByFID, this,
            &E::slot_NoticeComplete_ModifyTYK44MacroByFID);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_DeleteTYK44MacroStepByFID, this,
            &E::slot_NoticeComplete_DeleteTYK44MacroStepByFID);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroInfoByFID, this,
            &E::slot_NoticeComplete_GetTYK44MacroInfoByFID);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroStepList, this,
            &E::slot_NoticeComplete_GetTYK44MacroStepList);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_AddTYK44MacroStepAppend, this,
            &E::slot_NoticeComplete_AddTYK44MacroStepAppend);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_ModifyTYK44MacroStepDurationTimeByFMacroID, this,
            &E::slot_NoticeComplete_ModifyTYK44MacroStepDurationTimeByFMacroID);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_ModifyTYK44MacroStepIntervalTimeByFMacroID, this,
            &E::slot_NoticeComplete_ModifyTYK44MacroStepIntervalTimeByFMacroID);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_ModifyTYK44MacroStepByFID, this,
            &E::slot_NoticeComplete_ModifyTYK44MacroStepByFID);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_DeleteTYK44MacroStepByFMacroID, this,
            &E::slot_NoticeComplete_ModifyTYK44MacroStepByFID);
    }
}

formTYK44Functions_Macro_Edit::~formTYK44Functions_Macro_Edit() = default;

void formTYK44Functions_Macro_Edit::RetranslateUI()
{
    labelMacroTitle->setText(tr("宏定义"));
    btnAddMacroStep->setToolTip(tr("添加宏步骤"));
    btnRefresh->setToolTip(tr("刷新"));
    btnReset->setToolTip(tr("重置"));
    labelIndex->setText(tr("序号"));
    labelKeys->setText(tr("按键"));
    labelDurationTime->setText(tr("持续时间"));
    labelIntervalTime->setText(tr("间隔时间"));
    btnBack->setText(tr("返回"));
    btnIntervalTime4Loop->setToolTip(tr("循环间隔时间"));
    btnTriggerType->setText(tr("触发类型"));
    btnSave->setText(tr("保存更改"));
    // The macro's own name and loop interval stay on screen across a language change.
    ShowMacro();
}

// The property keeps the plain number because the button's text is formatted;
// on_btnIntervalTime4Loop_clicked reads it back as the dialog's starting value.
void formTYK44Functions_Macro_Edit::ShowMacro()
{
    labelMacroName->setText(QString("- %1").arg(QString::fromStdString(m_shown.stringFMacroName)));
    btnIntervalTime4Loop->setProperty("iFIntervalTime4Loop", m_shown.iFIntervalTime4Loop);
    btnIntervalTime4Loop->setText(MouseKeys::Milliseconds(m_shown.iFIntervalTime4Loop));
}

void formTYK44Functions_Macro_Edit::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CMyWidget::SwitchSkinEvent(skin, language);
    // An id of 0 means no macro has been opened yet, so there are no rows to rebuild.
    if (m_shown.iFID != 0) {
        emit btnRefresh->clicked(false);
    }
}

void formTYK44Functions_Macro_Edit::slot_EditMacro(int fid)
{
    TRACE_SCOPE("formTYK44Functions_Macro_Edit::slot_EditMacro");
    m_navigator->SetPageCount(1);
    m_navigator->SetPage(1, false);
    // Drops the former macro's fields but sets the new id at once, since a refresh or a step back
    // may need it before the record has come.
    m_shown = structTYK44MacroInfo();
    m_shown.iFID = fid;
    // Until the macro itself is read there is no record to write back.
    btnTriggerType->setEnabled(false);
    btnIntervalTime4Loop->setEnabled(false);
    // Each opened macro is compared with its own snapshot, never an earlier one's.
    m_entry = structTYK44MacroInfo();
    m_entrySteps.clear();
    m_entryValid = false;
    m_exitValid = false;
    // The first pair of reads fills the screen with the record and the first page of steps. The
    // second pair is the entry snapshot and takes up to 10000 steps, since a change may lie on any
    // page. Overwriting the four ids makes late answers for a macro opened earlier match nothing.
    CTYK44MacroCenter::GetTYK44MacroInfoByFID(fid, m_idDisplay);
    CTYK44MacroCenter::GetTYK44MacroStepList(fid, 0, kPageSize, m_idStepPage);
    CTYK44MacroCenter::GetTYK44MacroInfoByFID(fid, m_idEntry);
    CTYK44MacroCenter::GetTYK44MacroStepList(fid, 0, 10000, m_idEntrySteps);
}

void formTYK44Functions_Macro_Edit::slot_NoticeComplete_GetTYK44MacroInfoByFID(
    QString missionId, bool ok, structTYK44MacroInfo macro)
{
    // A failed read leaves its part as it was: the two buttons stay disabled, and a snapshot
    // without its record stays invalid, which makes leaving count as a change.
    if (!ok) {
        return;
    }
    if (missionId == m_idDisplay) {
        m_shown = macro;
        ShowMacro();
        btnTriggerType->setEnabled(true);
        btnIntervalTime4Loop->setEnabled(true);
    } else if (missionId == m_idEntry) {
        m_entry = macro;
        m_entryValid = true;
    } else if (missionId == m_idExit) {
        m_exit = macro;
        m_exitValid = true;
    }
}

// Steps are compared by position, so two swapped steps count as a change. Trigger type 1 on entry
// and 2 on exit gives true at the record; with equal records, 3 steps against 4 gives true without
// looking at any step.
bool formTYK44Functions_Macro_Edit::Changed(const structTYK44MacroInfo& a,
    const std::vector<structTYK44MacroStepInfo>& aSteps, const structTYK44MacroInfo& b,
    const std::vector<structTYK44MacroStepInfo>& bSteps)
{
    const auto macroKey = [](const structTYK44MacroInfo& m) {
        // std::tie holds references, so nothing is copied and the tuples must not outlive the
        // records. A field left out here, or in stepKey below, can change without the macro being
        // reported.
        return std::tie(m.stringFID, m.iFID, m.stringFMacroName, m.stringFTrigerType, m.iFTrigerType,
            m.stringFDateTimeCreate, m.stringFDeleted, m.iFDeleted, m.bFlag, m.stringFIntervalTime4Loop,
            m.iFIntervalTime4Loop);
    };
    if (macroKey(a) != macroKey(b) || aSteps.size() != bSteps.size()) {
        return true;
    }
    const auto stepKey = [](const structTYK44MacroStepInfo& s) {
        return std::tie(s.stringFID, s.iFID, s.stringFMacroID, s.iFMacroID, s.stringFIndex, s.iFIndex, s.stringFKey,
            s.vectorKeyCodes, s.stringFDurationTime, s.iFDurationTime, s.stringFIntervalTime, s.iFIntervalTime,
            s.stringFDateTimeCreate, s.stringFDeleted, s.iFDeleted, s.bFlag);
    };
    for (size_t i = 0; i < aSteps.size(); ++i) {
        if (stepKey(aSteps[i]) != stepKey(bSteps[i])) {
            return true;
        }
    }
    return false;
}

void formTYK44Functions_Macro_Edit::slot_NoticeComplete_GetTYK44MacroStepList(
    QString missionId, int total, std::vector<structTYK44MacroStepInfo> steps)
{
    if (missionId == m_idEntrySteps) {
        m_entrySteps = std::move(steps);
        return;
    }
    if (missionId == m_idExitSteps) {
        // This answer starts the comparison. The exit record was asked for first; if it has failed
        // or is not here yet, m_exitValid is still false and the macro is reported.
        m_exitSteps = std::move(steps);
        // Without both snapshots there is nothing sound to compare: report it.
        if (!m_entryValid || !m_exitValid || Changed(m_entry, m_entrySteps, m_exit, m_exitSteps)) {
            emit signal_SetMacroInfo2Mouse(m_shown.iFID);
        }
        return;
    }
    if (missionId != m_idStepPage) {
        return;
    }
    // The total covers all pages, not just the steps in this answer. It is kept for the limit in
    // on_btnAddMacroStep_clicked.
    m_stepTotal = total < 0 ? 0 : total;
    const int pages = (m_stepTotal + kPageSize - 1) / kPageSize;
    m_navigator->SetPageCount(pages);
    m_navigator->setVisible(pages > 1);
    const int p = m_navigator->GetPage();
    // Kept so that a reload after changing a step far down does not throw the user back to the
    // top.
    const int scroll = listWidgetMacroStep->verticalScrollBar()->value();
    listWidgetMacroStep->clear();
    for (size_t i = 0; i < steps.size(); ++i) {
        auto* item = new QListWidgetItem(listWidgetMacroStep);
        auto* row = new formListItemMacroStep(listWidgetMacroStep->viewport());
        row->SetMacroStepInfo(kPageSize * (p - 1) + static_cast<int>(i) + 1, steps[i]);
        item->setSizeHint(QSize(0, row->height()));
        listWidgetMacroStep->setItemWidget(item, row);
    }
    listWidgetMacroStep->verticalScrollBar()->setValue(scroll);
    btnRefresh->setEnabled(true);
    // The add button was disabled when an append was sent. m_stepTotal is fresh again here, so the
    // next append is checked against a current count.
    btnAddMacroStep->setEnabled(true);
}

// Page reads share m_idStepPage, so when pages are turned quickly only the last one asked for
// fills the list.
void formTYK44Functions_Macro_Edit::RequestStepPage(int page)
{
    CTYK44MacroCenter::GetTYK44MacroStepList(m_shown.iFID, (page - 1) * kPageSize, kPageSize, m_idStepPage);
}

// Also the reload behind the step handlers below, which emit this button's signal instead of
// calling RequestStepPage themselves.
void formTYK44Functions_Macro_Edit::on_btnRefresh_clicked()
{
    RequestStepPage(m_navigator->GetPage());
}

void formTYK44Functions_Macro_Edit::slot_currentPageChanged(int page)
{
    RequestStepPage(page);
}

// The result is not looked at, because the reload is also what enables the add button again;
// skipping it after a failed append would leave the button disabled.
void formTYK44Functions_Macro_Edit::slot_NoticeComplete_AddTYK44MacroStepAppend(QString missionId, bool)
{
    if (missionId == m_idAppend) {
        emit btnRefresh->clicked(false);
    }
}

// This delete is not started in this class, so there is no id to compare. The rows are read again
// after a failure too, to show what is stored.
void formTYK44Functions_Macro_Edit::slot_NoticeComplete_DeleteTYK44MacroStepByFID(QString, bool ok)
{
    if (!ok) {
        dialogToast::ShowToast(MouseKeys::MainWindow(), tr("删除失败"), 4, 1500);
    }
    emit btnRefresh->clicked(false);
}

void formTYK44Functions_Macro_Edit::slot_NoticeComplete_ModifyTYK44MacroStepDurationTimeByFMacroID(QString, bool)
{
    emit btnRefresh->clicked(false);
}

void formTYK44Functions_Macro_Edit::slot_NoticeComplete_ModifyTYK44MacroStepIntervalTimeByFMacroID(QString, bool)
{
    emit btnRefresh->clicked(false);
}

void formTYK44Functions_Macro_Edit::slot_NoticeComplete_ModifyTYK44MacroStepByFID(QString, bool)
{
    emit btnRefresh->clicked(false);
}

void formTYK44Functions_Macro_Edit::slot_NoticeComplete_DeleteTYK44MacroStepByFMacroID(QString, bool)
{
    emit btnRefresh->clicked(false);
}

// Nothing to redraw: the trigger type and loop interval are put into m_shown before the write is
// sent. The macro list hears the same signal and shows the toast when a write fails.
void formTYK44Functions_Macro_Edit::slot_NoticeComplete_ModifyTYK44MacroByFID(QString, bool) { }

void formTYK44Functions_Macro_Edit::on_btnAddMacroStep_clicked()
{
    if (m_stepTotal >= kPageSize) {
        dialogToast::ShowToast(MouseKeys::MainWindow(), tr("宏步骤最大不能超过25步"), 4, 1500);
        return;
    }
    structTYK44MacroStepInfo step;
    step.iFDurationTime = 200;
    step.iFIntervalTime = 100;
    CTYK44MacroCenter::AddTYK44MacroStepAppend(m_shown.iFID, step, m_idAppend);
    // One append at a time: a second click before the reload would be checked against the old
    // m_stepTotal and could go past the limit.
    btnAddMacroStep->setEnabled(false);
}

void formTYK44Functions_Macro_Edit::on_btnTriggerType_clicked()
{
    int type = m_shown.iFTrigerType;
    // The dialog takes the present type and changes it in place; any result but 1 leaves the macro
    // as it is.
    if (dialogTriggerModeSelect::ShowTriggerModeSelect(MouseKeys::MainWindow(), type) != 1) {
        return;
    }
    m_shown.iFTrigerType = type;
    // The record carries the type as number and as text, and Changed compares both, so they are
    // set together.
    m_shown.stringFTrigerType = std::to_string(type);
    CTYK44MacroCenter::ModifyTYK44MacroByFID(m_shown.iFID, m_shown, m_idModify);
}

void formTYK44Functions_Macro_Edit::on_btnIntervalTime4Loop_clicked()
{
    // The loop interval can be changed for trigger types 2 and 3 alone; type 1, for example, ends
    // here with the toast.
    if (m_shown.iFTrigerType != 2 && m_shown.iFTrigerType != 3) {
        dialogToast::ShowToast(MouseKeys::MainWindow(), tr("当前触发类型不支持修改循环间隔时间"), 4, 1500);
        return;
    }
    int value = btnIntervalTime4Loop->property("iFIntervalTime4Loop").toInt();
    bool all = false;
    if (dialogTimeModify::ShowTimeModify(MouseKeys::MainWindow(), value, all, 2) != 1) {
        return;
    }
    m_shown.iFIntervalTime4Loop = value;
    m_shown.stringFIntervalTime4Loop = std::to_string(value);
    // Renews the button's property along with its text, so opening the dialog again before the
    // write is answered starts from the new value.
    ShowMacro();
    CTYK44MacroCenter::ModifyTYK44MacroByFID(m_shown.iFID, m_shown, m_idModify);
}

void formTYK44Functions_Macro_Edit::on_btnReset_clicked()
{
    if (dialogMsgBox::MsgBox(
            MouseKeys::MainWindow(), tr("确定删除所有宏步骤吗？"), tr("提示"), 1, 4, QString(), -100, 0, 0)
        == 1) {
        // The rows stay on screen until the answer arrives and the page is read again.
        CTYK44MacroCenter::DeleteTYK44MacroStepByFMacroID(m_shown.iFID, m_idDeleteAll);
    }
}

void formTYK44Functions_Macro_Edit::on_btnBack_clicked()
{
    // Keeps the record of an earlier exit from being taken for this one's. The record is asked for
    // before the steps because the steps' answer starts the comparison. The list is shown without
    // waiting for either, so the comparison may run while the editor is hidden.
    m_exitValid = false;
    CTYK44MacroCenter::GetTYK44MacroInfoByFID(m_shown.iFID, m_idExit);
    CTYK44MacroCenter::GetTYK44MacroStepList(m_shown.iFID, 0, 10000, m_idExitSteps);
    emit signal_BackToMacroList();
}
