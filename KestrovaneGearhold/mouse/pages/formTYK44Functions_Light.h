// The mouse's lighting: the page with the on/off box, the standard and
// temperature modes, and one editor per effect for brightness, speed and colour.
#pragma once

#include "CMyWidget.h"
#include "TYK44JsonInfo.h"
#include "formTYK44_DeviceShow.h"

#include <QButtonGroup>

// Pointers to these classes are all this header needs, so a source file that creates or calls the
// widgets has to include their Qt headers itself. QButtonGroup is included in full because two
// classes below hold it by value.
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

// The getters return the stored members and do not read the widgets, so a value is current only
// once it has been written to its member.
class formTYK44Functions_Light_LightingMode_Edit : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Light_LightingMode_Edit(QWidget* parent = nullptr);
    void RetranslateUI() override;
    void SetLightingMode(int kind);
    void LoadUIData();

    uint8_t Brightness() const { return byteBrightness; }
    uint8_t Speed() const { return byteSpeed; }
    uint32_t Colour() const { return quint32_Color; }
    int Kind() const { return m_iKind; }

    // Sizes both the colour table and the radio button array, so a new colour needs an entry in
    // each, and the definition of kColours must match this count.
    static constexpr int kColourCount = 6;
    static const uint32_t kColours[kColourCount];
    QRadioButton* radioButtonColor[kColourCount] = {};
    QSlider* hSliderBrightness = nullptr;
    QSlider* hSliderSpeed = nullptr;

public slots:
    void on_hSliderBrightness_valueChanged(int position);
    void on_hSliderSpeed_valueChanged(int position);
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

private:
    void EnableByKind();
    // Brightness and speed are one byte each: 255 is the largest value that fits, and 256 would be
    // stored as 0.
    uint8_t byteBrightness = 0;
    uint8_t byteSpeed = 0;
    uint32_t quint32_Color = 0;
    int m_iKind = 0;
    QLabel* labelColor = nullptr;
    QLabel* labelBrightness = nullptr;
    QLabel* labelSpeed = nullptr;
};

class formTYK44Functions_Light_StandardMode : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Light_StandardMode(QWidget* parent = nullptr);
    // Both arguments are ignored, so the background is the same for every skin and language.
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg018.png"; }
    void RetranslateUI() override;

    int Effect() const { return m_iEffect; }
    // Editors by effect 1..4.
    formTYK44Functions_Light_LightingMode_Edit* Editor(int effect) const;
    QRadioButton* radioButtonLightingMode[4] = {}; // CSLD, CSLoop, Breathe, CL
    QStackedWidget* stackedWidgetLightingModeEdit = nullptr;

public slots:
    void on_stackedWidgetLightingModeEdit_currentChanged(int index);
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

private:
    int m_iTemperatureState = 0;
    int m_iEffect = 1;
    // Held by value, the group is destroyed before the QWidget base deletes the child buttons.
    QButtonGroup m_group;
    QLabel* labelLightingMode = nullptr;
    // The page order swaps the last two effects: page 2 holds effect 4 and page 3 holds effect 3.
    // Effect minus one is therefore not the page index for those two.
    formTYK44Functions_Light_LightingMode_Edit* m_editors[4] = {}; // pages 0..3: effects 1, 2, 4, 3
};

class formTYK44Functions_Light_TemperatureMode : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Light_TemperatureMode(QWidget* parent = nullptr);
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg018.png"; }
    void RetranslateUI() override;

    // The state is used as an index without a check, so it must be 0, 1 or 2. The result is an
    // effect number counted from 1, not an index.
    int Effect(int state) const { return m_iEffects[state]; }
    // [state][CSLD, CSLoop, Breathe, CL]
    QRadioButton* radio[3][4] = {};
    QCheckBox* checkBoxShowHide[3] = {};
    QWidget* row[3] = {};

public slots:
    void on_checkBoxLightingSettings_stateChanged(int state);
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

private:
    int m_iEffects[3] = { 1, 1, 1 };
    QLabel* label[3] = {};
    // One group per state, because a QButtonGroup is exclusive by default: a choice in one row
    // must not clear the choice in another.
    QButtonGroup m_groups[3];
};

class formTYK44Functions_Light : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Light(QWidget* parent);
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;
    void RetranslateUI() override;

    QCheckBox* checkBoxLightingSettings = nullptr;
    QComboBox* comboBoxLightingMode = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* labelTips = nullptr;
    formTYK44Functions_Light_StandardMode* Standard() const { return m_pStandard; }
    formTYK44Functions_Light_TemperatureMode* TemperatureMode() const { return m_pTemperature; }
    formTYK44_DeviceShow* DeviceShow() const { return m_pDeviceShow; }

public slots:
    void on_comboBoxLightingMode_currentIndexChanged(int index);
    void on_checkBoxLightingSettings_clicked();
    void on_btnSave_clicked();
    void on_btnReset_clicked(enumTYK44_DeviceShowMode mode);
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

private:
    void FillModes();
    formTYK44_DeviceShow* m_pDeviceShow = nullptr;
    formTYK44Functions_Light_StandardMode* m_pStandard = nullptr;
    formTYK44Functions_Light_TemperatureMode* m_pTemperature = nullptr;
    QStackedWidget* stackedWidgetLightingMode = nullptr;
    QLabel* labelFunctionName = nullptr;
    QString m_strSaveMission; // a save by the save button: its reply says "saved"
};
