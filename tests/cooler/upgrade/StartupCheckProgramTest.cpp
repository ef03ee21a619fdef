// The real program's start-up check for a cooler left in its upgrade mode: the
// check image the build writes beside the program names the cooler, so the
// check finds the simulated cooler's drive and starts bringing it back; a
// program folder without the image says so once, as a warning in the user's
// language, and looks for nothing.
#include "DevsimClient.h"
#include "ProgramWorld.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void writeLanguage(const ProgramWorld& w, const char* lang)
{
    // The user's settings folder ($XDG_CONFIG_HOME unset: under the home folder).
    const std::string settings = w.root + "/home/.config/KestrovaneGearhold";
    mkdir((w.root + "/home/.config").c_str(), 0700);
    mkdir(settings.c_str(), 0700);
    if (FILE* f = fopen((settings + "/LangCfg.ini").c_str(), "w")) {
        fprintf(f, "[Default]\nLang=%s\n", lang);
        fclose(f);
    }
}

} // namespace

TEST(StartupCheckProgram, FindsACoolerLeftInUpgradeModeThroughTheImageBesideIt)
{
    ProgramWorld w;
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(access((w.root + "/prog/Qlc31UfwCheck.data").c_str(), R_OK), 0) << "the build's check image";
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-usb" }));
    ASSERT_EQ(sim.Control("cooler-usb upgrademode"), "ok");
    ASSERT_TRUE(
        WaitTrue([&] { return contains(sim.Control("cooler-usb get upgrade"), "mode=upgrade drive=/"); }, 10000));

    const std::string output = w.root + "/terminal.txt";
    const pid_t app = w.Start({}, output);
    ASSERT_GT(app, 0);
    EXPECT_TRUE(WaitTrue([&] { return contains(TraceLogText(w), "cooler in upgrade mode at D"); }, 60000))
        << ReadWholeFile(output) << TraceLogText(w).substr(0, 20000);
    // Found, the cooler is to be written again; this world names no update
    // host, which the user is told (the whole chain: StuckCoolerProgramTest).
    EXPECT_TRUE(WaitTrue([&] { return contains(TraceLogText(w), "cooler in upgrade mode, no update host"); }, 60000))
        << ReadWholeFile(output);
    EXPECT_EQ(StopProgram(app, 60000), 0) << ReadWholeFile(output);
    const std::string terminal = ReadWholeFile(output);
    EXPECT_FALSE(contains(terminal, "JlUfwUpgrader")) << terminal;
    EXPECT_FALSE(contains(terminal, "Qlc31UfwCheck.data")) << terminal;
    sim.Stop();
}

TEST(StartupCheckProgram, AMissingImageIsAWarningInTheUsersLanguage)
{
    const struct {
        const char* lang;
        const char* warning;
    } cases[] = {
        { "zh-cn", "KestrovaneGearhold: warning: 缺少固件检查文件 " },
        { "en-us", "KestrovaneGearhold: warning: The firmware check file " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        ProgramWorld w;
        ASSERT_TRUE(w.ok);
        ASSERT_EQ(unlink((w.root + "/prog/Qlc31UfwCheck.data").c_str()), 0);
        writeLanguage(w, c.lang);
        DevsimProcess sim;
        ASSERT_TRUE(sim.Start(w.root + "/sim", { "--cooler-usb" }));
        const std::string output = w.root + "/terminal.txt";
        const pid_t app = w.Start({}, output);
        ASSERT_GT(app, 0);
        EXPECT_TRUE(WaitTrue([&] { return contains(ReadWholeFile(output), c.warning); }, 60000))
            << ReadWholeFile(output);
        EXPECT_TRUE(WaitTrue([&] { return contains(TraceLogText(w), "main: entering the event loop"); }, 60000));
        EXPECT_EQ(StopProgram(app, 60000), 0) << ReadWholeFile(output);
        const std::string terminal = ReadWholeFile(output);
        EXPECT_FALSE(contains(terminal, "JlUfwUpgrader")) << "nothing looked for: " << terminal;
        const size_t first = terminal.find(c.warning);
        EXPECT_EQ(terminal.find(c.warning, first + 1), std::string::npos) << "said once: " << terminal;
        sim.Stop();
    }
}
