// Chooses which three of the eight PC-state items the cooler's screen shows;
// the order of checking is the left-to-right order on the screen.
#pragma once

#include "CMyDialog.h"
#include "Qlc31Packet.h"

#include <QList>
#include <QVector>

class QCheckBox;
class QLabel;
class QPushButton;

class dialogQLC31Functions_Screen_Param_Option : public CMyDialog {
    Q_OBJECT
public:
    static constexpr int kItemCount = 8;
    static constexpr int kMaxCount = 3;
    // x positions of the screen's three slots.
    static constexpr uint16_t kSlotX[kMaxCount] = { 10, 143, 276 };

    explicit dialogQLC31Functions_Screen_Param_Option(QWidget* parent = nullptr);
    ~dialogQLC31Functions_Screen_Param_Option() override;

    void RetranslateUI() override;
    // The panel picture's rounded corners stay as drawn, as on the other dialogs.
    void GetBackgroundMargins(int& cornerWidth, int& cornerHeight) override
    {
        cornerWidth = 10;
        cornerHeight = 10;
    }
    int ExecWithOverlay(QWidget* parent);

    QVector<structQlc31LcdShowItem> GetSelectedItems() const;
    void ResetSelection();

    QCheckBox* ItemBox(int id) const { return m_items.value(id); }
    QPushButton* OkButton() const { return pushButtonOk; }

public slots:
    void onOkClicked();
    void onCheckBoxStateChanged(int state);

private:
    QVector<QCheckBox*> m_items;
    QList<QCheckBox*> m_checked;
    QVector<QLabel*> m_labels;
    QLabel* labelTitle;
    QLabel* labelTip;
    QPushButton* pushButtonOk;
    QPushButton* pushButtonCancel;
};
