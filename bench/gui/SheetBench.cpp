// Building, showing and painting the main window with all its pages, with the
// skin's one application sheet (as the program does) and with every window
// setting its own sheet at its first polish (as the windows did before), and a
// switch of the sheets to the other skin in both ways.
#include "BenchSetup.h"
#include "HomePages.h"
#include "Qlc31CoolerWiring.h"
#include "Qlc31FunctionPages.h"
#include "dialogMain.h"
#include "formTYK44.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

bool IsSkinnedWindow(QObject* o)
{
    return o->inherits("CMyWidget") || o->inherits("CMyDialog") || o->inherits("CMyMenu");
}

QString OwnSheet(const QWidget* w)
{
    return CSkinSwitcher::ReadResourceText(
        QString(":/Pictures/%1/%2.qss")
            .arg(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage), w->objectName()));
}

// The windows of before: right after its first polish each skinned window sets
// the sheet of its own file, and the application sheet holds only the
// application's rules.
class OwnSheetsAtPolish : public QObject {
public:
    OwnSheetsAtPolish()
    {
        m_joined = qApp->styleSheet();
        qApp->setStyleSheet(m_joined.left(m_joined.indexOf("/* windows */")));
        qApp->installEventFilter(this);
    }
    ~OwnSheetsAtPolish() override
    {
        qApp->removeEventFilter(this);
        qApp->setStyleSheet(m_joined);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish && IsSkinnedWindow(watched)) {
            auto* w = static_cast<QWidget*>(watched);
            // After the window's own handling of the polish, which clears a sheet it holds.
            QMetaObject::invokeMethod(
                w, [w] { w->setStyleSheet(OwnSheet(w)); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_joined;
};

// Start-up with every page; with the windows' own sheets when `own`.
std::unique_ptr<OwnSheetsAtPolish> SetUp(QTemporaryDir& dir, bool own)
{
    BenchUseProgramFolder(dir.path());
    BenchStartUpSkin();
    RegisterHomePages();
    RegisterCoolerPages();
    RegisterQlc31FunctionPages();
    RegisterTyk44Pages();
    return own ? std::make_unique<OwnSheetsAtPolish>() : nullptr;
}

} // namespace

// range(0): 1 the application sheet, 0 the windows' own sheets.
static void BM_BuildAndPolishMainWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::unique_ptr<OwnSheetsAtPolish> own = SetUp(dir, state.range(0) == 0);
    for (auto _ : state) {
        dialogMain w(nullptr, 600000);
        w.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        w.grab(); // one full paint
    }
    state.SetLabel(state.range(0) == 0 ? "own sheets" : "application sheet");
}
BENCHMARK(BM_BuildAndPolishMainWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_SwitchSkinMainWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::unique_ptr<OwnSheetsAtPolish> own = SetUp(dir, state.range(0) == 0);
    dialogMain w(nullptr, 600000);
    w.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QList<QWidget*> windows;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        if (IsSkinnedWindow(c)) {
            windows << c;
        }
    }
    int skin = g_enumSkin;
    for (auto _ : state) {
        // The sheets of the other skin (the windows' pictures are left alone).
        skin ^= 1;
        g_enumSkin = static_cast<enumSkin>(skin);
        const QString joined = CSkinSwitcher::ReadResourceText(
            QString(":/Pictures/%1/Global.qss").arg(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage)));
        if (own) { // each window sets its file of the new skin, outer ones first
            qApp->setStyleSheet(joined.left(joined.indexOf("/* windows */")));
            for (QWidget* c : windows) {
                c->setStyleSheet(OwnSheet(c));
            }
        } else {
            qApp->setStyleSheet(joined);
        }
        QCoreApplication::processEvents();
        w.grab();
    }
    state.SetLabel(state.range(0) == 0 ? "own sheets" : "application sheet");
}
BENCHMARK(BM_SwitchSkinMainWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
