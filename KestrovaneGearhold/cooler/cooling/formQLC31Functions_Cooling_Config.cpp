/*
 * Keeps one mode's fixed and curve records and moves them between the cooler, the widgets and the
 * ini file. Records from the cooler are saved, shown in the chart and option row, and followed by
 * the form stored in the ini file. In the other direction BuildRecord collects what the widgets
 * show, and SaveConfig sends it and updates the saved copy. The pages share one flag, g_bResent,
 * so that only one automatic re-send happens per link set-up.
 */
#include "formQLC31Functions_Cooling_Config.h"

#include "CoolerPagesCommon.h"
#include "IniAccess.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "ThreadGetSystemInfo.h"
#include "TraceLog.h"
#include "formQLC31Functions_Cooling_Config_Chart.h"
#include "formQLC31Functions_Cooling_Config_Option.h"

#include <QHBoxLayout>

namespace {
// Shared by the pages of all modes: once one page has re-sent, the others do not.
bool g_bResent = false; // GUI thread

structQlc31CoolingConfig zeroRecord()
{
    structQlc31CoolingConfig record;
    record.byHead = 0;
    record.byLength = 0;
    record.byCommand = 0;
    // Mode 0 belongs to no page, since pages use their index plus 1.
    record.byCoolingMode = 0;
    return record;
}

// Compares point by point in order, so the same points in another order count as a different
// curve.
bool sameCurve(const structQlc31CoolingConfig& a, const structQlc31CoolingConfig& b)
{
    for (size_t i = 0; i < a.arrCurve.size(); ++i) {
        if (a.arrCurve[i].byTemperature != b.arrCurve[i].byTemperature
            || a.arrCurve[i].wFanRpm != b.arrCurve[i].wFanRpm) {
            return false;
        }
    }
    return true;
}
} // namespace

formQLC31Functions_Cooling_Config::formQLC31Functions_Cooling_Config(QWidget* parent, int index)
    : CMyWidget(parent)
    , m_index(index)
    , m_savedFixed(zeroRecord())
    , m_savedCurve(zeroRecord())
{
    CTraceScope scope("formQLC31Functions_Cooling_Config::formQLC31Functions_Cooling_Config", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Cooling_Config");
    resize(535, 358);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(15);
    row->setContentsMargins(0, 0, 0, 0);
    m_pChart = new formQLC31Functions_Cooling_Config_Chart(this);
    m_pOption = new formQLC31Functions_Cooling_Config_Option(this);
    row->addWidget(m_pChart, 1);
    row->addWidget(m_pOption, 1);

    // Connected before the stored form is applied below, so a signal raised by that call would
    // reach the chart.
    connect(m_pOption, &formQLC31Functions_Cooling_Config_Option::signalCoolingModeChanged, m_pChart,
        &formQLC31Functions_Cooling_Config_Chart::SetCoolingModeText);
    connect(m_pOption, &formQLC31Functions_Cooling_Config_Option::signalCurTemperatureChanged, m_pChart,
        &formQLC31Functions_Cooling_Config_Chart::SetCurrentTemperature);
    CQlc31DataProcessCenter* process = CQlc31DataProcessCenter::GetInstance();
    connect(process, &CQlc31DataProcessCenter::signal_get_cur_cooling_config, this,
        &formQLC31Functions_Cooling_Config::slots_get_cur_cooling_config);
    connect(process, &CQlc31DataProcessCenter::signal_get_any_cooling_config, this,
        &formQLC31Functions_Cooling_Config::slots_get_any_cooling_config);
    connect(process, &CQlc31DataProcessCenter::signal_firmware_heart_beat, this,
        &formQLC31Functions_Cooling_Config::slots_firmware_heart_beat);
    // Without this object the page still works, but gets no temperatures from it.
    if (ThreadGetSystemInfo* info = ThreadGetSystemInfo::GetOrCreate()) {
        connect(info, &ThreadGetSystemInfo::signal_SetCPUTemperature, m_pOption,
            &formQLC31Functions_Cooling_Config_Option::SetCpuTemperature);
        connect(info, &ThreadGetSystemInfo::signal_SetGPUTemperature, m_pOption,
            &formQLC31Functions_Cooling_Config_Option::SetGpuTemperature);
        info->start();
    }
    if (QWidget* mainWindow = CoolerPages::MainWindow()) {
        connect(mainWindow, SIGNAL(signalQlc31GetInitConfig()), this, SLOT(slotGetInitConfig()));
    }
    // StoredForm returns 0 for a missing key as well as for a stored 0. The test for an empty
    // value tells them apart, so with no key the option row keeps its own initial form.
    if (!CIniAccess::GetValue(("coolingMode" + QString::number(m_index)).toStdString()).isEmpty()) {
        m_pOption->SetCoolingForm(StoredForm());
    }
    RetranslateUI();
}

formQLC31Functions_Cooling_Config::~formQLC31Functions_Cooling_Config()
{
    CTraceScope scope("formQLC31Functions_Cooling_Config::~formQLC31Functions_Cooling_Config", CTraceScope::Lifetime);
}

void formQLC31Functions_Cooling_Config::RetranslateUI()
{
    setWindowTitle(tr("Form"));
}

void formQLC31Functions_Cooling_Config::SetResent(bool resent)
{
    g_bResent = resent;
}

bool formQLC31Functions_Cooling_Config::Resent()
{
    return g_bResent;
}

void formQLC31Functions_Cooling_Config::slotGetInitConfig()
{
    // Each page clears the same flag when the link is set up, which allows one new re-send.
    g_bResent = false;
}

int formQLC31Functions_Cooling_Config::StoredForm() const
{
    return CoolerPages::IniNumber(("coolingMode" + std::to_string(m_index)).c_str(), 0);
}

structQlc31CoolingConfig formQLC31Functions_Cooling_Config::BuildRecord() const
{
    structQlc31CoolingConfig record;
    record.byCoolingMode = static_cast<uint8_t>(m_index + 1);
    // The option row must fill the record before the chart, which reads bySpeedForm to decide
    // whether to write the fixed speed or the curve points.
    m_pOption->FillCoolingRecord(record);
    m_pChart->FillCoolingRecord(record);
    return record;
}

bool formQLC31Functions_Cooling_Config::IsConfigModified() const
{
    // Nothing shown is the cooler's yet: nothing of the user's to lose.
    if (!HasStoredRecords()) {
        return false;
    }
    const structQlc31CoolingConfig record = BuildRecord();
    // A changed form alone counts: with form 0 stored and the curve shown, the page is modified
    // even if no point was moved.
    if (StoredForm() != record.bySpeedForm) {
        return true;
    }
    // Only the values of the shown form are compared; edits made under the other form do not count
    // until that form is shown.
    if (record.bySpeedForm == 0) {
        return record.byTemperatureRef != m_savedFixed.byTemperatureRef
            || record.wFixedFanRpm != m_savedFixed.wFixedFanRpm;
    }
    return record.byTemperatureRef != m_savedCurve.byTemperatureRef || !sameCurve(record, m_savedCurve);
}

// Needs only the record of the shown form to be known, while IsConfigModified asks for both. True
// means the record was handed over for sending, not that the cooler accepted it.
bool formQLC31Functions_Cooling_Config::SaveConfig()
{
    CTraceScope scope("formQLC31Functions_Cooling_Config::SaveConfig");
    const structQlc31CoolingConfig record = BuildRecord();
    // Before the cooler's own records arrived the page shows only its start
    // values, which must never overwrite what the cooler holds.
    if (!(record.bySpeedForm == 0 ? m_bFixedKnown : m_bCurveKnown)) {
        WriteTraceLog("formQLC31Functions_Cooling_Config::SaveConfig: mode %d form %d not read yet", m_index + 1,
            record.bySpeedForm);
        return false;
    }
    CQlc31DataSendCenter::qlc31_set_cooling_config(record);
    // The form is stored because applyStoredForm selects it again after each record that arrives.
    CIniAccess::SetValue(("coolingMode" + std::to_string(m_index)), std::to_string(record.bySpeedForm));
    if (record.bySpeedForm == 0) {
        // Only the values this form uses are copied, so the other fields stay as last received.
        m_savedFixed.byTemperatureRef = record.byTemperatureRef;
        m_savedFixed.wFixedFanRpm = record.wFixedFanRpm;
    } else {
        m_savedCurve.byTemperatureRef = record.byTemperatureRef;
        m_savedCurve.arrCurve = record.arrCurve;
    }
    return true;
}

void formQLC31Functions_Cooling_Config::DiscardConfig()
{
    // The chart takes both records because each updates only its own part, the fixed speed or the
    // curve. The option row gets just the record of the stored form.
    m_pChart->ApplyCoolingRecord(m_savedFixed);
    m_pChart->ApplyCoolingRecord(m_savedCurve);
    const int form = StoredForm();
    m_pOption->SetCoolingForm(form);
    m_pOption->ApplyCoolingRecord(form != 0 ? m_savedCurve : m_savedFixed);
}

// Changes the shown form and stores it without sending anything. As both then agree, the form by
// itself no longer counts as a modification.
void formQLC31Functions_Cooling_Config::SetCoolingForm(int form)
{
    m_pOption->SetCoolingForm(form);
    CIniAccess::SetValue(("coolingMode" + std::to_string(m_index)), std::to_string(form));
}

// The reply reaches every page, and a page whose number does not match clears its mark, so at most
// one page is the current mode.
void formQLC31Functions_Cooling_Config::slots_get_cur_cooling_config(structQlc31GetCurCoolingConfigResponse record)
{
    m_bCurrentMode = record.byCoolingMode == m_index + 1;
}

void formQLC31Functions_Cooling_Config::slots_get_any_cooling_config(structQlc31GetAnyCoolingConfigResponse record)
{
    // Records of all modes are delivered to every page; each keeps only those with its own number.
    if (record.byCoolingMode != m_index + 1) {
        return;
    }
    if (record.bySpeedForm == 0) {
        m_savedFixed = record;
        m_bFixedKnown = true;
    } else {
        m_savedCurve = record;
        // Only a real curve record counts as the mode's curve.
        m_bCurveKnown = m_bCurveKnown || record.bySpeedForm == 1;
    }
    m_pChart->ApplyCoolingRecord(record);
    m_pOption->ApplyCoolingRecord(record);
    // Comes after the record so that the user's choice decides the form: with form 0 stored, a
    // curve record updates the curve but the page ends on the fixed form.
    applyStoredForm();
    m_pChart->ShowGuidance();
    // Has to be last, because the re-send takes its values from the widgets, which must already
    // show the record and the stored form.
    maybeResend();
}

void formQLC31Functions_Cooling_Config::applyStoredForm()
{
    if (!CIniAccess::GetValue(("coolingMode" + std::to_string(m_index))).isEmpty()) {
        m_pOption->SetCoolingForm(StoredForm());
    }
}

void formQLC31Functions_Cooling_Config::maybeResend()
{
    // Once per link set-up the cooler's current mode gets back the form the
    // user last chose for it (the curve works only while this program runs),
    // as soon as both of its stored records are known.
    if (g_bResent || !m_bCurrentMode || !HasStoredRecords()) {
        return;
    }
    // One attempt uses up the re-send for all pages until the next link set-up.
    g_bResent = true;
    WriteTraceLog("formQLC31Functions_Cooling_Config: re-sending mode %d", m_index + 1);
    SaveConfig();
}

void formQLC31Functions_Cooling_Config::slots_firmware_heart_beat(structQlc31FirmwareHeartBeatNotify notify)
{
    m_pChart->SetCurrentRpm(notify.wFanRpm);
    m_pOption->SetCurrentRpm(notify.wFanRpm);
}
