/*
 * Lets the user move and zoom a picture behind a fixed crop frame and saves the framed part as a
 * PNG. SetImage supplies the picture and output path, then ExecWithOverlay runs the dialog modally
 * above a covering overlay. The image box has no class of its own: this dialog filters its events
 * to fit, drag, zoom and paint the picture. The slider holds the zoom step, while m_scale and the
 * two offsets, kept in box pixels, are shared by painting, clamping and SaveCrop. OK closes the
 * dialog only after a successful save.
 */
#include "DialogImageCrop.h"

#include "ModalSeam.h"
#include "StaticPubFunc.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "WindowShape.h"
#include "dialogMsgBox.h"
#include "formOverlay.h"

#include <QBuffer>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

DialogImageCrop::DialogImageCrop(QWidget* parent)
    : QDialog(parent)
{
    CTraceScope scope("DialogImageCrop::DialogImageCrop", CTraceScope::Lifetime);
    setObjectName("DialogImageCrop");
    resize(718, 550);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Drawn by the skin's rules for this dialog (DialogImageCrop.qss), so it
    // follows the light and the dark skin.

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName("widget");
    frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(frame);
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(10);
    labelTitle = new QLabel(frame);
    labelTitle->setObjectName("labelTitle");
    SizeFromText(labelTitle, 0, 24);
    labelTitle->setAlignment(Qt::AlignCenter);
    col->addWidget(labelTitle);
    widgetImageBox = new QWidget(frame);
    widgetImageBox->setObjectName("widgetImageBox");
    widgetImageBox->setAttribute(Qt::WA_StyledBackground);
    widgetImageBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The box alone has a stretch factor, so spare height goes to it rather than to the title,
    // hint or buttons.
    col->addWidget(widgetImageBox, 1);
    labelCropHit = new QLabel(frame);
    labelCropHit->setObjectName("labelCropHit");
    labelCropHit->setAlignment(Qt::AlignCenter);
    col->addWidget(labelCropHit);

    BuildScaleStrip(frame, col);

    BuildButtonRow(frame, col);
    RetranslateUI();

    // Created without a parent because it is lent to the caller's window only while
    // ExecWithOverlay runs; otherwise this dialog must free it.
    m_overlay = new formOverlay(nullptr);

    widgetImageBox->installEventFilter(this);
    // With tracking on, moves also arrive while no button is held, so eventFilter relies on
    // m_dragging to tell a drag from a mere hover.
    widgetImageBox->setMouseTracking(true);
    widgetImageBox->setCursor(Qt::SizeAllCursor);
    horizontalSliderScale->setRange(0, kMaxZoomStep);
    // Buttons and wheel change the slider's value instead of the scale, so each zoom passes
    // through here. At either end of the range the value stays the same, no signal is sent and
    // nothing is repainted.
    connect(horizontalSliderScale, &QSlider::valueChanged, this, &DialogImageCrop::ZoomStep);
    connect(pushButtonScaleAdd, &QPushButton::clicked, this,
        [this] { horizontalSliderScale->setValue(std::min(horizontalSliderScale->value() + 1, kMaxZoomStep)); });
    connect(pushButtonScaleSub, &QPushButton::clicked, this,
        [this] { horizontalSliderScale->setValue(std::max(horizontalSliderScale->value() - 1, 0)); });
    connect(pushButtonOk, &QPushButton::clicked, this, &DialogImageCrop::OnOk);
    connect(pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DialogImageCrop::BuildScaleStrip(QWidget* frame, QVBoxLayout* col)
{
    auto* strip = new QWidget(frame);
    strip->setObjectName("widgetScaleOperate");
    strip->setAttribute(Qt::WA_StyledBackground);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(3, 3, 3, 3);
    pushButtonScaleSub = new QPushButton(strip);
    pushButtonScaleSub->setObjectName("pushButtonScaleSub");
    pushButtonScaleSub->setMaximumSize(24, 24);
    pushButtonScaleSub->setMinimumSize(24, 24);
    horizontalSliderScale = new QSlider(Qt::Horizontal, strip);
    horizontalSliderScale->setObjectName("horizontalSliderScale");
    horizontalSliderScale->setMinimumWidth(200);
    pushButtonScaleAdd = new QPushButton(strip);
    pushButtonScaleAdd->setObjectName("pushButtonScaleAdd");
    pushButtonScaleAdd->setMaximumSize(24, 24);
    pushButtonScaleAdd->setMinimumSize(24, 24);
    stripRow->addWidget(pushButtonScaleSub);
    stripRow->addWidget(horizontalSliderScale);
    stripRow->addWidget(pushButtonScaleAdd);
    auto* stripHolder = new QHBoxLayout;
    stripHolder->addStretch();
    stripHolder->addWidget(strip);
    stripHolder->addStretch();
    col->addLayout(stripHolder);
}

void DialogImageCrop::BuildButtonRow(QWidget* frame, QVBoxLayout* col)
{
    auto* buttons = new QHBoxLayout;
    pushButtonOk = new QPushButton(frame);
    pushButtonOk->setObjectName("pushButtonOk");
    pushButtonOk->setMinimumSize(74, 29);
    // Push buttons in a QDialog are auto-default unless told otherwise; turning it off here and
    // for Cancel keeps Enter pressed elsewhere in the dialog from clicking them.
    pushButtonOk->setAutoDefault(false);
    pushButtonCancel = new QPushButton(frame);
    pushButtonCancel->setObjectName("pushButtonCancel");
    pushButtonCancel->setMinimumSize(74, 29);
    pushButtonCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(pushButtonOk);
    buttons->addWidget(pushButtonCancel);
    buttons->addStretch();
    col->addLayout(buttons);
}

DialogImageCrop::~DialogImageCrop()
{
    CTraceScope scope("DialogImageCrop::~DialogImageCrop", CTraceScope::Lifetime);
    // A parent destroyed while it holds the overlay deletes it as its child. The pointer is then
    // null, and deleting null does nothing.
    delete m_overlay.data();
}

void DialogImageCrop::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    labelTitle->setText(tr("裁剪图片"));
    labelCropHit->setText(tr("请缩放裁剪至合适尺寸"));
    pushButtonOk->setText(tr("确定"));
    pushButtonCancel->setText(tr("取消"));
    pushButtonScaleSub->setToolTip(tr("缩小"));
    pushButtonScaleAdd->setToolTip(tr("放大"));
}

void DialogImageCrop::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUI();
    }
    QDialog::changeEvent(event);
}

void DialogImageCrop::FitShape()
{
    // Drawn by its style sheet with 12 px corners (DialogImageCrop.qss):
    // without a compositor the window is cut to what its corners draw, taken
    // once for a size.
    WindowShape::Fit(this, [this] {
        if (m_shapeSize != size()) {
            m_shape = WindowShape::DrawnCorners(this, 16);
            m_shapeSize = size();
        }
        return m_shape;
    });
}

void DialogImageCrop::showEvent(QShowEvent* event)
{
    FitShape();
    QDialog::showEvent(event);
}

void DialogImageCrop::resizeEvent(QResizeEvent* event)
{
    // Resizes before the first show are left out, because showEvent fits the shape with the size
    // then in force.
    if (isVisible()) {
        FitShape();
    }
    QDialog::resizeEvent(event);
}

void DialogImageCrop::SetImage(QString imageFile, QString outputFile)
{
    // Call this before the dialog is shown: the fitting scale is worked out in the box's Resize
    // event, and 1.0 merely stands in until then. A file that cannot be loaded gives a null
    // picture, which zooming, dragging and saving each check for.
    m_picture = QPixmap(imageFile);
    m_outputFile = outputFile;
    m_scale = 1.0;
    m_offsetX = 0;
    m_offsetY = 0;
}

int DialogImageCrop::ExecWithOverlay(QWidget* parent)
{
    CTraceScope scope("DialogImageCrop::ExecWithOverlay");
    // An installed handler replaces the whole modal run: its result is returned, and neither the
    // overlay nor exec() is used.
    if (const auto& handler = CModalSeam::Exec()) {
        return handler(this, parent);
    }
    if (parent && m_overlay) {
        m_overlay->setParent(parent);
        m_overlay->move(0, 0);
        m_overlay->show();
    }
    const QPointer<DialogImageCrop> self(this); // a parent going away takes the dialog along
    const int result = exec();
    // The nested event loop may have destroyed the dialog or the overlay, so both are checked
    // before members are touched; result is a local and can be returned either way.
    if (self && m_overlay) {
        m_overlay->hide();
        m_overlay->setParent(nullptr); // ours again, freed with the dialog
    }
    return result;
}

bool DialogImageCrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widgetImageBox) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Resize: {
        const QSize box = widgetImageBox->size();
        m_cropRect = QRect((box.width() - kCropWidth) / 2, (box.height() - kCropHeight) / 2, kCropWidth, kCropHeight);
        if (!m_picture.isNull() && m_picture.width() >= 1 && m_picture.height() >= 1) {
            // The larger ratio makes the picture cover the crop frame in both directions. With a
            // 400 x 200 frame, for example, a 1000 x 400 picture gives max(0.4, 0.5) = 0.5 and is
            // drawn 500 x 200; 0.4 would leave it only 160 high.
            m_baseScale = std::max(double(kCropWidth) / m_picture.width(), double(kCropHeight) / m_picture.height());
            // The blocked signal and the direct call make ZoomStep run exactly once, even when the
            // slider already stood at 0 and would have signalled nothing.
            const QSignalBlocker block(horizontalSliderScale);
            horizontalSliderScale->setValue(0);
            ZoomStep(0);
        }
        // Returning false lets the box process its own resize as well.
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            m_lastPos = e->pos();
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_dragging = false;
        }
        return true;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_dragging && !m_picture.isNull()) {
            const QPoint d = e->pos() - m_lastPos;
            m_offsetX += d.x();
            m_offsetY += d.y();
            // Moved on even when ClampOffsets cuts the step, so a drag reversed at the edge moves
            // the picture at once instead of first taking back the overshoot.
            m_lastPos = e->pos();
            ClampOffsets();
            widgetImageBox->update();
        }
        return true;
    }
    case QEvent::Wheel: {
        // Only the sign of the turn is used, so one wheel event is one zoom step however large its
        // angle.
        const int step = static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? 1 : -1;
        horizontalSliderScale->setValue(std::clamp(horizontalSliderScale->value() + step, 0, kMaxZoomStep));
        return true;
    }
    case QEvent::Paint:
        // The filter runs inside the box's paint event, where a QPainter may be opened on it;
        // returning true then keeps the box's own paint handler from running.
        PaintImageBox();
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void DialogImageCrop::ZoomStep(int step)
{
    if (m_picture.isNull()) {
        return;
    }
    // Each step multiplies by 1.05: step 0 is the fitting scale itself and step 10 about 1.63
    // times it. Zooming out narrows the room for movement, so the offsets are clamped again before
    // repainting.
    m_scale = std::pow(1.05, step) * m_baseScale;
    ClampOffsets();
    widgetImageBox->update();
}

void DialogImageCrop::ClampOffsets()
{
    // The picture may move by half of what it exceeds the frame, so its edge never comes inside.
    // Drawn 500 wide behind a 400 wide frame it may shift 50 either way; with no excess the offset
    // is forced to 0.
    const double maxX = (m_picture.width() * m_scale - m_cropRect.width()) * 0.5;
    const double maxY = (m_picture.height() * m_scale - m_cropRect.height()) * 0.5;
    // Nested min and max stay defined if rounding leaves the limit slightly below zero, where
    // std::clamp would get a lower bound above its upper one.
    m_offsetX = std::max(std::min(m_offsetX, maxX), -maxX);
    m_offsetY = std::max(std::min(m_offsetY, maxY), -maxY);
}

void DialogImageCrop::PaintImageBox()
{
    QPainter painter(widgetImageBox);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int w = widgetImageBox->width();
    const int h = widgetImageBox->height();
    // The box's own colour of the skin (its style sheet's background).
    const QColor ground = widgetImageBox->palette().color(QPalette::Window);
    painter.fillRect(widgetImageBox->rect(), ground);
    if (!m_picture.isNull()) {
        // Painter transforms act on the picture in reverse order of these calls: its centre is
        // moved to the origin, scaled there, then placed at the box centre plus the offset.
        // Zooming therefore leaves the picture's centre where it is.
        painter.translate(w / 2 + m_offsetX, h / 2 + m_offsetY);
        painter.scale(m_scale, m_scale);
        painter.translate(-(m_picture.width() / 2), -(m_picture.height() / 2));
        painter.drawPixmap(0, 0, m_picture);
        // The veil below is given in box coordinates, so the picture's shift and scale must be
        // gone first.
        painter.resetTransform();
    }
    QPainterPath shade;
    // With the odd-even rule the crop frame, covered by both rectangles, counts as outside: the
    // veil dims the surroundings and leaves the frame clear.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(widgetImageBox->rect());
    shade.addRect(m_cropRect);
    QColor veil = ground;
    veil.setAlpha(200);
    painter.fillPath(shade, veil);
}

bool DialogImageCrop::SaveCrop(QString& error)
{
    if (m_picture.isNull()) {
        error = "no picture loaded";
        return false;
    }
    if (m_outputFile.isEmpty()) {
        error = "no output file";
        return false;
    }
    const double fw = kCropWidth, fh = kCropHeight;
    // Reverses the painting transform to find the framed part in picture pixels. For a 1000 wide
    // picture at scale 0.5, a 400 wide frame and offset 50, the left edge is 500 - (200 + 50) /
    // 0.5 = 0 and the width 800, so the largest allowed shift just reaches the picture's edge.
    const QRectF source(m_picture.width() * 0.5 - (fw * 0.5 + m_offsetX) / m_scale,
        m_picture.height() * 0.5 - (fh * 0.5 + m_offsetY) / m_scale, fw / m_scale, fh / m_scale);
    // toRect rounds to whole pixels and can alter the proportions slightly; ignoring the aspect
    // ratio still gives exactly the crop size.
    const QPixmap part = m_picture.copy(source.toRect())
                             .scaled(kCropWidth, kCropHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Written 0600 through a new file renamed into place, never through a link.
    QByteArray png;
    QBuffer buffer(&png);
    // The tests run left to right, so the output file is replaced only once the whole PNG has been
    // encoded in memory; a failed encoding leaves an earlier file as it was.
    if (part.isNull() || !buffer.open(QIODevice::WriteOnly) || !part.save(&buffer, "PNG")
        || !CStaticPubFunc::ReplaceFile(m_outputFile, png, 0600)) {
        error = QString("cannot write %1").arg(m_outputFile);
        return false;
    }
    return true;
}

void DialogImageCrop::OnOk()
{
    QString error;
    if (SaveCrop(error)) {
        accept();
        return;
    }
    // The caller reads the output file after acceptance: a crop that was not
    // saved is reported and the dialog stays open (Cancel leaves it).
    WriteLogText("DialogImageCrop::OnOk " + error);
    // The detailed reason goes to the log, while the user sees a translated general message.
    dialogMsgBox::MsgBox(this, tr("图片保存失败"), tr("提示"), 0, 3, QString(), -100, 0, 0);
}
