// The mouse's performance page (report rate, DPI stages, debounce, lift-off)
// and its advanced options dialog (angle snapping, motion sync, jitter control,
// sleep time).
#pragma once

#include "CMyDialog.h"
#include "CMyWidget.h"
#include "TYK44JsonInfo.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QVBoxLayout;
class formTYK44_DeviceShow;

// A default-constructed record has bPending false and zeros elsewhere. Zero can also be a real
// choice (an unticked box, for example), so test bPending before using the other fields; the
// values alone cannot tell "switched off" from "nothing chosen".
struct structTYK44AdvanceOptionInfo {
    uint8_t byteLineCorrection = 0;
    uint8_t byteMoveSynchronization = 0;
    uint8_t byteJitterControl = 0;
    // Sixteen bits hold 0 to 65535 seconds; a larger value would wrap on assignment.
    uint16_t quint16SleepSeconds = 0;
    bool bPending = false; // the record holds options to send
};

class dialogTYK44Functions_Performance_AdvanceOption : public CMyDialog {
    Q_OBJECT
public:
    // Runs the dialog over the parent. The result is pending only when the
    // mouse's options were read and the user confirmed them.
    static structTYK44AdvanceOptionInfo ShowAdvanceOption(QWidget* parent);

    explicit dialogTYK44Functions_Performance_AdvanceOption(QWidget* parent);
    // Both parameters are unnamed because one picture serves every skin and language.
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override
    {
        return "bg.dialogTYK44Functions_Performance_AdvanceOption.Clean.png";
    }
    void RetranslateUI() override;
    bool OptionsRead() const { return m_bRead; }
    structTYK44AdvanceOptionInfo Result() const;

    QComboBox* comboBoxSleep = nullptr;
    QCheckBox* checkBoxLineCorrection = nullptr;
    QCheckBox* checkBoxMoveSynchronization = nullptr;
    QCheckBox* checkBoxJitterControl = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void on_btnClose_clicked();
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

private:
    void FillSleep();
    QLabel* labelTitle = nullptr;
    QLabel* labelSleep = nullptr;
    QLabel* labelLineCorrection = nullptr;
    QLabel* labelMoveSynchronization = nullptr;
    QLabel* labelJitterControl = nullptr;
    QString m_strReadMission;
    // Starts false, so until a read sets it OptionsRead() tells the caller that the widgets do not
    // yet show the mouse's own settings.
    bool m_bRead = false;
};

class formTYK44Functions_Performance : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Performance(QWidget* parent);
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;
    void RetranslateUI() override;

    QComboBox* comboBoxRateOfReturn = nullptr;
    // The empty braces set the four pointers to null until the buttons are built. An index into
    // the array must stay within 0 to 3.
    QRadioButton* radioButtonDPI[4] = {};
    QSlider* hSliderDPI = nullptr;
    QPushButton* btnDPISubtract = nullptr;
    QPushButton* btnDPIAdd = nullptr;
    QComboBox* comboBoxButtonStabilizationDelay = nullptr;
    QComboBox* comboBoxLODResponseHeight = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnAdvanceOption = nullptr;
    formTYK44_DeviceShow* DeviceShow() const { return m_pDeviceShow; }
    // Returns a reference to the page's own record, so it follows later changes and is valid only
    // while the page lives. Copy it to keep a snapshot.
    const structTYK44AdvanceOptionInfo& AdvanceOption() const { return m_structAdvanceOption; }

public slots:
    void on_btnRefresh_clicked();
    void on_btnSave_clicked();
    void on_btnAdvanceOption_clicked();
    // QSlider emits valueChanged for setValue() as well as for dragging, so once connected this
    // also runs when code moves the slider.
    void on_hSliderDPI_valueChanged(int value);
    // QRadioButton::clicked carries a bool, not a stage, so the connection has to supply the stage
    // number itself.
    void on_radioButtonDPI_clicked(int stage);
    void on_btnDPISubtract_clicked();
    void on_btnDPIAdd_clicked();
    void slot_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info);
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

private:
    void BuildHeadAndRate(QWidget* panel, QVBoxLayout* v);
    void BuildDpiRows(QWidget* panel, QVBoxLayout* v);
    void BuildOptionRowsAndButtons(QWidget* panel, QVBoxLayout* v);
    void ConnectSignals();
    void ApplyTexts();
    void FillRate(int count);
    void FillDebounce();
    void FillLiftOff();
    void SetStage(int stage, int dpi);

    formTYK44_DeviceShow* m_pDeviceShow = nullptr;
    // Its bPending starts false, so a fresh page has no advanced options waiting to be sent.
    structTYK44AdvanceOptionInfo m_structAdvanceOption;
    uint8_t m_byteLiftOff = 0;
    uint8_t m_byteDebounce = 8;
    // Combo box indexes start at 0, so -1 cannot be mistaken for the first rate; it means that no
    // rate is known yet.
    int m_iRateIndex = -1; // last rate the mouse reported
    QString m_strSaveMission; // the DPI write that ends a save
    QLabel* labelFunctionName = nullptr;
    QLabel* labelRateOfReturn = nullptr;
    QLabel* labelDPI = nullptr;
    QLabel* labelDPIMin = nullptr;
    QLabel* labelDPIMax = nullptr;
    QLabel* labelButtonStabilizationDelay = nullptr;
    QLabel* labelLODResponseHeight = nullptr;
};
