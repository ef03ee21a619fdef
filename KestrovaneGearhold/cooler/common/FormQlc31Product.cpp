/*
 * Fills the shared product card with the cooler's texts and switches its connection picture when
 * the main window reports a change of link.
 */
#include "FormQlc31Product.h"

#include "CoolerPagesCommon.h"
#include "TraceLog.h"

#include <QLabel>
#include <QPushButton>

FormQlc31Product::FormQlc31Product(QWidget* parent)
    : CProductCard(parent, "FormQlc31Product", QSize(240, 100), Qt::AlignCenter)
{
    CTraceScope scope("FormQlc31Product::FormQlc31Product", CTraceScope::Lifetime);
    RetranslateUI();
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
        // Connected by name because the window is known here just as a QWidget; the signature is
        // matched at run time, so a rename on either side still compiles but breaks the link.
        connect(mainWindow, SIGNAL(signalQlc31ConnTypeChanged(int)), this, SLOT(UpdateConnTypeIcon(int)));
    }
}

FormQlc31Product::~FormQlc31Product()
{
    CTraceScope scope("FormQlc31Product::~FormQlc31Product", CTraceScope::Lifetime);
}

void FormQlc31Product::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelProductName->setText(tr("QLC31笔记本散热器"));
    pushButtonGoConfig->setText(tr("前往设置↗"));
}

void FormQlc31Product::UpdateConnTypeIcon(int connType)
{
    if (connType == 1) {
        ShowConnTypeIcon("ConnectMode.Wired.png");
    } else if (connType == 2) {
        ShowConnTypeIcon("ConnectMode.Bluetooth.png");
    }
}
