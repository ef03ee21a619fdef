/*
 * Turns a possibly empty folder name into a prefix that a file name can follow directly.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>

QString LibraryFolderOrProgramFolder(const QString& folder)
{
    QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    if (!dir.endsWith('/')) {
        dir += '/';
    }
    return dir;
}
