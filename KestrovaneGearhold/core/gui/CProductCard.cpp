/*
 * Builds the common layout of a device card and keeps its connection picture and tooltip together.
 * The constructor stacks name, separator and product picture above a row with the connection
 * picture and the button, whose click is passed on as signalGoConfig. ShowConnTypeIcon remembers
 * the file name it shows, and changeEvent uses that name to translate the tooltip again.
 */
#include "CProductCard.h"

#include "CSkinSwitcher.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CProductCard::CProductCard(QWidget* parent, const char* objectName, QSize imageMinimum, Qt::Alignment imageAlignment)
    : CMyWidget(parent)
{
    setObjectName(objectName);
    resize(420, 454);
    setMinimumSize(420, 454);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    // Object names are what style sheet selectors match with #name, so renaming one detaches its
    // rules.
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
    imgProduct->setMinimumSize(imageMinimum);
    col->addWidget(labelProductName);
    col->addWidget(labelSeparator);
    // Stretch 1 gives the picture the spare height, while the name, separator and bottom row keep
    // their own.
    col->addWidget(imgProduct, 1, imageAlignment);
    auto* row = new QHBoxLayout;
    imgConnType = new QLabel(panel);
    imgConnType->setObjectName("imgConnType");
    imgConnType->setFixedSize(20, 20);
    // The label is fixed at 20 x 20, so a picture of another size is scaled to it instead of being
    // cut.
    imgConnType->setScaledContents(true);
    pushButtonGoConfig = new QPushButton(panel);
    pushButtonGoConfig->setObjectName("pushButtonGoConfig");
    pushButtonGoConfig->setMinimumSize(124, 30);
    row->addWidget(imgConnType);
    row->addStretch();
    row->addWidget(pushButtonGoConfig);
    col->addLayout(row);
    connect(pushButtonGoConfig, &QPushButton::clicked, this, &CProductCard::signalGoConfig);
}

QString CProductCard::ConnectionTip(const QString& fileName)
{
    if (fileName == "ConnectMode.Wired.png") {
        return tr("有线连接");
    }
    if (fileName == "ConnectMode.Bluetooth.png") {
        return tr("蓝牙连接");
    }
    if (fileName == "ConnectMode.Wireless.png") {
        return tr("2.4G无线连接");
    }
    // The comparison is exact and case-sensitive; an unlisted name gives an empty text, which
    // clears the tooltip.
    return QString();
}

void CProductCard::ShowConnTypeIcon(const char* fileName)
{
    const QString folder = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
    imgConnType->setPixmap(QPixmap(QString(":/Pictures/%1/%2").arg(folder, fileName)));
    m_connIcon = QString::fromLatin1(fileName);
    imgConnType->setToolTip(ConnectionTip(m_connIcon));
}

void CProductCard::changeEvent(QEvent* event)
{
    // Before a first picture is shown there is no name to translate, so the tooltip is left alone.
    if (event->type() == QEvent::LanguageChange && !m_connIcon.isEmpty()) {
        imgConnType->setToolTip(ConnectionTip(m_connIcon));
    }
    CMyWidget::changeEvent(event);
}

QObject* CProductCard::MainWindow()
{
    bool ok = false;
    const qlonglong address = qApp ? qApp->property("pQWidget_MainWindow").toLongLong(&ok) : 0;
    // An unset property fails the conversion and leaves ok false; that, a stored zero and a
    // missing application object each give nullptr.
    return ok && address != 0 ? reinterpret_cast<QObject*>(static_cast<quintptr>(address)) : nullptr;
}
