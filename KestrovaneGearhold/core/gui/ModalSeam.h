// One replaceable seam for the modal entries (message box, toast, input box,
// dialogs run over an overlay, file choice). The program leaves it empty and
// the real dialogs run; a test installs handlers that answer at once, so pages
// can be driven without blocking in a nested event loop.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

struct structMsgBoxRequest {
    QWidget* parent = nullptr;
    QString content;
    QString title;
    int buttonMode = 0;
    int iconKind = 4;
    QString key;
    int defaultResult = -100;
    int width = 0;
    int height = 0;
};

struct structToastRequest {
    QWidget* parent = nullptr;
    QString text;
    int iconKind = 4;
    int delayMs = 1500;
};

struct structInputBoxRequest {
    QWidget* parent = nullptr;
    QString prompt;
    QString title;
    QString defaultText;
    int iconKind = 4;
    int echoMode = 0;
    int width = 0;
    int height = 0;
};

struct structFileDialogRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString directory;
    QString filter;
    bool save = false;
};

class CModalSeam {
public:
    using MsgBoxHandler = std::function<int(const structMsgBoxRequest&)>;
    using ToastHandler = std::function<void(const structToastRequest&)>;
    using InputBoxHandler = std::function<QString(const structInputBoxRequest&)>;
    // Gets the dialog ready to run (it may click its buttons) and returns the
    // result `exec` would have given.
    using ExecHandler = std::function<int(QDialog* dialog, QWidget* parent)>;
    using FileDialogHandler = std::function<QString(const structFileDialogRequest&)>;

    static void SetMsgBoxHandler(MsgBoxHandler handler);
    static void SetToastHandler(ToastHandler handler);
    static void SetInputBoxHandler(InputBoxHandler handler);
    static void SetExecHandler(ExecHandler handler);
    static void SetFileDialogHandler(FileDialogHandler handler);
    static void Reset(); // back to the real dialogs

    static const MsgBoxHandler& MsgBox();
    static const ToastHandler& Toast();
    static const InputBoxHandler& InputBox();
    static const ExecHandler& Exec();

    // Runs `dialog` modally over a formOverlay covering `parent` (when given),
    // removes the overlay afterwards and returns the result of exec.
    static int ExecWithOverlay(QDialog* dialog, QWidget* parent);
    // File name chosen by the user (empty when cancelled).
    static QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    static QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    // Start folders of the file choices: the user's pictures or documents
    // folder (home when there is none) and the folder of installed programs.
    static QString PicturesFolder();
    static QString DocumentsFolder();
    static QString ProgramsFolder();
};

// Installs nothing itself; resets the seam when it goes out of scope (tests).
class CModalSeamScope {
public:
    CModalSeamScope() = default;
    ~CModalSeamScope() { CModalSeam::Reset(); }
    CModalSeamScope(const CModalSeamScope&) = delete;
    CModalSeamScope& operator=(const CModalSeamScope&) = delete;
};
