// The PC's system parameters as the system-parameters page shows them, read in
// process from the kernel's and the distribution's own files: /etc/os-release,
// /sys/class/dmi, the memory modules that udev's database keeps for the DMI
// device, /proc/cpuinfo, /proc/meminfo, /sys/block, /sys/class/drm
// (graphics cards named through pci.ids when it is there, monitors through
// their EDID), /proc/asound/cards and /sys/class/net. No program is run.
//
// Every parser of outside text is bounded: it reads at most a fixed number of
// bytes, lines and items and never trusts a length or an offset it was given.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Folders read in place of the system's (fixture trees in tests).
//   KESTROVANE_PROC_ROOT  in place of /proc
//   KESTROVANE_SYS_ROOT   in place of /sys
//   KESTROVANE_ETC_ROOT   in place of /etc
//   KESTROVANE_RUN_ROOT   in place of /run (udev's database is run/udev/data)
//   KESTROVANE_PCI_IDS    the pci.ids file (default: /usr/share/misc/pci.ids,
//                         then /usr/share/hwdata/pci.ids)
struct structSystemRoots {
    QString proc = "/proc";
    QString sys = "/sys";
    QString etc = "/etc";
    QString run = "/run";
    QString pciIds; // empty: none
    // From the environment variables above.
    static structSystemRoots FromEnvironment();
};

// The nine rows: each list holds one item per line, in the order shown.
struct structSystemParameters {
    QString deviceDescription; // maker and model of the PC, then its architecture
    QString osVersion; // the distribution's name and version
    QStringList motherboard;
    QStringList processor;
    QStringList memory;
    QStringList disks;
    QStringList graphics;
    QStringList monitors; // empty: no monitor reported
    QStringList audio;
    QStringList network;
};

// Reads all nine rows.
structSystemParameters ReadSystemParameters(const structSystemRoots& roots);

namespace SystemParametersParse {
// Largest file read by the small parsers.
constexpr int kMaxSmallFileBytes = 256 * 1024;
// Largest pci.ids accepted.
constexpr qint64 kMaxPciIdsBytes = 16 * 1024 * 1024;
// Most items of one row.
constexpr int kMaxItems = 64;

// Reads at most maxBytes of a file (empty when it cannot be read).
QByteArray ReadFileBounded(const QString& path, qint64 maxBytes = kMaxSmallFileBytes);

// PRETTY_NAME of an os-release text, else NAME and VERSION, else empty.
QString OsReleaseName(const QByteArray& text);
// One model name per physical processor (socket), in the order first seen.
QStringList CpuModels(const QByteArray& text);
// MemTotal of a meminfo text in bytes (0 when missing).
quint64 MemTotalBytes(const QByteArray& text);
// The memory modules of udev's database entry of the DMI device (the
// MEMORY_DEVICE_<n>_* properties that Debian's udev rules publish), in slot
// order: maker, a blank, part number, a blank, size as a size text. Empty slots
// (PRESENT=0) and slots that name nothing are left out.
QStringList MemoryModules(const QByteArray& udevEntry);
// Monitor name of an EDID block: the name descriptor, else the maker's PNP id
// and the product code ("DEL A0B1"); empty when the block is not an EDID.
QString EdidMonitorName(const QByteArray& edid);
// Card names of /proc/asound/cards (the long name after " - "), in order.
QStringList AsoundCardNames(const QByteArray& text);

using PciId = std::pair<quint16, quint16>; // vendor, device
// Looks the wanted ids up in a pci.ids text: "<vendor name> <device name>"
// for each id found (the vendor name alone with the device number when only
// the vendor is listed). Ids it cannot name are left out.
QHash<quint32, QString> PciNames(const QByteArray& text, const std::vector<PciId>& wanted);
inline quint32 PciKey(PciId id)
{
    return (quint32(id.first) << 16) | id.second;
}
// Text shown for a PCI id that pci.ids does not name.
QString UnnamedPciDevice(PciId id);

// Distinct items in ascending order, one per line, "%1 x %2" for repeats.
QStringList CountedList(const QStringList& items);
} // namespace SystemParametersParse
