/*
 * Lays out the title above a two-page stack and runs the feed of PC readings to the cooler.
 * Readings and packets are independent: each reading signal only overwrites its field in m_items,
 * and onSystemInfoIssue turns whatever is stored into a packet. The constructor decides whether
 * thread passes or m_timer set the pace, and StartSystemInfoIssue and StopSystemInfoIssue switch
 * the feed through m_feeding.
 */
#include "formQLC31.h"

#include "Qlc31DataSendCenter.h"
#include "ThreadGetSystemInfo.h"
#include "TraceLog.h"
#include "formDeviceConnectTip.h"
#include "formQLC31Functions.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

formQLC31::formQLC31(QWidget* parent, int feedPeriodMs)
    : CMyWidget(parent)
{
    CTraceScope scope("formQLC31::formQLC31", CTraceScope::Lifetime);
    setObjectName("formQLC31");
    resize(816, 657);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(12);
    inner->setContentsMargins(20, 20, 20, 20);
    outer->addLayout(inner);
    labelTitle = new QLabel(this);
    labelTitle->setObjectName("labelTitle");
    labelTitle->setMinimumHeight(40);
    labelSeparator = new QLabel(this);
    labelSeparator->setObjectName("labelSeparator");
    labelSeparator->setFixedHeight(1);
    stackedWidgetQLC31Main = new QStackedWidget(this);
    stackedWidgetQLC31Main->setObjectName("stackedWidgetQLC31Main");
    inner->addWidget(labelTitle);
    inner->addWidget(labelSeparator);
    inner->addWidget(stackedWidgetQLC31Main, 1);

    // Created without a parent because addWidget hands ownership to the stack. The order counts:
    // the tip becomes index 0 and the function container index 1, which is the one shown below.
    m_pTip = new formDeviceConnectTip(nullptr);
    stackedWidgetQLC31Main->addWidget(m_pTip);
    m_pFunctions = new formQLC31Functions(nullptr);
    stackedWidgetQLC31Main->addWidget(m_pFunctions);
    stackedWidgetQLC31Main->setCurrentIndex(1);
    RetranslateUI();

    // Only the interval is set here; nothing is sent until StartSystemInfoIssue.
    m_timer.setInterval(feedPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &formQLC31::onSystemInfoIssue);
    if (ThreadGetSystemInfo* info = ThreadGetSystemInfo::GetOrCreate()) {
        // Makes one storing slot per field. The field is captured by value, as the parameter is
        // gone once the slot runs later.
        const auto keep = [this](CSystemInfoItems::Field field) {
            return [this, field](int value) { m_items.Store(field, value); };
        };
        connect(info, &ThreadGetSystemInfo::signal_SetCPUTemperature, this, keep(CSystemInfoItems::CpuTemperature));
        connect(info, &ThreadGetSystemInfo::signal_SetGPUTemperature, this, keep(CSystemInfoItems::GpuTemperature));
        connect(info, &ThreadGetSystemInfo::signal_SetCPUValue, this, keep(CSystemInfoItems::CpuUsage));
        connect(info, &ThreadGetSystemInfo::signal_SetGPUValue, this, keep(CSystemInfoItems::GpuUsage));
        connect(info, &ThreadGetSystemInfo::signal_SetStorageValue, this, keep(CSystemInfoItems::StorageUsage));
        connect(info, &ThreadGetSystemInfo::signal_SetMemoryValue, this, keep(CSystemInfoItems::MemoryUsage));
        // The periods must match exactly: 1000 against 1000 sends after each pass, while a feed of
        // 2000 against passes of 1000 uses the timer.
        if (info->PeriodMs() == feedPeriodMs) {
            m_feedOnPass = true;
            connect(info, &ThreadGetSystemInfo::signal_PassComplete, this, [this] {
                // Passes go on while the feed is stopped, so the flag has to be checked on each
                // one.
                if (m_feeding) {
                    onSystemInfoIssue();
                }
            });
            // Should the thread go before the page, the timer takes over.
            connect(info, &QObject::destroyed, this, [this] {
                // Cleared even when the feed is off, so that a later start uses the timer instead
                // of waiting for passes that no longer come.
                m_feedOnPass = false;
                if (m_feeding) {
                    m_timer.start();
                }
            });
        }
        info->start();
    }
}

formQLC31::~formQLC31()
{
    CTraceScope scope("formQLC31::~formQLC31", CTraceScope::Lifetime);
    m_timer.stop();
}

void formQLC31::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelTitle->setText(tr("QLC31 笔记本散热器"));
}

void formQLC31::StartSystemInfoIssue()
{
    CTraceScope scope("formQLC31::StartSystemInfoIssue");
    m_feeding = true;
    // In pass mode the timer stays idle, otherwise packets would go out twice per period; the
    // first one then follows the next pass.
    if (!m_feedOnPass) {
        m_timer.start();
    }
}

void formQLC31::StopSystemInfoIssue()
{
    CTraceScope scope("formQLC31::StopSystemInfoIssue");
    // Clearing the flag silences the passes and stopping the timer silences the other pace, so
    // both modes end here.
    m_feeding = false;
    m_timer.stop();
}

std::vector<structSystemInfoItem> formQLC31::BuildItems(int minutes) const
{
    return m_items.BuildItems(minutes);
}

void formQLC31::onSystemInfoIssue()
{
    CQlc31DataSendCenter::qlc31_issue_system_info(BuildItems(CSystemInfoItems::MinutesOfDayNow()));
}
