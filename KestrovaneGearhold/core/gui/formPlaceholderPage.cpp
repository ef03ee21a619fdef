/*
 * A page with one centred label whose caption follows from the page index given at construction;
 * RetranslateUI looks it up anew at each call, so it follows the language.
 */
#include "formPlaceholderPage.h"

#include <QLabel>
#include <QVBoxLayout>

formPlaceholderPage::formPlaceholderPage(int pageIndex, QWidget* parent)
    : CMyWidget(parent)
    , m_pageIndex(pageIndex)
{
    setObjectName("formPlaceholderPage");
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName("labelPlaceholder");
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    RetranslateUI();
}

void formPlaceholderPage::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    switch (m_pageIndex) {
    case 1:
        m_label->setText(tr("首页"));
        break;
    case 2:
        m_label->setText(tr("鼠标"));
        break;
    case 3:
        m_label->setText(tr("散热器"));
        break;
    case 4:
        m_label->setText(tr("设置"));
        break;
    default:
        // An index outside 1 to 4 has no caption and leaves the page blank.
        m_label->clear();
        break;
    }
}
