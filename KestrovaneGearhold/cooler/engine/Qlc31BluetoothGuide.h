// The Bluetooth guide of the main window ("add a Bluetooth device" on the home
// page): tells the user the cooler is connected already, or sends them to the
// desktop's Bluetooth settings once the cooler's firmware can pair, or asks
// for a first wired connection and a firmware update.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The lowest cooler firmware that pairs over Bluetooth.
constexpr const char* kQlc31BluetoothFirmware = "3.0.2.0";

// What the guide did: 0 told the cooler is connected, 1 opened the Bluetooth
// settings (or tried to), 2 asked for a wired connection first.
int Qlc31BluetoothGuide(QWidget* parent, int connType);

// The desktop's Bluetooth settings as a program and its arguments: the main
// ini key "BluetoothSettingsCommand" when set (split like a command line, run
// without a shell), else the first of the known desktop settings programs
// found on PATH, else xdg-open. Empty when nothing can be run.
QStringList Qlc31BluetoothSettingsCommand();
