// Left half of a cooling configuration page: the fan chart, its tip button
// (which shows the guidance again) and the one-time guidance bubble. Converts between the chart's percentages
// and the cooling-configuration record.
#pragma once

#include "CMyWidget.h"
#include "Qlc31Packet.h"

#include <QPointer>

#include "ArrowToolTip.h"
class FanTempRpmChart;
class QToolButton;

class formQLC31Functions_Cooling_Config_Chart : public CMyWidget {
    Q_OBJECT
public:
    explicit formQLC31Functions_Cooling_Config_Chart(QWidget* parent = nullptr);
    ~formQLC31Functions_Cooling_Config_Chart() override;

    void RetranslateUI() override;

    // Form 0: the fixed speed; form 1: the four curve points; others: nothing.
    void FillCoolingRecord(structQlc31CoolingConfig& record) const;
    void ApplyCoolingRecord(const structQlc31CoolingConfig& record);
    void SetCurrentRpm(int rpm);
    void ShowGuidance();

    FanTempRpmChart* Chart() const { return m_pChart; }
    QToolButton* TipButton() const { return toolButtonTip; }
    ArrowToolTip* Bubble() const { return m_pBubble; }

public slots:
    void SetCurrentTemperature(int celsius);
    void SetCoolingModeText(const QString& text);
    void onTipButtonClicked();

protected:
    // The first sight of a form shows its guidance, whenever the records came;
    // a page that goes takes its bubble with it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the chart's control of the present form does.
    QString ExplanationText() const;
    // The bubble with that explanation at the handle (fixed) or the first
    // inner point (curve), kept off the temperature axis.
    void ShowBubble();

    FanTempRpmChart* m_pChart;
    QToolButton* toolButtonTip;
    QPointer<ArrowToolTip> m_pBubble;
};
