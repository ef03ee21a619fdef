/*
 * Lets the user pick one of four cooling modes and edit, save or reset it. A mode's index serves
 * as button id and as page index in the stack, while the cooler's records number modes from 1, so
 * index 2 is sent as 3. Clicks run through onModeClicked, which settles unsaved edits, switches
 * the page and asks the cooler for the mode's records; the replies go to the configuration pages.
 * Code that must switch without those questions checks the button, shows the page and sets
 * m_shownModeIndex itself. Sending goes through saveCurrent, which also notes the sent mode as the
 * cooler's; the reset additionally sends preset records directly.
 */
#include "formQLC31Functions_Cooling.h"

#include "CoolerPagesCommon.h"
#include "FanSpeedRule.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "formQLC31Functions_Cooling_Config.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace {
const char* const kModeButtonNames[kCoolingModeCount]
    = { "radioButtonLowNoise", "radioButtonBalance", "radioButtonPowerful", "radioButtonExtreme" };
}

formQLC31Functions_Cooling::formQLC31Functions_Cooling(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formQLC31Functions_Cooling::formQLC31Functions_Cooling", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Cooling");
    resize(771, 515);
    CoolerPages::FunctionPageHeading heading;
    auto* column = CoolerPages::BuildFunctionPageHeading(this, heading);
    labelFunctionName = heading.name;
    iconLowPower = heading.lowPowerIcon;
    labelLowPowerHint = heading.lowPowerHint;
    labelSeparator = heading.separator;

    auto* gridLayout_2 = new QGridLayout;
    gridLayout_2->setObjectName("gridLayout_2");
    m_group.setExclusive(true);
    for (int i = 0; i < kCoolingModeCount; ++i) {
        auto* button = new QRadioButton(this);
        button->setObjectName(kModeButtonNames[i]);
        button->setMinimumHeight(80);
        button->setFocusPolicy(Qt::NoFocus);
        // The explicit id ties the button to the stack page of the same index; onModeClicked uses
        // it for both the page and the mode number.
        m_group.addButton(button, i);
        m_modeButtons.append(button);
        gridLayout_2->addWidget(button, 0, i);
    }
    column->addLayout(gridLayout_2);

    stackedWidgetConfig = new QStackedWidget(this);
    stackedWidgetConfig->setObjectName("stackedWidgetConfig");
    // Pages are added in mode order because ConfigPage looks them up by their position in the
    // stack.
    for (int i = 0; i < kCoolingModeCount; ++i) {
        stackedWidgetConfig->addWidget(new formQLC31Functions_Cooling_Config(stackedWidgetConfig, i));
    }
    column->addWidget(stackedWidgetConfig, 1);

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
    RetranslateUI();

    // idClicked follows a user click or click(), but not setChecked(), which is why the code below
    // uses setChecked() to move the selection without running onModeClicked.
    connect(&m_group, &QButtonGroup::idClicked, this, &formQLC31Functions_Cooling::onModeClicked);
    connect(pushButtonSave, &QPushButton::clicked, this, &formQLC31Functions_Cooling::on_pushButtonSave_clicked);
    connect(pushButtonReset, &QPushButton::clicked, this, &formQLC31Functions_Cooling::on_pushButtonReset_clicked);
    CQlc31DataProcessCenter* process = CQlc31DataProcessCenter::GetInstance();
    connect(process, &CQlc31DataProcessCenter::signal_get_cur_cooling_config, this,
        &formQLC31Functions_Cooling::slots_get_cur_cooling_config);
    connect(process, &CQlc31DataProcessCenter::signal_set_cooling_config, this,
        &formQLC31Functions_Cooling::onSetCoolingConfigReply);
    connect(
        process, &CQlc31DataProcessCenter::signal_firmware_heart_beat, this, &formQLC31Functions_Cooling::onHeartBeat);
    // The connection is made by name at run time, so renaming the signal or the slot would not
    // fail to compile. The configuration pages connected to the same signal earlier, and Qt calls
    // slots in connection order, so they clear the re-send flag before getInitConfig asks for new
    // records.
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
        connect(mainWindow, SIGNAL(signalQlc31GetInitConfig()), this, SLOT(getInitConfig()));
    }
}

formQLC31Functions_Cooling::~formQLC31Functions_Cooling()
{
    CTraceScope scope("formQLC31Functions_Cooling::~formQLC31Functions_Cooling", CTraceScope::Lifetime);
}

void formQLC31Functions_Cooling::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelFunctionName->setText(tr("散热设置"));
    labelLowPowerHint->setText(tr("当前供电不足，连接专用电源可达设定风扇转速"));
    const QString captions[kCoolingModeCount] = { tr("低噪"), tr("平衡"), tr("强效"), tr("超频") };
    for (int i = 0; i < m_modeButtons.size(); ++i) {
        m_modeButtons[i]->setText(captions[i]);
    }
    pushButtonReset->setText(tr("重置"));
    pushButtonSave->setText(tr("保存更改"));
}

// Gives null for an index outside the stack, as QStackedWidget::widget() does, so callers check
// the result.
formQLC31Functions_Cooling_Config* formQLC31Functions_Cooling::ConfigPage(int index) const
{
    return qobject_cast<formQLC31Functions_Cooling_Config*>(stackedWidgetConfig->widget(index));
}

QRadioButton* formQLC31Functions_Cooling::ModeButton(int index) const
{
    return index >= 0 && index < m_modeButtons.size() ? m_modeButtons[index] : nullptr;
}

void formQLC31Functions_Cooling::showIndex(int index)
{
    if (index >= 0 && index < stackedWidgetConfig->count()) {
        stackedWidgetConfig->setCurrentIndex(index);
    }
}

// Sends the visible page's configuration. The mode counts as the cooler's as soon as the record is
// sent, without waiting for the reply; on false nothing was sent and m_deviceModeIndex stays as it
// was.
bool formQLC31Functions_Cooling::saveCurrent()
{
    formQLC31Functions_Cooling_Config* page = ConfigPage(stackedWidgetConfig->currentIndex());
    if (page == nullptr || !page->SaveConfig()) {
        return false;
    }
    m_deviceModeIndex = stackedWidgetConfig->currentIndex();
    return true;
}

void formQLC31Functions_Cooling::getInitConfig()
{
    CTraceScope scope("formQLC31Functions_Cooling::getInitConfig");
    // The current mode is asked for first: a configuration page decides on its re-send only while
    // handling one of its records, and by then it must know whether its mode is the current one.
    CQlc31DataSendCenter::qlc31_get_cur_cooling_config();
    for (int id = 0; id < m_modeButtons.size(); ++id) {
        CQlc31DataSendCenter::qlc31_get_any_cooling_config(id + 1, 0);
        CQlc31DataSendCenter::qlc31_get_any_cooling_config(id + 1, 1);
    }
}

void formQLC31Functions_Cooling::slots_get_cur_cooling_config(structQlc31GetCurCoolingConfigResponse record)
{
    CTraceScope scope("formQLC31Functions_Cooling::slots_get_cur_cooling_config");
    // Mode number 3 becomes index 2. A mode number of 0 becomes -1, for which there is no button,
    // so the shown page stays.
    m_deviceModeIndex = record.byCoolingMode - 1;
    // The page follows the cooler's mode; a reply never sends anything back.
    if (QRadioButton* button = ModeButton(m_deviceModeIndex)) {
        // click() runs onModeClicked, so edits on the page being left are still asked about. It
        // does nothing on a disabled button, so while a scene locks the other modes the page stays
        // on the scene's mode.
        button->click();
    }
}

void formQLC31Functions_Cooling::onModeClicked(int id)
{
    CTraceScope scope("formQLC31Functions_Cooling::onModeClicked");
    // The first selection has no page to leave, and a click on the mode already shown asks nothing
    // and just reads its records again.
    if (m_shownModeIndex != -1 && m_shownModeIndex != id) {
        formQLC31Functions_Cooling_Config* shown = ConfigPage(m_shownModeIndex);
        if (shown != nullptr && shown->IsConfigModified()) {
            // Titled with the mode being left.
            QRadioButton* left = ModeButton(m_shownModeIndex);
            if (CoolerPages::AskYesNo(tr("是否保存修改？"), left != nullptr ? left->text() : QString())) {
                if (shown->SaveConfig()) {
                    // The saved mode is the one last sent, so it becomes the cooler's even though
                    // another page is shown next. Leaving index 0 for 2 with a yes gives device
                    // index 0 and shown index 2, which IsModified can then report as a change.
                    m_deviceModeIndex = m_shownModeIndex;
                }
            } else {
                // Puts the saved values back into the widgets, so the page does not count as
                // modified when the user returns to it.
                shown->DiscardConfig();
            }
        }
    }
    // Updated only after the question, which needs the index of the mode being left.
    m_shownModeIndex = id;
    showIndex(id);
    CQlc31DataSendCenter::qlc31_get_any_cooling_config(id + 1, 0);
    CQlc31DataSendCenter::qlc31_get_any_cooling_config(id + 1, 1);
}

// Two cases: for a mode other than the cooler's, choosing it is itself the change, while for the
// cooler's own mode the shown values are compared with the saved ones.
bool formQLC31Functions_Cooling::IsModified()
{
    if (stackedWidgetConfig->currentIndex() != m_deviceModeIndex) {
        // A mode the cooler does not run counts as a change only once its
        // configuration is known and could be sent.
        formQLC31Functions_Cooling_Config* page = ConfigPage(stackedWidgetConfig->currentIndex());
        return page != nullptr && page->HasStoredRecords();
    }
    formQLC31Functions_Cooling_Config* page = ConfigPage(stackedWidgetConfig->currentIndex());
    return page != nullptr && page->IsConfigModified();
}

void formQLC31Functions_Cooling::SaveModification()
{
    // The result is dropped and m_bAwaitingSaveReply is not set, so this way of saving does not
    // ask for a message when the reply comes.
    saveCurrent();
}

void formQLC31Functions_Cooling::DiscardModification()
{
    const int current = stackedWidgetConfig->currentIndex();
    if (m_deviceModeIndex >= 0 && m_deviceModeIndex != current) {
        if (QRadioButton* button = ModeButton(m_deviceModeIndex)) {
            // setChecked() does not run onModeClicked, so discarding raises no question about
            // saving; the page and m_shownModeIndex are therefore set by hand below.
            button->setChecked(true);
        }
        showIndex(m_deviceModeIndex);
        m_shownModeIndex = m_deviceModeIndex;
    }
    // The index is read again because showIndex may just have changed the visible page.
    if (formQLC31Functions_Cooling_Config* page = ConfigPage(stackedWidgetConfig->currentIndex())) {
        page->DiscardConfig();
    }
}

bool formQLC31Functions_Cooling::ForgetCutSave()
{
    // Reads and clears the flag in one step: a second call returns false, and a reply that still
    // arrives is not reported.
    return std::exchange(m_bAwaitingSaveReply, false);
}

void formQLC31Functions_Cooling::on_pushButtonSave_clicked()
{
    CTraceScope scope("formQLC31Functions_Cooling::on_pushButtonSave_clicked");
    const int index = stackedWidgetConfig->currentIndex();
    if (QRadioButton* button = ModeButton(index)) {
        button->setChecked(true);
    }
    if (index < 0 || index >= stackedWidgetConfig->count()) {
        return;
    }
    showIndex(index);
    if (saveCurrent()) {
        // Set only when a record was sent; onSetCoolingConfigReply ignores replies while it is
        // false.
        m_bAwaitingSaveReply = true;
    } else {
        // The cooler's configuration has not been read yet: nothing was sent.
        CoolerPages::Toast(tr("保存失败"));
    }
}

// Switches to a mode and sends it at once, with no question about edits on the page being left. An
// index outside the stack sends nothing.
void formQLC31Functions_Cooling::setCoolingConfig(int index)
{
    if (QRadioButton* button = ModeButton(index)) {
        button->setChecked(true);
    }
    if (index >= 0 && index < stackedWidgetConfig->count()) {
        showIndex(index);
        m_shownModeIndex = index;
        saveCurrent();
    }
}

void formQLC31Functions_Cooling::onSetCoolingConfigReply(structQlc31SetCoolingConfigResponse response)
{
    // Set replies also follow the reset, scene changes and the re-send after link set-up. Only a
    // press of the save button sets the flag, and the first reply after it clears it, so one press
    // gives at most one message here.
    if (!m_bAwaitingSaveReply) {
        return;
    }
    m_bAwaitingSaveReply = false;
    const bool ok = response.byValue == 0;
    // A hidden page reports only a failure; success needs no notice there.
    if (isVisible()) {
        CoolerPages::Toast(ok ? tr("保存成功") : tr("保存失败"));
    } else if (!ok) {
        CoolerPages::Toast(tr("保存失败"));
    }
}

void formQLC31Functions_Cooling::onHeartBeat(structQlc31FirmwareHeartBeatNotify notify)
{
    const bool lowPower = notify.byPowerFlag == 0;
    iconLowPower->setVisible(lowPower);
    labelLowPowerHint->setVisible(lowPower);
}

void formQLC31Functions_Cooling::on_pushButtonReset_clicked()
{
    CTraceScope scope("formQLC31Functions_Cooling::on_pushButtonReset_clicked");
    if (!CoolerPages::AskYesNo(tr("确定重置所有散热设置？"), tr("提示"))) {
        return;
    }
    // The reset sends every mode explicitly: no re-send of its own afterwards.
    formQLC31Functions_Cooling_Config::SetResent(true);
    for (int mode = 1; mode <= kCoolingModeCount; ++mode) {
        const structQlc31CoolingConfig fixed = FixedPresetRecord(mode);
        const structQlc31CoolingConfig curve = CurvePresetRecord(mode);
        CQlc31DataSendCenter::qlc31_set_cooling_config(fixed);
        CQlc31DataSendCenter::qlc31_set_cooling_config(curve);
        // The presets are fed to the page as if the cooler had replied. This updates the widgets
        // and the saved records and marks both forms as known, so saveCurrent below is not refused
        // even if nothing was read from the cooler before.
        if (formQLC31Functions_Cooling_Config* page = ConfigPage(mode - 1)) {
            structQlc31GetAnyCoolingConfigResponse record;
            static_cast<structQlc31CoolingConfig&>(record) = fixed;
            page->slots_get_any_cooling_config(record);
            static_cast<structQlc31CoolingConfig&>(record) = curve;
            page->slots_get_any_cooling_config(record);
            // Follows the two records because handling them applies the form stored in the ini
            // file, which may still be the curve; this call sets and stores form 0.
            page->SetCoolingForm(0);
        }
    }
    // Index 1 is mode number 2, with the fixed preset of 40 percent or 2134 rpm. It is sent once
    // more after the loop, and saveCurrent then notes it as the cooler's mode.
    if (QRadioButton* button = ModeButton(1)) {
        button->setChecked(true);
    }
    if (stackedWidgetConfig->count() >= 2) {
        showIndex(1);
        m_shownModeIndex = 1;
        saveCurrent();
    }
}

void formQLC31Functions_Cooling::slotSceneRotateSpeedGear(int gear)
{
    CTraceScope scope("formQLC31Functions_Cooling::slotSceneRotateSpeedGear");
    if (gear >= 0) {
        // Only the first gear of a scene notes the mode to return to, since saveCurrent below
        // changes m_deviceModeIndex. With mode 0 running, gears 2 and then 3 still lead back to 0.
        if (!m_bSceneHolds) {
            m_bSceneHolds = true;
            m_sceneReturnIndex = m_deviceModeIndex;
        }
        // Only the scene's button stays enabled, so the user cannot pick another mode while the
        // scene holds.
        for (int i = 0; i < m_modeButtons.size(); ++i) {
            m_modeButtons[i]->setEnabled(i == gear);
        }
        pushButtonReset->setEnabled(false);
        if (QRadioButton* button = ModeButton(gear)) {
            button->setChecked(true);
        }
        if (gear < stackedWidgetConfig->count()) {
            showIndex(gear);
            m_shownModeIndex = gear;
            saveCurrent();
        }
        return;
    }
    if (m_sceneReturnIndex < 0) {
        return;
    }
    m_bSceneHolds = false;
    for (QRadioButton* button : m_modeButtons) {
        button->setEnabled(true);
    }
    pushButtonReset->setEnabled(true);
    // Sends the mode noted at the start of the scene, with the values its page shows now.
    setCoolingConfig(m_sceneReturnIndex);
    m_sceneReturnIndex = -1;
}

// Sets and stores the fixed form for each mode. This slot itself sends no record and leaves the
// saved speeds and curves as they are.
void formQLC31Functions_Cooling::slotRestoreFactorySettings()
{
    for (int i = 0; i < stackedWidgetConfig->count(); ++i) {
        if (formQLC31Functions_Cooling_Config* page = ConfigPage(i)) {
            page->SetCoolingForm(0);
        }
    }
}
