// A small machine as a folder tree: /etc/os-release, /proc and /sys files,
// udev's database entry of the DMI device and a pci.ids, with the rows the
// system-parameters reader must find in it.
#pragma once

#include "SystemParametersParse.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace SystemFixture {

// Builds a throwaway Linux machine as plain files and links, and holds the answers a reader must
// give for it. Make writes every file through Write and every link through Link, with PciDevice
// and Edid producing the recurring pieces, and returns the roots that lead a reader to the tree.
// Expected is the hand-written counterpart of Make, so a change to a file's content there usually
// needs a matching change here. The roots can be passed directly to the reader or published to the
// whole process with UseEnvironment, whose settings last until ClearEnvironment removes them.
inline bool Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The existing target comes first and the new name second. QFile::link does not replace an
// existing entry, so a second call for the same link returns false; Make therefore needs a fresh
// root.
inline bool Link(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    return QFile::link(target, link);
}

// An EDID base block with a maker id and, when name is not empty, a name descriptor.
inline QByteArray Edid(const char* pnp, quint16 product, const QByteArray& name)
{
    QByteArray e(128, '\0');
    const char header[] = { 0, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0 };
    e.replace(0, 8, QByteArray(header, 8));
    // Packs three capital letters into five bits each, A being 1. "DEL" is 4, 5 and 12, so the id
    // is 4096 + 160 + 12 = 0x10AC, stored high byte first as 10 AC.
    const int id = ((pnp[0] - 'A' + 1) << 10) | ((pnp[1] - 'A' + 1) << 5) | (pnp[2] - 'A' + 1);
    e[8] = char(id >> 8);
    e[9] = char(id & 0xFF);
    // Unlike the maker id, the product number is stored low byte first: 0xA0B1 becomes B1 A0.
    e[10] = char(product & 0xFF);
    e[11] = char(product >> 8);
    if (!name.isEmpty()) {
        QByteArray d(18, '\0');
        d[3] = char(0xFC);
        QByteArray text = name.left(13);
        // The text field is exactly 13 bytes. A shorter name ends with a newline and is padded
        // with blanks, so "KG Monitor" takes 10 + 1 + 2 bytes; a name of 13 characters fills the
        // field and has no terminator.
        if (text.size() < 13) {
            text += '\n';
        }
        while (text.size() < 13) {
            text += ' ';
        }
        d.replace(5, 13, text);
        // Replaces 18 bytes with 18, so the block keeps its 128 bytes.
        e.replace(72, 18, d);
    }
    return e;
}

// A PCI device folder under sys/devices with its ids.
inline void PciDevice(const QString& sys, const QString& slot, const char* vendor, const char* device)
{
    const QString dir = sys + "/devices/pci0000:00/" + slot;
    Write(dir + "/vendor", QByteArray(vendor) + "\n");
    Write(dir + "/device", QByteArray(device) + "\n");
    // The folder is made first so that the subsystem link resolves; the last part of its target,
    // "pci", is what tells the device's bus.
    QDir().mkpath(sys + "/bus/pci");
    Link(sys + "/bus/pci", dir + "/subsystem");
}

// Builds the tree under root and returns the roots that point at it.
inline structSystemRoots Make(const QString& root)
{
    const QString sys = root + "/sys", proc = root + "/proc";
    Write(root + "/etc/os-release",
        "NAME=\"Kestrel Linux\"\nVERSION=\"7\"\n# a comment\nPRETTY_NAME=\"Kestrel Linux 7 "
        "\\\"Test\\\"\"\nID=kestrel\n");
    Write(proc + "/sys/kernel/arch", "x86_64\n");
    Write(sys + "/class/dmi/id/sys_vendor", "ACME Computers\n");
    Write(sys + "/class/dmi/id/product_name", "Bench   3000\n");
    Write(sys + "/class/dmi/id/board_vendor", "ACME Computers\n");
    Write(sys + "/class/dmi/id/board_name", "B-42\n");

    QByteArray cpuinfo;
    for (int i = 0; i < 4; ++i) {
        // i / 2 puts processors 0 and 1 on socket 0, and 2 and 3 on socket 1. Four processors thus
        // give "x 2" in Expected, a count of sockets and not of processors.
        cpuinfo += "processor\t: " + QByteArray::number(i)
            + "\nvendor_id\t: GenuineTest\n"
              "model name\t: Test   CPU @ 3.00GHz\nphysical id\t: "
            + QByteArray::number(i / 2) + "\ncpu MHz\t: 3000\n\n";
    }
    Write(proc + "/cpuinfo", cpuinfo);
    // This total is 16 GB, while the modules below add up to 24 GB, so a reader that mixes up the
    // two sources is noticed.
    Write(proc + "/meminfo", "MemTotal:       16777216 kB\nMemFree:         1000 kB\n");
    // Four slots as udev's memory rules describe them: two equal modules, another
    // maker's, an empty slot.
    Write(root + "/run/udev/data/+dmi:id",
        "I:4135006\nE:MODALIAS=dmi:bvnACME:\nE:MEMORY_ARRAY_LOCATION=System Board Or Motherboard\n"
        "E:MEMORY_DEVICE_0_SIZE=8589934592\nE:MEMORY_DEVICE_0_MANUFACTURER=Samsung\n"
        "E:MEMORY_DEVICE_0_PART_NUMBER=M471A1K43DB1-CTD\nE:MEMORY_DEVICE_0_LOCATOR=DIMM A1\n"
        "E:MEMORY_DEVICE_1_PRESENT=0\nE:MEMORY_DEVICE_1_LOCATOR=DIMM A2\n"
        "E:MEMORY_DEVICE_2_MANUFACTURER=Kingston\nE:MEMORY_DEVICE_2_PART_NUMBER=KF432C16BB/8\n"
        "E:MEMORY_DEVICE_2_SIZE=8589934592\n"
        "E:MEMORY_DEVICE_3_SIZE=8589934592\nE:MEMORY_DEVICE_3_MANUFACTURER=Samsung\n"
        "E:MEMORY_DEVICE_3_PART_NUMBER=M471A1K43DB1-CTD\nE:MEMORY_ARRAY_NUM_DEVICES=4\nG:systemd\nV:1\n");
    // Each card has a numbered line and an indented continuation. The Loopback card is virtual and
    // has no row in Expected.
    Write(proc + "/asound/cards",
        " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf7f10000 irq 32\n"
        " 1 [Loopback       ]: Loopback - Virtual Loopback\n                      Loopback 1\n"
        " 2 [Headset        ]: USB-Audio - KG Headset\n                      KG at usb-0000:00:14.0-2\n");

    // Graphics card with two connectors, one connected.
    PciDevice(sys, "0000:00:02.0", "0x8086", "0x3e92");
    // The card has no ids of its own; they are reached through this link to the PCI folder.
    Link(sys + "/devices/pci0000:00/0000:00:02.0", sys + "/class/drm/card0/device");
    Write(sys + "/class/drm/card0-HDMI-A-1/status", "connected\n");
    Write(sys + "/class/drm/card0-HDMI-A-1/edid", Edid("KGM", 0x1234, "KG Monitor"));
    Write(sys + "/class/drm/card0-DP-1/status", "connected\n");
    // Without a name descriptor the monitor can only be shown by maker and product, as "DEL A0B1".
    Write(sys + "/class/drm/card0-DP-1/edid", Edid("DEL", 0xA0B1, QByteArray()));
    Write(sys + "/class/drm/card0-DP-2/status", "disconnected\n");
    // A plain file among the connector folders, which must not turn into a graphics card or
    // monitor.
    Write(sys + "/class/drm/version", "drm 1.1.0\n");

    // Disks: one with a model, one virtio disk named through pci.ids, a loop device.
    Write(sys + "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0/0:0:0:0/model", "KG SSD 1TB      \n");
    Write(sys + "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0/0:0:0:0/block/sda/size", "1953525168\n");
    // The link leads from the disk back up to the folder with the model file, so the tree contains
    // a loop; code that walks it recursively must not follow links.
    Link(sys + "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0/0:0:0:0",
        sys + "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0/0:0:0:0/block/sda/device");
    Link(sys + "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0/0:0:0:0/block/sda", sys + "/block/sda");
    PciDevice(sys, "0000:00:05.0", "0x1af4", "0x1001");
    Write(sys + "/devices/pci0000:00/0000:00:05.0/virtio1/block/vda/size", "536870912\n");
    // The virtio folder has no model. The ids 1af4:1001 are one level higher, in the PCI folder
    // that holds it.
    Link(sys + "/devices/pci0000:00/0000:00:05.0/virtio1",
        sys + "/devices/pci0000:00/0000:00:05.0/virtio1/block/vda/device");
    Link(sys + "/devices/pci0000:00/0000:00:05.0/virtio1/block/vda", sys + "/block/vda");
    Write(sys + "/devices/virtual/block/loop0/size", "100\n");
    // The loop device gets a size but no device link, and Expected leaves it out.
    Link(sys + "/devices/virtual/block/loop0", sys + "/block/loop0");

    // Network: a PCI adapter (up), another (down), a USB adapter, a VPN tunnel, lo.
    PciDevice(sys, "0000:00:1f.6", "0x8086", "0x15b8");
    Write(sys + "/class/net/eth0/flags", "0x1003\n");
    Link(sys + "/devices/pci0000:00/0000:00:1f.6", sys + "/class/net/eth0/device");
    PciDevice(sys, "0000:00:1f.7", "0x8086", "0x15b9");
    // Differs from eth0's flags only in the lowest bit, which Linux sets for an interface that is
    // up.
    Write(sys + "/class/net/eth1/flags", "0x1002\n");
    Link(sys + "/devices/pci0000:00/0000:00:1f.7", sys + "/class/net/eth1/device");
    const QString usb = sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    Write(usb + "/product", "USB 2.5G Ethernet\n");
    Write(usb + "/manufacturer", "KG\n");
    QDir().mkpath(sys + "/bus/usb");
    Link(sys + "/bus/usb", usb + "/subsystem");
    QDir().mkpath(usb + "/1-2:1.0");
    Write(sys + "/class/net/enx0/flags", "0x1003\n");
    // The device link ends at the USB interface folder, while product, manufacturer and the
    // subsystem link are in its parent.
    Link(usb + "/1-2:1.0", sys + "/class/net/enx0/device");
    // The tunnel is up as well, but like lo it has no device link, so being up is not enough for a
    // row.
    Write(sys + "/class/net/tun0/flags", "0x1091\n");
    Write(sys + "/class/net/lo/flags", "0x9\n");

    // Holds two traps: a subsystem line with two tabs below 15b8, and a class section that repeats
    // 3e92 under another meaning. A lookup must stop treating lines as devices of 8086 once the "C
    // 00" line begins.
    Write(root + "/pci.ids",
        "# pci.ids of the test machine\n"
        "1af4  Red Hat, Inc.\n\t1000  Virtio network device\n\t1001  Virtio block device\n"
        "8086  Intel Corporation\n\t15b8  Ethernet Connection (2) I219-V\n\t\t1028 0869  Some subsystem\n"
        "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
        "C 00  Unclassified device\n\t3e92  not a device\n");

    structSystemRoots roots;
    roots.proc = proc;
    roots.sys = sys;
    roots.etc = root + "/etc";
    roots.run = root + "/run";
    roots.pciIds = root + "/pci.ids";
    return roots;
}

// What the reader must show for the tree.
inline structSystemParameters Expected()
{
    structSystemParameters p;
    p.deviceDescription = "ACME Computers Bench 3000 (x86_64)";
    p.osVersion = "Kestrel Linux 7 \"Test\"";
    p.motherboard = QStringList { "ACME Computers B-42" };
    p.processor = QStringList { "Test CPU @ 3.00GHz x 2" };
    // The equal modules of slots 0 and 3 are joined as "x 2", and the Kingston module of slot 2
    // comes first, so the row does not follow slot order.
    p.memory = QStringList { "Kingston KF432C16BB/8 8.00 GB", "Samsung M471A1K43DB1-CTD 8.00 GB x 2" };
    // Sizes in sysfs count 512-byte sectors: 1953525168 * 512 / 2^30 is 931.51, and 536870912 *
    // 512 / 2^30 is 256.
    p.disks = QStringList { "KG SSD 1TB 931.51 GB", "Red Hat, Inc. Virtio block device 256.00 GB" };
    p.graphics = QStringList { "Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]" };
    p.monitors = QStringList { "DEL A0B1", "KG Monitor" };
    p.audio = QStringList { "HDA Intel PCH", "KG Headset" };
    p.network = QStringList { "Intel Corporation Ethernet Connection (2) I219-V", "KG USB 2.5G Ethernet" };
    return p;
}

// Points the process's readers at the tree.
inline void UseEnvironment(const structSystemRoots& roots)
{
    qputenv("KESTROVANE_PROC_ROOT", roots.proc.toLocal8Bit());
    qputenv("KESTROVANE_SYS_ROOT", roots.sys.toLocal8Bit());
    qputenv("KESTROVANE_ETC_ROOT", roots.etc.toLocal8Bit());
    qputenv("KESTROVANE_RUN_ROOT", roots.run.toLocal8Bit());
    qputenv("KESTROVANE_PCI_IDS", roots.pciIds.toLocal8Bit());
}
inline void ClearEnvironment()
{
    // Must name the same variables as UseEnvironment; one missed here would keep pointing later
    // readers in this process at an old tree.
    for (const char* name : { "KESTROVANE_PROC_ROOT", "KESTROVANE_SYS_ROOT", "KESTROVANE_ETC_ROOT",
             "KESTROVANE_RUN_ROOT", "KESTROVANE_PCI_IDS" }) {
        qunsetenv(name);
    }
}
} // namespace SystemFixture
