// System parameters read from a fixture machine, and the bounded parsers of
// outside text they use.
#include "SystemFixture.h"
#include "SystemParametersParse.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace SystemParametersParse;

// Checks the system-parameters reader at two levels. Some tests build a machine with SystemFixture
// in a temporary folder, sometimes alter it or its roots, and compare rows of
// ReadSystemParameters; the others hand short texts straight to one parser and pin down its answer
// to odd, cut or overlong input. Roots are passed as arguments, so no environment variable is
// touched and the tests share no state. Each temporary folder goes away with its QTemporaryDir,
// which must therefore outlive the reads.
TEST(SystemParametersTest, FixtureMachineGivesExactRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const structSystemRoots roots = SystemFixture::Make(dir.path());
    const structSystemParameters got = ReadSystemParameters(roots);
    const structSystemParameters want = SystemFixture::Expected();
    EXPECT_EQ(got.deviceDescription, want.deviceDescription);
    EXPECT_EQ(got.osVersion, want.osVersion);
    EXPECT_EQ(got.motherboard, want.motherboard);
    EXPECT_EQ(got.processor, want.processor);
    EXPECT_EQ(got.memory, want.memory);
    EXPECT_EQ(got.disks, want.disks);
    EXPECT_EQ(got.graphics, want.graphics);
    EXPECT_EQ(got.monitors, want.monitors);
    EXPECT_EQ(got.audio, want.audio);
    EXPECT_EQ(got.network, want.network);
}

TEST(SystemParametersTest, WithoutPciIdsDevicesAreNamedByTheirIds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    structSystemRoots roots = SystemFixture::Make(dir.path());
    // The file stays in the tree; only the path to it is withdrawn. Names then fall back to the
    // bare ids in lower-case hex, without the 0x that sysfs writes.
    roots.pciIds.clear();
    const structSystemParameters got = ReadSystemParameters(roots);
    EXPECT_EQ(got.graphics, QStringList { "PCI 8086:3e92" });
    // The SSD keeps its name because that comes from its model file and not from pci.ids. The
    // extra parentheses are needed because the macro would split its arguments at the comma inside
    // the braces.
    EXPECT_EQ(got.disks, (QStringList { "KG SSD 1TB 931.51 GB", "PCI 1af4:1001 256.00 GB" }));
}

TEST(SystemParametersTest, EmptyMachineGivesEmptyRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // None of the folders named below is created, so the reader meets missing files and folders
    // everywhere and must return empty rows instead of failing.
    structSystemRoots roots;
    roots.proc = dir.path() + "/proc";
    roots.sys = dir.path() + "/sys";
    roots.etc = dir.path() + "/etc";
    roots.run = dir.path() + "/run";
    const structSystemParameters got = ReadSystemParameters(roots);
    EXPECT_TRUE(got.osVersion.isEmpty());
    EXPECT_TRUE(got.motherboard.isEmpty());
    EXPECT_TRUE(got.processor.isEmpty());
    EXPECT_TRUE(got.memory.isEmpty());
    EXPECT_TRUE(got.disks.isEmpty());
    EXPECT_TRUE(got.monitors.isEmpty());
    EXPECT_TRUE(got.network.isEmpty());
}

TEST(SystemParametersTest, OsRelease)
{
    // PRETTY_NAME wins wherever it stands, then NAME with VERSION, then NAME alone. Commented
    // lines do not count, backslash escapes are undone inside double quotes, and a value whose
    // closing quote is missing keeps its opening one.
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        { "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian\"\n", "Debian GNU/Linux 12 (bookworm)" },
        { "NAME='Arch'\nVERSION=rolling\n", "Arch rolling" },
        { "NAME=Plain\n", "Plain" },
        { "#PRETTY_NAME=\"hidden\"\nNAME=x\n", "x" },
        { "PRETTY_NAME=\"a\\\"b\\\\c\"", "a\"b\\c" },
        { "PRETTY_NAME=\"unterminated\n", "\"unterminated" },
        { "garbage without equals\n\n=\n", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsReleaseName(c.text), QString::fromUtf8(c.name)) << c.text;
    }
}

TEST(SystemParametersTest, CpuInfoOneModelPerSocket)
{
    // Processors 0 and 1 share physical id 0 and give a single "A"; processor 2 has id 1 and adds
    // "B".
    EXPECT_EQ(
        CpuModels("processor : 0\nmodel name : A\nphysical id : 0\n\nprocessor : 1\nmodel name : A\nphysical id : 0\n"
                  "\nprocessor : 2\nmodel name : B\nphysical id : 1\n"),
        (QStringList { "A", "B" }));
    // No socket ids: all processors are one socket.
    EXPECT_EQ(CpuModels("processor : 0\nmodel name : C\n\nprocessor : 1\nmodel name : C\n"), QStringList { "C" });
    // Other architectures name the processor differently.
    EXPECT_EQ(CpuModels("Processor : ARMv7 rev 4\nprocessor : 0\n"), QStringList { "ARMv7 rev 4" });
    // The key's case matters: "Processor" above carries a model name, while "processor" is only an
    // index and yields nothing.
    EXPECT_TRUE(CpuModels("processor : 0\n").isEmpty());
}

TEST(SystemParametersTest, MemTotal)
{
    // The value is in kB, so 2048 becomes 2097152 bytes, and the MemFree line before it is passed
    // over.
    EXPECT_EQ(MemTotalBytes("MemFree: 1 kB\nMemTotal:  2048 kB\n"), 2048u * 1024);
    EXPECT_EQ(MemTotalBytes("MemTotal: abc kB\n"), 0u);
    // More digits than 64 bits can hold give 0, not a wrapped or clamped number.
    EXPECT_EQ(MemTotalBytes("MemTotal: 99999999999999999999999 kB\n"), 0u);
    // A unit other than kB is refused rather than converted.
    EXPECT_EQ(MemTotalBytes("MemTotal: 5 MB\n"), 0u);
    EXPECT_EQ(MemTotalBytes(""), 0u);
}

TEST(SystemParametersTest, MemoryModulesOfTheUdevEntry)
{
    // A module reads as maker, part number and size with a blank between them, and the blanks stay
    // when a part is missing. That is why a missing part number leaves two blanks, and a missing
    // maker a leading one.
    const struct {
        const char* entry;
        QStringList modules;
    } cases[] = {
        // Slot order, not line order; sizes in bytes.
        { "E:MEMORY_DEVICE_1_SIZE=4294967296\nE:MEMORY_DEVICE_1_MANUFACTURER=B\nE:MEMORY_DEVICE_1_PART_NUMBER=P2\n"
          "E:MEMORY_DEVICE_0_MANUFACTURER=A\nE:MEMORY_DEVICE_0_PART_NUMBER=P1\nE:MEMORY_DEVICE_0_SIZE=17179869184\n",
            { "A P1 16.00 GB", "B P2 4.00 GB" } },
        // No part number: two blanks, as on the other systems; no or a bad size: 0.
        { "E:MEMORY_DEVICE_0_MANUFACTURER=A\nE:MEMORY_DEVICE_0_SIZE=1073741824\n", { "A  1.00 GB" } },
        { "E:MEMORY_DEVICE_0_PART_NUMBER=X\nE:MEMORY_DEVICE_0_SIZE=lots\n", { " X 0.00 B" } },
        // Empty slots and slots that name nothing are left out; so is anything else.
        { "E:MEMORY_DEVICE_0_PRESENT=0\nE:MEMORY_DEVICE_0_LOCATOR=A1\nE:MEMORY_DEVICE_1_LOCATOR=A2\n"
          "E:MEMORY_DEVICE_X_SIZE=1\nE:MEMORY_DEVICE_9999999_SIZE=1\nS:MEMORY_DEVICE_2_SIZE=1\n"
          "E:MEMORY_ARRAY_NUM_DEVICES=2\nE:MEMORY_DEVICE_=1\nE:MEMORY_DEVICE_3\n",
            {} },
        { "", {} },
    };
    for (const auto& c : cases) {
        // The entry is printed on failure because the rows of the table have no names.
        EXPECT_EQ(MemoryModules(c.entry), c.modules) << c.entry;
    }
    // A table longer than any machine's is cut at the row's limit.
    QByteArray many;
    // Each slot has a size and nothing else, which is enough to count as a module, unlike a slot
    // with only a locator.
    for (int i = 0; i < 1000; ++i) {
        many += "E:MEMORY_DEVICE_" + QByteArray::number(i) + "_SIZE=1024\n";
    }
    // The 1000 modules are all alike, so this also shows that MemoryModules does not join equal
    // ones; the "x 2" of the fixture's memory row is made after it.
    EXPECT_EQ(MemoryModules(many).size(), kMaxItems);
}

TEST(SystemParametersTest, MemoryIsTheTotalWithoutModules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const structSystemRoots roots = SystemFixture::Make(dir.path());
    // An entry that is empty and one whose only slot is unoccupied must both fall back to
    // MemTotal: 16777216 kB is 16.00 GB. Write truncates, so the second entry fully replaces the
    // first.
    for (const QByteArray& entry : { QByteArray(), QByteArray("E:MEMORY_DEVICE_0_PRESENT=0\n") }) {
        ASSERT_TRUE(SystemFixture::Write(roots.run + "/udev/data/+dmi:id", entry));
        EXPECT_EQ(ReadSystemParameters(roots).memory, QStringList { "16.00 GB" });
    }
    // The third way to have no modules: the udev entry does not exist at all.
    ASSERT_TRUE(QFile::remove(roots.run + "/udev/data/+dmi:id"));
    EXPECT_EQ(ReadSystemParameters(roots).memory, QStringList { "16.00 GB" });
}

TEST(SystemParametersTest, EdidNames)
{
    EXPECT_EQ(EdidMonitorName(SystemFixture::Edid("DEL", 0xA0B1, "DELL U2720Q")), "DELL U2720Q");
    // Without a name descriptor the product number is written as four upper-case hex digits,
    // keeping the leading zero.
    EXPECT_EQ(EdidMonitorName(SystemFixture::Edid("SAM", 0x0F12, QByteArray())), "SAM 0F12");
    // The longest name that fits: it fills all 13 bytes, so the parser must stop at the field's
    // end without finding a newline.
    EXPECT_EQ(EdidMonitorName(SystemFixture::Edid("ABC", 1, "Thirteen char")), "Thirteen char");
    // One byte short of a base block; it is refused although the name itself lies well within the
    // 127 bytes.
    QByteArray shortBlock = SystemFixture::Edid("DEL", 1, "X").left(127);
    EXPECT_TRUE(EdidMonitorName(shortBlock).isEmpty());
    QByteArray badHeader = SystemFixture::Edid("DEL", 1, "X");
    badHeader[1] = 0;
    EXPECT_TRUE(EdidMonitorName(badHeader).isEmpty());
    // Built without a name so that the maker id decides. Letters are numbered from 1, so an id of
    // zero spells no letters and the result is empty.
    QByteArray badMaker = SystemFixture::Edid("DEL", 1, QByteArray());
    badMaker[8] = 0;
    badMaker[9] = 0;
    EXPECT_TRUE(EdidMonitorName(badMaker).isEmpty());
    // Control bytes in the name are dropped.
    QByteArray control = SystemFixture::Edid("DEL", 1,
        "A\x01"
        "B");
    // The literal is split after \x01 because the B would otherwise be read as another hex digit
    // of the escape.
    EXPECT_EQ(EdidMonitorName(control), "AB");
}

TEST(SystemParametersTest, AsoundCards)
{
    // The name starts after the first " - ", so later dashes stay in it, and without that
    // separator the whole text is used. Cards keep the order of the file, 0, 10, 3, and lines
    // without a leading card number are skipped.
    EXPECT_EQ(AsoundCardNames(" 0 [PCH ]: HDA-Intel - HDA Intel PCH\n   HDA Intel PCH at 0x1 irq 3\n"
                              "10 [X    ]: drv - Name With - Dash\n 3 [Y]: NoDash\n"
                              "--- no sound cards ---\n  [Z]: z - notacard\n"),
        (QStringList { "HDA Intel PCH", "Name With - Dash", "NoDash" }));
    EXPECT_TRUE(AsoundCardNames("--- no soundcards ---\n").isEmpty());
}

TEST(SystemParametersTest, PciIdsLookup)
{
    const QByteArray ids = "# c\n10de  NVIDIA Corporation\n\t2204  GA102 [GeForce RTX 3090]\n\t\t10de 1454  sub\n"
                           "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t73bf  Navi 21\n"
                           "C 03  Display controller\n\t00  VGA compatible controller\n";
    // The four queries cover a full match, a known vendor with an unknown device, an unknown
    // vendor, and an id that occurs only in a subsystem line.
    const auto names
        = PciNames(ids, { { 0x10de, 0x2204 }, { 0x1002, 0x1234 }, { 0x9999, 0x0001 }, { 0x10de, 0x1454 } });
    EXPECT_EQ(names.value(PciKey({ 0x10de, 0x2204 })), "NVIDIA Corporation GA102 [GeForce RTX 3090]");
    EXPECT_EQ(names.value(PciKey({ 0x1002, 0x1234 })), "Advanced Micro Devices, Inc. [AMD/ATI] Device 1234");
    // With an unknown vendor there is no entry at all, which leaves the caller to show the bare
    // ids. contains() is used because value() would give an empty string for a missing key as
    // well.
    EXPECT_FALSE(names.contains(PciKey({ 0x9999, 0x0001 })));
    // A subsystem line is not a device.
    EXPECT_EQ(names.value(PciKey({ 0x10de, 0x1454 })), "NVIDIA Corporation Device 1454");
    // A device line before any vendor and a line that is not hex must be passed over without
    // producing an entry.
    EXPECT_TRUE(PciNames("\tzzzz broken\nxyz\n", { { 1, 2 } }).isEmpty());
}
