// What each translation file the build puts in the program folder must be:
// its size and SHA-256, taken when it was built. Qt's translation loader takes
// any bytes and can crash later on a damaged file, so a file is checked
// against this before it is loaded.
#pragma once

struct structShippedTranslation {
    const char* name; // relative to the program folder: "Language-EN-US.qm", "translations/qt_en.qm"
    long long size;
    const char* sha256; // lower-case hexadecimal
};

// Every translation file of the build; the entry after the last has no name.
extern const structShippedTranslation g_kgShippedTranslations[];
