// Place of a page of the main window whose real form is not built in yet.
#pragma once

#include "CMyWidget.h"

class QLabel;

class formPlaceholderPage : public CMyWidget {
    Q_OBJECT
public:
    explicit formPlaceholderPage(int pageIndex, QWidget* parent = nullptr);
    void RetranslateUI() override;

private:
    int m_pageIndex;
    QLabel* m_label;
};
