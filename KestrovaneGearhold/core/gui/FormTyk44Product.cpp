/*
 * Shows a product card with a name, a picture, a connection icon and a button that leads to the
 * settings. The button's click goes out as signalGoConfig, so the card itself opens nothing. The
 * connection type comes in from the main window, which the constructor finds through an
 * application property, and slot_Tyk44ConnTypeChanged turns it into an icon from the current
 * skin's folder.
 */
#include "FormTyk44Product.h"

#include "CSkinSwitcher.h"
#include "TraceLog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FormTyk44Product::FormTyk44Product(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("FormTyk44Product::FormTyk44Product", CTraceScope::Lifetime);
    setObjectName("FormTyk44Product");
    resize(420, 454);
    setMinimumSize(420, 454);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName("widget");
    panel->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(panel);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(15);
    labelProductName = new QLabel(panel);
    labelProductName->setObjectName("labelProductName");
    labelSeparator = new QLabel(panel);
    labelSeparator->setObjectName("labelSeparator");
    labelSeparator->setFixedHeight(1);
    imgProduct = new QLabel(panel);
    imgProduct->setObjectName("imgProduct");
    imgProduct->setMinimumSize(236, 215);
    col->addWidget(labelProductName);
    col->addWidget(labelSeparator);
    // The picture alone has a stretch factor, so it takes the extra height when the card grows.
    col->addWidget(imgProduct, 1);
    auto* row = new QHBoxLayout;
    imgConnType = new QLabel(panel);
    imgConnType->setObjectName("imgConnType");
    imgConnType->setFixedSize(20, 20);
    // Icons of another size are scaled to the 20 x 20 label instead of being cut.
    imgConnType->setScaledContents(true);
    pushButtonGoConfig = new QPushButton(panel);
    pushButtonGoConfig->setObjectName("pushButtonGoConfig");
    pushButtonGoConfig->setMinimumSize(124, 30);
    row->addWidget(imgConnType);
    row->addStretch();
    row->addWidget(pushButtonGoConfig);
    col->addLayout(row);
    RetranslateUI();

    connect(pushButtonGoConfig, &QPushButton::clicked, this, &FormTyk44Product::signalGoConfig);
    bool ok = false;
    // The property holds the main window's address as an integer. A missing or non-numeric
    // property leaves `ok` false, and the card then works without connection updates.
    const qlonglong address = qApp ? qApp->property("pQWidget_MainWindow").toLongLong(&ok) : 0;
    if (ok && address != 0) {
        // The number must be the address of the QObject itself, and that object must still be
        // alive here, because the cast checks neither.
        auto* mainWindow = reinterpret_cast<QObject*>(static_cast<quintptr>(address));
        // Connected by name because only a QObject is known here. The signatures are matched at
        // run time, so renaming the signal or the slot still compiles but ends the updates.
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
    // The bounds follow the three entries of kIcons and must change with them. Any other value
    // keeps the icon already shown.
    if (connType < 0 || connType > 2) {
        return;
    }
    // The skin and language are read at each call, so a type of 1 gives ConnectMode.Wireless.png
    // from the folder in use at that moment. An icon already set stays as it is until the slot
    // runs again.
    const QString path
        = QString(":/Pictures/%1/%2").arg(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage), kIcons[connType]);
    imgConnType->setPixmap(QPixmap(path));
}
