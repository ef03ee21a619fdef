#include "GuiTestEnv.h"

#include "CSkinSwitcher.h"
#include "ConfigDictionaryCenter.h"
#include "ConfigDictionarySQLite.h"
#include "Globals.h"
#include "IniAccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "kg_gui_test";
        static char* argv[] = { name, nullptr };
        app = new QApplication(argc, argv);
        // The offscreen platform's 800 x 600 screen would be a small one (the
        // main window takes a small screen's size): a usual desktop instead.
        QWindowSystemInterface::handleScreenGeometryChange(
            QGuiApplication::primaryScreen(), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080));
        QWindowSystemInterface::flushWindowSystemEvents();
        CSkinSwitcher::GetInstance();
    }
    QApplication* app = nullptr;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Owner of the waits for a modal dialog: a wait whose dialog never came (a
// failed test) ends with its test instead of firing in a later one.
QObject& ModalWaits()
{
    static QObject* owner = new QObject;
    return *owner;
}
} // namespace

void GuiTest::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    // The user's cache folder, where downloads land: apart from the program folder.
    m_home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_home->isValid());
    m_savedCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home->path() + "/cache"));
    g_qstrCurrentPath = ProgramDir();
    g_qstrConfigPath = g_qstrCurrentPath; // the settings folder: the same fresh folder
    g_qstrIniFileFullPathName = g_qstrCurrentPath + "KestrovaneGearhold.ini";
    g_strConfigDictionaryDBFullPathName = (g_qstrCurrentPath + "ConfigDictionary.db").toStdString();
    std::string error;
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 5000)) << error;
    CConfigDictionaryCenter::LoadAllConfigDictionaryInfo();
    UseSkin(1, 0);
}

void GuiTest::TearDown()
{
    CConfigDictionaryCenter::WaitForPendingWrites(5000);
    if (m_savedCacheHome.isNull()) {
        qunsetenv("XDG_CACHE_HOME");
    } else {
        qputenv("XDG_CACHE_HOME", m_savedCacheHome);
    }
    CModalSeam::Reset();
    qDeleteAll(ModalWaits().children());
    qApp->setStyleSheet(QString());
}

void GuiTest::UseSkin(int skin, int language)
{
    CConfigDictionaryCenter::SetSkin(skin);
    CIniAccess::SetLanguage(language);
    g_enumSkin = static_cast<enumSkin>(skin);
    g_enumLanguage = static_cast<enumLanguage>(language);
}

void WhenModalShown(std::function<void(QWidget*)> fn)
{
    auto* timer = new QTimer(&ModalWaits());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(modal);
        }
    });
    timer->start();
}

bool DrawsAsWithOwnSheets(QWidget* top, const QString& folder, const QString& saveAs, std::string* why)
{
    // Without the focus no text caret blinks into one drawing and not the other.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus) {
        focus->clearFocus();
    }
    // A drawing once the window stopped changing (a restyle may resize a
    // window and lay it out again later); `prepare` runs before each grab and
    // tells whether it changed anything.
    const auto draw = [top](const std::function<bool()>& prepare = [] { return false; }) {
        QImage last;
        for (int round = 0; round < 20; ++round) {
            QTest::qWait(round == 0 ? 0 : 20);
            if (QWidget* caret = QApplication::focusWidget()) { // a window shown again takes its focus back
                caret->clearFocus();
            }
            const bool changed = prepare();
            QImage image = top->grab().toImage();
            if (!changed && image == last) {
                break;
            }
            last = std::move(image);
        }
        return last;
    };
    // The drawing as it is, for a comparison with another build's
    // (scripts/compare-skin-looks.sh).
    const QString lookDir = qEnvironmentVariable("KG_LOOK_DIR");
    if (!lookDir.isEmpty()) {
        draw().save(
            QString("%1/%2.%3.png").arg(lookDir, QCoreApplication::applicationName(), QFileInfo(saveAs).fileName()));
    }
    const QString joined = CSkinSwitcher::ReadResourceText(QString(":/Pictures/%1/Global.qss").arg(folder));
    const int mark = joined.indexOf("/* windows */");
    if (mark < 0) {
        *why = "the application sheet holds no window rules";
        return false;
    }
    // The windows inside and around `top`: the sheets of its holders reach into it.
    const auto windows = [top, folder] {
        QList<QWidget*> candidates = top->findChildren<QWidget*>();
        for (QWidget* w = top; w != nullptr; w = w->parentWidget()) {
            candidates << w;
        }
        QList<QWidget*> found;
        for (QWidget* w : candidates) {
            // The frame's windows, and a plain window that has a sheet of its own.
            const bool own = w->isWindow() && !w->objectName().isEmpty()
                && QFile::exists(QString(":/Pictures/%1/%2.qss").arg(folder, w->objectName()));
            if (w->inherits("CMyWidget") || w->inherits("CMyDialog") || w->inherits("CMyMenu") || own) {
                found << w;
            }
        }
        return found;
    };
    // The windows' own sheets first: a sheet set on a window may lay it out
    // anew, and the joined sheet's drawing then comes from the same layout.
    qApp->setStyleSheet(joined.left(mark));
    // A restyled window may rebuild what it holds (a list its rows): the new
    // windows get their sheets too, until none is left without.
    const QImage before = draw([&] {
        bool set = false;
        for (QWidget* w : windows()) {
            const QString own
                = CSkinSwitcher::ReadResourceText(QString(":/Pictures/%1/%2.qss").arg(folder, w->objectName()));
            if (w->styleSheet() != own) {
                w->setStyleSheet(own);
                set = true;
            }
        }
        return set;
    });
    int count = 0;
    for (QWidget* w : windows()) {
        w->setStyleSheet(QString());
        ++count;
    }
    qApp->setStyleSheet(joined);
    const QImage now = draw();
    if (focus) {
        focus->setFocus();
    }
    if (now == before) {
        return true;
    }
    int differing = 0;
    for (int y = 0; y < qMin(now.height(), before.height()); ++y) {
        for (int x = 0; x < qMin(now.width(), before.width()); ++x) {
            differing += now.pixel(x, y) != before.pixel(x, y);
        }
    }
    now.save(saveAs + ".joined.png");
    before.save(saveAs + ".own.png");
    *why = QString("%1 pixels differ in %2 (%3 windows)").arg(differing).arg(saveAs).arg(count).toStdString();
    return false;
}

int IndicatorPixels(QAbstractButton* button)
{
    const QString text = button->text();
    const QIcon icon = button->icon();
    button->setText(QString());
    button->setIcon(QIcon());
    const QImage image = button->grab().toImage();
    button->setText(text);
    button->setIcon(icon);
    const QRgb plain = image.pixel(image.width() / 2, image.height() / 2);
    int off = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            off += image.pixel(x, y) != plain ? 1 : 0;
        }
    }
    return off;
}

bool HasCjk(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

void WindowPress(QWidget* w, QPoint pos)
{
    QTest::mousePress(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), pos));
}

void WindowMove(QWidget* w, QPoint pos)
{
    QTest::mouseMove(w->window()->windowHandle(), w->mapTo(w->window(), pos));
}

void WindowRelease(QWidget* w, QPoint pos)
{
    QTest::mouseRelease(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), pos));
}

bool WaitGui(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

bool Shown(QWidget* w)
{
    w->show();
    return QTest::qWaitForWindowExposed(w);
}

void ClickAt(QWidget* w, QPoint pos)
{
    ASSERT_NE(w, nullptr);
    // A person presses what is on screen: pending layouts (list rows placed
    // on the next turn of the loop, say) come first.
    QCoreApplication::processEvents();
    const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    ASSERT_TRUE(w->isVisible()) << "pressed a hidden control: " << name.toStdString();
    ASSERT_TRUE(w->isEnabled()) << "pressed a disabled control: " << name.toStdString();
    // The window must hand a press at this spot to the control (or a part of
    // it), not to something drawn over it.
    QWidget* top = w->window();
    QWidget* hit = top->childAt(w->mapTo(top, pos));
    ASSERT_TRUE(hit == w || w->isAncestorOf(hit) || (w == top && !hit))
        << "the spot pressed on " << name.toStdString() << " is covered by "
        << (hit ? (hit->objectName().isEmpty() ? hit->metaObject()->className() : hit->objectName().toStdString())
                : std::string("nothing"));
    QTest::mouseClick(w, Qt::LeftButton, {}, pos);
}

void ClickCentre(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    ClickAt(w, w->rect().center());
}
