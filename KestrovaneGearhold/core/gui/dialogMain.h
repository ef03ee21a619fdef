// The program's main window: title strip, navigation column, the page stack
// (splash, home, mouse, cooler, settings), the tray icon with its menu, the
// main menu, the close modes and the skin and language switches.
#pragma once

#include "CMyDialog.h"

#include <QButtonGroup>
#include <QMetaType>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QLabel;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QScreen;
class QStackedWidget;
class QTimer;
class QHBoxLayout;
class QVBoxLayout;
class CMyMenu;
class formSplashScreen;

enum enumStackedWidgetPage : int {
    enumStackedWidgetPage_SplashScreen = 0,
    enumStackedWidgetPage_Homepage = 1,
    enumStackedWidgetPage_TYK44 = 2,
    enumStackedWidgetPage_QLC31 = 3,
    enumStackedWidgetPage_Setting = 4,
};
Q_DECLARE_METATYPE(enumStackedWidgetPage)

class dialogMain : public CMyDialog {
    Q_OBJECT
public:
    // Builds the page of a stack index (1 home, 2 mouse, 3 cooler, 4 settings).
    // A slot no area registered stays an empty widget.
    // A page with a signal_ChangePage(int) gets it connected to slot_ChangePage.
    // `parent` is the page stack: a page built inside it is styled once, where
    // it is shown, instead of again when it is placed there.
    using PageFactory = std::function<QWidget*(QWidget* parent)>;
    static void RegisterPageFactory(int pageIndex, PageFactory factory);

    // What a device area attaches to every main window (its wiring, a child of
    // the window), under the area's name. Attached in registration order at the
    // end of the window's construction; a name registered again is replaced, a
    // null function removes it.
    using DeviceWiring = std::function<void(dialogMain* window)>;
    static void RegisterDeviceWiring(const QString& name, DeviceWiring attach);

    // Entries of pages that come with later parts of the program (update dialog,
    // about dialog, the mouse's test read); empty ones do nothing.
    struct structHooks {
        std::function<void(QWidget* mainWindow)> showUpdateOnline;
        std::function<void(QWidget* mainWindow)> showAbout;
        std::function<void()> menuTest;
    };
    static void SetHooks(structHooks hooks);
    static structHooks Hooks();
    // The home page's "add a Bluetooth device" (the Bluetooth guide of the
    // cooler's BLE wiring); empty: nothing happens.
    static void SetAddBluetoothDeviceHook(std::function<void(QWidget* mainWindow)> hook);
    // Called at the end of every main window's construction (the start-up
    // update check of the online update).
    static void SetCreatedHook(std::function<void(dialogMain* mainWindow)> hook);
    // Loads the program's and Qt's translations of a language (0 Chinese,
    // 1 English) into the application's translators (InstallTranslators());
    // the user is told of a damaged file.
    static void ReloadTranslators(int language);

    // devicePollMs: period of the device wirings' status polls while a device is open.
    explicit dialogMain(QWidget* parent = nullptr, int devicePollMs = 3000);
    ~dialogMain() override;

    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.png"; }
    void RetranslateUI() override;
    bool IsToolWindow() override { return false; }
    QRect GetMoveRect() override
    {
        QRect r = rect();
        r.setBottom(60);
        return r;
    }
    int GetRightBorderCursorShape() override { return Qt::SizeHorCursor; }
    int GetLeftBorderCursorShape() override { return Qt::SizeHorCursor; }
    int GetBottomBorderCursorShape() override { return Qt::SizeVerCursor; }
    int GetTopBorderCursorShape() override { return Qt::SizeVerCursor; }
    int GetBottomRightCornerCursorShape() override { return Qt::SizeFDiagCursor; }
    int GetTopLeftCornerCursorShape() override { return Qt::SizeFDiagCursor; }
    int GetBottomLeftCornerCursorShape() override { return Qt::SizeBDiagCursor; }
    int GetTopRightCornerCursorShape() override { return Qt::SizeBDiagCursor; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 156;
        cornerHeight = 55;
    }

    // Start page from the main ini key enumStackedWidgetPage_Homepage.
    static int ReadStartPage();

    // The two menus, built afresh for each use (the caller owns them).
    CMyMenu* CreateMainMenu();
    CMyMenu* CreateTrayMenu();

    QStackedWidget* PageStack() const { return stackedWidgetMain; }
    // The page of a stack index (0 splash, 1 home, 2 mouse, 3 cooler,
    // 4 settings). A page is built the first time it is shown or asked for
    // here; until then the stack holds an empty stand-in at its place.
    QWidget* Page(int pageIndex);
    // The page when it has been built, else null.
    QWidget* BuiltPage(int pageIndex) const;
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QTimer* FlashTimer() const { return m_flashTimer; }
    QPushButton* CloseButton() const { return btnClose; }
    QPushButton* MinButton() const { return btnMin; }
    QPushButton* SkinButton() const { return btnChangeSkin; }
    QPushButton* LanguageButton() const { return btnChangeLanguage; }
    QPushButton* MenuButton() const { return btnMenu; }
    QRadioButton* NavButton(int pageIndex) const;
    QAction* SkinAction() const { return m_actionSkin; }
    QAction* LanguageAction() const { return m_actionLanguage; }

    int DevicePollMs() const { return m_iDevicePollMs; }

    // Set once a screen or scale change has started the program's exit.
    bool DpiExitStarted() const { return m_bDpiExitDone; }

signals:
    void signal_ChangePage(int iPageIndex);
    void signal_CurrentPageChanged(enumStackedWidgetPage page);
    // A page was built (on its first showing or asking): the device wirings
    // hand it the state it has missed.
    void signal_PageBuilt(int pageIndex, QWidget* page);
    void signalTyk44ConnTypeChanged(int connType);
    void signalQlc31ConnTypeChanged(int connType);
    void signalQlc31GetInitConfig();
    void signalBluetoothConnected();
    void signalBluetoothDisconnect();

public slots:
    void onAddBluetoothDevice();
    void on_btnClose_clicked();
    void on_btnMin_clicked();
    void on_radioButtonHomepage_clicked();
    void on_radioButtonTYK44_clicked();
    void on_radioButtonQLC31_clicked();
    void on_radioButtonSetting_clicked();
    void on_btnSetting_clicked();
    void on_checkBoxTopMost_stateChanged(int state);
    void on_btnMenu_clicked();
    void on_btnChangeSkin_clicked();
    void on_btnChangeLanguage_clicked();
    void on_stackedWidgetMain_currentChanged(int index);
    void slot_ChangePage(int iPageIndex);
    void slot_ShowMainWnd();
    void OnShowMenuSystemTray();
    void OnMenuUpdateOnline();
    void OnMenuAbout();
    void OnMenuShowWindow();
    void OnMenuTest();
    void OnMenuQuit();
    void slot_NoticeGetUpdateInfoComplete(bool success, int kind);
    void on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason);
    void ChangeSystemTrayIcon();
    void StartSystemTrayIconFlash();
    void StopSystemTrayIconFlash();
    void slot_OpenUrl_Analysis();
    // The scale of the window's screen changed, or the window went to a
    // screen of another scale: the program asks to be opened again and ends.
    // Screens plugged in or out and new resolutions at the same scale leave
    // it running.
    void slot_ScreenChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildTitleRow(QVBoxLayout* verticalLayoutMain);
    void BuildNavigationColumn(QHBoxLayout* horizontalLayout_2);
    void BuildForm();
    void BuildPage(int pageIndex);
    // The tray icon, its flashing and the actions of its menu.
    void BuildTrayIconAndMenuActions();
    void ApplyTexts();
    void RefreshTrayMenuTexts();
    // Hides to the tray, or minimises where no system tray exists so the
    // window never ends up out of reach.
    void HideToTray();
    // Follows the scale of the window's screen (slot_ScreenChanged).
    void WatchScreens();
    void WatchScreen(QScreen* screen);
    void WatchWindowScreen();
    // Whether the window's screen now has another scale than the one kept.
    bool WindowScaleChanged(qreal& dpi, qreal& ratio) const;
    void ExitForScreenChange();
    // Keeps the window wholly on one screen when the screens change (a
    // monitor unplugged, a smaller mode): on the screen showing most of it,
    // else the primary one, shrunk where it is larger (PlaceWindowOnAScreen).
    // Its least size becomes the design's size bounded by that screen's room.
    void KeepOnAScreen();
    void KeepOnAScreenLater();

    formSplashScreen* m_pSplash = nullptr;
    QWidget* m_pages[5] = {};
    bool m_pageBuilt[5] = {};
    bool m_bPlacingPage = false; // a built page takes its stand-in's place
    QSystemTrayIcon* m_trayIcon = nullptr;
    QTimer* m_flashTimer = nullptr;
    int m_flashCounter = 0;
    QButtonGroup m_navGroup;
    QAction* m_actionUpdate = nullptr;
    QAction* m_actionAbout = nullptr;
    QAction* m_actionShow = nullptr;
    QAction* m_actionSkin = nullptr;
    QAction* m_actionLanguage = nullptr;
    QAction* m_actionTest = nullptr;
    QAction* m_actionQuit = nullptr;
    QString m_trayIconPath;
    bool m_bDpiExitDone = false;
    bool m_bWindowScreenWatched = false;
    qreal m_windowScreenDpi = 0;
    qreal m_windowScreenRatio = 0;

    int m_iDevicePollMs = 3000;

    QLabel* labelLogo;
    QLabel* labelTitle;
    QPushButton* btnChangeLanguage;
    QPushButton* btnChangeSkin;
    QCheckBox* checkBoxTopMost;
    QPushButton* btnMenu;
    QPushButton* btnMin;
    QPushButton* btnClose;
    QLabel* labelLogo3;
    QRadioButton* radioButtonHomepage;
    QRadioButton* radioButtonTYK44;
    QRadioButton* radioButtonQLC31;
    QRadioButton* radioButtonSetting;
    QPushButton* btnSetting;
    QStackedWidget* stackedWidgetMain;
};
