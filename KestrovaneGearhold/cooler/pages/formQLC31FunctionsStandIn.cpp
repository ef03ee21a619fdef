/*
 * Shows a page title chosen by the page index, with the device card to its left on the screen and
 * setting pages. The index is fixed at construction, so RetranslateUI can pick the title again
 * after a language change.
 */
#include "formQLC31FunctionsStandIn.h"

#include "TraceLog.h"
#include "formQLC31_DeviceShow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

formQLC31FunctionsStandIn::formQLC31FunctionsStandIn(QWidget* parent, int pageIndex)
    : CMyWidget(parent)
    , m_pageIndex(pageIndex)
{
    CTraceScope scope("formQLC31FunctionsStandIn::formQLC31FunctionsStandIn", CTraceScope::Lifetime);
    setObjectName("formQLC31FunctionsStandIn");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    // On other pages m_pCard stays null, so users of DeviceCard must check it.
    if (pageIndex == enumQLC31_DeviceShowMode_Screen || pageIndex == enumQLC31_DeviceShowMode_Setting) {
        m_pCard = new formQLC31_DeviceShow(this);
        m_pCard->SetPageIndex(pageIndex);
        row->addWidget(m_pCard);
    }
    auto* column = new QVBoxLayout;
    labelFunctionName = new QLabel(this);
    labelFunctionName->setObjectName("labelFunctionName");
    column->addWidget(labelFunctionName);
    column->addStretch(1);
    row->addLayout(column, 1);
    // Comes last because it writes to labelFunctionName, which must exist by then.
    RetranslateUI();
}

formQLC31FunctionsStandIn::~formQLC31FunctionsStandIn()
{
    CTraceScope scope("formQLC31FunctionsStandIn::~formQLC31FunctionsStandIn", CTraceScope::Lifetime);
}

void formQLC31FunctionsStandIn::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    switch (m_pageIndex) {
    case 1:
        labelFunctionName->setText(tr("灯效"));
        break;
    case 2:
        labelFunctionName->setText(tr("屏幕"));
        break;
    case 3:
        labelFunctionName->setText(tr("情景"));
        break;
    // Index 0 and any other value not listed above get the device information title.
    default:
        labelFunctionName->setText(tr("设备信息"));
        break;
    }
}
