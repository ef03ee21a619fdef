/*
 * Lets the user choose the mouse's lighting, sends it as one frame and copies each lighting reply
 * back into the controls. The page offers two modes: standard sends one effect for all three
 * temperature states, the temperature mode one effect for each. Brightness, speed and colour live
 * in four editors, one per effect, inside the standard page, and a save in either mode reads them
 * there. Page, mode pages and editors each listen to the same access centre signal and decode
 * replies for themselves, so the order in which they connect matters. Effect numbers 1..4 are not
 * button positions 0..3; the two tables below convert between them.
 */
#include "formTYK44Functions_Light.h"

#include "TYK44AccessCenter.h"
#include "TYK44PageSupport.h"
#include "TYK44VendorFrame.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Tyk44Frame;

namespace {
QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}
// Both tables are indexed by slider position 0..2. Brightness rises with the position while the
// speed byte falls: position 0 sends 40 and position 2 sends 15.
constexpr uint8_t kBrightness[3] = { 30, 60, 100 };
constexpr uint8_t kSpeed[3] = { 40, 25, 15 };
// Effect of the radio buttons in the order CSLD, CSLoop, Breathe, CL.
constexpr int kEffectOfButton[4] = { 1, 2, 4, 3 };
// Inverse of kEffectOfButton, whose last two entries are swapped: effect 3 is button 3 and effect
// 4 is button 2. Returns -1 for 0 or an unknown effect, so a caller must rule those out before
// indexing.
int ButtonOfEffect(int effect)
{
    for (int i = 0; i < 4; ++i) {
        if (kEffectOfButton[i] == effect) {
            return i;
        }
    }
    return -1;
}
// In button order, not effect order; used to form object names.
const char* const kEffectNames[4] = { "CSLD", "CSLoop", "Breathe", "CL" };
} // namespace

// ---------------------------------------------------------------- editor

const uint32_t formTYK44Functions_Light_LightingMode_Edit::kColours[kColourCount]
    = { 0xFFFF00, 0x00FF00, 0x0000F5, 0xAA01FF, 0xFF0000, 0xFF5500 };

formTYK44Functions_Light_LightingMode_Edit::formTYK44Functions_Light_LightingMode_Edit(QWidget* parent)
    : CMyWidget(parent)
{
    setObjectName("formTYK44Functions_Light_LightingMode_Edit");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setVerticalSpacing(10);
    labelColor = NewLabel(this, "labelColor");
    grid->addWidget(labelColor, 0, 0);
    auto* colours = new QHBoxLayout;
    colours->setSpacing(6);
    for (int i = 0; i < kColourCount; ++i) {
        // No button group is needed: radio buttons with the same parent exclude one another.
        auto* b = new QRadioButton(this);
        // The name holds the colour as six upper-case hex digits, padded with zeros, so 0x0000F5
        // gives radioButtonColor_0000F5. Changing the table changes these names.
        b->setObjectName(
            QString("radioButtonColor_%1").arg(QString("%1").arg(kColours[i], 6, 16, QChar('0')).toUpper()));
        b->setFixedSize(36, 36);
        radioButtonColor[i] = b;
        colours->addWidget(b);
        const uint32_t colour = kColours[i];
        // Bound to clicked so that only the user's choice writes the colour. When LoadUIData
        // checks a button, the stored colour is left alone.
        connect(b, &QRadioButton::clicked, this, [this, colour] { quint32_Color = colour; });
    }
    colours->addStretch(1);
    // Only marks the button; no clicked signal follows, so quint32_Color is not set here.
    radioButtonColor[1]->setChecked(true);
    grid->addLayout(colours, 1, 0, 1, 2);
    labelBrightness = NewLabel(this, "labelBrightness");
    hSliderBrightness = new QSlider(Qt::Horizontal, this);
    hSliderBrightness->setObjectName("hSliderBrightness");
    labelSpeed = NewLabel(this, "labelSpeed");
    hSliderSpeed = new QSlider(Qt::Horizontal, this);
    hSliderSpeed->setObjectName("hSliderSpeed");
    // Positions 0..2 are the indexes of the brightness and speed tables. This runs before
    // valueChanged is connected, so it does not write the stored bytes.
    for (QSlider* s : { hSliderBrightness, hSliderSpeed }) {
        s->setRange(0, 2);
        s->setPageStep(1);
        s->setValue(0);
    }
    grid->addWidget(labelBrightness, 2, 0);
    grid->addWidget(hSliderBrightness, 3, 0, 1, 2);
    grid->addWidget(labelSpeed, 4, 0);
    grid->addWidget(hSliderSpeed, 5, 0, 1, 2);
    grid->setRowStretch(6, 1);
    connect(hSliderBrightness, &QSlider::valueChanged, this,
        &formTYK44Functions_Light_LightingMode_Edit::on_hSliderBrightness_valueChanged);
    connect(hSliderSpeed, &QSlider::valueChanged, this,
        &formTYK44Functions_Light_LightingMode_Edit::on_hSliderSpeed_valueChanged);
    // Each editor connects on its own and later picks its own block out of the same reply.
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44Functions_Light_LightingMode_Edit::slot_NoticeComplete_set_vendor_defined);
    RetranslateUI();
}

void formTYK44Functions_Light_LightingMode_Edit::RetranslateUI()
{
    labelColor->setText(tr("颜色"));
    labelBrightness->setText(tr("亮度"));
    labelSpeed->setText(tr("速度"));
}

// The kind is the effect number 1..4. It decides both which controls are usable and which block of
// a reply this editor reads.
void formTYK44Functions_Light_LightingMode_Edit::SetLightingMode(int kind)
{
    m_iKind = kind;
    EnableByKind();
}

// Enables only what the effect uses: kinds 1 and 2 take brightness and speed, 3 takes colour and
// brightness, 4 takes colour and speed. Any other kind leaves the controls as they are.
void formTYK44Functions_Light_LightingMode_Edit::EnableByKind()
{
    if (m_iKind < 1 || m_iKind > 4) {
        return;
    }
    const bool colour = m_iKind == 3 || m_iKind == 4;
    const bool brightness = m_iKind != 4;
    const bool speed = m_iKind != 3;
    labelColor->setEnabled(colour);
    for (QRadioButton* b : radioButtonColor) {
        b->setEnabled(colour);
    }
    labelBrightness->setEnabled(brightness);
    hSliderBrightness->setEnabled(brightness);
    labelSpeed->setEnabled(speed);
    hSliderSpeed->setEnabled(speed);
}

// Runs for the user's moves and also when LoadUIData sets the slider, so either way the stored
// byte becomes the table value of the new position.
void formTYK44Functions_Light_LightingMode_Edit::on_hSliderBrightness_valueChanged(int position)
{
    if (position >= 0 && position <= 2) {
        byteBrightness = kBrightness[position];
    }
}

void formTYK44Functions_Light_LightingMode_Edit::on_hSliderSpeed_valueChanged(int position)
{
    if (position >= 0 && position <= 2) {
        byteSpeed = kSpeed[position];
    }
}

// Moves the controls to the stored values. A brightness of 60 matches entry 1 and puts the slider
// at 1; 45 matches nothing and the slider stays where it was.
void formTYK44Functions_Light_LightingMode_Edit::LoadUIData()
{
    WriteTraceLog("byteBrightness %d byteSpeed %d quint32_Color %06x", byteBrightness, byteSpeed, quint32_Color);
    // Values outside the tables stay as received and leave the controls.
    const uint8_t brightness = byteBrightness;
    const uint8_t speed = byteSpeed;
    // Compares with the local copies because setValue runs the slots that write the members during
    // the loop.
    for (int i = 0; i < 3; ++i) {
        if (brightness == kBrightness[i]) {
            hSliderBrightness->setValue(i);
        }
        if (speed == kSpeed[i]) {
            hSliderSpeed->setValue(i);
        }
    }
    // A colour outside the table leaves the earlier button checked, while quint32_Color keeps the
    // received colour, which is what the next save sends.
    for (int i = 0; i < kColourCount; ++i) {
        if (quint32_Color == kColours[i]) {
            radioButtonColor[i]->setChecked(true);
        }
    }
}

// Looks at every entry of a successful reply and skips those that do not decode as lighting, so
// replies to other settings pass by without effect.
void formTYK44Functions_Light_LightingMode_Edit::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    Q_UNUSED(strMissionGUID);
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        structLight l;
        if (!DecodeLight(e, l)) {
            continue;
        }
        // The effect of the normal state stands for lighting on or off. Setting the kind to itself
        // runs EnableByKind again, which undoes the greying of an earlier off reply.
        if (l.effects[0] != 0) {
            SetLightingMode(m_iKind);
        } else {
            labelColor->setEnabled(false);
            for (QRadioButton* b : radioButtonColor) {
                b->setEnabled(false);
            }
            labelBrightness->setEnabled(false);
            hSliderBrightness->setEnabled(false);
            labelSpeed->setEnabled(false);
            hSliderSpeed->setEnabled(false);
        }
        // Kind k reads block k - 1, so the editor of effect 3 takes blocks[2]. The values are
        // taken even while lighting is off, so they are there when it is switched on again.
        if (m_iKind >= 1 && m_iKind <= 4) {
            const structLightBlock& b = l.blocks[static_cast<size_t>(m_iKind - 1)];
            byteBrightness = b.brightness;
            byteSpeed = b.speed;
            quint32_Color = b.colour;
        }
        const uint8_t brightness = byteBrightness;
        const uint8_t speed = byteSpeed;
        LoadUIData();
        // Moving a slider stores its table value; the received value stays.
        byteBrightness = brightness;
        byteSpeed = speed;
    }
}

// ---------------------------------------------------------------- standard mode

formTYK44Functions_Light_StandardMode::formTYK44Functions_Light_StandardMode(QWidget* parent)
    : CMyWidget(parent)
{
    setObjectName("formTYK44Functions_Light_StandardMode");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    labelLightingMode = NewLabel(this, "labelLightingMode");
    v->addWidget(labelLightingMode);
    auto* grid = new QGridLayout;
    // The index i is group id, editor page and table index at once. The grid is two by two: button
    // 3 lands in row 1, column 1.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(this);
        b->setObjectName(QString("radioButtonLightingMode_%1").arg(kEffectNames[i]));
        radioButtonLightingMode[i] = b;
        m_group.addButton(b, i);
        grid->addWidget(b, i / 2, i % 2);
    }
    v->addLayout(grid);
    stackedWidgetLightingModeEdit = new QStackedWidget(this);
    stackedWidgetLightingModeEdit->setObjectName("stackedWidgetLightingModeEdit");
    v->addWidget(stackedWidgetLightingModeEdit, 1);
    // Editors are stacked in button order, so page 2 holds the editor of effect 4 and page 3 that
    // of effect 3. They have no parent until the stack takes them over.
    for (int page = 0; page < 4; ++page) {
        auto* editor = new formTYK44Functions_Light_LightingMode_Edit(nullptr);
        editor->SetLightingMode(kEffectOfButton[page]);
        m_editors[page] = editor;
        stackedWidgetLightingModeEdit->addWidget(editor);
    }
    stackedWidgetLightingModeEdit->setCurrentIndex(0);
    radioButtonLightingMode[0]->setChecked(true);
    // Sets the effect itself as well as the page, because a click on the button of the page
    // already on show causes no currentChanged.
    connect(&m_group, &QButtonGroup::idClicked, this, [this](int page) {
        stackedWidgetLightingModeEdit->setCurrentIndex(page);
        m_iEffect = kEffectOfButton[page];
    });
    connect(stackedWidgetLightingModeEdit, &QStackedWidget::currentChanged, this,
        &formTYK44Functions_Light_StandardMode::on_stackedWidgetLightingModeEdit_currentChanged);
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44Functions_Light_StandardMode::slot_NoticeComplete_set_vendor_defined);
    RetranslateUI();
}

// Null for effect 0 or anything else outside 1..4. The save loop asks only for 1..4 and so gets an
// editor each time.
formTYK44Functions_Light_LightingMode_Edit* formTYK44Functions_Light_StandardMode::Editor(int effect) const
{
    const int page = ButtonOfEffect(effect);
    return page >= 0 ? m_editors[page] : nullptr;
}

void formTYK44Functions_Light_StandardMode::RetranslateUI()
{
    labelLightingMode->setText(tr("灯光模式"));
    radioButtonLightingMode[0]->setText(tr("彩色流动"));
    radioButtonLightingMode[1]->setText(tr("彩色循环"));
    radioButtonLightingMode[2]->setText(tr("呼吸"));
    radioButtonLightingMode[3]->setText(tr("常亮"));
}

// Keeps the effect in step when code turns the page. An index outside 0..3, such as the -1 Qt
// reports for an emptied stack, is logged and falls back to effect 1.
void formTYK44Functions_Light_StandardMode::on_stackedWidgetLightingModeEdit_currentChanged(int index)
{
    if (index >= 0 && index < 4) {
        m_iEffect = kEffectOfButton[index];
    } else {
        WriteTraceLog("Unknown page index: %d", index);
        m_iEffect = 1;
    }
}

// Handles two kinds of entry: a temperature answer sets which of the three states applies, and a
// lighting entry then shows the effect of that state.
void formTYK44Functions_Light_StandardMode::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    Q_UNUSED(strMissionGUID);
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        // 0x61 is the read tag of kTagTemperature, and byte 2 is the first value byte, after tag
        // and length.
        if (e.Type() == 0x61 && ValueLength(e) >= 1) {
            // Only a changed state asks for the lighting again; its answer comes back to this slot
            // and is shown for the new state. Without the comparison every temperature answer
            // would cause another read.
            if (e.arrayData[2] != m_iTemperatureState) {
                m_iTemperatureState = e.arrayData[2];
                Tyk44Pages::Send(Read(kTagLight));
            }
            continue;
        }
        structLight l;
        if (!DecodeLight(e, l)) {
            continue;
        }
        // Until a state of 0..2 is known the current effect is kept. With effects {1, 4, 3} and
        // state 2 the effect is 3, which selects button 3 and editor page 3.
        int effect = m_iEffect;
        if (m_iTemperatureState >= 0 && m_iTemperatureState <= 2) {
            effect = l.effects[static_cast<size_t>(m_iTemperatureState)];
        }
        if (effect == 0) {
            m_iEffect = 0;
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted while all four are cleared and then restored.
            m_group.setExclusive(false);
            for (QRadioButton* b : radioButtonLightingMode) {
                b->setChecked(false);
                b->setEnabled(false);
            }
            m_group.setExclusive(true);
            labelLightingMode->setEnabled(false);
        } else if (effect >= 1 && effect <= 4) {
            for (QRadioButton* b : radioButtonLightingMode) {
                b->setEnabled(true);
            }
            labelLightingMode->setEnabled(true);
            const int page = ButtonOfEffect(effect);
            // Checking by code emits no idClicked, so the editor page is turned separately. The
            // range test above keeps the page from being -1.
            radioButtonLightingMode[page]->setChecked(true);
            stackedWidgetLightingModeEdit->setCurrentIndex(page);
            // Stored explicitly because turning to the page already on show emits nothing; after
            // an off reply the effect would otherwise stay 0.
            m_iEffect = effect;
        }
    }
}

// ---------------------------------------------------------------- temperature mode

formTYK44Functions_Light_TemperatureMode::formTYK44Functions_Light_TemperatureMode(QWidget* parent)
    : CMyWidget(parent)
{
    setObjectName("formTYK44Functions_Light_TemperatureMode");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    // All arrays here run normal, cold, warm, the same order as structLight::effects, so s indexes
    // both the widgets and the frame's effects.
    const char* labels[3] = { "labelLigntModeNormal", "labelLigntModeCold", "labelLigntModeWarm" };
    const char* boxes[3] = { "checkBoxShowHideNormal", "checkBoxShowHideCold", "checkBoxShowHideWarm" };
    const char* rows[3] = { "widgetNormal", "widgetTemperatureLow", "widgetTemperatureHigh" };
    const char* states[3] = { "Normal", "Cold", "Warm" };
    for (int s = 0; s < 3; ++s) {
        auto* head = new QHBoxLayout;
        label[s] = NewLabel(this, labels[s]);
        checkBoxShowHide[s] = new QCheckBox(this);
        checkBoxShowHide[s]->setObjectName(boxes[s]);
        checkBoxShowHide[s]->setChecked(true);
        head->addWidget(label[s], 1);
        head->addWidget(checkBoxShowHide[s]);
        v->addLayout(head);
        row[s] = new QWidget(this);
        row[s]->setObjectName(rows[s]);
        auto* grid = new QGridLayout(row[s]);
        grid->setContentsMargins(4, 0, 4, 4);
        for (int i = 0; i < 4; ++i) {
            auto* b = new QRadioButton(row[s]);
            b->setObjectName(QString("radioButtonLightingMode_%1_%2").arg(kEffectNames[i], states[s]));
            radio[s][i] = b;
            // One group per state lets each state hold its own choice; the ids are button
            // positions, converted to effects on a click.
            m_groups[s].addButton(b, i);
            grid->addWidget(b, i / 2, i % 2);
        }
        radio[s][0]->setChecked(true);
        v->addWidget(row[s]);
        connect(&m_groups[s], &QButtonGroup::idClicked, this, [this, s](int i) { m_iEffects[s] = kEffectOfButton[i]; });
        // Hides the row only; the state's effect is kept and still saved. Bound to stateChanged so
        // that a box unchecked by a reply folds its row too.
        connect(
            checkBoxShowHide[s], &QCheckBox::stateChanged, this, [this, s](int st) { row[s]->setVisible(st != 0); });
    }
    v->addStretch(1);
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44Functions_Light_TemperatureMode::slot_NoticeComplete_set_vendor_defined);
    RetranslateUI();
}

void formTYK44Functions_Light_TemperatureMode::RetranslateUI()
{
    label[0]->setText(tr("正常模式"));
    label[1]->setText(tr("低温模式"));
    label[2]->setText(tr("高温模式"));
    for (int s = 0; s < 3; ++s) {
        radio[s][0]->setText(tr("彩色流动"));
        radio[s][1]->setText(tr("彩色循环"));
        radio[s][2]->setText(tr("呼吸"));
        radio[s][3]->setText(tr("常亮"));
    }
}

// Puts all three states back to effect 1 and enables or disables their buttons. The page triggers
// this on every lighting reply, not only on a click, so the effects shown afterwards are those
// this class's own reply slot sets next.
void formTYK44Functions_Light_TemperatureMode::on_checkBoxLightingSettings_stateChanged(int state)
{
    for (int s = 0; s < 3; ++s) {
        radio[s][0]->setChecked(true);
        m_iEffects[s] = 1;
        for (QRadioButton* b : radio[s]) {
            b->setEnabled(state != 0);
        }
    }
}

// Overwrites the reset made by the slot above with the effects the reply holds, state by state.
void formTYK44Functions_Light_TemperatureMode::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    Q_UNUSED(strMissionGUID);
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        structLight l;
        if (!DecodeLight(e, l)) {
            continue;
        }
        for (int s = 0; s < 3; ++s) {
            const int effect = l.effects[static_cast<size_t>(s)];
            m_iEffects[s] = effect;
            // Effect 0 marks the state as off: its box is unchecked, which hides the row, and
            // locked until a reply brings an effect of 1..4.
            if (effect == 0) {
                label[s]->setEnabled(false);
                checkBoxShowHide[s]->setChecked(false);
                checkBoxShowHide[s]->setEnabled(false);
                // Lifted so that the checked button can be cleared too, then restored.
                m_groups[s].setExclusive(false);
                for (QRadioButton* b : radio[s]) {
                    b->setChecked(false);
                }
                m_groups[s].setExclusive(true);
            } else if (effect >= 1 && effect <= 4) {
                label[s]->setEnabled(true);
                checkBoxShowHide[s]->setChecked(true);
                checkBoxShowHide[s]->setEnabled(true);
                // The range test guarantees a valid button here: effect 4, for example, checks
                // button 2.
                radio[s][ButtonOfEffect(effect)]->setChecked(true);
            }
        }
    }
}

// ---------------------------------------------------------------- lighting page

formTYK44Functions_Light::formTYK44Functions_Light(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formTYK44Functions_Light::formTYK44Functions_Light", CTraceScope::Lifetime);
    setObjectName("formTYK44Functions_Light");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    auto* vlDeviceShow = new QVBoxLayout;
    h->addLayout(vlDeviceShow);
    auto* vlOperate = new QVBoxLayout;
    auto* panel = new QWidget(this);
    panel->setObjectName("widget");
    SizeUpToDesign(panel, 351, 576);
    vlOperate->addWidget(panel);
    vlOperate->addStretch(1);
    h->addLayout(vlOperate);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    labelFunctionName = NewLabel(panel, "labelFunctionName");
    checkBoxLightingSettings = new QCheckBox(panel);
    checkBoxLightingSettings->setObjectName("checkBoxLightingSettings");
    checkBoxLightingSettings->setFixedSize(27, 27);
    checkBoxLightingSettings->setChecked(true);
    head->addWidget(labelFunctionName, 1);
    head->addWidget(checkBoxLightingSettings);
    v->addLayout(head);
    auto* sep = NewLabel(panel, "labelSeparator");
    sep->setFixedHeight(1);
    v->addWidget(sep);
    auto* modeRow = new QHBoxLayout;
    comboBoxLightingMode = new QComboBox(panel);
    comboBoxLightingMode->setObjectName("comboBoxLightingMode");
    // 140 wide at least, wider where a translation needs it.
    comboBoxLightingMode->setMinimumWidth(140);
    comboBoxLightingMode->setFixedHeight(31);
    comboBoxLightingMode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    labelTips = NewLabel(panel, "labelTips");
    labelTips->setFixedSize(21, 21);
    labelTips->hide();
    modeRow->addWidget(comboBoxLightingMode);
    modeRow->addWidget(labelTips);
    modeRow->addStretch(1);
    v->addLayout(modeRow);
    stackedWidgetLightingMode = new QStackedWidget(panel);
    stackedWidgetLightingMode->setObjectName("stackedWidgetLightingMode");
    v->addWidget(stackedWidgetLightingMode, 1);
    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(panel);
    btnSave->setObjectName("btnSave");
    btnSave->setMinimumSize(108, 36);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    v->addLayout(buttons);

    // The page decodes each reply before its mode pages and editors do.
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44Functions_Light::slot_NoticeComplete_set_vendor_defined);
    m_pDeviceShow = new formTYK44_DeviceShow(this);
    m_pDeviceShow->SetShowMode(eiTYK44_DeviceShowMode_Light);
    connect(m_pDeviceShow, &formTYK44_DeviceShow::signal_btnReset_clicked, this,
        &formTYK44Functions_Light::on_btnReset_clicked);
    vlDeviceShow->addWidget(m_pDeviceShow);
    FillModes();
    // The mode pages are built after the page has connected its own reply slot, because Qt runs
    // slots in the order they were connected. The page's slot resets the temperature mode's
    // effects through stateChanged, and that mode's slot then fills in the received ones; the
    // other way round, each reply would end with effect 1 everywhere.
    m_pStandard = new formTYK44Functions_Light_StandardMode(nullptr);
    stackedWidgetLightingMode->addWidget(m_pStandard);
    m_pTemperature = new formTYK44Functions_Light_TemperatureMode(nullptr);
    connect(checkBoxLightingSettings, &QCheckBox::stateChanged, m_pTemperature,
        &formTYK44Functions_Light_TemperatureMode::on_checkBoxLightingSettings_stateChanged);
    stackedWidgetLightingMode->addWidget(m_pTemperature);
    connect(comboBoxLightingMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &formTYK44Functions_Light::on_comboBoxLightingMode_currentIndexChanged);
    // Bound to clicked, which setChecked does not emit. A reply that updates the box therefore
    // does not start another save.
    connect(checkBoxLightingSettings, &QCheckBox::clicked, this,
        &formTYK44Functions_Light::on_checkBoxLightingSettings_clicked);
    connect(btnSave, &QPushButton::clicked, this, &formTYK44Functions_Light::on_btnSave_clicked);
    RetranslateUI();
}

// Refills the list and returns to the standard mode. Since the blocker keeps the index handler
// from running, the stack and the tip label are set here by hand.
void formTYK44Functions_Light::FillModes()
{
    const QSignalBlocker block(comboBoxLightingMode);
    comboBoxLightingMode->clear();
    comboBoxLightingMode->addItem(tr("标准模式"));
    comboBoxLightingMode->addItem(tr("温度模式"));
    comboBoxLightingMode->setCurrentIndex(0);
    // The constructor calls this before any mode page has been added, when the stack is still
    // empty.
    if (stackedWidgetLightingMode->count() > 0) {
        stackedWidgetLightingMode->setCurrentIndex(0);
    }
    labelTips->hide();
}

// The list holds texts translated when they were added, so they are made anew on each skin or
// language change. The mode choice goes back to standard each time.
void formTYK44Functions_Light::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    FillModes();
    CMyWidget::SwitchSkinEvent(skin, language);
}

void formTYK44Functions_Light::RetranslateUI()
{
    labelFunctionName->setText(tr("灯效"));
    labelTips->setToolTip(tr("该模式灯效配置跟随标准模式"));
    btnSave->setText(tr("保存更改"));
}

// Ignores -1, which a combo box reports when it has no selection.
void formTYK44Functions_Light::on_comboBoxLightingMode_currentIndexChanged(int index)
{
    if (index == 0 || index == 1) {
        stackedWidgetLightingMode->setCurrentIndex(index);
        labelTips->setVisible(index == 1);
    }
}

// Qt emits stateChanged before clicked, so the temperature mode has already gone back to effect 1
// when the save reads it. Clearing the mission id keeps the reply from matching in the reply slot.
void formTYK44Functions_Light::on_checkBoxLightingSettings_clicked()
{
    // The on/off box saves at once; its reply shows no message.
    on_btnSave_clicked();
    m_strSaveMission.clear();
}

// Gathers the whole lighting state, since one frame carries the effects and all four blocks. The
// effects come from the box and the mode on show, the blocks from the editors.
void formTYK44Functions_Light::on_btnSave_clicked()
{
    structLight l;
    if (!checkBoxLightingSettings->isChecked()) {
        // Zero for all three states means off. The blocks are still filled in below, so the frame
        // carries the editors' values along.
        l.effects = { 0, 0, 0 };
    } else if (stackedWidgetLightingMode->currentIndex() == 0) {
        // An off reply leaves the effect at 0. Sending that with the box checked would switch the
        // lighting off again, so 0 becomes 1 and ticking the box sends {1, 1, 1}.
        const int e = m_pStandard->Effect() == 0 ? 1 : m_pStandard->Effect();
        l.effects = { e, e, e };
    } else {
        for (int s = 0; s < 3; ++s) {
            const int e = m_pTemperature->Effect(s);
            l.effects[static_cast<size_t>(s)] = e == 0 ? 1 : e;
        }
    }
    // The temperature mode has no editors of its own, so both modes take the blocks from the
    // standard page. Effect k goes to block k - 1, the layout the editors read back.
    for (int k = 1; k <= 4; ++k) {
        const formTYK44Functions_Light_LightingMode_Edit* editor = m_pStandard->Editor(k);
        l.blocks[static_cast<size_t>(k - 1)] = { editor->Brightness(), editor->Speed(), editor->Colour() };
    }
    // The id ties the reply to this save. A further save replaces it, so only the latest one is
    // confirmed.
    m_strSaveMission = Tyk44Pages::Send(Light(l));
}

// Ignores resets meant for other device views. Only answer 1 sends the factory lighting; the
// controls are not touched here but follow when the reply arrives.
void formTYK44Functions_Light::on_btnReset_clicked(enumTYK44_DeviceShowMode mode)
{
    if (mode != eiTYK44_DeviceShowMode_Light) {
        return;
    }
    const int answer = dialogMsgBox::MsgBox(
        Tyk44Pages::MainWindow(), tr("确定重置灯效吗？"), tr("提示"), 1, 4, QString(), -100, 0, 0);
    if (answer == 1) {
        // Stored like a save's id, so a reset is confirmed with the same message.
        m_strSaveMission = Tyk44Pages::Send(Light(FactoryLight()));
    }
}

void formTYK44Functions_Light::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        structLight l;
        if (!DecodeLight(e, l)) {
            continue;
        }
        const bool on = l.effects[0] != 0;
        // While lighting is off the save button is disabled and the on/off box is the control that
        // sends.
        btnSave->setEnabled(on);
        checkBoxLightingSettings->setChecked(on);
        // setChecked signals only a change, so the signal is emitted by hand to reach the
        // temperature mode on every reply. 2 and 0 are Qt's values for checked and unchecked. If
        // the box did change, the slot runs twice with the same result.
        emit checkBoxLightingSettings->stateChanged(on ? 2 : 0);
        // Only the write tag counts as a confirmation; the answer to a read refreshes the controls
        // without a message. The id is cleared first, so one save shows one message even if the
        // reply holds several lighting entries.
        if (e.Type() == kTagLight && !m_strSaveMission.isEmpty() && strMissionGUID == m_strSaveMission) {
            m_strSaveMission.clear();
            Tyk44Pages::Toast(tr("保存成功"));
        }
    }
}
