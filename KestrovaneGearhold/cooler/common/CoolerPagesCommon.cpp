/*
 * Gives the cooler pages common lookups, prompts and layout beginnings. The window for prompts is
 * found through an application property at the moment of each call, so a toast without a parent
 * and the question depend on that property being set by then. The two layout builders parent their
 * labels to the widget passed in, hand them back through references, and return the column still
 * open so the caller appends its own rows below.
 */
#include "CoolerPagesCommon.h"

#include "IniAccess.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace CoolerPages {

QWidget* MainWindow()
{
    if (qApp == nullptr) {
        return nullptr;
    }
    bool ok = false;
    // The pointer travels as an integer: a missing property or text that isn't a number leaves ok
    // false, and that gives null just as a stored 0 does.
    const qlonglong address = qApp->property("pQWidget_MainWindow").toLongLong(&ok);
    return ok && address != 0 ? reinterpret_cast<QWidget*>(static_cast<quintptr>(address)) : nullptr;
}

void Toast(const QString& text, QWidget* parent)
{
    dialogToast::ShowToast(parent != nullptr ? parent : MainWindow(), text, 4, 1500);
}

bool AskYesNo(const QString& content, const QString& title)
{
    return dialogMsgBox::MsgBox(MainWindow(), content, title, 1, 4, QString(), -100, 0, 0) == enumMsgBoxButton_Yes;
}

int IniNumber(const char* key, int fallback)
{
    const QString text = CIniAccess::GetValue(key);
    bool ok = false;
    // The whole trimmed text must be an integer: " 42 " gives 42, while "42%" and "4.5" give the
    // fallback.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QVBoxLayout* BuildFunctionPageHeading(QWidget* page, FunctionPageHeading& heading)
{
    // Constructing the layout with page installs it, so page must not have a layout yet.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new QHBoxLayout;
    heading.name = new QLabel(page);
    heading.name->setObjectName("labelFunctionName");
    heading.lowPowerIcon = new QLabel(page);
    heading.lowPowerIcon->setObjectName("iconLowPower");
    heading.lowPowerIcon->setMinimumSize(16, 16);
    heading.lowPowerHint = new QLabel(page);
    heading.lowPowerHint->setObjectName("labelLowPowerHint");
    title->addWidget(heading.name);
    title->addSpacing(10);
    title->addWidget(heading.lowPowerIcon);
    title->addWidget(heading.lowPowerHint);
    title->addStretch(1);
    column->addLayout(title);
    heading.separator = new QLabel(page);
    heading.separator->setObjectName("labelSeparator");
    heading.separator->setFixedHeight(1);
    column->addWidget(heading.separator);
    return column;
}

QVBoxLayout* BuildTitledDialog(
    QDialog* dialog, const char* objectName, int width, int height, int sideMargin, int spacing, QLabel*& title)
{
    dialog->setObjectName(objectName);
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->resize(width, height);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(sideMargin, 18, sideMargin, 20);
    column->setSpacing(spacing);
    title = new QLabel(dialog);
    title->setObjectName("labelTitle");
    column->addWidget(title);
    return column;
}

} // namespace CoolerPages
