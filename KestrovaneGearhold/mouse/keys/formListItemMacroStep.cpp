/*
 * Shows one macro step and edits it in place. SetMacroStepInfo stores a copy of the step and fills
 * the buttons; a click then opens a modal dialog, and an accepted value goes to CTYK44MacroCenter
 * at once. The edit handlers copy the step before the dialog opens and afterwards work on that
 * copy, touching members only if the row still exists. A time can also be applied to the whole
 * macro, in which case the row's own copy is left alone.
 */
#include "formListItemMacroStep.h"

#include "CSkinSwitcher.h"
#include "KeyCodes.h"
#include "MouseKeysCommon.h"
#include "TYK44MacroCenter.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogKeySelect.h"
#include "dialogTimeModify.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using MouseKeys::Named;

formListItemMacroStep::formListItemMacroStep(QWidget* parent)
    : CMyWidget(parent)
{
    setObjectName("formListItemMacroStep");
    // One line, each box centred in its column under the editor's heading
    // of that column (MouseKeys::kMacroStepColumns).
    setFixedSize(MouseKeys::kMacroStepRowWidth, 56);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    labelIndex = Named<QLabel>(this, "labelIndex");
    SizeFromText(labelIndex, 30, 36);
    labelIndex->setAlignment(Qt::AlignCenter);
    btnKeys = Named<QPushButton>(this, "btnKeys");
    SizeFromText(btnKeys, 224, 36);
    btnDurationTime = Named<QPushButton>(this, "btnDurationTime");
    SizeFromText(btnDurationTime, 107, 36);
    btnIntervalTime = Named<QPushButton>(this, "btnIntervalTime");
    SizeFromText(btnIntervalTime, 107, 36);
    btnDelete = Named<QPushButton>(this, "btnDelete");
    btnDelete->setFixedSize(20, 20);
    // The array order is the column order: entry c gets the width kMacroStepColumns[c]. The
    // fixed-width holder keeps a column in place whatever the size of the box in it.
    QWidget* const columns[] = { labelIndex, btnKeys, btnDurationTime, btnIntervalTime };
    for (int c = 0; c < 4; ++c) {
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(0, 0, 0, 0);
        cell->addWidget(columns[c], 0, Qt::AlignCenter);
        auto* holder = new QWidget(this);
        holder->setLayout(cell);
        holder->setFixedWidth(MouseKeys::kMacroStepColumns[c]);
        line->addWidget(holder);
    }
    // The delete button has the line's only stretch factor, so it takes the width the four columns
    // leave over.
    line->addWidget(btnDelete, 1, Qt::AlignCenter);
    // Matching by name needs the children to exist with their object names set, such as btnKeys
    // for on_btnKeys_clicked.
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();
}

formListItemMacroStep::~formListItemMacroStep() = default;

void formListItemMacroStep::RetranslateUI()
{
    btnDelete->setToolTip(tr("删除"));
}

QString formListItemMacroStep::KeysText(const std::vector<int32_t>& codes)
{
    QStringList names;
    for (int c : codes) {
        names << CKeyCodes::GetKeyText(static_cast<unsigned>(c), false);
    }
    return names.join(" + ");
}

void formListItemMacroStep::ShowKeys()
{
    const QString dir = CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
    const QString text = KeysText(m_step.vectorKeyCodes);
    // The code list decides, not the text, so codes that yield an empty name still count as
    // filled.
    if (!m_step.vectorKeyCodes.empty()) {
        btnKeys->setText(text);
        btnKeys->setStyleSheet(MouseKeys::FilledKeyStyle(dir));
    } else {
        btnKeys->setText(tr("点击修改按键"));
        btnKeys->setStyleSheet(MouseKeys::EmptyKeyStyle(dir));
    }
}

void formListItemMacroStep::SetMacroStepInfo(int rowNumber, structTYK44MacroStepInfo step)
{
    m_step = std::move(step);
    labelIndex->setText(QString::number(rowNumber));
    // The times are also kept as properties because ChangeTime takes its starting value from
    // there, not from the displayed text.
    btnDurationTime->setProperty("iFDurationTime", m_step.iFDurationTime);
    btnDurationTime->setText(MouseKeys::Milliseconds(m_step.iFDurationTime));
    btnIntervalTime->setProperty("iFIntervalTime", m_step.iFIntervalTime);
    btnIntervalTime->setText(MouseKeys::Milliseconds(m_step.iFIntervalTime));
    ShowKeys();
}

void formListItemMacroStep::on_btnKeys_clicked()
{
    TRACE_SCOPE("formListItemMacroStep::on_btnKeys_clicked");
    // The dialog edits this copy, so leaving it without OK cannot alter m_step.
    std::vector<int> codes(m_step.vectorKeyCodes.begin(), m_step.vectorKeyCodes.end());
    int kind = 0;
    // The list may be reloaded while the dialog is open, and this row with it:
    // the choice is kept on a copy of the step and stored all the same.
    const QPointer<formListItemMacroStep> self(this);
    structTYK44MacroStepInfo step = m_step;
    const int result = dialogKeySelect::ShowKeySelect(MouseKeys::MainWindow(), kind, codes, 1);
    // A step accepts just a selection of kind 0; another kind is dropped like a cancelled dialog.
    if (result != 1 || kind != 0) {
        return;
    }
    step.vectorKeyCodes.assign(codes.begin(), codes.end());
    // stringFKey is derived from the codes, so the two have to change together.
    step.stringFKey = TYK44MacroKeyText(step.vectorKeyCodes);
    // Only the display depends on the row being alive. The write below uses locals alone and so
    // also works after the row is deleted.
    if (self) {
        m_step = step;
        ShowKeys();
    }
    QString mission;
    CTYK44MacroCenter::ModifyTYK44MacroStepByFID(step.iFID, step, mission);
}

// Serves both time buttons: the flag picks the button, its property, the dialog mode (0 for
// duration, 1 for interval) and the field that is stored.
void formListItemMacroStep::ChangeTime(bool duration)
{
    QPushButton* button = duration ? btnDurationTime : btnIntervalTime;
    const char* property = duration ? "iFDurationTime" : "iFIntervalTime";
    int value = button->property(property).toInt();
    bool all = false;
    // As with the keys: the row may be gone when the dialog closes.
    const QPointer<formListItemMacroStep> self(this);
    structTYK44MacroStepInfo step = m_step;
    if (dialogTimeModify::ShowTimeModify(MouseKeys::MainWindow(), value, all, duration ? 0 : 1) != 1) {
        return;
    }
    QString mission;
    // The new time goes to all steps through the macro's id, not the step's. This row is not
    // updated here, although its own step is among them.
    if (all) {
        if (duration) {
            CTYK44MacroCenter::ModifyTYK44MacroStepDurationTimeByFMacroID(step.iFMacroID, value, mission);
        } else {
            CTYK44MacroCenter::ModifyTYK44MacroStepIntervalTimeByFMacroID(step.iFMacroID, value, mission);
        }
        return;
    }
    (duration ? step.iFDurationTime : step.iFIntervalTime) = value;
    // The property changes along with m_step, so that the next ChangeTime starts from the new
    // value.
    if (self) {
        m_step = step;
        button->setProperty(property, value);
        button->setText(MouseKeys::Milliseconds(value));
    }
    CTYK44MacroCenter::ModifyTYK44MacroStepByFID(step.iFID, step, mission);
}

void formListItemMacroStep::on_btnDurationTime_clicked()
{
    ChangeTime(true);
}

void formListItemMacroStep::on_btnIntervalTime_clicked()
{
    ChangeTime(false);
}

void formListItemMacroStep::on_btnDelete_clicked()
{
    QString mission;
    CTYK44MacroCenter::DeleteTYK44MacroStepByFID(m_step.iFID, mission);
}
