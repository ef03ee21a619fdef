// The cooler firmware's version file from the update host: the keys of its
// [VersionInfo] section and the update notes between their markers. Pure and
// bounded: outside bytes in, texts out.
#pragma once

#include <QByteArray>
#include <QString>

struct structQlc31FirmwareVersionFile {
    QString lastVersion; // LastVersion
    QString userMinVersion; // UserMinVersion (empty: none)
    QString lastVersionUrl; // LastVersionURL
    QString lastVersionMd5; // LastVersionMD5
    QString notes; // [LastVersionUpdateInfo] ... [LastVersionUpdateInfoEnd]
    QString notesZhCn;
    QString notesEnUs;
};

namespace Qlc31FirmwareVersionFile {
constexpr int kMaxBytes = 256 * 1024; // a longer file is read up to here
structQlc31FirmwareVersionFile Parse(const QByteArray& text);
// The notes for a language (English: the en-us text, else the zh-cn text),
// the general text when that one is empty.
QString Notes(const structQlc31FirmwareVersionFile& file, bool english);
// 1 when `candidate` (three dotted numbers) is newer than `current`, 0 when
// equal, -1 when older, -100 when either is not three dotted numbers.
int Compare(const QString& candidate, const QString& current);
} // namespace Qlc31FirmwareVersionFile
