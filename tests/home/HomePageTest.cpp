// The home page through the real main window: tabs, product cards, the
// Bluetooth button, the dashboard's figures and the system parameters.
#include "CSkinSwitcher.h"
#include "FormTyk44Product.h"
#include "Gauges.h"
#include "HomeTestEnv.h"
#include "IniAccess.h"
#include "StatusCards.h"
#include "ThreadGetSystemInfo.h"
#include "dialogMain.h"
#include "formDashboard.h"
#include "formHomepageKestrovaneGearhold.h"
#include "formSystemParameters.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {
// Stand-in for the cooler's card: a widget with a go-to-configuration signal.
class TestCoolerCard : public QWidget {
    Q_OBJECT
signals:
    void signalGoConfig();
};

// Gives the widget's cell as QPoint(row, column), so x holds the row and y the column: QPoint(0,
// 1) is the first row, second column. A widget outside the grid gives (-1, -1), which equals no
// real cell, so a comparison fails instead of reading unset positions.
QPoint CellOf(QGridLayout* grid, QWidget* w)
{
    const int index = grid->indexOf(w);
    if (index < 0) {
        return QPoint(-1, -1);
    }
    // getItemPosition fills all four values; the spans are needed for the call only.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return QPoint(row, column);
}
} // namespace

// Adds to the common environment a factory that makes the cooler's card, so that AddQlc31Product
// yields a TestCoolerCard whose signal the tests can emit.
class HomePageTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // Set before a test body builds its main window, so every card added there comes from this
        // factory.
        formHomepageKestrovaneGearhold::SetQlc31ProductFactory([] { return new TestCoolerCard; });
    }
    void TearDown() override
    {
        // The factory belongs to the class, not to a window, and would otherwise stay set for
        // whatever test runs next in this process.
        formHomepageKestrovaneGearhold::SetQlc31ProductFactory(nullptr);
        HomeTest::TearDown();
    }
};

// Checks the start state first, then drives both tabs with real clicks, so the buttons' checks and
// the stacked page are seen to move together.
TEST_F(HomePageTest, MainWindowShowsTheHomePageWithItsTwoViews)
{
    dialogMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    formHomepageKestrovaneGearhold* home = HomeOf(main);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(main.PageStack()->currentWidget(), home);
    EXPECT_EQ(home->Stack()->currentWidget(), home->Dashboard());
    EXPECT_TRUE(home->DashboardButton()->isChecked());

    QTest::mouseClick(home->SystemParametersButton(), Qt::LeftButton);
    EXPECT_EQ(home->Stack()->currentWidget(), home->SystemParameters());
    QTest::mouseClick(home->DashboardButton(), Qt::LeftButton);
    EXPECT_EQ(home->Stack()->currentWidget(), home->Dashboard());
    EXPECT_TRUE(home->DashboardButton()->isChecked());
    // The tabs exclude each other: checking one must clear the other.
    EXPECT_FALSE(home->SystemParametersButton()->isChecked());

    QSignalSpy bluetooth(home, &formHomepageKestrovaneGearhold::signalAddBluetoothDevice);
    QTest::mouseClick(home->AddBluetoothButton(), Qt::LeftButton);
    QTest::mouseClick(home->AddBluetoothButton(), Qt::LeftButton);
    // One signal for each click: the button neither toggles nor swallows the second click.
    EXPECT_EQ(bluetooth.count(), 2);
}

// Follows the cards through adding, adding twice, removing and adding again. The order in
// m_listProducts decides the cell, two to a row, so the card at index i belongs at row i / 2,
// column i % 2.
TEST_F(HomePageTest, ProductCardsAreAddedOnceAndLaidOutInOrder)
{
    dialogMain main;
    main.show();
    formHomepageKestrovaneGearhold* home = HomeOf(main);
    formDashboard* board = home->Dashboard();
    // isVisibleTo asks whether the separator would show if the board did, so the answer doesn't
    // depend on the window being on the screen yet.
    EXPECT_FALSE(board->Separator()->isVisibleTo(board));

    home->AddQlc31Product(&main);
    // The second call must leave the one card alone, which the list's size of 1 shows.
    home->AddQlc31Product(&main);
    ASSERT_NE(board->m_pQlc31Product, nullptr);
    EXPECT_EQ(board->m_listProducts.size(), 1);
    EXPECT_TRUE(board->Separator()->isVisibleTo(board));
    EXPECT_EQ(CellOf(board->ProductGrid(), board->m_pQlc31Product), QPoint(0, 0));

    home->AddTyk44Product(&main);
    ASSERT_NE(board->m_pTyk44Product, nullptr);
    EXPECT_EQ(CellOf(board->ProductGrid(), board->m_pQlc31Product), QPoint(0, 0));
    EXPECT_EQ(CellOf(board->ProductGrid(), board->m_pTyk44Product), QPoint(0, 1));

    home->RemoveQlc31Product();
    EXPECT_EQ(board->m_pQlc31Product, nullptr);
    // The remaining card moves up into the freed first cell instead of leaving a gap.
    EXPECT_EQ(CellOf(board->ProductGrid(), board->m_pTyk44Product), QPoint(0, 0));

    // Counts the layout passes, so that the removal of an absent card can be shown to start none.
    const int layouts = board->LayoutCount();
    home->RemoveQlc31Product(); // absent: nothing happens
    EXPECT_EQ(board->LayoutCount(), layouts);

    // A card added again goes to the end; a third card starts the second row.
    home->AddQlc31Product(&main);
    EXPECT_EQ(CellOf(board->ProductGrid(), board->m_pQlc31Product), QPoint(0, 1));
    // Put into the list directly, past the Add methods, so LayoutProducts has to be called by
    // hand. At index 2 the card lands at row 2 / 2 = 1, column 2 % 2 = 0.
    board->m_listProducts.append(new QWidget);
    board->LayoutProducts();
    EXPECT_EQ(CellOf(board->ProductGrid(), board->m_listProducts.last()), QPoint(1, 0));
    // Taken out of the list before it is deleted, so the next LayoutProducts meets no dangling
    // pointer.
    delete board->m_listProducts.takeLast();
    board->LayoutProducts();

    home->RemoveTyk44Product();
    home->RemoveQlc31Product();
    EXPECT_TRUE(board->m_listProducts.isEmpty());
    EXPECT_FALSE(board->Separator()->isVisibleTo(board));

    // The main window reaches the card operations by name too.
    EXPECT_TRUE(QMetaObject::invokeMethod(home, "AddTyk44Product", Q_ARG(QWidget*, &main)));
    // invokeMethod returning true says only that the method was found and called; the pointer
    // shows that the card was really made.
    EXPECT_NE(board->m_pTyk44Product, nullptr);
}

// The way to a device's page leads through its navigation button: the spies sit on the buttons'
// clicked signal, so a card that switched the page directly would fail even though the right page
// came up.
TEST_F(HomePageTest, CardGoConfigPressesTheDevicesNavigationButton)
{
    dialogMain main;
    main.show();
    formHomepageKestrovaneGearhold* home = HomeOf(main);
    home->AddTyk44Product(&main);
    home->AddQlc31Product(&main);
    auto* mouse = qobject_cast<FormTyk44Product*>(home->Dashboard()->m_pTyk44Product);
    // The cast gives null for a card of another type; stopping here keeps the click below from
    // using it.
    ASSERT_NE(mouse, nullptr);
    QSignalSpy mouseNav(main.NavButton(enumStackedWidgetPage_TYK44), &QAbstractButton::clicked);
    QTest::mouseClick(mouse->GoConfigButton(), Qt::LeftButton);
    EXPECT_EQ(mouseNav.count(), 1);
    EXPECT_EQ(main.PageStack()->currentIndex(), int(enumStackedWidgetPage_TYK44));

    QSignalSpy coolerNav(main.NavButton(enumStackedWidgetPage_QLC31), &QAbstractButton::clicked);
    // The static_cast holds because the factory from SetUp made this card.
    emit static_cast<TestCoolerCard*>(home->Dashboard()->m_pQlc31Product)->signalGoConfig();
    EXPECT_EQ(coolerNav.count(), 1);
    EXPECT_EQ(main.PageStack()->currentIndex(), int(enumStackedWidgetPage_QLC31));
}

// Sets known texts while the board is seen, sends newer figures while it isn't, and checks that
// the old texts stay until it shows again. It does so once with another page in front and once
// with the window minimised.
TEST_F(HomePageTest, HiddenOrMinimisedDashboardTakesTheLatestFiguresWhenSeenAgain)
{
    dialogMain main;
    main.show();
    formDashboard* board = HomeOf(main)->Dashboard();
    WaitFirstPass();
    ThreadGetSystemInfo* t = g_pThreadGetSystemInfo;
    QLabel* load = board->CpuStatus()->ValueLabel();
    QLabel* download = board->NetworkStatus()->DownloadLabel();
    // Emitted from the test's own thread, and the labels are read with no event loop run in
    // between, so the figures have to arrive by direct calls.
    emit t->signal_SetCPUValue(37);
    emit t->signal_SetNetworkSpeedValue_Download(1023);
    ASSERT_EQ(load->text(), "37%");

    // Another page: the cards' texts wait (nothing laid out for nobody).
    QTest::mouseClick(main.NavButton(enumStackedWidgetPage_Setting), Qt::LeftButton);
    // The checks below mean something only if the page switch really hid the board.
    ASSERT_FALSE(board->isVisible());
    emit t->signal_SetCPUValue(52);
    // Two figures while hidden: only the last may appear later, so 53 is expected and 52 never
    // shows.
    emit t->signal_SetCPUValue(53);
    emit t->signal_SetNetworkSpeedValue_Download(2048);
    EXPECT_EQ(load->text(), "37%");
    EXPECT_EQ(download->text(), "1023.00 B/s");
    QTest::mouseClick(main.NavButton(enumStackedWidgetPage_Homepage), Qt::LeftButton);
    EXPECT_EQ(load->text(), "53%");
    // The waiting text is formatted from the latest figure: 2048 / 1024 = 2.00 KB/s.
    EXPECT_EQ(download->text(), "2.00 KB/s");

    // A minimised window the same.
    main.showMinimized();
    emit t->signal_SetCPUValue(60);
    EXPECT_EQ(load->text(), "53%");
    // Restoring the window is enough to bring the waiting figure in; no new one is emitted.
    main.showNormal();
    EXPECT_EQ(load->text(), "60%");
}

// Emits one figure of each kind and reads it back from its card, with values at the edges of the
// formats and, for the GPU load and the storage, outside 0 to 100.
TEST_F(HomePageTest, DashboardShowsTheThreadsFigures)
{
    dialogMain main;
    main.show();
    formDashboard* board = HomeOf(main)->Dashboard();
    WaitFirstPass();
    ThreadGetSystemInfo* t = g_pThreadGetSystemInfo;
    emit t->signal_SetCPUValue(37);
    emit t->signal_SetCPUTemperature(65);
    emit t->signal_SetGPUValue(150);
    emit t->signal_SetGPUTemperature(48);
    emit t->signal_SetMemoryValue(50);
    // The total comes first and the used bytes second, while the label shows them the other way
    // round: 8589934592 / 1024^3 = 8.00 GB of 17179869184 / 1024^3 = 16.00 GB.
    emit t->signal_SetMemoryTotalBytes(17179869184LL, 8589934592LL);
    // A negative share has no text checked here; it is there for the painting further down.
    emit t->signal_SetStorageValue(-4);
    emit t->signal_SetStorageTotalBytes(1099511627776LL, 549755813888LL);
    // Either side of the unit's step: 1023 stays in bytes as "1023.00 B/s", while 1024 becomes
    // "1.00 KB/s".
    emit t->signal_SetNetworkSpeedValue_Download(1023);
    emit t->signal_SetNetworkSpeedValue_Send(1024);

    EXPECT_EQ(board->CpuStatus()->ValueLabel()->text(), "37%");
    EXPECT_EQ(board->CpuStatus()->DetailLabel()->text(), QString::fromUtf8("65 ℃"));
    EXPECT_EQ(board->CpuStatus()->Gauge()->Value(), 37);
    // The text keeps the figure as it came, 150, without cutting it to 100.
    EXPECT_EQ(board->GpuStatus()->ValueLabel()->text(), "150%");
    EXPECT_EQ(board->GpuStatus()->DetailLabel()->text(), QString::fromUtf8("48 ℃"));
    EXPECT_EQ(board->MemoryStatus()->ValueLabel()->text(), "50%");
    EXPECT_EQ(board->MemoryStatus()->DetailLabel()->text(), "8.00 GB/16.00 GB");
    // 549755813888 / 1024^3 = 512.00 GB, while the total of 1024^4 bytes reaches the next unit, so
    // the two halves of one label can differ in unit.
    EXPECT_EQ(board->DiskStatus()->DetailLabel()->text(), "512.00 GB/1.00 TB");
    EXPECT_EQ(board->NetworkStatus()->DownloadLabel()->text(), "1023.00 B/s");
    EXPECT_EQ(board->NetworkStatus()->SendLabel()->text(), "1.00 KB/s");
    // The chart receives the plain byte count, not the scaled figure of the label.
    EXPECT_EQ(board->NetworkStatus()->DownloadChart()->Samples().last(), 1023);

    // The dashboard stays in Celsius whatever the settings say.
    CIniAccess::SetTemperatureUnit(1);
    // The same temperature is sent again after the setting changes, so the label is written anew
    // under it and not just left over.
    emit t->signal_SetCPUTemperature(65);
    EXPECT_EQ(board->CpuStatus()->DetailLabel()->text(), QString::fromUtf8("65 ℃"));

    // Out-of-range figures paint without trouble.
    EXPECT_FALSE(board->grab().isNull());

    // A language change keeps the figures.
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, so the labels can be read on the next line.
    QCoreApplication::sendEvent(board->CpuStatus(), &change);
    EXPECT_EQ(board->CpuStatus()->ValueLabel()->text(), "37%");
    EXPECT_EQ(board->CpuStatus()->DetailLabel()->text(), QString::fromUtf8("65 ℃"));
}

// The fixture machine has no temperature sensor and no GPU load: those
// figures read "--", never a reading of zero, also after a language change,
// and the GPU dial shows no pointer until a reading comes.
TEST_F(HomePageTest, MissingSensorsReadAsUnavailable)
{
    dialogMain main;
    main.show();
    formDashboard* board = HomeOf(main)->Dashboard();
    WaitFirstPass();
    WaitFirstPass();
    // The first round reads the texts as the thread's figures left them and ends with a language
    // change; the second reads them after it, so a card that fell back to a zero or a blank would
    // fail there.
    for (int round = 0; round < 2; ++round) {
        // The load has a reading but its figure isn't fixed, so only the percent sign is checked;
        // "--" would fail.
        EXPECT_TRUE(board->CpuStatus()->ValueLabel()->text().endsWith('%'));
        EXPECT_EQ(board->CpuStatus()->DetailLabel()->text(), "--");
        EXPECT_EQ(board->GpuStatus()->ValueLabel()->text(), "--");
        EXPECT_EQ(board->GpuStatus()->DetailLabel()->text(), "--");
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(board->CpuStatus(), &change);
        QCoreApplication::sendEvent(board->GpuStatus(), &change);
    }
    FanPercentage* dial = board->GpuStatus()->Gauge();
    // Taken before the zero arrives, as the picture of a dial without a pointer to compare with.
    const QImage unread = dial->grab().toImage();
    emit g_pThreadGetSystemInfo->signal_SetGPUValue(0);
    EXPECT_EQ(board->GpuStatus()->ValueLabel()->text(), "0%");
    EXPECT_NE(dial->grab().toImage(), unread); // the pointer appears, at its rest
}

// A checked tab is its text over its underline: no indicator dot before it.
TEST_F(HomePageTest, CheckedTabsShowNoIndicator)
{
    dialogMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    formHomepageKestrovaneGearhold* home = HomeOf(main);
    // Moves the check to this tab, so the two counts below cover a checked tab and an unchecked
    // one.
    QTest::mouseClick(home->SystemParametersButton(), Qt::LeftButton);
    ASSERT_TRUE(home->SystemParametersButton()->isChecked());
    EXPECT_EQ(IndicatorPixels(home->SystemParametersButton()), 0);
    EXPECT_EQ(IndicatorPixels(home->DashboardButton()), 0);
}

// At the window's default size the product cards push the status cards below
// the page: the dashboard's scroll bar shows, and paging it down with clicks
// brings the last status card into view, in both languages.
TEST_F(HomePageTest, StatusCardsAreReachableAtTheDefaultSize)
{
    for (int language : { 0, 1 }) {
        // Comes before the window is built, so each round starts a new window in its language.
        UseSkin(1, language);
        dialogMain main;
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // The whole case rests on this size: in a taller window the cards might fit and no scroll
        // bar would be needed.
        EXPECT_EQ(main.size(), QSize(1220, 820));
        formHomepageKestrovaneGearhold* home = HomeOf(main);
        home->AddTyk44Product(&main);
        home->AddQlc31Product(&main);
        formDashboard* board = home->Dashboard();
        auto* area = board->findChild<QScrollArea*>("scrollArea");
        ASSERT_NE(area, nullptr);
        // Lets the events that lay out the new cards run, so the scroll bar's range takes them
        // into account.
        QTest::qWait(50);
        QScrollBar* bar = area->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << language;
        // A card is in view when its whole height lies in the viewport. QRect's bottom is top +
        // height - 1, so in a viewport 600 high a card of 100 at y = 500 ends at 599 and still
        // counts, while one at 501 doesn't. The width isn't looked at.
        const auto inView = [area](QWidget* card) {
            const QRect r(card->mapTo(area->viewport(), QPoint(0, 0)), card->size());
            return r.top() >= 0 && r.bottom() < area->viewport()->height();
        };
        // Makes sure there is something to scroll for; otherwise the loop below would click
        // nothing and prove nothing.
        EXPECT_FALSE(inView(board->DiskStatus())) << language;
        // Clicks on the groove below the handle page down (above any arrow button).
        for (int page = 0; page < 20 && !inView(board->DiskStatus()); ++page) {
            // 20 px above the bar's lower end. The limit of 20 clicks ends the loop when the bar
            // doesn't move, and the checks after it then fail instead of the test hanging.
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 20));
        }
        // Looked at without further scrolling, so all four cards must fit into the view that the
        // paging ended on.
        for (QWidget* card : std::initializer_list<QWidget*> {
                 board->CpuStatus(), board->GpuStatus(), board->MemoryStatus(), board->DiskStatus() }) {
            EXPECT_TRUE(inView(card)) << language << " " << card->objectName().toStdString();
        }
        home->RemoveTyk44Product();
        home->RemoveQlc31Product();
    }
}

TEST_F(HomePageTest, SystemParametersShowTheFixtureMachine)
{
    dialogMain main;
    main.show();
    formSystemParameters* page = HomeOf(main)->SystemParameters();
    // Set up before the switches, so no finished reading goes uncounted.
    QSignalSpy shown(page, &formSystemParameters::signal_ParametersShown);
    // Two skin switches in a row start two readings; only the second reaches the labels.
    const int before = page->RunsStarted();
    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    // Counted from the number before, as the page may already have started readings of its own.
    ASSERT_EQ(page->RunsStarted(), before + 2);
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
    // Time for the outdated reading to show up if it were not dropped; without the wait, a late
    // second signal would slip past the count of 1.
    QTest::qWait(100);
    ASSERT_EQ(shown.count(), 1);
    // The signal carries the number of its reading, which tells that the one shown is the last one
    // started.
    EXPECT_EQ(shown.at(0).at(0).toInt(), before + 2);

    const structSystemParameters want = SystemFixture::Expected();
    // These two labels end in a space, which the expected text has to add; the rows below don't,
    // and put each entry on its own line.
    EXPECT_EQ(page->Label("labelDeviceDescription")->text(), want.deviceDescription + ' ');
    EXPECT_EQ(page->Label("labelOSVersion")->text(), want.osVersion + ' ');
    EXPECT_EQ(page->Label("labelMotherBoardDescription")->text(), want.motherboard.join('\n'));
    EXPECT_EQ(page->Label("labelCPUDescription")->text(), want.processor.join('\n'));
    EXPECT_EQ(page->Label("labelMemoryDescription")->text(), want.memory.join('\n'));
    EXPECT_EQ(page->Label("labelHardDriveDescription")->text(), want.disks.join('\n'));
    EXPECT_EQ(page->Label("labelGraphicsCardDescription")->text(), want.graphics.join('\n'));
    EXPECT_EQ(page->Label("labelMonitorDescription")->text(), want.monitors.join('\n'));
    EXPECT_EQ(page->Label("labelAudioCardDescription")->text(), want.audio.join('\n'));
    EXPECT_EQ(page->Label("labelNetCardDescription")->text(), want.network.join('\n'));
    // As plain text, a name with characters such as "<" or "&" shows as it is written instead of
    // being read as markup.
    EXPECT_EQ(page->Label("labelNetCardDescription")->textFormat(), Qt::PlainText);

    // No monitor reported: the generic monitor.
    for (const char* c : { "card0-HDMI-A-1", "card0-DP-1" }) {
        // Both connectors of the fixture are set to disconnected, so the next reading finds no
        // monitor.
        SystemFixture::Write(m_roots.sys + "/class/drm/" + c + "/status", "disconnected\n");
    }
    // A skin switch is what makes the page read the machine again.
    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    // The count goes on from the earlier readings, so the wait is for a second signal.
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 1; }));
    // Passed through translate with the page's context, so the comparison follows whichever
    // language is active.
    EXPECT_EQ(page->Label("labelMonitorDescription")->text(),
        QCoreApplication::translate("formSystemParameters", "通用即插即用监视器"));

    // No memory modules in udev's database: the total.
    ASSERT_TRUE(QFile::remove(m_roots.run + "/udev/data/+dmi:id"));
    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 2; }));
    EXPECT_EQ(page->Label("labelMemoryDescription")->text(), "16.00 GB");
}

// A row without a reading (no board maker, no graphics card, no sound card)
// reads "--" instead of staying blank.
TEST_F(HomePageTest, SystemParametersWithoutAReadingShowADash)
{
    // The three sources are removed before the window is built, so no reading the page starts can
    // still find them.
    ASSERT_TRUE(QFile::remove(m_roots.sys + "/class/dmi/id/board_vendor"));
    ASSERT_TRUE(QFile::remove(m_roots.sys + "/class/drm/card0/device"));
    ASSERT_TRUE(QFile::remove(m_roots.proc + "/asound/cards"));
    dialogMain main;
    main.show();
    formHomepageKestrovaneGearhold* home = HomeOf(main);
    formSystemParameters* page = home->SystemParameters();
    QSignalSpy shown(page, &formSystemParameters::signal_ParametersShown);
    // Brings the page to the front, so the rows are checked on a page that is really shown.
    ClickCentre(home->SystemParametersButton());
    ASSERT_TRUE(page->isVisible());
    CSkinSwitcher::SwitchSkinS(g_enumSkin, g_enumLanguage);
    ASSERT_TRUE(WaitUntil([&] { return shown.count() > 0; }));
    for (const char* row :
        { "labelMotherBoardDescription", "labelGraphicsCardDescription", "labelAudioCardDescription" }) {
        EXPECT_EQ(page->Label(row)->text(), "--") << row;
    }
    // A row whose source is still there keeps its text, so the dash stands for the missing
    // readings alone.
    EXPECT_EQ(page->Label("labelCPUDescription")->text(), SystemFixture::Expected().processor.join('\n'));
}

#include "HomePageTest.moc"
