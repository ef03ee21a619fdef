/*
 * Builds a frameless box with a tip and a Cancel button and keeps an overlay on the parent in step
 * with it: showEvent brings the overlay up and hideEvent puts it away, so showing or hiding the
 * box is enough. Cancel only announces the request through signalCancel and closes the box;
 * stopping the work is left to whoever is connected.
 */
#include "DialogProcessing.h"

#include "TraceLog.h"
#include "formOverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DialogProcessing::DialogProcessing(QWidget* parent)
    : CMyDialog(parent)
{
    CTraceScope scope("DialogProcessing::DialogProcessing", CTraceScope::Lifetime);
    setObjectName("DialogProcessing");
    resize(196, 96);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName("widget");
    // The dialog's own background is translucent, so the visible panel is whatever a style sheet
    // draws on this frame.
    frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    labelTip = new QLabel(frame);
    labelTip->setObjectName("labelTip");
    labelTip->setAlignment(Qt::AlignCenter);
    inner->addWidget(labelTip);
    auto* row = new QHBoxLayout;
    pushButtonCancel = new QPushButton(frame);
    pushButtonCancel->setObjectName("pushButtonCancel");
    pushButtonCancel->setMinimumSize(74, 29);
    row->addStretch();
    row->addWidget(pushButtonCancel);
    row->addStretch();
    inner->addLayout(row);
    RetranslateUI();

    m_overlay = new formOverlay(parent);
    // Qt shows a parent's children along with it unless they were hidden explicitly, so without
    // this the overlay could appear with the parent.
    m_overlay->hide();
    hide();
    connect(pushButtonCancel, &QPushButton::clicked, this, [this] {
        // Emitted before close(), so directly connected receivers run while the box is still up.
        emit signalCancel();
        close();
    });
}

DialogProcessing::~DialogProcessing()
{
    CTraceScope scope("DialogProcessing::~DialogProcessing", CTraceScope::Lifetime);
    // The overlay belongs to the parent and would outlive this box; if the parent went first, the
    // pointer is null and the delete does nothing.
    delete m_overlay.data();
}

void DialogProcessing::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    labelTip->setText(tr("提示"));
    pushButtonCancel->setText(tr("取消"));
}

void DialogProcessing::showEvent(QShowEvent* event)
{
    CMyDialog::showEvent(event);
    if (m_overlay && m_overlay->parentWidget()) { // without a parent there is nothing to dim
        m_overlay->show();
        m_overlay->raise();
    }
}

void DialogProcessing::hideEvent(QHideEvent* event)
{
    CMyDialog::hideEvent(event);
    if (m_overlay) {
        m_overlay->hide();
    }
}
