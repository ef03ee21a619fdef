/*
 * Gives the mouse pages their common access to the main window, toasts, frame sending and the
 * stored shell colour; Toast looks the window up anew on each call.
 */
#include "TYK44PageSupport.h"

#include "IniAccess.h"
#include "TYK44AccessCenter.h"
#include "dialogToast.h"

#include <QApplication>
#include <QVariant>

int g_iTyk44SkinIndex = 0;

int ReadTyk44SkinIndex()
{
    bool ok = false;
    const int v = CIniAccess::GetValue("enumItemIndex_comboBoxTYK44SkinSetting").toInt(&ok, 10);
    return (ok && (v == 0 || v == 1)) ? v : 0;
}

namespace Tyk44Pages {

QWidget* MainWindow()
{
    bool ok = false;
    const qlonglong address = qApp->property("pQWidget_MainWindow").toLongLong(&ok);
    return ok ? reinterpret_cast<QWidget*>(static_cast<quintptr>(address)) : nullptr;
}

QString Send(const std::vector<uint8_t>& frame)
{
    QString missionId;
    // A frame over 255 bytes also returns an empty id, because the size is passed on as one byte
    // and 256 would wrap to 0.
    if (frame.empty() || frame.size() > 255) {
        return missionId;
    }
    CTYK44AccessCenter::set_vendor_defined(missionId, static_cast<uint8_t>(frame.size()), frame.data(), 0);
    return missionId;
}

void Toast(const QString& text)
{
    dialogToast::ShowToast(MainWindow(), text, 4, 1500);
}

} // namespace Tyk44Pages
