/*
 * Chooses between three answers to a user who wants to add a Bluetooth device. An existing
 * connection is checked first, then the firmware version stored in the ini, and only firmware that
 * is new enough leads on to the desktop's settings program. An unknown version is treated like an
 * old one.
 */
#include "Qlc31BluetoothGuide.h"

#include "IniAccess.h"
#include "TraceLog.h"
#include "WebService.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

QStringList Qlc31BluetoothSettingsCommand()
{
    const QString configured = CIniAccess::GetValue("BluetoothSettingsCommand").trimmed();
    if (!configured.isEmpty())
        return QProcess::splitCommand(configured);
    // Order decides: the first program found wins, even when several desktops are installed.
    const QList<QStringList> known = {
        { "gnome-control-center", "bluetooth" },
        { "systemsettings", "kcm_bluetooth" },
        { "blueman-manager" },
        { "blueberry" },
    };
    for (const QStringList& command : known) {
        const QString program = QStandardPaths::findExecutable(command.first());
        // Swaps the bare name for the full path found on PATH and keeps the arguments after it.
        if (!program.isEmpty())
            return QStringList { program } + command.mid(1);
    }
    const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
    if (!xdgOpen.isEmpty())
        return { xdgOpen, "settings://bluetooth" };
    return {};
}

int Qlc31BluetoothGuide(QWidget* parent, int connType)
{
    CTraceScope scope("Qlc31BluetoothGuide");
    if (connType != 0) {
        dialogToast::ShowToast(parent, QCoreApplication::translate("Qlc31BluetoothGuide", "设备已连接"), 4, 1500);
        return 0;
    }
    const QString version = CIniAccess::GetValue("Qlc31FirmwareVersion");
    if (!version.isEmpty() && CompareVersion((version + ".0").toStdString(), kQlc31BluetoothFirmware) >= 0) {
        dialogToast::ShowToast(parent,
            QCoreApplication::translate(
                "dialogMain", "请在电脑蓝牙添加设备KV QLC31 Cooler Pro，连接成功后自动显示设备。"),
            4, 1500);
        const QStringList command = Qlc31BluetoothSettingsCommand();
        // A failed start is only logged; the toast has already told the user what to do, so the
        // result stays 1.
        if (command.isEmpty() || !QProcess::startDetached(command.first(), command.mid(1))) {
            WriteTraceLog("Qlc31BluetoothGuide: the Bluetooth settings could not be opened");
        }
        return 1;
    }
    dialogMsgBox::MsgBox(parent,
        QCoreApplication::translate("Qlc31BluetoothGuide",
            "由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler "
            "Pro检查升级至最新固件，再连接蓝牙。"),
        QCoreApplication::translate("Qlc31BluetoothGuide", "提示"), 0, 4, QString(), -100, 0, 0);
    return 2;
}
