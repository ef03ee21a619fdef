// Configuration page of one cooling mode: the chart on the left, the options
// on the right, and the mode's two stored configurations (fixed speed and
// curve) as last received from the cooler or last sent to it.
#pragma once

#include "CMyWidget.h"
#include "Qlc31Replies.h"

class formQLC31Functions_Cooling_Config_Chart;
class formQLC31Functions_Cooling_Config_Option;

class formQLC31Functions_Cooling_Config : public CMyWidget {
    Q_OBJECT
public:
    formQLC31Functions_Cooling_Config(QWidget* parent, int index);
    ~formQLC31Functions_Cooling_Config() override;

    void RetranslateUI() override;

    int Index() const { return m_index; }
    // The record the widgets show (mode number, form, reference, speeds).
    structQlc31CoolingConfig BuildRecord() const;
    bool IsConfigModified() const;
    // Sends the shown configuration; false (nothing sent) until the cooler's
    // stored record of the shown form has arrived.
    bool SaveConfig();
    void DiscardConfig();
    void SetCoolingForm(int form);
    // Form key of the main ini file ("coolingMode<index>"), 0 when absent.
    int StoredForm() const;

    const structQlc31CoolingConfig& SavedFixed() const { return m_savedFixed; }
    const structQlc31CoolingConfig& SavedCurve() const { return m_savedCurve; }
    bool HasStoredRecords() const { return m_bFixedKnown && m_bCurveKnown; }
    formQLC31Functions_Cooling_Config_Chart* ChartPage() const { return m_pChart; }
    formQLC31Functions_Cooling_Config_Option* OptionRow() const { return m_pOption; }

    // The process-wide flag of the once-per-link re-send (cleared at every
    // link set-up; set once the current mode was re-sent or reset).
    static void SetResent(bool resent);
    static bool Resent();

public slots:
    void slots_get_any_cooling_config(structQlc31GetAnyCoolingConfigResponse record);
    void slots_firmware_heart_beat(structQlc31FirmwareHeartBeatNotify notify);
    void slots_get_cur_cooling_config(structQlc31GetCurCoolingConfigResponse record);

private slots:
    void slotGetInitConfig();

private:
    void applyStoredForm();
    void maybeResend();

    const int m_index;
    formQLC31Functions_Cooling_Config_Chart* m_pChart;
    formQLC31Functions_Cooling_Config_Option* m_pOption;
    structQlc31CoolingConfig m_savedFixed;
    structQlc31CoolingConfig m_savedCurve;
    bool m_bFixedKnown = false;
    bool m_bCurveKnown = false;
    bool m_bCurrentMode = false;
};
