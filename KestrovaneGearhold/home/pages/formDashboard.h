// First view of the home page: the product cards of the connected devices (two
// per row), a separator shown while there is a card, and the five status cards.
#pragma once

#include "CMyWidget.h"

#include <QList>

class QGridLayout;
class QLabel;
class QScrollArea;
class formCpuStatus;
class formDiskStatus;
class formGpuStatus;
class formMemoryStatus;
class formNetworkStatus;

class formDashboard : public CMyWidget {
    Q_OBJECT
public:
    explicit formDashboard(QWidget* parent = nullptr);
    ~formDashboard() override;

    void RetranslateUI() override;
    // Places the product cards again: the i-th at row i / 2, column i % 2.
    void LayoutProducts();

    // Product cards, set and cleared by the home page.
    QWidget* m_pTyk44Product = nullptr;
    QWidget* m_pQlc31Product = nullptr;
    QList<QWidget*> m_listProducts;

    QGridLayout* ProductGrid() const { return gridLayoutProduct; }
    QGridLayout* StatusGrid() const { return gridLayout; }
    QLabel* Separator() const { return labelSeparator; }
    formCpuStatus* CpuStatus() const { return m_cpu; }
    formGpuStatus* GpuStatus() const { return m_gpu; }
    formMemoryStatus* MemoryStatus() const { return m_memory; }
    formDiskStatus* DiskStatus() const { return m_disk; }
    formNetworkStatus* NetworkStatus() const { return m_network; }
    int LayoutCount() const { return m_layoutCount; }

private:
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QGridLayout* gridLayoutProduct;
    QLabel* labelSeparator;
    QGridLayout* gridLayout;
    formNetworkStatus* m_network;
    formCpuStatus* m_cpu;
    formGpuStatus* m_gpu;
    formMemoryStatus* m_memory;
    formDiskStatus* m_disk;
    int m_layoutCount = 0;
};
