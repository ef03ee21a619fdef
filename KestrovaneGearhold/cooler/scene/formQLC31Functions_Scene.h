// Scene page of the cooler: four scenes, each a light mode and a fan gear that
// the cooler takes over while one of the scene's programs runs. Loads and saves
// the scenes through the cooler data centre, gives the scene switcher each
// scene's programs and enabled state, and when the switcher names a scene tells
// the light and cooling pages and switches the cooler's scene mode.
#pragma once

#include "CMyWidget.h"
#include "FormQlc31FunctionsBase.h"
#include "Qlc31CoolerSQLite.h"
#include "Qlc31Replies.h"

#include <QButtonGroup>
#include <QMap>
#include <QSet>
#include <QVector>

class QLabel;
class QPushButton;
class QStackedWidget;
class CSceneProcessManager;
class FloatingAnimation;
class formQLC31Functions_Scene_Config;
class formQLC31Functions_Scene_Config_Item;

class formQLC31Functions_Scene : public CMyWidget, public FormQlc31FunctionsBase {
    Q_OBJECT
public:
    static constexpr int kSceneCount = 4;

    // scanPeriodMs: how often the switcher lists the running programs.
    explicit formQLC31Functions_Scene(QWidget* parent = nullptr, int scanPeriodMs = 5000);
    ~formQLC31Functions_Scene() override;

    void RetranslateUI() override;

    bool IsModified() override;
    void SaveModification() override;
    void DiscardModification() override;

    bool IsSceneConfigModified(int index);
    void SaveSceneConfig(int index);
    void RestoreSceneConfig(int index);

    formQLC31Functions_Scene_Config* Editor(int index) const;
    formQLC31Functions_Scene_Config_Item* Item(int index) const { return m_items.value(index); }
    QStackedWidget* Stack() const { return stackedWidgetConfig; }
    QPushButton* SaveButton() const { return pushButtonSave; }
    QPushButton* ResetButton() const { return pushButtonReset; }
    CSceneProcessManager* Switcher() const { return m_pSwitcher; }
    StructQlc31SceneConfig SavedScene(int index) const { return m_saved.value(index); }
    // Scene writes still waiting for the database's answer.
    int PendingWrites() const { return m_saveMissions.size() + m_otherWrites.size() + m_openingWrites.size(); }

signals:
    void signalSetSceneLightEffectMode(int iLightEffectMode);
    void signalSetSceneRotateSpeedGear(int iRotateSpeedGear);

public slots:
    void LoadAllSceneConfig();
    void on_pushButtonSave_clicked();
    void on_pushButtonReset_clicked();
    void slot_NoticeComplete_GetSceneConfig(
        QString strMissionGUID, bool bSuccessful, StructQlc31SceneConfig structQlc31SceneConfig);
    void slotSwitchToScene(int iConfigIndex);
    void slotGetSceneProcessListDone(int iConfigIndex);

private slots:
    void onTabChanged(int index);
    void onSceneWriteDone(QString strMissionGUID, bool bSuccessful);
    void onHeartBeat(structQlc31FirmwareHeartBeatNotify notify);

private:
    StructQlc31SceneConfig shownScene(int index) const;
    QString writeScene(int index, const StructQlc31SceneConfig& scene);

    QButtonGroup m_group;
    QVector<formQLC31Functions_Scene_Config_Item*> m_items;
    CSceneProcessManager* m_pSwitcher;
    QMap<int, StructQlc31SceneConfig> m_saved;
    QMap<QString, int> m_loadMissions;
    QSet<QString> m_saveMissions; // the save button's writes, answered by one toast
    QSet<QString> m_otherWrites; // saves the user confirmed on leaving a scene or the page
    QSet<QString> m_openingWrites; // a missing scene's first record, written when the page loads
    bool m_bSaveFailed = false;
    bool m_bLoaded = false;
    int m_tabIndex = -1;
    FloatingAnimation* m_pAnimation = nullptr;

    QLabel* labelFunctionName;
    QLabel* iconLowPower;
    QLabel* labelLowPowerHint;
    QLabel* labelSeparator;
    QStackedWidget* stackedWidgetConfig;
    QPushButton* pushButtonReset;
    QPushButton* pushButtonSave;
};
