// The key page and the macro upload through the real main window, the real
// libPointerwire.so and the simulated mouse: every kind of key on every button
// reaches the mouse's key map and reads back; a macro recorded in the editor is
// bound, uploaded in 55-byte chunks and reassembled byte for byte.
#include "CSkinSwitcher.h"
#include "DevsimClient.h"
#include "DllPointerwireQT.h"
#include "IniAccess.h"
#include "MouseKeysTestEnv.h"
#include "PageNavigator.h"
#include "SimulatedMouseSuite.h"
#include "TYK44AccessCenter.h"
#include "TYK44KeyMap.h"
#include "TYK44MacroSQLite.h"
#include "Tyk44MouseWiring.h"
#include "XvfbServer.h"
#include "dialogKeySelect.h"
#include "dialogMain.h"
#include "dialogTriggerModeSelect.h"
#include "formKeySelectPages.h"
#include "formListItemMacroStep.h"
#include "formTYK44.h"
#include "formTYK44Functions_Key.h"
#include "formTYK44Functions_Macro.h"
#include "formTYK44Functions_Macro_Edit.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The mouse page as the root form will hold it: the key page and the macro pages.
class formKeysHost : public QWidget {
public:
    explicit formKeysHost(QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        key = new formTYK44Functions_Key(this, 50);
        macro = new formTYK44Functions_Macro(this);
        row->addWidget(key);
        row->addWidget(macro);
        connect(macro, &formTYK44Functions_Macro::signal_SetMacroInfo2Mouse, key,
            &formTYK44Functions_Key::slot_SetMacroInfo2Mouse);
    }
    formTYK44Functions_Key* key;
    formTYK44Functions_Macro* macro;
};

std::string Hex(const TYK44KeyAssignment& a)
{
    return QByteArray(reinterpret_cast<const char*>(a.data()), 5).toHex().toStdString();
}

class KeyPageSim : public MouseKeysTest {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(s_mouse.Start("mousekeys")); }
    static void TearDownTestSuite() { s_mouse.Stop(); }
    void SetUp() override
    {
        MouseKeysTest::SetUp();
        RegisterTyk44Wiring();
        dialogMain::RegisterPageFactory(2, [this](QWidget* parent) { return m_host = new formKeysHost(parent); });
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { m_toasts << r.text; });
    }
    void TearDown() override
    {
        dialogMain::RegisterPageFactory(2, nullptr);
        MouseKeysTest::TearDown();
    }
    // The simulated mouse's key map: 30 bytes in hex.
    static std::string SimKeyMap()
    {
        const std::string r = s_mouse.sim->Control("mouse record 48");
        return r.size() > 3 ? r.substr(3) : r;
    }
    static std::string SimButton(int b) { return SimKeyMap().substr(10 * b, 10); }
    // The real mouse page's function switcher and its key and macro pages.
    struct structMousePages {
        formTYK44Functions* functions = nullptr;
        formTYK44Functions_Key* keys = nullptr;
        formTYK44Functions_Macro* macros = nullptr;
    };
    // Shows the main window and presses the mouse button once the mouse is there.
    static void ShowMousePage(dialogMain& w)
    {
        w.show();
        ASSERT_TRUE(WaitFor([&] { return CTyk44MouseWiring::Of(&w)->Shown() && w.Page(2); }, 15000));
        ClickCentre(w.NavButton(enumStackedWidgetPage_TYK44));
    }
    // Shows the main window and waits for the mouse page (all null when it never comes).
    static structMousePages ShownMousePages(dialogMain& w)
    {
        structMousePages p;
        w.show();
        if (!WaitFor([&] { return CTyk44MouseWiring::Of(&w)->Shown(); }, 15000)) {
            return p;
        }
        ClickCentre(w.NavButton(enumStackedWidgetPage_TYK44));
        if (auto* root = qobject_cast<formTYK44*>(w.Page(enumStackedWidgetPage_TYK44))) {
            p.functions = root->Functions();
            p.keys = qobject_cast<formTYK44Functions_Key*>(p.functions->Pages()->widget(eiTYK44FunctionsPage_Key));
            p.macros
                = qobject_cast<formTYK44Functions_Macro*>(p.functions->Pages()->widget(eiTYK44FunctionsPage_Macro));
        }
        return p;
    }

    static inline SimulatedMouseSuite s_mouse;
    formKeysHost* m_host = nullptr;
    QStringList m_toasts;
};

// The function-key tab is laid out with no width and never seen: no person
// can press it, so the tests that reach the media keys switch to it by code.
void OpenFunctionTab(dialogKeySelect* dialog)
{
    dialog->FunctionTab()->click();
}

// Answers the key dialog: Reset, the tab of `kind`, then the keys clicked.
CModalSeam::ExecHandler ChooseKeys(int kind, std::vector<int> codes)
{
    return [kind, codes](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        EXPECT_TRUE(dialog);
        ClickCentre(dialog->ResetButton());
        if (kind == 1) {
            OpenFunctionTab(dialog);
        } else {
            ClickCentre(dialog->BasicTab());
        }
        for (int c : codes) {
            QAbstractButton* key = kind == 1 ? dialog->FunctionPage()->KeyOf(c) : dialog->BasicPage()->KeyOf(c);
            EXPECT_TRUE(key) << c;
            if (key != nullptr && !key->isEnabled()) {
                // A key shut off by the ones chosen takes the press and does nothing.
                QTest::mouseClick(key, Qt::LeftButton);
                continue;
            }
            ClickCentre(key);
        }
        ClickCentre(dialog->OkButton());
        return dialog->result();
    };
}

// Answers the key dialog with the stored macro `id` from its macro page.
CModalSeam::ExecHandler ChooseMacro(int id)
{
    return [id](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        ClickCentre(dialog->MacroTab());
        dialog->MacroPage()->SetSelectedKeys({ id });
        ClickCentre(dialog->OkButton());
        return dialog->result();
    };
}

// The key-map entry of a macro in the button's own slot, tap, as hex.
std::string MacroEntryHex(int b)
{
    return "10" + QByteArray(1, char(formTYK44Functions_Key::MacroSlotOf(b))).toHex().toStdString() + "010000";
}

} // namespace

TEST_F(KeyPageSim, EveryKindOfKeyOnEveryButtonReachesTheMouseAndReadsBack)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(1)->text() == "鼠标右键"; }, 15000));

    struct Choice {
        int kind;
        std::vector<int> codes;
        const char* bytes;
        const char* label;
    };
    const Choice choices[] = {
        { 0, { 65, 66 }, "0004050000", "a + b" },
        { 0, { 17, 65 }, "0501040000", "Ctrl + a" },
        { 0, { 91, 112 }, "05083a0000", "Left Windows + F1" },
        { 0, { 16, 18, 67 }, "0506000000", "Shift + Alt" },
        { 0, { 4 }, "0404000000", "鼠标中键" },
        { 0, { 2 }, "0402000000", "鼠标右键" },
        { 1, { 175 }, "02e9000000", "Volume Up" },
        { 1, { 44 }, "02b2000000", "Print Screen" },
        { 0, {}, "ff00000000", nullptr },
    };
    for (int b = 1; b < 6; ++b) {
        for (const auto& c : choices) {
            CModalSeam::SetExecHandler(ChooseKeys(c.kind, c.codes));
            ClickCentre(page->ModifyButton(b));
            ASSERT_TRUE(WaitFor([&] { return SimButton(b) == c.bytes; })) << b << " " << c.bytes << " " << SimKeyMap();
            // The read that follows shows it on the page.
            ASSERT_TRUE(WaitFor([&] { return Hex(page->Assignment(b)) == c.bytes; })) << b << " " << c.bytes;
            if (c.label) {
                ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(b)->text() == QString::fromUtf8(c.label); }))
                    << page->ModifyButton(b)->text().toStdString() << " / " << c.label;
            }
        }
        EXPECT_FALSE(page->RestoreButton(b)->isEnabled());
    }
    EXPECT_EQ(SimKeyMap(),
        std::string(60, '0').replace(0, 60, "ff00000000ff00000000ff00000000ff00000000ff00000000ff00000000"));

    // Back and Forward as the mouse reports them survive the dialog's OK unchanged.
    for (const auto& side : { std::make_pair(3, TYK44KeyAssignment { 4, 8, 0, 0, 0 }),
             std::make_pair(4, TYK44KeyAssignment { 4, 16, 0, 0, 0 }) }) {
        const auto frame = CTYK44KeyMap::WriteFrame(side.first + 1, side.second);
        QString mission;
        CTYK44AccessCenter::set_vendor_defined(mission, static_cast<uint8_t>(frame.size()), frame.data(), 0);
        ClickCentre(page->RefreshButton());
        ASSERT_TRUE(WaitFor([&] { return page->Assignment(side.first) == side.second; }));
        EXPECT_EQ(page->ModifyButton(side.first)->text(), side.first == 3 ? "后退键" : "前进键");
        CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
            auto* dialog = qobject_cast<dialogKeySelect*>(d);
            ClickCentre(dialog->OkButton());
            return dialog->result();
        });
        ClickCentre(page->ModifyButton(side.first));
        QTest::qWait(300);
        EXPECT_EQ(SimButton(side.first), Hex(side.second));
        EXPECT_EQ(page->Assignment(side.first), side.second);
    }

    // Reset all: the mouse's defaults everywhere.
    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest& r) {
        EXPECT_EQ(r.content, "确定重置按键吗？");
        return 1;
    });
    page->on_btnReset_clicked(2);
    QTest::qWait(100);
    EXPECT_NE(SimButton(3), "ff00000000");
    page->on_btnReset_clicked(3);
    ASSERT_TRUE(WaitFor([&] { return SimKeyMap() == "ff00000000ff00000000ff00000000ff00000000ff00000000ff00000000"; }));
    // The left button keeps its own function and cannot be changed.
    ClickCentre(page->ModifyButton(0));
    EXPECT_EQ(m_toasts.last(), "鼠标左键不支持修改");
}

TEST_F(KeyPageSim, KeysOutsideTheTablesAreNamedByTheUsersLayout)
{
    XvfbServer xvfb;
    QString error;
    ASSERT_TRUE(xvfb.Start(error)) << error.toStdString();
    DisplayScope scope(xvfb.Display());
    ASSERT_TRUE(xvfb.Run("setxkbmap", { "de" }, error)) << error.toStdString();

    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(1)->text() == "鼠标右键"; }, 15000));

    // The mouse's middle button holds the two keys of an ISO keyboard that a US
    // one lacks: beside Enter and beside the left Shift.
    const TYK44KeyAssignment iso { 0, 0x32, 0x64, 0, 0 };
    const auto frame = CTYK44KeyMap::WriteFrame(3, iso);
    QString mission;
    CTYK44AccessCenter::set_vendor_defined(mission, static_cast<uint8_t>(frame.size()), frame.data(), 0);
    QTest::mouseClick(page->RefreshButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return page->Assignment(2) == iso; }));
    EXPECT_TRUE(WaitFor([&] { return page->ModifyButton(2)->text() == "# + <"; }))
        << page->ModifyButton(2)->text().toStdString();

    // The user changes the layout: the next read names them as it does.
    ASSERT_TRUE(xvfb.Run("setxkbmap", { "us" }, error)) << error.toStdString();
    QTest::mouseClick(page->RefreshButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return page->ModifyButton(2)->text() == "\\ + <"; }))
        << page->ModifyButton(2)->text().toStdString();
}

// Every key of the dialog takes a click in the middle of its face, and the
// keys so chosen reach the mouse.
TEST_F(KeyPageSim, EveryKeyFaceTakesAClickAtItsCentre)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(1)->text() == "鼠标右键"; }, 15000));

    const auto keysOf = [](QWidget* keyPage) {
        QList<QAbstractButton*> keys;
        for (auto* b : keyPage->findChildren<QAbstractButton*>()) {
            if (b->property("VK_CODE").isValid() && b->isVisibleTo(keyPage) && b->isEnabled()) {
                keys << b;
            }
        }
        return keys;
    };
    int tried = 0;
    CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        EXPECT_TRUE(dialog);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        for (const bool function : { false, true }) {
            if (function) {
                OpenFunctionTab(dialog);
            } else {
                ClickCentre(dialog->BasicTab());
            }
            QWidget* keyPage = function ? static_cast<QWidget*>(dialog->FunctionPage()) : dialog->BasicPage();
            for (QAbstractButton* key : keysOf(keyPage)) {
                ClickCentre(dialog->ResetButton());
                ClickCentre(key);
                const int code = key->property("VK_CODE").toInt();
                const auto& selected
                    = function ? dialog->FunctionPage()->SelectedKeys() : dialog->BasicPage()->SelectedKeys();
                EXPECT_TRUE(key->isChecked()) << key->objectName().toStdString();
                EXPECT_EQ(selected, std::vector<int> { code }) << key->objectName().toStdString();
                ++tried;
            }
        }
        ClickCentre(dialog->BasicTab());
        ClickCentre(dialog->ResetButton());
        ClickCentre(dialog->BasicPage()->KeyOf('A'));
        ClickCentre(dialog->BasicPage()->KeyOf('B'));
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    ClickCentre(page->ModifyButton(1));
    EXPECT_GT(tried, 60);
    ASSERT_TRUE(WaitFor([&] { return SimButton(1) == "0004050000"; })) << SimKeyMap();

    // No key chosen gives the mouse its own function back (the next test starts from it).
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        ClickCentre(dialog->ResetButton());
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    ClickCentre(page->ModifyButton(1));
    ASSERT_TRUE(WaitFor([&] { return SimButton(1) == "ff00000000"; })) << SimKeyMap();
    ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(1)->text() == "鼠标右键"; }));
}

TEST_F(KeyPageSim, RecordedMacroIsBoundUploadedAndReassembled)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    auto* list = m_host->macro->ListPage();
    auto* edit = m_host->macro->EditPage();
    ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(1)->text() == "鼠标右键"; }, 15000));

    // Record: a new macro with three steps whose keys are typed in the key dialog.
    CModalSeam::SetInputBoxHandler([](const structInputBoxRequest&) { return QString("combo"); });
    ClickCentre(list->AddButton());
    ASSERT_TRUE(WaitFor([&] { return list->List()->count() == 1; }));
    const int id = Macros()[0].iFID;
    list->signal_EditMacro(id);
    const std::vector<std::vector<int>> keys { { 16, 49 }, { 65 }, { 17, 67 } };
    for (size_t i = 0; i < keys.size(); ++i) {
        ClickCentre(edit->AddStepButton());
        ASSERT_TRUE(WaitFor(
            [&] { return edit->List()->count() == static_cast<int>(i + 1) && edit->AddStepButton()->isEnabled(); }));
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        CModalSeam::SetExecHandler([&keys, i](QDialog* d, QWidget*) {
            auto* dialog = qobject_cast<dialogKeySelect*>(d);
            for (int c : keys[i]) {
                QAbstractButton* key = dialog->BasicPage()->KeyOf(c);
                key->setFocus();
                QTest::keyClick(key, Qt::Key_Space); // typed, not clicked
            }
            QTest::keyClick(dialog->OkButton(), Qt::Key_Space);
            return dialog->result();
        });
        auto* row
            = qobject_cast<formListItemMacroStep*>(edit->List()->itemWidget(edit->List()->item(static_cast<int>(i))));
        const QPointer<QWidget> pressed(row);
        ClickCentre(row->KeysButton());
        ASSERT_TRUE(WaitFor([&] {
            const auto steps = Steps(id);
            return steps.size() == keys.size()
                && std::vector<int>(steps[i].vectorKeyCodes.begin(), steps[i].vectorKeyCodes.end()) == keys[i];
        }));
        // The stored change reloads the list: the next row is pressed on the
        // new list, not on one that is being taken down.
        ASSERT_TRUE(WaitFor([&] {
            QListWidget* list = edit->List();
            QWidget* first = list->count() == 3 ? list->itemWidget(list->item(0)) : nullptr;
            return (pressed.isNull() || !pressed->isVisible()) && first != nullptr && first->isVisible();
        }));
    }
    ClickCentre(edit->BackButton());

    // Bind it to the middle button through the dialog's macro page.
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        ClickCentre(dialog->MacroTab());
        auto* mp = dialog->MacroPage();
        EXPECT_TRUE(WaitFor([&] { return mp->List()->count() == 1; }));
        mp->on_listWidgetMacro_itemClicked(mp->List()->item(0));
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    const auto image = CTYK44KeyMap::MacroImage(CTYK44KeyMap::UsableSteps(Steps(id)));
    ASSERT_EQ(image.size(), 30u);
    const std::string slot = std::to_string(formTYK44Functions_Key::MacroSlotOf(2));
    ClickCentre(page->ModifyButton(2));
    ASSERT_TRUE(WaitFor([&] { return SimButton(2) == "1001010000"; })) << SimKeyMap();
    EXPECT_EQ(s_mouse.sim->Control("mouse macro " + slot),
        "ok " + QByteArray(reinterpret_cast<const char*>(image.data()), 30).toHex().toStdString());
    ASSERT_TRUE(WaitFor([&] { return CIniAccess::GetValue("int_Keys_MouseMiddle") == QString::number(id); }));
    ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(2)->text() == "combo"; }));
    EXPECT_EQ(page->KeyKind(2), 2);

    // A tap loop of 300 ms: the change is offered on leaving the editor and uploaded again.
    list->signal_EditMacro(id);
    ASSERT_TRUE(WaitFor([&] { return edit->TriggerButton()->isEnabled() && edit->NameLabel()->text() == "- combo"; }));
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        ClickCentre(qobject_cast<dialogTriggerModeSelect*>(d)->Button(2));
        return d->result();
    });
    ClickCentre(edit->TriggerButton());
    int asked = 0;
    CModalSeam::SetMsgBoxHandler([&](const structMsgBoxRequest& r) {
        ++asked;
        EXPECT_EQ(r.content, "宏配置已修改，是否应用至当前绑定按键？");
        return 1;
    });
    QTest::qWait(100);
    ClickCentre(edit->BackButton());
    ASSERT_TRUE(WaitFor([&] { return SimButton(2) == "1001030064"; })) << SimKeyMap();
    EXPECT_EQ(asked, 1);

    // A macro without usable steps is refused: binding and key map stay.
    CModalSeam::SetInputBoxHandler([](const structInputBoxRequest&) { return QString("empty"); });
    ClickCentre(list->AddButton());
    ASSERT_TRUE(WaitFor([&] { return Macros().size() == 2; }));
    const int emptyId = Macros()[0].iFID;
    CModalSeam::SetExecHandler([emptyId](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        ClickCentre(dialog->MacroTab());
        dialog->MacroPage()->SetSelectedKeys({ emptyId });
        ClickCentre(dialog->OkButton());
        return dialog->result();
    });
    ClickCentre(page->ModifyButton(2));
    ASSERT_TRUE(WaitFor([&] { return m_toasts.contains("设置失败，宏步骤为空"); }));
    QTest::qWait(200);
    EXPECT_EQ(SimButton(2), "1001030064");
    EXPECT_EQ(CIniAccess::GetValue("int_Keys_MouseMiddle"), QString::number(id));

    // Once deleted, the bound macro counts as unbound: nothing more is uploaded for it.
    std::string error;
    ASSERT_TRUE(CTYK44MacroSQLiteVelmarshTryShell::DeleteTYK44MacroByFID(id, error, 5000));
    m_toasts.clear();
    asked = 0;
    page->slot_SetMacroInfo2Mouse(id);
    EXPECT_EQ(asked, 1);
    QTest::qWait(300);
    EXPECT_TRUE(m_toasts.isEmpty()) << m_toasts.join(",").toStdString();
    EXPECT_EQ(s_mouse.sim->Control("mouse macro 1").size(), 3u + 60u); // the slot holds the last upload
    ClickCentre(page->RefreshButton());
    ASSERT_TRUE(WaitFor([&] { return page->ModifyButton(2)->text() == "宏按键"; }));
}

TEST_F(KeyPageSim, FullMacroUploadsInFiveChunksAndOnlyWhenAllOfThemArrived)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    AddMacros(1, 25, "long");
    const int id = Macros()[0].iFID;
    CModalSeam::SetExecHandler(ChooseMacro(id));

    // The mouse takes the third of the five chunks neither in nor answers it:
    // the button is never pointed at the broken slot.
    auto outputs = [] { return std::stoi(s_mouse.sim->Control("mouse outputs").substr(3)); };
    ASSERT_EQ(s_mouse.sim->Control("mouse ignore 4A 3"), "ok");
    const int before = outputs();
    QTest::mouseClick(page->ModifyButton(5), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return m_toasts.contains("宏上传失败"); }, 20000));
    QTest::qWait(300);
    const int count = outputs() - before;
    ASSERT_LE(count, 64);
    const QString sent = QString::fromStdString(s_mouse.sim->Control("mouse history " + std::to_string(count)));
    EXPECT_EQ(sent.count(" a04a"), 5);
    EXPECT_FALSE(sent.contains(" a0df01084808")) << sent.toStdString();
    EXPECT_EQ(SimButton(5), "ff00000000");
    EXPECT_TRUE(CIniAccess::GetValue("int_Keys_MouseDPI").isEmpty());

    // All five arrive: the entry follows them.
    m_toasts.clear();
    std::vector<QString> chunks;
    QObject::connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_macro, page,
        [&](QString m, bool ok) { chunks.push_back(ok ? m : QString()); });
    QTest::mouseClick(page->ModifyButton(5), Qt::LeftButton);
    const std::string slot = std::to_string(formTYK44Functions_Key::MacroSlotOf(5));
    ASSERT_TRUE(WaitFor([&] { return SimButton(5) == MacroEntryHex(5); }, 20000)) << SimKeyMap();
    ASSERT_TRUE(WaitFor([&] { return CIniAccess::GetValue("int_Keys_MouseDPI") == QString::number(id); }));
    EXPECT_EQ(chunks.size(), 5u);
    EXPECT_TRUE(m_toasts.isEmpty()) << m_toasts.join(",").toStdString();
    const auto image = CTYK44KeyMap::MacroImage(Steps(id));
    ASSERT_EQ(image.size(), 250u);
    EXPECT_EQ(s_mouse.sim->Control("mouse macro " + slot),
        "ok " + QByteArray(reinterpret_cast<const char*>(image.data()), 250).toHex().toStdString());
}

TEST_F(KeyPageSim, FailedUploadKeepsTheBindingAndTheButtonAsTheyWere)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    AddMacros(2, 2, "pair");
    const auto macros = Macros();
    const auto bind = [&](int b, int id) {
        CModalSeam::SetExecHandler([id](QDialog* d, QWidget*) {
            auto* dialog = qobject_cast<dialogKeySelect*>(d);
            ClickCentre(dialog->MacroTab());
            dialog->MacroPage()->SetSelectedKeys({ id });
            ClickCentre(dialog->OkButton());
            return dialog->result();
        });
        ClickCentre(page->ModifyButton(b));
    };
    int keyMapReads = 0;
    QObject::connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, page,
        [&](QString, struct_set_vendor_defined_JsonInfo info, bool ok) {
            keyMapReads += (ok && !info.vector_tlv.empty() && info.vector_tlv[0].Type() == 0x49) ? 1 : 0;
        });
    // The right button holds the first macro in its own slot.
    bind(1, macros[1].iFID);
    ASSERT_TRUE(WaitFor([&] { return SimButton(1) == "1000010000"; })) << SimKeyMap();
    ASSERT_TRUE(
        WaitFor([&] { return CIniAccess::GetValue("int_Keys_MouseRight") == QString::number(macros[1].iFID); }));
    const std::string rightSlot = s_mouse.sim->Control("mouse macro 0");

    // The mouse answers too late for the second binding: nothing of it is kept.
    m_toasts.clear();
    ASSERT_EQ(s_mouse.sim->Control("mouse delay 2000").rfind("ok", 0), 0u);
    bind(1, macros[0].iFID);
    ASSERT_TRUE(WaitFor([&] { return m_toasts.contains("宏上传失败"); }, 15000));
    ASSERT_EQ(s_mouse.sim->Control("mouse delay 0").rfind("ok", 0), 0u);
    EXPECT_EQ(SimButton(1), "1000010000");
    EXPECT_EQ(CIniAccess::GetValue("int_Keys_MouseRight"), QString::number(macros[1].iFID));
    EXPECT_TRUE(CIniAccess::GetValue("int_Keys_MouseRight_Backup").isEmpty());
    // The access centre drops replies it takes for the late ones of the failed
    // requests for a while; reads come through again after that.
    const int before = keyMapReads;
    ASSERT_TRUE(WaitFor(
        [&] {
            ClickCentre(page->RefreshButton());
            QTest::qWait(400);
            return keyMapReads > before;
        },
        20000));
    ASSERT_TRUE(WaitFor([&] { return page->Assignment(1) == TYK44KeyAssignment { 0x10, 0, 1, 0, 0 }; }));

    // Binding the middle button uses its own slot; the pass writes the right
    // button's macro into its slot again.
    bind(2, macros[0].iFID);
    ASSERT_TRUE(WaitFor([&] { return SimButton(2) == "1001010000"; })) << SimKeyMap();
    EXPECT_EQ(s_mouse.sim->Control("mouse macro 0"), rightSlot);
    ASSERT_TRUE(
        WaitFor([&] { return CIniAccess::GetValue("int_Keys_MouseMiddle") == QString::number(macros[0].iFID); }));

    // A new binding of the right button keeps the replaced one as its backup.
    bind(1, macros[0].iFID);
    ASSERT_TRUE(
        WaitFor([&] { return CIniAccess::GetValue("int_Keys_MouseRight") == QString::number(macros[0].iFID); }));
    EXPECT_EQ(CIniAccess::GetValue("int_Keys_MouseRight_Backup"), QString::number(macros[1].iFID));
}

// No byte table says how the mouse answers a key-map write (tests/devsim/
// PROTOCOL.md): the binding is kept once a key-map read after the write shows
// the entry, whatever the answer to the write was.
TEST_F(KeyPageSim, MacroBindingHoldsWhateverTheMouseAnswersTheKeyMapWrite)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    AddMacros(6, 2, "answer");
    const auto macros = Macros();
    const struct {
        const char* knob;
        const char* answer;
    } answers[] = {
        { "writereply 48 echo", "48: key index and the five bytes now held" },
        { "writereply 48 none", "no reply" },
        { "writereply 48 bare", "48 without a value" },
        { "writereply 48 read", "49: the whole key map" },
        { "writereply 48 both", "48, then 49, in one reply" },
        { "latereply 48 2500", "the echo, after the host stopped waiting" },
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        SCOPED_TRACE(answers[i].answer);
        const int b = 1 + static_cast<int>(i % 5);
        const int id = macros[i].iFID;
        ASSERT_EQ(s_mouse.sim->Control(std::string("mouse ") + answers[i].knob), "ok");
        CModalSeam::SetExecHandler(ChooseMacro(id));
        QTest::mouseClick(page->ModifyButton(b), Qt::LeftButton);
        ASSERT_TRUE(WaitFor(
            [&] { return CIniAccess::GetValue(formTYK44Functions_Key::BindingKey(b)) == QString::number(id); }, 30000))
            << m_toasts.join(",").toStdString();
        EXPECT_EQ(SimButton(b), MacroEntryHex(b));
        EXPECT_FALSE(m_toasts.contains("宏上传失败"));
        ASSERT_EQ(s_mouse.sim->Control("mouse writereply 48 echo"), "ok");
        ASSERT_EQ(s_mouse.sim->Control("mouse latereply 48 0"), "ok");
        // Let the pass's reads settle before the next answer is chosen.
        QTest::qWait(1500);
    }
}

// A mouse that acknowledges the key-map write with the written bytes but keeps
// its old key map: only the key-map read after the write counts, so the
// binding is not stored and the user is told.
TEST_F(KeyPageSim, BindingTheKeyMapReadDoesNotShowIsNotStored)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    AddMacros(1, 2, "kept");
    const int id = Macros()[0].iFID;
    // The button holds keys, not a macro.
    const int b = 3;
    const std::string held = "0004050000"; // a + b
    CModalSeam::SetExecHandler(ChooseKeys(0, { 65, 66 }));
    ClickCentre(page->ModifyButton(b));
    ASSERT_TRUE(WaitFor([&] { return SimButton(b) == held; })) << SimKeyMap();
    ASSERT_TRUE(WaitFor([&] { return Hex(page->Assignment(b)) == held; }));
    const QString binding = CIniAccess::GetValue(formTYK44Functions_Key::BindingKey(b));
    const QString backup = CIniAccess::GetValue(formTYK44Functions_Key::BackupKey(b));

    ASSERT_EQ(s_mouse.sim->Control("mouse keepkeymap on"), "ok");
    m_toasts.clear();
    CModalSeam::SetExecHandler(ChooseMacro(id));
    QTest::mouseClick(page->ModifyButton(b), Qt::LeftButton);
    const bool told = WaitFor([&] { return m_toasts.contains("宏上传失败"); }, 30000);
    ASSERT_EQ(s_mouse.sim->Control("mouse keepkeymap off"), "ok");
    ASSERT_TRUE(told) << m_toasts.join(",").toStdString();
    // the key-map write did reach the mouse
    EXPECT_NE(s_mouse.sim->Control("mouse history 64").find("48080" + std::to_string(b + 1) + MacroEntryHex(b)),
        std::string::npos);
    EXPECT_EQ(SimButton(b), held);
    EXPECT_EQ(CIniAccess::GetValue(formTYK44Functions_Key::BindingKey(b)), binding);
    EXPECT_EQ(CIniAccess::GetValue(formTYK44Functions_Key::BackupKey(b)), backup);
}

TEST_F(KeyPageSim, MousePageHoldsTheKeyAndMacroPagesWithHundredsOfMacros)
{
    RegisterTyk44Pages();
    AddMacros(300);
    dialogMain w(nullptr, 3000);
    const structMousePages pages = ShownMousePages(w);
    ASSERT_TRUE(pages.functions && pages.keys && pages.macros);
    formTYK44Functions* functions = pages.functions;
    formTYK44Functions_Key* keys = pages.keys;
    formTYK44Functions_Macro* macros = pages.macros;
    EXPECT_FALSE(functions->Button(eiTYK44FunctionsPage_Key)->isHidden());
    EXPECT_FALSE(functions->Button(eiTYK44FunctionsPage_Macro)->isHidden());

    // The key dialog's way to macro editing opens the macro pages.
    ClickCentre(functions->Button(eiTYK44FunctionsPage_Key));
    EXPECT_EQ(functions->Pages()->currentIndex(), int(eiTYK44FunctionsPage_Key));
    CModalSeam::SetExecHandler([](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        ClickCentre(dialog->MacroTab());
        // Pressed by code: the jump is offered only while there are no
        // macros, and this test has hundreds (the empty case is pressed in
        // the macro page tests).
        dialog->MacroPage()->JumpButton()->click();
        return dialog->result();
    });
    ClickCentre(keys->ModifyButton(1));
    EXPECT_EQ(functions->Pages()->currentIndex(), int(eiTYK44FunctionsPage_Macro));

    // Paging, renaming and deleting among 300 macros.
    auto* list = macros->ListPage();
    ASSERT_TRUE(WaitFor([&] { return list->Navigator()->PageCount() == 38 && list->List()->count() == 8; }));
    list->Navigator()->SetPage(20, true);
    const auto rowName = [&](int i) {
        auto* row = list->List()->itemWidget(list->List()->item(i));
        return row ? row->findChild<QLabel*>("labelMacroName")->text() : QString();
    };
    ASSERT_TRUE(WaitFor([&] { return rowName(0) == "macro 148"; }));
    CModalSeam::SetInputBoxHandler([](const structInputBoxRequest&) { return QString("renamed"); });
    QMetaObject::invokeMethod(list->List()->itemWidget(list->List()->item(0)), "OnMenuRename");
    ASSERT_TRUE(WaitFor([&] { return rowName(0) == "renamed"; }));
    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return 1; });
    QMetaObject::invokeMethod(list->List()->itemWidget(list->List()->item(0)), "OnMenuDelete");
    ASSERT_TRUE(WaitFor([&] { return rowName(0) == "macro 147"; }));
    EXPECT_EQ(list->Navigator()->GetPage(), 20);
    EXPECT_EQ(Macros().size(), 299u);
}

// libPointerwire.so flushes its logger from its unload hook, which runs after
// the logging library's own statics are gone when the process exits; the test
// leaves without running the exit handlers once its results are out.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(rc);
}

// A key dialog left open while the mouse is unplugged: its OK says the setting
// was not saved, and nothing reaches the mouse once it is back.
TEST_F(KeyPageSim, OkAfterTheMouseWentAwayIsToldNotLost)
{
    dialogMain w(nullptr, 3000);
    ASSERT_NO_FATAL_FAILURE(ShowMousePage(w));
    auto* page = m_host->key;
    // The page shows what the mouse holds (earlier tests may have left anything there).
    ASSERT_TRUE(WaitFor([&] { return Hex(page->Assignment(1)) == SimButton(1); }, 15000));
    QTest::qWait(300);
    const std::string before = SimKeyMap();
    const QString label = page->ModifyButton(1)->text();

    auto click = [](QWidget* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center()); };
    CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
        auto* dialog = qobject_cast<dialogKeySelect*>(d);
        EXPECT_TRUE(dialog);
        click(dialog->BasicTab());
        click(dialog->BasicPage()->KeyOf(65));
        EXPECT_EQ(s_mouse.sim->Control("mouse unplug").rfind("ok", 0), 0u);
        EXPECT_TRUE(WaitFor([&] { return !CTyk44MouseWiring::Of(&w)->Shown(); }, 15000));
        click(dialog->OkButton());
        return dialog->result();
    });
    click(page->ModifyButton(1));
    EXPECT_TRUE(m_toasts.contains("鼠标已断开连接")) << m_toasts.join("|").toStdString();
    EXPECT_EQ(m_toasts.last(), "鼠标已断开连接，按键设置未保存");
    EXPECT_EQ(page->ModifyButton(1)->text(), label);

    ASSERT_EQ(s_mouse.sim->Control("mouse plug").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitFor([&] { return CTyk44MouseWiring::Of(&w)->Shown(); }, 15000));
    QTest::qWait(300);
    EXPECT_EQ(SimKeyMap(), before);
}

// The key page, the macro list, the macro editor with its steps and the key
// dialog's three pages, in the real main window in both skins and languages,
// draw with the application's joined sheet as with each window's own sheet.
TEST_F(KeyPageSim, KeyAndMacroPagesDrawAsWithTheWindowsOwnSheets)
{
    RegisterTyk44Pages();
    AddMacros(3, 3);
    const int macroId = Macros()[0].iFID;
    dialogMain w(nullptr, 600000);
    const structMousePages pages = ShownMousePages(w);
    ASSERT_TRUE(pages.functions && pages.keys && pages.macros);
    const QString saveAs = ProgramDir() + "look.";
    // Black Chinese, then white English (restyling is slow under the sanitizers).
    for (int round = 0; round < 2; ++round) {
        const QString folder = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
        const auto same = [&](QWidget* top, const char* what) {
            std::string why;
            EXPECT_TRUE(DrawsAsWithOwnSheets(top, folder, saveAs + folder + "." + what, &why)) << why;
        };
        ClickCentre(pages.functions->Button(eiTYK44FunctionsPage_Key));
        QTest::qWait(50);
        same(&w, "key");
        CModalSeam::SetExecHandler([&](QDialog* d, QWidget*) {
            auto* dialog = qobject_cast<dialogKeySelect*>(d);
            d->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
            QTest::qWait(50);
            same(d, "keyselect.basic");
            OpenFunctionTab(dialog);
            same(d, "keyselect.function");
            ClickCentre(dialog->MacroTab());
            EXPECT_TRUE(WaitFor([&] { return dialog->MacroPage()->List()->count() == 3; }));
            same(d, "keyselect.macro");
            return int(QDialog::Rejected);
        });
        ClickCentre(pages.keys->ModifyButton(1));
        CModalSeam::SetExecHandler(nullptr);

        ClickCentre(pages.functions->Button(eiTYK44FunctionsPage_Macro));
        auto* list = pages.macros->ListPage();
        ASSERT_TRUE(WaitFor([&] { return list->List()->count() == 3; }));
        same(&w, "macrolist");
        emit list->signal_EditMacro(macroId);
        ASSERT_TRUE(WaitFor([&] { return pages.macros->EditPage()->List()->count() == 3; }));
        QTest::qWait(50);
        same(&w, "macroedit");
        ClickCentre(pages.macros->EditPage()->BackButton());
        // Hidden in the title strip: pressed by code.
        w.SkinButton()->click();
        w.LanguageButton()->click();
        QTest::qWait(50);
    }
}
