// Turns every key press and mouse button press anywhere on the desktop into one
// signal, without taking the input away from other programs. Under X11 it
// listens to XInput2 raw events on its own display connection; without a
// display it reads the evdev input devices. It never grabs a device, and an
// idle monitor only waits on its file descriptors (no polling).
#pragma once

#include <QObject>
#include <QString>

class CKeyMouseMonitor : public QObject {
    Q_OBJECT
public:
    enum Backend {
        Backend_None = 0,
        Backend_X11 = 1,
        Backend_Evdev = 2,
    };

    // evdevFolder: where the evdev event devices are looked for when there is
    // no X display.
    explicit CKeyMouseMonitor(QObject* parent = nullptr, QString evdevFolder = QStringLiteral("/dev/input"));
    ~CKeyMouseMonitor() override;

    // Starts listening unless it already does; a start that found nothing to
    // listen to leaves the monitor stopped, so the next start tries again.
    void StartMonitor();
    void StopMonitor();

    // The backend listening now (Backend_None when stopped).
    static Backend CurrentBackend();
    // The instance the presses are reported on (the one made last, until it is
    // destroyed).
    static CKeyMouseMonitor* CurrentInstance();

    // Whether an XInput2 raw event of this type and detail is a press that counts:
    // any key press, mouse buttons 1 to 3 and the side buttons 8 and 9 (4 to 7
    // are wheel steps).
    static bool IsRawPress(int xiEventType, int detail);
    // Whether an evdev event is a key or button press (auto-repeats included);
    // releases, moves and wheel steps are not.
    static bool IsEvdevPress(int type, int code, int value);

signals:
    void signalKeyMousePress();

private:
    static void NotifyPress();

    QString m_evdevFolder;
};
