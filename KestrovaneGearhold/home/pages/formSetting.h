// The program's settings page: language, skin, start with the desktop session,
// what the close button does, export of this run's logs, the version and the
// online update. Every change is applied and stored at once.
#pragma once

#include "CMyWidget.h"
#include "DoEverythingCenter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class formSetting : public CMyWidget {
    Q_OBJECT
public:
    explicit formSetting(QWidget* parent = nullptr);
    ~formSetting() override;

    void RetranslateUI() override;

    QComboBox* LanguageBox() const { return comboBoxLanguage; }
    QComboBox* SkinBox() const { return comboBoxSkin; }
    QCheckBox* LaunchBox() const { return checkBoxLaunchWithWindows; }
    QRadioButton* MinWindowButton() const { return radioButtonMinWindow; }
    QRadioButton* ExitButton() const { return radioButtonExit; }
    QPushButton* ExportButton() const { return btnExportLog; }
    QPushButton* CheckNewVersionButton() const { return btnCheckNewVersion; }
    QLabel* VersionLabel() const { return labelSoftwareVersionNo; }
    QString ExportMission() const { return m_exportMission; }

    // Proposed archive of a log export made at `when` in `folder`, named in
    // the interface's language.
    static QString ProposedLogArchive(const QString& folder, const QDateTime& when);
    // The trace-log files of this run in the log folder (their names carry the pid).
    static QStringList LogFilesOfThisRun(const QString& logDir, qint64 pid);

public slots:
    void on_comboBoxLanguage_currentIndexChanged(int index);
    void on_comboBoxTemperatureUnit_currentIndexChanged(int index);
    void on_btnExportLog_clicked();
    void on_btnCheckNewVersion_clicked();
    void on_checkBoxLaunchWithWindows_stateChanged(int state);
    void on_radioButtonMinWindow_clicked();
    void on_radioButtonExit_clicked();
    void slot_NoticeComplete_Compress(QString missionId, enumCompressResult result);
    void on_comboBoxSkin_currentIndexChanged(int index);

private:
    void BuildChoiceGrid(QVBoxLayout* outer);
    void BuildLogAndVersionRows(QVBoxLayout* outer);
    // Controls show the stored choices; filling and selecting them stores nothing.
    void ShowStoredChoices();
    void ApplyTexts();
    void ApplyAutoRun(bool on);

    bool m_filling = true; // the constructor fills and selects the controls
    QString m_exportMission;
    QLabel* labelTitle;
    QLabel* labelSeparator1;
    QLabel* labelLanguageTitle;
    QComboBox* comboBoxLanguage;
    QLabel* labelSkinTitle;
    QComboBox* comboBoxSkin;
    QLabel* labelTempratureTitle;
    QComboBox* comboBoxTemperatureUnit;
    QLabel* labelLaunchWithWindowsTitle;
    QCheckBox* checkBoxLaunchWithWindows;
    QLabel* label_3;
    QRadioButton* radioButtonMinWindow;
    QRadioButton* radioButtonExit;
    QLabel* labelSeparator2;
    QLabel* labelExportLogTitle;
    QLabel* labelExportLogTip;
    QPushButton* btnExportLog;
    QLabel* labelSeparator3;
    QLabel* label_4;
    QLabel* labelSoftwareVersionNo;
    QPushButton* btnCheckNewVersion;
};
