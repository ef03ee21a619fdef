/*
 * Shows the computer's data in a scrollable grid of labels that is filled from a background
 * reading. The constructor only builds the grid and puts a loading text in the value labels;
 * SwitchSkinEvent calls StartQuery, which reads on a worker thread and hands the answer to Show on
 * the page's own thread. Labels are reached by object name through Label(), so the names in kRows,
 * RetranslateUI and Show have to agree. m_run numbers the readings so that an outdated answer can
 * be told from the newest, and m_watchers holds those the destructor still has to wait for.
 */
#include "formSystemParameters.h"

#include "TraceLog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {
// Holds object names, not visible texts: RetranslateUI words the titles and Show fills the values
// by these names and uses the label found at once, so a name changed here must change there too.
struct structRowNames {
    const char* image;
    const char* title;
    const char* value;
};
// The eight rows below the computer row.
const structRowNames kRows[] = {
    { "labelMotherBoardImage", "labelMotherBoard", "labelMotherBoardDescription" },
    { "labelCPUImage", "labelCPU", "labelCPUDescription" },
    { "labelMemoryImage", "labelMemory", "labelMemoryDescription" },
    { "labelHardDriveImage", "labelHardDrive", "labelHardDriveDescription" },
    { "labelGraphicsCardImage", "labelGraphicsCard", "labelGraphicsCardDescription" },
    { "labelMonitorImage", "labelMonitor", "labelMonitorDescription" },
    { "labelAudioCardImage", "labelAudioCard", "labelAudioCardDescription" },
    { "labelNetCardImage", "labelNetCard", "labelNetCardDescription" },
};

QLabel* NamedLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}
} // namespace

formSystemParameters::formSystemParameters(QWidget* parent, structSystemRoots roots)
    : CMyWidget(parent)
    , m_roots(std::move(roots))
{
    CTraceScope scope("formSystemParameters::formSystemParameters", CTraceScope::Lifetime);
    setObjectName("formSystemParameters");
    resize(770, 658);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("scrollArea");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName("scrollAreaWidgetContents");
    auto* grid = new QGridLayout(contents);
    grid->setContentsMargins(6, 0, 6, 10);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(18);

    auto* computer = NamedLabel(contents, "labelComputer");
    computer->setFixedSize(48, 48);
    grid->addWidget(computer, 0, 0, Qt::AlignTop);
    auto* computerText = new QVBoxLayout;
    auto* device = NamedLabel(contents, "labelDeviceDescription");
    auto* os = NamedLabel(contents, "labelOSVersion");
    computerText->addWidget(device);
    computerText->addWidget(os);
    // Spans columns 1 and 2, since this row has no separate title and value.
    grid->addLayout(computerText, 0, 1, 1, 2);
    for (QLabel* label : { device, os }) {
        label->setTextFormat(Qt::PlainText); // texts from outside are never markup
        // Collects the labels that RetranslateUI resets to the loading text: these two and the
        // eight values from the loop.
        m_valueLabels << label;
    }

    int row = 1;
    for (const structRowNames& names : kRows) {
        auto* image = NamedLabel(contents, names.image);
        image->setFixedSize(32, 32);
        auto* title = NamedLabel(contents, names.title);
        title->setMinimumWidth(90);
        auto* value = NamedLabel(contents, names.value);
        // Long values must wrap, because the horizontal scroll bar is switched off.
        value->setWordWrap(true);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        grid->addWidget(image, row, 0, Qt::AlignTop);
        grid->addWidget(title, row, 1, Qt::AlignTop);
        grid->addWidget(value, row, 2, Qt::AlignTop);
        m_valueLabels << value;
        ++row;
    }
    grid->setColumnStretch(2, 1);
    // After the loop row is 9, an empty row below the last entry; it takes the spare height, so
    // the entries stay together at the top.
    grid->setRowStretch(row, 1);
    // contents was created without a parent and joins the page's object tree only here.
    // RetranslateUI has to come later, because Label() searches that tree and would find nothing
    // before.
    scroll->setWidget(contents);
    outer->addWidget(scroll);
    RetranslateUI();
}

formSystemParameters::~formSystemParameters()
{
    CTraceScope scope("formSystemParameters::~formSystemParameters", CTraceScope::Lifetime);
    // A reading still running ends within its bounded reads; nobody hears it.
    for (auto* watcher : m_watchers) {
        // Disconnecting comes first, so that finished() can no longer reach the lambda, which
        // would take entries out of m_watchers and write to the labels of a page being destroyed.
        watcher->disconnect(this);
        watcher->waitForFinished();
    }
}

// Searches all levels below the page and returns null for an unknown name.
QLabel* formSystemParameters::Label(const char* objectName) const
{
    return findChild<QLabel*>(objectName);
}

void formSystemParameters::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    StartQuery();
    CMyWidget::SwitchSkinEvent(skin, language);
}

// Also replaces values already shown with the loading text and starts no reading itself, so they
// come back only when a reading is shown afterwards.
void formSystemParameters::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    Label("labelMotherBoard")->setText(tr("主板"));
    Label("labelCPU")->setText(tr("处理器"));
    Label("labelMemory")->setText(tr("内存"));
    Label("labelHardDrive")->setText(tr("硬盘"));
    Label("labelGraphicsCard")->setText(tr("显卡"));
    Label("labelMonitor")->setText(tr("显示器"));
    Label("labelAudioCard")->setText(tr("音频卡"));
    Label("labelNetCard")->setText(tr("网卡"));
    for (QLabel* value : m_valueLabels) {
        value->setText(tr("加载中..."));
    }
}

// Readings may overlap. If run 2 starts while run 1 is still going, m_run is 2; the answer of run
// 1 fails the comparison and is dropped whether it ends before or after run 2.
void formSystemParameters::StartQuery()
{
    CTraceScope scope("formSystemParameters::StartQuery");
    const int run = ++m_run;
    auto* watcher = new QFutureWatcher<structSystemParameters>(this);
    m_watchers << watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
        // Taken off the list before deletion, so the destructor never waits on a deleted watcher.
        // deleteLater is needed because the watcher is still emitting the signal that runs this
        // code.
        m_watchers.removeOne(watcher);
        watcher->deleteLater();
        if (run != m_run) {
            return; // a newer reading is on its way
        }
        Show(watcher->result());
        emit signal_ParametersShown(run);
    });
    // The future is set after the connect, so that a quick reading cannot finish unheard. The
    // worker gets its own copy of the roots and does not touch the page.
    watcher->setFuture(QtConcurrent::run([roots = m_roots] { return ReadSystemParameters(roots); }));
}

void formSystemParameters::Show(const structSystemParameters& p)
{
    // A row with no reading says so instead of staying blank.
    const auto lines
        = [](const QStringList& items) { return items.isEmpty() ? QStringLiteral("--") : items.join('\n'); };
    Label("labelDeviceDescription")->setText(p.deviceDescription + ' ');
    Label("labelOSVersion")->setText(p.osVersion + ' ');
    // Several items go on separate lines of one label: two processors "A" and "B" become "A" above
    // "B", and an empty list becomes "--".
    Label("labelMotherBoardDescription")->setText(lines(p.motherboard));
    Label("labelCPUDescription")->setText(lines(p.processor));
    Label("labelMemoryDescription")->setText(lines(p.memory));
    Label("labelHardDriveDescription")->setText(lines(p.disks));
    Label("labelGraphicsCardDescription")->setText(lines(p.graphics));
    // An empty monitor list gets a generic monitor name instead of the dashes.
    Label("labelMonitorDescription")->setText(p.monitors.isEmpty() ? tr("通用即插即用监视器") : p.monitors.join('\n'));
    Label("labelAudioCardDescription")->setText(lines(p.audio));
    Label("labelNetCardDescription")->setText(lines(p.network));
}
