// Offers the ten official screensaver pictures.
#pragma once

#include "CMyDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class dialogQLC31Functions_Screen_Official_Img : public CMyDialog {
    Q_OBJECT
public:
    explicit dialogQLC31Functions_Screen_Official_Img(QWidget* parent = nullptr);
    ~dialogQLC31Functions_Screen_Official_Img() override;

    void RetranslateUI() override;
    // The panel picture's rounded corners stay as drawn, as on the other dialogs.
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 10;
        cornerHeight = 10;
    }
    int ExecWithOverlay(QWidget* parent);
    // Reads the combo box at the time of the call. Cancelling does not restore an earlier choice,
    // so the dialog's result decides whether the path was confirmed.
    QString GetSelectedImagePath() const;

    QComboBox* ImageList() const { return comboBoxImgList; }
    QLabel* ImageLabel() const { return labelImgShow; }
    QPushButton* OkButton() const { return pushButtonOk; }

public slots:
    // Takes no argument although the connected signal carries the text, which Qt permits; the path
    // comes from the current entry's data.
    void ShowSelectedImage();

private:
    // Translates at each call, so the names follow the current language.
    static QStringList imageNames();

    QLabel* labelTitle;
    QWidget* widgetScreenPreview;
    QLabel* labelImgShow;
    QLabel* labelImgList;
    QComboBox* comboBoxImgList;
    QPushButton* pushButtonOk;
    QPushButton* pushButtonCancel;
};
