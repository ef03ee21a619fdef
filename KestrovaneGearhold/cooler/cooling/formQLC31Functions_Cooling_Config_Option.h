// Right half of a cooling configuration page: the form (fixed speed or the
// curve, "智能变频"), the temperature the curve follows (CPU or GPU) and the
// present temperature and fan speed.
#pragma once

#include "CMyWidget.h"
#include "Qlc31Packet.h"

#include <QButtonGroup>

class QComboBox;
class QLabel;
class QRadioButton;

class formQLC31Functions_Cooling_Config_Option : public CMyWidget {
    Q_OBJECT
public:
    explicit formQLC31Functions_Cooling_Config_Option(QWidget* parent = nullptr);
    ~formQLC31Functions_Cooling_Config_Option() override;

    void RetranslateUI() override;

    // Byte 4 (form) and byte 3 (temperature reference: the checked button,
    // CPU while neither is checked).
    void FillCoolingRecord(structQlc31CoolingConfig& record) const;
    void SetCoolingForm(int form);
    int CoolingForm() const;
    void ApplyCoolingRecord(const structQlc31CoolingConfig& record);
    void SetCurrentRpm(int rpm);

    QComboBox* ModeCombo() const { return comboBoxCoolingMode; }
    QRadioButton* CpuButton() const { return radioButtonCpu; }
    QRadioButton* GpuButton() const { return radioButtonGpu; }
    QLabel* TemperatureLabel() const { return labelTemperature; }
    QLabel* CurrentRpmLabel() const { return labelCurrentRpm; }
    QLabel* UnitHintLabel() const { return labelUnitOptionHint; }

signals:
    void signalCoolingModeChanged(QString text);
    void signalCurTemperatureChanged(int celsius);

public slots:
    void SetCpuTemperature(int celsius);
    void SetGpuTemperature(int celsius);

private slots:
    void onCoolingModeTextChanged(const QString& text);
    void onReferenceClicked(int id);

private:
    QButtonGroup m_group;
    int m_lastCpu = -1; // below zero: no reading yet
    int m_lastGpu = -1;
    int m_currentRpm = 0; // shown again in a new language
    QLabel* labelCoolingMode;
    QComboBox* comboBoxCoolingMode;
    QLabel* labelUnitOption;
    QLabel* labelUnitOptionHint;
    QRadioButton* radioButtonCpu;
    QRadioButton* radioButtonGpu;
    QLabel* iconTemperature;
    QLabel* labelTemperature;
    QLabel* iconCurrentRpm;
    QLabel* labelCurrentRpm;
};
