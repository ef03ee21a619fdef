/*
 * Lays out a scrolling page with a grid for product cards on top and a fixed grid of status cards
 * below. The status cards are made once in the constructor and connected to the system information
 * thread, whose value signals then drive them with no further code here. Product cards come and go
 * from outside through m_listProducts; whoever changes that list has to call LayoutProducts()
 * afterwards to rebuild the grid from it.
 */
#include "formDashboard.h"

#include "StatusCards.h"
#include "ThreadGetSystemInfo.h"
#include "TraceLog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

formDashboard::formDashboard(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formDashboard::formDashboard", CTraceScope::Lifetime);
    setObjectName("formDashboard");
    resize(733, 568);
    auto* verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The product cards and the status cards are taller than the page at the
    // window's default size: a scroll bar shows that more lies below.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Makes the contents follow the viewport's width, which matters because horizontal scrolling
    // is switched off.
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName("scrollAreaWidgetContents");
    scrollAreaWidgetContents->setGeometry(0, 0, 733, 568);
    auto* verticalLayout_3 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_3->setSpacing(15);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    gridLayoutProduct = new QGridLayout;
    gridLayoutProduct->setContentsMargins(6, 0, 6, 0);
    verticalLayout_3->addLayout(gridLayoutProduct);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(6, 0, 6, 0);
    labelSeparator = new QLabel(scrollAreaWidgetContents);
    labelSeparator->setObjectName("labelSeparator");
    labelSeparator->setFixedHeight(1);
    horizontalLayout->addWidget(labelSeparator);
    verticalLayout_3->addLayout(horizontalLayout);
    gridLayout = new QGridLayout;
    verticalLayout_3->addLayout(gridLayout);
    verticalLayout_3->addStretch(1);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_2->addWidget(scrollArea);

    ThreadGetSystemInfo* thread = ThreadGetSystemInfo::GetOrCreate();
    m_network = new formNetworkStatus(scrollAreaWidgetContents);
    connect(thread, &ThreadGetSystemInfo::signal_SetNetworkSpeedValue_Download, m_network,
        &formNetworkStatus::slot_SetValue_Download);
    connect(thread, &ThreadGetSystemInfo::signal_SetNetworkSpeedValue_Send, m_network,
        &formNetworkStatus::slot_SetValue_Send);
    // The network card takes column 0 over both rows; the other four fill the two-by-two block
    // beside it.
    gridLayout->addWidget(m_network, 0, 0, 2, 1);
    m_cpu = new formCpuStatus(scrollAreaWidgetContents);
    connect(thread, &ThreadGetSystemInfo::signal_SetCPUValue, m_cpu, &formCpuStatus::slot_SetValue);
    gridLayout->addWidget(m_cpu, 0, 1);
    m_gpu = new formGpuStatus(scrollAreaWidgetContents);
    connect(thread, &ThreadGetSystemInfo::signal_SetGPUValue, m_gpu, &formGpuStatus::slot_SetValue);
    gridLayout->addWidget(m_gpu, 0, 2);
    m_memory = new formMemoryStatus(scrollAreaWidgetContents);
    connect(thread, &ThreadGetSystemInfo::signal_SetMemoryValue, m_memory, &formMemoryStatus::slot_SetValue);
    gridLayout->addWidget(m_memory, 1, 1);
    m_disk = new formDiskStatus(scrollAreaWidgetContents);
    connect(thread, &ThreadGetSystemInfo::signal_SetStorageValue, m_disk, &formDiskStatus::slot_SetValue);
    gridLayout->addWidget(m_disk, 1, 2);

    // Started after the connections so that the first values reach the cards; start() does nothing
    // if the thread is already running.
    thread->start(QThread::InheritPriority);
    labelSeparator->hide();
    RetranslateUI();
}

formDashboard::~formDashboard()
{
    CTraceScope scope("formDashboard::~formDashboard", CTraceScope::Lifetime);
    // Cards taken out of the grid are still ours.
    for (QWidget* card : m_listProducts) {
        // A card with a parent is deleted by Qt along with that parent. The list holds plain
        // pointers, so a card deleted elsewhere has to leave the list first, or this loop would
        // touch freed memory.
        if (card->parent() == nullptr) {
            delete card;
        }
    }
}

void formDashboard::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelSeparator->setText(QString());
}

void formDashboard::LayoutProducts()
{
    ++m_layoutCount;
    while (QLayoutItem* item = gridLayoutProduct->takeAt(0)) {
        delete item; // the card widgets stay
    }
    for (int i = 0; i < m_listProducts.size(); ++i) {
        // Three cards land at (0,0), (0,1) and (1,0); if the second leaves the list, the next call
        // moves the third up to (0,1).
        gridLayoutProduct->addWidget(m_listProducts[i], i / 2, i % 2);
        m_listProducts[i]->show();
    }
    // Equal stretch gives both columns the same share, so a single card keeps to the left half of
    // the row.
    gridLayoutProduct->setColumnStretch(0, 1);
    gridLayoutProduct->setColumnStretch(1, 1);
    labelSeparator->setVisible(!m_listProducts.isEmpty());
}
