/*
 * Turns the five rows of one mode's panel into an effect record and back. A stored effect arrives
 * through slots_get_any_rgb_lighting_effects, which fills the widgets and the m_saved fields;
 * saveLightingEffects sends the shown record and refreshes the same fields, and isModified
 * compares the widgets with them. The set-up calls (fixed kind, locks, speed range) change how
 * these steps behave, so they belong before the first effect is loaded or saved. The colour kind
 * decides whether the hue can be used, and a locked hue or speed stays disabled when the panel is
 * enabled again.
 */
#include "formQLC31Functions_Light_Config.h"

#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "TraceLog.h"

#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {
// The stops follow the hue circle in steps of 60 degrees, so the colour drawn at 0.33 is green,
// close to hue 120 on the 0 to 359 slider. The sub-page and add-page are transparent because they
// would otherwise cover the gradient. The groove rule holds only while the slider is enabled.
const char* const kHueGroove
    = "QSlider::groove:horizontal:enabled { background: qlineargradient(x1:0, y1:0, x2:1, "
      "y2:0, stop:0 #FF0000, stop:0.17 #FFFF00, stop:0.33 #00FF00, stop:0.50 #00FFFF, "
      "stop:0.67 #0000FF, stop:0.83 #FF00FF, stop:1 #FF0000); height: 6px; "
      "border-radius: 3px; }"
      "QSlider::sub-page:horizontal, QSlider::add-page:horizontal { background: transparent; }";

// A slider whose groove takes the value under the press, so a click on the hue
// bar picks the colour drawn there; pressing the handle drags it as usual.
class CPointSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // Presses on the handle and those of other buttons go to QSlider. A left press elsewhere is
    // handled here alone, so QSlider does not take the handle as grabbed and a drag must start on
    // the handle itself.
    void mousePressEvent(QMouseEvent* event) override
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (event->button() != Qt::LeftButton || handle.contains(event->pos())) {
            QSlider::mousePressEvent(event);
            return;
        }
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        // Clamped because the press may fall beside the groove. An offset of 100 in a groove 300
        // pixels wide gives 40 on a slider from 10 to 100.
        const int offset = qBound(0, event->pos().x() - groove.x(), groove.width());
        setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), offset, groove.width()));
        event->accept();
    }
};

QSlider* slider(QWidget* parent, const char* name)
{
    auto* control = new CPointSlider(Qt::Horizontal, parent);
    control->setObjectName(name);
    return control;
}

QLabel* caption(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}
} // namespace

formQLC31Functions_Light_Config::formQLC31Functions_Light_Config(QWidget* parent, int index)
    : CMyWidget(parent)
    , m_index(index)
{
    CTraceScope scope("formQLC31Functions_Light_Config::formQLC31Functions_Light_Config", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Light_Config");
    resize(492, 395);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 10, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(18);
    labelColor = caption(this, "labelColor");
    comboBoxColor = new QComboBox(this);
    comboBoxColor->setObjectName("comboBoxColor");
    labelSubColor = caption(this, "labelSubColor");
    comboBoxSubColor = new QComboBox(this);
    comboBoxSubColor->setObjectName("comboBoxSubColor");
    labelHue = caption(this, "labelHue");
    horizontalSliderHue = slider(this, "horizontalSliderHue");
    // The range ends at 359 because QColor::fromHsv does not accept 360, which would be the same
    // red as 0.
    horizontalSliderHue->setRange(0, 359);
    horizontalSliderHue->setStyleSheet(kHueGroove);
    labelBrightness = caption(this, "labelBrightness");
    horizontalSliderBrightness = slider(this, "horizontalSliderBrightness");
    horizontalSliderBrightness->setRange(10, 100);
    labelSpeed = caption(this, "labelSpeed");
    horizontalSliderSpeed = slider(this, "horizontalSliderSpeed");
    const QPair<QLabel*, QWidget*> rows[]
        = { { labelColor, comboBoxColor }, { labelSubColor, comboBoxSubColor }, { labelHue, horizontalSliderHue },
              { labelBrightness, horizontalSliderBrightness }, { labelSpeed, horizontalSliderSpeed } };
    int row = 0;
    for (const auto& pair : rows) {
        pair.first->setMinimumWidth(60);
        grid->addWidget(pair.first, row, 0);
        grid->addWidget(pair.second, row, 1);
        ++row;
    }
    // After the loop row is 5, an empty row that takes the spare height and keeps the controls
    // together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // Connected before the items go in: inserting the first one runs it once.
    connect(comboBoxColor, &QComboBox::currentTextChanged, this, &formQLC31Functions_Light_Config::onColourKindChanged);
    // The order matters: index 0 is multicolour and index 1 single colour, and singleColourShown
    // relies on it.
    comboBoxColor->addItem(tr("彩色"));
    comboBoxColor->addItem(tr("单色"));
    // The position in this list is the preset number exchanged with the cooler, so new entries
    // must not shift the old ones.
    comboBoxSubColor->addItems({ tr("彩虹"), tr("蓝紫追逐"), tr("黄绿"), tr("红蓝"), tr("橙紫") });
    RetranslateUI();

    // The signal carries replies for any mode, so the slot picks out those meant for this panel.
    connect(CQlc31DataProcessCenter::GetInstance(), &CQlc31DataProcessCenter::signal_get_any_rgb_lighting_effects, this,
        &formQLC31Functions_Light_Config::slots_get_any_rgb_lighting_effects);
}

formQLC31Functions_Light_Config::~formQLC31Functions_Light_Config()
{
    CTraceScope scope("formQLC31Functions_Light_Config::~formQLC31Functions_Light_Config", CTraceScope::Lifetime);
}

void formQLC31Functions_Light_Config::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelColor->setText(tr("颜色"));
    labelSubColor->setText(tr("颜色"));
    labelHue->setText(tr("色相"));
    labelBrightness->setText(tr("亮度"));
    labelSpeed->setText(tr("速度"));
    // The kind is told by index, so the item texts may change language freely.
    comboBoxColor->blockSignals(true);
    // Renaming the current item can emit currentTextChanged; onColourKindChanged would then enable
    // the hue in single colour even after setConfigEnabled(false).
    comboBoxColor->setItemText(0, tr("彩色"));
    comboBoxColor->setItemText(1, tr("单色"));
    comboBoxColor->blockSignals(false);
    const QString presets[] = { tr("彩虹"), tr("蓝紫追逐"), tr("黄绿"), tr("红蓝"), tr("橙紫") };
    for (int i = 0; i < comboBoxSubColor->count() && i < 5; ++i) {
        comboBoxSubColor->setItemText(i, presets[i]);
    }
}

bool formQLC31Functions_Light_Config::singleColourShown() const
{
    return comboBoxColor->currentIndex() == 1;
}

// The index is set through the box as usual, so onColourKindChanged still updates the hue state.
// Afterwards loaded effects leave the kind alone and isModified ignores it, but the fixed kind is
// still part of the record sent.
void formQLC31Functions_Light_Config::setColorKindFixed(bool singleColour)
{
    comboBoxColor->setCurrentIndex(singleColour ? 1 : 0);
    labelColor->hide();
    comboBoxColor->hide();
    m_bColourKindFixed = true;
}

void formQLC31Functions_Light_Config::hideSubColor()
{
    labelSubColor->hide();
    comboBoxSubColor->hide();
}

void formQLC31Functions_Light_Config::setHueLocked()
{
    labelHue->setEnabled(false);
    horizontalSliderHue->setEnabled(false);
    m_bHueLocked = true;
}

void formQLC31Functions_Light_Config::hideHue()
{
    labelHue->hide();
    horizontalSliderHue->hide();
}

// The slider's value is still sent with the effect; only isModified leaves it out.
void formQLC31Functions_Light_Config::setSpeedLocked()
{
    labelSpeed->setEnabled(false);
    horizontalSliderSpeed->setEnabled(false);
    m_bSpeedLocked = true;
}

// Both ends are kept because speed is mirrored between slider and record. While they are still 0,
// a slider value of 3 would be sent as -3.
void formQLC31Functions_Light_Config::setSpeedRange(int minimum, int maximum)
{
    m_speedMin = minimum;
    m_speedMax = maximum;
    horizontalSliderSpeed->setRange(minimum, maximum);
}

void formQLC31Functions_Light_Config::getLightingEffects(structQlc31RgbLightingEffects& effects) const
{
    effects.iColourPreset = comboBoxSubColor->currentIndex();
    effects.iBrightness = horizontalSliderBrightness->value();
    effects.iColourKind = singleColourShown() ? 1 : 10;
    // The record's speed runs against the slider: with a range of 2 to 10, slider position 3 gives
    // 9 and the right end gives 2. Loading uses the same sum, so a value survives the round trip.
    effects.iSpeed = m_speedMin + m_speedMax - horizontalSliderSpeed->value();
    // Saturation and value are at their maximum, so the colour carries the hue alone and
    // brightness travels in its own field. Hue 120 becomes 0xFF00FF00.
    effects.uColourArgb = QColor::fromHsv(horizontalSliderHue->value(), 255, 255, 255).rgba();
}

// The hue is compared in slider degrees, not as a colour. Before any effect was read or saved
// m_savedHue is -1, which the slider cannot reach, so the panel counts as modified.
bool formQLC31Functions_Light_Config::isModified() const
{
    structQlc31RgbLightingEffects shown;
    getLightingEffects(shown);
    return shown.iColourPreset != m_savedPreset || (!m_bSpeedLocked && shown.iSpeed != m_savedSpeed)
        || shown.iBrightness != m_savedBrightness || (!m_bColourKindFixed && shown.iColourKind != m_savedColourKind)
        || m_savedHue != horizontalSliderHue->value();
}

void formQLC31Functions_Light_Config::saveLightingEffects()
{
    structQlc31RgbLightingEffects effects;
    // Modes count from 1 in the record, so panel 0 sends mode 1.
    effects.iMode = m_index + 1;
    getLightingEffects(effects);
    CQlc31DataSendCenter::qlc31_set_rgb_lighting_effects(effects);
    // The values are remembered on sending, without waiting for the cooler's answer, so isModified
    // is false straight after this call.
    m_savedPreset = effects.iColourPreset;
    m_savedSpeed = effects.iSpeed;
    m_savedBrightness = effects.iBrightness;
    m_savedColourKind = effects.iColourKind;
    m_savedHue = horizontalSliderHue->value();
}

void formQLC31Functions_Light_Config::setConfigEnabled(bool on)
{
    labelColor->setEnabled(on);
    comboBoxColor->setEnabled(on);
    labelSubColor->setEnabled(on);
    comboBoxSubColor->setEnabled(on);
    labelBrightness->setEnabled(on);
    horizontalSliderBrightness->setEnabled(on);
    // Enabling the panel must not open a hue that is locked or has no use in multicolour.
    const bool hue = on && !m_bHueLocked && m_bSingleColour;
    labelHue->setEnabled(hue);
    horizontalSliderHue->setEnabled(hue);
    const bool speed = on && !m_bSpeedLocked;
    labelSpeed->setEnabled(speed);
    horizontalSliderSpeed->setEnabled(speed);
}

int formQLC31Functions_Light_Config::HueOf(int red, int green, int blue, bool* hasHue)
{
    // hsvHue gives -1 for a colour without hue. Grey and pure red both return 0 here, and only
    // hasHue tells them apart.
    const int hue = QColor(red, green, blue).hsvHue();
    if (hasHue != nullptr) {
        *hasHue = hue >= 0;
    }
    return hue >= 0 ? hue : 0;
}

// Only the widgets change; the m_saved fields stay, so an effect that differs from the stored one
// shows as modified until it is saved. A colour without hue leaves the hue slider where it was.
void formQLC31Functions_Light_Config::applyLightingEffects(const structQlc31RgbLightingEffects& effects)
{
    comboBoxSubColor->setCurrentIndex(effects.iColourPreset);
    horizontalSliderBrightness->setValue(effects.iBrightness);
    horizontalSliderSpeed->setValue(m_speedMin + m_speedMax - effects.iSpeed);
    if (!m_bColourKindFixed) {
        comboBoxColor->setCurrentIndex(effects.iColourKind == 1 ? 1 : 0);
    }
    const QColor colour = QColor::fromRgb(effects.uColourArgb);
    bool hasHue = false;
    const int hue = HueOf(colour.red(), colour.green(), colour.blue(), &hasHue);
    if (hasHue) {
        horizontalSliderHue->setValue(hue);
    }
}

void formQLC31Functions_Light_Config::slots_get_any_rgb_lighting_effects(
    structQlc31GetAnyRgbLightingEffectsResponse response)
{
    // The low four bits hold the mode counted from 1, the high four the preset: 0x23 is mode 3,
    // meant for panel 2, with preset 2.
    if ((response.byModeAndPreset & 0x0F) != m_index + 1) {
        return;
    }
    if (!m_bColourKindFixed) {
        comboBoxColor->setCurrentIndex(response.byColourKind == 1 ? 1 : 0);
    }
    comboBoxSubColor->setCurrentIndex(response.byModeAndPreset >> 4);
    horizontalSliderBrightness->setValue(response.byBrightness);
    horizontalSliderSpeed->setValue(m_speedMin + m_speedMax - response.wSpeed);
    const int hue = HueOf(response.byRed, response.byGreen, response.byBlue);
    // Unlike applyLightingEffects, a colour without hue moves the slider to 0 here.
    horizontalSliderHue->setValue(hue);
    m_savedPreset = response.byModeAndPreset >> 4;
    m_savedSpeed = response.wSpeed;
    m_savedBrightness = response.byBrightness;
    m_savedColourKind = response.byColourKind;
    // Read back from the slider, since isModified compares slider positions. It also makes
    // HasStoredEffect true.
    m_savedHue = horizontalSliderHue->value();
}

void formQLC31Functions_Light_Config::onColourKindChanged(const QString& text)
{
    Q_UNUSED(text);
    m_bSingleColour = singleColourShown();
    // Multicolour disables the hue in any case; single colour enables it only when it is not
    // locked.
    if (!(m_bHueLocked && m_bSingleColour)) {
        labelHue->setEnabled(m_bSingleColour);
        horizontalSliderHue->setEnabled(m_bSingleColour);
    }
}
