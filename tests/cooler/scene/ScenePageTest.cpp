// The scene page and its editors: scenes in the cooler database, programs
// chosen as executables, and a scene switched on while its program runs,
// against the simulated cooler through the real main window.
#include "CoolerPagesEnv.h"

#include "Qlc31CoolerDataCenter.h"
#include "dialogMsgBox.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Light.h"
#include "formQLC31Functions_Scene.h"
#include "formQLC31Functions_Scene_Config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

#include <QTest>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QTreeView>

#include <gtest/gtest.h>

class ScenePage : public CoolerPagesTest {
protected:
    void SetUp() override
    {
        CoolerPagesTest::SetUp();
        CModalSeam::SetMsgBoxHandler([this](const structMsgBoxRequest& r) {
            m_messages << (r.title + ": " + r.content);
            return m_answer;
        });
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { m_messages << r.text; });
        CModalSeam::SetFileDialogHandler([this](const structFileDialogRequest& r) {
            m_captions << r.caption + " | " + r.filter;
            m_folders << r.directory;
            return m_nextFile;
        });
    }
    formQLC31Functions_Scene* Scene() const { return qobject_cast<formQLC31Functions_Scene*>(Page(3)); }
    void Open()
    {
        ClickCentre(Functions()->TabButton(enumPageIndex_Scene));
        ASSERT_TRUE(
            WaitUntil([this] { return Scene()->PendingWrites() == 0 && Scene()->SavedScene(3).iConfigIndex == 3; }));
        ASSERT_TRUE(WaitIdle());
    }
    // A program of the test's own: a copy of sleep under a name of its own.
    QString Program(const QString& name)
    {
        const QString path = ProgramDir() + name;
        EXPECT_TRUE(QFile::copy("/bin/sleep", path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // A scene's tab pressed on its title.
    void PressTab(int index)
    {
        auto* item = Scene()->Item(index);
        ClickAt(item->RadioButton(), item->TitleLabel()->geometry().center());
    }
    bool AddProgram(formQLC31Functions_Scene_Config* editor, const QString& file)
    {
        m_nextFile = file;
        const int before = editor->ProgramCount();
        for (int i = 0; i < formQLC31Functions_Scene::kSceneCount && !editor->isVisible(); ++i) {
            if (Scene()->Editor(i) == editor) {
                PressTab(i);
            }
        }
        const int shown = m_messages.size();
        ClickCentre(editor->AddButton());
        return WaitUntil([&] { return editor->ProgramCount() > before || m_messages.size() > shown; })
            && WaitUntil([&] { return editor->PendingChanges() == 0; });
    }

    QStringList m_messages;
    QStringList m_captions;
    QStringList m_folders;
    QString m_nextFile;
    int m_answer = enumMsgBoxButton_Yes;
};

TEST_F(ScenePage, EmptyDatabaseGetsDefaultScenesAndSaveWaitsForTheDatabase)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Scene* scene = Scene();
    ASSERT_NE(scene, nullptr);
    Open();
    for (int i = 0; i < formQLC31Functions_Scene::kSceneCount; ++i) {
        const StructQlc31SceneConfig saved = scene->SavedScene(i);
        EXPECT_EQ(saved.iLightEffectMode, 1) << i;
        EXPECT_EQ(saved.iRotateSpeedGear, 3) << i;
        EXPECT_EQ(saved.bIsSel, i == 0) << i;
        EXPECT_FALSE(saved.bIsEnable) << i;
        EXPECT_FALSE(scene->IsSceneConfigModified(i)) << i;
    }
    // Leaving a tab without changes asks nothing.
    PressTab(1);
    EXPECT_EQ(scene->Stack()->currentIndex(), 1);
    EXPECT_TRUE(m_messages.isEmpty());

    // A change, then the tab is left: Yes saves it. The question names the scene left.
    scene->Editor(1)->ModeBox()->setCurrentIndex(4);
    ClickCentre(scene->Item(2)->CheckBox()); // also selects scene 2's tab
    EXPECT_EQ(scene->Stack()->currentIndex(), 2);
    EXPECT_EQ(m_messages, QStringList { QString::fromUtf8("配置B: 是否保存修改？") });
    EXPECT_EQ(scene->SavedScene(1).iLightEffectMode, 4);

    // The save button's toast comes once the database has answered.
    m_messages.clear();
    ClickCentre(scene->SaveButton());
    EXPECT_TRUE(m_messages.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !m_messages.isEmpty(); }));
    EXPECT_EQ(m_messages, QStringList { "保存成功" });
    EXPECT_EQ(scene->PendingWrites(), 0);

    // What the database holds now.
    StructQlc31SceneConfig stored;
    QString wanted;
    bool answered = false;
    auto connection = QObject::connect(CQlc31CoolerDataCenter::GetInstance(),
        &CQlc31CoolerDataCenter::signal_NoticeComplete_GetSceneConfig, scene,
        [&](QString id, bool ok, StructQlc31SceneConfig config) {
            if (id == wanted) {
                answered = ok;
                stored = config;
            }
        });
    ASSERT_TRUE(CQlc31CoolerDataCenter::GetSceneConfig(2, wanted));
    ASSERT_TRUE(WaitUntil([&] { return answered; }));
    QObject::disconnect(connection);
    EXPECT_TRUE(stored.bIsEnable);
    EXPECT_TRUE(stored.bIsSel);
    EXPECT_EQ(stored.iLightEffectMode, 1);
}

TEST_F(ScenePage, ProgramsAreExecutablesComparedByExactPath)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Scene* scene = Scene();
    Open();
    formQLC31Functions_Scene_Config* first = scene->Editor(0);
    formQLC31Functions_Scene_Config* second = scene->Editor(1);
    const QString program = Program("scene-tool");
    ASSERT_TRUE(QFile::link(program, ProgramDir() + "scene-link"));
    ASSERT_TRUE(AddProgram(first, ProgramDir() + "scene-link"));
    ASSERT_EQ(first->ProgramCount(), 1);
    EXPECT_EQ(first->ProgramPath(0), QFileInfo(program).canonicalFilePath());
    EXPECT_EQ(m_captions.first(), "选择进程文件 | 可执行文件(*)");
    EXPECT_EQ(m_folders.first(), "/usr/bin"); // where installed programs are, not the program's own folder

    // The same program through its own path, in another scene: refused.
    ASSERT_TRUE(AddProgram(second, program));
    EXPECT_EQ(second->ProgramCount(), 0);
    EXPECT_EQ(m_messages, QStringList { "该进程已经被添加过了" });

    // Not an executable: refused before the database is asked.
    QFile text(ProgramDir() + "notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("text");
    text.close();
    m_messages.clear();
    ASSERT_TRUE(AddProgram(second, text.fileName()));
    EXPECT_EQ(m_messages, QStringList { "请选择可执行文件" });

    // Ten fill two rows and two cells; the eleventh is refused before the dialog.
    for (int i = 1; i < formQLC31Functions_Scene_Config::kMaxPrograms; ++i) {
        ASSERT_TRUE(AddProgram(first, Program(QString("tool-%1").arg(i))));
    }
    ASSERT_EQ(first->ProgramCount(), 10);
    EXPECT_EQ(first->Grid()->count(), 12);
    m_captions.clear();
    m_messages.clear();
    ClickCentre(first->AddButton());
    EXPECT_EQ(m_messages, QStringList { "进程数量已添加至上限" });
    EXPECT_TRUE(m_captions.isEmpty());

    // Removing a program waits for the database, then the items are renumbered.
    auto* item = qobject_cast<formQLC31Functions_Scene_Process_Item*>(first->Grid()->itemAtPosition(0, 0)->widget());
    ASSERT_NE(item, nullptr);
    const QString removed = first->ProgramPath(0);
    ClickCentre(item->ItemButton());
    ClickCentre(item->CloseButton());
    ASSERT_TRUE(WaitUntil([&] { return first->ProgramCount() == 9; }));
    EXPECT_NE(first->ProgramPath(0), removed);
    // Free again: another scene may take it.
    m_messages.clear();
    ASSERT_TRUE(AddProgram(second, removed));
    EXPECT_EQ(second->ProgramCount(), 1);
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(ScenePage, SceneSwitchesOnWhileItsProgramRuns)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Scene* scene = Scene();
    auto* light = qobject_cast<formQLC31Functions_Light*>(Page(1));
    ASSERT_NE(light, nullptr);
    Open();
    const QString program = Program("scene-game");
    PressTab(2);
    ASSERT_TRUE(AddProgram(scene->Editor(2), program));
    scene->Editor(2)->ModeBox()->setCurrentIndex(formQLC31Functions_Light::Static);
    scene->Editor(2)->GearBox()->setCurrentIndex(0);
    ClickCentre(scene->Item(2)->CheckBox());
    m_messages.clear();
    ClickCentre(scene->SaveButton());
    ASSERT_TRUE(WaitUntil([&] { return m_messages.contains("保存成功"); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get scene"), "ok mode=0");

    QProcess game;
    game.start(program, { "30" });
    ASSERT_TRUE(game.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return Sim("get scene") == "ok mode=1"; }));
    ASSERT_TRUE(WaitUntil([&] { return Sim("get light").startsWith("ok switch=1 mode=4 "); }));
    EXPECT_TRUE(light->SceneHolds());

    game.kill();
    game.waitForFinished();
    ASSERT_TRUE(WaitUntil([&] { return Sim("get scene") == "ok mode=0"; }));
    ASSERT_TRUE(WaitUntil([&] { return Sim("get light").startsWith("ok switch=1 mode=1 "); }));
    EXPECT_FALSE(light->SceneHolds());
    ASSERT_TRUE(WaitIdle());
}

// The program choice is the real file dialog: its list's columns are as wide
// as their headings and entries, and the dialog widens to show them all (as
// far as its screen allows), so nothing is cut.
// The program dialog's columns and side bar are sized from the font in use:
// with a narrow and with wide faces every heading, entry and place shows whole.
TEST_F(ScenePage, ProgramChoiceDialogColumnsFitTheirTexts)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Scene* scene = Scene();
    Open();
    CModalSeam::SetFileDialogHandler(nullptr); // the dialog a person gets
    // The faces and sizes the dialog is shown with: its own, then others set
    // on the dialog while it is up.
    for (const char* face :
        { "", "font-family: \"DejaVu Sans Mono\"; font-size: 17px;", "font-family: \"DejaVu Serif\"; font-size: 19px;",
            "font-family: \"Noto Sans CJK SC\"; font-size: 18px;" }) {
        SCOPED_TRACE(face);
        bool seen = false;
        WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (*face != '\0') {
                dialog->setStyleSheet(dialog->styleSheet() + QString("QFileDialog QWidget { %1 }").arg(face));
            }
            auto* list = dialog->findChild<QTreeView*>();
            ASSERT_NE(list, nullptr);
            auto* sidebar = dialog->findChild<QListView*>("sidebar");
            ASSERT_NE(sidebar, nullptr);
            const auto fits = [list, sidebar, dialog] {
                const auto* view = static_cast<QAbstractItemView*>(list);
                for (int c = 0; c < list->header()->count(); ++c) {
                    const int wanted = std::max(view->sizeHintForColumn(c), list->header()->sectionSizeHint(c));
                    if (list->model()->rowCount(list->rootIndex()) == 0 || list->columnWidth(c) < wanted) {
                        return false;
                    }
                }
                if (static_cast<QAbstractItemView*>(sidebar)->sizeHintForColumn(0) > sidebar->viewport()->width()) {
                    return false;
                }
                // All columns show, or the dialog is as wide as its screen allows.
                return list->header()->length() <= list->viewport()->width()
                    || dialog->width() >= dialog->screen()->availableGeometry().width();
            };
            EXPECT_TRUE(WaitUntil(fits, 10000));
            seen = true;
            dialog->reject();
        });
        ClickCentre(scene->Editor(0)->AddButton());
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(scene->Editor(0)->ProgramCount(), 0);
}
