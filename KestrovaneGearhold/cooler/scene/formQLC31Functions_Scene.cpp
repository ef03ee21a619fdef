/*
 * Puts four scene tabs over a stack of editors, with one index naming a scene in the tabs, the
 * stack, m_saved and the switcher. When the main window signals its initial configuration, the
 * scenes are requested from the data centre, and answers come back by signal, matched through the
 * mission id each request returned. A scene read successfully has its editor fetch the program
 * list, whose arrival passes programs and enabled state to the switcher. Saving hands the switcher
 * the shown state and starts writes; the set holding a write's mission id decides how its answer
 * is reported.
 */
#include "formQLC31Functions_Scene.h"

#include "CSkinSwitcher.h"
#include "CoolerPagesCommon.h"
#include "FloatingAnimation.h"
#include "Globals.h"
#include "Qlc31CoolerDataCenter.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "SceneProcessManager.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"
#include "formQLC31Functions_Scene_Config.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

formQLC31Functions_Scene::formQLC31Functions_Scene(QWidget* parent, int scanPeriodMs)
    : CMyWidget(parent)
    , m_pSwitcher(new CSceneProcessManager(this, scanPeriodMs))
{
    CTraceScope scope("formQLC31Functions_Scene::formQLC31Functions_Scene", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Scene");
    resize(553, 498);
    CoolerPages::FunctionPageHeading heading;
    auto* column = CoolerPages::BuildFunctionPageHeading(this, heading);
    labelFunctionName = heading.name;
    iconLowPower = heading.lowPowerIcon;
    labelLowPowerHint = heading.lowPowerHint;
    labelSeparator = heading.separator;
    auto* horizontalLayoutConfigList = new QHBoxLayout;
    horizontalLayoutConfigList->setObjectName("horizontalLayoutConfigList");
    horizontalLayoutConfigList->setSpacing(12);
    m_group.setExclusive(true);
    stackedWidgetConfig = new QStackedWidget(this);
    stackedWidgetConfig->setObjectName("stackedWidgetConfig");
    for (int i = 0; i < kSceneCount; ++i) {
        auto* item = new formQLC31Functions_Scene_Config_Item(this, &m_group, QString());
        item->setMinimumHeight(110);
        horizontalLayoutConfigList->addWidget(item);
        m_items.append(item);
        connect(item, &formQLC31Functions_Scene_Config_Item::radioButtonSelected, this,
            [this, i] { stackedWidgetConfig->setCurrentIndex(i); });
    }
    // The stack is still empty here, so the setCurrentIndex(0) this triggers finds no page and
    // does nothing; the first addWidget below then makes editor 0 current.
    m_items[0]->SetConfigSelected(true);
    for (int i = 0; i < kSceneCount; ++i) {
        auto* editor = new formQLC31Functions_Scene_Config(i, stackedWidgetConfig);
        stackedWidgetConfig->addWidget(editor);
        connect(editor, &formQLC31Functions_Scene_Config::signalGetSceneProcessListDone, this,
            &formQLC31Functions_Scene::slotGetSceneProcessListDone);
    }
    column->addLayout(horizontalLayoutConfigList);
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

    connect(stackedWidgetConfig, &QStackedWidget::currentChanged, this, &formQLC31Functions_Scene::onTabChanged);
    connect(pushButtonSave, &QPushButton::clicked, this, &formQLC31Functions_Scene::on_pushButtonSave_clicked);
    connect(pushButtonReset, &QPushButton::clicked, this, &formQLC31Functions_Scene::on_pushButtonReset_clicked);
    CQlc31CoolerDataCenter* data = CQlc31CoolerDataCenter::GetInstance();
    connect(data, &CQlc31CoolerDataCenter::signal_NoticeComplete_GetSceneConfig, this,
        &formQLC31Functions_Scene::slot_NoticeComplete_GetSceneConfig);
    connect(data, &CQlc31CoolerDataCenter::signal_NoticeComplete_SetSceneConfig, this,
        &formQLC31Functions_Scene::onSceneWriteDone);
    connect(data, &CQlc31CoolerDataCenter::signal_NoticeComplete_AddSceneConfig, this,
        &formQLC31Functions_Scene::onSceneWriteDone);
    connect(
        m_pSwitcher, &CSceneProcessManager::signalSwitchToScene, this, &formQLC31Functions_Scene::slotSwitchToScene);
    connect(CQlc31DataProcessCenter::GetInstance(), &CQlc31DataProcessCenter::signal_firmware_heart_beat, this,
        &formQLC31Functions_Scene::onHeartBeat);
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
        // The main window is held as a plain QWidget, so its signal has to be named by string: a
        // misspelt signal or slot compiles and fails only at run time. Without a main window
        // m_pAnimation stays null.
        connect(mainWindow, SIGNAL(signalQlc31GetInitConfig()), this, SLOT(LoadAllSceneConfig()));
        m_pAnimation = new FloatingAnimation(mainWindow);
    }
}

formQLC31Functions_Scene::~formQLC31Functions_Scene()
{
    CTraceScope scope("formQLC31Functions_Scene::~formQLC31Functions_Scene", CTraceScope::Lifetime);
}

void formQLC31Functions_Scene::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelFunctionName->setText(tr("情景设置"));
    labelLowPowerHint->setText(tr("当前供电不足，连接专用电源可达设定风扇转速"));
    const QString titles[kSceneCount] = { tr("配置A"), tr("配置B"), tr("配置C"), tr("配置D") };
    for (int i = 0; i < m_items.size(); ++i) {
        m_items[i]->SetTitle(titles[i]);
    }
    pushButtonReset->setText(tr("重置"));
    pushButtonSave->setText(tr("保存更改"));
}

// Returns null for an index outside the stack, such as -1, which is the range check
// SaveSceneConfig and slotSwitchToScene rely on.
formQLC31Functions_Scene_Config* formQLC31Functions_Scene::Editor(int index) const
{
    return qobject_cast<formQLC31Functions_Scene_Config*>(stackedWidgetConfig->widget(index));
}

// Assembles a scene from two sources: the editor gives light mode and gear, the tab gives selected
// and enabled. For an index that has neither, only iConfigIndex is filled in.
StructQlc31SceneConfig formQLC31Functions_Scene::shownScene(int index) const
{
    StructQlc31SceneConfig scene;
    scene.iConfigIndex = index;
    if (formQLC31Functions_Scene_Config* editor = Editor(index)) {
        editor->GetCurrentSceneConfig(scene);
    }
    if (formQLC31Functions_Scene_Config_Item* item = Item(index)) {
        scene.bIsSel = item->IsConfigSelected();
        scene.bIsEnable = item->IsConfigEnabled();
    }
    return scene;
}

void formQLC31Functions_Scene::LoadAllSceneConfig()
{
    // A second load would overwrite edits not yet saved, so only the first signal has an effect.
    if (m_bLoaded) {
        return;
    }
    m_bLoaded = true;
    for (int i = 0; i < stackedWidgetConfig->count(); ++i) {
        QString mission;
        if (CQlc31CoolerDataCenter::GetSceneConfig(i, mission)) {
            m_loadMissions.insert(mission, i);
        }
    }
}

// Puts a stored scene on show, or creates its first record when the read did not succeed. Answers
// to requests made elsewhere arrive here too and are dropped by the mission id check.
void formQLC31Functions_Scene::slot_NoticeComplete_GetSceneConfig(
    QString strMissionGUID, bool bSuccessful, StructQlc31SceneConfig structQlc31SceneConfig)
{
    if (!m_loadMissions.contains(strMissionGUID)) {
        return;
    }
    const int i = m_loadMissions.take(strMissionGUID);
    if (bSuccessful) {
        // Selecting a tab also turns the stack to its editor; passing false leaves the current
        // selection as it is.
        m_items[i]->SetConfigSelected(structQlc31SceneConfig.bIsSel);
        m_items[i]->SetConfigEnabled(structQlc31SceneConfig.bIsEnable);
        Editor(i)->SetCurrentSceneConfig(structQlc31SceneConfig);
        // The enabled state must already be on the tab, because slotGetSceneProcessListDone reads
        // it from there when the list arrives.
        Editor(i)->LoadSceneProcessList();
        structQlc31SceneConfig.iConfigIndex = i;
        m_saved[i] = structQlc31SceneConfig;
        return;
    }
    // The first record is what the page shows at this moment: for scene 0 still as built, that is
    // light mode 1, gear 3, selected and not enabled.
    const StructQlc31SceneConfig scene = shownScene(i);
    QString mission;
    if (CQlc31CoolerDataCenter::AddSceneConfig(scene, mission)) {
        m_openingWrites.insert(mission);
    }
    m_saved[i] = scene;
}

void formQLC31Functions_Scene::slotGetSceneProcessListDone(int iConfigIndex)
{
    formQLC31Functions_Scene_Config* editor = Editor(iConfigIndex);
    if (editor == nullptr) {
        return;
    }
    QSet<QString> programs;
    editor->GetSceneProcessSet(programs);
    m_pSwitcher->SetSceneProcessList(iConfigIndex, programs);
    m_pSwitcher->SetSceneEnabled(iConfigIndex, m_items[iConfigIndex]->IsConfigEnabled());
}

// Returns the mission id of the started write, or an empty string if it could not be started. The
// caller has to file the id in one of the write sets, or the answer is ignored.
QString formQLC31Functions_Scene::writeScene(int index, const StructQlc31SceneConfig& scene)
{
    QString mission;
    if (!CQlc31CoolerDataCenter::SetSceneConfig(index, scene, mission)) {
        return QString();
    }
    return mission;
}

// Saves one scene as shown: the switcher gets it at once, the database later. The write goes into
// m_otherWrites, so a success stays silent and a failure is toasted.
void formQLC31Functions_Scene::SaveSceneConfig(int index)
{
    formQLC31Functions_Scene_Config* editor = Editor(index);
    if (editor == nullptr) {
        return;
    }
    const StructQlc31SceneConfig scene = shownScene(index);
    QSet<QString> programs;
    editor->GetSceneProcessSet(programs);
    m_pSwitcher->SetSceneProcessList(index, programs);
    m_pSwitcher->SetSceneEnabled(index, scene.bIsEnable);
    const QString mission = writeScene(index, scene);
    if (!mission.isEmpty()) {
        m_otherWrites.insert(mission);
    }
    m_saved[index] = scene;
}

// Compares light mode, gear and enabled state with the last saved copy. With 1, 3 and disabled
// saved, showing gear 2 counts as modified; picking another tab does not, because the selection is
// left out. Programs are left out as well: the editor writes an added or removed one straight
// away.
bool formQLC31Functions_Scene::IsSceneConfigModified(int index)
{
    const StructQlc31SceneConfig shown = shownScene(index);
    const StructQlc31SceneConfig saved = m_saved.value(index, StructQlc31SceneConfig());
    return shown.iLightEffectMode != saved.iLightEffectMode || shown.iRotateSpeedGear != saved.iRotateSpeedGear
        || shown.bIsEnable != saved.bIsEnable;
}

// Puts back light mode, gear and enabled state; selection and programs are not touched.
// Editor(index) needs no null check because the stack holds as many editors as there are tabs.
void formQLC31Functions_Scene::RestoreSceneConfig(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    const StructQlc31SceneConfig saved = m_saved.value(index, StructQlc31SceneConfig());
    m_items[index]->SetConfigEnabled(saved.bIsEnable);
    Editor(index)->SetCurrentSceneConfig(saved);
}

bool formQLC31Functions_Scene::IsModified()
{
    return IsSceneConfigModified(stackedWidgetConfig->currentIndex());
}

void formQLC31Functions_Scene::SaveModification()
{
    SaveSceneConfig(stackedWidgetConfig->currentIndex());
}

void formQLC31Functions_Scene::DiscardModification()
{
    RestoreSceneConfig(stackedWidgetConfig->currentIndex());
}

// Asks about unsaved edits in the scene held in m_tabIndex. The stack has already moved when this
// runs, so saving through the current index would take the new scene: going from 2 to 0, it is 2
// that must be saved or restored.
void formQLC31Functions_Scene::onTabChanged(int index)
{
    const int previous = m_tabIndex;
    if (previous != -1 && index != previous && IsSceneConfigModified(previous)) {
        // Titled with the scene being left.
        const QString left = previous < m_items.size() ? m_items[previous]->Title() : QString();
        if (dialogMsgBox::MsgBox(CoolerPages::MainWindow(), tr("是否保存修改？"), left, 1, 4, QString(), -100, 0, 0)
            == enumMsgBoxButton_Yes) {
            SaveSceneConfig(previous);
        } else {
            RestoreSceneConfig(previous);
        }
    }
    m_tabIndex = index;
}

void formQLC31Functions_Scene::on_pushButtonSave_clicked()
{
    // "保存成功" only once the database has taken every scene.
    m_bSaveFailed = false;
    // Scenes are written whether modified or not, up to four writes per click. One that cannot be
    // started gets no answer, so it sets the failure flag here.
    for (int i = 0; i < stackedWidgetConfig->count(); ++i) {
        formQLC31Functions_Scene_Config* editor = Editor(i);
        const StructQlc31SceneConfig scene = shownScene(i);
        QSet<QString> programs;
        editor->GetSceneProcessSet(programs);
        m_pSwitcher->SetSceneProcessList(i, programs);
        m_pSwitcher->SetSceneEnabled(i, scene.bIsEnable);
        const QString mission = writeScene(i, scene);
        if (mission.isEmpty()) {
            m_bSaveFailed = true;
        } else {
            m_saveMissions.insert(mission);
        }
        m_saved[i] = scene;
    }
    // With no write under way, onSceneWriteDone has nothing to count down, so the toast has to
    // come from here.
    if (m_saveMissions.isEmpty()) {
        CoolerPages::Toast(m_bSaveFailed ? tr("保存失败") : tr("保存成功"));
    }
}

// remove() both tests for an id and clears it, so an answer is handled once. Ids found in none of
// the sets are ignored.
void formQLC31Functions_Scene::onSceneWriteDone(QString strMissionGUID, bool bSuccessful)
{
    if (m_openingWrites.remove(strMissionGUID)) {
        // The user saved nothing here: a failure is traced, not told as a failed save.
        if (!bSuccessful) {
            WriteTraceLog("formQLC31Functions_Scene: the first record of a scene was not written");
        }
        return;
    }
    if (m_otherWrites.remove(strMissionGUID)) {
        if (!bSuccessful) {
            CoolerPages::Toast(tr("保存失败"));
        }
        return;
    }
    if (!m_saveMissions.remove(strMissionGUID)) {
        return;
    }
    // The flag keeps an early failure until the last answer. If the second of four writes fails,
    // the set still counts down to empty and the single toast then reports the failure.
    m_bSaveFailed = m_bSaveFailed || !bSuccessful;
    if (m_saveMissions.isEmpty()) {
        CoolerPages::Toast(m_bSaveFailed ? tr("保存失败") : tr("保存成功"));
    }
}

void formQLC31Functions_Scene::on_pushButtonReset_clicked()
{
    if (!CoolerPages::AskYesNo(tr("确定重置情景设置？"), tr("提示"))) {
        return;
    }
    for (int i = 0; i < kSceneCount; ++i) {
        m_items[i]->SetConfigSelected(i == 0);
        m_items[i]->SetConfigEnabled(false);
        StructQlc31SceneConfig scene;
        scene.iConfigIndex = i;
        // These are combo box indexes, the same ones a new editor starts with: 1 is the second
        // light mode, 彩色循环, and 3 the fourth gear, 超频.
        scene.iLightEffectMode = 1;
        scene.iRotateSpeedGear = 3;
        scene.bIsSel = i == 0;
        scene.bIsEnable = false;
        Editor(i)->SetCurrentSceneConfig(scene);
        Editor(i)->ClearSceneProcess();
        m_pSwitcher->SetSceneProcessList(i, QSet<QString>());
        m_pSwitcher->SetSceneEnabled(i, false);
        const QString mission = writeScene(i, scene);
        if (!mission.isEmpty()) {
            m_otherWrites.insert(mission);
        }
        m_saved[i] = scene;
    }
    stackedWidgetConfig->setCurrentIndex(0);
}

// Takes the scene index from the switcher; a negative one means no scene applies. Scene 2 with
// mode 4 and gear 1 emits 4 and 1 and sends scene mode 1; index -1 emits -1 twice and sends 0.
void formQLC31Functions_Scene::slotSwitchToScene(int iConfigIndex)
{
    int mode = -1;
    int gear = -1;
    if (iConfigIndex >= 0) {
        formQLC31Functions_Scene_Config* editor = Editor(iConfigIndex);
        if (editor == nullptr) {
            return;
        }
        StructQlc31SceneConfig scene;
        editor->GetCurrentSceneConfig(scene);
        mode = scene.iLightEffectMode;
        gear = scene.iRotateSpeedGear;
    }
    emit signalSetSceneLightEffectMode(mode);
    emit signalSetSceneRotateSpeedGear(gear);
    CQlc31DataSendCenter::qlc31_set_scene_mode(iConfigIndex >= 0 ? 1 : 0);
    // Leaving a scene plays nothing. The file is chosen at each switch, so it follows the skin and
    // language in use at that moment.
    if (iConfigIndex >= 0 && m_pAnimation != nullptr) {
        m_pAnimation->SetAnimationFile(
            QString(":/Pictures/%1/Qlc31SceneMode.gif").arg(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage)));
        m_pAnimation->StartAnimation();
    }
}

void formQLC31Functions_Scene::onHeartBeat(structQlc31FirmwareHeartBeatNotify notify)
{
    const bool low = notify.byPowerFlag == 0;
    iconLowPower->setVisible(low);
    labelLowPowerHint->setVisible(low);
}
