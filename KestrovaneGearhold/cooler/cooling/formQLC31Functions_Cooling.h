// Cooling page of the cooler: four cooling modes, each with its configuration
// page, the reset to the factory presets, the save, and the notice shown while
// the cooler lacks the power for the set fan speed.
#pragma once

#include "CMyWidget.h"
#include "FormQlc31FunctionsBase.h"
#include "Qlc31Replies.h"

#include <QButtonGroup>
#include <QVector>

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class formQLC31Functions_Cooling_Config;

class formQLC31Functions_Cooling : public CMyWidget, public FormQlc31FunctionsBase {
    Q_OBJECT
public:
    explicit formQLC31Functions_Cooling(QWidget* parent = nullptr);
    ~formQLC31Functions_Cooling() override;

    void RetranslateUI() override;

    bool IsModified() override;
    void SaveModification() override;
    void DiscardModification() override;
    // True if a save was still waiting for its reply; the wait ends with this call.
    bool ForgetCutSave() override;

    int DeviceModeIndex() const { return m_deviceModeIndex; }
    // Both lookups return null for an index out of range.
    formQLC31Functions_Cooling_Config* ConfigPage(int index) const;
    QRadioButton* ModeButton(int index) const;
    QStackedWidget* ConfigStack() const { return stackedWidgetConfig; }
    QPushButton* SaveButton() const { return pushButtonSave; }
    QPushButton* ResetButton() const { return pushButtonReset; }
    QLabel* LowPowerHint() const { return labelLowPowerHint; }
    QLabel* LowPowerIcon() const { return iconLowPower; }

public slots:
    void on_pushButtonSave_clicked();
    void setCoolingConfig(int index);
    void on_pushButtonReset_clicked();
    void slots_get_cur_cooling_config(structQlc31GetCurCoolingConfigResponse record);
    // Connected by name to the main window's signal, so it must stay a slot with this exact name.
    void getInitConfig();
    void slotSceneRotateSpeedGear(int gear);
    void slotRestoreFactorySettings();

private slots:
    void onModeClicked(int id);
    void onSetCoolingConfigReply(structQlc31SetCoolingConfigResponse response);
    void onHeartBeat(structQlc31FirmwareHeartBeatNotify notify);

private:
    void showIndex(int index);
    bool saveCurrent();

    // Exclusive group; a button's id is its mode index.
    QButtonGroup m_group;
    QVector<QRadioButton*> m_modeButtons;
    // Index of the mode the cooler last reported or was last sent, which is its mode number minus
    // 1; -1 before either.
    int m_deviceModeIndex = -1;
    // Index of the mode last selected, needed to find the page being left; -1 before the first
    // selection. Code that switches pages without onModeClicked has to update it too.
    int m_shownModeIndex = -1;
    bool m_bSceneHolds = false;
    // Mode to send again when the scene ends, noted at its first gear; -1 when there is none.
    int m_sceneReturnIndex = -1;
    // True from a successful press of the save button until the next set reply or ForgetCutSave.
    bool m_bAwaitingSaveReply = false;

    QLabel* labelFunctionName;
    QLabel* iconLowPower;
    QLabel* labelLowPowerHint;
    QLabel* labelSeparator;
    QStackedWidget* stackedWidgetConfig;
    QPushButton* pushButtonReset;
    QPushButton* pushButtonSave;
};
