#include "dialogToast.h"

#include "ModalSeam.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWindow>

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

void dialogToast::ShowDuring(
    QWidget* parent, const QString& text, int iconKind, int minimumMs, const std::function<void()>& work)
{
    ShowDuring(parent, nullptr, nullptr, text, iconKind, minimumMs, work);
}

void dialogToast::ShowDuring(QWidget* parent, const char* context, const char* sourceText, int iconKind, int minimumMs,
    const std::function<void()>& work)
{
    ShowDuring(
        parent, context, sourceText, QCoreApplication::translate(context, sourceText), iconKind, minimumMs, work);
}

void dialogToast::ShowDuring(QWidget* parent, const char* context, const char* sourceText, const QString& text,
    int iconKind, int minimumMs, const std::function<void()>& work)
{
    CTraceScope scope("dialogToast::ShowDuring");
    if (const auto& handler = CModalSeam::Toast()) {
        handler(structToastRequest { parent, text, iconKind, minimumMs });
        work();
        return;
    }
    QElapsedTimer shown;
    shown.start();
    QPointer<dialogToast> toast = new dialogToast(parent, text, iconKind, -1);
    toast->m_context = context;
    toast->m_sourceText = sourceText;
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->setWindowModality(Qt::ApplicationModal);
    toast->show();
    // Drawn before the work holds the event loop up; a window system that
    // does not show it within the bound gets no longer wait.
    constexpr int kExposeWaitMs = 300;
    while (toast && toast->windowHandle() != nullptr && !toast->windowHandle()->isExposed()
        && shown.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    if (toast) {
        toast->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    work();
    // A language switched by the work reaches the widgets as posted events:
    // deliver them now, so that a toast that goes at once (work longer than
    // its minimum) goes in the new language, with the window behind it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    if (toast) {
        const qint64 left = minimumMs - shown.elapsed();
        if (left > 0) {
            QTimer::singleShot(static_cast<int>(left), toast.data(), &QWidget::close);
        } else {
            toast->close();
        }
    }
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
    if (m_sourceText != nullptr) {
        m_text = QCoreApplication::translate(m_context, m_sourceText);
        if (isVisible()) {
            labelContent->setText(m_text);
            adjustSize();
        }
    }
}

void dialogToast::showEvent(QShowEvent* event)
{
    dialogMsgBox::ApplyIcon(labelImage, labelContent, m_iconKind);
    labelContent->setText(m_text);
    adjustSize(); // a longer notice widens the toast instead of being cut
    if (m_delayMs >= 0) {
        QTimer::singleShot(m_delayMs, this, &QWidget::close);
    }
    CMyDialog::showEvent(event);
}

void dialogToast::resizeEvent(QResizeEvent* event)
{
    dialogMsgBox::CentreOn(this, m_parent);
    CMyDialog::resizeEvent(event);
}
