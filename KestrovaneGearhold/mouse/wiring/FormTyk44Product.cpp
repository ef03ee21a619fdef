/*
 * Fills the shared product card with this mouse's texts and keeps its connection icon in step with
 * the main window's signal.
 */
#include "FormTyk44Product.h"

#include "TraceLog.h"

#include <QLabel>
#include <QPushButton>

FormTyk44Product::FormTyk44Product(QWidget* parent)
    : CProductCard(parent, "FormTyk44Product", QSize(236, 215), {})
{
    CTraceScope scope("FormTyk44Product::FormTyk44Product", CTraceScope::Lifetime);
    // Called here because a virtual call during the base constructor cannot reach this override.
    RetranslateUI();
    if (QObject* mainWindow = MainWindow()) {
        // Matched by text at run time, so renaming either side still compiles but breaks the link.
        connect(mainWindow, SIGNAL(signalTyk44ConnTypeChanged(int)), this, SLOT(slot_Tyk44ConnTypeChanged(int)));
    }
}

FormTyk44Product::~FormTyk44Product()
{
    CTraceScope scope("FormTyk44Product::~FormTyk44Product", CTraceScope::Lifetime);
}

void FormTyk44Product::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelProductName->setText(tr("TYK44电竞鼠标"));
    pushButtonGoConfig->setText(tr("前往设置↗"));
}

void FormTyk44Product::slot_Tyk44ConnTypeChanged(int connType)
{
    static const char* const kIcons[]
        = { "ConnectMode.Bluetooth.png", "ConnectMode.Wireless.png", "ConnectMode.Wired.png" };
    // A status outside the table leaves the previous icon.
    if (connType >= 0 && connType <= 2) {
        ShowConnTypeIcon(kIcons[connType]);
    }
}
