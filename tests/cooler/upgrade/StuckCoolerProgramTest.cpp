// The real program brings back a cooler left in its upgrade mode (its last
// firmware write did not finish): at start it fetches the version file and
// the listed image from the local HTTPS server and writes the image to the
// simulated cooler, whether or not a version of the cooler is known and
// whatever version is listed. Without an update host it says so once, in the
// user's language, and contacts nothing.
#include "DevsimClient.h"
#include "ProgramWorld.h"
#include "UfwImage.h"
#include "WebTestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <string>

namespace {

const QString kVersionPath = "/Support/PC_APP/QLC31/Firmware.QLC31.Cooler_LastVersionNo.zip";

// The folder that holds the program's ini files for this world: the one place
// the tests name it.
std::string SettingsFolder(const ProgramWorld& w)
{
    return w.root + "/prog/";
}

void WriteSettings(const ProgramWorld& w, const std::string& mainIni, const char* lang)
{
    ASSERT_TRUE(WriteFile(QString::fromStdString(SettingsFolder(w) + "KestrovaneGearhold.ini"),
        QByteArray::fromStdString("[Default]\n" + mainIni)));
    ASSERT_TRUE(WriteFile(
        QString::fromStdString(SettingsFolder(w) + "LangCfg.ini"), QByteArray("[Default]\nLang=") + lang + "\n"));
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A simulated cooler on USB, put into its upgrade mode and waiting there.
bool StartStuckCooler(const ProgramWorld& w, DevsimProcess& sim)
{
    return sim.Start(w.root + "/sim", { "--cooler-usb" }) && sim.Control("cooler-usb upgrademode") == "ok"
        && WaitTrue([&] { return Contains(sim.Control("cooler-usb get upgrade"), "mode=upgrade drive=/"); }, 20000);
}

// The version file listing `listed`, and its image, on the server.
void Serve(const std::string& listed)
{
    const QByteArray image = QByteArray::fromStdString(BuildUfwImage("QLC31", "E2B7", listed, std::string(4000, 'q')));
    const QString name = QString::fromStdString("/dl/cooler-" + listed + ".ufw");
    ASSERT_TRUE(WriteFile(World().root + name, image));
    ASSERT_TRUE(WriteFile(World().root + kVersionPath,
        "[VersionInfo]\nLastVersion=" + QByteArray::fromStdString(listed)
            + "\nUserMinVersion=\nLastVersionURL=" + (World().server.Base() + name).toUtf8()
            + "\nLastVersionMD5=" + QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex() + "\n"));
}

} // namespace

TEST(StuckCoolerProgram, IsWrittenAgainWhetherOrNotAVersionIsKnown)
{
    ASSERT_TRUE(World().ok) << World().error.toStdString();
    const struct {
        const char* known; // the cooler version the ini holds, empty: none
        const char* listed;
    } cases[] = { { "", "1.0.4" }, { "1.0.3", "1.0.3" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("known '") + c.known + "', listed " + c.listed);
        ProgramWorld w;
        ASSERT_TRUE(w.ok);
        Serve(c.listed);
        std::string ini = "UpdateHost=" + World().server.Base().toStdString()
            + "\nExtraCaBundle=" + World().certs.caPem.toStdString() + "\n";
        if (*c.known != '\0') {
            ini += std::string("Qlc31FirmwareVersion=") + c.known + "\n";
        }
        WriteSettings(w, ini, "en-us");
        DevsimProcess sim;
        ASSERT_TRUE(StartStuckCooler(w, sim));

        const std::string output = w.root + "/terminal.txt";
        const pid_t app = w.Start({}, output);
        ASSERT_GT(app, 0);
        const std::string burnt = std::string("mode=normal drive=- burns=1 firmware=") + c.listed;
        EXPECT_TRUE(WaitTrue([&] { return Contains(sim.Control("cooler-usb get upgrade"), burnt); }, 180000))
            << sim.Control("cooler-usb get upgrade") << "\n"
            << ReadWholeFile(output) << TraceLogText(w).substr(0, 20000);
        EXPECT_EQ(StopProgram(app, 60000), 0) << ReadWholeFile(output);
        sim.Stop();
    }
}

TEST(StuckCoolerProgram, WithoutAnUpdateHostSaysSoOnceAndContactsNothing)
{
    ASSERT_TRUE(World().ok) << World().error.toStdString();
    Serve("1.0.4");
    const struct {
        const char* lang;
        const char* message;
    } cases[] = {
        { "zh-cn", "散热器正停在升级模式中，需要重新写入固件，但未配置更新服务器，无法获取固件。" },
        { "en-us",
            "The cooler is waiting in update mode and needs its firmware written again, but no update server is "
            "configured, so the firmware cannot be fetched." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        ProgramWorld w;
        ASSERT_TRUE(w.ok);
        // Everything but the host: the trusted certificates are there.
        WriteSettings(w, "ExtraCaBundle=" + World().certs.caPem.toStdString() + "\n", c.lang);
        DevsimProcess sim;
        ASSERT_TRUE(StartStuckCooler(w, sim));
        const int requests = static_cast<int>(World().server.Requests().size());

        const std::string output = w.root + "/terminal.txt";
        const pid_t app = w.Start({}, output);
        ASSERT_GT(app, 0);
        const std::string told = std::string("no update host: ") + c.message;
        EXPECT_TRUE(WaitTrue([&] { return Contains(TraceLogText(w), told); }, 120000))
            << ReadWholeFile(output) << TraceLogText(w).substr(0, 20000);
        EXPECT_EQ(StopProgram(app, 60000), 0) << ReadWholeFile(output);
        const std::string trace = TraceLogText(w);
        EXPECT_EQ(Count(trace, "no update host: "), 1u) << trace.substr(0, 20000);
        EXPECT_FALSE(Contains(trace, "Firmware.QLC31.Cooler_LastVersionNo")) << "no version file asked for";
        EXPECT_EQ(World().server.Requests().size(), requests) << World().server.Requests().join(' ').toStdString();
        EXPECT_TRUE(Contains(sim.Control("cooler-usb get upgrade"), "mode=upgrade drive=/"));
        sim.Stop();
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the server helper's process handling
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    EndWebWorld();
    return result;
}
