#include "StartupSteps.h"

#include "ConfigDictionaryCenter.h"
#include "Globals.h"
#include "IniAccess.h"
#include "KgTranslationSums.h"
#include "TraceLog.h"
#include "UserDirs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRect>
#include <QSize>
#include <QUuid>

#include <sys/stat.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

void LogScreen(const structScreenInfo& info)
{
    qDebug() << "屏幕" << info.index << (info.primary ? "[主屏]" : "[副屏]") << "分辨率:" << info.width << "x"
             << info.height << "DPI:" << info.dpiX << "缩放:" << info.scale;
}

// "Xft.dpi" of the server's resource database; 0 when it is not set.
int XftDpi(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return 0;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) {
        return 0;
    }
    int dpi = 0;
    char* type = nullptr;
    XrmValue value {};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        // The size counts the closing NUL.
        const double parsed
            = QByteArray(value.addr, static_cast<int>(qstrnlen(value.addr, value.size))).trimmed().toDouble();
        if (parsed >= 24 && parsed <= 1000) {
            dpi = static_cast<int>(std::lround(parsed));
        }
    }
    XrmDestroyDatabase(database);
    return dpi;
}

// The desktop's work area of the current desktop ("_NET_WORKAREA"); empty
// when the window manager names none.
QRect WorkArea(Display* display, Window root)
{
    const auto cardinals = [&](const char* name, long count, std::vector<long>& out) {
        const Atom atom = XInternAtom(display, name, True);
        if (atom == None) {
            return false;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool ok = XGetWindowProperty(
                            display, root, atom, 0, count, False, XA_CARDINAL, &type, &format, &items, &after, &data)
                == Success
            && type == XA_CARDINAL && format == 32 && data != nullptr;
        if (ok) {
            const long* values = reinterpret_cast<const long*>(data);
            out.assign(values, values + items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return ok;
    };
    std::vector<long> desktop;
    const long current = cardinals("_NET_CURRENT_DESKTOP", 1, desktop) && !desktop.empty() ? desktop[0] : 0;
    constexpr long kMaxDesktops = 64;
    std::vector<long> areas;
    if (current < 0 || current >= kMaxDesktops || !cardinals("_NET_WORKAREA", 4 * kMaxDesktops, areas)
        || static_cast<long>(areas.size()) < 4 * (current + 1)) {
        return QRect();
    }
    const long* a = &areas[static_cast<size_t>(4 * current)];
    return QRect(static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3]));
}

structScreenInfo ScreenRecord(int index, int x, int y, int width, int height, int dpi, bool primary)
{
    structScreenInfo info;
    info.index = index;
    info.left = x;
    info.top = y;
    info.right = x + width;
    info.bottom = y + height;
    info.width = width;
    info.height = height;
    if (dpi > 0) {
        info.dpiX = dpi;
        info.dpiY = dpi;
        info.scale = dpi / 96.0;
    }
    info.primary = primary;
    return info;
}

} // namespace

QList<structScreenInfo> EnumStartScreens(const QString& drmRoot)
{
    QList<structScreenInfo> screens;
    QDir dir(drmRoot);
    const QStringList connectors = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : connectors) {
        QFile status(dir.filePath(name + "/status"));
        if (!status.open(QIODevice::ReadOnly) || status.readAll().trimmed() != "connected") {
            continue;
        }
        QFile modes(dir.filePath(name + "/modes"));
        if (!modes.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> size = modes.readLine().trimmed().split('x');
        bool okW = false;
        bool okH = false;
        const int width = size.value(0).toInt(&okW);
        const int height = size.value(1).toInt(&okH); // a trailing "i" (interlaced) makes it fail
        if (!okW || !okH || width <= 0 || height <= 0) {
            continue;
        }
        screens.append(ScreenRecord(screens.size(), 0, 0, width, height, 0, screens.isEmpty()));
        LogScreen(screens.last());
    }
    return screens;
}

bool EnumX11StartScreens(QList<structScreenInfo>& screens, bool& pointerKnown, int& pointerX, int& pointerY)
{
    pointerKnown = false;
    screens.clear();
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    const int dpi = XftDpi(display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; monitors != nullptr && i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            if (m.width > 0 && m.height > 0) {
                screens.append(ScreenRecord(screens.size(), m.x, m.y, m.width, m.height, dpi, m.primary != 0));
            }
        }
        if (monitors != nullptr) {
            XRRFreeMonitors(monitors);
        }
    }
    if (screens.isEmpty()) {
        const int screen = DefaultScreen(display);
        screens.append(ScreenRecord(0, 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), dpi, true));
    }
    const QRect work = WorkArea(display, root);
    for (structScreenInfo& info : screens) {
        const QRect room = work.intersected(QRect(info.left, info.top, info.right - info.left, info.bottom - info.top));
        if (!room.isEmpty()) {
            info.availableWidth = room.width();
            info.availableHeight = room.height();
        }
    }
    Window rootReturn = 0;
    Window child = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    pointerKnown = XQueryPointer(display, root, &rootReturn, &child, &pointerX, &pointerY, &winX, &winY, &mask) != 0;
    XCloseDisplay(display);
    for (const structScreenInfo& info : screens) {
        LogScreen(info);
    }
    return true;
}

structScreenInfo PickStartScreen(const QList<structScreenInfo>& screens, bool pointerKnown, int pointerX, int pointerY)
{
    if (screens.isEmpty()) {
        return structScreenInfo();
    }
    if (pointerKnown) {
        for (const structScreenInfo& info : screens) {
            if (pointerX >= info.left && pointerX < info.right && pointerY >= info.top && pointerY < info.bottom) {
                qDebug() << "启动屏幕: 副屏" << info.index << "分辨率:" << info.width << "x" << info.height
                         << "DPI缩放:" << info.scale;
                return info;
            }
        }
    }
    for (const structScreenInfo& info : screens) {
        if (info.primary) {
            qDebug() << "启动屏幕: 主屏"
                     << "分辨率:" << info.width << "x" << info.height << "DPI缩放:" << info.scale;
            return info;
        }
    }
    return screens.first();
}

structScreenInfo GetStartScreenInfo(const QString& drmRoot)
{
    QList<structScreenInfo> screens;
    bool pointerKnown = false;
    int pointerX = 0;
    int pointerY = 0;
    if (EnumX11StartScreens(screens, pointerKnown, pointerX, pointerY)) {
        return PickStartScreen(screens, pointerKnown, pointerX, pointerY);
    }
    // No display: the connectors' preferred modes, without a pointer position.
    return PickStartScreen(EnumStartScreens(drmRoot), false, 0, 0);
}

QString countWinScaleFor(int screenWidth, int screenHeight, int availableWidth, int availableHeight)
{
    const int baseW = 1220;
    const int baseH = 820;
    qDebug() << "countWinScale"
             << " curScreenSize " << QSize(screenWidth, screenHeight);
    int fittedW = screenHeight * baseW / baseH;
    if (fittedW > screenWidth) {
        fittedW = screenWidth;
    }
    const float ratio = static_cast<float>(fittedW) / static_cast<float>(baseW);
    const float f = static_cast<float>(ratio * 0.7);
    double value = std::max(1.0, static_cast<double>(f));
    // A screen too small for the window at that scale: the scale goes down
    // until the whole window fits the room it has, but never below 1 (Qt 5
    // draws widgets wrongly below it; the window itself gives up height then).
    const int roomW = availableWidth > 0 ? availableWidth : screenWidth;
    const int roomH = availableHeight > 0 ? availableHeight : screenHeight;
    if (roomW > 0 && roomH > 0 && (baseW * value > roomW || baseH * value > roomH)) {
        const double fit = std::min(double(roomW) / baseW, double(roomH) / baseH);
        value = std::max(1.0, std::floor(fit * 1e5) / 1e5);
    }
    const QString text = QString::number(value, 'g', 6);
    qDebug() << "countWinScale" << value << " returnValue-- " << text;
    return text;
}

QString countWinScale()
{
    const structScreenInfo info = GetStartScreenInfo();
    return countWinScaleFor(info.width, info.height, info.availableWidth, info.availableHeight);
}

namespace {
// Whether English was asked for last and its file was damaged, so the
// program shows in Chinese: the English pictures go with the English texts only.
bool& englishFellBack()
{
    static bool fellBack = false;
    return fellBack;
}
} // namespace

int KgShownLanguage(int language)
{
    return language != enumLanguage_ZH_CN && englishFellBack() ? int(enumLanguage_ZH_CN) : language;
}

QString KgSkinDirName(int skin, int language)
{
    return QStringLiteral("skin_%1_%2")
        .arg(skin != 0 ? "black" : "white", KgShownLanguage(language) != 0 ? "en_us" : "zh_cn");
}

bool InitData_DeviceUUID()
{
    if (CIniAccess::GetDeviceUUID().empty()) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!CIniAccess::SetDeviceUUID(uuid.toStdString())) {
            WriteTraceLog("%s %d SetDeviceUUID failed", "InitData_DeviceUUID", __LINE__);
        }
    }
    return true;
}

namespace {

const structShippedTranslation* shippedTranslation(const QString& name)
{
    for (const structShippedTranslation* record = g_kgShippedTranslations; record->name != nullptr; ++record) {
        if (name == QLatin1String(record->name)) {
            return record;
        }
    }
    return nullptr;
}

// The bytes of a translation file of the program folder, when they are still
// what the build put there (size and SHA-256); false for any other file. Only
// a plain file is read (a link to one too: a program folder may be made of
// links; never a pipe or a device), and no more than its recorded size.
bool readShippedTranslation(const QString& name, QByteArray& bytes)
{
    const structShippedTranslation* record = shippedTranslation(name);
    if (record == nullptr) {
        return false;
    }
    std::string read;
    if (!kguserdirs::ReadPlainFile(
            QFile::encodeName(g_qstrCurrentPath + name).toStdString(), static_cast<size_t>(record->size), read, true)) {
        return false;
    }
    bytes = QByteArray::fromStdString(read);
    return bytes.size() == record->size
        && QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() == QByteArray(record->sha256);
}

// True when something stands at the name of a translation file (a link, a
// pipe or a folder too): not what the build put there unless it is checked.
bool translationPresent(const QString& name)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(g_qstrCurrentPath + name).constData(), &st) == 0;
}

// Shipped files that a catalogue of Qt ("translations/qt_en.qm") draws on:
// those of its folder for the same language ("translations/qtbase_en.qm").
QStringList companionsOf(const QString& name)
{
    QStringList companions;
    const int slash = name.lastIndexOf('/');
    const int underscore = name.indexOf('_', slash + 1);
    if (slash < 0 || underscore < 0) {
        return companions;
    }
    const QString folder = name.left(slash + 1);
    const QString language = name.mid(underscore);
    for (const structShippedTranslation* record = g_kgShippedTranslations; record->name != nullptr; ++record) {
        const QString other = QLatin1String(record->name);
        if (other != name && other.startsWith(folder) && other.mid(other.indexOf('_', slash + 1)) == language) {
            companions << other;
        }
    }
    return companions;
}

// The bytes each translator was loaded from: it reads them in place.
QHash<QTranslator*, QByteArray>& translatorBytes()
{
    static QHash<QTranslator*, QByteArray> bytes;
    return bytes;
}

// Loads name (and the files it draws on) into translator and installs it, only
// from checked bytes. Returns the names of the files that failed the check;
// then the translator is removed. A missing file leaves it as it was.
QStringList loadTranslator(QTranslator& translator, const QString& name)
{
    QStringList damaged;
    if (!translationPresent(name)) {
        return damaged;
    }
    QByteArray bytes;
    if (!readShippedTranslation(name, bytes)) {
        damaged << name;
    }
    for (const QString& companion : companionsOf(name)) {
        QByteArray checked;
        if (translationPresent(companion) && !readShippedTranslation(companion, checked)) {
            damaged << companion;
        }
    }
    const QString directory = QFileInfo(g_qstrCurrentPath + name).absolutePath();
    if (damaged.isEmpty()
        && translator.load(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), directory)) {
        translatorBytes()[&translator] = bytes; // after the load, which let go of the old ones
        QCoreApplication::installTranslator(&translator);
    } else {
        QCoreApplication::removeTranslator(&translator);
    }
    for (const QString& file : qAsConst(damaged)) {
        WriteTraceLog("translation file %s is damaged (not the size and SHA-256 it was built with); not used",
            (g_qstrCurrentPath + file).toUtf8().constData());
    }
    return damaged;
}

} // namespace

QString NoticeTitle()
{
    return g_enumLanguage == enumLanguage_EN_US ? QStringLiteral("Notice") : QStringLiteral("提示");
}

QString InstallTranslators(int language)
{
    struct structCatalogue {
        QTranslator& translator;
        QString name;
        QString damagedZh;
        QString damagedEn;
    };
    const auto appCatalogue = [](bool chinese) {
        return structCatalogue { g_QTranslatorApp, chinese ? "Language-ZH-CN.qm" : "Language-EN-US.qm",
            QStringLiteral("翻译文件 %1 已损坏，未被使用：程序的文字以其原文（中文）显示。重新安装程序即可修复。"),
            QStringLiteral("The translation file %1 is damaged and was not used: the program is shown in Chinese, "
                           "the language its texts were written in. Reinstalling the program repairs it.") };
    };
    const auto qtCatalogue = [](bool chinese) {
        return structCatalogue { g_QTranslatorQt, chinese ? "translations/qt_zh_CN.qm" : "translations/qt_en.qm",
            QStringLiteral("翻译文件 %1 已损坏，未被使用：Qt 的标准文字（例如文件对话框中的文字）以英文显示。"
                           "重新安装程序即可修复。"),
            QStringLiteral("The translation file %1 is damaged and was not used: Qt's standard texts (such as those "
                           "of file dialogs) are shown in English. Reinstalling the program repairs it.") };
    };
    // The notices are in the language the user chose, which they read.
    const bool toldInEnglish = language == enumLanguage_EN_US;
    QStringList notices;
    const auto load = [&](const structCatalogue& catalogue) {
        const QStringList damaged = loadTranslator(catalogue.translator, catalogue.name);
        if (!damaged.isEmpty()) {
            notices
                << (toldInEnglish ? catalogue.damagedEn : catalogue.damagedZh).arg(damaged.join(QStringLiteral(", ")));
            WriteTraceLog("%s", notices.last().toUtf8().constData());
        }
        return damaged.isEmpty();
    };
    // Without its English file the program's texts are Chinese, so the whole
    // window is: its Chinese file, Qt's Chinese texts and the pictures of the
    // Chinese folders (KgSkinDirName()). The user's choice stays as it was.
    bool chinese = language == enumLanguage_ZH_CN;
    englishFellBack() = false;
    if (!load(appCatalogue(chinese)) && !chinese) {
        chinese = true;
        englishFellBack() = true;
        load(appCatalogue(chinese));
    }
    load(qtCatalogue(chinese));
    return notices.join(QStringLiteral("\n\n"));
}

QString InitData_Translator()
{
    g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
    return InstallTranslators(g_enumLanguage);
}

bool InitData_Skin()
{
    CTraceScope scope("InitData_Skin");
    g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
    const QString path = QStringLiteral(":/Pictures/%1/Global.qss").arg(KgSkinDirName(g_enumSkin, g_enumLanguage));
    QString sheet;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        sheet = QString::fromUtf8(file.readAll());
        file.close();
    }
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(sheet);
    }
    WriteTraceLog("%s", path.toUtf8().constData());
    return true;
}
