// The macro list, editor, step rows, navigator, key selection dialog and the
// trigger-mode and time dialogs, offscreen with the modal seam against a real
// macro database served by the macro centre.
#include "CSkinSwitcher.h"
#include "Globals.h"
#include "MouseKeysTestEnv.h"
#include "PageNavigator.h"
#include "TYK44MacroCenter.h"
#include "TYK44MacroSQLite.h"
#include "dialogKeySelect.h"
#include "dialogTimeModify.h"
#include "dialogTriggerModeSelect.h"
#include "formKeySelectPages.h"
#include "formListItemMacro.h"
#include "formListItemMacroStep.h"
#include "formTYK44Functions_Key.h"
#include "formTYK44Functions_Macro.h"
#include "formTYK44Functions_Macro_Edit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>

#include <algorithm>
#include <cmath>

namespace {

// Drives the macro pages and their dialogs the way a user does: a test fills the macro database,
// shows a page, waits for its rows, clicks widgets and then checks labels, stored macros or
// emitted signals. Dialogs, input boxes, message boxes and toasts are answered by handlers set
// through CModalSeam, so a handler has to be in place before the click that opens the box. Rows
// and stored values arrive some time after the click that asks for them, which is why these checks
// poll with WaitFor. The class adds nothing to its base except the suite's name.
class MacroPages : public MouseKeysTest { };

// Gives null when the item has no widget of this type, as can happen while the list is being
// rebuilt. A polling condition therefore tests the pointer first or relies on a state in which the
// rows exist.
formListItemMacro* Row(QListWidget* list, int i)
{
    return qobject_cast<formListItemMacro*>(list->itemWidget(list->item(i)));
}

// The same lookup for the editor's step rows. The pointer is good until the next reload, because a
// stored change replaces the row widgets; fetch it again after each change.
formListItemMacroStep* StepRow(QListWidget* list, int i)
{
    return qobject_cast<formListItemMacroStep*>(list->itemWidget(list->item(i)));
}

// The mouse's answer carrying key maps of six buttons, five bytes each.
struct_set_vendor_defined_JsonInfo KeyMapReplyOf(const std::vector<std::array<uint8_t, 30>>& maps)
{
    struct_set_vendor_defined_JsonInfo info;
    // One entry per map, in the order given. The order matters to a caller that passes two maps,
    // since the page lets the later one win.
    for (const auto& m : maps) {
        struct_tlv_JsonInfo tlv;
        tlv.arrayData[0] = 0x49;
        // 32 equals the 30 map bytes plus the two bytes in front of them.
        tlv.arrayData[1] = 32;
        // The map starts behind those two bytes, so button b begins at 2 + 5 * b: button 2 at byte
        // 12.
        std::copy(m.begin(), m.end(), tlv.arrayData.begin() + 2);
        info.vector_tlv.push_back(tlv);
    }
    return info;
}

// Joins index and name as "297:macro 4", so one comparison checks numbering, order and names
// together. An empty list gives an empty result, but each item present must already have its row
// widget.
QStringList RowTexts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << Row(list, i)->IndexLabel()->text() + ":" + Row(list, i)->NameLabel()->text();
    }
    return out;
}

} // namespace

// Checks the navigator alone, without a list: first the text it shows for a page count and a
// current page, then what clicks and typed numbers do and when currentPageChanged is emitted.
TEST_F(MacroPages, NavigatorShowsPagesAndMovesOnClicksAndEnter)
{
    PageNavigator nav(2, nullptr);
    EXPECT_EQ(nav.BlockSize(), 3);
    struct Case {
        int count, current;
        const char* shown;
    };
    // Up to nine pages are all shown. Beyond that nine numbers remain: three at each end and three
    // around the current page. With 20 pages, page 10 gives 1-3, 9-11 and 18-20. Near an end the
    // middle block joins the end block: page 5 gives 1-6, page 16 gives 15-20. In the last case
    // the gap stands for page 4 alone.
    const Case cases[] = {
        { 1, 1, "[1]" },
        { 9, 4, "1 2 3 [4] 5 6 7 8 9" },
        { 20, 1, "[1] 2 3 4 5 6 ... 18 19 20" },
        { 20, 5, "1 2 3 4 [5] 6 ... 18 19 20" },
        { 20, 10, "1 2 3 ... 9 [10] 11 ... 18 19 20" },
        { 20, 16, "1 2 3 ... 15 [16] 17 18 19 20" },
        { 20, 20, "1 2 3 ... 15 16 17 18 19 [20]" },
        { 10, 6, "1 2 3 ... 5 [6] 7 8 9 10" },
    };
    for (const auto& c : cases) {
        nav.SetPageCount(c.count);
        // The count goes first, since the page has to lie within it. False moves the page without
        // emitting the signal, as the spy confirms further down.
        nav.SetPage(c.current, false);
        EXPECT_EQ(nav.ShownText().toStdString(), c.shown) << c.count << " " << c.current;
    }
    QSignalSpy spy(&nav, &PageNavigator::currentPageChanged);
    // The last case left ten pages with page 6 current. A different count takes the navigator back
    // to page 1, again without a signal.
    nav.SetPageCount(20);
    EXPECT_EQ(nav.GetPage(), 1);
    nav.SetPage(10, false);
    QTest::mouseClick(nav.NextLabel(), Qt::LeftButton);
    // Exactly one signal, from the click: neither the new count nor the silent move to page 10 was
    // reported. Taking it out empties the spy for the checks that follow.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 11);
    EXPECT_EQ(nav.ShownText(), "1 2 3 ... 10 [11] 12 ... 18 19 20");
    // Same count: the page stays; a click on the current page emits nothing but clears the field.
    nav.SetPageCount(20);
    EXPECT_EQ(nav.GetPage(), 11);
    nav.PageEdit()->setText("3");
    // PageLabel counts the numbers and skips the gaps. The labels are 1 2 3 10 11 12 18 19 20, so
    // index 4 is 11.
    QTest::mouseClick(nav.PageLabel(4), Qt::LeftButton); // shows 11
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(nav.PageEdit()->text().isEmpty());
    // Typed pages: 99 is accepted while typing and clamps, 999 is not.
    QTest::keyClicks(nav.PageEdit(), "999");
    EXPECT_EQ(nav.PageEdit()->text(), "99");
    QTest::keyClick(nav.PageEdit(), Qt::Key_Return);
    EXPECT_EQ(nav.GetPage(), 20);
    nav.PageEdit()->clear();
    // Enter on an empty field goes to page 1. Together with the move to 20 that makes the two
    // signals counted next.
    QTest::keyClick(nav.PageEdit(), Qt::Key_Enter);
    EXPECT_EQ(nav.GetPage(), 1);
    EXPECT_EQ(spy.count(), 2);
    // Page count 1: "<" and ">" clamp and emit nothing.
    nav.SetPageCount(1);
    QTest::mouseClick(nav.PreviousLabel(), Qt::LeftButton);
    QTest::mouseClick(nav.NextLabel(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 2);
}

// Follows one list through paging, rename, delete, add and edit. The steps build on each other:
// the rows and totals expected at each point depend on what the earlier steps left in the
// database.
TEST_F(MacroPages, ListPagesRenamesDeletesAndAddsAmongHundredsOfMacros)
{
    AddMacros(300);
    formTYK44Functions_Macro page;
    page.resize(888, 600); // as large as in the window
    ASSERT_TRUE(Shown(&page));
    auto* list = page.ListPage();
    // Eight rows fill a page, so 300 macros need 38 pages: 37 full ones hold 296 and the last
    // holds four. The newest macro comes first, which puts macro 300 in row 1.
    ASSERT_TRUE(WaitFor([&] { return list->List()->count() == 8; }));
    EXPECT_FALSE(list->Navigator()->isHidden());
    EXPECT_EQ(list->Navigator()->PageCount(), 38);
    EXPECT_EQ(RowTexts(list->List()).first(), "1:macro 300");
    EXPECT_EQ(RowTexts(list->List()).last(), "8:macro 293");

    // The current page's number stands out from the others, also once it moves
    // (pages 1 2 3 ... 36 37 38, then 1 2 3 ... 33 34 35 36 37 38).
    PageNavigator* nav = list->Navigator();
    // Takes the palette colour of the label at index i, so the highlight can be compared without
    // fixing a particular colour.
    const auto colour = [nav](int i) { return nav->PageLabel(i)->palette().color(QPalette::WindowText); };
    EXPECT_NE(colour(0), colour(1));
    EXPECT_EQ(colour(1), colour(8));
    // Index 8 is the last of the nine numbers, page 38.
    ClickCentre(nav->PageLabel(8));
    ASSERT_TRUE(WaitFor([&] { return list->List()->count() == 4; }));
    EXPECT_EQ(RowTexts(list->List()), (QStringList { "297:macro 4", "298:macro 3", "299:macro 2", "300:macro 1" }));
    EXPECT_EQ(nav->PageLabel(8)->text(), "38");
    EXPECT_EQ(colour(0), colour(1));
    EXPECT_NE(colour(8), colour(7));

    // Rename the oldest; a cancelled box queues nothing.
    int inputs = 0;
    // The first call returns a null string, which stands for Cancel, and the second a name. The
    // same handler thus serves both renames, and the default text must still be the old name the
    // second time.
    CModalSeam::SetInputBoxHandler([&](const structInputBoxRequest& r) {
        ++inputs;
        EXPECT_EQ(r.title, "宏重命名");
        EXPECT_EQ(r.defaultText, "macro 1");
        return inputs == 1 ? QString() : QString("第一个宏");
    });
    Row(list->List(), 3)->OnMenuRename();
    Row(list->List(), 3)->OnMenuRename();
    // The row is tested for null before its label is read, since the rename reloads the list and
    // the row may be gone for a moment.
    ASSERT_TRUE(
        WaitFor([&] { return Row(list->List(), 3) && Row(list->List(), 3)->NameLabel()->text() == "第一个宏"; }));
    EXPECT_EQ(list->Navigator()->GetPage(), 38);

    // Renaming to a live name fails and says so.
    QStringList toasts;
    CModalSeam::SetToastHandler([&](const structToastRequest& r) { toasts << r.text; });
    // The name differs from the existing "macro 2" in case alone, so the check for duplicates has
    // to ignore case.
    CModalSeam::SetInputBoxHandler([](const structInputBoxRequest&) { return QString("MACRO 2"); });
    Row(list->List(), 3)->OnMenuRename();
    ASSERT_TRUE(WaitFor([&] { return toasts == QStringList { "修改失败" }; }));

    // Delete: No keeps it, Yes removes it; the emptied rows move up.
    int answer = 0;
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest& r) {
        EXPECT_EQ(r.content, "确定删除 [ macro 4 ] 吗？");
        return answer;
    });
    Row(list->List(), 0)->OnMenuDelete();
    // Nothing happens after No, so there is no state to poll for. The pause gives a wrongly
    // started delete time to show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(Macros().size(), 300u);
    answer = 1;
    Row(list->List(), 0)->OnMenuDelete();
    ASSERT_TRUE(WaitFor([&] { return list->List()->count() == 3; }));
    EXPECT_EQ(Macros().size(), 299u);
    // The numbering belongs to the position, not to the macro: macro 3 takes over 297 from the
    // deleted macro 4.
    EXPECT_EQ(RowTexts(list->List()).first(), "297:macro 3");

    // Add: the new macro opens a new first page row once the list is back on page 1.
    CModalSeam::SetInputBoxHandler([](const structInputBoxRequest& r) {
        EXPECT_TRUE(r.defaultText.startsWith("新建宏"));
        EXPECT_EQ(r.defaultText.size(), 6);
        return QString("fresh");
    });
    ClickCentre(list->AddButton());
    // True reports the move, which makes the list load page 1. The add alone would leave it on the
    // last page.
    list->Navigator()->SetPage(1, true);
    ASSERT_TRUE(
        WaitFor([&] { return !RowTexts(list->List()).isEmpty() && RowTexts(list->List()).first() == "1:fresh"; }));
    EXPECT_EQ(Macros().size(), 300u);

    // Edit, chosen in the row's menu, switches to the editor before it loads.
    QSignalSpy edits(list, &formTYK44Functions_Macro_List::signal_EditMacro);
    QStringList entries;
    // The menu runs its own event loop, so the click that opens it returns only after the menu has
    // closed. The timer has to be set beforehand to read the entries and choose one from inside
    // that loop.
    QTimer::singleShot(100, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            entries << a->text();
        }
        // Clicks the first entry, Edit, at its place in the menu, so the choice takes the same way
        // as a user's.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().value(0)).center());
    });
    ClickCentre(Row(list->List(), 0)->MenuButton());
    EXPECT_EQ(entries, (QStringList { "编辑", "删除", "重命名" }));
    // Index 1 of the stack is the editor and index 0 the list. This is checked without waiting,
    // because the switch must not depend on the macro being loaded.
    EXPECT_EQ(page.Stack()->currentIndex(), 1);
    ASSERT_EQ(edits.count(), 1);
}

// Follows the editor from adding steps to leaving it. The point is signal_SetMacroInfo2Mouse: it
// comes once after a visit that changed the macro, and not at all when the macro ends as it began.
TEST_F(MacroPages, EditorRecordsStepsAndReportsOnlyRealChanges)
{
    AddMacros(2);
    const auto macros = Macros();
    // Macros come newest first, so index 0 is macro 2 and index 1 is macro 1.
    const int second = macros[0].iFID;
    const int first = macros[1].iFID;
    formTYK44Functions_Macro page;
    page.resize(888, 600); // as large as in the window
    ASSERT_TRUE(Shown(&page));
    QSignalSpy changed(&page, &formTYK44Functions_Macro::signal_SetMacroInfo2Mouse);
    auto* edit = page.EditPage();
    // Emits the list's signal directly, in place of opening the row's menu and choosing Edit.
    page.ListPage()->signal_EditMacro(first);
    ASSERT_TRUE(WaitFor([&] { return edit->NameLabel()->text() == "- macro 1"; }));

    // Two steps appended; the second waits for the first's reload.
    ClickCentre(edit->AddStepButton());
    // The button is off from the click until the reloaded rows are in. The next click has to wait
    // for it, as a click on a disabled button does nothing.
    EXPECT_FALSE(edit->AddStepButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 1 && edit->AddStepButton()->isEnabled(); }));
    ClickCentre(edit->AddStepButton());
    ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 2; }));
    // A new step has no keys, a duration of 200 ms and an interval of 100 ms. The interval matters
    // again at the end, where it is restored.
    EXPECT_EQ(StepRow(edit->List(), 0)->KeysButton()->text(), "点击修改按键");
    EXPECT_EQ(StepRow(edit->List(), 0)->DurationButton()->text(), "200MS");
    EXPECT_EQ(StepRow(edit->List(), 1)->IntervalButton()->text(), "100MS");

    // Keys chosen in the key dialog's basic page with real clicks: Shift, then 1.
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        EXPECT_TRUE(dialog);
        EXPECT_TRUE(dialog->BasicTab()->isHidden());
        EXPECT_TRUE(dialog->MacroTab()->isHidden());
        // Virtual key codes for Shift and the digit 1. The order of the presses is the order in
        // which they are stored, "16|49".
        for (int code : { 16, 49 }) {
            QAbstractButton* key = dialog->BasicPage()->KeyOf(code);
            key->setFocus();
            QTest::keyClick(key, Qt::Key_Space);
        }
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    // A QPointer turns null when the row is destroyed, which shows that the list was rebuilt and
    // that the new label is not read from the old row.
    const QPointer<formListItemMacroStep> keysRow = StepRow(edit->List(), 0);
    ClickCentre(keysRow->KeysButton());
    ASSERT_TRUE(WaitFor([&] { return Steps(first).size() == 2 && Steps(first)[0].stringFKey == "16|49"; }));
    // The stored change reloads the rows.
    ASSERT_TRUE(WaitFor([&] { return !keysRow && StepRow(edit->List(), 0)->KeysButton()->text() == "Shift + 1"; }));

    // Duration of every step through the time dialog with apply-to-all.
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogTimeModify*>(d);
        dialog->TimeEdit()->setText("350");
        ClickCentre(dialog->ApplyToAll());
        EXPECT_TRUE(dialog->ApplyToAll()->isChecked());
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    ClickCentre(StepRow(edit->List(), 1)->DurationButton());
    ASSERT_TRUE(
        WaitFor([&] { return Steps(first)[0].iFDurationTime == 350 && Steps(first)[1].iFDurationTime == 350; }));

    // Leaving after the changes reports the macro once.
    ClickCentre(edit->BackButton());
    EXPECT_EQ(page.Stack()->currentIndex(), 0);
    // Keys and durations were changed during this visit, yet one signal carries the macro's id. It
    // may come after the page has switched, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return changed.count() == 1; }));
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), first);

    // Another macro opened and left untouched: compared with its own snapshot, nothing.
    page.ListPage()->signal_EditMacro(second);
    ASSERT_TRUE(WaitFor([&] { return edit->NameLabel()->text() == "- macro 2"; }));
    // Macro 2 has no steps, so there is no row count to wait for. The pause lets its loading
    // finish before the editor is left.
    QTest::qWait(50);
    ClickCentre(edit->BackButton());
    // The report is not immediate, so its absence can be judged only after some time has passed.
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 0);

    // Changed and changed back: nothing either.
    page.ListPage()->signal_EditMacro(first);
    ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 2 && edit->NameLabel()->text() == "- macro 1"; }));
    QTest::qWait(50);
    // Read by the handler through a reference: the same handler enters 999 the first time and,
    // once this is changed, 100.
    int value = 999;
    CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogTimeModify*>(d);
        dialog->TimeEdit()->setText(QString::number(value));
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    ClickCentre(StepRow(edit->List(), 0)->IntervalButton());
    ASSERT_TRUE(WaitFor([&] { return Steps(first)[0].iFIntervalTime == 999; }));
    // The list is built again after a change: press the row of the new list, not one being taken down.
    ASSERT_TRUE(WaitFor([&] {
        const auto* button = StepRow(edit->List(), 0)->IntervalButton();
        return button->text() == "999MS" && button->isVisible();
    }));
    // 100 is the interval the step started with, so the macro is back to what it was when the
    // editor opened it.
    value = 100;
    ClickCentre(StepRow(edit->List(), 0)->IntervalButton());
    ASSERT_TRUE(WaitFor([&] { return Steps(first)[0].iFIntervalTime == 100; }));
    ClickCentre(edit->BackButton());
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 0);
}

// Opens a macro that already has the largest number of steps, then changes its trigger mode and
// loop interval and removes all steps.
TEST_F(MacroPages, EditorTriggerLoopLimitAndDeleteAll)
{
    AddMacros(1, 25);
    const int id = Macros()[0].iFID;
    formTYK44Functions_Macro page;
    page.resize(888, 600); // as large as in the window
    ASSERT_TRUE(Shown(&page));
    auto* edit = page.EditPage();
    QStringList toasts;
    CModalSeam::SetToastHandler([&](const structToastRequest& r) { toasts << r.text; });
    page.ListPage()->signal_EditMacro(id);
    // The trigger mode cannot be changed until the macro has been loaded, so the button is still
    // off right after the editor opens.
    EXPECT_FALSE(edit->TriggerButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 25 && edit->StepTotal() == 25; }));
    ASSERT_TRUE(WaitFor([&] { return edit->TriggerButton()->isEnabled(); }));
    // All 25 steps stand on one page, so the navigator has nothing to offer even at the limit.
    EXPECT_TRUE(edit->Navigator()->isHidden());
    // The limit is checked before anything is stored: the toast is there as soon as the click
    // returns.
    ClickCentre(edit->AddStepButton());
    EXPECT_EQ(toasts, QStringList { "宏步骤最大不能超过25步" });
    // The macro still has trigger type 0, for which the loop interval is refused. The choice of
    // type 2 below has to come first for the time dialog to open.
    ClickCentre(edit->LoopButton());
    EXPECT_EQ(toasts.last(), "当前触发类型不支持修改循环间隔时间");

    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogTriggerModeSelect*>(d);
        EXPECT_TRUE(dialog->Button(0)->isChecked());
        // Choosing a mode also closes the dialog, so no OK click follows and the result can be
        // returned at once.
        ClickCentre(dialog->Button(2));
        return dialog->result();
    });
    ClickCentre(edit->TriggerButton());
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogTimeModify*>(d);
        // The loop interval belongs to the macro as a whole, so there is nothing to apply to all
        // steps and the row is hidden.
        EXPECT_TRUE(dialog->ApplyToAllRow()->isHidden());
        dialog->TimeEdit()->setText("300");
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    ClickCentre(edit->LoopButton());
    // The button shows the new value at once, while the database follows later and is polled
    // below.
    EXPECT_EQ(edit->LoopButton()->text(), "300MS");
    std::string error;
    structTYK44MacroInfo stored;
    // The result and the error text of the query are left aside. A read that comes too early
    // merely fails the comparison and is repeated.
    ASSERT_TRUE(WaitFor([&] {
        CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroInfoByFID(id, stored, error, 5000);
        return stored.iFTrigerType == 2 && stored.iFIntervalTime4Loop == 300;
    }));

    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return 1; });
    ClickCentre(edit->ResetButton());
    ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 0 && edit->StepTotal() == 0; }));
    EXPECT_TRUE(edit->Navigator()->isHidden());
}

// Takes the dialog's three kinds in turn: 0 for keyboard and mouse keys, 1 for media keys, 2 for
// macros. Each kind has its own rules for what may be selected together.
TEST_F(MacroPages, KeyDialogPagesFollowTheirRules)
{
    AddMacros(10);
    dialogKeySelect dialog(nullptr);
    // Two keys are the most that fit. With 65 and 66 preselected the other keys are off, and
    // releasing one turns them on again.
    dialog.Prepare(0, { 65, 66 }, 0);
    ASSERT_TRUE(Shown(&dialog));
    auto* basic = dialog.BasicPage();
    EXPECT_TRUE(basic->KeyOf(65)->isChecked());
    EXPECT_TRUE(basic->KeyOf(66)->isChecked());
    EXPECT_FALSE(basic->KeyOf(67)->isEnabled());
    ClickCentre(basic->KeyOf(65));
    EXPECT_EQ(basic->SelectedKeys(), std::vector<int> { 66 });
    EXPECT_TRUE(basic->KeyOf(67)->isEnabled());
    // A key selected again goes to the end, so the result keeps the order of the clicks: 66, then
    // 65.
    ClickCentre(basic->KeyOf(65));
    EXPECT_EQ(basic->SelectedKeys(), (std::vector<int> { 66, 65 }));
    ClickCentre(basic->KeyOf(2)); // a mouse button clears the keyboard keys
    EXPECT_EQ(basic->SelectedKeys(), std::vector<int> { 2 });
    EXPECT_FALSE(basic->KeyOf(65)->isChecked());
    EXPECT_TRUE(basic->KeyOf(67)->isEnabled());
    ClickCentre(basic->KeyOf(2)); // clicking it again keeps it
    EXPECT_EQ(basic->SelectedKeys(), std::vector<int> { 2 });
    // Mouse buttons replace each other, and a keyboard key in turn replaces the mouse button. The
    // two sorts are never selected together here.
    ClickCentre(basic->KeyOf(1));
    EXPECT_EQ(basic->SelectedKeys(), std::vector<int> { 1 });
    ClickCentre(basic->KeyOf(65));
    EXPECT_EQ(basic->SelectedKeys(), std::vector<int> { 65 });
    EXPECT_FALSE(basic->KeyOf(1)->isChecked());
    ClickCentre(dialog.ResetButton());
    EXPECT_TRUE(basic->SelectedKeys().empty());

    // A code no key carries (the Back button's) survives Reset and OK.
    basic->SetSelectedKeys({ 5 });
    ClickCentre(dialog.ResetButton());
    ClickCentre(dialog.OkButton());
    EXPECT_EQ(dialog.KeyKind(), 0);
    EXPECT_EQ(dialog.Result(), std::vector<int> { 5 });

    // Media keys: one at a time; the disabled one cannot be chosen.
    dialogKeySelect media(nullptr);
    media.Prepare(1, { 175 }, 0);
    ASSERT_TRUE(Shown(&media));
    EXPECT_TRUE(media.FunctionTab()->isHidden());
    // The preselected kind decides which page is in front, even though the tab for it is hidden.
    EXPECT_EQ(media.Stack()->currentIndex(), 1);
    // 173 takes the place of the preselected 175 and is not added to it.
    ClickCentre(media.FunctionPage()->KeyOf(173));
    EXPECT_EQ(media.FunctionPage()->SelectedKeys(), std::vector<int> { 173 });
    EXPECT_FALSE(media.FunctionPage()->SongSpeed()->isEnabled());
    ClickCentre(media.ResetButton());
    EXPECT_TRUE(media.FunctionPage()->SelectedKeys().empty());
    EXPECT_FALSE(media.FunctionPage()->KeyOf(173)->isChecked());

    // Macros: nine a page, the tenth on page 2, the preselection kept.
    dialogKeySelect macros(nullptr);
    // The preselected id must come back from OK unchanged, because turning the pages of the list
    // is not a choice.
    macros.Prepare(2, { 4242 }, 0);
    ASSERT_TRUE(Shown(&macros));
    auto* mp = macros.MacroPage();
    ASSERT_TRUE(WaitFor([&] { return mp->List()->count() == 9; }));
    EXPECT_FALSE(mp->Navigator()->isHidden());
    EXPECT_TRUE(mp->JumpButton()->isHidden());
    mp->Navigator()->SetPage(2, true);
    ASSERT_TRUE(WaitFor([&] { return mp->List()->count() == 1; }));
    auto* row = qobject_cast<formListItemMacroMini*>(mp->List()->itemWidget(mp->List()->item(0)));
    ASSERT_TRUE(row);
    // The row carries its overall number, 10, not its place on the page, though this small form of
    // the row hides the label and the menu button.
    EXPECT_EQ(row->IndexLabel()->text(), "10");
    EXPECT_TRUE(row->IndexLabel()->isHidden());
    EXPECT_TRUE(row->MenuButton()->isHidden());
    ClickCentre(macros.OkButton());
    EXPECT_EQ(macros.Result(), std::vector<int> { 4242 });
    // Calls the click slot directly. The oldest macro is last in the order, so the one row on page
    // 2 belongs to the last entry of Macros().
    mp->on_listWidgetMacro_itemClicked(mp->List()->item(0));
    EXPECT_EQ(mp->SelectedKeys(), std::vector<int> { Macros().back().iFID });
}

// Checks what the dialogs hand back to the caller: 0 for Cancel, 1 for OK and 2 for the jump to
// the macro page, together with what becomes of the variables passed in.
TEST_F(MacroPages, KeyDialogWithoutMacrosOffersTheJumpAndDialogsLeaveValuesOnCancel)
{
    int kind = 2;
    std::vector<int> codes { 7 };
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        // The jump is offered only once it is known that there are no macros, so the button may
        // appear a moment after the dialog.
        EXPECT_TRUE(WaitFor([&] { return !dialog->MacroPage()->JumpButton()->isHidden(); }));
        EXPECT_TRUE(dialog->MacroPage()->Navigator()->isHidden());
        ClickCentre(dialog->MacroPage()->JumpButton());
        return dialog->result();
    });
    EXPECT_EQ(dialogKeySelect::ShowKeySelect(nullptr, kind, codes, 0), 2);
    EXPECT_EQ(kind, 2);
    // The jump returns 2 and empties the codes, so the caller must not treat the 7 it passed in as
    // still selected.
    EXPECT_TRUE(codes.empty());

    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        // Rejecting gives 0, and the variables passed in must keep their values: type 2, time 1234
        // and the flag set.
        d->reject();
        return d->result();
    });
    int type = 2;
    EXPECT_EQ(dialogTriggerModeSelect::ShowTriggerModeSelect(nullptr, type), 0);
    EXPECT_EQ(type, 2);
    int value = 1234;
    bool all = true;
    EXPECT_EQ(dialogTimeModify::ShowTimeModify(nullptr, value, all, 0), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_TRUE(all);
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogTimeModify*>(d);
        dialog->TimeEdit()->clear();
        // keyClicks goes through the field's input limit, unlike setText in a validator's eyes:
        // four digits are taken and "56" is dropped.
        QTest::keyClicks(dialog->TimeEdit(), "123456");
        EXPECT_EQ(dialog->TimeEdit()->text(), "1234");
        dialog->TimeEdit()->clear();
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    EXPECT_EQ(dialogTimeModify::ShowTimeModify(nullptr, value, all, 2), 1);
    // An empty field accepted with OK counts as 0. It does not keep the earlier 1234.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(all);
}

// Starts with two full pages of eight, so that one macro more opens a third page and one less
// closes it again.
TEST_F(MacroPages, ListStaysOnItsPageOrFallsBackWhenThePageIsGone)
{
    AddMacros(16);
    formTYK44Functions_Macro page;
    page.resize(888, 600); // as large as in the window
    ASSERT_TRUE(Shown(&page));
    auto* list = page.ListPage();
    ASSERT_TRUE(WaitFor([&] { return list->List()->count() == 8; }));
    list->Navigator()->SetPage(2, true);
    // Row 9 is macro 8, since macros 16 to 9 fill the first page. value(0) gives an empty string
    // while the list is empty, so polling needs no extra check.
    ASSERT_TRUE(WaitFor([&] { return RowTexts(list->List()).value(0) == "9:macro 8"; }));
    // A new macro opens a third page: the list stays on page 2, its rows move down by one.
    CModalSeam::SetInputBoxHandler([](const structInputBoxRequest&) { return QString("new"); });
    ClickCentre(list->AddButton());
    // The label changes from macro 8 to macro 9, which proves the reload. The page is then read,
    // because a changed page count alone would send the navigator to page 1.
    ASSERT_TRUE(WaitFor([&] { return RowTexts(list->List()).value(0) == "9:macro 9"; }));
    EXPECT_EQ(list->Navigator()->GetPage(), 2);
    EXPECT_EQ(list->Navigator()->PageCount(), 3);
    // Page 3 holds the oldest macro alone; deleting it takes the list to page 2.
    list->Navigator()->SetPage(3, true);
    ASSERT_TRUE(WaitFor([&] { return RowTexts(list->List()) == QStringList { "17:macro 1" }; }));
    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return 1; });
    Row(list->List(), 0)->OnMenuDelete();
    // Sixteen macros are left, two full pages again. Both conditions are needed, as the page count
    // and the rows may not change at the same moment.
    ASSERT_TRUE(WaitFor([&] { return list->Navigator()->PageCount() == 2 && list->List()->count() == 8; }));
    EXPECT_EQ(list->Navigator()->GetPage(), 2);
    EXPECT_EQ(RowTexts(list->List()).last(), "16:macro 2");
}

// Feeds the key page with hand-made replies in place of a mouse, then checks the labels, the
// remembered key codes, the left-click count and which buttons may be changed.
TEST_F(MacroPages, KeyPageDecodesRepliesAndGuardsTheLastLeftClick)
{
    formTYK44Functions_Key page(nullptr, 10);
    ASSERT_TRUE(Shown(&page));
    const auto reply = KeyMapReplyOf;
    std::array<uint8_t, 30> first {};
    std::array<uint8_t, 30> second {};
    for (int b = 0; b < 6; ++b) {
        // 0xFF in the first of a button's five bytes means that nothing is assigned: button 5
        // keeps it and its restore button stays off.
        first[5 * b] = 0xFF;
        second[5 * b] = 0xFF;
    }
    // Forward reported as Back, middle as a plain key; the second entry wins for the right button.
    first[20] = 4;
    first[21] = 8;
    first[10] = 0;
    first[11] = 0x04;
    first[5] = 4;
    first[6] = 4;
    second = first;
    second[5] = 4;
    second[6] = 1;
    // Both maps are in one reply. They differ at the right button, 4/4 in the first and 4/1 in the
    // second, and the label must show the left click of the second.
    page.slot_NoticeComplete_set_vendor_defined(QString(), reply({ first, second }), true);
    EXPECT_EQ(page.ModifyButton(4)->text(), "后退键");
    EXPECT_EQ(page.KeyCodes(4), std::vector<int> { 5 });
    EXPECT_EQ(page.ModifyButton(2)->text(), "a");
    EXPECT_EQ(page.ModifyButton(1)->text(), "鼠标左键");
    EXPECT_TRUE(page.RestoreButton(1)->isEnabled());
    EXPECT_FALSE(page.RestoreButton(5)->isEnabled());
    // The left button with nothing assigned still counts as a left click, and the reassigned right
    // button is the second.
    EXPECT_EQ(page.CountLeftClickKeys(), 2);

    // An unknown type keeps the label and the selection but takes the bytes.
    std::array<uint8_t, 30> odd = second;
    // Alters the type byte of button 2 and leaves its code, so the old label "a" cannot come from
    // a fresh decoding alone.
    odd[10] = 0x20;
    page.slot_NoticeComplete_set_vendor_defined(QString(), reply({ odd }), true);
    EXPECT_EQ(page.ModifyButton(2)->text(), "a");
    EXPECT_EQ(page.Assignment(2)[0], 0x20);

    // The right button is a left click, but the left button still counts: it may change.
    int dialogs = 0;
    CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
        ++dialogs;
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        EXPECT_EQ(dialog->BasicPage()->SelectedKeys(), std::vector<int> { 1 });
        ClickCentre(dialog->CloseButton());
        return dialog->result();
    });
    ClickCentre(page.ModifyButton(1));
    EXPECT_EQ(dialogs, 1);
    // A cancelled dialog leaves the remembered selection as it was.
    EXPECT_EQ(page.KeyCodes(1), std::vector<int> { 1 });
    QStringList toasts;
    CModalSeam::SetToastHandler([&](const structToastRequest& r) { toasts << r.text; });
    // The left button is refused with a toast although two buttons give a left click at this
    // point.
    ClickCentre(page.ModifyButton(0));
    EXPECT_EQ(toasts, QStringList { "鼠标左键不支持修改" });
    // A reset in another mode, or answered No, does nothing.
    int asked = 0;
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest&) {
        ++asked;
        return 0;
    });
    // Mode 4 does not get as far as the question, while mode 3 asks and then stops at the answer
    // No.
    page.on_btnReset_clicked(4);
    EXPECT_EQ(asked, 0);
    page.on_btnReset_clicked(3);
    EXPECT_EQ(asked, 1);
}

// The macro editor's icons name what they do when the pointer rests on them,
// and the key dialog's macro list names its refresh icon, in the interface's
// language.
TEST_F(MacroPages, IconsTellWhatTheyDoOnHover)
{
    AddMacros(1, 2);
    const int id = Macros()[0].iFID;
    // Hides the earlier tip and waits until it is gone, as its text would otherwise be taken for
    // the new one. If no tip appears in time the result is an empty string, which fails the
    // comparison.
    const auto tipOf = [](QWidget* icon) {
        QToolTip::hideText();
        WaitFor([] { return !QToolTip::isVisible(); }, 3000);
        icon->window()->activateWindow(); // tips show in the active window
        EXPECT_TRUE(QTest::qWaitForWindowActive(icon->window()));
        QTest::mouseMove(icon, icon->rect().center());
        WaitFor([] { return QToolTip::isVisible(); }, 3000);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Not removed explicitly: QTranslator takes itself off the application when it is destroyed at
    // the end of the test.
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    // Language 0 runs without a translator and shows the Chinese source texts. The page is built
    // after the translator is installed, so its texts are translated from the start.
    for (int language : { 0, 1 }) {
        if (language == 1) {
            QCoreApplication::installTranslator(&english);
        }
        formTYK44Functions_Macro page;
        page.resize(888, 600); // as large as in the window
        ASSERT_TRUE(Shown(&page));
        auto* edit = page.EditPage();
        page.ListPage()->signal_EditMacro(id);
        ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 2; }));
        const QStringList want = language == 0 ? QStringList { "添加宏步骤", "刷新", "重置" }
                                               : QStringList { "Add step", "Refresh", "Reset" };
        QStringList tips;
        for (const char* name : { "btnAddMacroStep", "btnRefresh", "btnReset" }) {
            tips << tipOf(edit->findChild<QPushButton*>(name));
        }
        EXPECT_EQ(tips, want) << language;

        QString listTip;
        // The dialog is read and not worked to an end, so 0, Cancel, is returned and the caller's
        // values do not matter.
        CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
            auto* dialog = qobject_cast<dialogKeySelect*>(d);
            ClickCentre(dialog->findChild<QRadioButton*>("radioButtonMacroKey"));
            QPushButton* refresh = dialog->MacroPage()->RefreshButton();
            EXPECT_TRUE(WaitFor([&] { return refresh->isEnabled(); })); // the list has arrived
            listTip = refresh->toolTip();
            return 0;
        });
        int kind = 0;
        std::vector<int> codes;
        dialogKeySelect::ShowKeySelect(nullptr, kind, codes, 0);
        // The dialog's refresh icon must bear the same text as the editor's, the second entry of
        // the list.
        EXPECT_EQ(listTip, want[1]) << language;
    }
    QToolTip::hideText();
}

// Every box of a macro step sits on one line, centred under the heading of
// its column, in both languages.
TEST_F(MacroPages, StepRowsLineUpUnderTheirHeadings)
{
    AddMacros(1, 3);
    const int id = Macros()[0].iFID;
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    for (int language : { 0, 1 }) {
        SCOPED_TRACE(language);
        if (language == 1) {
            QCoreApplication::installTranslator(&english);
        }
        formTYK44Functions_Macro page;
        page.resize(888, 600); // as large as in the window
        ASSERT_TRUE(Shown(&page));
        auto* edit = page.EditPage();
        page.ListPage()->signal_EditMacro(id);
        ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 3; }));
        // Direct children only: the headings sit on the editor itself, and the search must not go
        // down into the rows.
        const auto heading
            = [edit](const char* name) { return edit->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly); };
        // Centres are converted to the page's coordinates, because headings and boxes have
        // different parents and their own positions cannot be compared.
        const auto centreX = [&page](QWidget* w) { return w->mapTo(&page, w->rect().center()).x(); };
        const auto centreY = [&page](QWidget* w) { return w->mapTo(&page, w->rect().center()).y(); };
        for (int i = 0; i < 3; ++i) {
            formListItemMacroStep* row = StepRow(edit->List(), i);
            const std::pair<const char*, QWidget*> columns[]
                = { { "labelIndex", row->IndexLabel() }, { "labelKeys", row->KeysButton() },
                      { "labelDurationTime", row->DurationButton() }, { "labelIntervalTime", row->IntervalButton() } };
            for (const auto& [name, box] : columns) {
                ASSERT_NE(heading(name), nullptr) << name;
                // Two pixels of play allow for rounding when widths are halved. The vertical check
                // below has no such play.
                EXPECT_LE(std::abs(centreX(heading(name)) - centreX(box)), 2) << name << " row " << i;
                EXPECT_EQ(centreY(box), centreY(row->KeysButton())) << name << " row " << i;
                // Whole, not squeezed by its neighbours.
                EXPECT_GE(box->width(), box->sizeHint().width()) << name << " row " << i;
            }
            EXPECT_EQ(centreY(row->DeleteButton()), centreY(row->KeysButton()));
        }
        // Removed before the next page is built, and so that later tests find the source texts
        // again.
        QCoreApplication::removeTranslator(&english);
    }
}

// The key dialog names its two groups of keys for what they hold, whole, in
// both languages.
TEST_F(MacroPages, KeyDialogGroupsAreNamedForWhatTheyHold)
{
    QTranslator english;
    ASSERT_TRUE(english.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    // Indexed by language, Chinese first, with the text of label_2 before that of label_3.
    const std::pair<const char*, const char*> names[] = { { "字母、数字与符号键", "功能、编辑与修饰键" },
        { "Letters, digits and symbols", "Function, editing and modifier keys" } };
    for (int language : { 0, 1 }) {
        if (language == 1) {
            QCoreApplication::installTranslator(&english);
        }
        dialogKeySelect dialog(nullptr);
        dialog.Prepare(0, {}, 0);
        ASSERT_TRUE(Shown(&dialog));
        auto* common = dialog.BasicPage()->findChild<QLabel*>("label_2");
        auto* advanced = dialog.BasicPage()->findChild<QLabel*>("label_3");
        ASSERT_TRUE(common && advanced);
        EXPECT_EQ(common->text(), QString::fromUtf8(names[language].first));
        EXPECT_EQ(advanced->text(), QString::fromUtf8(names[language].second));
        for (QLabel* label : { common, advanced }) {
            // Compares the label's width with the width of its text in its own font, so a longer
            // translation that would be cut off fails.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << language;
        }
        QCoreApplication::removeTranslator(&english);
    }
}

// A step without keys asks for them in a light box with black text in either
// skin, and the text is readable on it.
TEST_F(MacroPages, EmptyKeyBoxIsLightWithBlackTextInEverySkin)
{
    AddMacros(1);
    const int id = Macros()[0].iFID;
    std::string error;
    // A default step has no keys, which is the state whose box is examined.
    ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::AddTYK44MacroStepAppend(id, structTYK44MacroStepInfo(), error, 5000))
        << error;
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted, green
    // most. Black gives 0 and white gives 1.
    const auto luminance = [](QRgb c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    for (int skin : { 1, 0 }) {
        SCOPED_TRACE(skin);
        UseSkin(skin, 0);
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
        formTYK44Functions_Macro page;
        page.resize(888, 600); // as large as in the window
        ASSERT_TRUE(Shown(&page));
        auto* edit = page.EditPage();
        page.ListPage()->signal_EditMacro(id);
        ASSERT_TRUE(WaitFor([&] { return edit->List()->count() == 1; }));
        QPushButton* keys = StepRow(edit->List(), 0)->KeysButton();
        ASSERT_EQ(keys->text(), "点击修改按键");
        // Grabs the button as it is drawn, so the check covers the background picture and the
        // style sheet together. The saved copy is for looking at; the checks use the image in
        // memory.
        const QImage image = keys->grab().toImage();
        QDir().mkpath(KG_SCREEN_DIR);
        image.save(QString("%1/emptykey.%2.png").arg(KG_SCREEN_DIR, skin == 1 ? "black" : "white"));
        // The box beside the centred text, and the text's most distinct pixel.
        const double box = luminance(image.pixel(8, image.height() / 2));
        // Starts at the box's own luminance and moves to whichever pixel lies farthest from it. If
        // no text were drawn it would stay equal to the box and the check for darker text would
        // fail.
        double text = box;
        // The middle half of the height and a margin of eight pixels keep the border out of the
        // search: a height of 40 gives rows 10 to 29.
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            for (int x = 8; x < image.width() - 8; ++x) {
                const double l = luminance(image.pixel(x, y));
                text = std::abs(l - box) > std::abs(text - box) ? l : text;
            }
        }
        EXPECT_GT(box, 0.6);
        EXPECT_LT(text, box);
        // WCAG contrast ratio, where 4.5 is the minimum for normal text. Black on a box of 0.6
        // gives 0.65 / 0.05 = 13.
        EXPECT_GE((std::max(box, text) + 0.05) / (std::min(box, text) + 0.05), 4.5);
    }
    // The application outlives the test, so a style sheet left on it would carry over into later
    // ones.
    qApp->setStyleSheet(QString());
}

// The texts the step rows and the key page show, in both languages and skins:
// times as "%1MS", keys by their unshifted names (named keys in the interface's
// language, letters small), the key boxes' own style sheets.
TEST_F(MacroPages, StepRowAndKeyPageShowTheirTexts)
{
    struct Keys {
        std::vector<int32_t> virtualKeys; // as a macro step keeps them
        std::array<uint8_t, 3> keyMap; // as the mouse reports a button: kind, two codes
        const char* chinese;
        const char* english;
    };
    // Each entry gives one key in two codings, Windows virtual keys and USB HID usages: A is 0x41
    // and 0x04. Kind 0 carries up to two plain keys, as in Esc with Caps Lock. Kind 5 carries a
    // modifier first, so 5, 1, 0x04 reads Ctrl + a.
    const Keys keys[] = {
        { { 0x41 }, { 0, 0x04, 0 }, "a", "a" },
        { { 0x31 }, { 0, 0x1E, 0 }, "1", "1" },
        { { 0x1B }, { 0, 0x29, 0 }, "Esc", "Esc" },
        { { 0x21 }, { 0, 0x4B, 0 }, "上翻页", "Page Up" },
        { { 0xA0 }, { 0, 0xE1, 0 }, "左Shift", "Left Shift" },
        { { 0x11, 0x41 }, { 5, 1, 0x04 }, "Ctrl + a", "Ctrl + a" },
        { { 0x1B, 0x14 }, { 0, 0x29, 0x39 }, "Esc + 大写锁定", "Esc + Caps Lock" },
    };
    struct Times {
        int duration, interval;
        const char* durationText;
        const char* intervalText;
    };
    // 0 and 9999 are the ends of what the time dialog's four digits can hold.
    const Times times[] = { { 200, 100, "200MS", "100MS" }, { 0, 9999, "0MS", "9999MS" } };
    // Indexed by skin, then language: 0 is white or Chinese, 1 is black or English.
    const char* const folders[2][2]
        = { { "skin_white_zh_cn", "skin_white_en_us" }, { "skin_black_zh_cn", "skin_black_en_us" } };
    for (int language : { 0, 1 }) {
        QTranslator translator;
        // Unlike the tests above, Chinese is loaded from a translation file here too, because the
        // key names are checked in both languages.
        ASSERT_TRUE(
            translator.load(QString(KG_PROGRAM_DIR) + (language == 0 ? "/Language-ZH-CN.qm" : "/Language-EN-US.qm")));
        QCoreApplication::installTranslator(&translator);
        for (int skin : { 0, 1 }) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", skin " << skin);
            UseSkin(skin, language);
            const QString folder = folders[skin][language];
            // The look of a box that has keys: white text on its own picture. A step without keys
            // uses another picture and black text, so the two states cannot be mixed up.
            const std::string filled
                = ("border-image: url(:/Pictures/" + folder + "/bg.btn100.png);color: white;").toStdString();

            // One row is reused for all values, so each call must replace what the previous one
            // left, including the style sheet.
            formListItemMacroStep row;
            for (const Times& t : times) {
                structTYK44MacroStepInfo step;
                step.iFDurationTime = t.duration;
                step.iFIntervalTime = t.interval;
                row.SetMacroStepInfo(1, step);
                EXPECT_EQ(row.DurationButton()->text().toStdString(), t.durationText);
                EXPECT_EQ(row.IntervalButton()->text().toStdString(), t.intervalText);
            }
            row.SetMacroStepInfo(1, structTYK44MacroStepInfo());
            EXPECT_EQ(row.KeysButton()->text().toStdString(), language == 0 ? "点击修改按键" : "Click to set keys");
            EXPECT_EQ(row.KeysButton()->styleSheet().toStdString(),
                ("border-image: url(:/Pictures/" + folder + "/bg.btn099.png);color: black;").toStdString());

            formTYK44Functions_Key page(nullptr, 10);
            for (const Keys& k : keys) {
                const std::string name = language == 0 ? k.chinese : k.english;
                structTYK44MacroStepInfo step;
                step.vectorKeyCodes = k.virtualKeys;
                row.SetMacroStepInfo(1, step);
                EXPECT_EQ(row.KeysButton()->text().toStdString(), name);
                EXPECT_EQ(row.KeysButton()->styleSheet().toStdString(), filled);

                // The key page's right button, as the mouse reports it.
                std::array<uint8_t, 30> map {};
                for (int b = 0; b < 6; ++b) {
                    map[5 * b] = 0xFF;
                }
                // Puts the three bytes at offset 5, the right button, and leaves the other five
                // buttons unassigned.
                std::copy(k.keyMap.begin(), k.keyMap.end(), map.begin() + 5);
                page.slot_NoticeComplete_set_vendor_defined(QString(), KeyMapReplyOf({ map }), true);
                EXPECT_EQ(page.ModifyButton(1)->text().toStdString(), name);
                EXPECT_EQ(page.ModifyButton(1)->styleSheet().toStdString(), filled);
            }
        }
        QCoreApplication::removeTranslator(&translator);
    }
}
