/*
 * Builds the dashboard cards and turns the figures of the system-information thread into label
 * texts. Each card's constructor obtains the thread object, connects its signals, fills in the
 * first texts and only then asks the thread to start. Gauges and charts are connected to the
 * signals directly, while the cards' own slots format a figure and hand it to CShownTexts. That
 * helper sets the text at once if the card can be seen and otherwise keeps the newest one per
 * label until the card is shown or its window restored.
 */
#include "StatusCards.h"

#include "Gauges.h"
#include "StaticPubFunc.h"
#include "TextFit.h"
#include "ThreadGetSystemInfo.h"
#include "TraceLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <QEvent>

#include <algorithm>
#include <utility>

QString PercentText(int percentage)
{
    return percentage < 0 ? QStringLiteral("--") : QString("%1%").arg(percentage);
}

QString TemperatureText(int celsius)
{
    return celsius < 0 ? QStringLiteral("--") : QString::fromUtf8("%1 ℃").arg(celsius);
}

QString SpeedText(int bytesPerSecond)
{
    // The clamp comes before the cast, since a negative int turned into quint64 would read as an
    // enormous speed.
    return QString("%1/s").arg(CStaticPubFunc::FormatByteSize(quint64(std::max(0, bytesPerSecond))));
}

QString UsedOfTotalText(qint64 usedBytes, qint64 totalBytes)
{
    // Each figure is clamped on its own, so a negative used size reads as 0 while the total stays
    // as it is.
    return QString("%1/%2").arg(CStaticPubFunc::FormatByteSize(quint64(std::max<qint64>(0, usedBytes))),
        CStaticPubFunc::FormatByteSize(quint64(std::max<qint64>(0, totalBytes))));
}

namespace {
QLabel* NamedLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}
} // namespace

// The card is both parent and owner of the member object. As a member of the card's class it is
// destroyed before the QObject base deletes its children, and it leaves the child list then, so it
// is not deleted twice.
CShownTexts::CShownTexts(QWidget* card)
    : QObject(card)
    , m_card(card)
{
    card->installEventFilter(this);
}

bool CShownTexts::Seen() const
{
    // A widget in a minimised window still counts as visible for Qt, so the window state has to be
    // asked separately.
    return m_card->isVisible() && !(m_card->window()->windowState() & Qt::WindowMinimized);
}

void CShownTexts::SetText(QLabel* label, const QString& text)
{
    if (Seen()) {
        // A text held back earlier for this label is now out of date; left in the map, it would
        // overwrite the newer one at the next Apply.
        m_pending.remove(label);
        label->setText(text);
    } else {
        m_pending.insert(label, text);
    }
}

void CShownTexts::Apply()
{
    if (!Seen()) {
        return;
    }
    // The map is emptied before the labels are touched, so a SetText called as a result of these
    // changes cannot alter the map during the loop.
    const auto pending = std::exchange(m_pending, {});
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        it.key()->setText(it.value());
    }
}

bool CShownTexts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card && event->type() == QEvent::Show) {
        // The window is looked up at each show because a card built without a parent, or moved to
        // another one, gets a different top-level window. The filter moves along with it, so the
        // old window no longer triggers Apply.
        if (m_window != m_card->window()) {
            if (m_window) {
                m_window->removeEventFilter(this);
            }
            m_window = m_card->window();
            // A card that is its own window is already watched by the filter from the constructor.
            if (m_window != m_card) {
                m_window->installEventFilter(this);
            }
        }
        Apply();
    } else if (watched == m_window && event->type() == QEvent::WindowStateChange) {
        // Minimising arrives here as well as restoring; Apply checks Seen itself and leaves the
        // texts waiting while the window is minimised.
        Apply();
    }
    // The events are only observed: the base version returns false, so they still reach their
    // receiver.
    return QObject::eventFilter(watched, event);
}

// Lays out the parts the four small cards share, from top to bottom: value, name, gauge column,
// then icon with detail. The gauge column stays without a gauge until the derived constructor
// calls AddGauge.
formGeneralStatus::formGeneralStatus(const char* objectName, const char* valueName, const char* nameName,
    const char* iconName, const char* detailName, const char* gaugeColumnName, bool wideGauge, QWidget* parent)
    : CMyWidget(parent)
{
    setObjectName(objectName);
    setFixedSize(276, 278);
    // This comes first because the derived constructors connect to g_pThreadGetSystemInfo and
    // AddGauge starts it.
    ThreadGetSystemInfo::GetOrCreate();

    auto* verticalLayout_2 = new QVBoxLayout(this);
    auto* verticalLayout = new QVBoxLayout;
    // A margin of -1 counts as not set and leaves that side to the layout's default; 0 really
    // removes it.
    verticalLayout->setContentsMargins(-1, 0, -1, 0);
    verticalLayout_2->addLayout(verticalLayout);

    auto* horizontalLayout_3 = new QHBoxLayout;
    m_value = NamedLabel(this, valueName);
    m_value->setMaximumHeight(53);
    m_value->setAlignment(Qt::AlignCenter);
    horizontalLayout_3->addWidget(m_value);
    verticalLayout->addLayout(horizontalLayout_3);

    auto* horizontalLayout_2 = new QHBoxLayout;
    m_name = NamedLabel(this, nameName);
    m_name->setMaximumHeight(30);
    m_name->setAlignment(Qt::AlignCenter);
    horizontalLayout_2->addWidget(m_name);
    verticalLayout->addLayout(horizontalLayout_2);

    m_gaugeColumn = new QVBoxLayout;
    m_gaugeColumn->setObjectName(gaugeColumnName);
    if (wideGauge) {
        m_gaugeColumn->setContentsMargins(10, -1, 10, 40);
    } else {
        m_gaugeColumn->setContentsMargins(40, -1, 40, 25);
    }
    // The expanding spacer stands before the gauge that AddGauge appends, so it takes the free
    // height and pushes the gauge to the bottom of the column.
    m_gaugeColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addLayout(m_gaugeColumn);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(-1, -1, 30, -1);
    row->addStretch();
    m_icon = NamedLabel(this, iconName);
    m_icon->setMaximumSize(24, 24);
    m_icon->setMinimumSize(24, 24);
    m_detail = NamedLabel(this, detailName);
    SizeFromText(m_detail, 0, 30);
    row->addWidget(m_icon);
    row->addWidget(m_detail);
    row->addStretch();
    verticalLayout->addLayout(row);
}

// Called last by the derived constructors. Adding the gauge to the layout makes this card its
// parent, which settles the ownership of a gauge created with nullptr.
void formGeneralStatus::AddGauge(QWidget* gauge)
{
    m_gaugeColumn->addWidget(gauge, 0, Qt::AlignHCenter);
    // Each card makes this call; QThread::start does nothing when the thread is already running.
    g_pThreadGetSystemInfo->start(QThread::InheritPriority);
}

void formGeneralStatus::slot_SetValue(int iPercentage)
{
    // The figure is kept besides the text so that RetranslateUI can write the label again without
    // waiting for a new reading.
    m_percentage = iPercentage;
    m_texts.SetText(m_value, PercentText(iPercentage));
}

formCpuStatus::formCpuStatus(QWidget* parent)
    : formGeneralStatus("formCpuStatus", "labelCpuLoadPercentage", "labelCpuLoadPercentageName", "labelTemperatureIcon",
        "labelCpuTemperature", "vlCpuLoadPercentageImage", false, parent)
{
    CTraceScope scope("formCpuStatus::formCpuStatus", CTraceScope::Lifetime);
    // The gauge has no parent until AddGauge puts it into the column.
    m_gauge = new FanPercentage(nullptr);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetCPUValue, m_gauge, &FanPercentage::slot_SetValue);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetCPUTemperature, this,
        &formCpuStatus::slot_SetTemperature);
    // Called here and not in the base constructor, where a virtual call would not reach this
    // class's version.
    RetranslateUI();
    AddGauge(m_gauge);
}

void formCpuStatus::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    // This writes past CShownTexts, which does no harm: a text still held back for the label was
    // made from the same stored figure.
    m_value->setText(PercentText(m_percentage));
    m_name->setText(tr("CPU 负载"));
    m_detail->setText(TemperatureText(m_celsius));
}

void formCpuStatus::slot_SetTemperature(int celsius)
{
    // Stored even while the card is hidden, so a change of language then still shows the latest
    // temperature.
    m_celsius = celsius;
    m_texts.SetText(m_detail, TemperatureText(celsius));
}

formGpuStatus::formGpuStatus(QWidget* parent)
    : formGeneralStatus("formGpuStatus", "labelGpuLoadPercentage", "labelGpuLoadPercentageName", "labelTemperatureIcon",
        "labelGpuTemperature", "vlGpuLoadPercentageImage", false, parent)
{
    CTraceScope scope("formGpuStatus::formGpuStatus", CTraceScope::Lifetime);
    // The dial is the same class as on the processor card; what differs is the signals it and the
    // card are connected to.
    m_gauge = new FanPercentage(nullptr);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetGPUValue, m_gauge, &FanPercentage::slot_SetValue);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetGPUTemperature, this,
        &formGpuStatus::slot_SetTemperature);
    RetranslateUI();
    AddGauge(m_gauge);
}

void formGpuStatus::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    m_value->setText(PercentText(m_percentage));
    m_name->setText(tr("GPU 负载"));
    m_detail->setText(TemperatureText(m_celsius));
}

void formGpuStatus::slot_SetTemperature(int celsius)
{
    m_celsius = celsius;
    m_texts.SetText(m_detail, TemperatureText(celsius));
}

formMemoryStatus::formMemoryStatus(QWidget* parent)
    : formGeneralStatus("formMemoryStatus", "labelMemoryLoadPercentage", "labelMemoryLoadPercentageName",
        "labelMemoryIcon", "labelMemoryLoadValue", "vlMemoryLoadPercentageImage", true, parent)
{
    CTraceScope scope("formMemoryStatus::formMemoryStatus", CTraceScope::Lifetime);
    // Memory has no temperature, so the detail label takes used and total bytes from a signal of
    // its own, apart from the percentage for the bar.
    m_gauge = new HPercentage(nullptr);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetMemoryValue, m_gauge, &HPercentage::slot_SetValue);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetMemoryTotalBytes, this,
        &formMemoryStatus::slot_SetMemoryTotalBytes);
    RetranslateUI();
    AddGauge(m_gauge);
}

void formMemoryStatus::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    m_value->setText(PercentText(m_percentage));
    m_name->setText(tr("内存占用率"));
    m_detail->setText("12G/16G");
}

void formMemoryStatus::slot_SetMemoryTotalBytes(qint64 iTotalNumberOfBytes, qint64 iTotalNumberOfUsedBytes)
{
    // The signal gives the total first and the text wants the used bytes first, so the arguments
    // change places.
    m_texts.SetText(m_detail, UsedOfTotalText(iTotalNumberOfUsedBytes, iTotalNumberOfBytes));
}

formDiskStatus::formDiskStatus(QWidget* parent)
    : formGeneralStatus("formDiskStatus", "labelDiskLoadPercentage", "labelDiskLoadPercentageName", "labelDiskIcon",
        "labelDiskLoadValue", "vlDiskLoadPercentageImage", true, parent)
{
    CTraceScope scope("formDiskStatus::formDiskStatus", CTraceScope::Lifetime);
    m_gauge = new HPercentage(nullptr);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetStorageValue, m_gauge, &HPercentage::slot_SetValue);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetStorageTotalBytes, this,
        &formDiskStatus::slot_SetStorageTotalBytes);
    RetranslateUI();
    AddGauge(m_gauge);
}

void formDiskStatus::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    m_value->setText(PercentText(m_percentage));
    m_name->setText(tr("磁盘占用率"));
    m_detail->setText("888G/1024G");
}

void formDiskStatus::slot_SetStorageTotalBytes(qint64 iTotalNumberOfBytes, qint64 iTotalNumberOfFreeBytes)
{
    // The storage signal carries free bytes, unlike the memory signal with its used bytes, so the
    // used part is worked out here: a total of 1000 with 400 free gives 600.
    m_texts.SetText(m_detail, UsedOfTotalText(iTotalNumberOfBytes - iTotalNumberOfFreeBytes, iTotalNumberOfBytes));
}

formNetworkStatus::formNetworkStatus(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formNetworkStatus::formNetworkStatus", CTraceScope::Lifetime);
    setObjectName("formNetworkStatus");
    setFixedSize(276, 572);
    // As in the small cards, the thread object has to exist before the connections below use it.
    ThreadGetSystemInfo::GetOrCreate();

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setContentsMargins(20, 20, 20, 10);
    labelNetworkStatusName = NamedLabel(this, "labelNetworkStatusName");
    SizeFromText(labelNetworkStatusName, 0, 30);
    verticalLayout->addWidget(labelNetworkStatusName);

    // The chart is passed as a reference to the member pointer, so the helper both creates it and
    // stores it for the connections further down.
    auto makeColumn = [&](const char* name, WaveChart*& chart) {
        auto* column = new QVBoxLayout;
        column->setObjectName(name);
        column->setContentsMargins(0, 0, 0, 30);
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        chart = new WaveChart(nullptr);
        column->addWidget(chart, 0, Qt::AlignHCenter);
        verticalLayout->addLayout(column);
    };
    // The three labels are likewise returned through references to members, since RetranslateUI
    // and the speed slots write to them later.
    auto makeRow = [&](const char* rowName, const char* iconName, const char* titleName, const char* valueName,
                       QLabel*& icon, QLabel*& title, QLabel*& value) {
        auto* row = new QHBoxLayout;
        row->setObjectName(rowName);
        icon = NamedLabel(this, iconName);
        icon->setFixedSize(24, 24);
        title = NamedLabel(this, titleName);
        value = NamedLabel(this, valueName);
        row->addWidget(icon);
        row->addWidget(title);
        row->addWidget(value);
        row->addStretch();
        verticalLayout->addLayout(row);
    };
    // The order of these four calls is the order on the card: each chart stands above the row with
    // its own speed.
    makeColumn("vlNetworkSpeedDownload", m_downloadChart);
    makeRow("horizontalLayout_3", "labelNetworkDownloadIcon", "labelNetworkDownloadSpeedName",
        "labelNetworkDownloadSpeed", labelNetworkDownloadIcon, labelNetworkDownloadSpeedName,
        labelNetworkDownloadSpeed);
    makeColumn("vlNetworkSpeedSend", m_sendChart);
    makeRow("horizontalLayout_5", "labelNetworkSendIcon", "labelNetworkSendSpeedName", "labelNetworkSendSpeed",
        labelNetworkSendIcon, labelNetworkSendSpeedName, labelNetworkSendSpeed);

    // The charts get the raw speeds and scale them themselves; the labels are written by the two
    // speed slots of this card.
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetNetworkSpeedValue_Download, m_downloadChart,
        &WaveChart::slot_SetValue);
    connect(g_pThreadGetSystemInfo, &ThreadGetSystemInfo::signal_SetNetworkSpeedValue_Send, m_sendChart,
        &WaveChart::slot_SetValue);
    RetranslateUI();
    g_pThreadGetSystemInfo->start(QThread::InheritPriority);
}

void formNetworkStatus::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelNetworkStatusName->setText(tr("网络状态"));
    labelNetworkDownloadSpeedName->setText(tr("下载："));
    labelNetworkDownloadSpeed->setText("888 kb/s");
    labelNetworkSendSpeedName->setText(tr("上传："));
    labelNetworkSendSpeed->setText("888 kb/s");
}

void formNetworkStatus::slot_SetValue_Download(int iSpeed)
{
    // The raw speed is kept as a number, while the label gets the formatted text once it can be
    // seen.
    m_download = iSpeed;
    m_texts.SetText(labelNetworkDownloadSpeed, SpeedText(iSpeed));
}

void formNetworkStatus::slot_SetValue_Send(int iSpeed)
{
    m_send = iSpeed;
    m_texts.SetText(labelNetworkSendSpeed, SpeedText(iSpeed));
}
