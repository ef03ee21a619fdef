/*
 * Shows which temperature mode the mouse is in and lets the user choose a cooling and a warming
 * level. The mode cannot be set here: after construction its indicators follow the type 0x61
 * entries in replies, which also decide whose level buttons are enabled. Saving sends both levels
 * in one frame and remembers its identifier, so that the matching 0x60 entry can be confirmed to
 * the user. Replies to the periodic read arrive in the same slot but leave the level buttons
 * alone.
 */
#include "formTYK44Functions_Temperature.h"

#include "TYK44AccessCenter.h"
#include "TYK44PageSupport.h"
#include "TYK44VendorFrame.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "formTYK44_DeviceShow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}
QRadioButton* Indicator(QWidget* parent, const char* name)
{
    auto* r = new QRadioButton(parent);
    r->setObjectName(name);
    r->setMaximumSize(20, 20);
    r->setEnabled(false); // the mode belongs to the mouse
    return r;
}
} // namespace

// The rows must be built before the buttons are hidden, checked or grouped, because
// BuildModeRows() is what fills the pointers and the cold and warm arrays.
formTYK44Functions_Temperature::formTYK44Functions_Temperature(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formTYK44Functions_Temperature::formTYK44Functions_Temperature", CTraceScope::Lifetime);
    setObjectName("formTYK44Functions_Temperature");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    auto* vlDeviceShow = new QVBoxLayout;
    h->addLayout(vlDeviceShow);
    auto* vlOperate = new QVBoxLayout;
    auto* panel = new QWidget(this);
    panel->setObjectName("widget");
    SizeUpToDesign(panel, 351, 576);
    vlOperate->addWidget(panel);
    vlOperate->addStretch(1);
    h->addLayout(vlOperate);

    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(10);
    labelFunctionName = NewLabel(panel, "labelFunctionName");
    v->addWidget(labelFunctionName);
    auto* sep = NewLabel(panel, "labelSeparator");
    sep->setFixedHeight(1);
    v->addWidget(sep);

    BuildModeRows(panel, v);
    v->addStretch(1);
    BuildSaveRow(panel, v);

    // These levels are not offered but stay in the arrays, so that an index still equals the level
    // number: cold[2] remains level 2 although just two cold buttons are visible.
    cold[1]->hide();
    warm[1]->hide();
    warm[3]->hide();
    // Starting selection until a reply brings the mouse's own levels. A save before that sends
    // cooling 0 and warming 2.
    cold[0]->setChecked(true);
    warm[2]->setChecked(true);
    radioButtonTemperatureMode_Normal->setChecked(true);

    m_pDeviceShow = new formTYK44_DeviceShow(this);
    m_pDeviceShow->SetShowMode(eiTYK44_DeviceShowMode_Temperature);
    vlDeviceShow->addWidget(m_pDeviceShow);
    // The group makes the three mode indicators exclude one another. The level buttons are left
    // out, since a level has to stay selected in both rows whatever the mode is.
    m_modeGroup.setExclusive(true);
    m_modeGroup.addButton(radioButtonTemperatureMode_Normal);
    m_modeGroup.addButton(radioButtonTemperatureMode_Cold);
    m_modeGroup.addButton(radioButtonTemperatureMode_Warm);
    connect(btnSave, &QPushButton::clicked, this, &formTYK44Functions_Temperature::on_btnSave_clicked);
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44Functions_Temperature::slot_NoticeComplete_set_vendor_defined);
    RetranslateUI();
}

void formTYK44Functions_Temperature::BuildModeRows(QWidget* panel, QVBoxLayout* v)
{
    // Label and indicator are references to pointers, so the lambda fills the class members passed
    // to it.
    auto modeRow = [&](QLabel*& label, const char* labelName, QRadioButton*& indicator, const char* name) {
        auto* row = new QHBoxLayout;
        label = NewLabel(panel, labelName);
        indicator = Indicator(panel, name);
        row->addWidget(label, 1);
        row->addWidget(indicator);
        v->addLayout(row);
    };
    // Each row gets a widget of its own because radio buttons with the same parent exclude one
    // another; with a shared parent, choosing a warm level would clear the cold one. The array
    // passed in needs room for as many buttons as there are names: 3 for cold, 4 for warm.
    auto levelRow = [&](const char* panelName, QRadioButton** buttons, const std::vector<const char*>& names) {
        auto* w = new QWidget(panel);
        w->setObjectName(panelName);
        w->setFixedSize(311, 36);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(0);
        for (size_t i = 0; i < names.size(); ++i) {
            auto* b = new QRadioButton(w);
            b->setObjectName(names[i]);
            b->setFixedHeight(28);
            b->setMinimumWidth(0);
            // Equal stretch shares the row's width among the visible buttons; a hidden one takes
            // no space, so the others widen to fill the row.
            row->addWidget(b, 1);
            buttons[i] = b;
        }
        v->addWidget(w);
    };
    modeRow(labelTemperatureMode_Normal, "labelTemperatureMode_Normal", radioButtonTemperatureMode_Normal,
        "radioButtonTemperatureMode_Normal");
    modeRow(labelTemperatureMode_Cold, "labelTemperatureMode_Cold", radioButtonTemperatureMode_Cold,
        "radioButtonTemperatureMode_Cold");
    levelRow("widgetTemperatureMode_Cold", cold,
        { "radioButtonTemperatureMode_Cold_Low", "radioButtonTemperatureMode_Cold_Middle",
            "radioButtonTemperatureMode_Cold_High" });
    modeRow(labelTemperatureMode_Warm, "labelTemperatureMode_Warm", radioButtonTemperatureMode_Warm,
        "radioButtonTemperatureMode_Warm");
    levelRow("widgetTemperatureMode_Warm", warm,
        { "radioButtonTemperatureMode_Warm_Low", "radioButtonTemperatureMode_Warm_Middle",
            "radioButtonTemperatureMode_Warm_High", "radioButtonTemperatureMode_Warm_Intelligent" });
    labelTips = NewLabel(panel, "labelTips");
    labelTips->setWordWrap(true);
    v->addWidget(labelTips);
}

void formTYK44Functions_Temperature::BuildSaveRow(QWidget* panel, QVBoxLayout* v)
{
    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(panel);
    btnSave->setObjectName("btnSave");
    btnSave->setFlat(true);
    btnSave->setMinimumSize(108, 36);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    v->addLayout(buttons);
}

void formTYK44Functions_Temperature::RetranslateUI()
{
    labelFunctionName->setText(tr("温度设置"));
    labelTemperatureMode_Normal->setText(tr("普通模式"));
    labelTemperatureMode_Cold->setText(tr("制冷模式"));
    labelTemperatureMode_Warm->setText(tr("制热模式"));
    cold[0]->setText(tr("低"));
    cold[1]->setText(tr("中"));
    cold[2]->setText(tr("高"));
    warm[0]->setText(tr("低"));
    warm[1]->setText(tr("中"));
    warm[2]->setText(tr("高"));
    warm[3]->setText(tr("智享"));
    labelTips->setText(tr("*关闭温度模式，制冷晶片聚集的部分热量会回温至掌托并快速消散，属于正常现象。"));
    btnSave->setText(tr("保存更改"));
}

// Finds the checked button in each row and sends its index as the level. If none is checked, the
// level stays 0. With low cooling and high warming selected, the frame is built from 0 and 2.
void formTYK44Functions_Temperature::on_btnSave_clicked()
{
    int cooling = 0;
    for (int i = 0; i < 3; ++i) {
        if (cold[i]->isChecked()) {
            cooling = i;
        }
    }
    int warming = 0;
    for (int i = 0; i < 4; ++i) {
        if (warm[i]->isChecked()) {
            warming = i;
        }
    }
    // A further save replaces the identifier, so an answer to the earlier one no longer brings up
    // the message.
    m_strSaveMission = Tyk44Pages::Send(Tyk44Frame::Temperature(cooling, warming));
}

// Handles replies to this page's save, to the periodic read and to other requests alike. A 0x61
// entry updates the display whoever asked for it, whereas a 0x60 entry counts only under the
// identifier of the last save.
void formTYK44Functions_Temperature::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        // Three value bytes are needed: mode, cooling level and warming level, at indexes 2 to 4.
        // The values 2, 0, 2 mean warm mode with cold[0] and warm[2].
        if (e.Type() == 0x61 && Tyk44Frame::ValueLength(e) >= 3) {
            const int mode = e.arrayData[2];
            // The periodic read traces only a change, so an idle page writes no log.
            if (strMissionGUID != g_qstrTemperaturePollMissionGUID || mode != enum_TYK44Mouse_TemperatureModeThis) {
                WriteTraceLog("temperature mode %d", mode);
            }
            enum_TYK44Mouse_TemperatureModeThis = mode;
            // The periodic read refreshes the mode but keeps levels not yet saved.
            if (strMissionGUID != g_qstrTemperaturePollMissionGUID) {
                const int c = e.arrayData[3];
                const int w = e.arrayData[4];
                // The bounds match the array sizes, 3 and 4. A level outside them leaves that
                // row's selection as it was instead of indexing past the end.
                if (c <= 2) {
                    cold[c]->setChecked(true);
                }
                if (w <= 3) {
                    warm[w]->setChecked(true);
                }
            }
            // Modes 0, 1 and 2 index the indicators below. Any other value is still remembered,
            // but the indicators and the enabled rows stay unchanged.
            if (mode <= 2) {
                QRadioButton* indicators[3] = { radioButtonTemperatureMode_Normal, radioButtonTemperatureMode_Cold,
                    radioButtonTemperatureMode_Warm };
                indicators[mode]->setChecked(true);
                for (QRadioButton* b : cold) {
                    // Disabling a button keeps its checked state, so a save still finds the level
                    // of the row that is not in use.
                    b->setEnabled(mode == 1);
                }
                for (QRadioButton* b : warm) {
                    b->setEnabled(mode == 2);
                }
            }
        } else if (e.Type() == 0x60 && !m_strSaveMission.isEmpty() && strMissionGUID == m_strSaveMission) {
            // Cleared at the first match, so a further 0x60 entry cannot show the message again
            // for the same save.
            m_strSaveMission.clear();
            Tyk44Pages::Toast(tr("保存成功"));
        }
    }
}
