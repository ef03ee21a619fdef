/*
 * Draws a pager strip and turns clicks on its labels, or Enter in its number field, into page
 * changes. The constructor builds a fixed pool of labels, three blocks of m_blockSize, and Refresh
 * only rewrites their texts and visibility from the page count and the current page. Clicks and
 * keys arrive through eventFilter and go to MoveTo, which clamps, redraws and then emits
 * currentPageChanged. The owner drives it through SetPageCount and SetPage; a change of count
 * emits nothing, so the owner has to load page 1 itself.
 */
#include "PageNavigator.h"

#include "TraceLog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

PageNavigator::PageNavigator(int blockSize, QWidget* parent)
    : CMyWidget(parent)
{
    TRACE_SCOPE("PageNavigator::PageNavigator");
    setObjectName("PageNavigator");
    blockSize = blockSize < 3 ? 3 : blockSize;
    // The block size has to be odd so that the current page can sit in the middle of the centre
    // block with m / 2 pages on either side: 2 becomes 3, 6 becomes 7.
    m_blockSize = blockSize % 2 == 0 ? blockSize + 1 : blockSize;
    resize(518, 25);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    previousPageLabel = new QLabel(this);
    previousPageLabel->setObjectName("previousPageLabel");
    row->addWidget(previousPageLabel);
    auto* previousSeparate = new QWidget(this);
    previousSeparate->setObjectName("previousSeparate");
    previousSeparate->setMinimumWidth(15);
    row->addWidget(previousSeparate);
    QWidget* groups[3];
    const char* groupNames[3] = { "leftPagesWidget", "centerPagesWidget", "rightPagesWidget" };
    leftSeparateLabel = new QLabel("...", this);
    leftSeparateLabel->setObjectName("leftSeparateLabel");
    rightSeparateLabel = new QLabel("...", this);
    rightSeparateLabel->setObjectName("rightSeparateLabel");
    for (int g = 0; g < 3; ++g) {
        groups[g] = new QWidget(this);
        groups[g]->setObjectName(groupNames[g]);
        auto* l = new QHBoxLayout(groups[g]);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        row->addWidget(groups[g]);
        if (g == 0) {
            row->addWidget(leftSeparateLabel);
        } else if (g == 1) {
            row->addWidget(rightSeparateLabel);
        }
    }
    auto* nextSeparate = new QWidget(this);
    nextSeparate->setObjectName("nextSeparate");
    nextSeparate->setMinimumWidth(15);
    row->addWidget(nextSeparate);
    nextPageLabel = new QLabel(this);
    nextPageLabel->setObjectName("nextPageLabel");
    row->addWidget(nextPageLabel);
    label = new QLabel(this);
    label->setObjectName("label");
    row->addWidget(label);
    pageLineEdit = new QLineEdit(this);
    pageLineEdit->setObjectName("pageLineEdit");
    pageLineEdit->setFixedWidth(50);
    pageLineEdit->setAlignment(Qt::AlignCenter);
    row->addWidget(pageLineEdit);
    label_2 = new QLabel(this);
    label_2->setObjectName("label_2");
    row->addWidget(label_2);
    row->addStretch();

    for (QWidget* w : { static_cast<QWidget*>(pageLineEdit), static_cast<QWidget*>(previousPageLabel),
             static_cast<QWidget*>(nextPageLabel) }) {
        w->installEventFilter(this);
    }
    previousPageLabel->setProperty("page", "true");
    nextPageLabel->setProperty("page", "true");
    for (int i = 0; i < 3 * m_blockSize; ++i) {
        auto* l = new QLabel(QString::number(i + 1), this);
        l->setProperty("page", "true");
        l->installEventFilter(this);
        const int g = i < m_blockSize ? 0 : (i < 2 * m_blockSize ? 1 : 2);
        // addWidget moves the label into its group, while m_pageLabels keeps one running order
        // over the three groups. Refresh and ShownText find a block by index alone: 0 to m - 1, m
        // to 2m - 1, 2m to 3m - 1.
        groups[g]->layout()->addWidget(l);
        m_pageLabels << l;
    }
    m_validator = new QIntValidator(1, 1, this);
    pageLineEdit->setValidator(m_validator);
    RetranslateUI();
    Refresh();
}

PageNavigator::~PageNavigator() = default;

void PageNavigator::RetranslateUI()
{
    previousPageLabel->setText(tr("<"));
    previousPageLabel->setToolTip(tr("上一页"));
    nextPageLabel->setText(tr(">"));
    nextPageLabel->setToolTip(tr("下一页"));
    label->setText(tr("第"));
    label_2->setText(tr("页"));
}

// A new count goes back to page 1 silently; an unchanged count returns early and so keeps the
// current page. Zero and negative counts become 1, which keeps the lower bound of the later qBound
// calls from exceeding the upper one.
void PageNavigator::SetPageCount(int count)
{
    count = count <= 0 ? 1 : count;
    if (count == m_pageCount) {
        return;
    }
    m_validator->setRange(1, count);
    m_pageCount = count;
    m_currentPage = 1;
    Refresh();
}

void PageNavigator::SetPage(int page, bool emitSignal)
{
    page = qBound(1, page, m_pageCount);
    if (page == m_currentPage) {
        return;
    }
    m_currentPage = page;
    Refresh();
    // Emitted last, so a slot that calls GetPage already sees the new page.
    if (emitSignal) {
        emit currentPageChanged(page);
    }
}

void PageNavigator::Refresh()
{
    const int m = m_blockSize;
    const int n = m_pageCount;
    const int c = m_currentPage;
    const int h = m / 2;
    leftSeparateLabel->hide();
    rightSeparateLabel->hide();
    // The current page's look follows the property; a label already styled is
    // styled again for it (one not yet styled reads it when it is).
    const auto mark = [c](QLabel* l, int number) {
        const char* value = number == c ? "true" : "false";
        // An unset property reads as an empty string and differs from both values, so the first
        // pass sets it on every label it marks. Afterwards only labels whose state flips are
        // styled again, which Qt does not do by itself when a dynamic property changes.
        if (l->property("currentPage").toString() != value) {
            l->setProperty("currentPage", value);
            if (l->testAttribute(Qt::WA_WState_Polished)) {
                l->style()->unpolish(l);
                l->style()->polish(l);
                l->update();
            }
        }
    };
    // Up to 3 * m pages fit the labels one to one, so no separator is needed and the surplus
    // labels are hidden.
    if (n <= 3 * m) {
        for (int i = 0; i < m_pageLabels.size(); ++i) {
            m_pageLabels[i]->setText(QString::number(i + 1));
            m_pageLabels[i]->setVisible(i < n);
            mark(m_pageLabels[i], i + 1);
        }
        return;
    }
    int s;
    // With m = 5 and n = 20, h is 2. Pages 1 to 8 show 1-5, 6-10 ... 16-20; pages 13 to 20 show
    // 1-5 ... 11-15, 16-20; pages 9 to 12 are centred, so 10 gives 1-5 ... 8-12 ... 16-20. At n =
    // 16 the first two cases meet at 8 and 9 and the third is not reached.
    if (c >= 1 && c <= m + h + 1) {
        s = m + 1;
        rightSeparateLabel->show();
    } else if (c >= n - m - h && c <= n) {
        s = n - 2 * m + 1;
        leftSeparateLabel->show();
    } else {
        s = c - h;
        leftSeparateLabel->show();
        rightSeparateLabel->show();
    }
    for (int i = 0; i < m; ++i) {
        m_pageLabels[i]->setText(QString::number(i + 1));
        m_pageLabels[m + i]->setText(QString::number(s + i));
        m_pageLabels[3 * m - 1 - i]->setText(QString::number(n - i));
    }
    for (QLabel* l : m_pageLabels) {
        l->setVisible(true);
        mark(l, l->text().toInt());
    }
}

void PageNavigator::MoveTo(int page)
{
    page = qBound(1, page, m_pageCount);
    if (page != m_currentPage) {
        m_currentPage = page;
        Refresh();
        emit currentPageChanged(page);
    }
}

bool PageNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        int asked = 0;
        if (watched == previousPageLabel) {
            // Asking for page 0, or for one past the last page below, is harmless: MoveTo clamps
            // it back to the current page and emits nothing.
            asked = m_currentPage - 1;
        } else if (watched == nextPageLabel) {
            asked = m_currentPage + 1;
        } else if (auto* l = qobject_cast<QLabel*>(watched); l && m_pageLabels.contains(l)) {
            // The page is the label's text, not its index, because Refresh renumbers the labels.
            asked = l->text().toInt();
        } else {
            return CMyWidget::eventFilter(watched, event);
        }
        if (!pageLineEdit->text().isEmpty()) {
            pageLineEdit->clear();
        }
        MoveTo(asked);
        return true;
    }
    if (watched == pageLineEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Enter || key == Qt::Key_Return) {
            // Handled before the line edit sees the key, so the validator is not consulted here
            // and the clamp in MoveTo enforces the range. An empty field converts to 0 and leads
            // to page 1.
            MoveTo(pageLineEdit->text().toInt());
            return true;
        }
    }
    return CMyWidget::eventFilter(watched, event);
}

QString PageNavigator::ShownText() const
{
    QStringList parts;
    for (int i = 0; i < m_pageLabels.size(); ++i) {
        QLabel* l = m_pageLabels[i];
        // isHidden reports the label's own flag, so the text is right even while the strip itself
        // is not on screen, where isVisible would be false for every label.
        if (!l->isHidden()) {
            parts << (l->text().toInt() == m_currentPage ? "[" + l->text() + "]" : l->text());
        }
        if (i == m_blockSize - 1 && !leftSeparateLabel->isHidden()) {
            parts << "...";
        }
        if (i == 2 * m_blockSize - 1 && !rightSeparateLabel->isHidden()) {
            parts << "...";
        }
    }
    return parts.join(' ');
}
