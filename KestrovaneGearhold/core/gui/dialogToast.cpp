#include "dialogToast.h"

#include "ModalSeam.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

void dialogToast::ShowToast(QWidget* parent, QString text, int iconKind, int delayMs)
{
    CTraceScope scope("dialogToast::ShowToast");
    if (const auto& handler = CModalSeam::Toast()) {
        handler(structToastRequest { parent, text, iconKind, delayMs });
        return;
    }
    // The toast is a child of the parent: should the parent go while it shows,
    // the toast goes with it, so it is held through a guard.
    QPointer<dialogToast> toast = new dialogToast(parent, text, iconKind, delayMs);
    toast->exec();
    delete toast.data();
}

dialogToast::dialogToast(QWidget* parent, QString text, int iconKind, int delayMs)
    : CMyDialog(parent)
    , m_parent(parent)
    , m_text(text)
    , m_iconKind(iconKind)
    , m_delayMs(delayMs)
{
    CTraceScope scope("dialogToast::dialogToast", CTraceScope::Lifetime);
    setObjectName("dialogToast");
    resize(176, 68);
    setMinimumSize(176, 68);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    labelImage = new QLabel(this);
    labelImage->setObjectName("labelImage");
    labelImage->setFixedSize(24, 24);
    labelContent = new QLabel(this);
    labelContent->setObjectName("labelContent");
    layout->addWidget(labelImage);
    layout->addWidget(labelContent, 1);
    RetranslateUI();
}

dialogToast::~dialogToast()
{
    CTraceScope scope("dialogToast::~dialogToast", CTraceScope::Lifetime);
}

void dialogToast::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
}

void dialogToast::showEvent(QShowEvent* event)
{
    dialogMsgBox::ApplyIcon(labelImage, labelContent, m_iconKind);
    labelContent->setText(m_text);
    adjustSize(); // a longer notice widens the toast instead of being cut
    QTimer::singleShot(m_delayMs, this, &QWidget::close);
    CMyDialog::showEvent(event);
}

void dialogToast::resizeEvent(QResizeEvent* event)
{
    dialogMsgBox::CentreOn(this, m_parent);
    CMyDialog::resizeEvent(event);
}
