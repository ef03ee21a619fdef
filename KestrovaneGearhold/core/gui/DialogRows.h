// The upper rows the message box and the input box share: a title row (title
// label and a 25 x 25 close button), a 1-pixel separator, and a row with a
// 24 x 24 icon beside a word-wrapped, selectable text.
#pragma once

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

struct structDialogRows {
    QLabel* labelTitle = nullptr;
    QPushButton* btnClose = nullptr;
    QLabel* labelSeparator = nullptr;
    QLabel* labelImage = nullptr;
    QLabel* labelText = nullptr;
};

enum class enumDialogTitle {
    Fixed, // 200 x 25 at the left, the close button pushed to the right
    Centred, // centred over the free width
};

// Adds the rows to `root`; the text label gets the object name `textName`.
structDialogRows BuildDialogRows(QWidget* dialog, QVBoxLayout* root, enumDialogTitle title, const char* textName);
