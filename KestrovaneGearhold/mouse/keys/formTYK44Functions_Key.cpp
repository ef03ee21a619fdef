/*
 * Shows what the six mouse buttons do and writes changes to the mouse. A change goes out as a
 * key-map write followed by reads, and the replies are decoded into m_assign, m_kind, m_codes and
 * the labels, so the display follows what the mouse reports. A macro takes a longer path: its
 * record and steps are fetched, its chunks are sent, the button is pointed at the slot, and a key
 * map read afterwards must show the entry before the ini file stores the binding. Mission ids tie
 * the replies to a button, and m_upload and m_pendingBind hold the state in between.
 */
#include "formTYK44Functions_Key.h"

#include "CSkinSwitcher.h"
#include "EnumStructureUnion.h"
#include "IniAccess.h"
#include "KeyCodes.h"
#include "MouseKeysCommon.h"
#include "TYK44AccessCenter.h"
#include "TYK44MacroCenter.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogKeySelect.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using MouseKeys::Named;

namespace {

// The index in this table is the button number used throughout. The names also become part of the
// object names, so they must match the slot names (btnModifyMappingKey_MouseButtonDPI for the last
// one) or connectSlotsByName finds no slot.
const char* const kButtonNames[6] = { "MouseButtonLeft", "MouseButtonRight", "MouseButtonMiddle", "MouseButtonMoveBack",
    "MouseButtonMoveForward", "MouseButtonDPI" };
// Ini keys of the macro bindings, by button number. Entry 0 is empty because the left button takes
// no macro.
const char* const kBindingKeys[6] = { "", "int_Keys_MouseRight", "int_Keys_MouseMiddle", "int_Keys_MouseMoveBack",
    "int_Keys_MouseMoveForward", "int_Keys_MouseDPI" };
// The order in which replies are decoded and requests matched.
const int kDecodeOrder[5] = { 2, 1, 4, 3, 5 };
// The order of an upload pass.
const int kUploadOrder[5] = { 1, 2, 3, 4, 5 };
// Key-map reads after a macro button's write that may come back without a key
// map (a reply lost or taken for a late one) before the upload counts as failed.
constexpr int kReadBackTries = 3;

// In an assignment, byte 0 is the key type, and for the mouse type byte 1 tells which mouse button
// it is. Both must match, since byte 1 alone could belong to another type.
bool IsMouseLeft(const TYK44KeyAssignment& a)
{
    return a[0] == CEnumStructureUnion::eiTYK44KeyType_Mouse
        && a[1] == CEnumStructureUnion::eiTYK44MouseKeyInProtocol_Left;
}

} // namespace

formTYK44Functions_Key::formTYK44Functions_Key(QWidget* parent, int refreshDelayMs)
    : CMyWidget(parent)
    , m_refreshDelayMs(refreshDelayMs)
{
    TRACE_SCOPE("formTYK44Functions_Key::formTYK44Functions_Key");
    setObjectName("formTYK44Functions_Key");
    resize(750, 600);
    // The tests in Modify and Restore read m_assign, so it needs a defined content before the
    // first key map has been decoded.
    m_assign.fill(CTYK44KeyMap::Default());
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    vlDeviceShow = new QVBoxLayout;
    vlDeviceShow->setObjectName("vlDeviceShow");
    outer->addLayout(vlDeviceShow, 1);
    auto* column = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    labelFunctionName = Named<QLabel>(this, "labelFunctionName");
    btnRefresh = Named<QPushButton>(this, "btnRefresh");
    btnRefresh->setFixedSize(30, 30);
    btnRefresh->setFlat(true);
    head->addWidget(labelFunctionName);
    head->addStretch();
    head->addWidget(btnRefresh);
    column->addLayout(head);
    labelSeparator = Named<QLabel>(this, "labelSeparator");
    labelSeparator->setFixedHeight(1);
    column->addWidget(labelSeparator);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(14);
    for (int b = 0; b < 6; ++b) {
        m_title[b] = Named<QLabel>(this, QString("labelTitle_%1").arg(kButtonNames[b]).toLatin1().constData());
        m_modify[b]
            = Named<QPushButton>(this, QString("btnModifyMappingKey_%1").arg(kButtonNames[b]).toLatin1().constData());
        SizeFromText(m_modify[b], 200, 36);
        m_restore[b]
            = Named<QPushButton>(this, QString("btnRestoreToDefault_%1").arg(kButtonNames[b]).toLatin1().constData());
        m_restore[b]->setFixedSize(24, 24);
        grid->addWidget(m_title[b], b, 0);
        grid->addWidget(m_modify[b], b, 1);
        grid->addWidget(m_restore[b], b, 2);
    }
    column->addLayout(grid);
    column->addStretch();
    btnSave = Named<QPushButton>(this, "btnSave");
    btnSave->hide();
    column->addWidget(btnSave);
    outer->addLayout(column, 1);
    // The left button cannot be changed, so it offers no restore. DecodeButton would enable the
    // button again, but the decode order leaves out index 0.
    m_restore[0]->hide();
    m_restore[0]->setEnabled(false);
    // This has to come before RetranslateUI, which clicks btnRefresh: without the connection that
    // click would send no read.
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();
    for (int b = 1; b < 6; ++b) {
        m_modify[b]->setText(tr("点击修改按键"));
    }

    // The access center's signal also carries replies to requests made elsewhere, so the slots
    // sort them by mission id or by content.
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44Functions_Key::slot_NoticeComplete_set_vendor_defined);
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_macro, this,
        &formTYK44Functions_Key::slot_NoticeComplete_set_macro);
    // Without a macro center the page still handles plain keys; just the macro replies are left
    // unconnected.
    if (CTYK44MacroCenter* c = CTYK44MacroCenter::GetInstance()) {
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroInfoByFID, this,
            &formTYK44Functions_Key::slot_NoticeComplete_GetTYK44MacroInfoByFID);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_GetTYK44MacroStepList, this,
            &formTYK44Functions_Key::slot_NoticeComplete_GetTYK44MacroStepList);
        connect(c, &CTYK44MacroCenter::signal_NoticeComplete_ModifyTYK44MacroByFID, this,
            &formTYK44Functions_Key::slot_NoticeComplete_ModifyTYK44MacroByFID);
    }
}

formTYK44Functions_Key::~formTYK44Functions_Key() = default;

QString formTYK44Functions_Key::TitleText(int b) const
{
    switch (b) {
    case 0:
        return tr("鼠标左键");
    case 1:
        return tr("鼠标右键");
    case 2:
        return tr("鼠标中键");
    case 3:
        return tr("后退键");
    case 4:
        return tr("前进键");
    default:
        return tr("DPI键");
    }
}

// Labels of buttons 1 to 5 depend on their assignments, so they are not set here. The refresh at
// the end decodes the key map again and thereby writes them in the new language.
void formTYK44Functions_Key::RetranslateUI()
{
    labelFunctionName->setText(tr("按键设置"));
    btnRefresh->setToolTip(tr("刷新"));
    btnSave->setText(tr("保存更改"));
    for (int b = 0; b < 6; ++b) {
        m_title[b]->setText(TitleText(b));
        m_restore[b]->setToolTip(tr("重置"));
    }
    m_modify[0]->setText(tr("鼠标左键"));
    RefreshKeyMapDelayed();
}

std::string formTYK44Functions_Key::BindingKey(int b)
{
    return b >= 1 && b < 6 ? kBindingKeys[b] : "";
}

// Name of the ini entry that keeps the macro bound before the current one: button 5 gives
// "int_Keys_MouseDPI_Backup", and button 0 or a number out of range gives an empty string.
std::string formTYK44Functions_Key::BackupKey(int b)
{
    return b >= 1 && b < 6 ? std::string(kBindingKeys[b]) + "_Backup" : "";
}

// The mission id is dropped because slot_NoticeComplete_set_vendor_defined decodes a key map from
// whichever reply brings one.
void formTYK44Functions_Key::SendRead()
{
    const auto frame = CTYK44KeyMap::ReadFrame();
    QString mission;
    CTYK44AccessCenter::set_vendor_defined(mission, static_cast<uint8_t>(frame.size()), frame.data(), 0);
}

void formTYK44Functions_Key::SendWrite(int b, const TYK44KeyAssignment& a)
{
    // Write frames count the buttons from 1, while the arrays here count from 0: the DPI button,
    // 5, is sent as 6.
    const auto frame = CTYK44KeyMap::WriteFrame(b + 1, a);
    QString mission;
    CTYK44AccessCenter::set_vendor_defined(mission, static_cast<uint8_t>(frame.size()), frame.data(), 0);
}

void formTYK44Functions_Key::on_btnRefresh_clicked()
{
    SendRead();
}

// Reads twice, now and after m_refreshDelayMs, so that a change the mouse has not yet applied at
// the first read can still show at the second. With this as the timer's context, the second read
// is dropped if the page is destroyed first.
void formTYK44Functions_Key::RefreshKeyMapDelayed()
{
    emit btnRefresh->clicked(false);
    QTimer::singleShot(m_refreshDelayMs, this, [this] { emit btnRefresh->clicked(false); });
}

// Counts the buttons that act as a left click. The left button also counts with its default
// assignment, the others only when mapped to it: a default left button plus a middle button mapped
// to left give 2, so either may still be given up.
int formTYK44Functions_Key::CountLeftClickKeys() const
{
    int n = (m_assign[0][0] == CEnumStructureUnion::eiTYK44KeyType_Default || IsMouseLeft(m_assign[0])) ? 1 : 0;
    for (int b = 1; b < 6; ++b) {
        n += IsMouseLeft(m_assign[b]) ? 1 : 0;
    }
    return n;
}

QString formTYK44Functions_Key::LabelOf(const std::vector<int>& codes) const
{
    QStringList names;
    for (int c : codes) {
        // The back and forward codes are named here, in the page's own translation, and the rest
        // come from the common key table.
        if (c == CTYK44KeyMap::kVkBack) {
            names << tr("后退键");
        } else if (c == CTYK44KeyMap::kVkForward) {
            names << tr("前进键");
        } else {
            names << CKeyCodes::GetKeyText(static_cast<unsigned>(c), false);
        }
    }
    return names.join(" + ");
}

void formTYK44Functions_Key::Modify(int b)
{
    TRACE_SCOPE("formTYK44Functions_Key::Modify");
    QWidget* main = MouseKeys::MainWindow();
    if (b == 0) {
        dialogToast::ShowToast(main, tr("鼠标左键不支持修改"), 4, 1500);
        return;
    }
    // Refuses the change before the dialog opens, since it could take away the last left click.
    if (IsMouseLeft(m_assign[b]) && CountLeftClickKeys() <= 1) {
        dialogToast::ShowToast(main, tr("按键中至少保留一个左键"), 4, 1500);
        return;
    }
    const QString dir = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
    // The dialog works on copies: a cancelled dialog leaves the remembered
    // selection (what the button does now) as it was.
    int kind = m_kind[b];
    std::vector<int> codes = m_codes[b];
    const int result = dialogKeySelect::ShowKeySelect(main, kind, codes, 0);
    // Result 2 is a request to leave for another page, so nothing is stored or sent.
    if (result == 2) {
        emit signal_SwitchToTYK44FunctionPage(4);
        return;
    }
    if (result != 1) {
        return;
    }
    // The mouse may have gone while the dialog was open: its OK is not lost silently.
    if (CTYK44AccessCenter::CurrentDeviceId() == 0) {
        dialogToast::ShowToast(main, tr("鼠标已断开连接，按键设置未保存"), 4, 1500);
        return;
    }
    // From here the choice counts as made: the next dialog for this button starts from it, unless
    // a decoded key map replaces it first.
    m_kind[b] = kind;
    m_codes[b] = codes;
    // For a macro the first code is the macro's id. With no code there is nothing to bind, and the
    // method ends without a write or a refresh.
    if (kind == eiTYK44KeyKind_Macro) {
        if (!codes.empty()) {
            BindMacro(b, codes.front());
            RefreshKeyMapDelayed();
        }
        return;
    }
    if (kind == eiTYK44KeyKind_Function || kind == eiTYK44KeyKind_Basic) {
        const QString text = LabelOf(codes);
        // Shows the new keys at once, without waiting for the mouse; the refresh below then
        // replaces the text with what the key map really holds.
        if (!text.isEmpty()) {
            m_modify[b]->setText(text);
            m_modify[b]->setStyleSheet(MouseKeys::FilledKeyStyle(dir));
        }
        const TYK44KeyAssignment a = kind == eiTYK44KeyKind_Function ? CTYK44KeyMap::FromFunctionKeys(codes)
                                                                     : CTYK44KeyMap::FromBasicKeys(codes);
        // Withdraws a macro binding still under way. CommitBinding stores nothing when this is 0,
        // so a late upload cannot record a macro for a button that now has keys.
        m_pendingBind[b] = 0;
        SendWrite(b, a);
    }
    RefreshKeyMapDelayed();
}

// Puts the default assignment back. For button 0 the default itself counts as a left click, while
// for the others only an explicit mapping does.
void formTYK44Functions_Key::Restore(int b)
{
    const bool countsAsLeft = b == 0
        ? (m_assign[0][0] == CEnumStructureUnion::eiTYK44KeyType_Default || IsMouseLeft(m_assign[0]))
        : IsMouseLeft(m_assign[b]);
    if (countsAsLeft && CountLeftClickKeys() <= 1) {
        dialogToast::ShowToast(MouseKeys::MainWindow(), tr("按键中至少保留一个左键"), 4, 1500);
        return;
    }
    // As in Modify, a macro binding still under way must not reach the ini file after this.
    m_pendingBind[b] = 0;
    SendWrite(b, CTYK44KeyMap::Default());
    RefreshKeyMapDelayed();
}

void formTYK44Functions_Key::on_btnModifyMappingKey_MouseButtonLeft_clicked()
{
    Modify(0);
}
void formTYK44Functions_Key::on_btnModifyMappingKey_MouseButtonRight_clicked()
{
    Modify(1);
}
void formTYK44Functions_Key::on_btnModifyMappingKey_MouseButtonMiddle_clicked()
{
    Modify(2);
}
void formTYK44Functions_Key::on_btnModifyMappingKey_MouseButtonMoveBack_clicked()
{
    Modify(3);
}
void formTYK44Functions_Key::on_btnModifyMappingKey_MouseButtonMoveForward_clicked()
{
    Modify(4);
}
void formTYK44Functions_Key::on_btnModifyMappingKey_MouseButtonDPI_clicked()
{
    Modify(5);
}
void formTYK44Functions_Key::on_btnRestoreToDefault_MouseButtonLeft_clicked()
{
    Restore(0);
}
void formTYK44Functions_Key::on_btnRestoreToDefault_MouseButtonRight_clicked()
{
    Restore(1);
}
void formTYK44Functions_Key::on_btnRestoreToDefault_MouseButtonMiddle_clicked()
{
    Restore(2);
}
void formTYK44Functions_Key::on_btnRestoreToDefault_MouseButtonMoveBack_clicked()
{
    Restore(3);
}
void formTYK44Functions_Key::on_btnRestoreToDefault_MouseButtonMoveForward_clicked()
{
    Restore(4);
}
void formTYK44Functions_Key::on_btnRestoreToDefault_MouseButtonDPI_clicked()
{
    Restore(5);
}

void formTYK44Functions_Key::on_btnReset_clicked(int showMode)
{
    // The signal may be meant for another page; only the mode of this one is acted on.
    if (showMode != kKeyShowMode) {
        return;
    }
    if (dialogMsgBox::MsgBox(MouseKeys::MainWindow(), tr("确定重置按键吗？"), tr("提示"), 1, 4, QString(), -100, 0, 0)
        != 1) {
        return;
    }
    // Emitting clicked goes through Restore with its left-click test, and it works for a disabled
    // button too. The left button is not in the order and stays untouched.
    for (int b : kDecodeOrder) {
        emit m_restore[b]->clicked(false);
    }
    RefreshKeyMapDelayed();
}

// Takes over one button's entry from a key map. m_assign is stored first, so it matches the mouse
// even where an early return below leaves the old text, selection and style in place.
void formTYK44Functions_Key::DecodeButton(int b, const TYK44KeyAssignment& a, const QString& skinDir)
{
    m_assign[b] = a;
    m_restore[b]->setEnabled(true);
    switch (a[0]) {
    case CEnumStructureUnion::eiTYK44KeyType_Keyboard:
    case CEnumStructureUnion::eiTYK44KeyType_MultiMeida:
    case CEnumStructureUnion::eiTYK44KeyType_Combinations: {
        int kind = 0;
        std::vector<int> codes;
        // Turns the raw entry back into the dialog's form, so that the next Modify opens with what
        // the button does now.
        CTYK44KeyMap::SelectionOf(a, kind, codes);
        m_kind[b] = kind;
        m_codes[b] = codes;
        m_modify[b]->setText(LabelOf(codes));
        break;
    }
    case CEnumStructureUnion::eiTYK44KeyType_Mouse: {
        int kind = 0;
        std::vector<int> codes;
        if (!CTYK44KeyMap::SelectionOf(a, kind, codes)) {
            return;
        }
        m_kind[b] = kind;
        m_codes[b] = codes;
        // The code is the index: 4 gives the middle button and 5 the back button, while 0 and 3
        // have no label.
        static const char* const labels[] = { "", "鼠标左键", "鼠标右键", "", "鼠标中键", "后退键", "前进键" };
        const int c = codes.front();
        m_modify[b]->setText(tr(labels[c]));
        break;
    }
    case CEnumStructureUnion::eiTYK44KeyType_Macro: {
        m_kind[b] = eiTYK44KeyKind_Macro;
        // The key map does not name the macro, so the plain label stands until the reply to
        // m_nameMission brings the name. Without an ini entry the id is unknown and the label
        // stays.
        m_modify[b]->setText(tr("宏按键"));
        const QString value = CIniAccess::GetValue(BindingKey(b));
        if (!value.isEmpty()) {
            const int id = value.toInt();
            m_codes[b] = { id };
            CTYK44MacroCenter::GetTYK44MacroInfoByFID(id, m_nameMission[b]);
        }
        break;
    }
    case CEnumStructureUnion::eiTYK44KeyType_Default:
        m_kind[b] = eiTYK44KeyKind_Basic;
        m_codes[b].clear();
        m_modify[b]->setText(TitleText(b));
        // A button with its default assignment has nothing to restore.
        m_restore[b]->setEnabled(false);
        break;
    default: {
        const QMetaEnum e = QMetaEnum::fromType<CEnumStructureUnion::enumTYK44KeyType>();
        const char* name = e.valueToKey(a[0]);
        WriteTraceLog("Unknown key type: %s", name ? name : QByteArray::number(a[0]).constData());
        return;
    }
    }
    m_modify[b]->setStyleSheet(MouseKeys::FilledKeyStyle(skinDir));
}

void formTYK44Functions_Key::slot_NoticeComplete_set_vendor_defined(
    QString missionId, struct_set_vendor_defined_JsonInfo info, bool ok)
{
    Q_UNUSED(ok);
    // Maps are gathered before any is applied, because CheckReadBack needs to know whether the
    // reply held one at all.
    std::vector<std::array<TYK44KeyAssignment, CTYK44KeyMap::kButtonCount>> maps;
    for (const auto& tlv : info.vector_tlv) {
        std::array<TYK44KeyAssignment, CTYK44KeyMap::kButtonCount> map {};
        if (CTYK44KeyMap::DecodeKeyMap(tlv, map)) {
            maps.push_back(map);
        }
    }
    // Must run before the decoding: it may store a new binding in the ini file, and DecodeButton
    // reads that entry to find the macro's name.
    CheckReadBack(missionId, maps);
    const QString dir = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
    for (const auto& map : maps) {
        for (int b : kDecodeOrder) {
            DecodeButton(b, map[b], dir);
        }
    }
}

void formTYK44Functions_Key::CheckReadBack(
    const QString& missionId, const std::vector<std::array<TYK44KeyAssignment, CTYK44KeyMap::kButtonCount>>& maps)
{
    // A macro button's key-map entry: the binding is kept once a key map read
    // after the write shows it. How the mouse answers the write itself is not
    // looked at.
    for (int b = 1; b < 6; ++b) {
        structUpload& u = m_upload[b];
        if (!u.active) {
            continue;
        }
        // Key maps are not compared until the write's own reply has come, since an earlier one may
        // date from before the write.
        if (!u.keyMapMission.isEmpty() && missionId == u.keyMapMission) {
            u.written = true;
        }
        if (!u.written) {
            continue;
        }
        // A match in any later reply confirms the entry, not just one in the reply to the
        // read-back. A map without it is a failure only in the read-back's reply, so an unrelated
        // reply cannot end the upload.
        const bool held = std::any_of(maps.begin(), maps.end(), [&](const auto& map) { return map[b] == u.entry; });
        if (held) {
            CommitBinding(b);
        } else if (missionId == u.readBackMission) {
            if (!maps.empty()) {
                UploadFailed(b, tr("宏上传失败")); // the mouse holds something else
            } else if (u.readBacks < kReadBackTries) {
                ReadBack(b); // no key map in the reply: ask again
            } else {
                UploadFailed(b, tr("宏上传失败"));
            }
        }
    }
}

void formTYK44Functions_Key::ReadBack(int b)
{
    structUpload& u = m_upload[b];
    // The new mission id replaces the former one, so a late reply to an earlier read no longer
    // counts as this read's answer.
    ++u.readBacks;
    const auto frame = CTYK44KeyMap::ReadFrame();
    CTYK44AccessCenter::set_vendor_defined(u.readBackMission, static_cast<uint8_t>(frame.size()), frame.data(), 0);
}

// ---------------------------------------------------------------- macros

void formTYK44Functions_Key::CollectMacroBoundKeys()
{
    // Lists the buttons with a macro, at most once each. A pending choice goes before the ini
    // entry, which is still the old one. With macro 7 pending on button 2, and button 4 holding a
    // macro with ini value 3, the list becomes {2, 7, 0} and {4, 3, 1}.
    m_bound.clear();
    for (int b : kUploadOrder) {
        if (m_pendingBind[b] != 0) {
            m_bound.push_back({ b, m_pendingBind[b], static_cast<int>(m_bound.size()) });
            continue;
        }
        if (m_assign[b][0] != CEnumStructureUnion::eiTYK44KeyType_Macro) {
            continue;
        }
        const QString value = CIniAccess::GetValue(BindingKey(b));
        if (!value.isEmpty()) {
            m_bound.push_back({ b, value.toInt(), static_cast<int>(m_bound.size()) });
        }
    }
}

void formTYK44Functions_Key::BindMacro(int b, int macroId)
{
    TRACE_SCOPE("formTYK44Functions_Key::BindMacro");
    // The ini file learns of the binding only once the mouse holds the macro.
    m_pendingBind[b] = macroId;
    // Uploads all bound macros again, not just the new one.
    UploadBoundMacros();
}

void formTYK44Functions_Key::UploadBoundMacros()
{
    TRACE_SCOPE("formTYK44Functions_Key::UploadBoundMacros");
    CollectMacroBoundKeys();
    m_slotCounter = 0;
    for (const auto& e : m_bound) {
        // A fresh structUpload forgets the chunks and reads of an earlier pass, so their late
        // replies match nothing.
        m_upload[e.button] = structUpload();
        m_upload[e.button].macroId = e.macroId;
        // The record is requested before the steps, because the step handler checks m_macro
        // against macroId and reports a failure if the record is not there yet.
        CTYK44MacroCenter::GetTYK44MacroInfoByFID(e.macroId, m_recordMission[e.button]);
        CTYK44MacroCenter::GetTYK44MacroStepList(e.macroId, 0, 10000, m_stepMission[e.button]);
    }
}

// Serves two kinds of request: records for an upload, and names for the button labels. The mission
// id tells them apart.
void formTYK44Functions_Key::slot_NoticeComplete_GetTYK44MacroInfoByFID(
    QString missionId, bool ok, structTYK44MacroInfo macro)
{
    for (int b : kDecodeOrder) {
        if (missionId == m_recordMission[b]) {
            if (!ok) {
                return;
            }
            // A deleted macro is stored as well; the step handler looks at iFDeleted and decides
            // what follows.
            m_macro[b] = macro;
        }
    }
    for (int b : kDecodeOrder) {
        if (missionId == m_nameMission[b]) {
            // A deleted macro binds nothing: the button shows the plain macro label.
            if (!ok || macro.iFDeleted != 0) {
                return;
            }
            m_modify[b]->setText(QString::fromStdString(macro.stringFMacroName));
        }
    }
}

void formTYK44Functions_Key::slot_NoticeComplete_GetTYK44MacroStepList(
    QString missionId, int, std::vector<structTYK44MacroStepInfo> steps)
{
    for (int b : kDecodeOrder) {
        if (missionId != m_stepMission[b]) {
            continue;
        }
        // Cleared so that the same reply cannot start the upload a second time.
        m_stepMission[b].clear();
        structUpload& u = m_upload[b];
        const auto usable = CTYK44KeyMap::UsableSteps(steps);
        if (m_macro[b].iFID == u.macroId && m_macro[b].iFDeleted != 0 && m_pendingBind[b] == 0) {
            // A deleted macro binds nothing: the pass leaves its button alone.
            m_upload[b] = structUpload();
            return;
        }
        // A deleted macro that was just chosen, a record that does not match the upload and a
        // macro without usable steps all end with the same message.
        if (m_macro[b].iFDeleted != 0 || m_macro[b].iFID != u.macroId || usable.empty()) {
            UploadFailed(b, tr("设置失败，宏步骤为空"));
            return;
        }
        const auto image = CTYK44KeyMap::MacroImage(usable);
        const int slot = MacroSlotOf(b);
        const auto chunks = CTYK44KeyMap::MacroChunks(static_cast<uint8_t>(slot), image);
        // MacroChunks signals a macro that is too long by returning no chunks, so nothing has been
        // sent yet at this point.
        if (chunks.empty()) {
            UploadFailed(b, tr("设置失败，宏步骤超过25步"));
            return;
        }
        u.active = true;
        // The entry is kept because it is used twice: it is written to the key map, and later it
        // is compared with what the mouse returns.
        u.entry = CTYK44KeyMap::MacroEntry(slot, m_macro[b]);
        for (const auto& c : chunks) {
            QString mission;
            // The byte array has a name so that the pointer passed to set_macro stays valid during
            // the call.
            const QByteArray hex = c.hexText.toLatin1();
            CTYK44AccessCenter::set_macro(mission, c.macroIndex, c.offset, c.length, hex.constData(), 0);
            // The ids form the list of open replies; the key map is written only when it is empty.
            u.chunkMissions.insert(mission);
        }
        ++m_slotCounter;
        return;
    }
}

void formTYK44Functions_Key::slot_NoticeComplete_set_macro(QString missionId, bool ok)
{
    for (int b = 1; b < 6; ++b) {
        structUpload& u = m_upload[b];
        // remove returns false for an id that is not in the set, so the search goes on with the
        // next button.
        if (!u.active || !u.chunkMissions.remove(missionId)) {
            continue;
        }
        // One failed chunk marks the upload, but the verdict waits for the last reply. If the
        // second of three fails, the third reply empties the set and UploadFailed runs once.
        u.chunkFailed = u.chunkFailed || !ok;
        if (!u.chunkMissions.isEmpty()) {
            return;
        }
        if (u.chunkFailed) {
            UploadFailed(b, tr("宏上传失败"));
            return;
        }
        // Every chunk is in the slot: now the button may point at it, and a
        // read shows whether it does.
        const auto frame = CTYK44KeyMap::WriteFrame(b + 1, u.entry);
        // The write's mission id is kept, since its reply is what sets written in CheckReadBack.
        CTYK44AccessCenter::set_vendor_defined(u.keyMapMission, static_cast<uint8_t>(frame.size()), frame.data(), 0);
        ReadBack(b);
        return;
    }
}

void formTYK44Functions_Key::UploadFailed(int b, const QString& text)
{
    TRACE_SCOPE("formTYK44Functions_Key::UploadFailed");
    // Upload and pending choice are dropped together, so the ini file keeps its former binding.
    // The refresh then puts the label back to what the mouse holds.
    m_upload[b] = structUpload();
    m_pendingBind[b] = 0;
    dialogToast::ShowToast(MouseKeys::MainWindow(), text, 4, 1500);
    emit btnRefresh->clicked(false);
}

void formTYK44Functions_Key::CommitBinding(int b)
{
    // The id must be read first, as the next statement clears the upload.
    const int id = m_upload[b].macroId;
    m_upload[b] = structUpload();
    // Nothing is pending when a macro already bound was just uploaded again, or when the button
    // has since been given something else; the ini entry stays as it is.
    if (m_pendingBind[b] == 0) {
        return;
    }
    m_pendingBind[b] = 0;
    const QString old = CIniAccess::GetValue(BindingKey(b));
    // The former macro moves to the backup only if it differs: with 3 stored and 7 confirmed, the
    // backup becomes 3 and the binding 7. Confirming 7 again leaves the backup at 3.
    if (!old.isEmpty() && old.toInt() != id) {
        CIniAccess::SetValue(BackupKey(b), old.toStdString());
    }
    CIniAccess::SetValue(BindingKey(b), std::to_string(id));
    // Comes after the ini write, because decoding the reply looks up the macro's name through that
    // entry.
    emit btnRefresh->clicked(false);
}

void formTYK44Functions_Key::slot_SetMacroInfo2Mouse(int fid)
{
    // Rebuilds the list, as m_bound may be left from an earlier pass. An edited macro that no
    // button uses raises no question.
    CollectMacroBoundKeys();
    const bool bound
        = std::any_of(m_bound.begin(), m_bound.end(), [fid](const structBound& e) { return e.macroId == fid; });
    if (!bound) {
        return;
    }
    if (dialogMsgBox::MsgBox(MouseKeys::MainWindow(), tr("宏配置已修改，是否应用至当前绑定按键？"), tr("提示"), 1, 4,
            QString(), -100, 0, 0)
        == 1) {
        // Collects the bindings once more, so a change made while the question was open is taken
        // into account.
        UploadBoundMacros();
    }
}

void formTYK44Functions_Key::slot_NoticeComplete_ModifyTYK44MacroByFID(QString, bool)
{
    // The key map itself has not changed, but decoding it asks for the macro names again, and so a
    // renamed macro reaches its button.
    emit btnRefresh->clicked(false);
}
