// One row of a macro list: row number, name and a menu with edit, delete and
// rename. formListItemMacroMini is the lower row of the key dialog, which hides
// the number and the menu.
#pragma once

#include "CMyWidget.h"
#include "TYK44MacroInfo.h"

class QAction;
class QLabel;
class QPushButton;

class formListItemMacro : public CMyWidget {
    Q_OBJECT
public:
    explicit formListItemMacro(QWidget* parent = nullptr);
    ~formListItemMacro() override;
    void RetranslateUI() override;

    void SetMacroInfo(int rowNumber, structTYK44MacroInfo macro);
    const structTYK44MacroInfo& Macro() const { return m_macro; }
    QLabel* IndexLabel() const { return labelIndex; }
    QLabel* NameLabel() const { return labelMacroName; }
    QPushButton* MenuButton() const { return btnMenu; }

signals:
    void signal_EditMacro(int fid);

public slots:
    void on_btnMenu_clicked();
    void OnMenuEdit();
    void OnMenuDelete();
    void OnMenuRename();

protected:
    formListItemMacro(QWidget* parent, bool compact);

private:
    structTYK44MacroInfo m_macro;
    QLabel* labelIndex;
    QLabel* labelMacroName;
    QPushButton* btnMenu;
    QAction* m_actionEdit;
    QAction* m_actionDelete;
    QAction* m_actionRename;
};

class formListItemMacroMini : public formListItemMacro {
    Q_OBJECT
public:
    explicit formListItemMacroMini(QWidget* parent = nullptr);
};
