// The macro editor: one macro's steps, 25 to a page; append steps, delete all,
// choose the trigger type and the loop interval. Every change is written at
// once; leaving compares the macro with what it was when opened and reports a
// change so the key page can offer to upload it again.
#pragma once

#include "CMyWidget.h"
#include "TYK44MacroInfo.h"

#include <vector>

// Forward declarations are enough here because the class holds these types by pointer alone; the
// source file needs the full headers.
class PageNavigator;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class formTYK44Functions_Macro_Edit : public CMyWidget {
    Q_OBJECT
public:
    // Upper limit of steps on one page: a macro with 60 steps fills three pages, of 25, 25 and 10.
    static constexpr int kPageSize = 25;

    explicit formTYK44Functions_Macro_Edit(QWidget* parent = nullptr);
    ~formTYK44Functions_Macro_Edit() override;
    // Both parameters are ignored, so the background is the same picture in every skin and
    // language.
    QString GetBackgroudImageFileName(enumSkin, enumLanguage) override { return "bg.888.png"; }
    void RetranslateUI() override;
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;

    // True when the two macros or step lists differ in what reaches the mouse
    // or the database (binding fields left out).
    static bool Changed(const structTYK44MacroInfo& a, const std::vector<structTYK44MacroStepInfo>& aSteps,
        const structTYK44MacroInfo& b, const std::vector<structTYK44MacroStepInfo>& bSteps);

    // Gives a reference to the member, so a caller that needs the old values after a later change
    // must copy them.
    const structTYK44MacroInfo& ShownMacro() const { return m_shown; }
    int StepTotal() const { return m_stepTotal; }
    PageNavigator* Navigator() const { return m_navigator; }
    QListWidget* List() const { return listWidgetMacroStep; }
    QPushButton* AddStepButton() const { return btnAddMacroStep; }
    QPushButton* BackButton() const { return btnBack; }
    QPushButton* TriggerButton() const { return btnTriggerType; }
    QPushButton* LoopButton() const { return btnIntervalTime4Loop; }
    QPushButton* ResetButton() const { return btnReset; }
    QLabel* NameLabel() const { return labelMacroName; }

signals:
    void signal_BackToMacroList();
    void signal_SetMacroInfo2Mouse(int fid);

public slots:
    void slot_EditMacro(int fid);
    void on_btnBack_clicked();
    void on_btnAddMacroStep_clicked();
    void on_btnRefresh_clicked();
    void on_btnTriggerType_clicked();
    void on_btnIntervalTime4Loop_clicked();
    void on_btnReset_clicked();
    void slot_currentPageChanged(int page);
    // The completion slots from here on take the same arguments as the macro centre's signals of
    // the same operation. The centre emits to whoever is connected, so the mission id is what ties
    // an answer to a request made by this page.
    void slot_NoticeComplete_ModifyTYK44MacroByFID(QString missionId, bool ok);
    void slot_NoticeComplete_DeleteTYK44MacroStepByFID(QString missionId, bool ok);
    // Read macro only when ok is true; on failure the centre sends the record without a row loaded
    // into it.
    void slot_NoticeComplete_GetTYK44MacroInfoByFID(QString missionId, bool ok, structTYK44MacroInfo macro);
    // total counts the macro's undeleted steps, while steps holds just the range asked for. A
    // negative total means that reading failed, not that the macro is empty.
    void slot_NoticeComplete_GetTYK44MacroStepList(
        QString missionId, int total, std::vector<structTYK44MacroStepInfo> steps);
    void slot_NoticeComplete_AddTYK44MacroStepAppend(QString missionId, bool ok);
    void slot_NoticeComplete_ModifyTYK44MacroStepDurationTimeByFMacroID(QString missionId, bool ok);
    void slot_NoticeComplete_ModifyTYK44MacroStepIntervalTimeByFMacroID(QString missionId, bool ok);
    void slot_NoticeComplete_ModifyTYK44MacroStepByFID(QString missionId, bool ok);
    void slot_NoticeComplete_DeleteTYK44MacroStepByFMacroID(QString missionId, bool ok);

private:
    void BuildBottomRow(QVBoxLayout* outer);
    void ConnectMacroCenter();
    void ShowMacro();
    void RequestStepPage(int page);

    structTYK44MacroInfo m_shown;
    structTYK44MacroInfo m_entry;
    std::vector<structTYK44MacroStepInfo> m_entrySteps;
    structTYK44MacroInfo m_exit;
    std::vector<structTYK44MacroStepInfo> m_exitSteps;
    // Both flags start false, because a default structTYK44MacroInfo and an empty step list look
    // like real values and can't show by themselves that nothing was loaded.
    bool m_entryValid = false;
    bool m_exitValid = false;
    int m_stepTotal = 0;
    // Mission ids kept apart by purpose. Reads of the macro share one completion slot and reads of
    // steps share another, so the id has to tell the answers apart.
    QString m_idDisplay, m_idEntry, m_idExit, m_idStepPage, m_idEntrySteps, m_idExitSteps, m_idModify, m_idAppend,
        m_idDeleteAll;
    // The widget pointers from here on have no initialiser, so they are indeterminate until the
    // constructor assigns them; the accessors above rely on that.
    PageNavigator* m_navigator;
    QLabel* labelMacroTitle;
    QLabel* labelMacroName;
    QPushButton* btnAddMacroStep;
    QPushButton* btnRefresh;
    QPushButton* btnReset;
    QLabel* labelIndex;
    QLabel* labelKeys;
    QLabel* labelDurationTime;
    QLabel* labelIntervalTime;
    QLabel* labelOperate;
    QListWidget* listWidgetMacroStep;
    QPushButton* btnBack;
    QPushButton* btnIntervalTime4Loop;
    QPushButton* btnTriggerType;
    QPushButton* btnSave;
};
