/*
 * A page that consists of its background picture, named in GetBackgroudImageFileName, and one
 * label in a layout.
 */
#include "formSplashScreen.h"

#include "TraceLog.h"

#include <QLabel>
#include <QVBoxLayout>

formSplashScreen::formSplashScreen(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formSplashScreen::formSplashScreen", CTraceScope::Lifetime);
    setObjectName("formSplashScreen");
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setObjectName("label");
    layout->addWidget(m_label);
    RetranslateUI();
}

formSplashScreen::~formSplashScreen()
{
    CTraceScope scope("formSplashScreen::~formSplashScreen", CTraceScope::Lifetime);
}

void formSplashScreen::RetranslateUI()
{
    // Only the window title is translated; the label is given no text here.
    setWindowTitle(tr("Form"));
}
