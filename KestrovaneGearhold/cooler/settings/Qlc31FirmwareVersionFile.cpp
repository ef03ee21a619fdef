/*
 * Reads a firmware version file from raw bytes and compares version numbers. Parse collects the
 * keys of the VersionInfo section line by line, then cuts the release notes out of the whole text
 * by their start and end markers; Notes picks the language and Compare orders two versions.
 */
#include "Qlc31FirmwareVersionFile.h"

#include <QList>

namespace Qlc31FirmwareVersionFile {

namespace {
// Gives an empty string without the start marker, and everything up to the end of the text when
// the end marker is missing.
QString between(const QByteArray& text, const QByteArray& start, const QByteArray& end)
{
    const int from = text.indexOf(start);
    if (from < 0) {
        return QString();
    }
    const int begin = from + start.size();
    const int stop = text.indexOf(end, begin);
    return QString::fromUtf8(text.mid(begin, stop < 0 ? -1 : stop - begin)).trimmed();
}

// Accepts exactly three non-negative numbers, so 1.2 and 1.2.x both fail.
bool parseVersion(const QString& text, QList<int>& parts)
{
    const QStringList fields = text.trimmed().split('.');
    if (fields.size() != 3) {
        return false;
    }
    for (const QString& field : fields) {
        bool ok = false;
        const int value = field.toInt(&ok);
        if (!ok || value < 0 || field.isEmpty()) {
            return false;
        }
        parts.append(value);
    }
    return true;
}
} // namespace

structQlc31FirmwareVersionFile Parse(const QByteArray& input)
{
    structQlc31FirmwareVersionFile file;
    QByteArray body = input.left(kMaxBytes);
    // Drops a UTF-8 byte order mark, which would otherwise keep a header on the first line from
    // being recognised.
    if (body.startsWith("\xEF\xBB\xBF")) {
        body.remove(0, 3);
    }
    bool inSection = false;
    // The first occurrence of a key wins; repeats are ignored.
    bool seen[4] = { false, false, false, false };
    QString* const fields[] = { &file.lastVersion, &file.userMinVersion, &file.lastVersionUrl, &file.lastVersionMd5 };
    const char* const keys[] = { "LastVersion", "UserMinVersion", "LastVersionURL", "LastVersionMD5" };
    for (const QByteArray& raw : body.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            // Any other bracketed line, such as a notes marker, ends the section.
            inSection = line.mid(1, line.size() - 2).trimmed() == "VersionInfo";
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inSection || eq <= 0) {
            continue;
        }
        const QByteArray key = line.left(eq).trimmed();
        for (int i = 0; i < 4; ++i) {
            if (!seen[i] && key == keys[i]) {
                seen[i] = true;
                *fields[i] = QString::fromUtf8(line.mid(eq + 1).trimmed());
            }
        }
    }
    file.notes = between(body, "[LastVersionUpdateInfo]", "[LastVersionUpdateInfoEnd]");
    file.notesZhCn = between(body, "[LastVersionUpdateInfo_zh-cn]", "[LastVersionUpdateInfoEnd_zh-cn]");
    file.notesEnUs = between(body, "[LastVersionUpdateInfo_en-us]", "[LastVersionUpdateInfoEnd_en-us]");
    return file;
}

QString Notes(const structQlc31FirmwareVersionFile& file, bool english)
{
    const QString chosen = english ? file.notesEnUs : file.notesZhCn;
    // Falls back to the general notes when the chosen language has none.
    return chosen.isEmpty() ? file.notes : chosen;
}

// Compares as numbers, so 1.10.0 is newer than 1.9.3. Returns -100 if either version is malformed,
// so callers must not read every negative result as older.
int Compare(const QString& candidate, const QString& current)
{
    QList<int> a;
    QList<int> b;
    if (!parseVersion(candidate, a) || !parseVersion(current, b)) {
        return -100;
    }
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i]) {
            return a[i] > b[i] ? 1 : -1;
        }
    }
    return 0;
}

} // namespace Qlc31FirmwareVersionFile
