// Interface of the cooler function pages: the function container asks a page
// whether it holds unsaved changes, then saves or discards them.
#pragma once

class QWidget;

class FormQlc31FunctionsBase {
public:
    virtual bool IsModified() { return false; }
    virtual void SaveModification() { }
    virtual void DiscardModification() { }

protected:
    ~FormQlc31FunctionsBase() = default; // never deleted through this interface
};

class QString;

// The container's prompt when the user leaves `page`: a page with changes asks
// "是否保存修改？" under the title `pageName` (Yes/No, through
// dialogMsgBox::MsgBox with `parent`); Yes saves, any other answer discards. A
// page without changes is left silently.
void PromptSaveModification(FormQlc31FunctionsBase* page, QWidget* parent, const QString& pageName);
