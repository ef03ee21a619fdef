// Process-wide relay of the cooler link requests made by pages (the device
// card's disconnect) to the main window's cooler wiring, which may be attached
// after the pages exist.
#pragma once

#include <QObject>

class CQlc31LinkRequests : public QObject {
    Q_OBJECT
public:
    // The one instance (GUI thread), created on first use and never destroyed.
    static CQlc31LinkRequests* Instance();

signals:
    // The user confirmed dropping the Bluetooth link.
    void signalBluetoothActivelyDisconn();

private:
    CQlc31LinkRequests() = default;
};
