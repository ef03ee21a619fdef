/*
 * Settles a page's unsaved changes before the user moves on; a null page is treated like an
 * unmodified one, and the saving itself is left to the page.
 */
#include "FormQlc31FunctionsBase.h"

#include "dialogMsgBox.h"

#include <QCoreApplication>

void PromptSaveModification(FormQlc31FunctionsBase* page, QWidget* parent, const QString& pageName)
{
    if (!page || !page->IsModified()) {
        return;
    }
    const int answer = dialogMsgBox::MsgBox(parent,
        QCoreApplication::translate("FormQlc31FunctionsBase", "是否保存修改？"), pageName, 1, 4, QString(), -100, 0, 0);
    if (answer == enumMsgBoxButton_Yes) {
        page->SaveModification();
    } else {
        page->DiscardModification();
    }
}
