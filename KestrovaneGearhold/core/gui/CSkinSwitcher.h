// Switches the skin of the running application: installs the application style
// sheet of the chosen skin folder (which carries every window's own rules,
// scoped to the window) and tells every skinned window to reload its picture.
#pragma once

#include "Globals.h"

#include <QObject>
#include <QString>

class CSkinSwitcher : public QObject {
    Q_OBJECT
public:
    // The one instance, created on first use (thread-safe) and never destroyed.
    static CSkinSwitcher* GetInstance();
    // Folder of the resource tree for a (skin, language) pair, e.g. "skin_black_zh_cn".
    static QString GetSkinDirName(int skin, int language);
    // Applies "Global.qss" of the folder and broadcasts signal_SwitchSkin.
    static bool SwitchSkinS(enumSkin skin, enumLanguage language);

    bool SwitchSkin(enumSkin skin, enumLanguage language);

    // Installs "Global.qss" of the folder when the application has no sheet
    // yet (a window polished before start-up or a switch installed one).
    static void EnsureApplicationSheet(enumSkin skin, enumLanguage language);

    // Whole text of a resource file, empty when it is missing.
    static QString ReadResourceText(const QString& path);

signals:
    void signal_SwitchSkin(enumSkin skin, enumLanguage language);

private:
    CSkinSwitcher();
};
