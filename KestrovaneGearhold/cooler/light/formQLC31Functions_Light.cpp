/*
 * Builds the lighting page of a cooler: a grid of mode buttons, one settings page per mode, and a
 * switch, save and reset. A mode's index ties together its table row, button id and settings page;
 * the cooler numbers modes one higher. Requests leave through CQlc31DataSendCenter and answers
 * return as CQlc31DataProcessCenter signals, so the page stays disabled until the cooler reports
 * its light on. m_deviceModeIndex holds the mode last reported by or saved to the cooler, which
 * may differ from the page shown. Saving or a reported mode also decides which input monitor runs.
 */
#include "formQLC31Functions_Light.h"

#include "AudioSpectrumMonitor.h"
#include "CSkinSwitcher.h"
#include "CoolerPagesCommon.h"
#include "Globals.h"
#include "KeyMouseMonitor.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"
#include "formQLC31Functions_Light_Config.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// One mode's place in the grid and the limits put on its settings page. colourKind serves two
// readers: buildModeGrid locks the choice for any value but 0, while DefaultEffect treats 10 as
// multi and everything else as single.
struct ModeRow {
    const char* button;
    int row, column;
    int colourKind; // 0 user's choice, 1 fixed single, 10 fixed multi
    bool presetShown;
    int hue; // 0 shown, 1 locked, 2 hidden
    int speedMin, speedMax; // 0, 0: locked
};
// Row order is significant: the index becomes the button id, the page index and, plus one, the
// mode number sent to the cooler. Reordering rows means reordering the captions in RetranslateUI
// too.
const ModeRow kModes[formQLC31Functions_Light::kModeCount] = {
    { "radioButtonColorFlow", 0, 0, 10, true, 1, 1500, 4000 },
    { "radioButtonColorCycle", 1, 0, 10, false, 1, 5000, 15000 },
    { "radioButtonBreathing", 0, 1, 0, false, 0, 1000, 5000 },
    { "radioButtonStatic", 1, 1, 1, false, 0, 0, 0 },
    { "radioButtonBlinking", 0, 2, 0, false, 0, 450, 1050 },
    { "radioButtonReactive", 1, 2, 1, false, 0, 300, 1000 },
    { "radioButtonAudioSync", 0, 3, 0, false, 0, 0, 0 },
    { "radioButtonRefresh", 1, 3, 10, false, 2, 250, 750 },
};
} // namespace

// Monitors passed in are used as they are; for a null one the page makes its own as a child, which
// Qt deletes with the page. Texts are set only after both build steps because RetranslateUI writes
// to their widgets.
formQLC31Functions_Light::formQLC31Functions_Light(
    QWidget* parent, CKeyMouseMonitor* keyMonitor, CAudioSpectrumMonitor* audioMonitor)
    : CMyWidget(parent)
    , m_pKeyMonitor(keyMonitor != nullptr ? keyMonitor : new CKeyMouseMonitor(this))
    , m_pAudioMonitor(audioMonitor != nullptr ? audioMonitor : new CAudioSpectrumMonitor(this))
{
    CTraceScope scope("formQLC31Functions_Light::formQLC31Functions_Light", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Light");
    resize(747, 499);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* title = new QHBoxLayout;
    labelFunctionName = new QLabel(this);
    labelFunctionName->setObjectName("labelFunctionName");
    checkBoxLightSwitch = new QCheckBox(this);
    checkBoxLightSwitch->setObjectName("checkBoxLightSwitch");
    checkBoxLightSwitch->setFocusPolicy(Qt::NoFocus);
    title->addWidget(labelFunctionName);
    title->addStretch(1);
    title->addWidget(checkBoxLightSwitch);
    column->addLayout(title);

    labelSeparator = new QLabel(this);
    labelSeparator->setObjectName("labelSeparator");
    labelSeparator->setFixedHeight(1);
    column->addWidget(labelSeparator);

    buildModeGrid(column);

    buildButtonRow(column);
    RetranslateUI();

    connectSignals();
    // The light state is unknown until the cooler answers, so nothing can be edited or saved
    // before onSwitchReply or the switch enables the page.
    setPageEnabled(false);
}

// Creates button and settings page in the same pass, so button id i and stack index i always name
// the same mode. Colour kind 0 and hue 0 leave the settings page as it was constructed.
void formQLC31Functions_Light::buildModeGrid(QVBoxLayout* column)
{
    auto* gridLayout = new QGridLayout;
    gridLayout->setObjectName("gridLayout");
    m_group.setExclusive(true);
    stackedWidgetConfig = new QStackedWidget(this);
    stackedWidgetConfig->setObjectName("stackedWidgetConfig");
    for (int i = 0; i < kModeCount; ++i) {
        auto* button = new QRadioButton(this);
        button->setObjectName(kModes[i].button);
        button->setMinimumHeight(80);
        button->setFocusPolicy(Qt::NoFocus);
        m_group.addButton(button, i);
        m_modeButtons.append(button);
        gridLayout->addWidget(button, kModes[i].row, kModes[i].column);

        auto* config = new formQLC31Functions_Light_Config(stackedWidgetConfig, i);
        if (kModes[i].colourKind != 0) {
            config->setColorKindFixed(kModes[i].colourKind == 1);
        }
        if (!kModes[i].presetShown) {
            config->hideSubColor();
        }
        if (kModes[i].hue == 1) {
            config->setHueLocked();
        } else if (kModes[i].hue == 2) {
            config->hideHue();
        }
        // A zero maximum stands for a mode without adjustable speed, as in the Static row;
        // Breathing gets the range 1000 to 5000.
        if (kModes[i].speedMax == 0) {
            config->setSpeedLocked();
        } else {
            config->setSpeedRange(kModes[i].speedMin, kModes[i].speedMax);
        }
        stackedWidgetConfig->addWidget(config);
    }
    m_modeButtons[ColorFlow]->setChecked(true);
    column->addLayout(gridLayout);
    column->addWidget(stackedWidgetConfig, 1);
}

void formQLC31Functions_Light::buildButtonRow(QVBoxLayout* column)
{
    auto* bottom = new QHBoxLayout;
    pushButtonReset = new QPushButton(this);
    pushButtonReset->setObjectName("pushButtonReset");
    SizeFromText(pushButtonReset, 56, 35);
    pushButtonSave = new QPushButton(this);
    pushButtonSave->setObjectName("pushButtonSave");
    SizeFromText(pushButtonSave, 108, 36);
    pushButtonSave->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(pushButtonReset);
    bottom->addStretch(1);
    bottom->addWidget(pushButtonSave);
    column->addLayout(bottom);
}

void formQLC31Functions_Light::connectSignals()
{
    // idClicked follows a user's click or click(), but not setChecked(). That lets
    // setLightingEffects and the reset check a button without running onModeClicked and its save
    // question.
    connect(&m_group, &QButtonGroup::idClicked, this, &formQLC31Functions_Light::onModeClicked);
    connect(pushButtonSave, &QPushButton::clicked, this, &formQLC31Functions_Light::on_pushButtonSave_clicked);
    connect(pushButtonReset, &QPushButton::clicked, this, &formQLC31Functions_Light::on_pushButtonReset_clicked);
    connect(checkBoxLightSwitch, &QCheckBox::toggled, this, &formQLC31Functions_Light::onSwitchToggled);
    CQlc31DataProcessCenter* process = CQlc31DataProcessCenter::GetInstance();
    connect(process, &CQlc31DataProcessCenter::signal_get_rgb_lighting_switch, this,
        &formQLC31Functions_Light::onSwitchReply);
    connect(process, &CQlc31DataProcessCenter::signal_get_cur_rgb_lighting_effects, this,
        &formQLC31Functions_Light::slots_get_cur_rgb_lighting_effects);
    connect(process, &CQlc31DataProcessCenter::signal_set_rgb_lighting_effects, this,
        &formQLC31Functions_Light::onSaveReply);
    connect(m_pKeyMonitor, &CKeyMouseMonitor::signalKeyMousePress, this,
        [] { CQlc31DataSendCenter::qlc31_issue_mouse_key_press(); });
    connect(
        m_pAudioMonitor, &CAudioSpectrumMonitor::signalAudioSpectrum, this, &formQLC31Functions_Light::onAudioSpectrum);
    // Connected by name because the main window is known here only as a QWidget. Qt matches the
    // strings at run time, so renaming the signal or slot still compiles but breaks the
    // connection.
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
        connect(mainWindow, SIGNAL(signalQlc31GetInitConfig()), this, SLOT(getInitConfig()));
    }
}

// Both monitors are stopped even when they were passed in. This body runs before Qt deletes child
// objects, so monitors owned by the page are still valid here.
formQLC31Functions_Light::~formQLC31Functions_Light()
{
    CTraceScope scope("formQLC31Functions_Light::~formQLC31Functions_Light", CTraceScope::Lifetime);
    m_pKeyMonitor->StopMonitor();
    m_pAudioMonitor->StopMonitor();
}

void formQLC31Functions_Light::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelFunctionName->setText(tr("灯效设置"));
    const QString captions[kModeCount] = { tr("彩色流动"), tr("彩色循环"), tr("呼吸"), tr("常亮"), tr("闪烁"),
        tr("响应"), tr("音频同步"), tr("刷新") };
    for (int i = 0; i < m_modeButtons.size(); ++i) {
        m_modeButtons[i]->setText(captions[i]);
    }
    pushButtonReset->setText(tr("重置"));
    pushButtonSave->setText(tr("保存更改"));
}

// The icon comes from a folder per skin, so it is loaded again. updateSaveIcon takes the folder
// from g_enumSkin and g_enumLanguage, not from the arguments given here.
void formQLC31Functions_Light::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CMyWidget::SwitchSkinEvent(skin, language);
    updateSaveIcon(checkBoxLightSwitch->isChecked());
}

// Speed is the middle of the mode's range: index 0 gives mode 1 at (1500 + 4000) / 2 = 2750, while
// a locked speed gives 0. An index outside the table returns the structure as constructed, with no
// mode filled in.
structQlc31RgbLightingEffects formQLC31Functions_Light::DefaultEffect(int index)
{
    structQlc31RgbLightingEffects effects;
    if (index < 0 || index >= kModeCount) {
        return effects;
    }
    effects.iMode = index + 1;
    effects.iColourPreset = 0;
    effects.iSpeed = (kModes[index].speedMin + kModes[index].speedMax) / 2;
    effects.iBrightness = 80;
    const bool multi = kModes[index].colourKind == 10;
    effects.iColourKind = multi ? 10 : 1;
    effects.uColourArgb = multi ? 0xFF000000u : 0xFF00FF49u;
    return effects;
}

// Sorts a frequency into four levels, each limit belonging to the level above it: 0 (silence)
// gives 0, 20 gives 1, 250 and 440 give 2, 4000 gives 3.
int formQLC31Functions_Light::AudioLevel(int frequency)
{
    if (frequency < 20) {
        return 0;
    }
    if (frequency < 250) {
        return 1;
    }
    return frequency < 4000 ? 2 : 3;
}

// Null for an index outside the stack, including the -1 of an unknown mode, so callers test the
// result.
formQLC31Functions_Light_Config* formQLC31Functions_Light::ConfigPage(int index) const
{
    return qobject_cast<formQLC31Functions_Light_Config*>(stackedWidgetConfig->widget(index));
}

QRadioButton* formQLC31Functions_Light::ModeButton(int index) const
{
    return index >= 0 && index < m_modeButtons.size() ? m_modeButtons[index] : nullptr;
}

void formQLC31Functions_Light::updateSaveIcon(bool on)
{
    const QString folder = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
    pushButtonSave->setIcon(
        QIcon(QString(":/Pictures/%1/%2").arg(folder, on ? "btn.save.png" : "btn.save.disable.png")));
}

void formQLC31Functions_Light::onSwitchReply(structQlc31GetRgbLightingSwitchResponse response)
{
    const bool on = response.byValue == 1;
    {
        // The cooler's own state: shown, not sent back to it.
        const QSignalBlocker blocker(checkBoxLightSwitch);
        checkBoxLightSwitch->setChecked(on);
    }
    // The blocked toggled signal did not reach onSwitchToggled, so the page has to be enabled or
    // disabled here.
    setPageEnabled(on);
}

void formQLC31Functions_Light::onSwitchToggled(bool on)
{
    CQlc31DataSendCenter::qlc31_set_rgb_lighting_switch(on ? 1 : 0);
    setPageEnabled(on);
}

void formQLC31Functions_Light::slots_get_cur_rgb_lighting_effects(structQlc31GetCurRgbLightingEffectsResponse response)
{
    // The low four bits hold the mode counted from 1: 0x23 gives 3 and so index 2, Breathing. A
    // zero there gives -1, for which no button exists, and the shown page stays.
    m_deviceModeIndex = (response.byModeAndPreset & 0x0F) - 1;
    if (QAbstractButton* button = m_group.button(m_deviceModeIndex)) {
        button->click();
    }
    updateMonitors();
}

// Runs before the stack changes page, so the mode being left can still be saved. The question
// appears only for a different mode with modified settings; any answer but yes goes on without
// sending them.
void formQLC31Functions_Light::onModeClicked(int id)
{
    if (m_lastShownIndex != -1 && m_lastShownIndex != id) {
        formQLC31Functions_Light_Config* last = ConfigPage(m_lastShownIndex);
        // Titled with the mode being left.
        QRadioButton* left = ModeButton(m_lastShownIndex);
        if (last != nullptr && last->isModified()
            && dialogMsgBox::MsgBox(CoolerPages::MainWindow(), tr("是否保存修改？"),
                   left != nullptr ? left->text() : QString(), 1, 4, QString(), -100, 0, 0)
                == enumMsgBoxButton_Yes) {
            last->saveLightingEffects();
            ++m_userSavesUnanswered;
            m_deviceModeIndex = m_lastShownIndex;
            // The stack still shows the mode being left, so the monitors follow the mode just
            // saved, not the one clicked.
            updateMonitors();
        }
    }
    m_lastShownIndex = id;
    stackedWidgetConfig->setCurrentIndex(id);
    // Clicking only shows a mode and asks for its stored effect; the cooler is not told to change
    // mode until a save.
    CQlc31DataSendCenter::qlc31_get_any_rgb_lighting_effects(id + 1, 0);
}

// Sends the shown page and takes its mode as the cooler's at once, without waiting for the reply.
// Callers acting for the user raise m_userSavesUnanswered themselves; scene changes do not.
void formQLC31Functions_Light::saveCurrent()
{
    formQLC31Functions_Light_Config* page = ConfigPage(stackedWidgetConfig->currentIndex());
    if (page == nullptr) {
        return;
    }
    page->saveLightingEffects();
    m_deviceModeIndex = stackedWidgetConfig->currentIndex();
    updateMonitors();
}

void formQLC31Functions_Light::SaveModification()
{
    saveCurrent();
    ++m_userSavesUnanswered;
}

// Tells whether user saves are still unanswered and clears the count in the same step, so a second
// call in a row returns false.
bool formQLC31Functions_Light::ForgetCutSave()
{
    return std::exchange(m_userSavesUnanswered, 0) > 0;
}

bool formQLC31Functions_Light::IsModified()
{
    // Only what could be sent counts: with the light off nothing can be saved,
    // and a mode whose stored effect is not known yet holds nothing of the user's.
    formQLC31Functions_Light_Config* page = ConfigPage(stackedWidgetConfig->currentIndex());
    if (page == nullptr || !checkBoxLightSwitch->isChecked() || !page->HasStoredEffect()) {
        return false;
    }
    // A mode that is shown but not the cooler's counts as a change even if its settings are
    // untouched.
    return stackedWidgetConfig->currentIndex() != m_deviceModeIndex || page->isModified();
}

// Follows the page shown in the stack, so at most one of the two monitors is left listening. It
// must run after the stack index is set.
void formQLC31Functions_Light::updateMonitors()
{
    const int current = stackedWidgetConfig->currentIndex();
    if (current == Reactive) {
        m_pKeyMonitor->StartMonitor();
    } else {
        m_pKeyMonitor->StopMonitor();
    }
    if (current == AudioSync) {
        m_pAudioMonitor->StartMonitor();
    } else {
        m_pAudioMonitor->StopMonitor();
    }
}

void formQLC31Functions_Light::setPageEnabled(bool on)
{
    for (QRadioButton* button : qAsConst(m_modeButtons)) {
        button->setEnabled(on);
    }
    pushButtonSave->setEnabled(on);
    pushButtonReset->setEnabled(on);
    for (int i = 0; i < stackedWidgetConfig->count(); ++i) {
        if (formQLC31Functions_Light_Config* page = ConfigPage(i)) {
            page->setConfigEnabled(on);
        }
    }
    updateSaveIcon(on);
    // The loop above enabled every mode button, which would lift a scene's restriction; it is put
    // back around the cooler's current mode.
    if (on && m_bScene) {
        restrictButtons(false, m_deviceModeIndex);
    }
}

// With enabled false only the button at keep stays usable, and none if keep is -1. With enabled
// true keep has no effect.
void formQLC31Functions_Light::restrictButtons(bool enabled, int keep)
{
    for (int i = 0; i < m_modeButtons.size(); ++i) {
        m_modeButtons[i]->setEnabled(enabled || i == keep);
    }
    pushButtonReset->setEnabled(enabled);
}

// An index of 0 or more applies a scene's mode; a negative one ends the scene and returns to the
// earlier mode. With the light off nothing is sent, but the remembered mode is still recorded or
// cleared.
void formQLC31Functions_Light::slotSceneLightEffectMode(int index)
{
    const bool on = checkBoxLightSwitch->isChecked();
    if (index < 0) {
        if (m_savedIndex < 0) {
            return;
        }
        m_bScene = false;
        if (on) {
            restrictButtons(true, m_savedIndex);
            setLightingEffects(m_savedIndex);
        }
        m_savedIndex = -1;
        return;
    }
    // Recorded only on entering, and before setLightingEffects overwrites m_deviceModeIndex. Going
    // from mode 2 to scene 5 and then scene 6 keeps 2, which the end of the scene restores.
    if (m_savedIndex < 0) {
        m_bScene = true;
        m_savedIndex = m_deviceModeIndex;
    }
    if (on) {
        restrictButtons(false, index);
        setLightingEffects(index);
    }
}

void formQLC31Functions_Light::setLightingEffects(int index)
{
    if (QAbstractButton* button = m_group.button(index)) {
        button->setChecked(true);
    }
    if (index >= 0 && index < stackedWidgetConfig->count()) {
        stackedWidgetConfig->setCurrentIndex(index);
        saveCurrent();
    }
}

void formQLC31Functions_Light::on_pushButtonSave_clicked()
{
    const int index = stackedWidgetConfig->currentIndex();
    if (QAbstractButton* button = m_group.button(index)) {
        button->setChecked(true);
    }
    if (index >= 0 && index < stackedWidgetConfig->count()) {
        stackedWidgetConfig->setCurrentIndex(index);
        saveCurrent();
        ++m_userSavesUnanswered;
    }
}

// Sends each mode's defaults and updates its page to match, then saves the first page again,
// because the loop ends on the last mode. With eight modes this adds nine unanswered saves.
void formQLC31Functions_Light::on_pushButtonReset_clicked()
{
    if (!CoolerPages::AskYesNo(tr("确定重置所有灯效设置？"), tr("提示"))) {
        return;
    }
    for (int i = 0; i < kModeCount; ++i) {
        const structQlc31RgbLightingEffects effects = DefaultEffect(i);
        CQlc31DataSendCenter::qlc31_set_rgb_lighting_effects(effects);
        ++m_userSavesUnanswered;
        if (formQLC31Functions_Light_Config* page = ConfigPage(i)) {
            page->applyLightingEffects(effects);
        }
    }
    m_modeButtons[ColorFlow]->setChecked(true);
    if (stackedWidgetConfig->count() > 0) {
        stackedWidgetConfig->setCurrentIndex(0);
        saveCurrent();
        ++m_userSavesUnanswered;
    }
}

// The count is held at zero because replies can also arrive for scene saves or after ForgetCutSave
// cleared it. Failure is shown even when the page is hidden, success only while it is visible.
void formQLC31Functions_Light::onSaveReply(structQlc31SetRgbLightingEffectsResponse response)
{
    m_userSavesUnanswered = std::max(0, m_userSavesUnanswered - 1);
    if (response.byValue != 0) {
        CoolerPages::Toast(tr("保存失败"));
    } else if (isVisible()) {
        CoolerPages::Toast(tr("保存成功"));
    }
}

void formQLC31Functions_Light::onAudioSpectrum(int frequency)
{
    CQlc31DataSendCenter::qlc31_issue_audio_spectrum_level(AudioLevel(frequency));
}

// Asks for the stored effect of modes 1 to 8 first, then the current effect, then the light
// switch; the answers come back through the slots joined in connectSignals.
void formQLC31Functions_Light::getInitConfig()
{
    for (int i = 0; i < m_modeButtons.size(); ++i) {
        CQlc31DataSendCenter::qlc31_get_any_rgb_lighting_effects(i + 1, 0);
    }
    CQlc31DataSendCenter::qlc31_get_cur_rgb_lighting_effects();
    CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
}
