/*
 * Lays out the title, separator and text rows at the end of the caller's layout and hands back
 * pointers to the labels and the close button. Texts, the icon and the close button's click are
 * not set up here, so the caller does that through the returned struct.
 */
#include "DialogRows.h"
#include "TextFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The widgets are children of `dialog`, which deletes them; the struct only borrows them and must
// not be used after the dialog is gone.
structDialogRows BuildDialogRows(QWidget* dialog, QVBoxLayout* root, enumDialogTitle title, const char* textName)
{
    structDialogRows rows;
    auto* titleRow = new QHBoxLayout;
    rows.labelTitle = new QLabel(dialog);
    rows.labelTitle->setObjectName("labelTitle");
    rows.btnClose = new QPushButton(dialog);
    rows.btnClose->setObjectName("btnClose");
    rows.btnClose->setFixedSize(25, 25);
    if (title == enumDialogTitle::Centred) {
        rows.labelTitle->setAlignment(Qt::AlignCenter);
        // Centred in the space left of the close button, not in the whole row: with 325 pixels and
        // no margins or spacing the label gets 300, so its middle is at 150 and not 162.
        titleRow->addWidget(rows.labelTitle, 1);
    } else {
        SizeFromText(rows.labelTitle, 200, 25);
        titleRow->addWidget(rows.labelTitle);
        titleRow->addStretch();
    }
    titleRow->addWidget(rows.btnClose);
    root->addLayout(titleRow);

    rows.labelSeparator = new QLabel(dialog);
    rows.labelSeparator->setObjectName("labelSeparator");
    rows.labelSeparator->setFixedHeight(1);
    root->addWidget(rows.labelSeparator);

    auto* textRow = new QHBoxLayout;
    rows.labelImage = new QLabel(dialog);
    rows.labelImage->setObjectName("labelImage");
    rows.labelImage->setFixedSize(24, 24);
    rows.labelText = new QLabel(dialog);
    rows.labelText->setObjectName(textName);
    rows.labelText->setWordWrap(true);
    rows.labelText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textRow->addWidget(rows.labelImage);
    // The stretch gives the text all the width beside the fixed icon, and the text wraps at that
    // width.
    textRow->addWidget(rows.labelText, 1);
    root->addLayout(textRow);
    return rows;
}
