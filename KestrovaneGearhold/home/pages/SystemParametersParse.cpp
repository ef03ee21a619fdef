/*
 * Describes the computer as rows of text, read from Linux's proc and sys trees, os-release, udev's
 * database and pci.ids. The parsers in the namespace work on bytes already read and touch no
 * files, while the readers further down choose the paths and combine the results. PCI devices take
 * two steps: the readers only note the ids and the row each name belongs to, and one later pass
 * through pci.ids fills them in. Files are read up to a byte limit, and a missing one counts as
 * empty, so its row is left out or filled from another source.
 */
#include "SystemParametersParse.h"

#include "StaticPubFunc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <sys/utsname.h>

#include <cstdlib>

namespace SystemParametersParse {
namespace {
// The limit on the lines searched in one text; PciNames walks its much longer file itself, with a
// limit of its own.
constexpr int kMaxLines = 20000;
constexpr int kMaxNameChars = 200;

// Printable text of at most kMaxNameChars, white space collapsed.
QString CleanName(const QByteArray& raw)
{
    // A UTF-8 character takes at most 4 bytes, so 800 bytes are enough for 200 characters and the
    // rest need not be decoded. White space is collapsed before the printable test, so a tab
    // becomes a space instead of joining two words.
    QString text = QString::fromUtf8(raw.left(kMaxNameChars * 4)).simplified();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.isPrint()) {
            out += c;
        }
    }
    // Dropped characters or the cut can leave a space at either end, hence the second trim.
    return out.left(kMaxNameChars).trimmed();
}

QList<QByteArray> BoundedLines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() > kMaxLines) {
        lines = lines.mid(0, kMaxLines);
    }
    return lines;
}

// Value of an os-release assignment: quotes removed, backslash escapes undone.
QString ShellValue(const QByteArray& raw)
{
    QByteArray v = raw.trimmed();
    // The size test keeps a lone quote character from being taken as both the opening and the
    // closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        const char quote = v.front();
        v = v.mid(1, v.size() - 2);
        // Backslashes are undone between double quotes only, because a shell takes them literally
        // between single quotes. For example, "A \"B\"" becomes A "B".
        if (quote == '"') {
            QByteArray out;
            for (int i = 0; i < v.size(); ++i) {
                // A backslash at the very end has nothing to escape and is kept.
                if (v[i] == '\\' && i + 1 < v.size()) {
                    ++i;
                }
                out += v[i];
            }
            v = out;
        }
    }
    return CleanName(v);
}

// Accepts one to four hex digits with or without 0x, so both sysfs files ("0x1af4" and a line
// break) and pci.ids ("1af4") can be read. On failure value is left unchanged.
bool ParseHex16(const QByteArray& text, quint16& value)
{
    QByteArray t = text.trimmed();
    if (t.startsWith("0x") || t.startsWith("0X")) {
        t = t.mid(2);
    }
    if (t.isEmpty() || t.size() > 4) {
        return false;
    }
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok || v > 0xFFFF) {
        return false;
    }
    value = quint16(v);
    return true;
}
} // namespace

// A file that cannot be opened gives the same empty result as an empty one, so callers test the
// parsed text and not an error. A longer file is cut at maxBytes without notice.
QByteArray ReadFileBounded(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.read(maxBytes);
}

QString OsReleaseName(const QByteArray& text)
{
    QString pretty, name, version;
    for (const QByteArray& line : BoundedLines(text)) {
        const int eq = line.indexOf('=');
        // Lines without a key before the equals sign and comment lines are passed over.
        if (eq <= 0 || line.trimmed().startsWith('#')) {
            continue;
        }
        const QByteArray key = line.left(eq).trimmed();
        // Everything behind the first equals sign belongs to the value, further equals signs
        // included.
        const QByteArray value = line.mid(eq + 1);
        if (key == "PRETTY_NAME") {
            pretty = ShellValue(value);
        } else if (key == "NAME") {
            name = ShellValue(value);
        } else if (key == "VERSION") {
            version = ShellValue(value);
        }
    }
    if (!pretty.isEmpty()) {
        return pretty;
    }
    // Without PRETTY_NAME the result is put together: NAME=Foo and VERSION="12" give "Foo 12". If
    // one is missing, trimming removes the space left over; if both are, the result is empty and
    // the caller can try another file.
    return (name + ' ' + version).trimmed();
}

QStringList CpuModels(const QByteArray& text)
{
    // Blocks of "key : value" lines, one block per logical processor.
    QStringList models;
    // Cores and threads of one processor repeat its "physical id", so each id is accepted once:
    // eight blocks with id 0 give one model, while ids 0 and 1 give two. Blocks without an id
    // share the empty one and count as a single processor.
    QSet<QString> sockets;
    QString model, socket;
    bool inBlock = false;
    // Closes a block. Model and socket are cleared even if nothing was added, so that a value
    // cannot leak into the next block.
    auto flush = [&] {
        if (inBlock && !model.isEmpty() && !sockets.contains(socket) && models.size() < kMaxItems) {
            sockets.insert(socket);
            models << model;
        }
        model.clear();
        socket.clear();
        inBlock = false;
    };
    for (const QByteArray& line : BoundedLines(text)) {
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        inBlock = true;
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray key = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1);
        // "model name" wins wherever it stands in the block; the other two keys are used only
        // while no model has been found.
        if (key == "model name" || (model.isEmpty() && (key == "cpu model" || key == "Processor"))) {
            model = CleanName(value);
        } else if (key == "physical id") {
            socket = CleanName(value);
        }
    }
    // The last block may end with the text instead of an empty line.
    flush();
    return models;
}

quint64 MemTotalBytes(const QByteArray& text)
{
    for (const QByteArray& line : BoundedLines(text)) {
        if (!line.startsWith("MemTotal:")) {
            continue;
        }
        // The first 9 characters are "MemTotal:"; what follows is split into number and unit.
        QList<QByteArray> parts = line.mid(9).simplified().split(' ');
        bool ok = false;
        const quint64 value = parts.value(0).toULongLong(&ok);
        // Up to 2^53 the multiplication by 1024 reaches at most 2^63 and still fits 64 bits. 0
        // stands for unknown.
        if (!ok || value > (quint64(1) << 53)) {
            return 0;
        }
        const QByteArray unit = parts.value(1).toLower();
        // 16777216 kB gives 17179869184 bytes. A number without a unit is taken as bytes, and one
        // with an unknown unit is refused.
        if (unit == "kb") {
            return value * 1024;
        }
        return unit.isEmpty() ? value : 0;
    }
    return 0;
}

// Collects the properties of each memory slot from lines in any order, then writes one row of
// maker, part and size per fitted module. The map is sorted by slot number, so the rows follow the
// slots and not the lines.
QStringList MemoryModules(const QByteArray& udevEntry)
{
    struct structModule {
        QString maker;
        QString part;
        quint64 size = 0;
        // Set by a maker, part or size line. An entry is created for other properties too, and
        // without this mark it would give a row with no content.
        bool named = false;
        bool absent = false;
    };
    static const QByteArray kPrefix = "E:MEMORY_DEVICE_";
    // Slot numbers are small; more than that is not a table of modules.
    constexpr int kMaxSlot = 4096;
    QMap<int, structModule> modules;
    for (const QByteArray& line : BoundedLines(udevEntry)) {
        if (!line.startsWith(kPrefix)) {
            continue;
        }
        const int eq = line.indexOf('=');
        const int underscore = line.indexOf('_', kPrefix.size());
        // An underscore behind the equals sign belongs to the value, so such a line has no slot
        // and field.
        if (eq < 0 || underscore < 0 || underscore > eq) {
            continue;
        }
        bool ok = false;
        const int slot = line.mid(kPrefix.size(), underscore - kPrefix.size()).toInt(&ok);
        // The limit on modules stops new slots only; lines for a slot already known are still
        // taken in.
        if (!ok || slot < 0 || slot > kMaxSlot || (!modules.contains(slot) && modules.size() >= kMaxItems)) {
            continue;
        }
        // In "E:MEMORY_DEVICE_0_SIZE=8" the slot is at index 16, the underscore at 17 and the
        // equals sign at 22, which leaves the 4 characters "SIZE".
        const QByteArray field = line.mid(underscore + 1, eq - underscore - 1);
        const QByteArray value = line.mid(eq + 1).trimmed();
        structModule& module = modules[slot];
        if (field == "MANUFACTURER") {
            module.maker = QString::fromUtf8(value);
            module.named = true;
        } else if (field == "PART_NUMBER") {
            module.part = QString::fromUtf8(value);
            module.named = true;
        } else if (field == "SIZE") {
            module.size = value.toULongLong(&ok); // 0 when not a number
            module.named = true;
        } else if (field == "PRESENT" && value == "0") {
            // A slot counts as fitted unless it says otherwise, so a table without PRESENT lines
            // still gives rows.
            module.absent = true;
        }
    }
    QStringList items;
    for (const structModule& module : modules) {
        if (module.named && !module.absent) {
            items << module.maker + ' ' + module.part + ' ' + CStaticPubFunc::FormatByteSize(module.size);
        }
    }
    return items;
}

// Prefers the name the monitor states itself and falls back to maker code and product number. An
// empty result means the data is no usable EDID, and the caller then shows the connector instead.
QString EdidMonitorName(const QByteArray& edid)
{
    static const char kHeader[] = { 0, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0 };
    // The length of the pattern is given explicitly, because it begins with a zero byte. The 128
    // bytes of the base block cover each index used below.
    if (edid.size() < 128 || !edid.startsWith(QByteArray(kHeader, 8))) {
        return QString();
    }
    const auto* b = reinterpret_cast<const unsigned char*>(edid.constData());
    // The four descriptors of 18 bytes start at 54, 72, 90 and 108, so the last one ends before
    // byte 126.
    for (int offset = 54; offset <= 108; offset += 18) {
        const unsigned char* d = b + offset;
        // Two zero bytes at the start mark a descriptor that holds no display timing, and the type
        // FC marks the monitor's name. Its text fills bytes 5 to 17 and ends early at a line feed.
        if (d[0] == 0 && d[1] == 0 && d[3] == 0xFC) {
            QByteArray name;
            for (int i = 5; i < 18 && d[i] != 0x0A && d[i] != 0; ++i) {
                if (d[i] >= 0x20 && d[i] < 0x7F) {
                    name += char(d[i]);
                }
            }
            const QString text = CleanName(name);
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    // Three letters of 5 bits each, with 1 for A, stored high byte first: the bytes 04 21 give 1,
    // 1, 1 and so "AAA". A number outside 1 to 26 is no letter and ends the attempt.
    const int maker = (b[8] << 8) | b[9];
    QString pnp;
    for (int shift : { 10, 5, 0 }) {
        const int letter = (maker >> shift) & 0x1F;
        if (letter < 1 || letter > 26) {
            return QString();
        }
        pnp += QChar('A' + letter - 1);
    }
    // Unlike the maker code, the product number is stored low byte first: 34 12 reads as 1234.
    const int product = b[10] | (b[11] << 8);
    return QString("%1 %2").arg(pnp).arg(product, 4, 16, QChar('0')).toUpper();
}

QStringList AsoundCardNames(const QByteArray& text)
{
    // " 0 [PCH            ]: HDA-Intel - HDA Intel PCH" followed by an indented line.
    QStringList names;
    for (const QByteArray& line : BoundedLines(text)) {
        const QByteArray t = line.trimmed();
        int i = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        // A card line starts with an index of one to three digits and a space. This passes over
        // the indented second lines and the notice that there are no sound cards, which starts
        // with a dash.
        if (i == 0 || i > 3 || i >= t.size() || t[i] != ' ') {
            continue;
        }
        const int close = t.indexOf("]:", i);
        if (close < 0 || t.indexOf('[', i) < 0) {
            continue;
        }
        const QByteArray rest = t.mid(close + 2);
        // The part before the dash is the driver, so the example gives "HDA Intel PCH"; without a
        // dash the whole rest is used.
        const int dash = rest.indexOf(" - ");
        const QString name = CleanName(dash >= 0 ? rest.mid(dash + 3) : rest);
        if (!name.isEmpty() && names.size() < kMaxItems) {
            names << name;
        }
    }
    return names;
}

// Looks up the wanted ids in one pass through the text of pci.ids. The file is a tree by
// indentation: a vendor line, then its devices behind one tab, then subsystems behind two. The
// current vendor is therefore remembered from line to line. An id whose vendor is not found is
// missing from the result.
QHash<quint32, QString> PciNames(const QByteArray& text, const std::vector<PciId>& wanted)
{
    QHash<quint32, QString> out;
    QSet<quint16> vendors;
    QSet<quint32> keys;
    for (const PciId& id : wanted) {
        vendors.insert(id.first);
        keys.insert(PciKey(id));
    }
    if (keys.isEmpty()) {
        return out;
    }
    QHash<quint16, QString> vendorNames;
    bool inWanted = false;
    quint16 vendor = 0;
    const char* p = text.constData();
    const char* end = p + text.size();
    int lines = 0;
    while (p < end && lines < 200000) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        // The line refers to the bytes of text without copying them, which spares a copy for each
        // of the many lines. It must not outlive text.
        const QByteArray line = QByteArray::fromRawData(p, int(lineEnd - p));
        p = nl ? nl + 1 : end;
        ++lines;
        if (line.isEmpty() || line[0] == '#') {
            continue;
        }
        if (line[0] != '\t') {
            // A vendor line "vvvv  Name"; the class list at the end ("C xx ...") ends the vendors.
            if (line.startsWith("C ")) {
                break;
            }
            quint16 v = 0;
            // Turns false at a vendor nobody asked for, so the device lines below it are skipped
            // without being parsed.
            inWanted = line.size() > 6 && ParseHex16(line.left(4), v) && vendors.contains(v);
            if (inWanted) {
                vendor = v;
                vendorNames.insert(v, CleanName(line.mid(4)));
            }
            continue;
        }
        if (!inWanted || line.size() < 7 || line[1] == '\t') {
            continue; // subsystem lines are not needed
        }
        quint16 device = 0;
        if (!ParseHex16(line.mid(1, 4), device)) {
            continue;
        }
        const quint32 key = PciKey({ vendor, device });
        // If a device is listed twice, the first name stays.
        if (keys.contains(key) && !out.contains(key)) {
            out.insert(key, (vendorNames.value(vendor) + ' ' + CleanName(line.mid(5))).trimmed());
        }
    }
    // A known vendor with an unlisted device still gives a useful row: its name followed by
    // "Device 12ab".
    for (const PciId& id : wanted) {
        const quint32 key = PciKey(id);
        if (!out.contains(key) && vendorNames.contains(id.first)) {
            out.insert(key, QString("%1 Device %2").arg(vendorNames.value(id.first)).arg(id.second, 4, 16, QChar('0')));
        }
    }
    return out;
}

QString UnnamedPciDevice(PciId id)
{
    // Ids are padded to four hex digits, so 0x1234 and 0xab give "PCI 1234:00ab".
    return QString("PCI %1:%2").arg(id.first, 4, 16, QChar('0')).arg(id.second, 4, 16, QChar('0'));
}

QStringList CountedList(const QStringList& items)
{
    // Without this test, splitting an empty text would give a list with one empty row instead of
    // an empty list.
    if (items.isEmpty()) {
        return QStringList();
    }
    return CStaticPubFunc::GetCountedListText(items).split("\r\n");
}
} // namespace SystemParametersParse

using namespace SystemParametersParse;

// Takes the folders to read from environment variables, so that the readers can be pointed at
// another tree. An unset or empty variable keeps the default folder.
structSystemRoots structSystemRoots::FromEnvironment()
{
    structSystemRoots roots;
    auto env = [](const char* name, QString& into) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            into = QString::fromLocal8Bit(v);
        }
    };
    env("KESTROVANE_PROC_ROOT", roots.proc);
    env("KESTROVANE_SYS_ROOT", roots.sys);
    env("KESTROVANE_ETC_ROOT", roots.etc);
    env("KESTROVANE_RUN_ROOT", roots.run);
    // This variable is treated differently from the four above: setting it to an empty text
    // switches the lookup off, while leaving it unset starts the search for an installed file.
    const char* ids = std::getenv("KESTROVANE_PCI_IDS");
    if (ids != nullptr) {
        roots.pciIds = QString::fromLocal8Bit(ids); // set but empty: no pci.ids
    } else {
        for (const char* path : { "/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids" }) {
            if (QFileInfo::exists(path)) {
                roots.pciIds = path;
                break;
            }
        }
    }
    return roots;
}

namespace {
QString ReadLine(const QString& path)
{
    // Line breaks are white space too, so the whole content ends up as one line without the
    // trailing break of a sysfs file.
    return QString::fromUtf8(ReadFileBounded(path, 4096)).simplified();
}

// Firmware often holds filler text where the maker entered nothing. It is treated like an empty
// field, so callers need only this one test.
bool IsPlaceholder(const QString& text)
{
    static const char* const kPlaceholders[] = { "To be filled by O.E.M.", "To Be Filled By O.E.M.",
        "System manufacturer", "System Product Name", "Default string", "Not Applicable", "Not Specified" };
    for (const char* p : kPlaceholders) {
        if (text.compare(QLatin1String(p), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return text.isEmpty();
}

// The hardware behind a class device: the nearest PCI device above it (its
// vendor and device ids) or the USB device above it (its product string).
struct structDeviceIdentity {
    bool pci = false;
    PciId id { 0, 0 };
    QString usbName;
};

structDeviceIdentity IdentifyDevice(const QString& deviceLink)
{
    structDeviceIdentity who;
    // The link is resolved first, because the parent folders lead to the parent devices only on
    // the real path. A link that does not exist gives an empty path and an empty identity.
    QString dir = QFileInfo(deviceLink).canonicalFilePath();
    // Looks at the device itself and up to three folders above it. An NVMe disk, for instance,
    // reaches its PCI device two folders up, past a folder that has no subsystem.
    for (int level = 0; level < 4 && !dir.isEmpty() && dir != "/"; ++level) {
        const QString subsystem = QFileInfo(QFileInfo(dir + "/subsystem").canonicalFilePath()).fileName();
        if (subsystem == "pci") {
            quint16 vendor = 0, device = 0;
            if (ParseHex16(ReadFileBounded(dir + "/vendor", 64), vendor)
                && ParseHex16(ReadFileBounded(dir + "/device", 64), device)) {
                who.pci = true;
                who.id = { vendor, device };
                return who;
            }
        }
        // A USB interface belongs to the same subsystem but has no product file, so the climb goes
        // on to the device above it.
        if (subsystem == "usb" && QFileInfo::exists(dir + "/product")) {
            const QString maker = ReadLine(dir + "/manufacturer");
            who.usbName = (maker + ' ' + ReadLine(dir + "/product")).trimmed();
            return who;
        }
        dir = QFileInfo(dir).path();
    }
    return who;
}

QStringList SortedEntries(const QString& dir, const QStringList& filters = {})
{
    QStringList names
        = QDir(dir).entryList(filters, QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The limit is wider than kMaxItems because callers still drop virtual or disconnected entries
    // from this list.
    if (names.size() > 4 * kMaxItems) {
        names = names.mid(0, 4 * kMaxItems);
    }
    return names;
}

QString Architecture(const structSystemRoots& roots)
{
    const QString arch = ReadLine(roots.proc + "/sys/kernel/arch");
    if (!arch.isEmpty()) {
        return arch;
    }
    // Kernels without that file are asked through uname, which describes the running machine
    // whatever roots says.
    struct utsname u { };
    return uname(&u) == 0 ? QString::fromUtf8(u.machine) : QString();
}
// Graphics cards and disks may need pci.ids; gather what to look up first.
struct structPending {
    // Points into the structSystemParameters being filled, which must therefore stay in place
    // until ResolvePciNames has run.
    QStringList* row;
    QString suffix; // after the name (a disk's size)
    structDeviceIdentity who;
};
struct structPciLookups {
    // May hold the same id several times; PciNames gathers them in a set.
    std::vector<PciId> wanted;
    std::vector<structPending> pending;
};

// Computer, distribution, motherboard, processor and memory.
void ReadBoardAndSystem(const structSystemRoots& roots, structSystemParameters& out)
{
    const QString dmi = roots.sys + "/class/dmi/id/";

    // Computer: maker and model, then the architecture; the distribution.
    QString maker = ReadLine(dmi + "sys_vendor"), model = ReadLine(dmi + "product_name");
    // Each part is dropped on its own, so a filler maker with the model "X1" still gives "X1", and
    // with the architecture "X1 (x86_64)".
    QString computer = (IsPlaceholder(maker) ? QString() : maker) + ' ' + (IsPlaceholder(model) ? QString() : model);
    computer = computer.trimmed();
    const QString arch = Architecture(roots);
    out.deviceDescription = computer.isEmpty() ? arch : (arch.isEmpty() ? computer : computer + " (" + arch + ")");
    out.osVersion = OsReleaseName(ReadFileBounded(roots.etc + "/os-release"));
    if (out.osVersion.isEmpty()) {
        // The second place where distributions keep the file, reached from the etc folder so that
        // it stays within a redirected tree.
        out.osVersion = OsReleaseName(ReadFileBounded(roots.etc + "/../usr/lib/os-release"));
    }

    // Motherboard: maker and board name, both needed.
    const QString boardVendor = ReadLine(dmi + "board_vendor"), boardName = ReadLine(dmi + "board_name");
    if (!IsPlaceholder(boardVendor) && !IsPlaceholder(boardName)) {
        out.motherboard << boardVendor + ' ' + boardName;
    }

    out.processor = CountedList(CpuModels(ReadFileBounded(roots.proc + "/cpuinfo", 4 * 1024 * 1024)));

    // Memory: the modules as udev's database names them for every user, else the total.
    out.memory = CountedList(MemoryModules(ReadFileBounded(roots.run + "/udev/data/+dmi:id")));
    // The total is read only if no module was found. 0 means it could not be read either, and then
    // no row is added.
    const quint64 memory = out.memory.isEmpty() ? MemTotalBytes(ReadFileBounded(roots.proc + "/meminfo")) : 0;
    if (memory > 0) {
        out.memory << CStaticPubFunc::FormatByteSize(memory);
    }
}

void ReadDisks(const structSystemRoots& roots, structSystemParameters& out, structPciLookups& lookups)
{
    // Disks: every block device backed by hardware, with its model and size.
    const QString block = roots.sys + "/block/";
    for (const QString& name : SortedEntries(block)) {
        const QString dev = block + name;
        if (QFileInfo(dev).canonicalFilePath().contains("/devices/virtual/")) {
            continue; // loop, zram, device-mapper, md ...
        }
        bool ok = false;
        const quint64 sectors = ReadLine(dev + "/size").toULongLong(&ok);
        // A size of 0 is a drive without a medium, such as an empty card reader.
        if (!ok || sectors == 0 || !QFileInfo::exists(dev + "/device")) {
            continue;
        }
        // The kernel gives this size in units of 512 bytes whatever the disk's own sector size is:
        // 1953525168 units are 1000204886016 bytes.
        const QString size = CStaticPubFunc::FormatByteSize(sectors * 512);
        QString diskModel = ReadLine(dev + "/device/model");
        if (!diskModel.isEmpty()) {
            out.disks << diskModel + ' ' + size;
            continue;
        }
        // Without a model the disk is named after the hardware it hangs on. If neither a PCI nor a
        // USB device is found, it gets no row.
        const structDeviceIdentity who = IdentifyDevice(dev + "/device");
        if (who.pci) {
            lookups.wanted.push_back(who.id);
            // The size waits as a suffix until the name is known. Rows completed later stand
            // behind those named here, whatever the order of the scan.
            lookups.pending.push_back({ &out.disks, ' ' + size, who });
        } else if (!who.usbName.isEmpty()) {
            out.disks << who.usbName + ' ' + size;
        }
    }
}

void ReadGraphicsAndMonitors(const structSystemRoots& roots, structSystemParameters& out, structPciLookups& lookups)
{
    // Graphics cards (card0, card1 ...) and connected monitors (card0-HDMI-A-1 ...).
    const QString drm = roots.sys + "/class/drm/";
    QSet<QString> cardsSeen;
    for (const QString& name : SortedEntries(drm, { "card*" })) {
        const QString entry = drm + name;
        // A dash marks a connector of a card; a name without one is the card itself.
        if (name.contains('-')) {
            if (ReadLine(entry + "/status") != "connected") {
                continue;
            }
            QString monitor = EdidMonitorName(ReadFileBounded(entry + "/edid", 32768));
            if (monitor.isEmpty()) {
                // With no usable EDID the connector serves as the name: "card0-HDMI-A-1" gives
                // "HDMI-A-1".
                monitor = name.mid(name.indexOf('-') + 1);
            }
            if (out.monitors.size() < kMaxItems) {
                out.monitors << monitor;
            }
            continue;
        }
        const QString device = QFileInfo(entry + "/device").canonicalFilePath();
        // Compared by real path, so two card entries that lead to the same hardware give one row,
        // while two equal cards in different slots give two and are counted later.
        if (device.isEmpty() || cardsSeen.contains(device)) {
            continue;
        }
        cardsSeen.insert(device);
        const structDeviceIdentity who = IdentifyDevice(entry + "/device");
        if (who.pci) {
            lookups.wanted.push_back(who.id);
            lookups.pending.push_back({ &out.graphics, QString(), who });
        } else if (!who.usbName.isEmpty()) {
            out.graphics << who.usbName;
        }
    }
}

void ReadNetwork(const structSystemRoots& roots, structSystemParameters& out, structPciLookups& lookups)
{
    // Network: enabled interfaces backed by hardware.
    const QString net = roots.sys + "/class/net/";
    for (const QString& name : SortedEntries(net)) {
        const QString entry = net + name;
        if (!QFileInfo::exists(entry + "/device")) {
            continue; // lo, bridges, tunnels, VPNs ...
        }
        bool ok = false;
        const uint flags = ReadLine(entry + "/flags").toUInt(&ok, 16);
        // The lowest bit says that the interface is enabled: 0x1003 has it, 0x1002 does not. It
        // does not say that a cable is connected.
        if (!ok || (flags & 0x1) == 0) {
            continue; // administratively down
        }
        const structDeviceIdentity who = IdentifyDevice(entry + "/device");
        if (who.pci) {
            lookups.wanted.push_back(who.id);
            lookups.pending.push_back({ &out.network, QString(), who });
        } else {
            // The interface name is the last resort, so an enabled hardware interface is listed in
            // any case.
            out.network << (who.usbName.isEmpty() ? name : who.usbName);
        }
    }
}

// Names the PCI devices from pci.ids, or by their ids where it has no name.
void ResolvePciNames(const structSystemRoots& roots, const structPciLookups& lookups)
{
    QHash<quint32, QString> names;
    // pci.ids is large, so it is read once for all devices together, and not at all if nothing has
    // to be looked up.
    if (!lookups.wanted.empty() && !roots.pciIds.isEmpty()) {
        names = PciNames(ReadFileBounded(roots.pciIds, kMaxPciIdsBytes), lookups.wanted);
    }
    for (const structPending& p : lookups.pending) {
        const QString name = names.value(PciKey(p.who.id));
        *p.row << (name.isEmpty() ? UnnamedPciDevice(p.who.id) : name) + p.suffix;
    }
}

// Counts repeated rows and drops virtual devices (and VPNs among the networks).
void CountAndDropVirtual(structSystemParameters& out)
{
    out.disks = CountedList(out.disks);
    out.graphics = CountedList(out.graphics);
    // Filtering goes before counting, so the dropped rows do not enter the counts. The comparison
    // respects upper and lower case.
    auto real = [](const QStringList& items, bool vpnToo) {
        QStringList kept;
        for (const QString& item : items) {
            if (item.contains("Virtual") || (vpnToo && item.contains("- VPN"))) {
                continue;
            }
            kept << item;
        }
        return CountedList(kept);
    };
    out.audio = real(out.audio, false);
    out.network = real(out.network, true);
}

} // namespace

// The order matters: the readers for disks, graphics and network fill lookups, ResolvePciNames
// then completes their rows in out, and counting comes last because equal devices can be
// recognised only by their final names.
structSystemParameters ReadSystemParameters(const structSystemRoots& roots)
{
    structSystemParameters out;
    ReadBoardAndSystem(roots, out);
    structPciLookups lookups;
    ReadDisks(roots, out, lookups);
    ReadGraphicsAndMonitors(roots, out, lookups);
    out.audio = AsoundCardNames(ReadFileBounded(roots.proc + "/asound/cards"));
    ReadNetwork(roots, out, lookups);
    ResolvePciNames(roots, lookups);
    CountAndDropVirtual(out);
    return out;
}
