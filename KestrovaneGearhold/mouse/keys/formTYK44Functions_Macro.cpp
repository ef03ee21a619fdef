/*
 * Shows the stored macros a page at a time and swaps to a step editor inside the same stack. The
 * answer to an add, delete or modify makes the list ask CTYK44MacroCenter for its current page
 * again, so rows are built from list answers alone. RequestPage keeps the id of the latest list
 * request, and answers with another id are dropped. A row's edit signal passes through the list to
 * the container, which opens the macro in the editor and passes the editor's upload signal on.
 */
#include "formTYK44Functions_Macro.h"

#include "MouseKeysCommon.h"
#include "PageNavigator.h"
#include "TYK44MacroCenter.h"
#include "TraceLog.h"
#include "dialogInputBox.h"
#include "dialogToast.h"
#include "formListItemMacro.h"
#include "formTYK44Functions_Macro_Edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

using MouseKeys::Named;

formTYK44Functions_Macro_List::formTYK44Functions_Macro_List(QWidget* parent)
    : CMyWidget(parent)
{
    TRACE_SCOPE("formTYK44Functions_Macro_List::formTYK44Functions_Macro_List");
    setObjectName("formTYK44Functions_Macro_List");
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    vlDeviceShow = new QVBoxLayout;
    vlDeviceShow->setObjectName("vlDeviceShow");
    outer->addLayout(vlDeviceShow, 1);
    auto* column = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    labelFunctionName = Named<QLabel>(this, "labelFunctionName");
    btnAddMacro = Named<QPushButton>(this, "btnAddMacro");
    btnRefresh = Named<QPushButton>(this, "btnRefresh");
    for (QPushButton* b : { btnAddMacro, btnRefresh }) {
        b->setFixedSize(30, 30);
        b->setFlat(true);
    }
    head->addWidget(labelFunctionName);
    head->addStretch();
    head->addWidget(btnAddMacro);
    head->addWidget(btnRefresh);
    column->addLayout(head);
    widgetMacroList = Named<QWidget>(this, "widgetMacroList");
    auto* listLayout = new QVBoxLayout(widgetMacroList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listWidgetMacro = Named<QListWidget>(widgetMacroList, "listWidgetMacro");
    listWidgetMacro->setMinimumWidth(260);
    listLayout->addWidget(listWidgetMacro);
    column->addWidget(widgetMacroList, 1);
    auto* horizontalLayoutPageNavigator = new QHBoxLayout;
    m_navigator = new PageNavigator(2, this);
    m_navigator->SetPageCount(1);
    m_navigator->SetPage(1, false);
    connect(
        m_navigator, &PageNavigator::currentPageChanged, this, &formTYK44Functions_Macro_List::slot_currentPageChanged);
    horizontalLayoutPageNavigator->addStretch();
    horizontalLayoutPageNavigator->addWidget(m_navigator);
    horizontalLayoutPageNavigator->addStretch();
    m_navigator->hide();
    column->addLayout(horizontalLayoutPageNavigator);
    labelTips = Named<QLabel>(this, "labelTips");
    labelTips->setAlignment(Qt::AlignCenter);
    column->addWidget(labelTips);
    outer->addLayout(column, 1);
    // Binds the on_..._clicked slots by object name, so both buttons must exist under their names
    // before this call.
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();

    if (CTYK44MacroCenter* centre = CTYK44MacroCenter::GetInstance()) {
        connect(centre, &CTYK44MacroCenter::signal_NoticeComplete_AddTYK44Macro, this,
            &formTYK44Functions_Macro_List::slot_NoticeComplete_AddTYK44Macro);
        connect(centre, &CTYK44MacroCenter::signal_NoticeComplete_DeleteTYK44MacroByFID, this,
            &formTYK44Functions_Macro_List::slot_NoticeComplete_DeleteTYK44MacroByFID);
        connect(centre, &CTYK44MacroCenter::signal_NoticeComplete_ModifyTYK44MacroByFID, this,
            &formTYK44Functions_Macro_List::slot_NoticeComplete_ModifyTYK44MacroByFID);
        connect(centre, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroList, this,
            &formTYK44Functions_Macro_List::slot_NoticeComplete_GetTYK44MacroList);
    }
    RequestPage(1);
    // Set last, so that the RetranslateUI call above sends no request of its own; from here on a
    // language change reloads the rows too.
    m_built = true;
}

formTYK44Functions_Macro_List::~formTYK44Functions_Macro_List() = default;

void formTYK44Functions_Macro_List::RetranslateUI()
{
    labelFunctionName->setText(tr("宏列表"));
    btnAddMacro->setToolTip(tr("添加宏"));
    btnRefresh->setToolTip(tr("刷新"));
    labelTips->setText(tr("绑定宏请去按键页面"));
    if (m_built) {
        // Emitting the signal runs on_btnRefresh_clicked even while the button is disabled, which
        // click() would not.
        emit btnRefresh->clicked(false);
    }
}

void formTYK44Functions_Macro_List::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CMyWidget::SwitchSkinEvent(skin, language);
    // A changed skin builds the rows again; the first one (at polish) has
    // nothing to rebuild: the rows asked for at construction are on their way.
    if (m_skinApplied) {
        emit btnRefresh->clicked(false);
    }
    m_skinApplied = true;
}

// Pages count from 1 and offsets from 0: page 3 asks for 8 macros from (3 - 1) * 8 = 16. A newer
// request overwrites m_listMission, which turns the answer to the older one stale.
void formTYK44Functions_Macro_List::RequestPage(int page)
{
    m_requestedPage = page;
    CTYK44MacroCenter::GetTYK44MacroList((page - 1) * kPageSize, kPageSize, m_listMission);
}

void formTYK44Functions_Macro_List::on_btnRefresh_clicked()
{
    btnRefresh->setEnabled(false);
    RequestPage(m_navigator->GetPage());
}

void formTYK44Functions_Macro_List::slot_currentPageChanged(int page)
{
    RequestPage(page);
}

void formTYK44Functions_Macro_List::slot_NoticeComplete_GetTYK44MacroList(
    QString missionId, int total, std::vector<structTYK44MacroInfo> macros)
{
    // Without this check, quick paging could fill the list with the rows of a page the user has
    // already left.
    if (missionId != m_listMission) {
        return;
    }
    // Rounds up: 9 macros give (9 + 7) / 8 = 2 pages, 8 give 1, and none gives 0, which hides the
    // navigator.
    const int pages = total <= 0 ? 0 : (total + kPageSize - 1) / kPageSize;
    m_navigator->SetPageCount(pages);
    m_navigator->setVisible(pages > 1);
    // A changed page count sends the navigator back to page 1: keep the user on
    // the page the rows came from, or on the last one when that page is gone.
    const int p = qBound(1, m_requestedPage, qMax(pages, 1));
    m_navigator->SetPage(p, false);
    // Reached, for example, when the ninth macro is deleted while page 2 is open: one page remains
    // and p becomes 1. This answer belongs to the page that is gone, so page 1 is asked for, and a
    // disabled refresh button stays so until that answer comes.
    if (p != m_requestedPage) {
        RequestPage(p);
        return;
    }
    // Clearing the list loses the scroll position, so it is put back after the rebuild; the bar
    // limits it to its new range when fewer rows remain.
    const int scroll = listWidgetMacro->verticalScrollBar()->value();
    listWidgetMacro->setUpdatesEnabled(false);
    listWidgetMacro->clear();
    for (size_t i = 0; i < macros.size(); ++i) {
        auto* item = new QListWidgetItem(listWidgetMacro);
        // Built where it is shown: a styled row moved to another parent is styled again.
        auto* row = new formListItemMacro(listWidgetMacro->viewport());
        connect(row, &formListItemMacro::signal_EditMacro, this, &formTYK44Functions_Macro_List::signal_EditMacro);
        row->SetMacroInfo((p - 1) * kPageSize + static_cast<int>(i) + 1, macros[i]);
        // The list takes a row's height from the item, not from the widget laid over it.
        item->setSizeHint(QSize(0, row->height()));
        listWidgetMacro->setItemWidget(item, row);
    }
    listWidgetMacro->setUpdatesEnabled(true);
    listWidgetMacro->verticalScrollBar()->setValue(scroll);
    btnRefresh->setEnabled(true);
}

void formTYK44Functions_Macro_List::on_btnAddMacro_clicked()
{
    TRACE_SCOPE("formTYK44Functions_Macro_List::on_btnAddMacro_clicked");
    // The suggested name ends in the current millisecond padded to three digits, so 7 gives 007.
    // It can repeat.
    const QString name = tr("新建宏%1").arg(QString("%1").arg(QTime::currentTime().msec(), 3, 10, QChar('0')));
    const QString text
        = dialogInputBox::InputBox(MouseKeys::MainWindow(), tr("请输入宏的名字"), tr("添加宏"), name, 4, 0, 0, 0);
    if (text.isEmpty()) {
        return;
    }
    QString mission;
    // The id is not kept: the add handler reloads the list whichever add was answered.
    CTYK44MacroCenter::AddTYK44Macro(text, mission, 0, 1);
}

// Common end of add, delete and modify. The list is read again after a failure too, so it shows
// what is stored. The text is translated here at run time; callers wrap the literal in QT_TR_NOOP
// so the translation tools find it.
void formTYK44Functions_Macro_List::Reloaded(bool ok, const char* failure)
{
    if (!ok) {
        dialogToast::ShowToast(MouseKeys::MainWindow(), tr(failure), 4, 1500);
    }
    emit btnRefresh->clicked(false);
}

void formTYK44Functions_Macro_List::slot_NoticeComplete_AddTYK44Macro(QString, bool ok)
{
    Reloaded(ok, QT_TR_NOOP("添加失败"));
}

void formTYK44Functions_Macro_List::slot_NoticeComplete_DeleteTYK44MacroByFID(QString, bool ok)
{
    Reloaded(ok, QT_TR_NOOP("删除失败"));
}

// Ids are not compared, so trigger type and loop interval changes made in the editor also reload
// the list behind it.
void formTYK44Functions_Macro_List::slot_NoticeComplete_ModifyTYK44MacroByFID(QString, bool ok)
{
    Reloaded(ok, QT_TR_NOOP("修改失败"));
}

formTYK44Functions_Macro::formTYK44Functions_Macro(QWidget* parent)
    : CMyWidget(parent)
{
    TRACE_SCOPE("formTYK44Functions_Macro::formTYK44Functions_Macro");
    setObjectName("formTYK44Functions_Macro");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stackedWidgetMacro = Named<QStackedWidget>(this, "stackedWidgetMacro");
    outer->addWidget(stackedWidgetMacro);
    // The pages are built inside the stack, so each is styled once, not again
    // when it moves in.
    m_list = new formTYK44Functions_Macro_List(stackedWidgetMacro);
    stackedWidgetMacro->addWidget(m_list);
    connect(m_list, &formTYK44Functions_Macro_List::signal_EditMacro, this, &formTYK44Functions_Macro::slot_EditMacro);
    stackedWidgetMacro->setCurrentIndex(0);
}

formTYK44Functions_Macro::~formTYK44Functions_Macro() = default;

// The pointer is kept, so the editor is connected only once; connecting again on each edit would
// repeat the upload signal.
formTYK44Functions_Macro_Edit* formTYK44Functions_Macro::EditPage()
{
    if (m_edit == nullptr) {
        m_edit = new formTYK44Functions_Macro_Edit(stackedWidgetMacro);
        stackedWidgetMacro->addWidget(m_edit);
        connect(m_edit, &formTYK44Functions_Macro_Edit::signal_BackToMacroList, this,
            &formTYK44Functions_Macro::slot_BackToMacroList);
        // Can fire when the list is already back on screen, because the editor decides on the
        // upload only once its exit reads are answered.
        connect(m_edit, &formTYK44Functions_Macro_Edit::signal_SetMacroInfo2Mouse, this,
            &formTYK44Functions_Macro::signal_SetMacroInfo2Mouse);
    }
    return m_edit;
}

void formTYK44Functions_Macro::slot_EditMacro(int fid)
{
    formTYK44Functions_Macro_Edit* edit = EditPage();
    stackedWidgetMacro->setCurrentWidget(edit);
    edit->slot_EditMacro(fid);
}

void formTYK44Functions_Macro::slot_BackToMacroList()
{
    // Index 0 is the list, as the constructor adds it first. The editor keeps its state until the
    // next slot_EditMacro.
    stackedWidgetMacro->setCurrentIndex(0);
}
