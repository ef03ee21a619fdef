/*
 * Shows how three chosen items would be arranged on the cooler's screen, using fixed sample values
 * and no live readings. The constructor builds a box of the screen's size with a status line above
 * three slots and fills the slots with a starting set. SetItems() then replaces the slot texts by
 * looking up each item's id in kSamples. m_units and m_values are parallel lists indexed by slot,
 * left to right.
 */
#include "dialogQLC31Functions_Screen_Param_Preview.h"

#include "CoolerPagesCommon.h"

#include "ModalSeam.h"
#include "TextFit.h"
#include "TraceLog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct ItemSample {
    const char* unit;
    const char* value;
};
// Indexed by item id, in the same order as the check boxes of the option dialog; a new item needs
// its entry at the matching position.
const ItemSample kSamples[] = { { "CPU/℃", "100" }, { "GPU/℃", "100" }, { "CPU/%", "100" }, { "GPU/%", "100" },
    { "RPM", "1600" }, { "DSK/%", "100" }, { "RAM/%", "100" }, { "PM", "10:08" } };
} // namespace

dialogQLC31Functions_Screen_Param_Preview::dialogQLC31Functions_Screen_Param_Preview(QWidget* parent)
    : CMyDialog(parent)
{
    CTraceScope scope(
        "dialogQLC31Functions_Screen_Param_Preview::dialogQLC31Functions_Screen_Param_Preview", CTraceScope::Lifetime);
    auto* column = CoolerPages::BuildTitledDialog(
        this, "dialogQLC31Functions_Screen_Param_Preview", 480, 300, 24, 14, labelTitle);
    widgetScreenBox = new QWidget(this);
    widgetScreenBox->setObjectName("widgetScreenBox");
    // The same 428 x 142 as the screen image, so the box stands for the panel at one pixel to one.
    widgetScreenBox->setFixedSize(428, 142);
    auto* box = new QVBoxLayout(widgetScreenBox);
    box->setContentsMargins(8, 8, 8, 8);
    widgetScreenPreview = new QWidget(widgetScreenBox);
    widgetScreenPreview->setObjectName("widgetScreenPreview");
    box->addWidget(widgetScreenPreview);
    auto* screen = new QGridLayout(widgetScreenPreview);
    screen->setContentsMargins(12, 6, 12, 8);
    labelConnType = new QLabel(widgetScreenPreview);
    labelConnType->setObjectName("labelConnType");
    labelConnType->setFixedSize(16, 16);
    labelFanLv = new QLabel(widgetScreenPreview);
    labelFanLv->setObjectName("labelFanLv");
    labelFanLvValue = new QLabel(widgetScreenPreview);
    labelFanLvValue->setObjectName("labelFanLvValue");
    auto* top = new QHBoxLayout;
    top->addWidget(labelConnType);
    top->addStretch(1);
    top->addWidget(labelFanLv);
    top->addWidget(labelFanLvValue);
    // Spans all three columns, so the status line does not widen a single slot.
    screen->addLayout(top, 0, 0, 1, 3);
    for (int slot = 0; slot < 3; ++slot) {
        auto* unit = new QLabel(widgetScreenPreview);
        unit->setObjectName(QString("labelDevInfo%1").arg(slot + 1));
        unit->setAlignment(Qt::AlignCenter);
        auto* value = new QLabel(widgetScreenPreview);
        value->setObjectName(QString("labelDevValue%1").arg(slot + 1));
        value->setAlignment(Qt::AlignCenter);
        // The value sits in row 1 and its unit below it in row 2, although the unit label is
        // created first.
        screen->addWidget(value, 1, slot);
        screen->addWidget(unit, 2, slot);
        m_units.append(unit);
        m_values.append(value);
    }
    // The form's own sample layout.
    const int start[] = { 4, 0, 7 };
    // Until SetItems() is called the slots read 1600 RPM, 100 CPU/℃ and 10:08 PM, from ids 4, 0
    // and 7.
    for (int slot = 0; slot < 3; ++slot) {
        m_units[slot]->setText(kSamples[start[slot]].unit);
        m_values[slot]->setText(kSamples[start[slot]].value);
    }
    column->addWidget(widgetScreenBox, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    pushButtonCancel = new QPushButton(this);
    pushButtonCancel->setObjectName("pushButtonCancel");
    pushButtonOk = new QPushButton(this);
    pushButtonOk->setObjectName("pushButtonOk");
    for (QPushButton* button : { pushButtonCancel, pushButtonOk }) {
        SizeFromText(button, 120, 36);
        // Keeps the buttons out of the Tab order and stops a click from moving the keyboard focus
        // to them.
        button->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addWidget(pushButtonCancel);
    buttons->addStretch(1);
    buttons->addWidget(pushButtonOk);
    column->addLayout(buttons);
    RetranslateUI();
    connect(pushButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

dialogQLC31Functions_Screen_Param_Preview::~dialogQLC31Functions_Screen_Param_Preview()
{
    CTraceScope scope(
        "dialogQLC31Functions_Screen_Param_Preview::~dialogQLC31Functions_Screen_Param_Preview", CTraceScope::Lifetime);
}

// Leaves the slot labels alone, so a language change keeps the items last set by SetItems(). The
// fan texts are plain literals and stay the same in every language.
void dialogQLC31Functions_Screen_Param_Preview::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    labelTitle->setText(tr("效果预览"));
    labelFanLv->setText("FAN LV");
    labelFanLvValue->setText("1");
    pushButtonOk->setText(tr("确定"));
    pushButtonCancel->setText(tr("取消"));
}

int dialogQLC31Functions_Screen_Param_Preview::ExecWithOverlay(QWidget* parent)
{
    return CModalSeam::ExecWithOverlay(this, parent);
}

void dialogQLC31Functions_Screen_Param_Preview::SetItems(const QVector<structQlc31LcdShowItem>& items)
{
    // An item's place in the list decides its slot; its x position is not looked at. Items after
    // the third are ignored, and with two items the third slot keeps its earlier text.
    for (int slot = 0; slot < items.size() && slot < 3; ++slot) {
        const int id = items[slot].byItemId;
        // The bound is the number of entries in kSamples and must grow with it. An unknown id
        // leaves its slot's old text in place, and later items do not move up: in the ids 1, 9, 3,
        // item 3 still goes to the third slot.
        if (id < 0 || id >= 8) {
            continue;
        }
        m_units[slot]->setText(kSamples[id].unit);
        m_values[slot]->setText(kSamples[id].value);
    }
}
