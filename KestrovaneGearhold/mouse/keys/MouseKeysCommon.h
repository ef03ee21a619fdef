// Small helpers shared by the key and macro pages.
#pragma once

#include <QApplication>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace MouseKeys {

// The main window, the parent of every dialog and toast of these pages.
inline QWidget* MainWindow()
{
    bool ok = false;
    const qlonglong address = qApp ? qApp->property("pQWidget_MainWindow").toLongLong(&ok) : 0;
    return ok ? reinterpret_cast<QWidget*>(static_cast<quintptr>(address)) : nullptr;
}

template <class W> W* Named(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

// A time of a macro step or of the loop, in milliseconds as the user set it.
inline QString Milliseconds(int ms)
{
    return QString("%1MS").arg(ms);
}

// Style of a key button: filled when it holds keys, plain when it waits for them.
inline QString FilledKeyStyle(const QString& skinDir)
{
    return QString("border-image: url(:/Pictures/%1/bg.btn100.png);color: white;").arg(skinDir);
}
inline QString EmptyKeyStyle(const QString& skinDir)
{
    return QString("border-image: url(:/Pictures/%1/bg.btn099.png);color: black;").arg(skinDir);
}

// Widths of the macro editor's step columns, shared by its header row and its
// step rows so that every box sits under its heading: number, keys, duration,
// interval; the operation column takes the rest of the row.
constexpr int kMacroStepColumns[] = { 70, 264, 150, 150 };
constexpr int kMacroStepRowWidth = 746;

} // namespace MouseKeys
