/*
 * A page with a single centred label; its text is set in RetranslateUI, so the same call fills it
 * at the start and renews it after a language change.
 */
#include "formDeviceConnectTip.h"

#include "TraceLog.h"

#include <QLabel>
#include <QVBoxLayout>

formDeviceConnectTip::formDeviceConnectTip(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formDeviceConnectTip::formDeviceConnectTip", CTraceScope::Lifetime);
    setObjectName("formDeviceConnectTip");
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName("labelDeviceConnectTip");
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    // Last, because it writes to m_label.
    RetranslateUI();
}

formDeviceConnectTip::~formDeviceConnectTip()
{
    CTraceScope scope("formDeviceConnectTip::~formDeviceConnectTip", CTraceScope::Lifetime);
}

void formDeviceConnectTip::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    m_label->setText(tr("请连接设备"));
}
