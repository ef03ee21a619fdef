// The mouse's temperature page: shows the palm rest's mode the mouse reports
// and writes the cooling and warming levels.
#pragma once

#include "CMyWidget.h"
#include "TYK44JsonInfo.h"

#include <QButtonGroup>

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class formTYK44_DeviceShow;

class formTYK44Functions_Temperature : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Temperature(QWidget* parent);
    void RetranslateUI() override;

    // Reads 0 until the page stores something else. It is a plain int despite the member's name,
    // so the compiler checks no range.
    int Mode() const { return enum_TYK44Mouse_TemperatureModeThis; }
    formTYK44_DeviceShow* DeviceShow() const { return m_pDeviceShow; }

    QRadioButton* radioButtonTemperatureMode_Normal = nullptr;
    QRadioButton* radioButtonTemperatureMode_Cold = nullptr;
    QRadioButton* radioButtonTemperatureMode_Warm = nullptr;
    QRadioButton* cold[3] = {}; // low, middle, high
    // There is one slot more here than in cold, so index 3 is valid only for warm and a loop over
    // both arrays cannot share one bound.
    QRadioButton* warm[4] = {}; // low, middle, high, intelligent
    QPushButton* btnSave = nullptr;

public slots:
    void on_btnSave_clicked();
    void slot_NoticeComplete_set_vendor_defined(
        QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful);

private:
    void BuildModeRows(QWidget* panel, QVBoxLayout* v);
    void BuildSaveRow(QWidget* panel, QVBoxLayout* v);
    formTYK44_DeviceShow* m_pDeviceShow = nullptr;
    // Held by value, so it goes with the page's members, before the QWidget base deletes the child
    // widgets. Code that runs during those deletions must not use it.
    QButtonGroup m_modeGroup;
    int enum_TYK44Mouse_TemperatureModeThis = 0;
    QString m_strSaveMission;
    QLabel* labelFunctionName = nullptr;
    QLabel* labelTemperatureMode_Normal = nullptr;
    QLabel* labelTemperatureMode_Cold = nullptr;
    QLabel* labelTemperatureMode_Warm = nullptr;
    QLabel* labelTips = nullptr;
};
