/*
 * Builds a frameless progress dialog and keeps its bar and percent label in step. The translucent
 * dialog holds a single panel that fills it, and the labels and the bar stand in that panel. A
 * user sets text and value through the setters, while running it modally over the overlay is left
 * to CModalSeam.
 */
#include "DialogProgressBar.h"

#include "ModalSeam.h"
#include "TextFit.h"
#include "TraceLog.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

DialogProgressBar::DialogProgressBar(QWidget* parent)
    : CMyDialog(parent)
{
    CTraceScope scope("DialogProgressBar::DialogProgressBar", CTraceScope::Lifetime);
    setObjectName("DialogProgressBar");
    resize(400, 148);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName("widget");
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    labelTitle = new QLabel(panel);
    labelTitle->setObjectName("labelTitle");
    SizeFromText(labelTitle, 0, 24);
    labelTitle->setAlignment(Qt::AlignCenter);
    progressBar = new QProgressBar(panel);
    progressBar->setObjectName("progressBar");
    progressBar->setFixedHeight(10);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);
    progressBar->setValue(24);
    labelPercent = new QLabel(panel);
    labelPercent->setObjectName("labelPercent");
    SizeFromText(labelPercent, 0, 24);
    labelPercent->setAlignment(Qt::AlignCenter);
    column->addWidget(labelTitle);
    column->addWidget(progressBar);
    column->addWidget(labelPercent);
    // Comes after the labels exist, because it writes to them straight away.
    RetranslateUI();
}

DialogProgressBar::~DialogProgressBar()
{
    CTraceScope scope("DialogProgressBar::~DialogProgressBar", CTraceScope::Lifetime);
}

// Puts both labels back to their starting texts, so SetText and SetValue have to follow a call,
// not precede it.
void DialogProgressBar::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    labelTitle->setText(tr("标题"));
    labelPercent->setText("0%");
}

void DialogProgressBar::SetText(const QString& text)
{
    labelTitle->setText(text);
}

void DialogProgressBar::SetValue(int value)
{
    // Pass a value within 0..100, the range set in the constructor: QProgressBar ignores a value
    // outside its range.
    progressBar->setValue(value);
    labelPercent->setText(QString::number(value) + "%");
}

int DialogProgressBar::ExecWithOverlay(QWidget* parent)
{
    return CModalSeam::ExecWithOverlay(this, parent);
}
