/*
 * Builds the dashboard card from top to bottom: name, separator line, product picture, then a row
 * with the connection icon and the button. A click on the button leaves the card as
 * signalGoConfig, while the main window's signalQlc31ConnTypeChanged comes in to
 * UpdateConnTypeIcon. The constructor sets no connection picture, so that waits for the first call
 * with 1 or 2.
 */
#include "FormQlc31Product.h"

#include "CSkinSwitcher.h"
#include "CoolerPagesCommon.h"
#include "TraceLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FormQlc31Product::FormQlc31Product(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("FormQlc31Product::FormQlc31Product", CTraceScope::Lifetime);
    setObjectName("FormQlc31Product");
    resize(420, 454);
    setMinimumSize(420, 454);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName("widget");
    // Lets the panel draw a background given by a style sheet.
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
    imgProduct->setMinimumSize(240, 100);
    col->addWidget(labelProductName);
    col->addWidget(labelSeparator);
    // The stretch of 1 gives the picture the spare height, so the other rows keep theirs.
    col->addWidget(imgProduct, 1, Qt::AlignCenter);
    auto* row = new QHBoxLayout;
    imgConnType = new QLabel(panel);
    imgConnType->setObjectName("imgConnType");
    imgConnType->setFixedSize(20, 20);
    imgConnType->setScaledContents(true);
    pushButtonGoConfig = new QPushButton(panel);
    pushButtonGoConfig->setObjectName("pushButtonGoConfig");
    pushButtonGoConfig->setMinimumSize(124, 30);
    row->addWidget(imgConnType);
    row->addStretch();
    row->addWidget(pushButtonGoConfig);
    col->addLayout(row);
    RetranslateUI();

    connect(pushButtonGoConfig, &QPushButton::clicked, this, &FormQlc31Product::signalGoConfig);
    // The window is known here only as a QWidget, so the signal is named by text and matched at
    // run time; renaming it or changing its parameter breaks the link without a compile error.
    // Without a main window at this moment the card is not connected.
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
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
    const char* icon = connType == 1 ? "ConnectMode.Wired.png" : connType == 2 ? "ConnectMode.Bluetooth.png" : nullptr;
    if (icon == nullptr) {
        return;
    }
    // The folder follows the skin and language in force at the time of the call.
    const QString folder = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
    imgConnType->setPixmap(QPixmap(QString(":/Pictures/%1/%2").arg(folder, icon)));
}
