#include "ModalSeam.h"

#include "formOverlay.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>

namespace {
struct Handlers {
    CModalSeam::MsgBoxHandler msgBox;
    CModalSeam::ToastHandler toast;
    CModalSeam::InputBoxHandler inputBox;
    CModalSeam::ExecHandler exec;
    CModalSeam::FileDialogHandler fileDialog;
};
// GUI thread only; never destroyed so that nothing runs at static destruction.
Handlers& H()
{
    static Handlers* h = new Handlers;
    return *h;
}
} // namespace

void CModalSeam::SetMsgBoxHandler(MsgBoxHandler handler)
{
    H().msgBox = std::move(handler);
}
void CModalSeam::SetToastHandler(ToastHandler handler)
{
    H().toast = std::move(handler);
}
void CModalSeam::SetInputBoxHandler(InputBoxHandler handler)
{
    H().inputBox = std::move(handler);
}
void CModalSeam::SetExecHandler(ExecHandler handler)
{
    H().exec = std::move(handler);
}
void CModalSeam::SetFileDialogHandler(FileDialogHandler handler)
{
    H().fileDialog = std::move(handler);
}
void CModalSeam::Reset()
{
    H() = Handlers();
}

const CModalSeam::MsgBoxHandler& CModalSeam::MsgBox()
{
    return H().msgBox;
}
const CModalSeam::ToastHandler& CModalSeam::Toast()
{
    return H().toast;
}
const CModalSeam::InputBoxHandler& CModalSeam::InputBox()
{
    return H().inputBox;
}
const CModalSeam::ExecHandler& CModalSeam::Exec()
{
    return H().exec;
}

int CModalSeam::ExecWithOverlay(QDialog* dialog, QWidget* parent)
{
    if (H().exec) {
        return H().exec(dialog, parent);
    }
    QPointer<formOverlay> overlay;
    if (parent) {
        overlay = new formOverlay(parent);
        overlay->show();
    }
    const int result = dialog->exec();
    delete overlay.data();
    return result;
}

QString CModalSeam::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (H().fileDialog) {
        return H().fileDialog(structFileDialogRequest { parent, caption, dir, filter, false });
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString CModalSeam::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (H().fileDialog) {
        return H().fileDialog(structFileDialogRequest { parent, caption, dir, filter, true });
    }
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}
