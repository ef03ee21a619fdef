#include "ModalSeam.h"

#include "formOverlay.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>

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
        // Up on screen as exec would put it, so the handler meets the dialog
        // a person would; put away afterwards as done() would.
        const CModalSeam::ExecHandler handler = H().exec;
        dialog->show();
        const int result = handler(dialog, parent);
        dialog->hide();
        return result;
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

namespace {
// The skins' style sheets are made for the program's own pages (light text on
// dark panels and the like) and reach every child widget, a file dialog too.
// A dialog's own style sheet wins over inherited ones, so this one gives Qt's
// file dialog the same plain, readable look in both skins. The desktop's own
// dialog (platform theme or portal), used whenever there is one, is not
// touched by style sheets at all.
const char* const kReadableFileDialog = R"(
QFileDialog, QFileDialog QWidget {
    color: #1e1e1e; background-color: #f3f3f3; border-image: none; background-image: none;
    font-size: 13px; selection-color: #ffffff; selection-background-color: #2f6fd6;
}
QFileDialog QAbstractItemView, QFileDialog QLineEdit, QFileDialog QComboBox {
    background-color: #ffffff; border: 1px solid #a0a0a0;
}
QFileDialog QHeaderView::section { background-color: #e4e4e4; border: none; padding: 2px 4px; }
QFileDialog QPushButton { background-color: #e4e4e4; border: 1px solid #8c8c8c; padding: 3px 14px; min-width: 60px; }
QFileDialog QPushButton:hover, QFileDialog QToolButton:hover { background-color: #d6e4fa; }
QFileDialog QPushButton:disabled { color: #8c8c8c; }
QFileDialog QToolButton { border: none; padding: 2px; }
)";

// Qt's own file dialog gives its list's columns fixed widths and keeps its
// size: names, types and dates get cut. Once a folder is read, every column
// takes the width of its heading and entries, and the dialog widens (within
// its screen) until they all show.
void FitColumnsToTheirTexts(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>();
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (list == nullptr || model == nullptr) {
        return; // the desktop's own dialog
    }
    QObject::connect(model, &QFileSystemModel::directoryLoaded, list, [list, &dialog] {
        for (int column = 0; column < list->header()->count(); ++column) {
            list->resizeColumnToContents(column);
        }
        const int missing = list->header()->length() - list->viewport()->width();
        const QScreen* screen = dialog.screen();
        if (missing > 0 && screen != nullptr) {
            dialog.resize(std::min(dialog.width() + missing, screen->availableGeometry().width()), dialog.height());
        }
    });
}

QString RunFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter, bool save)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setObjectName(QStringLiteral("KgFileDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setStyleSheet(QString::fromLatin1(kReadableFileDialog));
    FitColumnsToTheirTexts(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}
} // namespace

QString CModalSeam::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (H().fileDialog) {
        return H().fileDialog(structFileDialogRequest { parent, caption, dir, filter, false });
    }
    return RunFileDialog(parent, caption, dir, filter, false);
}

QString CModalSeam::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (H().fileDialog) {
        return H().fileDialog(structFileDialogRequest { parent, caption, dir, filter, true });
    }
    return RunFileDialog(parent, caption, dir, filter, true);
}

namespace {
// The user's folder of that kind where it exists, else the home folder.
QString UserFolderOrHome(QStandardPaths::StandardLocation kind)
{
    const QString folder = QStandardPaths::writableLocation(kind);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}
} // namespace

QString CModalSeam::PicturesFolder()
{
    return UserFolderOrHome(QStandardPaths::PicturesLocation);
}

QString CModalSeam::DocumentsFolder()
{
    return UserFolderOrHome(QStandardPaths::DocumentsLocation);
}

QString CModalSeam::ProgramsFolder()
{
    return QFileInfo(QStringLiteral("/usr/bin")).isDir() ? QStringLiteral("/usr/bin") : QDir::homePath();
}
