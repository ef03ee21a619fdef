/*
 * Lets the user tick three screen items out of eight and turns them into positioned entries for
 * the cooler's screen. An item's id is its row in the grid and its index in m_items. Ticks reach
 * onCheckBoxStateChanged(), which keeps m_checked in the order of ticking and drops the oldest
 * beyond three. GetSelectedItems() reads that order to assign the slots, so m_checked must be
 * changed through the check boxes and not directly.
 */
#include "dialogQLC31Functions_Screen_Param_Option.h"

#include "CoolerPagesCommon.h"
#include "ModalSeam.h"
#include "TextFit.h"
#include "TraceLog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Before C++17 a static constexpr array that is indexed at run time, as in GetSelectedItems(),
// needs this definition outside the class, or linking fails.
constexpr uint16_t dialogQLC31Functions_Screen_Param_Option::kSlotX[];

namespace {
// Indexed by item id, so the order must match the texts in RetranslateUI().
const char* const kBoxNames[dialogQLC31Functions_Screen_Param_Option::kItemCount]
    = { "checkBoxCpuTemperature", "checkBoxGpuTemperature", "checkBoxCpuUsage", "checkBoxGpuUsage", "checkBoxFanRpm",
          "checkBoxDiskUsage", "checkBoxRamUsage", "checkBoxMinuteTime" };
// The order matters as well as the choice: ticked in turn, item 0 lands at x 10, item 1 at 143 and
// item 7 at 276.
const int kDefaultItems[] = { 0, 1, 7 };
} // namespace

dialogQLC31Functions_Screen_Param_Option::dialogQLC31Functions_Screen_Param_Option(QWidget* parent)
    : CMyDialog(parent)
{
    CTraceScope scope(
        "dialogQLC31Functions_Screen_Param_Option::dialogQLC31Functions_Screen_Param_Option", CTraceScope::Lifetime);
    auto* column = CoolerPages::BuildTitledDialog(
        this, "dialogQLC31Functions_Screen_Param_Option", 330, 447, 24, 12, labelTitle);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(14);
    for (int id = 0; id < kItemCount; ++id) {
        auto* label = new QLabel(this);
        SizeFromText(label, 0, 20);
        auto* box = new QCheckBox(this);
        box->setObjectName(kBoxNames[id]);
        box->setFixedHeight(20);
        box->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(label, id, 0);
        grid->addWidget(box, id, 1, Qt::AlignRight);
        m_labels.append(label);
        m_items.append(box);
    }
    column->addLayout(grid);
    labelTip = new QLabel(this);
    labelTip->setObjectName("labelTip");
    column->addWidget(labelTip);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    pushButtonCancel = new QPushButton(this);
    pushButtonCancel->setObjectName("pushButtonCancel");
    pushButtonOk = new QPushButton(this);
    pushButtonOk->setObjectName("pushButtonOk");
    for (QPushButton* button : { pushButtonCancel, pushButtonOk }) {
        SizeFromText(button, 120, 36);
        button->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addWidget(pushButtonCancel);
    buttons->addStretch(1);
    buttons->addWidget(pushButtonOk);
    column->addLayout(buttons);
    RetranslateUI();

    connect(pushButtonOk, &QPushButton::clicked, this, &dialogQLC31Functions_Screen_Param_Option::onOkClicked);
    connect(pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The defaults are ticked after this connection, because the slot is what puts them into
    // m_checked. Ticked earlier, the boxes would look checked while the list stayed empty.
    for (QCheckBox* box : qAsConst(m_items)) {
        connect(box, &QCheckBox::stateChanged, this, &dialogQLC31Functions_Screen_Param_Option::onCheckBoxStateChanged);
    }
    for (int id : kDefaultItems) {
        m_items[id]->setChecked(true);
    }
}

dialogQLC31Functions_Screen_Param_Option::~dialogQLC31Functions_Screen_Param_Option()
{
    CTraceScope scope(
        "dialogQLC31Functions_Screen_Param_Option::~dialogQLC31Functions_Screen_Param_Option", CTraceScope::Lifetime);
}

void dialogQLC31Functions_Screen_Param_Option::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    labelTitle->setText(tr("显示的设备信息"));
    const QString texts[kItemCount] = { tr("CPU温度"), tr("GPU温度"), tr("CPU负载"), tr("GPU负载"), tr("风扇转速"),
        tr("磁盘占用率"), tr("运存使用率"), tr("时间") };
    for (int id = 0; id < m_labels.size(); ++id) {
        m_labels[id]->setText(texts[id]);
    }
    labelTip->setText(tr("选择先后顺序为屏幕左右顺序"));
    pushButtonOk->setText(tr("确定"));
    pushButtonCancel->setText(tr("取消"));
}

int dialogQLC31Functions_Screen_Param_Option::ExecWithOverlay(QWidget* parent)
{
    return CModalSeam::ExecWithOverlay(this, parent);
}

void dialogQLC31Functions_Screen_Param_Option::onCheckBoxStateChanged(int state)
{
    // The box is known through sender() alone, so a direct call from outside a signal finds none
    // and changes nothing.
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (box == nullptr) {
        return;
    }
    if (state == Qt::Checked) {
        if (!m_checked.contains(box)) {
            m_checked.append(box);
        }
        // With items 0, 1, 7 ticked, ticking 3 makes the list 0, 1, 7, 3. Unticking item 0 runs
        // this slot again before setChecked() returns, which leaves 1, 7, 3.
        if (m_checked.size() > kMaxCount) {
            // The oldest gives way; its unchecking comes back here.
            m_checked.first()->setChecked(false);
        }
    } else {
        m_checked.removeAll(box);
    }
}

void dialogQLC31Functions_Screen_Param_Option::onOkClicked()
{
    // With fewer than three ticks the dialog stays open and shows a hint.
    if (m_checked.size() >= kMaxCount) {
        accept();
        return;
    }
    CoolerPages::Toast(tr("请选择三项参数"));
}

QVector<structQlc31LcdShowItem> dialogQLC31Functions_Screen_Param_Option::GetSelectedItems() const
{
    QVector<structQlc31LcdShowItem> items;
    for (int i = 0; i < m_checked.size() && i < kMaxCount; ++i) {
        structQlc31LcdShowItem item;
        // The id is the box's index in m_items. Ticks in the order 1, 7, 3 give item 1 at x 10,
        // item 7 at 143 and item 3 at 276.
        item.byItemId = static_cast<uint8_t>(m_items.indexOf(m_checked[i]));
        item.wX = kSlotX[i];
        item.byExtra = 100;
        items.append(item);
    }
    return items;
}

void dialogQLC31Functions_Screen_Param_Option::ResetSelection()
{
    // All boxes are cleared first so that m_checked empties through the slot. If 7, 0, 1 were
    // ticked in that order, ticking the defaults again would emit nothing and the old order would
    // remain.
    for (QCheckBox* box : qAsConst(m_items)) {
        box->setChecked(false);
    }
    for (int id : kDefaultItems) {
        m_items[id]->setChecked(true);
    }
}
