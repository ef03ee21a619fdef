/*
 * Offers the cooler pages a toast, a yes/no question, a number from the ini file and the main
 * window, which serves as parent for the first two.
 */
#include "CoolerPagesCommon.h"

#include "IniAccess.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"

#include <QApplication>
#include <QWidget>

namespace CoolerPages {

QWidget* MainWindow()
{
    if (qApp == nullptr) {
        return nullptr;
    }
    bool ok = false;
    // A missing property fails the conversion and gives null. The address must belong to a living
    // QWidget, as the cast cannot check it.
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
    // Text that is empty, not a whole number or too large for int gives the fallback.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace CoolerPages
