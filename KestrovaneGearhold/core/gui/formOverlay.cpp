#include "formOverlay.h"

#include "TraceLog.h"

#include <QVBoxLayout>

formOverlay::formOverlay(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formOverlay::formOverlay", CTraceScope::Lifetime);
    setObjectName("formOverlay");
    setFixedSize(1220, 820);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(new QVBoxLayout);
    outer->addLayout(new QVBoxLayout);
    move(0, 0); // at the parent's top-left corner
    RetranslateUI();
}

formOverlay::~formOverlay()
{
    CTraceScope scope("formOverlay::~formOverlay", CTraceScope::Lifetime);
}

void formOverlay::RetranslateUI()
{
    setWindowTitle(tr("Form"));
}
