/*
 * Lays out the device card and keeps it current from three sources: the cooler's heart beat for
 * the fan speed, the system information object for the temperatures, and the main window for the
 * connection type. The connection type decides both the picture and whether the disconnect button
 * shows. A confirmed disconnect goes out as a signal through the process-wide relay; the card
 * itself drops nothing and changes its look when a new connection type arrives.
 */
#include "formQLC31_DeviceShow.h"

#include "CProductCard.h"
#include "CSkinSwitcher.h"
#include "CoolerPagesCommon.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31LinkRequests.h"
#include "TextFit.h"
#include "ThreadGetSystemInfo.h"
#include "TraceLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}
} // namespace

formQLC31_DeviceShow::formQLC31_DeviceShow(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formQLC31_DeviceShow::formQLC31_DeviceShow", CTraceScope::Lifetime);
    setObjectName("formQLC31_DeviceShow");
    SizeUpToDesign(this, 493, 576);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    pushButtonDiscon = new QPushButton(this);
    pushButtonDiscon->setObjectName("pushButtonDiscon");
    pushButtonDiscon->setIconSize(QSize(20, 20));
    top->addWidget(pushButtonDiscon);
    column->addLayout(top);
    // Takes the spare height, which holds the button row at the top and the readings at the
    // bottom.
    column->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(15);
    labelConnectMode = makeLabel(this, "labelConnectMode");
    labelConnectMode->setFixedSize(20, 20);
    labelConnectMode->setScaledContents(true);
    bottom->addWidget(labelConnectMode);
    bottom->addStretch(1);
    labelFanSpeed = makeLabel(this, "labelFanSpeed");
    labelFanSpeedValue = makeLabel(this, "labelFanSpeedValue");
    labelCpuTemp = makeLabel(this, "labelCpuTemp");
    labelCpuTempValue = makeLabel(this, "labelCpuTempValue");
    labelGpuTemp = makeLabel(this, "labelGpuTemp");
    labelGpuTempValue = makeLabel(this, "labelGpuTempValue");
    const std::pair<QLabel*, QLabel*> pairs[] = { { labelFanSpeed, labelFanSpeedValue },
        { labelCpuTemp, labelCpuTempValue }, { labelGpuTemp, labelGpuTempValue } };
    for (const auto& pair : pairs) {
        auto* box = new QHBoxLayout;
        box->setSpacing(5);
        box->addWidget(pair.first);
        box->addWidget(pair.second);
        bottom->addLayout(box);
    }
    column->addLayout(bottom);
    // Needs every label and the button to exist. The connection picture's name is still empty at
    // this point.
    RetranslateUI();
    labelFanSpeedValue->setText("0rpm");
    // "--" until the sensor gives a reading; a machine without one keeps it.
    labelCpuTempValue->setText(QStringLiteral("--"));
    labelGpuTempValue->setText(QStringLiteral("--"));
    // Shown only while the cooler is linked over Bluetooth.
    pushButtonDiscon->hide();

    connect(CQlc31DataProcessCenter::GetInstance(), &CQlc31DataProcessCenter::signal_firmware_heart_beat, this,
        &formQLC31_DeviceShow::slots_firmware_heart_beat);
    // Without this object the temperature labels simply keep their "--".
    if (ThreadGetSystemInfo* info = ThreadGetSystemInfo::GetOrCreate()) {
        connect(
            info, &ThreadGetSystemInfo::signal_SetCPUTemperature, this, &formQLC31_DeviceShow::slot_SetCPUTemperature);
        connect(
            info, &ThreadGetSystemInfo::signal_SetGPUTemperature, this, &formQLC31_DeviceShow::slot_SetGPUTemperature);
        // Started after both connections, since a reading emitted before them would not reach this
        // card.
        info->start();
    }
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
        // Connected by name, as the window is known just as a QWidget. If there is no main window
        // yet, the card gets no connection type from it later either, because this is tried once.
        connect(mainWindow, SIGNAL(signalQlc31ConnTypeChanged(int)), this, SLOT(slot_Qlc31ConnTypeChanged(int)));
    }
    // The slot's name fits Qt's automatic naming scheme, so a call to
    // QMetaObject::connectSlotsByName on this card would connect it a second time and ask the
    // question twice.
    connect(pushButtonDiscon, &QPushButton::clicked, this, &formQLC31_DeviceShow::on_pushButtonDiscon_clicked);
    // Signal to signal: the relay emits in turn, so the card needn't know who acts on the request.
    connect(this, &formQLC31_DeviceShow::signalBluetoothActivelyDisconn, CQlc31LinkRequests::Instance(),
        &CQlc31LinkRequests::signalBluetoothActivelyDisconn);
}

formQLC31_DeviceShow::~formQLC31_DeviceShow()
{
    CTraceScope scope("formQLC31_DeviceShow::~formQLC31_DeviceShow", CTraceScope::Lifetime);
}

void formQLC31_DeviceShow::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    pushButtonDiscon->setText(tr("断开"));
    labelFanSpeed->setText(tr("转速"));
    labelCpuTemp->setText(tr("CPU"));
    labelGpuTemp->setText(tr("GPU"));
    // The tip is derived again from the remembered picture name, so a language change translates
    // it without waiting for the next connection change.
    labelConnectMode->setToolTip(CProductCard::ConnectionTip(m_connIcon));
}

void formQLC31_DeviceShow::slots_firmware_heart_beat(structQlc31FirmwareHeartBeatNotify notify)
{
    labelFanSpeedValue->setText(QString("%1rpm").arg(notify.wFanRpm));
}

void formQLC31_DeviceShow::slot_SetCPUTemperature(int celsius)
{
    labelCpuTempValue->setText(QString("%1℃").arg(celsius));
}

void formQLC31_DeviceShow::slot_SetGPUTemperature(int celsius)
{
    labelGpuTempValue->setText(QString("%1℃").arg(celsius));
}

void formQLC31_DeviceShow::slot_Qlc31ConnTypeChanged(int connType)
{
    // Worked out at each call, so the picture comes from the skin and language in force at that
    // moment.
    const QString folder = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
    // Another value leaves picture and tip alone but still hides the button below: after 2, a 0
    // keeps the Bluetooth picture and takes the button away.
    if (connType == 1 || connType == 2) {
        m_connIcon = connType == 1 ? "ConnectMode.Wired.png" : "ConnectMode.Bluetooth.png";
        labelConnectMode->setPixmap(QPixmap(QString(":/Pictures/%1/%2").arg(folder, m_connIcon)));
        labelConnectMode->setToolTip(CProductCard::ConnectionTip(m_connIcon));
    }
    // Only a Bluetooth link can be dropped from here.
    pushButtonDiscon->setVisible(connType == 2);
}

void formQLC31_DeviceShow::on_pushButtonDiscon_clicked()
{
    // Any answer but Yes leaves the link and the card as they are.
    if (CoolerPages::AskYesNo(tr("确定断开连接？"), tr("提示"))) {
        emit signalBluetoothActivelyDisconn();
    }
}
