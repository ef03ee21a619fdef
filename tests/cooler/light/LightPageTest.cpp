// The light page and its mode panels, through the real main window against the
// simulated cooler.
#include "CoolerPagesEnv.h"
#include "GuiTestEnv.h"

#include "AudioSpectrumMonitor.h"
#include "KeyMouseMonitor.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31DataSendCenter.h"
#include "dialogMsgBox.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Light.h"
#include "formQLC31Functions_Light_Config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

class LightPage : public CoolerPagesTest {
protected:
    formQLC31Functions_Light* Light() const { return qobject_cast<formQLC31Functions_Light*>(Page(1)); }
    // The main window shows the cooler page with the light tab open.
    void ShowPage()
    {
        m_main->PageStack()->setCurrentIndex(enumStackedWidgetPage_QLC31);
        m_main->show();
        Open();
        ASSERT_TRUE(Light()->isVisible());
    }
    void Open()
    {
        ClickCentre(Functions()->TabButton(enumPageIndex_Light));
        ASSERT_TRUE(WaitIdle());
    }
    QStringList m_toasts;
    void CatchToasts()
    {
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { m_toasts << r.text; });
    }
};

TEST(LightPageRules, DefaultsAndAudioLevels)
{
    // The defaults the reset writes are those the cooler starts with.
    const char* const expected[] = { "01be0a500a000000", "021027500a000000", "03b80b500100ff49", "040000500100ff49",
        "05ee02500100ff49", "068a02500100ff49", "070000500100ff49", "08f401500a000000" };
    for (int i = 0; i < formQLC31Functions_Light::kModeCount; ++i) {
        const structQlc31RgbLightingEffects e = formQLC31Functions_Light::DefaultEffect(i);
        const QString bytes = QString::asprintf("%02x%02x%02x%02x%02x%02x%02x%02x", e.iMode | (e.iColourPreset << 4),
            e.iSpeed & 0xFF, e.iSpeed >> 8, e.iBrightness, e.iColourKind, (e.uColourArgb >> 16) & 0xFF,
            (e.uColourArgb >> 8) & 0xFF, e.uColourArgb & 0xFF);
        EXPECT_EQ(bytes, QString(expected[i]).remove(' ')) << i;
    }
    const std::pair<int, int> levels[]
        = { { -5, 0 }, { 0, 0 }, { 19, 0 }, { 20, 1 }, { 249, 1 }, { 250, 2 }, { 3999, 2 }, { 4000, 3 }, { 20000, 3 } };
    for (const auto& level : levels) {
        EXPECT_EQ(formQLC31Functions_Light::AudioLevel(level.first), level.second) << level.first;
    }
}

TEST_F(LightPage, ReadsTheEightModesAndSavesTheShownOne)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Light* light = Light();
    ASSERT_NE(light, nullptr);
    // The start-up requests: every stored effect, the current mode, the switch.
    EXPECT_TRUE(light->LightSwitch()->isChecked());
    EXPECT_EQ(light->DeviceModeIndex(), 0);
    for (int i = 0; i < formQLC31Functions_Light::kModeCount; ++i) {
        EXPECT_FALSE(light->ConfigPage(i)->isModified()) << i;
    }
    formQLC31Functions_Light_Config* breathing = light->ConfigPage(formQLC31Functions_Light::Breathing);
    EXPECT_EQ(breathing->SpeedSlider()->value(), 3000);
    EXPECT_EQ(breathing->BrightnessSlider()->value(), 80);
    EXPECT_EQ(breathing->HueSlider()->value(), formQLC31Functions_Light_Config::HueOf(0x00, 0xFF, 0x49));
    EXPECT_EQ(breathing->ColourKindBox()->currentIndex(), 1);
    EXPECT_FALSE(light->IsModified());

    CatchToasts();
    ShowPage();
    ClickCentre(light->ModeButton(formQLC31Functions_Light::Blinking));
    ASSERT_TRUE(WaitIdle());
    formQLC31Functions_Light_Config* blinking = light->ConfigPage(formQLC31Functions_Light::Blinking);
    EXPECT_EQ(light->ConfigStack()->currentIndex(), formQLC31Functions_Light::Blinking);
    EXPECT_TRUE(light->IsModified()); // shown mode is not the cooler's
    blinking->BrightnessSlider()->setValue(55);
    blinking->SpeedSlider()->setValue(1050); // right end: the range's minimum
    blinking->HueSlider()->setValue(240);
    ClickCentre(light->SaveButton());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get light"), "ok switch=1 mode=5 effect=05C20137010000FF");
    EXPECT_FALSE(light->IsModified());
    EXPECT_EQ(light->DeviceModeIndex(), formQLC31Functions_Light::Blinking);
    EXPECT_EQ(m_toasts, QStringList { "保存成功" });

    // Every mode's record, as its panel builds it, is one the cooler takes
    // (its speed within the mode's range, 0 for Static and AudioSync).
    m_toasts.clear();
    for (int i = 0; i < formQLC31Functions_Light::kModeCount; ++i) {
        light->ConfigPage(i)->SpeedSlider()->setValue(light->ConfigPage(i)->SpeedSlider()->minimum());
        light->setLightingEffects(i);
        light->AudioMonitor()->StopMonitor(); // AudioSync's capture would keep the link busy
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(Sim("get light").startsWith(QString("ok switch=1 mode=%1 ").arg(i + 1))) << i;
    }
    EXPECT_EQ(m_toasts.size(), formQLC31Functions_Light::kModeCount);
    EXPECT_EQ(m_toasts.count("保存成功"), formQLC31Functions_Light::kModeCount);
}

// A mode button is a tile with its name: checked or not, no indicator dot before the name.
TEST_F(LightPage, ModeButtonsShowNoIndicator)
{
    ASSERT_TRUE(Link());
    ShowPage();
    ClickCentre(Light()->ModeButton(formQLC31Functions_Light::Breathing));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Light()->ModeButton(formQLC31Functions_Light::Breathing)->isChecked());
    for (int mode : { formQLC31Functions_Light::Breathing, formQLC31Functions_Light::Blinking }) {
        EXPECT_EQ(IndicatorPixels(Light()->ModeButton(mode)), 0) << mode;
    }
}

TEST_F(LightPage, WithTheLightOffLeavingAsksNothing)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Light* light = Light();
    QStringList asked;
    CModalSeam::SetMsgBoxHandler([&asked](const structMsgBoxRequest& r) {
        asked << r.title + ": " + r.content;
        return int(enumMsgBoxButton_No);
    });
    CatchToasts();
    ShowPage();
    QTest::mouseClick(light->ModeButton(formQLC31Functions_Light::Blinking), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(light->IsModified()); // another mode than the cooler's, and it could be sent

    // Switched off, nothing can be sent: leaving the tab and coming back ask nothing.
    QTest::mouseClick(light->LightSwitch(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(light->LightSwitch()->isChecked());
    EXPECT_FALSE(light->IsModified());
    QTest::mouseClick(Functions()->TabButton(enumPageIndex_Cooling), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    QTest::mouseClick(Functions()->TabButton(enumPageIndex_Light), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    // The cooler's current mode came back but the disabled buttons kept the page.
    EXPECT_EQ(light->ConfigStack()->currentIndex(), formQLC31Functions_Light::Blinking);
    EXPECT_EQ(light->DeviceModeIndex(), formQLC31Functions_Light::ColorFlow);
    EXPECT_FALSE(light->IsModified());

    // On again, the shown mode can be sent: leaving asks.
    QTest::mouseClick(light->LightSwitch(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(light->IsModified());
    QTest::mouseClick(Functions()->TabButton(enumPageIndex_Cooling), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    // Titled with the page left.
    EXPECT_EQ(asked, QStringList { QString::fromUtf8("灯效: 是否保存修改？") });
}

// A click on the hue bar picks the colour drawn under the pointer, and that
// colour is what the cooler gets.
TEST_F(LightPage, HueBarClickSendsTheClickedColour)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Light* light = Light();
    ShowPage();
    ClickCentre(light->ModeButton(formQLC31Functions_Light::Breathing));
    ASSERT_TRUE(WaitIdle());
    QSlider* hue = light->ConfigPage(formQLC31Functions_Light::Breathing)->HueSlider();
    ASSERT_TRUE(hue->isVisible() && hue->isEnabled());
    for (const int wanted : { 280, 30, 200 }) { // purple, orange, sky blue
        const QPoint at(hue->width() * wanted / 360, hue->height() / 2);
        QTest::mouseClick(hue, Qt::LeftButton, {}, at);
        ClickCentre(light->SaveButton());
        ASSERT_TRUE(WaitIdle());
        const QString effect = Sim("get light").section("effect=", 1);
        ASSERT_EQ(effect.size(), 16) << Sim("get light").toStdString();
        const QColor sent(QRgb(effect.right(6).toUInt(nullptr, 16)));
        EXPECT_NEAR(sent.hsvHue(), wanted, 6) << wanted << " " << effect.toStdString();
        EXPECT_NEAR(hue->value(), wanted, 6);
    }
}

TEST_F(LightPage, SwitchReplyIsNotEchoedButTheUsersChangeIsSent)
{
    MissionLog log;
    ASSERT_TRUE(Link());
    formQLC31Functions_Light* light = Light();
    Open();
    EXPECT_TRUE(light->LightSwitch()->isChecked());
    EXPECT_EQ(log.Count(Qlc31Mission_SetRgbLightingSwitch), 0);
    EXPECT_TRUE(light->ModeButton(0)->isEnabled());

    ClickCentre(light->LightSwitch());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(log.Count(Qlc31Mission_SetRgbLightingSwitch), 1);
    EXPECT_TRUE(Sim("get light").startsWith("ok switch=0 "));
    EXPECT_FALSE(light->ModeButton(0)->isEnabled());
    EXPECT_FALSE(light->SaveButton()->isEnabled());

    // The cooler's answer that it is off changes nothing and sends nothing.
    log.Clear();
    Open();
    EXPECT_EQ(log.Count(Qlc31Mission_SetRgbLightingSwitch), 0);
    EXPECT_FALSE(light->LightSwitch()->isChecked());
}

TEST_F(LightPage, ReactiveModeSendsAKeyPressPerKey)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Light* light = Light();
    CatchToasts();
    light->setLightingEffects(formQLC31Functions_Light::Reactive);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Sim("get light").startsWith("ok switch=1 mode=6 "));
    for (int i = 0; i < 5; ++i) {
        emit light->KeyMonitor()->signalKeyMousePress();
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_EQ(Sim("get keys"), "ok 5");
    // The page is hidden: a successful save shows nothing.
    EXPECT_TRUE(m_toasts.isEmpty());

    // AudioSync: the dominant frequency goes out as a level.
    light->setLightingEffects(formQLC31Functions_Light::AudioSync);
    ASSERT_TRUE(WaitUntil([&] { return Sim("get light").startsWith("ok switch=1 mode=7 "); }));
    // The capture itself reports every 200 ms; here the test gives the levels.
    light->AudioMonitor()->StopMonitor();
    ASSERT_TRUE(WaitIdle());
    emit light->AudioMonitor()->signalAudioSpectrum(300);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get audio"), "ok 2");
    emit light->AudioMonitor()->signalAudioSpectrum(5000);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get audio"), "ok 3");
}

TEST_F(LightPage, ResetWritesTheDefaultsAndSceneTakesTheModeOverAndBack)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Light* light = Light();
    Open();
    CatchToasts();
    // Something else stored first.
    light->ConfigPage(2)->BrightnessSlider()->setValue(20);
    light->setLightingEffects(2);
    ASSERT_TRUE(WaitIdle());
    QStringList asked;
    CModalSeam::SetMsgBoxHandler([&asked](const structMsgBoxRequest& r) {
        asked << r.content;
        return int(enumMsgBoxButton_No);
    });
    ClickCentre(light->ResetButton());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(asked, QStringList { "确定重置所有灯效设置？" });
    EXPECT_TRUE(Sim("get effects").contains(" 03B80B1401")); // brightness 20 stored

    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return int(enumMsgBoxButton_Yes); });
    ClickCentre(light->ResetButton());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get effects"),
        QString("ok 01be0a500aff0000 021027500a000000 03b80b500100ff49 040000500100ff49 05ee02500100ff49 "
                "068a02500100ff49 070000500100ff49 08f401500a000000")
            .toUpper()
            .replace("OK", "ok"));
    // ColorFlow last, as its page shows it (its hue slider gives red).
    EXPECT_TRUE(Sim("get light").startsWith("ok switch=1 mode=1 "));

    // A scene holds Static; only its button stays usable; the end gives ColorFlow back.
    light->slotSceneLightEffectMode(formQLC31Functions_Light::Static);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Sim("get light").startsWith("ok switch=1 mode=4 "));
    EXPECT_TRUE(light->SceneHolds());
    for (int i = 0; i < formQLC31Functions_Light::kModeCount; ++i) {
        EXPECT_EQ(light->ModeButton(i)->isEnabled(), i == formQLC31Functions_Light::Static) << i;
    }
    EXPECT_FALSE(light->ResetButton()->isEnabled());
    light->slotSceneLightEffectMode(-1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Sim("get light").startsWith("ok switch=1 mode=1 "));
    EXPECT_FALSE(light->SceneHolds());
    EXPECT_TRUE(light->ModeButton(formQLC31Functions_Light::Refresh)->isEnabled());
}
