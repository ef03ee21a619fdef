/*
 * Builds the option half of the page in code and keeps its widgets, the cached readings and the
 * cooling record in step. The combo box and the radio group hold the chosen mode and reference
 * themselves; FillCoolingRecord reads both back from them. ApplyCoolingRecord restores the
 * temperature reference alone, so the form has to be set through SetCoolingForm. Readings for both
 * processors are cached as they arrive, but only the one whose button is checked reaches the label
 * and signalCurTemperatureChanged.
 */
#include "formQLC31Functions_Cooling_Config_Option.h"

#include "CoolerPagesCommon.h"
#include "TraceLog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

formQLC31Functions_Cooling_Config_Option::formQLC31Functions_Cooling_Config_Option(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope(
        "formQLC31Functions_Cooling_Config_Option::formQLC31Functions_Cooling_Config_Option", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Cooling_Config_Option");
    resize(491, 410);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName("frame");
    frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);

    auto* row1 = new QHBoxLayout;
    labelCoolingMode = new QLabel(frame);
    labelCoolingMode->setObjectName("labelCoolingMode");
    comboBoxCoolingMode = new QComboBox(frame);
    comboBoxCoolingMode->setObjectName("comboBoxCoolingMode");
    // Both items must exist before RetranslateUI runs, since it names them by index: 0 is the
    // fixed speed, 1 the curve.
    comboBoxCoolingMode->addItems({ QString(), QString() });
    row1->addWidget(labelCoolingMode);
    row1->addStretch(1);
    row1->addWidget(comboBoxCoolingMode);
    column->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    labelUnitOption = new QLabel(frame);
    labelUnitOption->setObjectName("labelUnitOption");
    labelUnitOptionHint = new QLabel(frame);
    labelUnitOptionHint->setObjectName("labelUnitOptionHint");
    radioButtonCpu = new QRadioButton(frame);
    radioButtonCpu->setObjectName("radioButtonCpu");
    radioButtonGpu = new QRadioButton(frame);
    radioButtonGpu->setObjectName("radioButtonGpu");
    m_group.setExclusive(true);
    // The ids equal the values of byTemperatureRef, 0 for CPU and 1 for GPU. checkedId() gives -1
    // while neither button is checked, as at the start.
    m_group.addButton(radioButtonCpu, 0);
    m_group.addButton(radioButtonGpu, 1);
    row2->addWidget(labelUnitOption);
    row2->addWidget(labelUnitOptionHint);
    row2->addStretch(1);
    row2->addWidget(radioButtonCpu);
    row2->addWidget(radioButtonGpu);
    column->addLayout(row2);
    column->addStretch(1);

    auto* row3 = new QHBoxLayout;
    iconTemperature = new QLabel(frame);
    iconTemperature->setObjectName("iconTemperature");
    iconTemperature->setFixedSize(10, 10);
    labelTemperature = new QLabel(frame);
    labelTemperature->setObjectName("labelTemperature");
    iconCurrentRpm = new QLabel(frame);
    iconCurrentRpm->setObjectName("iconCurrentRpm");
    iconCurrentRpm->setFixedSize(10, 10);
    labelCurrentRpm = new QLabel(frame);
    labelCurrentRpm->setObjectName("labelCurrentRpm");
    row3->addStretch(1);
    row3->addWidget(iconTemperature);
    row3->addWidget(labelTemperature);
    row3->addSpacing(15);
    row3->addWidget(iconCurrentRpm);
    row3->addWidget(labelCurrentRpm);
    column->addLayout(row3);

    // Runs before the connections below, so filling in the first texts is not taken for a change
    // of mode.
    RetranslateUI();
    labelTemperature->setText(QStringLiteral("GPU --"));
    labelUnitOptionHint->setVisible(false);

    // This signal also follows changes made by code, so SetCoolingForm updates the hint and
    // informs listeners just as a user's choice does.
    connect(comboBoxCoolingMode, &QComboBox::currentTextChanged, this,
        &formQLC31Functions_Cooling_Config_Option::onCoolingModeTextChanged);
    // Only the user's clicks: a reply that checks a button sends nothing back.
    connect(&m_group, &QButtonGroup::idClicked, this, &formQLC31Functions_Cooling_Config_Option::onReferenceClicked);
}

formQLC31Functions_Cooling_Config_Option::~formQLC31Functions_Cooling_Config_Option()
{
    CTraceScope scope(
        "formQLC31Functions_Cooling_Config_Option::~formQLC31Functions_Cooling_Config_Option", CTraceScope::Lifetime);
}

void formQLC31Functions_Cooling_Config_Option::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelCoolingMode->setText(tr("散热模式"));
    labelCurrentRpm->setText(tr("当前转速 %1 RPM").arg(m_currentRpm));
    // Renaming the current item makes the combo box emit currentTextChanged; without the blocker a
    // new language would be reported as a new cooling mode.
    const QSignalBlocker block(comboBoxCoolingMode);
    comboBoxCoolingMode->setItemText(0, tr("固定转速"));
    comboBoxCoolingMode->setItemText(1, tr("智能变频"));
    labelUnitOption->setText(tr("单位选项"));
    labelUnitOptionHint->setText(tr("智能参照温度更高项"));
    radioButtonCpu->setText(tr("CPU"));
    radioButtonGpu->setText(tr("GPU"));
}

void formQLC31Functions_Cooling_Config_Option::FillCoolingRecord(structQlc31CoolingConfig& record) const
{
    // The form is found by comparing the shown text with the translation, so RetranslateUI must
    // have run since the last change of language. A text other than the fixed-speed one counts as
    // form 1.
    record.bySpeedForm = comboBoxCoolingMode->currentText() == tr("固定转速") ? 0 : 1;
    // The cooler knows only CPU (0) and GPU (1).
    record.byTemperatureRef = m_group.checkedId() == 1 ? 1 : 0;
}

void formQLC31Functions_Cooling_Config_Option::SetCoolingForm(int form)
{
    // Selects the item with the matching text; any form but 0 means the curve. Setting the form
    // already shown emits nothing.
    comboBoxCoolingMode->setCurrentText(form != 0 ? tr("智能变频") : tr("固定转速"));
}

int formQLC31Functions_Cooling_Config_Option::CoolingForm() const
{
    return comboBoxCoolingMode->currentText() == tr("固定转速") ? 0 : 1;
}

void formQLC31Functions_Cooling_Config_Option::ApplyCoolingRecord(const structQlc31CoolingConfig& record)
{
    // The button is checked first because the setter shows and emits a value only for the checked
    // reference. The cached reading is sent again even when it is still -1, which shows "--".
    if (record.byTemperatureRef != 0) {
        radioButtonGpu->setChecked(true);
        SetGpuTemperature(m_lastGpu);
    } else {
        radioButtonCpu->setChecked(true);
        SetCpuTemperature(m_lastCpu);
    }
}

// With GPU checked, a CPU reading of 61 changes only m_lastCpu; a later click on CPU then shows 61
// at once.
void formQLC31Functions_Cooling_Config_Option::SetCpuTemperature(int celsius)
{
    m_lastCpu = celsius;
    if (m_group.checkedId() == 0) {
        labelTemperature->setText(celsius < 0 ? QStringLiteral("CPU --") : tr("CPU %1℃").arg(celsius));
        emit signalCurTemperatureChanged(celsius);
    }
}

void formQLC31Functions_Cooling_Config_Option::SetGpuTemperature(int celsius)
{
    m_lastGpu = celsius;
    if (m_group.checkedId() == 1) {
        labelTemperature->setText(celsius < 0 ? QStringLiteral("GPU --") : tr("GPU %1℃").arg(celsius));
        emit signalCurTemperatureChanged(celsius);
    }
}

void formQLC31Functions_Cooling_Config_Option::SetCurrentRpm(int rpm)
{
    m_currentRpm = rpm;
    labelCurrentRpm->setText(tr("当前转速 %1 RPM").arg(rpm));
}

void formQLC31Functions_Cooling_Config_Option::onCoolingModeTextChanged(const QString& text)
{
    const bool curve = text == tr("智能变频");
    labelUnitOptionHint->setVisible(curve);
    // The toast appears only while the page is visible, so setting the curve on a hidden page
    // stays silent.
    if (curve && isVisible()) {
        CoolerPages::Toast(tr("智能变频仅在Kestrovane Gearhold开启时生效"), parentWidget());
    }
    emit signalCoolingModeChanged(text);
}

// The clicked button is already checked here. A cached value of 0 or below counts as unreadable
// and the other button is checked instead; setChecked emits no idClicked, so this slot is not
// entered again. The refused reading never reached the label, so its text stays as it was.
void formQLC31Functions_Cooling_Config_Option::onReferenceClicked(int id)
{
    if (id == 1) {
        if (m_lastGpu > 0) {
            SetGpuTemperature(m_lastGpu);
        } else {
            CoolerPages::Toast(tr("您的电脑不支持读取GPU温度"));
            radioButtonCpu->setChecked(true);
        }
    } else if (id == 0) {
        if (m_lastCpu > 0) {
            SetCpuTemperature(m_lastCpu);
        } else {
            CoolerPages::Toast(tr("您的电脑不支持读取CPU温度"));
            radioButtonGpu->setChecked(true);
        }
    }
}
