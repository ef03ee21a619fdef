/*
 * Shows one mode's fan speed as a fixed value or a curve and explains the control in a bubble. The
 * chart works in whole percent and the cooler's records in rpm, so values are converted whenever a
 * record is applied or filled. The option row's mode text selects the chart's mode, which in turn
 * decides the explanation and the place the bubble points at. The bubble appears by itself once
 * per chart mode, noted in the ini file, and on each press of the tip button.
 */
#include "formQLC31Functions_Cooling_Config_Chart.h"

#include "ArrowToolTip.h"
#include "CoolerPagesCommon.h"
#include "FanSpeedRule.h"
#include "FanTempRpmChart.h"
#include "IniAccess.h"
#include "TraceLog.h"

#include <QGridLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

formQLC31Functions_Cooling_Config_Chart::formQLC31Functions_Cooling_Config_Chart(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope(
        "formQLC31Functions_Cooling_Config_Chart::formQLC31Functions_Cooling_Config_Chart", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Cooling_Config_Chart");
    resize(523, 450);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName("frame");
    outer->addWidget(frame);
    auto* grid = new QGridLayout(frame);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 15, 20, 0);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 20);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 10);
    grid->setColumnStretch(2, 1);
    m_pChart = new FanTempRpmChart(frame);
    grid->addWidget(m_pChart, 1, 1);
    auto* tipRow = new QHBoxLayout;
    tipRow->addStretch(1);
    toolButtonTip = new QToolButton(frame);
    toolButtonTip->setObjectName("toolButtonTip");
    toolButtonTip->setFixedSize(20, 20);
    tipRow->addWidget(toolButtonTip);
    grid->addLayout(tipRow, 0, 2);
    connect(toolButtonTip, &QToolButton::clicked, this, &formQLC31Functions_Cooling_Config_Chart::onTipButtonClicked);
    // Needs the chart and the tip button to exist, since the tooltip text depends on the chart's
    // mode.
    RetranslateUI();
}

// If no bubble was ever created the pointer is null, and deleting null does nothing.
formQLC31Functions_Cooling_Config_Chart::~formQLC31Functions_Cooling_Config_Chart()
{
    CTraceScope scope(
        "formQLC31Functions_Cooling_Config_Chart::~formQLC31Functions_Cooling_Config_Chart", CTraceScope::Lifetime);
    // The bubble belongs to the main window, which outlives this page.
    delete m_pBubble.data();
}

void formQLC31Functions_Cooling_Config_Chart::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    toolButtonTip->setToolTip(ExplanationText());
    update();
}

// Writes only the speeds of the form already set in the record, so bySpeedForm must be filled
// beforehand. A fixed value of 40 percent is written as 2134 rpm.
void formQLC31Functions_Cooling_Config_Chart::FillCoolingRecord(structQlc31CoolingConfig& record) const
{
    if (record.bySpeedForm == 0) {
        record.wFixedFanRpm = static_cast<uint16_t>(PercentToRpm(static_cast<float>(m_pChart->GetFixedValue())));
    } else if (record.bySpeedForm == 1) {
        const QVector<QPoint> points = m_pChart->GetInnerPoints();
        // Limited to the four points used in a record; with fewer points the remaining entries
        // keep what they held.
        for (int i = 0; i < std::min(points.size(), 4); ++i) {
            auto& point = record.arrCurve[static_cast<size_t>(i)];
            point.byTemperature = static_cast<uint8_t>(points[i].x() & 0xFF);
            point.wFanRpm = static_cast<uint16_t>(PercentToRpm(static_cast<float>(points[i].y())));
        }
    }
}

void formQLC31Functions_Cooling_Config_Chart::ApplyCoolingRecord(const structQlc31CoolingConfig& record)
{
    if (record.bySpeedForm == 0) {
        // The cast truncates: 2134 rpm gives 40.02 and is shown as 40, the percent it was made
        // from.
        m_pChart->SetFixedValue(static_cast<int>(RpmToPercent(record.wFixedFanRpm)));
    } else if (record.bySpeedForm == 1) {
        // All points are collected first and handed over together, so the chart gets the whole
        // curve in one call.
        QVector<QPoint> points;
        for (const auto& point : record.arrCurve) {
            points.append(QPoint(point.byTemperature, static_cast<int>(RpmToPercent(point.wFanRpm))));
        }
        m_pChart->SetInnerPoints(points);
    }
}

void formQLC31Functions_Cooling_Config_Chart::SetCurrentTemperature(int celsius)
{
    m_pChart->SetCurrentTemperature(celsius);
}

void formQLC31Functions_Cooling_Config_Chart::SetCurrentRpm(int rpm)
{
    // Speeds below 1200 rpm are still shown, as less than 10 percent: 600 rpm gives 5.
    m_pChart->SetCurrentSpeedPercent(std::clamp(static_cast<int>(RpmToPercent(rpm)), 0, 100));
}

void formQLC31Functions_Cooling_Config_Chart::SetCoolingModeText(const QString& text)
{
    // The mode is recognised by its translated text, so the sender must use the same translation;
    // any other text selects the fixed mode. It is set first because the tooltip and the guidance
    // below read it.
    m_pChart->SetMode(text == tr("智能变频") ? 1 : 0);
    toolButtonTip->setToolTip(ExplanationText());
    ShowGuidance();
}

void formQLC31Functions_Cooling_Config_Chart::ShowGuidance()
{
    // A hidden page returns before the key is written, so its guidance is still due when it is
    // shown later.
    if (!isVisible()) {
        return;
    }
    const int mode = m_pChart->Mode();
    if (mode != 0 && mode != 1) {
        return;
    }
    const char* key = mode == 1 ? "showedInverterModeGuidance" : "showedFixedModeGuidance";
    // The keys carry no mode index, so the pages of all cooling modes share them, and the stored
    // value also holds for later starts.
    if (CoolerPages::IniNumber(key, 0) == 1) {
        return;
    }
    CIniAccess::SetValue(key, "1");
    ShowBubble();
}

void formQLC31Functions_Cooling_Config_Chart::showEvent(QShowEvent* event)
{
    CMyWidget::showEvent(event);
    // Once the page is laid out, so the bubble points at the control's place.
    QTimer::singleShot(0, this, &formQLC31Functions_Cooling_Config_Chart::ShowGuidance);
}

void formQLC31Functions_Cooling_Config_Chart::hideEvent(QHideEvent* event)
{
    // The bubble is a child of the main window and would otherwise stay visible after the page is
    // hidden.
    if (!m_pBubble.isNull()) {
        m_pBubble->hide();
    }
    CMyWidget::hideEvent(event);
}

QString formQLC31Functions_Cooling_Config_Chart::ExplanationText() const
{
    return m_pChart->Mode() == 1 ? tr("拖动锚点自定义不同温度下的转速") : tr("拖动滑块设置当前模式转速");
}

void formQLC31Functions_Cooling_Config_Chart::ShowBubble()
{
    // Created at first use and kept for later calls.
    if (m_pBubble.isNull()) {
        m_pBubble = new ArrowToolTip(CoolerPages::MainWindow());
    }
    // Below the point it explains, unless it would hide the temperature axis
    // and its numbers: then above it.
    const bool curve = m_pChart->Mode() == 1;
    // Screen coordinates are used because the bubble does not belong to the chart; the point is
    // the first curve point or the handle of the fixed value.
    const QPoint point
        = m_pChart->mapToGlobal(curve ? m_pChart->GetFirstInnerPointPos() : m_pChart->GetFixedHandlePos());
    const int gap = curve ? 8 : 10;
    const QString text = ExplanationText();
    const QRect plot = m_pChart->Plot();
    // The strip from the plot's lower edge to the chart's lower edge, over its full width. With a
    // height of 400 and a plot bottom of 360 it is 40 pixels high.
    const QRect axis(
        m_pChart->mapToGlobal(QPoint(0, plot.bottom())), QSize(m_pChart->width(), m_pChart->height() - plot.bottom()));
    const QPoint below = point + QPoint(0, gap);
    // The position below is tested before anything is shown, so the bubble does not appear there
    // first and then jump.
    if (!m_pBubble->TipGeometry(text, below, ArrowToolTip::ArrowEdge::Top).intersects(axis)) {
        m_pBubble->ShowTip(text, below, ArrowToolTip::ArrowEdge::Top);
    } else {
        m_pBubble->ShowTip(text, point - QPoint(0, gap), ArrowToolTip::ArrowEdge::Bottom);
    }
}

// Goes straight to ShowBubble, so it works however often the guidance was shown and leaves its ini
// keys unchanged.
void formQLC31Functions_Cooling_Config_Chart::onTipButtonClicked()
{
    // The (i) shows the explanation at the control it explains.
    ShowBubble();
}
