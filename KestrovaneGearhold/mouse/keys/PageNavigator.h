// The pager strip under the mouse pages' paged lists: "<", page labels in three
// groups with "..." for runs it cannot show, ">", and a field to jump to a page.
#pragma once

#include "CMyWidget.h"

#include <QList>

class QHBoxLayout;
class QIntValidator;
class QLabel;
class QLineEdit;

class PageNavigator : public CMyWidget {
    Q_OBJECT
public:
    explicit PageNavigator(int blockSize, QWidget* parent = nullptr);
    ~PageNavigator() override;

    void RetranslateUI() override;

    void SetPageCount(int count);
    void SetPage(int page, bool emitSignal);
    int GetPage() const { return m_currentPage; }
    int PageCount() const { return m_pageCount; }
    int BlockSize() const { return m_blockSize; }

    // What the strip shows, for tests: the visible labels' texts left to right
    // with "..." where a separator shows, and the current one in brackets.
    QString ShownText() const;
    QLabel* PreviousLabel() const { return previousPageLabel; }
    QLabel* NextLabel() const { return nextPageLabel; }
    QLineEdit* PageEdit() const { return pageLineEdit; }
    QLabel* PageLabel(int i) const { return m_pageLabels.value(i); }

signals:
    void currentPageChanged(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void MoveTo(int page);

    int m_blockSize;
    int m_pageCount = 1;
    int m_currentPage = 1;
    QList<QLabel*> m_pageLabels;
    QIntValidator* m_validator = nullptr;
    QLabel* previousPageLabel = nullptr;
    QLabel* leftSeparateLabel;
    QLabel* rightSeparateLabel;
    QLabel* nextPageLabel = nullptr;
    QLabel* label;
    QLineEdit* pageLineEdit = nullptr;
    QLabel* label_2;
};
