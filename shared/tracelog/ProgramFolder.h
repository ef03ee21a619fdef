// The folder the libraries loaded by name come from.
#pragma once

#include <QString>

// folder, or the program folder when folder is empty; always ends in '/'.
QString LibraryFolderOrProgramFolder(const QString& folder);
