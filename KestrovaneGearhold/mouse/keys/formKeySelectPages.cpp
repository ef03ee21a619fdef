/*
 * Builds three pages that each keep the current choice in m_selected. On the key pages the buttons
 * are the source of change: checking or unchecking one, by the user or from code, fires toggled,
 * and the slot reads the sender's VK_CODE and adds or removes it. Most methods there work by
 * switching buttons and letting those slots update the list. The macro page instead asks the macro
 * center for one page of macros, rebuilds its rows when the matching reply arrives, and stores the
 * id of the clicked row.
 */
#include "formKeySelectPages.h"

#include "MouseKeysCommon.h"
#include "PageNavigator.h"
#include "StaticPubFunc.h"
#include "TYK44MacroCenter.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "formListItemMacro.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using MouseKeys::Named;

namespace {

// Item data role for the macro's iFID, placed above Qt::UserRole to stay clear of Qt's own roles.
constexpr int kMacroIdRole = Qt::UserRole + 101;

// A key of the dialog: the whole face the skin draws takes the click, not only
// the indicator glyph and caption that the plain button would test.
template <class Button> class KeyFace : public Button {
public:
    using Button::Button;

protected:
    // The base class depends on the template parameter, so rect() has to be reached through this.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// A missing property also reads as 0, so callers that must tell "no code" from a code test
// isValid() first.
int CodeOf(const QObject* o)
{
    return static_cast<int>(o->property("VK_CODE").toUInt());
}

// Adding a code twice has no effect. SetSelectedKeys depends on this: it stores the codes first,
// and checking the buttons then sends the same codes here again through the toggled slots.
void Append(std::vector<int>& list, int code)
{
    if (std::find(list.begin(), list.end(), code) == list.end()) {
        list.push_back(code);
    }
}

void RemoveAll(std::vector<int>& list, int code)
{
    list.erase(std::remove(list.begin(), list.end(), code), list.end());
}

// Checks the first descendant key carrying each code (the toggles keep the list).
void CheckKeysOf(QWidget* page, const std::vector<int>& codes)
{
    // Checking a button runs slots that edit the page's m_selected, so codes must not refer to
    // that vector. The callers pass their own by-value copy, which keeps this loop valid.
    const QList<QWidget*> all = CStaticPubFunc::GetAllChildWidgets(page);
    for (int code : codes) {
        for (QWidget* w : all) {
            const QVariant v = w->property("VK_CODE");
            if (v.isValid() && static_cast<int>(v.toUInt()) == code) {
                if (auto* b = qobject_cast<QAbstractButton*>(w);
                    b && (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w))) {
                    b->setChecked(true);
                }
                // The search for a code ends at the first widget carrying it, even if that widget
                // is not a radio button or check box.
                break;
            }
        }
    }
}

} // namespace

// ------------------------------------------------------------------ basic keys

formKeySelect_BasicKey::formKeySelect_BasicKey(QWidget* parent)
    : CMyWidget(parent)
{
    TRACE_SCOPE("formKeySelect_BasicKey::formKeySelect_BasicKey");
    setObjectName("formKeySelect_BasicKey");
    resize(409, 601);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    label = Named<QLabel>(this, "label");
    outer->addWidget(label);
    BuildMouseRow(outer);
    BuildCommonKeys(outer);
    BuildAdvancedKeys(outer);
    outer->addStretch();
    RetranslateUI();
}

void formKeySelect_BasicKey::BuildMouseRow(QVBoxLayout* outer)
{
    auto* mouseRow = new QHBoxLayout;
    // Each entry pairs an object name with a virtual-key code; 0 marks a button without one, which
    // is disabled and hidden below.
    const std::pair<const char*, int> mice[] = { { "radioButtonMouseLeft", 1 }, { "radioButtonMouseMiddle", 4 },
        { "radioButtonMouseRight", 2 }, { "radioButtonMouseDPI", 0 } };
    for (const auto& m : mice) {
        auto* b = Named<KeyFace<QRadioButton>>(this, m.first);
        b->setMinimumSize(80, 30);
        // Leaves exclusivity to m_mouseGroup alone, which the unselect methods can switch off for
        // a moment to clear every button.
        b->setAutoExclusive(false);
        if (m.second != 0) {
            b->setProperty("VK_CODE", m.second);
        } else {
            b->setEnabled(false);
            b->hide();
        }
        m_mouseGroup.addButton(b);
        connect(b, &QAbstractButton::toggled, this, &formKeySelect_BasicKey::slot_MouseKeyToggled);
        mouseRow->addWidget(b);
        m_keys << b;
    }
    mouseRow->addStretch();
    outer->addLayout(mouseRow);
    m_mouseGroup.setExclusive(true);
}

// One key's check box in the grid, placed by its index in a row of the given columns.
QCheckBox* formKeySelect_BasicKey::AddKey(
    QGridLayout* grid, int index, int columns, const QString& name, int code, int width)
{
    // Row and column follow from index: with 9 columns, index 26 lands in row 2, column 8. A code
    // of 0 leaves VK_CODE unset, so the enabling methods and KeyOf pass over the key.
    auto* b = new KeyFace<QCheckBox>(this);
    b->setObjectName(name);
    b->setFixedSize(width, 30);
    if (code != 0) {
        b->setProperty("VK_CODE", code);
    }
    connect(b, &QAbstractButton::toggled, this, &formKeySelect_BasicKey::slot_KeyboardKeyToggled);
    grid->addWidget(b, index / columns, index % columns);
    m_keys << b;
    return b;
}

void formKeySelect_BasicKey::BuildCommonKeys(QVBoxLayout* outer)
{
    label_2 = Named<QLabel>(this, "label_2");
    outer->addWidget(label_2);
    auto* common = new QGridLayout;
    int i = 0;
    // Virtual-key codes of letters equal their capital ASCII values, so c serves as both name and
    // code, 65 to 90.
    for (char c = 'A'; c <= 'Z'; ++c) {
        AddKey(common, i++, 9, QString("checkBoxCommonKey%1").arg(QChar(c)), c, 30);
    }
    for (int d = 0; d <= 9; ++d) {
        // Digits use 48 to 57. The index runs on from the letters, so 0 takes index 26 and the
        // punctuation below starts at 36, row 4, column 0.
        AddKey(common, i++, 9, QString("checkBoxCommonKey%1").arg(d), 48 + d, 30);
    }
    const std::pair<const char*, int> punctuation[] = { { "ZhongHuaXian", 189 }, { "DengHao", 187 },
        { "FanYinHao", 192 }, { "ZhongKuoHaoLeft", 219 }, { "ZhongKuoHaoRight", 221 }, { "FanXieXian", 220 },
        { "FenHao", 186 }, { "DanYinHao", 222 }, { "DouHao", 188 }, { "JuHao", 190 }, { "XieXian", 191 } };
    for (const auto& p : punctuation) {
        AddKey(common, i++, 9, QString("checkBoxCommonKey%1").arg(p.first), p.second, 30);
    }
    outer->addLayout(common);
}

void formKeySelect_BasicKey::BuildAdvancedKeys(QVBoxLayout* outer)
{
    label_3 = Named<QLabel>(this, "label_3");
    outer->addWidget(label_3);
    auto* advanced = new QGridLayout;
    int i = 0;
    for (int f = 1; f <= 12; ++f) {
        // F1 gets 112 and F12 gets 123. The navigation keys continue at index 12, which is row 1,
        // column 3.
        AddKey(advanced, i++, 9, QString("checkBoxAdvancedKeyF%1").arg(f), 111 + f, 30);
    }
    const std::pair<const char*, int> nav[]
        = { { "Insert", 45 }, { "Home", 36 }, { "Delete", 46 }, { "End", 35 }, { "PageUp", 33 }, { "PageDown", 34 } };
    for (const auto& n : nav) {
        AddKey(advanced, i++, 9, QString("checkBoxAdvancedKey%1").arg(n.first), n.second, 30);
    }
    outer->addLayout(advanced);
    auto* rowA = new QGridLayout;
    const std::pair<const char*, int> edit[]
        = { { "Backspace", 8 }, { "Tab", 9 }, { "Enter", 13 }, { "CapsLock", 20 }, { "Escape", 27 } };
    i = 0;
    for (const auto& e : edit) {
        // Code 27, Escape, gets a narrow key; the others in this row are 70 wide.
        AddKey(rowA, i++, 5, QString("checkBoxAdvancedKey%1").arg(e.first), e.second, e.second == 27 ? 30 : 70);
    }
    outer->addLayout(rowA);
    auto* rowB = new QGridLayout;
    const std::pair<const char*, int> mods[]
        = { { "Shift", 16 }, { "Ctrl", 17 }, { "Win", 91 }, { "Alt", 18 }, { "Function", 0 } };
    i = 0;
    for (const auto& m : mods) {
        QCheckBox* b = AddKey(rowB, i++, 5, QString("checkBoxAdvancedKey%1").arg(m.first), m.second, 70);
        // The key without a code stays disabled later too, as SetAllKeyboardKeyEnabled skips keys
        // lacking VK_CODE.
        if (m.second == 0) {
            b->setEnabled(false);
            b->hide();
        }
    }
    outer->addLayout(rowB);
}

formKeySelect_BasicKey::~formKeySelect_BasicKey() = default;

void formKeySelect_BasicKey::RetranslateUI()
{
    label->setText(tr("鼠标键值"));
    label_2->setText(tr("字母、数字与符号键"));
    label_3->setText(tr("功能、编辑与修饰键"));
    // tr() receives a variable below, so QT_TR_NOOP marks the literals for the translation tools.
    const std::pair<const char*, const char*> captions[]
        = { { "radioButtonMouseLeft", QT_TR_NOOP("左键") }, { "radioButtonMouseMiddle", QT_TR_NOOP("中键") },
              { "radioButtonMouseRight", QT_TR_NOOP("右键") }, { "radioButtonMouseDPI", QT_TR_NOOP("DPI") } };
    for (const auto& c : captions) {
        // The result is used without a null check, so these names must match those given when the
        // keys were built. The same holds for the two lookup loops further down.
        findChild<QRadioButton*>(c.first)->setText(tr(c.second));
    }
    // Indexed by digit value. The doubled ampersand shows as a single one, since Qt takes a lone
    // one in a button caption as a shortcut mark.
    const char* digits[] = { ")0", "!1", "@2", "#3", "$4", "%5", "^6", "&&7", "*8", "(9" };
    for (QAbstractButton* b : m_keys) {
        const QString n = b->objectName();
        // The prefix has 17 characters, so a length of 18 means one letter or digit at index 17.
        // Punctuation names are longer and get their captions from the table below.
        if (n.startsWith("checkBoxCommonKey") && n.size() == 18) {
            const QChar c = n.at(17);
            b->setText(c.isDigit() ? QString::fromLatin1(digits[c.digitValue()]) : QString(c));
        }
    }
    const std::pair<const char*, const char*> texts[]
        = { { "checkBoxCommonKeyZhongHuaXian", "_-" }, { "checkBoxCommonKeyDengHao", "+=" },
              { "checkBoxCommonKeyFanYinHao", "~`" }, { "checkBoxCommonKeyZhongKuoHaoLeft", "{[" },
              { "checkBoxCommonKeyZhongKuoHaoRight", "}]" }, { "checkBoxCommonKeyFanXieXian", "|\\" },
              { "checkBoxCommonKeyFenHao", ": ;" }, { "checkBoxCommonKeyDanYinHao", "\" '" },
              { "checkBoxCommonKeyDouHao", "<," }, { "checkBoxCommonKeyJuHao", ">." },
              { "checkBoxCommonKeyXieXian", "?/" }, { "checkBoxAdvancedKeyInsert", "INS" },
              { "checkBoxAdvancedKeyHome", "HOME" }, { "checkBoxAdvancedKeyDelete", "DEL" },
              { "checkBoxAdvancedKeyEnd", "END" }, { "checkBoxAdvancedKeyPageUp", "PGUP" },
              { "checkBoxAdvancedKeyPageDown", "PGDN" }, { "checkBoxAdvancedKeyBackspace", "BACKSPACE" },
              { "checkBoxAdvancedKeyTab", "TAB" }, { "checkBoxAdvancedKeyEnter", "ENTER" },
              { "checkBoxAdvancedKeyCapsLock", "CAPS LOCK" }, { "checkBoxAdvancedKeyEscape", "ESC" },
              { "checkBoxAdvancedKeyShift", "Shift" }, { "checkBoxAdvancedKeyCtrl", "Ctrl" },
              { "checkBoxAdvancedKeyWin", "Win" }, { "checkBoxAdvancedKeyAlt", "Alt" } };
    for (const auto& t : texts) {
        findChild<QCheckBox*>(t.first)->setText(QString::fromUtf8(t.second));
    }
    for (int f = 1; f <= 12; ++f) {
        findChild<QCheckBox*>(QString("checkBoxAdvancedKeyF%1").arg(f))->setText(QString("F%1").arg(f));
    }
}

QList<QAbstractButton*> formKeySelect_BasicKey::KeyboardKeys() const
{
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : m_keys) {
        // Check boxes are keyboard keys and radio buttons are mouse keys. KeyFace declares no
        // meta-object of its own, so the cast sees the Qt base class.
        if (qobject_cast<QCheckBox*>(b)) {
            out << b;
        }
    }
    return out;
}

QAbstractButton* formKeySelect_BasicKey::KeyOf(int code) const
{
    for (QAbstractButton* b : m_keys) {
        // Without the isValid test, a key with no code would read as 0 and match a search for 0.
        if (b->property("VK_CODE").isValid() && CodeOf(b) == code) {
            return b;
        }
    }
    return nullptr;
}

// Allows at most two keys by hand: with two codes stored, the unchecked keys are disabled, and
// unchecking one of the pair enables them again.
void formKeySelect_BasicKey::ApplyLimit()
{
    if (m_selected.size() < 2) {
        SetAllKeyboardKeyEnabled();
    } else {
        SetAllUncheckedKeyboardKeyDisabled();
    }
}

void formKeySelect_BasicKey::slot_KeyboardKeyToggled(bool checked)
{
    const int code = CodeOf(sender());
    if (checked) {
        Append(m_selected, code);
        // Clears the mouse choice through its own toggled slot. With left selected, checking A
        // makes the list {1, 65}, then unchecking left leaves {65}. ApplyLimit must come after
        // this, or it would count the mouse code and lock the keyboard at one key.
        SetAllMouseKeyUnselected();
    } else {
        RemoveAll(m_selected, code);
    }
    ApplyLimit();
}

void formKeySelect_BasicKey::slot_MouseKeyToggled(bool checked)
{
    const int code = CodeOf(sender());
    if (checked) {
        Append(m_selected, code);
        // Each key unchecked here runs the keyboard slot, which removes its code and reapplies the
        // limit. From A and B, clicking left gives {65, 66, 1}, then {66, 1}, then {1}; the last
        // step drops below two and enables the keyboard again. The false branch leaves the
        // keyboard alone, so the two slots do not call each other endlessly.
        SetAllKeyboardKeyUnselected();
    } else {
        RemoveAll(m_selected, code);
    }
}

void formKeySelect_BasicKey::SetAllKeyUnselected()
{
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
    // loop and restored after it.
    m_mouseGroup.setExclusive(false);
    for (QAbstractButton* b : m_keys) {
        if (b->isChecked()) {
            b->setChecked(false);
        }
    }
    m_mouseGroup.setExclusive(true);
}

void formKeySelect_BasicKey::SetAllKeyboardKeyUnselected()
{
    for (QAbstractButton* b : KeyboardKeys()) {
        if (b->isChecked()) {
            b->setChecked(false);
        }
    }
}

void formKeySelect_BasicKey::SetAllMouseKeyUnselected()
{
    // Same lifting of exclusivity as in SetAllKeyUnselected, here for the mouse buttons alone.
    m_mouseGroup.setExclusive(false);
    for (QAbstractButton* b : m_mouseGroup.buttons()) {
        if (b->isChecked()) {
            b->setChecked(false);
        }
    }
    m_mouseGroup.setExclusive(true);
}

void formKeySelect_BasicKey::SetAllKeyboardKeyEnabled()
{
    for (QAbstractButton* b : KeyboardKeys()) {
        if (b->property("VK_CODE").isValid()) {
            b->setEnabled(true);
        }
    }
}

void formKeySelect_BasicKey::SetAllUncheckedKeyboardKeyDisabled()
{
    for (QAbstractButton* b : KeyboardKeys()) {
        if (b->property("VK_CODE").isValid()) {
            // Checked keys stay enabled so that the user can still release one.
            b->setEnabled(b->isChecked());
        }
    }
}

// Only adds checks: keys checked earlier stay checked, which is why slot_Reset unchecks first. For
// {17, 65}, checking Ctrl already disables A, as two codes are stored, but setChecked works on a
// disabled button and the slot then enables it. The closing ApplyLimit covers codes that caused no
// toggle.
void formKeySelect_BasicKey::SetSelectedKeys(std::vector<int> codes)
{
    m_selected = codes;
    CheckKeysOf(this, codes);
    ApplyLimit();
}

void formKeySelect_BasicKey::slot_Reset()
{
    // Unchecking removes each key's code from m_selected through the slots, so the list passed on
    // below is what remains after that, not the earlier choice.
    SetAllKeyUnselected();
    SetSelectedKeys(m_selected);
}

// ------------------------------------------------------------------ media keys

formKeySelect_FunctionKey::formKeySelect_FunctionKey(QWidget* parent)
    : CMyWidget(parent)
{
    setObjectName("formKeySelect_FunctionKey");
    resize(331, 502);
    auto* outer = new QVBoxLayout(this);
    label = Named<QLabel>(this, "label");
    outer->addWidget(label);
    auto* grid = new QGridLayout;
    const std::pair<const char*, int> keys[] = { { "radioButtonVolumeAddition", 175 },
        { "radioButtonVolumeSubtraction", 174 }, { "radioButtonVolumeMute", 173 }, { "radioButtonVideoPlay", 179 },
        { "radioButtonVideoPause", 178 }, { "radioButtonVideoRecord", 44 }, { "radioButtonSongPrevious", 177 },
        { "radioButtonSongSpeed", 0 }, { "radioButtonSongNext", 176 } };
    int i = 0;
    for (const auto& k : keys) {
        auto* b = Named<KeyFace<QRadioButton>>(this, k.first);
        b->setMinimumSize(93, 93);
        b->setAutoExclusive(false);
        if (k.second != 0) {
            // The entry with code 0 remains visible but disabled. It is also the only place that
            // sets radioButtonSongSpeed, so the table must keep such an entry.
            b->setProperty("VK_CODE", k.second);
        } else {
            b->setEnabled(false);
            radioButtonSongSpeed = b;
        }
        m_group.addButton(b);
        connect(b, &QAbstractButton::toggled, this, &formKeySelect_FunctionKey::slot_Toggled);
        // Three columns, filled row by row: the fourth entry, i = 3, starts row 1.
        grid->addWidget(b, i / 3, i % 3);
        ++i;
    }
    m_group.setExclusive(true);
    outer->addLayout(grid);
    outer->addStretch();
    RetranslateUI();
}

formKeySelect_FunctionKey::~formKeySelect_FunctionKey() = default;

void formKeySelect_FunctionKey::RetranslateUI()
{
    label->setText(tr("媒体键值"));
}

QAbstractButton* formKeySelect_FunctionKey::KeyOf(int code) const
{
    for (QAbstractButton* b : m_group.buttons()) {
        if (b->property("VK_CODE").isValid() && CodeOf(b) == code) {
            return b;
        }
    }
    return nullptr;
}

// No limit is needed, because the exclusive group unchecks the old button when a new one is
// checked. Going from 175 to 174, the old button's toggle removes 175 and the new one adds 174.
void formKeySelect_FunctionKey::slot_Toggled(bool checked)
{
    const int code = CodeOf(sender());
    if (checked) {
        Append(m_selected, code);
    } else {
        RemoveAll(m_selected, code);
    }
}

// Given several codes that have buttons, the last one wins: {175, 174} checks 175, then 174, whose
// group unchecks 175 and so drops it from m_selected.
void formKeySelect_FunctionKey::SetSelectedKeys(std::vector<int> codes)
{
    m_selected = codes;
    CheckKeysOf(this, codes);
}

void formKeySelect_FunctionKey::slot_Reset()
{
    // Exclusivity has to be off for the checked button to be released; its toggle then takes the
    // code out of m_selected.
    m_group.setExclusive(false);
    if (QAbstractButton* b = m_group.checkedButton()) {
        b->setChecked(false);
    }
    for (QAbstractButton* b : m_group.buttons()) {
        b->setChecked(false);
    }
    m_group.setExclusive(true);
    SetSelectedKeys(m_selected);
}

// ------------------------------------------------------------------ macros

formKeySelect_MacroKey::formKeySelect_MacroKey(QWidget* parent)
    : CMyWidget(parent)
{
    TRACE_SCOPE("formKeySelect_MacroKey::formKeySelect_MacroKey");
    setObjectName("formKeySelect_MacroKey");
    resize(371, 523);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto* head = new QHBoxLayout;
    label = Named<QLabel>(this, "label");
    btnRefresh = Named<QPushButton>(this, "btnRefresh");
    btnRefresh->setFixedSize(22, 22);
    btnRefresh->setFlat(true);
    head->addWidget(label);
    head->addStretch();
    head->addWidget(btnRefresh);
    outer->addLayout(head);
    btnJumpToMacroEdit = Named<QPushButton>(this, "btnJumpToMacroEdit");
    SizeFromText(btnJumpToMacroEdit, 350, 38);
    outer->addWidget(btnJumpToMacroEdit, 0, Qt::AlignHCenter);
    listWidgetMacro = Named<QListWidget>(this, "listWidgetMacro");
    listWidgetMacro->setSpacing(6);
    outer->addWidget(listWidgetMacro, 1);
    auto* horizontalLayoutPageNavigator = new QHBoxLayout;
    m_navigator = new PageNavigator(2, this);
    m_navigator->SetPageCount(1);
    // Set before the connection below, so it cannot start a request; the constructor does that
    // itself at its end.
    m_navigator->SetPage(1, false);
    connect(m_navigator, &PageNavigator::currentPageChanged, this, &formKeySelect_MacroKey::slot_currentPageChanged);
    horizontalLayoutPageNavigator->addStretch();
    horizontalLayoutPageNavigator->addWidget(m_navigator);
    horizontalLayoutPageNavigator->addStretch();
    m_navigator->hide();
    outer->addLayout(horizontalLayoutPageNavigator);
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();
    // Connected before the first RequestPage, so that even an immediate reply reaches the slot.
    if (CTYK44MacroCenter* c = CTYK44MacroCenter::GetInstance()) {
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroList, this,
            &formKeySelect_MacroKey::slot_NoticeComplete_GetTYK44MacroList);
    }
    RequestPage(1);
}

formKeySelect_MacroKey::~formKeySelect_MacroKey() = default;

void formKeySelect_MacroKey::RetranslateUI()
{
    label->setText(tr("宏列表"));
    btnRefresh->setToolTip(tr("刷新"));
    btnJumpToMacroEdit->setText(tr("当前未添加宏，点击跳转宏页面"));
}

void formKeySelect_MacroKey::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CMyWidget::SwitchSkinEvent(skin, language);
    // Takes the same path as a user's click: the button is disabled and the current page is
    // requested, and the reply rebuilds the rows.
    emit btnRefresh->clicked(false);
}

// Pages count from 1 and the list offset from 0: page 1 asks from 0, page 3 from 18. Nothing else
// on this page passes on or writes m_mission, the id that replies are compared with.
void formKeySelect_MacroKey::RequestPage(int page)
{
    CTYK44MacroCenter::GetTYK44MacroList(kPageSize * (page - 1), kPageSize, m_mission);
}

void formKeySelect_MacroKey::on_btnRefresh_clicked()
{
    // Disabled before the request, so that a reply arriving at once can enable it again. Only a
    // matching reply does so.
    btnRefresh->setEnabled(false);
    RequestPage(m_navigator->GetPage());
}

void formKeySelect_MacroKey::slot_currentPageChanged(int page)
{
    RequestPage(page);
}

void formKeySelect_MacroKey::slot_NoticeComplete_GetTYK44MacroList(
    QString missionId, int total, std::vector<structTYK44MacroInfo> macros)
{
    // A reply to some other request is dropped before it touches the list, the navigator or the
    // refresh button.
    if (missionId != m_mission) {
        return;
    }
    // Rounds up: 9 macros give 1 page, 10 give 2, and zero or a negative total gives 0. The
    // navigator shows only from two pages on.
    const int pages = total <= 0 ? 0 : total / kPageSize + (total % kPageSize != 0 ? 1 : 0);
    m_navigator->SetPageCount(pages);
    m_navigator->setVisible(pages > 1);
    const int c = m_navigator->GetPage();
    // Saved because clear() empties the list and loses the position; it is put back once the rows
    // exist.
    const int scroll = listWidgetMacro->verticalScrollBar()->value();
    listWidgetMacro->clear();
    btnJumpToMacroEdit->setVisible(macros.empty());
    for (size_t i = 0; i < macros.size(); ++i) {
        // Constructing the item with the list as parent also appends it.
        auto* item = new QListWidgetItem(listWidgetMacro);
        item->setData(kMacroIdRole, macros[i].iFID);
        auto* row = new formListItemMacroMini(listWidgetMacro->viewport());
        // Numbers run across pages: the first row of page 2 is (2 - 1) * 9 + 0 + 1 = 10.
        row->SetMacroInfo((c - 1) * kPageSize + static_cast<int>(i) + 1, macros[i]);
        // setItemWidget does not fit the item to its widget, so the height is copied from the row.
        item->setSizeHint(QSize(0, row->height()));
        listWidgetMacro->setItemWidget(item, row);
    }
    listWidgetMacro->verticalScrollBar()->setValue(scroll);
    btnRefresh->setEnabled(true);
}

void formKeySelect_MacroKey::on_listWidgetMacro_itemClicked(QListWidgetItem* item)
{
    // Replaces the former choice, so a click leaves exactly one id. It is the macro's iFID, not a
    // virtual-key code.
    m_selected = { item->data(kMacroIdRole).toInt() };
}

void formKeySelect_MacroKey::on_btnJumpToMacroEdit_clicked()
{
    emit signal_JumpToMacroEdit();
}

// Stores the ids only; no row in the list is highlighted for them.
void formKeySelect_MacroKey::SetSelectedKeys(std::vector<int> codes)
{
    m_selected = std::move(codes);
}

void formKeySelect_MacroKey::slot_Reset()
{
    listWidgetMacro->clearSelection();
    // clearSelection does not emit itemClicked, so the stored id has to be cleared separately.
    m_selected.clear();
    SetSelectedKeys(m_selected);
}
