// The online-update dialog: checks for a new version as soon as it opens,
// shows the outcome, downloads and hands over the installer on request.
// Closing it while the update is forced ends the program in order.
#pragma once

#include "CMyDialog.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class ThreadUpdateOnline;

class dialogUpdateOnline : public CMyDialog {
    Q_OBJECT
public:
    // Shows the dialog modally over parent (with an overlay) until it closes.
    static void ShowUpdateOnline(QWidget* parent);

    // settleMs and handOffWaitMs go to the worker thread (ThreadUpdateOnline).
    explicit dialogUpdateOnline(QWidget* parent = nullptr, int settleMs = 2000, int handOffWaitMs = 10000);
    ~dialogUpdateOnline() override;

    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.189981.png"; }
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 12;
        cornerHeight = 12;
    }
    void RetranslateUI() override;
    // Closing (close button, cancel, Escape) ends the program when the update is forced.
    void reject() override;

    ThreadUpdateOnline* Thread() const { return m_pThread; }
    QLabel* Description() const { return labelDescription; }
    QWidget* UpdateInfo() const { return widgetUpdateInfo; }
    QLabel* LastVersion() const { return labelLastVersion; }
    QLabel* Notes() const { return labelUpdateInfo; }
    QPushButton* UpdateButton() const { return btnUpdate; }
    QPushButton* OkButton() const { return btnOK; }
    QPushButton* CancelButton() const { return btnCancel; }

public slots:
    void on_btnClose_clicked();
    void on_btnUpdate_clicked();
    void on_btnOK_clicked();
    void slot_NoticeGetUpdateInfoComplete(bool bSuccessful, int iData);
    void slot_NoticeDownloadInstallComplete(bool bSuccessful, int iData);
    void on_btnCancel_clicked();

private:
    void BuildUpdateInfo(QVBoxLayout* outer);
    void BuildButtonRow(QVBoxLayout* outer);
    void SetDescription(const char* source, const QString& style);

    ThreadUpdateOnline* m_pThread;
    int m_language;
    int m_skin;
    bool m_startWhenFinished = false;
    const char* m_descriptionSource = nullptr; // text shown, untranslated
    QLabel* labelTitle;
    QPushButton* btnClose;
    QLabel* labelSeparator;
    QWidget* widgetUpdateInfo;
    QLabel* labelCurrentVersionTitle;
    QLabel* labelCurrentVersion;
    QLabel* labelLastVersionTitle;
    QLabel* labelLastVersion;
    QLabel* labelUpdateInfo;
    QLabel* labelDescription;
    QPushButton* btnUpdate;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
