// The three pages of the key selection dialog: basic keys (one mouse button,
// or one or two keyboard keys), media keys (one), and the stored macros (one).
// Every choosable widget carries its virtual-key code in the property "VK_CODE".
#pragma once

#include "CMyWidget.h"
#include "TYK44MacroInfo.h"

#include <QButtonGroup>

#include <vector>

class PageNavigator;
class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// Keeps mouse and keyboard choices apart: picking either kind unchecks the other through the
// toggled slots. Code that checks or unchecks a key therefore changes SelectedKeys() as well.
class formKeySelect_BasicKey : public CMyWidget {
    Q_OBJECT
public:
    explicit formKeySelect_BasicKey(QWidget* parent = nullptr);
    ~formKeySelect_BasicKey() override;
    void RetranslateUI() override;

    // Expects the keys to be unchecked beforehand, as it does not release earlier ones.
    void SetSelectedKeys(std::vector<int> codes);
    const std::vector<int>& SelectedKeys() const { return m_selected; }
    // The key carrying `code`, or nullptr.
    QAbstractButton* KeyOf(int code) const;

public slots:
    void slot_Reset();

private slots:
    void slot_KeyboardKeyToggled(bool checked);
    void slot_MouseKeyToggled(bool checked);

private:
    void BuildMouseRow(QVBoxLayout* outer);
    void BuildCommonKeys(QVBoxLayout* outer);
    void BuildAdvancedKeys(QVBoxLayout* outer);
    QCheckBox* AddKey(QGridLayout* grid, int index, int columns, const QString& name, int code, int width);
    void SetAllKeyUnselected();
    void SetAllKeyboardKeyUnselected();
    void SetAllMouseKeyUnselected();
    void SetAllKeyboardKeyEnabled();
    void SetAllUncheckedKeyboardKeyDisabled();
    void ApplyLimit();
    QList<QAbstractButton*> KeyboardKeys() const;

    // Codes in the order they were chosen, without repeats when added by the slots.
    std::vector<int> m_selected;
    // Holds the mouse radio buttons only; its exclusivity is switched off briefly to clear them
    // all.
    QButtonGroup m_mouseGroup;
    // All keys of both kinds, including the hidden ones without a code.
    QList<QAbstractButton*> m_keys;
    QLabel* label;
    QLabel* label_2;
    QLabel* label_3;
};

// Relies on one exclusive group for its single choice, so it needs neither a limit nor any
// disabling of keys.
class formKeySelect_FunctionKey : public CMyWidget {
    Q_OBJECT
public:
    explicit formKeySelect_FunctionKey(QWidget* parent = nullptr);
    ~formKeySelect_FunctionKey() override;
    void RetranslateUI() override;

    void SetSelectedKeys(std::vector<int> codes);
    const std::vector<int>& SelectedKeys() const { return m_selected; }
    // Gives nullptr when no button carries the code; the button without a code is not found by any
    // value.
    QAbstractButton* KeyOf(int code) const;
    QRadioButton* SongSpeed() const { return radioButtonSongSpeed; }

public slots:
    void slot_Reset();

private slots:
    void slot_Toggled(bool checked);

private:
    std::vector<int> m_selected;
    QButtonGroup m_group;
    QLabel* label;
    // The button without a code, kept disabled; set while the constructor walks its key table.
    QRadioButton* radioButtonSongSpeed;
};

// Unlike the other two pages, its selection holds macro ids. The list fills only when a reply
// arrives, so it is empty just after construction unless the center answers at once.
class formKeySelect_MacroKey : public CMyWidget {
    Q_OBJECT
public:
    // Used for the request offset, the page count and the row numbers, which must agree.
    static constexpr int kPageSize = 9;

    explicit formKeySelect_MacroKey(QWidget* parent = nullptr);
    ~formKeySelect_MacroKey() override;
    void RetranslateUI() override;
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;

    void SetSelectedKeys(std::vector<int> codes);
    const std::vector<int>& SelectedKeys() const { return m_selected; }
    QListWidget* List() const { return listWidgetMacro; }
    QPushButton* JumpButton() const { return btnJumpToMacroEdit; }
    QPushButton* RefreshButton() const { return btnRefresh; }
    PageNavigator* Navigator() const { return m_navigator; }

signals:
    void signal_JumpToMacroEdit();

public slots:
    // Drops the selection and the highlight but does not request the list again.
    void slot_Reset();
    void on_btnRefresh_clicked();
    void on_btnJumpToMacroEdit_clicked();
    void on_listWidgetMacro_itemClicked(QListWidgetItem* item);
    void slot_currentPageChanged(int page);
    void slot_NoticeComplete_GetTYK44MacroList(QString missionId, int total, std::vector<structTYK44MacroInfo> macros);

private:
    void RequestPage(int page);

    std::vector<int> m_selected;
    // Id that a reply must carry to be accepted; handed to the macro center with each request.
    QString m_mission;
    PageNavigator* m_navigator;
    QLabel* label;
    QPushButton* btnRefresh;
    QPushButton* btnJumpToMacroEdit;
    QListWidget* listWidgetMacro;
};
