// Settings panel of one light mode: colour kind, colour preset, hue,
// brightness and speed; turns them into the light-effect record sent to the
// cooler, loads the cooler's stored effect of its mode and tells whether the
// widgets differ from what was last saved or read.
#pragma once

#include "CMyWidget.h"
#include "Qlc31Packet.h"
#include "Qlc31Replies.h"

class QComboBox;
class QLabel;
class QSlider;

class formQLC31Functions_Light_Config : public CMyWidget {
    Q_OBJECT
public:
    formQLC31Functions_Light_Config(QWidget* parent, int index);
    ~formQLC31Functions_Light_Config() override;

    void RetranslateUI() override;

    // Set-up by the light page.
    void setColorKindFixed(bool singleColour);
    void hideSubColor();
    void setHueLocked();
    void hideHue();
    void setSpeedLocked();
    void setSpeedRange(int minimum, int maximum);

    // Fields 2 to 6 of a record from the widgets (the mode is left alone).
    void getLightingEffects(structQlc31RgbLightingEffects& effects) const;
    bool isModified() const;
    // The cooler's stored effect of this mode has been read, or one was saved.
    bool HasStoredEffect() const { return m_savedHue >= 0; }
    // Sends the shown effect and remembers it.
    void saveLightingEffects();
    void setConfigEnabled(bool on);
    void applyLightingEffects(const structQlc31RgbLightingEffects& effects);

    int Index() const { return m_index; }
    QComboBox* ColourKindBox() const { return comboBoxColor; }
    QComboBox* PresetBox() const { return comboBoxSubColor; }
    QSlider* HueSlider() const { return horizontalSliderHue; }
    QSlider* BrightnessSlider() const { return horizontalSliderBrightness; }
    QSlider* SpeedSlider() const { return horizontalSliderSpeed; }

    // Hue of a colour in degrees; 0 when it has none (grey, black, white).
    static int HueOf(int red, int green, int blue, bool* hasHue = nullptr);

public slots:
    void slots_get_any_rgb_lighting_effects(structQlc31GetAnyRgbLightingEffectsResponse response);

private:
    void onColourKindChanged(const QString& text);
    bool singleColourShown() const;

    const int m_index;
    bool m_bSingleColour = false;
    bool m_bColourKindFixed = false;
    bool m_bHueLocked = false;
    bool m_bSpeedLocked = false;
    int m_speedMin = 0;
    int m_speedMax = 0;
    int m_savedPreset = 0;
    int m_savedSpeed = 0;
    int m_savedBrightness = 0;
    int m_savedColourKind = 0;
    int m_savedHue = -1;

    QLabel* labelColor;
    QComboBox* comboBoxColor;
    QLabel* labelSubColor;
    QComboBox* comboBoxSubColor;
    QLabel* labelHue;
    QSlider* horizontalSliderHue;
    QLabel* labelBrightness;
    QSlider* horizontalSliderBrightness;
    QLabel* labelSpeed;
    QSlider* horizontalSliderSpeed;
};
