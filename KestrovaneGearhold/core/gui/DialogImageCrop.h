// Lets the user cut a picture to the cooler screen's 428 x 142: the picture is
// dragged and zoomed behind a fixed crop frame; OK saves the framed part.
#pragma once

#include "formOverlay.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QRegion>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

class DialogImageCrop : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCropWidth = 428;
    static constexpr int kCropHeight = 142;
    static constexpr int kMaxZoomStep = 20;

    explicit DialogImageCrop(QWidget* parent = nullptr);
    ~DialogImageCrop() override;

    void SetImage(QString imageFile, QString outputFile);
    int ExecWithOverlay(QWidget* parent);

    // Saves the framed part, scaled to 428 x 142, as a PNG to the output file
    // (0600, through a new file renamed into place: CStaticPubFunc::ReplaceFile()); false
    // (with the reason in `error`) when there is no picture, no output path or
    // the file could not be written.
    bool SaveCrop(QString& error);

    double Scale() const { return m_scale; }
    double BaseScale() const { return m_baseScale; }
    QPointF Offset() const { return QPointF(m_offsetX, m_offsetY); }
    QRect CropRect() const { return m_cropRect; }
    QWidget* ImageBox() const { return widgetImageBox; }
    QSlider* Slider() const { return horizontalSliderScale; }
    QPushButton* OkButton() const { return pushButtonOk; }
    QPushButton* CancelButton() const { return pushButtonCancel; }
    QPushButton* ZoomInButton() const { return pushButtonScaleAdd; }
    QPushButton* ZoomOutButton() const { return pushButtonScaleSub; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildScaleStrip(QWidget* frame, QVBoxLayout* col);
    void BuildButtonRow(QWidget* frame, QVBoxLayout* col);
    void RetranslateUI();
    void FitShape();
    void ZoomStep(int step);
    void ClampOffsets();
    void PaintImageBox();
    void OnOk();

    QPointer<formOverlay> m_overlay;
    QPixmap m_picture;
    QString m_outputFile;
    double m_scale = 1.0;
    double m_baseScale = 1.0;
    QRect m_cropRect;
    double m_offsetX = 0;
    double m_offsetY = 0;
    QPoint m_lastPos;
    bool m_dragging = false;
    QRegion m_shape; // the cut for m_shapeSize
    QSize m_shapeSize;

    QLabel* labelTitle;
    QWidget* widgetImageBox;
    QLabel* labelCropHit;
    QPushButton* pushButtonScaleSub;
    QSlider* horizontalSliderScale;
    QPushButton* pushButtonScaleAdd;
    QPushButton* pushButtonOk;
    QPushButton* pushButtonCancel;
};
