/*
 * Builds the home page: a title row, a Bluetooth notice and two radio buttons that switch a stack
 * between the dashboard and the system parameters. It also adds and removes product cards: the
 * card pointers and the card list live in the dashboard, and this code keeps the two in step and
 * asks for a new layout after each change. A card's configuration signal is turned into a click on
 * the main window's navigation button for that device.
 */
#include "formHomepageKestrovaneGearhold.h"

#include "FormTyk44Product.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMain.h"
#include "formDashboard.h"
#include "formSystemParameters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// The object is created on first use, so a factory can be registered even during static
// initialisation, and it stays alive for code that runs at exit.
formHomepageKestrovaneGearhold::ProductFactory& Qlc31Factory()
{
    static auto* factory = new formHomepageKestrovaneGearhold::ProductFactory; // never destroyed
    return *factory;
}
} // namespace

void formHomepageKestrovaneGearhold::SetQlc31ProductFactory(ProductFactory factory)
{
    Qlc31Factory() = std::move(factory);
}

formHomepageKestrovaneGearhold::formHomepageKestrovaneGearhold(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formHomepageKestrovaneGearhold::formHomepageKestrovaneGearhold", CTraceScope::Lifetime);
    setObjectName("formHomepageKestrovaneGearhold");
    resize(730, 545);
    setMinimumSize(729, 545);
    setMaximumSize(10000, 10000);

    auto* verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setSpacing(3);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    auto* verticalLayout = new QVBoxLayout;
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(20, 20, 20, 20);
    verticalLayout_2->addLayout(verticalLayout);

    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setContentsMargins(0, 0, 0, 10);
    labelTitle = new QLabel(this);
    labelTitle->setObjectName("labelTitle");
    labelTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pushButtonAddBluetoothDevice = new QPushButton(this);
    pushButtonAddBluetoothDevice->setObjectName("pushButtonAddBluetoothDevice");
    SizeFromText(pushButtonAddBluetoothDevice, 130, 36);
    pushButtonAddBluetoothDevice->setIconSize(QSize(20, 20));
    horizontalLayout_2->addWidget(labelTitle);
    horizontalLayout_2->addStretch(1);
    horizontalLayout_2->addWidget(pushButtonAddBluetoothDevice);
    verticalLayout->addLayout(horizontalLayout_2);

    labelBluetoothState = new QLabel(this);
    labelBluetoothState->setObjectName("labelBluetoothState");
    labelBluetoothState->setWordWrap(true);
    labelBluetoothState->hide();
    verticalLayout->addWidget(labelBluetoothState);

    labelSeparator = new QLabel(this);
    labelSeparator->setObjectName("labelSeparator");
    labelSeparator->setFixedHeight(1);
    verticalLayout->addWidget(labelSeparator);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setContentsMargins(0, 0, 20, 20);
    radioButtonDashboard = new QRadioButton(this);
    radioButtonDashboard->setObjectName("radioButtonDashboard");
    radioButtonDashboard->setMinimumSize(72, 32);
    radioButtonDashboard->setChecked(true);
    radioButtonSystemParameters = new QRadioButton(this);
    radioButtonSystemParameters->setObjectName("radioButtonSystemParameters");
    radioButtonSystemParameters->setMinimumSize(72, 32);
    horizontalLayout->addWidget(radioButtonDashboard);
    horizontalLayout->addWidget(radioButtonSystemParameters);
    horizontalLayout->addStretch(1);
    verticalLayout->addLayout(horizontalLayout);

    stackedWidgetSystemInfo = new QStackedWidget(this);
    stackedWidgetSystemInfo->setObjectName("stackedWidgetSystemInfo");
    verticalLayout->addWidget(stackedWidgetSystemInfo, 1);
    RetranslateUI();
    // Connects the two radio buttons to their on_..._clicked() slots, so their object names must
    // be set by now. The stacked pages are created afterwards, which keeps their children out of
    // the name matching.
    QMetaObject::connectSlotsByName(this);

    m_pDashboard = new formDashboard(stackedWidgetSystemInfo);
    m_pSystemParameters = new formSystemParameters(stackedWidgetSystemInfo);
    // The radio button slots use these positions as fixed numbers: the dashboard must stay at 0
    // and the system parameters at 1. Index 0 also agrees with the radio button checked above.
    stackedWidgetSystemInfo->addWidget(m_pDashboard);
    stackedWidgetSystemInfo->addWidget(m_pSystemParameters);
    stackedWidgetSystemInfo->setCurrentIndex(0);

    connect(pushButtonAddBluetoothDevice, &QPushButton::clicked, this,
        &formHomepageKestrovaneGearhold::signalAddBluetoothDevice);
}

formHomepageKestrovaneGearhold::~formHomepageKestrovaneGearhold()
{
    CTraceScope scope("formHomepageKestrovaneGearhold::~formHomepageKestrovaneGearhold", CTraceScope::Lifetime);
}

// The notice is rebuilt from the stored m_heldPort and m_heldOwner, so it can be translated again
// at any time. Port 0 means no conflict; port 5000 with an empty owner gives the text that names
// no user.
void formHomepageKestrovaneGearhold::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelTitle->setText(tr("系统主页"));
    pushButtonAddBluetoothDevice->setText(tr("添加蓝牙设备"));
    radioButtonDashboard->setText(tr("仪表板"));
    radioButtonSystemParameters->setText(tr("系统参数"));
    if (m_heldPort == 0) {
        labelBluetoothState->clear();
    } else if (m_heldOwner.isEmpty()) {
        labelBluetoothState->setText(
            tr("蓝牙不可用：另一个程序占用了本机端口 %1，端口空出后将自动重试。").arg(m_heldPort));
    } else {
        labelBluetoothState->setText(tr("蓝牙不可用：另一个用户（%1）的程序占用了本机端口 %2，端口空出后将自动重试。")
                                         .arg(m_heldOwner)
                                         .arg(m_heldPort));
    }
}

void formHomepageKestrovaneGearhold::SetBluetoothPortHeld(int port, const QString& owner)
{
    // Both values are stored first because RetranslateUI() builds the notice from them. It does
    // not change the label's visibility, which is set separately below.
    m_heldPort = port;
    m_heldOwner = owner;
    RetranslateUI();
    labelBluetoothState->setVisible(port != 0);
}

// Reacts to clicked(), which a setChecked() from code does not emit; such a call would leave the
// page unchanged.
void formHomepageKestrovaneGearhold::on_radioButtonDashboard_clicked()
{
    stackedWidgetSystemInfo->setCurrentIndex(0);
}

void formHomepageKestrovaneGearhold::on_radioButtonSystemParameters_clicked()
{
    stackedWidgetSystemInfo->setCurrentIndex(1);
}

// slot refers to the dashboard's own pointer, whose non-null value blocks a second card for the
// device. Both devices share m_goConfigWindow, so the window passed in last serves both cards. The
// card joins the list before LayoutProducts(), which places only what the list holds.
void formHomepageKestrovaneGearhold::AddProduct(QWidget* card, QWidget*& slot, QWidget* mainWindow, int pageIndex)
{
    slot = card;
    m_goConfigWindow = mainWindow;
    // The card's control presses the main window's navigation button of its
    // device, exactly as the user would.
    if (card->metaObject()->indexOfSignal("signalGoConfig()") >= 0) {
        // The card is known here only as a QWidget, so the signal is looked up and connected by
        // name; a card without it is still added, just without this link.
        connect(card, SIGNAL(signalGoConfig()), this,
            pageIndex == enumStackedWidgetPage_TYK44 ? SLOT(slot_GoTyk44Config()) : SLOT(slot_GoQlc31Config()));
    }
    m_pDashboard->m_listProducts.append(card);
    m_pDashboard->LayoutProducts();
}

void formHomepageKestrovaneGearhold::RemoveProduct(QWidget*& slot)
{
    if (slot == nullptr) {
        return;
    }
    // The card leaves the list before it is deleted, so LayoutProducts() does not meet a dangling
    // pointer. Clearing slot then lets the device be added again.
    m_pDashboard->m_listProducts.removeAll(slot);
    delete slot;
    slot = nullptr;
    m_pDashboard->LayoutProducts();
}

void formHomepageKestrovaneGearhold::AddTyk44Product(QWidget* mainWindow)
{
    CTraceScope scope("formHomepageKestrovaneGearhold::AddTyk44Product");
    // A repeated call is ignored entirely, its mainWindow included.
    if (m_pDashboard->m_pTyk44Product != nullptr) {
        return;
    }
    AddProduct(new FormTyk44Product(nullptr), m_pDashboard->m_pTyk44Product, mainWindow, enumStackedWidgetPage_TYK44);
}

void formHomepageKestrovaneGearhold::AddQlc31Product(QWidget* mainWindow)
{
    CTraceScope scope("formHomepageKestrovaneGearhold::AddQlc31Product");
    if (m_pDashboard->m_pQlc31Product != nullptr) {
        return;
    }
    // An unset factory and one that returns null end alike: the slot stays null, so a later call
    // tries again.
    QWidget* card = Qlc31Factory() ? Qlc31Factory()() : nullptr;
    if (card == nullptr) {
        WriteTraceLog("formHomepageKestrovaneGearhold::AddQlc31Product: no cooler card registered");
        return;
    }
    AddProduct(card, m_pDashboard->m_pQlc31Product, mainWindow, enumStackedWidgetPage_QLC31);
}

void formHomepageKestrovaneGearhold::RemoveTyk44Product()
{
    RemoveProduct(m_pDashboard->m_pTyk44Product);
}

void formHomepageKestrovaneGearhold::RemoveQlc31Product()
{
    RemoveProduct(m_pDashboard->m_pQlc31Product);
}

void formHomepageKestrovaneGearhold::PressNavButton(int pageIndex)
{
    // The cast yields null both for no window and for one that is not a dialogMain, and the
    // request is then dropped. click() acts like a user's press, so a disabled button does
    // nothing.
    auto* window = qobject_cast<dialogMain*>(m_goConfigWindow.data());
    if (window != nullptr && window->NavButton(pageIndex) != nullptr) {
        window->NavButton(pageIndex)->click();
    }
}

// signalGoConfig() carries no page index, so each device has its own slot to supply it.
void formHomepageKestrovaneGearhold::slot_GoTyk44Config()
{
    PressNavButton(enumStackedWidgetPage_TYK44);
}

void formHomepageKestrovaneGearhold::slot_GoQlc31Config()
{
    PressNavButton(enumStackedWidgetPage_QLC31);
}
