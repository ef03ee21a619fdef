// Where downloads land: the program's folder in the user's cache folder,
// "$XDG_CACHE_HOME/KestrovaneGearhold/" ("~/.cache/KestrovaneGearhold/" when
// XDG_CACHE_HOME is not an absolute path). Every download is stored there
// under a name of our own: nothing a server sends picks the folder or the
// name (at most a short extension of letters and digits is kept). Each kind of
// download (enumDownloadKind, WebService.h) has a size cap and a time limit.
#pragma once

#include "WebService.h"

#include <QString>

#include <string>

class CDownloadCache {
public:
    // The folder, with a trailing "/"; empty when no home folder is known.
    static QString Folder();
    // Creates the folder (and missing levels above it) with mode 0700 and
    // checks that it is a folder of this user and not a link; false with the
    // reason otherwise.
    static bool Prepare(QString& error);
    // Folder() + name.
    static QString PathOf(const QString& name);
    // stem, plus the extension of the address's last path segment when that
    // extension is 1 to 8 letters or digits ("KG-Setup" and ".../x.deb?a=1"
    // give "KG-Setup.deb"); the stem alone otherwise.
    static QString NameWithExtension(const QString& stem, const std::string& address);
    // True when path names a file directly inside Folder() (not "." or "..").
    static bool Holds(const QString& path);
    // Largest file of the kind, in bytes: version file 1 MiB, installer
    // 512 MiB, firmware image 64 MiB, tool package 128 MiB.
    static long long SizeCap(enumDownloadKind kind);
    // The user's text for a firmware image download that was stopped (TooLarge,
    // NoSpace or TooSlow), in the current language; empty for any other result.
    static QString FirmwareStoppedText(enumDownloadToFileResult result);
};
