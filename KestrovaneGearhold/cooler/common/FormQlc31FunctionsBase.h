// Interface of the cooler function pages: the function container asks a page
// whether it holds unsaved changes, then saves or discards them; the wiring asks
// at a removal whether a save of the user's was cut.
#pragma once

class QWidget;

class FormQlc31FunctionsBase {
public:
    virtual bool IsModified() { return false; }
    virtual void SaveModification() { }
    virtual void DiscardModification() { }
    // The link went: a save of the user's still waiting for the cooler's
    // answer is forgotten (no answer will come); true when there was one.
    virtual bool ForgetCutSave() { return false; }

protected:
    ~FormQlc31FunctionsBase() = default; // never deleted through this interface
};

class QString;

// The container's prompt when the user leaves `page`: a page with changes asks
// "是否保存修改？" under the title `pageName` (Yes/No, through
// dialogMsgBox::MsgBox with `parent`); Yes saves, any other answer discards. A
// page without changes is left silently.
void PromptSaveModification(FormQlc31FunctionsBase* page, QWidget* parent, const QString& pageName);
