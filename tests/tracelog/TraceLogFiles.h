// The trace log as written: what the logging library still holds is written
// out, then every data file of the log folder is read, in name order.
#pragma once

#include "TraceLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

inline QByteArray FlushedTraceLogText(const QString& folder)
{
    FlushTraceLog();
    QByteArray text;
    for (const QFileInfo& fi : QDir(folder).entryInfoList({ "*.data" }, QDir::Files, QDir::Name)) {
        QFile f(fi.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) {
            text += f.readAll();
        }
    }
    return text;
}
