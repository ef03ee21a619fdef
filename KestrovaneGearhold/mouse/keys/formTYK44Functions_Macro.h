// The mouse's macro pages: the macro list (eight to a page, newest first, with
// add, edit, delete and rename) and the macro editor, in one stack.
#pragma once

#include "CMyWidget.h"
#include "TYK44MacroInfo.h"

#include <vector>

class PageNavigator;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class formTYK44Functions_Macro_Edit;

class formTYK44Functions_Macro_List : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Macro_List(QWidget* parent = nullptr);
    ~formTYK44Functions_Macro_List() override;
    void RetranslateUI() override;
    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;

    static constexpr int kPageSize = 8;
    PageNavigator* Navigator() const { return m_navigator; }
    QListWidget* List() const { return listWidgetMacro; }
    QPushButton* AddButton() const { return btnAddMacro; }
    QPushButton* RefreshButton() const { return btnRefresh; }
    // Where the device view goes (the mouse root form puts it there).
    QVBoxLayout* DeviceShowLayout() const { return vlDeviceShow; }

signals:
    void signal_EditMacro(int fid);

public slots:
    void slot_currentPageChanged(int page);
    void on_btnAddMacro_clicked();
    void on_btnRefresh_clicked();
    void slot_NoticeComplete_AddTYK44Macro(QString missionId, bool ok);
    void slot_NoticeComplete_DeleteTYK44MacroByFID(QString missionId, bool ok);
    void slot_NoticeComplete_ModifyTYK44MacroByFID(QString missionId, bool ok);
    void slot_NoticeComplete_GetTYK44MacroList(QString missionId, int total, std::vector<structTYK44MacroInfo> macros);

private:
    void RequestPage(int page);
    void Reloaded(bool ok, const char* failure);

    QString m_listMission;
    int m_requestedPage = 1;
    bool m_built = false;
    bool m_skinApplied = false; // the first skin comes at polish, before any row
    PageNavigator* m_navigator;
    QLabel* labelFunctionName;
    QPushButton* btnAddMacro;
    QPushButton* btnRefresh;
    QWidget* widgetMacroList;
    QListWidget* listWidgetMacro;
    QLabel* labelTips;
    QVBoxLayout* vlDeviceShow;
};

class formTYK44Functions_Macro : public CMyWidget {
    Q_OBJECT
public:
    explicit formTYK44Functions_Macro(QWidget* parent = nullptr);
    ~formTYK44Functions_Macro() override;
    void RetranslateUI() override { }

    QStackedWidget* Stack() const { return stackedWidgetMacro; }
    formTYK44Functions_Macro_List* ListPage() const { return m_list; }
    // The step editor, built on first use (the list opens without it).
    formTYK44Functions_Macro_Edit* EditPage();

signals:
    void signal_SetMacroInfo2Mouse(int fid);

public slots:
    void slot_EditMacro(int fid);
    void slot_BackToMacroList();

private:
    QStackedWidget* stackedWidgetMacro;
    formTYK44Functions_Macro_List* m_list;
    formTYK44Functions_Macro_Edit* m_edit = nullptr;
};
