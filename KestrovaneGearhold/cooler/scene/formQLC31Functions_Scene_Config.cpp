/*
 * Builds the widgets a scene is edited with: the tab with its tick box, the program tile with its
 * × button, and the editor with two combo boxes and the program grid. Adding a program takes steps
 * answered by signal: a lookup of the path, then the write, then the entry in m_programs. The data
 * centre's replies reach every editor, so each keeps its own maps of mission ids and ignores other
 * ids. The grid is rebuilt from m_programs after a change, which keeps a tile's index equal to its
 * list position.
 */
#include "formQLC31Functions_Scene_Config.h"

#include "CoolerPagesCommon.h"
#include "ModalSeam.h"
#include "Qlc31CoolerDataCenter.h"
#include "TraceLog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- scene tab

formQLC31Functions_Scene_Config_Item::formQLC31Functions_Scene_Config_Item(
    QWidget* parent, QButtonGroup* group, QString title)
    : CMyWidget(parent)
{
    // The radio fills the whole tile through the layout; the tick box and the title are outside
    // the layout and get their places in resizeEvent.
    setObjectName("formQLC31Functions_Scene_Config_Item");
    resize(353, 260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    radioButtonConfig = new QRadioButton(this);
    radioButtonConfig->setObjectName("radioButtonConfig");
    radioButtonConfig->setMinimumSize(10, 60);
    // The tile is the whole item, however often the layout is run again (a
    // new skin or language does): a button's own height would leave it short.
    radioButtonConfig->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    radioButtonConfig->setFocusPolicy(Qt::NoFocus);
    column->addWidget(radioButtonConfig);
    if (group != nullptr) {
        group->addButton(radioButtonConfig);
    }
    labelConfig = new QLabel(this);
    labelConfig->setObjectName("labelConfig");
    labelConfig->setAlignment(Qt::AlignCenter);
    // The title lies on the tab: a press on it selects the tab.
    labelConfig->setAttribute(Qt::WA_TransparentForMouseEvents);
    checkBoxConfig = new QCheckBox(this);
    checkBoxConfig->setObjectName("checkBoxConfig");
    checkBoxConfig->setFixedSize(27, 27);
    checkBoxConfig->setFocusPolicy(Qt::NoFocus);
    labelConfig->setText(title);
    connect(radioButtonConfig, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            emit radioButtonSelected();
        }
    });
    // The tick box covers part of the radio and takes the press there, so it has to select the tab
    // itself. setChecked does not emit clicked, so SetConfigEnabled can change the tick without
    // changing tabs.
    connect(checkBoxConfig, &QCheckBox::clicked, this, [this] { radioButtonConfig->setChecked(true); });
}

formQLC31Functions_Scene_Config_Item::~formQLC31Functions_Scene_Config_Item() = default;

void formQLC31Functions_Scene_Config_Item::RetranslateUI() { }

void formQLC31Functions_Scene_Config_Item::SetTitle(const QString& title)
{
    labelConfig->setText(title);
}

QString formQLC31Functions_Scene_Config_Item::Title() const
{
    return labelConfig->text();
}

bool formQLC31Functions_Scene_Config_Item::IsConfigSelected() const
{
    return radioButtonConfig->isChecked();
}

// Passing true checks the radio and, if it was not checked before, emits radioButtonSelected.
// Passing false to the checked radio of an exclusive group has no effect; it loses the selection
// when another one is checked.
void formQLC31Functions_Scene_Config_Item::SetConfigSelected(bool selected)
{
    radioButtonConfig->setChecked(selected);
}

bool formQLC31Functions_Scene_Config_Item::IsConfigEnabled() const
{
    return checkBoxConfig->isChecked();
}

void formQLC31Functions_Scene_Config_Item::SetConfigEnabled(bool enabled)
{
    checkBoxConfig->setChecked(enabled);
}

// Centres the tick box and the title below it as one block. In an item 110 high with a box of 27
// and a title of 17, y is (110 - 27 - 17) / 2 = 33 and the title starts at 60. Both are raised
// because the radio covers the same area.
void formQLC31Functions_Scene_Config_Item::resizeEvent(QResizeEvent* event)
{
    CMyWidget::resizeEvent(event);
    const int labelHeight = labelConfig->sizeHint().height();
    const int y = (height() - checkBoxConfig->height() - labelHeight) / 2;
    checkBoxConfig->move((width() - checkBoxConfig->width()) / 2, y);
    labelConfig->setGeometry(0, y + checkBoxConfig->height(), width(), labelHeight);
    checkBoxConfig->raise();
    labelConfig->raise();
}

// ---------------------------------------------------------------- program item

formQLC31Functions_Scene_Process_Item::formQLC31Functions_Scene_Process_Item(QWidget* parent, int index)
    : CMyWidget(parent)
    , m_index(index)
{
    // The index is the program's place in the editor's list when the tile is built. It is not
    // updated later, so tiles must be rebuilt when the list changes.
    setObjectName("formQLC31Functions_Scene_Process_Item");
    setMinimumSize(180, 50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pushButtonProcessItem = new QPushButton(this);
    pushButtonProcessItem->setObjectName("pushButtonProcessItem");
    pushButtonProcessItem->setCheckable(true);
    pushButtonProcessItem->setFocusPolicy(Qt::NoFocus);
    toolButtonClose = new QToolButton(this);
    toolButtonClose->setObjectName("toolButtonClose");
    toolButtonClose->setFixedSize(16, 16);
    toolButtonClose->hide();
    // A click on the tile toggles its × button; the tiles are in no button group, so several can
    // show theirs at once.
    connect(pushButtonProcessItem, &QPushButton::toggled, toolButtonClose, &QToolButton::setVisible);
    connect(toolButtonClose, &QToolButton::clicked, this, [this] {
        // The tile vanishes before the database has answered. It is only hidden here; the editor's
        // next refresh removes it and builds a new one if the program is still listed.
        pushButtonProcessItem->hide();
        toolButtonClose->hide();
        emit singnalDelProcessItem(m_index);
    });
    RetranslateUI();
}

formQLC31Functions_Scene_Process_Item::~formQLC31Functions_Scene_Process_Item() = default;

void formQLC31Functions_Scene_Process_Item::RetranslateUI()
{
    // The × shows only a picture: it says what it does.
    toolButtonClose->setToolTip(tr("移除此程序"));
}

void formQLC31Functions_Scene_Process_Item::SetProcessItem(const QString& name, const QIcon& icon)
{
    pushButtonProcessItem->setText(name);
    pushButtonProcessItem->setIcon(icon);
    pushButtonProcessItem->setToolTip(name);
}

void formQLC31Functions_Scene_Process_Item::resizeEvent(QResizeEvent* event)
{
    CMyWidget::resizeEvent(event);
    pushButtonProcessItem->setGeometry(0, 0, width(), height());
    toolButtonClose->move(width() - toolButtonClose->width(), 0);
    toolButtonClose->raise();
}

// ---------------------------------------------------------------- scene editor

formQLC31Functions_Scene_Config::formQLC31Functions_Scene_Config(int index, QWidget* parent)
    : CMyWidget(parent)
    , m_index(index)
{
    CTraceScope scope("formQLC31Functions_Scene_Config::formQLC31Functions_Scene_Config", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Scene_Config");
    resize(527, 485);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(16);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(14);
    labelLightEffectMode = new QLabel(this);
    labelLightEffectMode->setObjectName("labelLightEffectMode");
    comboBoxLightEffectMode = new QComboBox(this);
    comboBoxLightEffectMode->setObjectName("comboBoxLightEffectMode");
    labelRotateSpeedGear = new QLabel(this);
    labelRotateSpeedGear->setObjectName("labelRotateSpeedGear");
    comboBoxRotateSpeedGear = new QComboBox(this);
    comboBoxRotateSpeedGear->setObjectName("comboBoxRotateSpeedGear");
    labelProcessManager = new QLabel(this);
    labelProcessManager->setObjectName("labelProcessManager");
    pushButtonProcessManager = new QPushButton(this);
    pushButtonProcessManager->setObjectName("pushButtonProcessManager");
    pushButtonProcessManager->setFixedSize(28, 28);
    pushButtonProcessManager->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(labelLightEffectMode, 0, 0);
    grid->addWidget(comboBoxLightEffectMode, 0, 1);
    grid->addWidget(labelRotateSpeedGear, 1, 0);
    grid->addWidget(comboBoxRotateSpeedGear, 1, 1);
    grid->addWidget(labelProcessManager, 2, 0);
    grid->addWidget(pushButtonProcessManager, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    widgetProcessArea = new QWidget(this);
    widgetProcessArea->setObjectName("widgetProcessArea");
    gridLayout = new QGridLayout(widgetProcessArea);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(10);
    column->addWidget(widgetProcessArea, 1);
    // Entries are added empty and named by RetranslateUI, so a language change keeps the current
    // choice. The counts 8 and 4 must match the name arrays there, and an entry's index is the
    // value stored for the scene.
    for (int i = 0; i < 8; ++i) {
        comboBoxLightEffectMode->addItem(QString());
    }
    for (int i = 0; i < 4; ++i) {
        comboBoxRotateSpeedGear->addItem(QString());
    }
    RetranslateUI();
    comboBoxLightEffectMode->setCurrentIndex(1);
    comboBoxRotateSpeedGear->setCurrentIndex(3);
    RefreshSceneProcessItems();

    connect(
        pushButtonProcessManager, &QPushButton::clicked, this, &formQLC31Functions_Scene_Config::slotAddSceneProcess);
    CQlc31CoolerDataCenter* data = CQlc31CoolerDataCenter::GetInstance();
    connect(data, &CQlc31CoolerDataCenter::signal_NoticeComplete_GetSceneProcess, this,
        &formQLC31Functions_Scene_Config::slot_NoticeComplete_GetSceneProcess);
    connect(data, &CQlc31CoolerDataCenter::signal_NoticeComplete_GetSceneProcessList, this,
        &formQLC31Functions_Scene_Config::slot_NoticeComplete_GetSceneProcessList);
    connect(data, &CQlc31CoolerDataCenter::signal_NoticeComplete_AddSceneProcess, this,
        &formQLC31Functions_Scene_Config::onAddSceneProcessDone);
    connect(data, &CQlc31CoolerDataCenter::signal_NoticeComplete_DeleteSceneProcess, this,
        &formQLC31Functions_Scene_Config::onDeleteSceneProcessDone);
}

formQLC31Functions_Scene_Config::~formQLC31Functions_Scene_Config()
{
    CTraceScope scope("formQLC31Functions_Scene_Config::~formQLC31Functions_Scene_Config", CTraceScope::Lifetime);
}

void formQLC31Functions_Scene_Config::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelLightEffectMode->setText(tr("灯效模式"));
    labelRotateSpeedGear->setText(tr("转速档位"));
    labelProcessManager->setText(tr("进程管理"));
    pushButtonProcessManager->setToolTip(tr("添加程序"));
    const QString modes[] = { tr("彩色流动"), tr("彩色循环"), tr("呼吸"), tr("常亮"), tr("闪烁"), tr("响应"),
        tr("音频同步"), tr("刷新") };
    for (int i = 0; i < comboBoxLightEffectMode->count() && i < 8; ++i) {
        comboBoxLightEffectMode->setItemText(i, modes[i]);
    }
    const QString gears[] = { tr("低噪"), tr("平衡"), tr("强效"), tr("超频") };
    for (int i = 0; i < comboBoxRotateSpeedGear->count() && i < 4; ++i) {
        comboBoxRotateSpeedGear->setItemText(i, gears[i]);
    }
}

// Fills in two fields and leaves the rest of config as it came; the tab supplies selected and
// enabled.
void formQLC31Functions_Scene_Config::GetCurrentSceneConfig(StructQlc31SceneConfig& config) const
{
    config.iLightEffectMode = comboBoxLightEffectMode->currentIndex();
    config.iRotateSpeedGear = comboBoxRotateSpeedGear->currentIndex();
}

void formQLC31Functions_Scene_Config::SetCurrentSceneConfig(const StructQlc31SceneConfig& config)
{
    comboBoxLightEffectMode->setCurrentIndex(config.iLightEffectMode);
    comboBoxRotateSpeedGear->setCurrentIndex(config.iRotateSpeedGear);
}

// Adds to the set without clearing it, so callers pass an empty one. A program still waiting for
// its add is missing, and one whose × was pressed stays included until the delete is confirmed.
void formQLC31Functions_Scene_Config::GetSceneProcessSet(QSet<QString>& programs) const
{
    for (const StructSceneProcessItem& item : m_programs) {
        programs.insert(item.strExePath);
    }
}

void formQLC31Functions_Scene_Config::slotAddSceneProcess()
{
    // Lookups and adds under way count as well, so choosing files quickly cannot pass the limit: 3
    // listed, 1 being added and 1 being looked up make 5.
    if (m_programs.size() + m_addMissions.size() + m_lookupMissions.size() >= kMaxPrograms) {
        CoolerPages::Toast(tr("进程数量已添加至上限"));
        return;
    }
    const QString chosen
        = CModalSeam::GetOpenFileName(this, tr("选择进程文件"), CModalSeam::ProgramsFolder(), tr("可执行文件(*)"));
    if (chosen.isEmpty()) {
        return;
    }
    // Programs are told by the exact path of their executable, as the running
    // processes report it: links resolved, and only executable files.
    const QFileInfo info(chosen);
    const QString path = info.canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. The checks are made on the
    // resolved path, so a link is judged by its target.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QFileInfo(path).isExecutable()) {
        CoolerPages::Toast(tr("请选择可执行文件"));
        return;
    }
    QString mission;
    if (CQlc31CoolerDataCenter::GetSceneProcess(path, mission)) {
        m_lookupMissions.insert(mission, path);
    }
}

// Second step of adding. Success here means the path was found, so the program is refused; a
// failed lookup is what lets the add go on. The path moves from m_lookupMissions to m_addMissions,
// so it keeps counting towards the limit.
void formQLC31Functions_Scene_Config::slot_NoticeComplete_GetSceneProcess(QString strMissionGUID, bool bSuccessful)
{
    if (!m_lookupMissions.contains(strMissionGUID)) {
        return;
    }
    const QString path = m_lookupMissions.take(strMissionGUID);
    if (bSuccessful) {
        CoolerPages::Toast(tr("该进程已经被添加过了"));
        return;
    }
    QString mission;
    if (CQlc31CoolerDataCenter::AddSceneProcess(m_index, path, mission)) {
        m_addMissions.insert(mission, path);
    } else {
        CoolerPages::Toast(tr("添加进程失败"));
    }
}

void formQLC31Functions_Scene_Config::onAddSceneProcessDone(QString strMissionGUID, bool bSuccessful)
{
    if (!m_addMissions.contains(strMissionGUID)) {
        return;
    }
    const QString path = m_addMissions.take(strMissionGUID);
    if (!bSuccessful) {
        CoolerPages::Toast(tr("添加进程失败"));
        return;
    }
    // The program enters the list only once its record is written, so a failed add leaves nothing
    // to undo.
    appendProgram(path);
    RefreshSceneProcessItems();
}

// Takes the name from the file name without its last suffix: /opt/demo/player.v2.bin becomes
// player.v2. Redrawing is left to the caller, so a whole list can be added with a single refresh.
void formQLC31Functions_Scene_Config::appendProgram(const QString& path)
{
    StructSceneProcessItem item;
    item.strExePath = path;
    const QFileInfo info(path);
    item.strName = info.completeBaseName();
    item.icon = QFileIconProvider().icon(info);
    m_programs.append(item);
}

// Starts the delete; the list keeps the program until the answer comes. The path is remembered
// instead of the index, because other changes may move the entry meanwhile.
void formQLC31Functions_Scene_Config::onDeleteProcessItem(int index)
{
    if (index < 0 || index >= m_programs.size()) {
        return;
    }
    const QString path = m_programs[index].strExePath;
    QString mission;
    if (CQlc31CoolerDataCenter::DeleteSceneProcess(m_index, path, mission)) {
        m_deleteMissions.insert(mission, path);
    } else {
        CoolerPages::Toast(tr("删除进程失败"));
        // Brings back the tile that hid itself when its × was pressed.
        RefreshSceneProcessItems();
    }
}

void formQLC31Functions_Scene_Config::onDeleteSceneProcessDone(QString strMissionGUID, bool bSuccessful)
{
    if (!m_deleteMissions.contains(strMissionGUID)) {
        return;
    }
    const QString path = m_deleteMissions.take(strMissionGUID);
    if (!bSuccessful) {
        CoolerPages::Toast(tr("删除进程失败"));
        RefreshSceneProcessItems(); // the item the user hid comes back
        return;
    }
    // Answers to ClearSceneProcess can find the path already gone, and then nothing is removed. On
    // a match the loop stops at once, since the entries behind it have moved down by one.
    for (int i = 0; i < m_programs.size(); ++i) {
        if (m_programs[i].strExePath == path) {
            m_programs.remove(i);
            break;
        }
    }
    RefreshSceneProcessItems();
}

// Empties the list at once, unlike a single delete, so the grid is clear before the database
// answers. The mission ids are still kept so that the answers are recognised.
void formQLC31Functions_Scene_Config::ClearSceneProcess()
{
    for (const StructSceneProcessItem& item : qAsConst(m_programs)) {
        QString mission;
        if (CQlc31CoolerDataCenter::DeleteSceneProcess(m_index, item.strExePath, mission)) {
            m_deleteMissions.insert(mission, item.strExePath);
        }
    }
    m_programs.clear();
    RefreshSceneProcessItems();
}

void formQLC31Functions_Scene_Config::LoadSceneProcessList()
{
    QString mission;
    if (CQlc31CoolerDataCenter::GetSceneProcessList(m_index, mission)) {
        m_listMissions.insert(mission, m_index);
    }
}

// Replaces the list with the stored one. A failed read is toasted but still runs to the end, so
// the page is signalled in that case too.
void formQLC31Functions_Scene_Config::slot_NoticeComplete_GetSceneProcessList(
    QString strMissionGUID, bool bSuccessful, StructQlc31SceneProcess structQlc31SceneProcess)
{
    if (!m_listMissions.contains(strMissionGUID)) {
        return;
    }
    m_listMissions.remove(strMissionGUID);
    if (!bSuccessful) {
        CoolerPages::Toast(tr("获取情景进程列表失败"));
    }
    m_programs.clear();
    for (const std::string& path : structQlc31SceneProcess.vecExePath) {
        appendProgram(QString::fromUtf8(path.c_str()));
    }
    RefreshSceneProcessItems();
    // Comes last because the page's slot reads the programs back through GetSceneProcessSet.
    emit signalGetSceneProcessListDone(m_index);
}

void formQLC31Functions_Scene_Config::RefreshSceneProcessItems()
{
    while (QLayoutItem* item = gridLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater(); // may be the item whose button asked for this
        }
        delete item;
    }
    int row = 0;
    int column = 0;
    // Programs fill the rows from the left. With 5, four take row 0 and the fifth takes row 1,
    // column 0, leaving row 1 and column 1 for the fillers. Twelve cells are the most; a program
    // beyond them stays in m_programs without a tile.
    for (int j = 0; j < m_programs.size() && row < 3; ++j) {
        auto* item = new formQLC31Functions_Scene_Process_Item(widgetProcessArea, j);
        item->SetProcessItem(m_programs[j].strName, m_programs[j].icon);
        connect(item, &formQLC31Functions_Scene_Process_Item::singnalDelProcessItem, this,
            &formQLC31Functions_Scene_Config::onDeleteProcessItem);
        gridLayout->addWidget(item, row, column);
        if (++column > 3) {
            column = 0;
            ++row;
        }
    }
    // Goes on from the cell after the last tile, so column is not reset until that row is
    // finished. With 5 programs this adds 3 + 4 = 7 fillers, 12 cells in all, which stops a few
    // tiles from stretching over the whole area. A full grid arrives with row at 3 and gets none.
    for (; row < 3; ++row) {
        for (; column < 4; ++column) {
            auto* filler = new QWidget(widgetProcessArea);
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            gridLayout->addWidget(filler, row, column);
        }
        column = 0;
    }
}
