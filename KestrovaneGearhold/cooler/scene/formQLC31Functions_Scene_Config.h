// The scene page's small widgets: a scene's tab (title, enable box), a
// scene's editor (light mode, fan gear and the programs whose running turns
// the scene on, at most ten, each stored in the cooler database as it is added
// or removed), and one program's item with its remove button.
#pragma once

#include "CMyWidget.h"
#include "Qlc31CoolerSQLite.h"

#include <QIcon>
#include <QMap>
#include <QSet>
#include <QVector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

// One entry of the editor's m_programs. ProgramPath() hands out strExePath, while the name and the
// icon are the two values a process item takes for display.
struct StructSceneProcessItem {
    QString strExePath;
    QString strName;
    QIcon icon;
};

// A tab carries two separate states, selected and enabled, each with its own getter and setter, so
// a change to one must not be taken as a change to the other.
class formQLC31Functions_Scene_Config_Item : public CMyWidget {
    Q_OBJECT
public:
    formQLC31Functions_Scene_Config_Item(QWidget* parent, QButtonGroup* group, QString title);
    ~formQLC31Functions_Scene_Config_Item() override;

    void RetranslateUI() override;
    void SetTitle(const QString& title);
    QString Title() const;
    bool IsConfigSelected() const;
    void SetConfigSelected(bool selected);
    bool IsConfigEnabled() const;
    void SetConfigEnabled(bool enabled);
    QRadioButton* RadioButton() const { return radioButtonConfig; }
    QCheckBox* CheckBox() const { return checkBoxConfig; }
    QLabel* TitleLabel() const { return labelConfig; }

signals:
    void radioButtonSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRadioButton* radioButtonConfig;
    QLabel* labelConfig;
    QCheckBox* checkBoxConfig;
};

// The item is given a number, a name and an icon but no program path, and its signal carries the
// number alone. Whoever handles the signal has to turn that number back into a path through its
// own list.
class formQLC31Functions_Scene_Process_Item : public CMyWidget {
    Q_OBJECT
public:
    formQLC31Functions_Scene_Process_Item(QWidget* parent, int index);
    ~formQLC31Functions_Scene_Process_Item() override;

    void RetranslateUI() override;
    void SetProcessItem(const QString& name, const QIcon& icon);
    int Index() const { return m_index; }
    QPushButton* ItemButton() const { return pushButtonProcessItem; }
    QToolButton* CloseButton() const { return toolButtonClose; }

signals:
    void singnalDelProcessItem(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fixed at construction, so an item cannot be renumbered. Once a removal shifts the list, an
    // item built earlier would still report its old position.
    const int m_index;
    QPushButton* pushButtonProcessItem;
    QToolButton* toolButtonClose;
};

class formQLC31Functions_Scene_Config : public CMyWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPrograms = 10;

    formQLC31Functions_Scene_Config(int index, QWidget* parent = nullptr);
    ~formQLC31Functions_Scene_Config() override;

    void RetranslateUI() override;

    void GetCurrentSceneConfig(StructQlc31SceneConfig& config) const;
    void SetCurrentSceneConfig(const StructQlc31SceneConfig& config);
    void GetSceneProcessSet(QSet<QString>& programs) const;
    void LoadSceneProcessList();
    void ClearSceneProcess();
    void RefreshSceneProcessItems();

    int Index() const { return m_index; }
    int ProgramCount() const { return m_programs.size(); }
    // QVector::value() answers an index outside the list with a default entry: with three
    // programs, ProgramPath(3) is an empty string, where operator[] would be out of range.
    QString ProgramPath(int i) const { return m_programs.value(i).strExePath; }
    QComboBox* ModeBox() const { return comboBoxLightEffectMode; }
    QComboBox* GearBox() const { return comboBoxRotateSpeedGear; }
    QPushButton* AddButton() const { return pushButtonProcessManager; }
    QGridLayout* Grid() const { return gridLayout; }
    // Program changes still waiting for the database's answer.
    int PendingChanges() const { return m_addMissions.size() + m_deleteMissions.size() + m_lookupMissions.size(); }

signals:
    void signalGetSceneProcessListDone(int iConfigIndex);

public slots:
    void slotAddSceneProcess();
    void slot_NoticeComplete_GetSceneProcess(QString strMissionGUID, bool bSuccessful);
    void slot_NoticeComplete_GetSceneProcessList(
        QString strMissionGUID, bool bSuccessful, StructQlc31SceneProcess structQlc31SceneProcess);

private slots:
    void onAddSceneProcessDone(QString strMissionGUID, bool bSuccessful);
    void onDeleteSceneProcessDone(QString strMissionGUID, bool bSuccessful);
    void onDeleteProcessItem(int index);

private:
    void appendProgram(const QString& path);

    const int m_index;
    // The order counts, because ProgramPath() reads by position.
    QVector<StructSceneProcessItem> m_programs;
    // Keyed by the mission's id string, so several requests can be open at once and an answer can
    // be matched to its path by the id it brings back. A path stays right even when positions in
    // m_programs shift meanwhile.
    QMap<QString, QString> m_lookupMissions; // mission -> path
    QMap<QString, QString> m_addMissions; // mission -> path
    QMap<QString, QString> m_deleteMissions; // mission -> path
    // A list request concerns a whole scene, so the value is a scene index and not a path.
    QMap<QString, int> m_listMissions; // mission -> scene index

    QLabel* labelLightEffectMode;
    QComboBox* comboBoxLightEffectMode;
    QLabel* labelRotateSpeedGear;
    QComboBox* comboBoxRotateSpeedGear;
    QLabel* labelProcessManager;
    QPushButton* pushButtonProcessManager;
    QWidget* widgetProcessArea;
    QGridLayout* gridLayout;
};
