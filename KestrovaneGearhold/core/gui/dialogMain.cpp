#include "dialogMain.h"

#include "CMyMenu.h"
#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "Globals.h"
#include "IniAccess.h"
#include "ModalSeam.h"
#include "StartupSteps.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "WindowPlacement.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"
#include "formSplashScreen.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <QVBoxLayout>
#include <QVector>
#include <QWindow>

namespace {
// What other code hands in before the window exists. `factories` is indexed by page number; entry
// 0 stays empty because BuildPage() makes the splash page itself. `wirings` is a list, not a map,
// so they run in the order they were registered.
struct PageRegistry {
    dialogMain::PageFactory factories[5];
    QVector<QPair<QString, dialogMain::DeviceWiring>> wirings;
    dialogMain::structHooks hooks;
    std::function<void(dialogMain*)> created;
};
PageRegistry& Registry()
{
    // Made on the first call, so registering works from static initialisers in any order, and
    // still there for code that runs during static destruction.
    static PageRegistry* r = new PageRegistry; // never destroyed
    return *r;
}
// One flag for the process, not for each window: a second main window does not start the timer in
// showEvent() again.
bool g_bFirstShow = true;
// The window as designed, and its least size where the screen has the room.
const QSize kDesignSize(1220, 820);

QPushButton* TitleButton(QWidget* parent, const char* name, int w, int h)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFixedSize(w, h);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press one of these.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QRadioButton* NavRadio(QWidget* parent, const char* name)
{
    auto* r = new QRadioButton(parent);
    r->setObjectName(name);
    SizeFromText(r, 248, 56);
    r->setIconSize(QSize(26, 26));
    r->setFont(QFont("Microsoft YaHei UI"));
    // Without focus the arrow keys cannot move the check from one button to the next.
    r->setFocusPolicy(Qt::NoFocus);
    return r;
}

// Reads back the address the constructor stored. Once the destructor has cleared the property the
// conversion fails, `ok` is false and the result is null.
QWidget* MainWindowFromProperty()
{
    bool ok = false;
    const qlonglong address = qApp->property("pQWidget_MainWindow").toLongLong(&ok);
    return ok ? reinterpret_cast<QWidget*>(static_cast<quintptr>(address)) : nullptr;
}
} // namespace

// Indexes other than 1 to 4 are ignored. A page without a factory when the window is constructed
// counts as built, so a factory registered after that has no effect on that window.
void dialogMain::RegisterPageFactory(int pageIndex, PageFactory factory)
{
    if (pageIndex >= 1 && pageIndex <= 4) {
        Registry().factories[pageIndex] = std::move(factory);
    }
}

// A known name has its function replaced in place and keeps its turn in the order; an empty
// function removes it. An empty function under an unknown name does nothing.
void dialogMain::RegisterDeviceWiring(const QString& name, DeviceWiring attach)
{
    auto& wirings = Registry().wirings;
    for (int i = 0; i < wirings.size(); ++i) {
        if (wirings[i].first == name) {
            if (attach) {
                wirings[i].second = std::move(attach);
            } else {
                wirings.remove(i);
            }
            return;
        }
    }
    if (attach) {
        wirings.append({ name, std::move(attach) });
    }
}

// Replaces the whole set, so a caller changing one hook starts from the copy Hooks() gives. The
// new set counts from the next menu action on.
void dialogMain::SetHooks(structHooks hooks)
{
    Registry().hooks = std::move(hooks);
}

dialogMain::structHooks dialogMain::Hooks()
{
    return Registry().hooks;
}

void dialogMain::SetCreatedHook(std::function<void(dialogMain*)> hook)
{
    Registry().created = std::move(hook);
}

// The setting decides both the page at start and the one behind the Homepage button. An empty
// value gives the homepage, "abc" gives 0, "3" gives 3, and "-1" falls back to the homepage.
int dialogMain::ReadStartPage()
{
    const QString text = CIniAccess::GetValue("enumStackedWidgetPage_Homepage");
    if (text.isEmpty()) {
        return enumStackedWidgetPage_Homepage;
    }
    const int page = text.toInt(nullptr, 10); // not a number: 0, the splash page
    // An index outside the stack would leave the window without any page.
    return (page >= enumStackedWidgetPage_SplashScreen && page <= enumStackedWidgetPage_Setting)
        ? page
        : enumStackedWidgetPage_Homepage;
}

// The order matters: the form first, then the stack's pages and the tray, then the device wirings,
// which may use all of these, and the created hook last, when the window is complete.
dialogMain::dialogMain(QWidget* parent, int devicePollMs)
    : CMyDialog(parent)
    , m_iDevicePollMs(devicePollMs)
{
    CTraceScope scope("dialogMain::dialogMain", CTraceScope::Lifetime);
    qRegisterMetaType<enumStackedWidgetPage>("enumStackedWidgetPage");
    BuildForm();
    // Kept as an integer, so the reader must cast it back. The destructor clears it, or the
    // address would outlive the window.
    qApp->setProperty("pQWidget_MainWindow", QVariant::fromValue<qlonglong>(reinterpret_cast<quintptr>(this)));

    m_navGroup.setExclusive(true);
    for (QRadioButton* r : { radioButtonHomepage, radioButtonTYK44, radioButtonQLC31, radioButtonSetting }) {
        m_navGroup.addButton(r);
    }
    btnChangeLanguage->hide();
    btnChangeSkin->hide();
    btnMenu->hide();

    // Pages are built when first shown (the splash page too): only the start
    // page is built now, the others hold empty stand-ins.
    for (int i = 0; i <= 4; ++i) {
        m_pages[i] = new QWidget(nullptr);
        m_pageBuilt[i] = i != 0 && !Registry().factories[i];
    }
    // The first widget added becomes current and the stack signals it. The flag makes
    // on_stackedWidgetMain_currentChanged() return, so the splash page is not built just in
    // passing.
    m_bPlacingPage = true;
    for (QWidget* page : m_pages) {
        stackedWidgetMain->addWidget(page);
    }
    stackedWidgetMain->setCurrentIndex(ReadStartPage());
    m_bPlacingPage = false;
    // The switch above went unheard because of the flag, so the start page is built here by hand,
    // and no signal_CurrentPageChanged is sent for it.
    Page(stackedWidgetMain->currentIndex());
    // setChecked() sends toggled but not clicked, so the page is not switched again.
    radioButtonHomepage->setChecked(true);

    BuildTrayIconAndMenuActions();

    btnSetting->hide();
    connect(this, &dialogMain::signal_ChangePage, this, &dialogMain::slot_ChangePage);
    checkBoxTopMost->hide();
    radioButtonTYK44->hide(); // shown while a mouse is connected
    radioButtonQLC31->hide(); // shown while the cooler is connected
    // The start page is already built by now: a wiring that waits for signal_PageBuilt does not
    // hear of it and has to ask BuiltPage().
    for (const auto& wiring : Registry().wirings) {
        wiring.second(this);
    }
    WatchScreens();
    ApplyTexts();
    if (Registry().created) {
        Registry().created(this);
    }
}

// The actions are made once and belong to the window. The menus are made anew for each opening and
// only borrow them.
void dialogMain::BuildTrayIconAndMenuActions()
{
    m_actionUpdate = new QAction(this);
    m_actionAbout = new QAction(this);
    m_actionShow = new QAction(this);
    m_actionSkin = new QAction(this);
    m_actionLanguage = new QAction(this);
    m_actionTest = new QAction(this);
    m_actionQuit = new QAction(this);
    connect(m_actionUpdate, &QAction::triggered, this, &dialogMain::OnMenuUpdateOnline);
    connect(m_actionAbout, &QAction::triggered, this, &dialogMain::OnMenuAbout);
    connect(m_actionShow, &QAction::triggered, this, &dialogMain::OnMenuShowWindow);
    connect(m_actionSkin, &QAction::triggered, this, &dialogMain::on_btnChangeSkin_clicked);
    connect(m_actionLanguage, &QAction::triggered, this, &dialogMain::on_btnChangeLanguage_clicked);
    connect(m_actionTest, &QAction::triggered, this, &dialogMain::OnMenuTest);
    // A close() from the program is not spontaneous, so closeEvent() lets it through instead of
    // hiding the window.
    connect(m_actionQuit, &QAction::triggered, this, &QWidget::close);

    m_trayIcon = new QSystemTrayIcon(this);
    // The path is kept because the flashing has to put this icon back again and again.
    m_trayIconPath
        = QString("://Pictures/%1/logo1.png")
              .arg(CSkinSwitcher::GetSkinDirName(CConfigDictionaryCenter::GetSkin(), CIniAccess::GetLanguage()));
    m_trayIcon->setIcon(QIcon(m_trayIconPath));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &dialogMain::on_activatedSysTrayIcon);
    // Shown once the window is up: finding the desktop's tray asks the session
    // bus and the X server, which the first window need not wait for.
    QTimer::singleShot(0, m_trayIcon, [tray = m_trayIcon] {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            tray->setVisible(true);
        }
    });

    m_flashTimer = new QTimer(this);
    // The icon changes every half second, so a full on and off takes one second.
    m_flashTimer->setInterval(500);
    m_flashTimer->setSingleShot(false);
    connect(m_flashTimer, &QTimer::timeout, this, &dialogMain::ChangeSystemTrayIcon);
}

dialogMain::~dialogMain()
{
    CTraceScope scope("dialogMain::~dialogMain", CTraceScope::Lifetime);
    if (m_trayIcon) {
        m_trayIcon->hide();
    }
    // Cleared only while it still names this window: another main window made since keeps its own
    // entry. qApp is null if the application has gone first.
    if (qApp && qApp->property("pQWidget_MainWindow").toLongLong() == qlonglong(reinterpret_cast<quintptr>(this))) {
        qApp->setProperty("pQWidget_MainWindow", QVariant());
    }
}

// Builds the page if need be but does not switch the stack to it. An index outside 0 to 4 gives
// null.
QWidget* dialogMain::Page(int pageIndex)
{
    if (pageIndex < 0 || pageIndex > 4) {
        return nullptr;
    }
    if (!m_pageBuilt[pageIndex]) {
        BuildPage(pageIndex);
    }
    return m_pages[pageIndex];
}

QWidget* dialogMain::BuiltPage(int pageIndex) const
{
    return pageIndex >= 0 && pageIndex <= 4 && m_pageBuilt[pageIndex] ? m_pages[pageIndex] : nullptr;
}

void dialogMain::BuildPage(int pageIndex)
{
    CTraceScope scope("dialogMain::BuildPage");
    m_pageBuilt[pageIndex] = true;
    QWidget* page = nullptr;
    if (pageIndex == enumStackedWidgetPage_SplashScreen) {
        page = m_pSplash = new formSplashScreen(stackedWidgetMain);
    } else if (const auto& factory = Registry().factories[pageIndex]) {
        page = factory(stackedWidgetMain);
    }
    if (page == nullptr) {
        return; // the empty stand-in stays
    }
    // The page is only known as a QWidget, so its signal is looked up by name. Pages without it
    // are left alone, which spares a failed connect.
    if (page->metaObject()->indexOfSignal("signal_ChangePage(int)") >= 0) {
        connect(page, SIGNAL(signal_ChangePage(int)), this, SLOT(slot_ChangePage(int)));
    }
    // The home page's add-Bluetooth-device button, once the main window handles it.
    if (page->metaObject()->indexOfSignal("signalAddBluetoothDevice()") >= 0
        && metaObject()->indexOfSlot("onAddBluetoothDevice()") >= 0) {
        connect(page, SIGNAL(signalAddBluetoothDevice()), this, SLOT(onAddBluetoothDevice()));
    }
    QWidget* standIn = m_pages[pageIndex];
    m_pages[pageIndex] = page;
    const bool current = stackedWidgetMain->currentWidget() == standIn;
    m_bPlacingPage = true;
    stackedWidgetMain->insertWidget(pageIndex, page);
    if (current) {
        stackedWidgetMain->setCurrentWidget(page);
    }
    stackedWidgetMain->removeWidget(standIn);
    m_bPlacingPage = false;
    standIn->deleteLater();
    // Sent after the swap, so that a listener calling Page() or BuiltPage() gets the new page.
    emit signal_PageBuilt(pageIndex, page);
}

void dialogMain::BuildForm()
{
    setObjectName("dialogMain");
    // A screen smaller than the design's size: the window takes the room the
    // screen has (Qt 5 cannot draw widgets scaled below 1), the pages give up
    // their spare height. That is also its least size, set again for the
    // screen it is on whenever it is placed (KeepOnAScreen).
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    // Each dimension is bounded by itself: with 1366x728 available, 1220x820 becomes 1220x728.
    const QSize size = screen != nullptr ? kDesignSize.boundedTo(screen->availableGeometry().size()) : kDesignSize;
    setMinimumSize(size);
    resize(size);
    setMaximumSize(10000, 10000);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* verticalLayout_4 = new QVBoxLayout(this);
    verticalLayout_4->setContentsMargins(10, 10, 10, 10);
    auto* verticalLayoutMain = new QVBoxLayout;
    verticalLayoutMain->setSpacing(0);
    verticalLayoutMain->setContentsMargins(0, 0, 0, 0);
    verticalLayout_4->addLayout(verticalLayoutMain);

    BuildTitleRow(verticalLayoutMain);

    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setSpacing(3);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    BuildNavigationColumn(horizontalLayout_2);

    auto* verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    stackedWidgetMain = new QStackedWidget(this);
    stackedWidgetMain->setObjectName("stackedWidgetMain");
    stackedWidgetMain->setLineWidth(1);
    verticalLayout_3->addWidget(stackedWidgetMain);
    // The stretch of 1 gives spare width to the pages, while the navigation column keeps its own.
    horizontalLayout_2->addLayout(verticalLayout_3, 1);
    verticalLayoutMain->addLayout(horizontalLayout_2, 1);

    // Needs the named children in place. The pages are added later, so their children are not
    // searched for matching names.
    QMetaObject::connectSlotsByName(this);
}

void dialogMain::BuildTitleRow(QVBoxLayout* verticalLayoutMain)
{
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setSpacing(18);
    horizontalLayout->setContentsMargins(12, 0, 9, 0);
    labelLogo = new QLabel(this);
    labelLogo->setObjectName("labelLogo");
    labelLogo->setMinimumSize(131, 48);
    labelLogo->setMaximumSize(131, 55);
    labelTitle = new QLabel(this);
    labelTitle->setObjectName("labelTitle");
    labelTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelTitle->setMinimumWidth(280);
    btnChangeLanguage = TitleButton(this, "btnChangeLanguage", 30, 30);
    btnChangeSkin = TitleButton(this, "btnChangeSkin", 25, 25);
    checkBoxTopMost = new QCheckBox(this);
    checkBoxTopMost->setObjectName("checkBoxTopMost");
    checkBoxTopMost->setFixedSize(30, 30);
    btnMenu = TitleButton(this, "btnMenu", 30, 30);
    btnMin = TitleButton(this, "btnMin", 30, 30);
    btnClose = TitleButton(this, "btnClose", 30, 30);
    horizontalLayout->addWidget(labelLogo);
    horizontalLayout->addWidget(labelTitle);
    // The list's order is the order from left to right. The casts give the buttons and the check
    // box one type, which the braced list requires.
    for (QWidget* w : { static_cast<QWidget*>(btnChangeLanguage), static_cast<QWidget*>(btnChangeSkin),
             static_cast<QWidget*>(checkBoxTopMost), static_cast<QWidget*>(btnMenu), static_cast<QWidget*>(btnMin),
             static_cast<QWidget*>(btnClose) }) {
        horizontalLayout->addWidget(w);
    }
    verticalLayoutMain->addLayout(horizontalLayout);
}

void dialogMain::BuildNavigationColumn(QHBoxLayout* horizontalLayout_2)
{
    auto* verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setSpacing(20);
    verticalLayout_2->setContentsMargins(13, 0, 13, 0);
    auto* horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setContentsMargins(0, 20, 0, 20);
    labelLogo3 = new QLabel(this);
    labelLogo3->setObjectName("labelLogo3");
    labelLogo3->setFixedSize(183, 18);
    horizontalLayout_4->addWidget(labelLogo3);
    verticalLayout_2->addLayout(horizontalLayout_4);
    auto* verticalLayout = new QVBoxLayout;
    verticalLayout->setSpacing(10);
    radioButtonHomepage = NavRadio(this, "radioButtonHomepage");
    radioButtonHomepage->setChecked(true);
    radioButtonTYK44 = NavRadio(this, "radioButtonTYK44");
    radioButtonQLC31 = NavRadio(this, "radioButtonQLC31");
    verticalLayout->addWidget(radioButtonHomepage);
    verticalLayout->addWidget(radioButtonTYK44);
    verticalLayout->addWidget(radioButtonQLC31);
    verticalLayout_2->addLayout(verticalLayout);
    // Takes the spare height, so the Setting button sits at the bottom.
    verticalLayout_2->addStretch(1);
    auto* verticalLayout_5 = new QVBoxLayout;
    radioButtonSetting = NavRadio(this, "radioButtonSetting");
    verticalLayout_5->addWidget(radioButtonSetting);
    auto* horizontalLayout_3 = new QHBoxLayout;
    btnSetting = TitleButton(this, "btnSetting", 30, 30);
    horizontalLayout_3->addWidget(btnSetting);
    verticalLayout_5->addLayout(horizontalLayout_3);
    auto* hlWebEngineAnalysis = new QHBoxLayout;
    hlWebEngineAnalysis->setContentsMargins(0, 0, 0, 15);
    verticalLayout_5->addLayout(hlWebEngineAnalysis);
    verticalLayout_2->addLayout(verticalLayout_5);
    horizontalLayout_2->addLayout(verticalLayout_2);
}

// The splash page has no button of its own and shares the homepage's; an unknown index gives null.
QRadioButton* dialogMain::NavButton(int pageIndex) const
{
    switch (pageIndex) {
    case 0:
    case 1:
        return radioButtonHomepage;
    case 2:
        return radioButtonTYK44;
    case 3:
        return radioButtonQLC31;
    case 4:
        return radioButtonSetting;
    default:
        return nullptr;
    }
}

void dialogMain::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    CTraceScope scope("dialogMain::SwitchSkinEvent");
    // The tooltips name the skin and language to switch to, so they are written anew on every
    // switch.
    ApplyTexts();
    CMyDialog::SwitchSkinEvent(skin, language);
}

void dialogMain::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    btnChangeLanguage->setToolTip(tr("切换语言"));
    btnChangeSkin->setToolTip(tr("切换皮肤"));
    // Comes last, so its title and its tooltips for both switch buttons replace the ones set just
    // above.
    ApplyTexts();
}

// Each switch tooltip names where a click leads, not the present state: under skin 1 it offers the
// light one.
void dialogMain::ApplyTexts()
{
    btnChangeSkin->setToolTip(
        CConfigDictionaryCenter::GetSkin() == 1 ? tr("切换到：明亮模式") : tr("切换到：暗黑模式"));
    btnChangeLanguage->setToolTip(CIniAccess::GetLanguage() != 0 ? tr("切换到：中文界面") : tr("切换到：英文界面"));
    btnMin->setToolTip(tr("最小化"));
    btnClose->setToolTip(tr("关闭"));
    const QString title = tr("Kestrovane Gearhold");
    if (m_trayIcon) {
        m_trayIcon->setToolTip(title);
    }
    setWindowTitle(title);
    // The actions are made together, so this one pointer answers for all of them.
    if (m_actionUpdate) {
        m_actionUpdate->setText(tr("在线升级"));
        m_actionAbout->setText(tr("关于"));
        m_actionShow->setText(tr("显示窗口"));
        m_actionTest->setText(tr("测试"));
        m_actionQuit->setText(tr("退出"));
        // Only filled while empty: a text RefreshTrayMenuTexts() has set for the current skin or
        // language is not overwritten by the general one.
        if (m_actionSkin->text().isEmpty()) {
            m_actionSkin->setText(tr("切换皮肤"));
            m_actionLanguage->setText(tr("切换语言"));
        }
    }
}

// Copies the stored skin and language into the globals, then names the opposite of each. A value
// other than 0 or 1 leaves the text as it was.
void dialogMain::RefreshTrayMenuTexts()
{
    g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
    g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
    if (g_enumSkin == 0) {
        m_actionSkin->setText(tr("切换到：暗黑模式"));
    } else if (g_enumSkin == 1) {
        m_actionSkin->setText(tr("切换到：明亮模式"));
    }
    if (g_enumLanguage == 0) {
        m_actionLanguage->setText(tr("切换到：英文界面"));
    } else if (g_enumLanguage == 1) {
        m_actionLanguage->setText(tr("切换到：中文界面"));
    }
}

// The caller deletes the menu after use. The actions are children of the window and stay for the
// next one.
CMyMenu* dialogMain::CreateMainMenu()
{
    auto* menu = new CMyMenu("menuMain", this);
    menu->addAction(m_actionUpdate);
    menu->addAction(m_actionAbout);
    return menu;
}

CMyMenu* dialogMain::CreateTrayMenu()
{
    RefreshTrayMenuTexts();
    auto* menu = new CMyMenu("menuSystemTray", this);
    menu->addAction(m_actionShow);
    menu->addAction(m_actionQuit);
    return menu;
}

// Mode 0 hides the window to the tray, mode 1 closes it, and any other value leaves it open.
void dialogMain::on_btnClose_clicked()
{
    switch (CIniAccess::GetCloseWindowMode()) {
    case 0:
        HideToTray();
        break;
    case 1:
        close();
        break;
    default:
        break;
    }
}

void dialogMain::HideToTray()
{
    // A hidden window can only be brought back through the tray icon. Unless that icon is really
    // showing, the window is minimised, so the taskbar still has it.
    if (QSystemTrayIcon::isSystemTrayAvailable() && m_trayIcon && m_trayIcon->isVisible()) {
        hide();
    } else {
        showMinimized();
    }
}

void dialogMain::on_btnMin_clicked()
{
    showMinimized();
}

void dialogMain::on_radioButtonHomepage_clicked()
{
    // Leads to the configured start page, which need not be the homepage.
    stackedWidgetMain->setCurrentIndex(ReadStartPage());
}

void dialogMain::on_radioButtonTYK44_clicked()
{
    stackedWidgetMain->setCurrentIndex(enumStackedWidgetPage_TYK44);
}

void dialogMain::on_radioButtonQLC31_clicked()
{
    // The cooler wiring asks for the cooler's on/off status and starts the
    // page's feed on the same click.
    stackedWidgetMain->setCurrentIndex(enumStackedWidgetPage_QLC31);
}

void dialogMain::on_radioButtonSetting_clicked()
{
    stackedWidgetMain->setCurrentIndex(enumStackedWidgetPage_Setting);
}

void dialogMain::on_btnSetting_clicked() { }

void dialogMain::on_checkBoxTopMost_stateChanged(int state)
{
    // Changing a window flag makes Qt hide the window, hence the show() after it.
    setWindowFlag(Qt::WindowStaysOnTopHint, state != 0);
    show();
}

void dialogMain::on_btnMenu_clicked()
{
    CMyMenu* menu = CreateMainMenu();
    // Opens at the button's lower left corner and returns once the menu is closed, so deleting it
    // next is in order.
    menu->exec(btnMenu->mapToGlobal(QPoint(0, btnMenu->height())));
    delete menu;
}

// Lets a page ask for another one and moves the check along. Checking a button this way sends no
// clicked signal, so the homepage's slot does not replace the requested page with the start page.
void dialogMain::slot_ChangePage(int iPageIndex)
{
    stackedWidgetMain->setCurrentIndex(iPageIndex);
    if (iPageIndex == 0 || iPageIndex == 1) {
        radioButtonHomepage->setChecked(true);
    } else if (iPageIndex == 2) {
        radioButtonTYK44->setChecked(true);
    } else if (iPageIndex == 4) {
        radioButtonSetting->setChecked(true);
    }
}

void dialogMain::on_stackedWidgetMain_currentChanged(int index)
{
    // Set while the constructor or BuildPage() rearranges the stack: the user has not changed
    // pages then, and listeners must not hear of it.
    if (m_bPlacingPage) {
        return;
    }
    // Built before the signal goes out, so listeners find the real page. BuildPage() silences its
    // own switch, which leaves one signal for each change.
    if (index >= 0 && index <= 4 && !m_pageBuilt[index]) {
        BuildPage(index);
    }
    emit signal_CurrentPageChanged(static_cast<enumStackedWidgetPage>(index));
}

void dialogMain::slot_ShowMainWnd()
{
    show();
}

void dialogMain::OnShowMenuSystemTray()
{
    CMyMenu* menu = CreateTrayMenu();
    menu->exec(QCursor::pos());
    delete menu;
}

void dialogMain::OnMenuUpdateOnline()
{
    if (Registry().hooks.showUpdateOnline) {
        Registry().hooks.showUpdateOnline(this);
    }
}

void dialogMain::OnMenuAbout()
{
    if (Registry().hooks.showAbout) {
        Registry().hooks.showAbout(this);
    }
}

void dialogMain::OnMenuShowWindow()
{
    // showNormal() would take a maximised window back to its smaller size.
    if (isMaximized()) {
        showMaximized();
    } else {
        showNormal();
    }
    raise();
    activateWindow();
}

void dialogMain::OnMenuTest()
{
    CTraceScope scope("dialogMain::OnMenuTest");
    if (Registry().hooks.menuTest) {
        Registry().hooks.menuTest();
    }
}

void dialogMain::OnMenuQuit()
{
    close();
}

// Kind 1 asks the user before the update dialog opens, kind 2 opens it straight away. A failed
// query or another kind passes without a word.
void dialogMain::slot_NoticeGetUpdateInfoComplete(bool success, int kind)
{
    if (!success) {
        return;
    }
    if (kind == 1) {
        const int answer = dialogMsgBox::MsgBox(
            this, tr("有新版本可用，是否更新？"), tr("提示"), 1, 4, "AreYouWantToUpdateNewVersion", 2, 0, 0);
        if (answer == enumMsgBoxButton_Yes) {
            OnMenuUpdateOnline();
        }
    } else if (kind == 2) {
        OnMenuUpdateOnline();
    }
}

void dialogMain::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        m_flashTimer->stop();
        // The timer may have stopped while the icon was blank, so it is put back.
        m_trayIcon->setIcon(QIcon(m_trayIconPath));
        OnMenuShowWindow();
        break;
    case QSystemTrayIcon::Context:
        OnShowMenuSystemTray();
        break;
    default:
        break;
    }
}

void dialogMain::ChangeSystemTrayIcon()
{
    // A call made while the timer is stopped restores the icon rather than leaving it blank.
    if (!m_flashTimer->isActive()) {
        m_trayIcon->setIcon(QIcon(m_trayIconPath));
        return;
    }
    // From a counter of 0 the first tick shows the icon, the second blanks it, the third shows it
    // again.
    const bool odd = (m_flashCounter % 2) != 0;
    ++m_flashCounter;
    m_trayIcon->setIcon(odd ? QIcon() : QIcon(m_trayIconPath));
}

// A flash already running keeps its timer and only starts its count afresh, so repeated calls do
// not hold back the next tick.
void dialogMain::StartSystemTrayIconFlash()
{
    m_flashCounter = 0;
    if (!m_flashTimer->isActive()) {
        m_flashTimer->start();
    }
}

void dialogMain::StopSystemTrayIconFlash()
{
    m_flashTimer->stop();
    m_trayIcon->setIcon(QIcon(m_trayIconPath));
}

void dialogMain::on_btnChangeSkin_clicked()
{
    CTraceScope scope("dialogMain::on_btnChangeSkin_clicked");
    // The text is only marked for translation here and goes along with its context name,
    // "dialogMain", so that it can be looked up later.
    dialogToast::ShowDuring(MainWindowFromProperty(), "dialogMain", QT_TR_NOOP("正在切换，请稍候..."), 4, 1500, [&] {
        g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
        g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
        // Swaps 0 and 1; any other stored value stays and is merely applied again.
        if (g_enumSkin == 0) {
            CConfigDictionaryCenter::SetSkin(1);
        } else if (g_enumSkin == 1) {
            CConfigDictionaryCenter::SetSkin(0);
        }
        // Read back from the settings, so the global matches what was stored before the skin is
        // applied.
        g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    });
}

void dialogMain::ReloadTranslators(int language)
{
    // A damaged translation file is not used; the user hears of it once the
    // switch is done.
    const QString notice = InstallTranslators(language);
    if (!notice.isEmpty()) {
        // The notice is captured by value, because the local string is gone when the timer fires.
        QTimer::singleShot(0, qApp, [notice] {
            dialogMsgBox::MsgBox(QApplication::activeWindow(), notice, NoticeTitle(), enumMsgBoxButton_OK,
                enumMsgBoxIcon_Warning, QString(), -100);
        });
    }
}

void dialogMain::on_btnChangeLanguage_clicked()
{
    CTraceScope scope("dialogMain::on_btnChangeLanguage_clicked");
    dialogToast::ShowDuring(MainWindowFromProperty(), "dialogMain", QT_TR_NOOP("正在切换，请稍候..."), 4, 1500, [&] {
        g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
        g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
        // The crash reporter's language file is the user's, beside the other settings.
        const QString crashLang = SettingsFilePath(QStringLiteral("crashrpt_lang.ini"));
        if (g_enumLanguage == 0) {
            CIniAccess::SetLanguage(1);
            // QFile::copy() does not overwrite an existing file, so the old one has to go first.
            // The other direction does the same.
            QFile::remove(crashLang);
            QFile::copy(g_qstrCurrentPath + "Cr_lang_files/crashrpt_lang_EN.ini", crashLang);
        } else if (g_enumLanguage == 1) {
            CIniAccess::SetLanguage(0);
            QFile::remove(crashLang);
            QFile::copy(g_qstrCurrentPath + "Cr_lang_files/crashrpt_lang_ZH-CN.ini", crashLang);
        }
        g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
        // tr() answers from the installed translators, so they are exchanged first and texts set
        // during the skin switch come out in the new language.
        ReloadTranslators(g_enumLanguage);
        CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    });
}

void dialogMain::showEvent(QShowEvent* event)
{
    if (g_bFirstShow) {
        g_bFirstShow = false;
        QTimer::singleShot(1000, this, &dialogMain::slot_OpenUrl_Analysis);
    }
    CMyDialog::showEvent(event);
    // The native window handle need not exist while the constructor runs; by the time of a show
    // event it does.
    WatchWindowScreen();
    // Posted, so the placement is worked out after the show has been dealt with.
    QTimer::singleShot(0, this, &dialogMain::KeepOnAScreen);
}

void dialogMain::WatchScreens()
{
    // A screen plugged in is watched for its scale; one unplugged under the
    // window moves the window to another screen (QWindow::screenChanged).
    connect(qApp, &QGuiApplication::screenAdded, this, &dialogMain::WatchScreen);
    connect(qApp, &QGuiApplication::screenAdded, this, &dialogMain::KeepOnAScreenLater);
    // After Qt has moved the window's handle to a remaining screen.
    connect(qApp, &QGuiApplication::screenRemoved, this, &dialogMain::KeepOnAScreenLater);
    // The primary screen is where a window goes that no screen shows any part of.
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &dialogMain::KeepOnAScreenLater);
    // screenAdded tells only of later screens, so those already present are taken up here.
    for (QScreen* screen : QGuiApplication::screens()) {
        WatchScreen(screen);
    }
}

void dialogMain::WatchScreen(QScreen* screen)
{
    // Every screen's change is checked against the window's own screen.
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &dialogMain::slot_ScreenChanged);
    connect(screen, &QScreen::geometryChanged, this, &dialogMain::KeepOnAScreenLater);
    connect(screen, &QScreen::availableGeometryChanged, this, &dialogMain::KeepOnAScreenLater);
}

// One change can set off several signals and so several posted calls. The later ones find the
// window in place and return without moving it.
void dialogMain::KeepOnAScreenLater()
{
    // Once the change is through: Qt moves the window's handle and the window
    // manager its frame in answer to the same change.
    QTimer::singleShot(0, this, &dialogMain::KeepOnAScreen);
}

// Brings the window wholly onto one screen. With one screen of 1366x728 at 0,0 and an undecorated
// 1220x820 window at 1500,100, the result is 1220x728 at 146,0.
void dialogMain::KeepOnAScreen()
{
    // In these states the geometry is not the window's own to choose, and a hidden window is
    // placed when it is next shown.
    if (!isVisible() || isMinimized() || isMaximized() || isFullScreen()) {
        return;
    }
    QVector<QRect> areas;
    int primary = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == QGuiApplication::primaryScreen()) {
            // The count before the append is the index this screen is about to get. Without a
            // screen it stays -1 and the frame is left where it is.
            primary = areas.size();
        }
        areas << screen->availableGeometry();
    }
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // The window manager's frame around the window, kept as it is.
    const QSize decoration = frame.size() - client.size();
    // Placing works on the whole frame, while the least size and resize() are about the inside.
    // With a decoration of 2x30 the design's frame is 1222x850; an area of 1366x728 bounds it to
    // 1222x728, and the inside may then shrink to 1220x698.
    const structWindowPlace place = PlaceWindowOnAScreen(frame, kDesignSize + decoration, areas, primary);
    // The least size first: a smaller screen's lets the window shrink below the last one.
    setMinimumSize((place.minimum - decoration).expandedTo(QSize(0, 0)));
    const QRect placed = place.frame;
    if (placed == frame) {
        return;
    }
    WriteTraceLog("dialogMain: window %d,%d %dx%d not wholly on a screen, placed at %d,%d %dx%d", frame.left(),
        frame.top(), frame.width(), frame.height(), placed.left(), placed.top(), placed.width(), placed.height());
    if (placed.size() != frame.size()) {
        // resize() takes the size without the decoration, whereas move() takes the position of the
        // frame, so only this one subtracts it.
        resize(placed.size() - decoration);
    }
    move(placed.topLeft());
}

// Notes the scale the window starts with, against which WindowScaleChanged() compares. It takes
// effect once; without a handle the flag stays off and the next show tries again.
void dialogMain::WatchWindowScreen()
{
    QWindow* window = windowHandle();
    if (m_bWindowScreenWatched || window == nullptr) {
        return;
    }
    m_bWindowScreenWatched = true;
    if (QScreen* screen = window->screen()) {
        m_windowScreenDpi = screen->logicalDotsPerInch();
        m_windowScreenRatio = screen->devicePixelRatio();
    }
    connect(window, &QWindow::screenChanged, this, &dialogMain::slot_ScreenChanged);
}

// Without a noted starting scale, or without a screen, nothing counts as changed and `dpi` and
// `ratio` are left untouched. Otherwise both are filled in, whatever the answer.
bool dialogMain::WindowScaleChanged(qreal& dpi, qreal& ratio) const
{
    const QWindow* window = windowHandle();
    const QScreen* screen = window != nullptr ? window->screen() : nullptr;
    if (!m_bWindowScreenWatched || screen == nullptr) {
        return false;
    }
    dpi = screen->logicalDotsPerInch();
    ratio = screen->devicePixelRatio();
    return !qFuzzyCompare(dpi, m_windowScreenDpi) || !qFuzzyCompare(ratio, m_windowScreenRatio);
}

// Called for a change of the window's screen and for a new DPI on any screen. The comparison sorts
// out those that do not alter the window's own scale: a move between two screens of 96 dpi and
// equal ratio does nothing.
void dialogMain::slot_ScreenChanged()
{
    static const char* const kName = "dialogMain::handleDpiChangedExit";
    qreal dpi = 0;
    qreal ratio = 0;
    if (m_bDpiExitDone || !WindowScaleChanged(dpi, ratio)) {
        return;
    }
    CTraceScope scope(kName);
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        // The window is being dragged: it keeps going at the scale it now has.
        m_windowScreenDpi = dpi;
        m_windowScreenRatio = ratio;
        WriteTraceLog("%s %d, screen change ignored (Qt left button pressed).", kName, __LINE__);
        return;
    }
    // Set before the exit is posted, so that a burst of signals leads to one notice only.
    m_bDpiExitDone = true;
    WriteTraceLog("%s %d, screen change detected, app will exit.", kName, __LINE__);
    // Not inside Qt's own handling of the screen list.
    QTimer::singleShot(0, this, &dialogMain::ExitForScreenChange);
}

void dialogMain::ExitForScreenChange()
{
    hide();
    // The box has no parent, so it can show although the main window is hidden.
    QMessageBox box(QMessageBox::Information, tr("Kestrovane Gearhold"),
        tr("检测到屏幕发生变化，请重新打开Kestrovane Gearhold。"), QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(tr("确定"));
    // A handler set here answers for the box, which is then not run.
    if (const auto& handler = CModalSeam::Exec()) {
        handler(&box, nullptr);
    } else {
        box.exec();
    }
    // Not spontaneous, so closeEvent() does not turn it into hiding to the tray.
    close();
}

namespace {
// Guards the hook below, so setting it and copying it from different threads cannot overlap.
QMutex& addBluetoothDeviceHookMutex()
{
    static QMutex mutex;
    return mutex;
}
std::function<void(QWidget*)>& addBluetoothDeviceHook()
{
    static auto* hook = new std::function<void(QWidget*)>; // never destroyed
    return *hook;
}
} // namespace

// An empty function takes the hook away, and the button then does nothing.
void dialogMain::SetAddBluetoothDeviceHook(std::function<void(QWidget* mainWindow)> hook)
{
    QMutexLocker lock(&addBluetoothDeviceHookMutex());
    addBluetoothDeviceHook() = std::move(hook);
}

// BuildPage() looks this slot up by its name as text; renamed, it would no longer be connected to
// the home page's signal.
void dialogMain::onAddBluetoothDevice()
{
    CTraceScope scope("dialogMain::onAddBluetoothDevice");
    std::function<void(QWidget*)> hook;
    {
        // The lock covers the copying alone. The hook is called after it is released, so it may
        // take its time or set another hook without blocking on this mutex.
        QMutexLocker lock(&addBluetoothDeviceHookMutex());
        hook = addBluetoothDeviceHook();
    }
    if (hook) {
        hook(this);
    }
}

void dialogMain::slot_OpenUrl_Analysis()
{
    CTraceScope scope("dialogMain::slot_OpenUrl_Analysis");
    // Holds for the whole process: Qt's network classes stop taking their proxy from the system's
    // settings from here on, one second after the first show.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
}

void dialogMain::closeEvent(QCloseEvent* event)
{
    // A close request from the window system (Alt+F4, the window menu) hides the
    // window to the tray whatever the close mode says; the program's own close
    // (quit, close mode 1) ends it.
    if (event->spontaneous()) {
        // Refuses the close, so the window is only put out of sight and the program goes on.
        event->ignore();
        HideToTray();
        return;
    }
    CMyDialog::closeEvent(event);
}

void dialogMain::keyPressEvent(QKeyEvent* event)
{
    // Escape would reject the dialog and hide the main window without a way back.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CMyDialog::keyPressEvent(event);
}
