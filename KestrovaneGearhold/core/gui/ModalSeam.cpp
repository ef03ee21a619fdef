#include "ModalSeam.h"

#include "formOverlay.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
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

// Qt's own file dialog gives its list's columns and its side bar fixed widths
// and keeps its size: names, types, dates and places get cut. Every column
// takes the width its heading and all its entries need in the font in use,
// each time entries arrive or change (the details of a folder's files come
// after the folder itself), the side bar the width of its places, and the
// dialog widens (within its screen) until they all show.
int WidestOfColumn(const QTreeView* list, int column)
{
    const QAbstractItemModel* model = list->model();
    const QModelIndex root = list->rootIndex();
    // The options the view draws its items with (its font, style and icon size).
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.widget = list;
    option.font = list->font();
    option.fontMetrics = list->fontMetrics();
    const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    option.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(icon, icon);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = list->textElideMode();
    int widest = list->header()->sectionSizeHint(column);
    const int indent = column == 0 ? list->indentation() * (list->rootIsDecorated() ? 1 : 0) : 0;
    for (int row = 0, rows = model->rowCount(root); row < rows; ++row) {
        const QModelIndex index = model->index(row, column, root);
        if (!list->isRowHidden(row, root)) {
            widest = std::max(widest, list->itemDelegate(index)->sizeHint(option, index).width() + indent);
        }
    }
    return widest;
}

// Starts the fit again when a watched view's font or style changes.
class RefitOnFontChange : public QObject {
public:
    explicit RefitOnFontChange(QTimer* fit)
        : QObject(fit)
        , m_fit(fit)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_fit->start();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer* m_fit;
};

// Moves the dialog (its frame) so that its centre is `centre`, as far as the
// available area of its screen allows.
void CentreAt(QDialog& dialog, QPoint centre)
{
    QRect frame(QPoint(0, 0), dialog.frameGeometry().size());
    frame.moveCenter(centre);
    if (const QScreen* screen = dialog.screen()) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
    dialog.move(frame.topLeft());
}

// The centre of the window the dialog opened over (of its screen without one).
QPoint CentreOfItsWindow(const QDialog& dialog)
{
    if (const QWidget* parent = dialog.parentWidget()) {
        return parent->window()->frameGeometry().center();
    }
    const QScreen* screen = dialog.screen();
    return screen != nullptr ? screen->availableGeometry().center() : dialog.frameGeometry().center();
}

void FitColumnsToTheirTexts(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>();
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (list == nullptr || model == nullptr) {
        return; // the desktop's own dialog
    }
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* fit = new QTimer(&dialog);
    fit->setSingleShot(true);
    fit->setInterval(0);
    // The dialog opens centred on the window it opened over, once it is up
    // (wherever it was first put), and widens about its centre.
    QObject::connect(fit, &QTimer::timeout, list, [list, sidebar, splitter, fit, &dialog, placed = false]() mutable {
        for (int column = 0; column < list->header()->count(); ++column) {
            if (!list->isColumnHidden(column)) {
                list->setColumnWidth(column, std::max(list->columnWidth(column), WidestOfColumn(list, column)));
            }
        }
        int grow = std::max(0, list->header()->length() - list->viewport()->width());
        if (sidebar != nullptr && splitter != nullptr) {
            // The side bar keeps the width of its widest place; the dialog
            // widens by what it takes more.
            const QScrollBar* bar = sidebar->verticalScrollBar();
            const int needed = static_cast<QAbstractItemView*>(sidebar)->sizeHintForColumn(0)
                + 2 * sidebar->frameWidth() + (bar->isVisible() ? bar->width() : 0);
            grow += std::max(0, needed - sidebar->width());
            sidebar->setMinimumWidth(std::max(sidebar->minimumWidth(), needed));
        }
        const QScreen* screen = dialog.screen();
        const int width
            = screen == nullptr ? dialog.width() : std::min(dialog.width() + grow, screen->availableGeometry().width());
        const QPoint centre = dialog.frameGeometry().center();
        const bool widen = width > dialog.width();
        if (widen) {
            dialog.resize(width, dialog.height());
            fit->start(); // once the panes have their new widths, what is still missing
        }
        if (dialog.isVisible() && (widen || !placed)) {
            CentreAt(dialog, placed ? centre : CentreOfItsWindow(dialog));
            placed = true;
        }
    });
    const auto later = [fit] { fit->start(); };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, fit, later);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, fit, later);
    QObject::connect(model, &QAbstractItemModel::dataChanged, fit, later);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, fit, later);
    QObject::connect(model, &QAbstractItemModel::modelReset, fit, later);
    if (sidebar != nullptr && sidebar->model() != nullptr) {
        QObject::connect(sidebar->model(), &QAbstractItemModel::rowsInserted, fit, later);
        QObject::connect(sidebar->model(), &QAbstractItemModel::dataChanged, fit, later);
    }
    auto* refit = new RefitOnFontChange(fit);
    list->installEventFilter(refit);
    if (sidebar != nullptr) {
        sidebar->installEventFilter(refit);
    }
    fit->start();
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
