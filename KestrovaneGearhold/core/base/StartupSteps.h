// Steps of the program's start-up that are shared with its tests.
#pragma once

#include <QList>
#include <QString>

struct structScreenInfo {
    int index = 0;
    int left = 0;
    int top = 0;
    int right = 1920;
    int bottom = 1080;
    int width = 1920;
    int height = 1080;
    int dpiX = 96;
    int dpiY = 96;
    double scale = 1.0;
    bool primary = false;
    // The part of the monitor that windows may use (without the desktop's
    // panels); 0 when unknown: the whole monitor.
    int availableWidth = 0;
    int availableHeight = 0;
};

// Monitors of the X server that DISPLAY names (XRandR monitors, the root
// window when the server lists none) and the pointer position, asked before
// any Qt object exists; false when no display can be opened. dpiX and dpiY
// come from the server's "Xft.dpi" resource when it is set, the available
// area from the desktop's work area ("_NET_WORKAREA") when it names one.
bool EnumX11StartScreens(QList<structScreenInfo>& screens, bool& pointerKnown, int& pointerX, int& pointerY);
// Connected monitors as the kernel's display connectors report them (their
// preferred mode), for a start without a display. drmRoot is the folder of the
// connectors (/sys/class/drm).
QList<structScreenInfo> EnumStartScreens(const QString& drmRoot = QStringLiteral("/sys/class/drm"));
// The monitor under the pointer (when its position is known), else the first
// primary one, else the first one; the default record (1920 x 1080) for none.
structScreenInfo PickStartScreen(const QList<structScreenInfo>& screens, bool pointerKnown, int pointerX, int pointerY);
// The screen the program starts on: from the X server when there is one,
// else from the display connectors.
structScreenInfo GetStartScreenInfo(const QString& drmRoot = QStringLiteral("/sys/class/drm"));

// Scale text for "QT_SCALE_FACTOR": the base size 1220 x 820 fitted into the
// screen, 70 % of the fitted width ratio, at least 1; where the window at that
// scale does not fit the available area, the largest scale at which it does,
// but at least 1 (a smaller screen is met by a smaller window). An available
// size of 0 is the whole screen.
QString countWinScale();
QString countWinScaleFor(int screenWidth, int screenHeight, int availableWidth = 0, int availableHeight = 0);

// Folder of the resource tree that holds the images and style sheets of a skin
// and language: "skin_<black|white>_<zh_cn|en_us>", of the language shown
// (KgShownLanguage()).
QString KgSkinDirName(int skin, int language);
// The language the program is shown in when `language` is chosen: Chinese
// when English was chosen but its translation file is damaged
// (InstallTranslators()), so pictures and texts stay in one language.
int KgShownLanguage(int language);

// Keeps a 36-character device UUID in the main ini file (created once).
bool InitData_DeviceUUID();
// Loads the translators of a language (0 Chinese, any other English) from the
// program folder g_qstrCurrentPath: "translations/qt_zh_CN.qm" or
// "translations/qt_en.qm" (with the files of Qt's it draws on) into
// g_QTranslatorQt, "Language-ZH-CN.qm" or "Language-EN-US.qm" into
// g_QTranslatorApp, and installs each. A file is used only while it has the
// size and SHA-256 the build recorded (KgTranslationSums.h), and is loaded
// from the bytes that were checked; a damaged one is not used: its translator
// is removed, so its texts show in the language they were written in, and the
// trace log and the returned text (in the language asked for) say so. A
// missing file leaves its translator as it was. Empty when nothing was damaged.
// When the English file is damaged the Chinese files are installed in its
// place, and the pictures follow (KgShownLanguage()).
QString InstallTranslators(int language);
// Sets g_enumLanguage from "LangCfg.ini" and installs the translators of that
// language (InstallTranslators()); returns what the user must be told (empty:
// nothing).
QString InitData_Translator();
// Title of a notice for the user in the language g_enumLanguage.
QString NoticeTitle();
// Sets g_enumSkin from the configuration dictionary and applies the skin's
// global style sheet (empty when the skin has none).
bool InitData_Skin();
