// The main window's Bluetooth wiring: the BLE link (a child of the window,
// started at once), the processing dialog (the window's child, created when
// the window has none) whose cancel gives the connection attempt up, and the
// Bluetooth guide behind the home page's "add a Bluetooth device".
#pragma once

class CQlc31BleLink;
class dialogMain;

// Right after the window is built; the link goes with the window.
CQlc31BleLink* AttachQlc31BleLink(dialogMain* window, int activeDisconnStopMs = 1000);
