// The mouse's key page: what each of the six buttons does, changed through the
// key selection dialog, restored one by one or all at once; and the binding of
// stored macros to buttons with their upload into the mouse's macro slots.
#pragma once

#include "CMyWidget.h"
#include "TYK44JsonInfo.h"
#include "TYK44KeyMap.h"
#include "TYK44MacroInfo.h"

#include <QSet>

#include <array>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

class formTYK44Functions_Key : public CMyWidget {
    Q_OBJECT
public:
    // refreshDelayMs: the second key-map read after a change.
    explicit formTYK44Functions_Key(QWidget* parent = nullptr, int refreshDelayMs = 1000);
    ~formTYK44Functions_Key() override;
    void RetranslateUI() override;

    static constexpr int kKeyShowMode = 3; // the device view's key-page mode

    // Button b: 0 left, 1 right, 2 middle, 3 back, 4 forward, 5 DPI (key index b + 1).
    const TYK44KeyAssignment& Assignment(int b) const { return m_assign[b]; }
    int KeyKind(int b) const { return m_kind[b]; }
    const std::vector<int>& KeyCodes(int b) const { return m_codes[b]; }
    QPushButton* ModifyButton(int b) const { return m_modify[b]; }
    QPushButton* RestoreButton(int b) const { return m_restore[b]; }
    QPushButton* RefreshButton() const { return btnRefresh; }
    QVBoxLayout* DeviceShowLayout() const { return vlDeviceShow; }
    // The mouse's macro slot of a button: fixed, so a failed upload of one
    // button never moves another button's macro.
    static int MacroSlotOf(int b) { return b - 1; }
    // The ini keys of a button's binding ("" for the left button).
    static std::string BindingKey(int b);
    static std::string BackupKey(int b);

    void RefreshKeyMapDelayed();
    int CountLeftClickKeys() const;
    void UploadBoundMacros();

    // Not a slot: it is connected by hand, so the automatic slot naming finds nothing to warn about.
    void on_btnReset_clicked(int showMode);

signals:
    void signal_SwitchToTYK44FunctionPage(int page);

public slots:
    void on_btnModifyMappingKey_MouseButtonLeft_clicked();
    void on_btnModifyMappingKey_MouseButtonRight_clicked();
    void on_btnModifyMappingKey_MouseButtonMiddle_clicked();
    void on_btnModifyMappingKey_MouseButtonMoveBack_clicked();
    void on_btnModifyMappingKey_MouseButtonMoveForward_clicked();
    void on_btnModifyMappingKey_MouseButtonDPI_clicked();
    void on_btnRestoreToDefault_MouseButtonLeft_clicked();
    void on_btnRestoreToDefault_MouseButtonRight_clicked();
    void on_btnRestoreToDefault_MouseButtonMiddle_clicked();
    void on_btnRestoreToDefault_MouseButtonMoveBack_clicked();
    void on_btnRestoreToDefault_MouseButtonMoveForward_clicked();
    void on_btnRestoreToDefault_MouseButtonDPI_clicked();
    void on_btnRefresh_clicked();
    void slot_NoticeComplete_set_vendor_defined(QString missionId, struct_set_vendor_defined_JsonInfo info, bool ok);
    void slot_NoticeComplete_set_macro(QString missionId, bool ok);
    void slot_SetMacroInfo2Mouse(int fid);
    void slot_NoticeComplete_GetTYK44MacroInfoByFID(QString missionId, bool ok, structTYK44MacroInfo macro);
    void slot_NoticeComplete_GetTYK44MacroStepList(
        QString missionId, int total, std::vector<structTYK44MacroStepInfo> steps);
    void slot_NoticeComplete_ModifyTYK44MacroByFID(QString missionId, bool ok);

private:
    struct structBound {
        int button = 0;
        int macroId = 0;
        int position = 0;
    };
    // One button's upload: its chunks, then its key-map entry, then the
    // binding once a key-map read shows the entry.
    struct structUpload {
        bool active = false;
        int macroId = 0;
        QSet<QString> chunkMissions;
        bool chunkFailed = false;
        QString keyMapMission;
        bool written = false; // the key-map write is done, answered or not
        QString readBackMission;
        int readBacks = 0; // reads sent to see the entry
        TYK44KeyAssignment entry {};
    };

    void Modify(int b);
    void Restore(int b);
    void SendWrite(int b, const TYK44KeyAssignment& a);
    void SendRead();
    QString LabelOf(const std::vector<int>& codes) const;
    void DecodeButton(int b, const TYK44KeyAssignment& a, const QString& skinDir);
    void CollectMacroBoundKeys();
    void BindMacro(int b, int macroId);
    void UploadFailed(int b, const QString& text);
    void ReadBack(int b);
    void CheckReadBack(
        const QString& missionId, const std::vector<std::array<TYK44KeyAssignment, CTYK44KeyMap::kButtonCount>>& maps);
    void CommitBinding(int b);
    QString TitleText(int b) const;

    const int m_refreshDelayMs;
    std::array<TYK44KeyAssignment, 6> m_assign;
    std::array<int, 6> m_kind {};
    std::array<std::vector<int>, 6> m_codes;
    std::array<structTYK44MacroInfo, 6> m_macro;
    std::array<QString, 6> m_recordMission, m_stepMission, m_nameMission;
    std::array<int, 6> m_pendingBind {}; // macro id bound but not yet uploaded, 0 none
    std::array<structUpload, 6> m_upload;
    std::vector<structBound> m_bound;
    int m_slotCounter = 0;

    std::array<QLabel*, 6> m_title {};
    std::array<QPushButton*, 6> m_modify {};
    std::array<QPushButton*, 6> m_restore {};
    QLabel* labelFunctionName;
    QPushButton* btnRefresh;
    QLabel* labelSeparator;
    QVBoxLayout* vlDeviceShow;
    QPushButton* btnSave;
};
