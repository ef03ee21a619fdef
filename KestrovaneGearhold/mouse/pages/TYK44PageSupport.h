// Small helpers the mouse pages share: the main window as dialog parent, and
// sending a vendor frame through the access centre.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace Tyk44Pages {

// The main window from the application property "pQWidget_MainWindow" (null
// while none exists).
QWidget* MainWindow();
// Queues the frame for the current mouse; returns the mission id (empty when
// the frame is empty and nothing was queued).
QString Send(const std::vector<uint8_t>& frame);
// Toast of the mouse pages: no icon, 1500 ms, over the main window.
void Toast(const QString& text);

} // namespace Tyk44Pages

// The mouse shell colour the device views draw: 0 black, 1 white (GUI thread).
extern int g_iTyk44SkinIndex;
// Reads the shell colour from the main ini key (0 when empty or not a number).
int ReadTyk44SkinIndex();
