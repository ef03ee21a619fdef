// Light page of the cooler: the RGB light switch and eight light modes, each
// with its configuration panel. Reads the stored effects, the current mode and
// the switch; saves the shown mode's effect; feeds key presses (Reactive) or
// audio levels (AudioSync) to the cooler while such a mode is current; lets a
// scene take the mode over and gives it back.
#pragma once

#include "CMyWidget.h"
#include "FormQlc31FunctionsBase.h"
#include "Qlc31Packet.h"
#include "Qlc31Replies.h"

#include <QButtonGroup>
#include <QVector>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;
class CAudioSpectrumMonitor;
class CKeyMouseMonitor;
class formQLC31Functions_Light_Config;

class formQLC31Functions_Light : public CMyWidget, public FormQlc31FunctionsBase {
    Q_OBJECT
public:
    static constexpr int kModeCount = 8;
    enum { ColorFlow, ColorCycle, Breathing, Static, Blinking, Reactive, AudioSync, Refresh };

    // The monitors may be given (tests); by default the page makes its own.
    explicit formQLC31Functions_Light(QWidget* parent = nullptr, CKeyMouseMonitor* keyMonitor = nullptr,
        CAudioSpectrumMonitor* audioMonitor = nullptr);
    ~formQLC31Functions_Light() override;

    void RetranslateUI() override;
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;

    bool IsModified() override;
    void SaveModification() override;
    bool ForgetCutSave() override;

    // The default effect of each mode (index = mode id).
    static structQlc31RgbLightingEffects DefaultEffect(int index);
    // The audio level sent for a dominant frequency.
    static int AudioLevel(int frequency);

    void slotSceneLightEffectMode(int index);

    int DeviceModeIndex() const { return m_deviceModeIndex; }
    bool SceneHolds() const { return m_bScene; }
    formQLC31Functions_Light_Config* ConfigPage(int index) const;
    QRadioButton* ModeButton(int index) const;
    QStackedWidget* ConfigStack() const { return stackedWidgetConfig; }
    QCheckBox* LightSwitch() const { return checkBoxLightSwitch; }
    QPushButton* SaveButton() const { return pushButtonSave; }
    QPushButton* ResetButton() const { return pushButtonReset; }
    CKeyMouseMonitor* KeyMonitor() const { return m_pKeyMonitor; }
    CAudioSpectrumMonitor* AudioMonitor() const { return m_pAudioMonitor; }

public slots:
    void on_pushButtonSave_clicked();
    void setLightingEffects(int index);
    void on_pushButtonReset_clicked();
    void slots_get_cur_rgb_lighting_effects(structQlc31GetCurRgbLightingEffectsResponse response);
    void getInitConfig();

private slots:
    void onModeClicked(int id);
    void onSwitchReply(structQlc31GetRgbLightingSwitchResponse response);
    void onSwitchToggled(bool on);
    void onSaveReply(structQlc31SetRgbLightingEffectsResponse response);
    void onAudioSpectrum(int frequency);

private:
    void buildModeGrid(QVBoxLayout* column);
    void buildButtonRow(QVBoxLayout* column);
    void connectSignals();
    void updateMonitors();
    void setPageEnabled(bool on);
    void restrictButtons(bool enabled, int keep);
    void saveCurrent();
    void updateSaveIcon(bool on);

    QButtonGroup m_group;
    QVector<QRadioButton*> m_modeButtons;
    int m_deviceModeIndex = -1;
    int m_userSavesUnanswered = 0; // effects the user saved, not yet answered by the cooler
    int m_lastShownIndex = -1;
    bool m_bScene = false;
    int m_savedIndex = -1;
    CKeyMouseMonitor* m_pKeyMonitor;
    CAudioSpectrumMonitor* m_pAudioMonitor;

    QLabel* labelFunctionName;
    QCheckBox* checkBoxLightSwitch;
    QLabel* labelSeparator;
    QStackedWidget* stackedWidgetConfig;
    QPushButton* pushButtonReset;
    QPushButton* pushButtonSave;
};
