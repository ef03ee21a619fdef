/*
 * Lets the user read and change the mouse's report rate, DPI stages, lift-off height, debounce
 * time and a few advanced options. Requests go out through Tyk44Pages::Send, and the answers come
 * back later as signals of the shared access centre, which fill the controls. Edits stay in the
 * widgets until the save button sends them, one request per setting with DPI last. The advanced
 * options are edited in a modal dialog that reads them from the mouse itself and hands them to the
 * page, where they wait for the next save. List positions double as protocol values, so the order
 * of the list entries matters.
 */
#include "formTYK44Functions_Performance.h"

#include "ModalSeam.h"
#include "TYK44AccessCenter.h"
#include "TYK44PageSupport.h"
#include "TYK44VendorFrame.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "formTYK44_DeviceShow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace Tyk44Frame;

namespace {
// The position in this table is the rate number used on the wire: index 3 is "1000hz", and a save
// with that entry selected sends 3. Reordering the entries would change what is sent.
const char* const kRates[kReportRateCount] = { "125hz", "250hz", "500hz", "1000hz", "2000hz", "4000hz", "8000hz" };
// Shown on the four stage buttons until the mouse reports its own values. A save before that sends
// these numbers.
constexpr int kDefaultDpi[4] = { 800, 1200, 3200, 6400 };

QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}
} // namespace

// ---------------------------------------------------------------- dialog

structTYK44AdvanceOptionInfo dialogTYK44Functions_Performance_AdvanceOption::ShowAdvanceOption(QWidget* parent)
{
    CTraceScope scope("dialogTYK44Functions_Performance_AdvanceOption::ShowAdvanceOption");
    // The dialog runs a nested event loop, in which its parent may be destroyed and take the
    // dialog with it. QPointer then turns null, so the code below neither reads nor deletes a dead
    // object.
    QPointer<dialogTYK44Functions_Performance_AdvanceOption> dialog
        = new dialogTYK44Functions_Performance_AdvanceOption(parent);
    const int result = CModalSeam::ExecWithOverlay(dialog, parent);
    structTYK44AdvanceOptionInfo info;
    if (dialog) {
        // Closing, cancelling or a missing answer from the mouse all leave info as
        // default-constructed; only Result() sets bPending, which the caller tests.
        if (result == QDialog::Accepted && dialog->OptionsRead()) {
            info = dialog->Result();
        }
        delete dialog.data();
    }
    return info;
}

dialogTYK44Functions_Performance_AdvanceOption::dialogTYK44Functions_Performance_AdvanceOption(QWidget* parent)
    : CMyDialog(parent)
{
    setObjectName("dialogTYK44Functions_Performance_AdvanceOption");
    setFixedSize(258, 211);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 10, 10, 14);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    labelTitle = NewLabel(this, "labelTitle");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    btnClose->setFixedSize(25, 25);
    head->addWidget(labelTitle, 1);
    head->addWidget(btnClose);
    v->addLayout(head);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 6, 0);
    labelSleep = NewLabel(this, "labelSleep");
    comboBoxSleep = new QComboBox(this);
    comboBoxSleep->setObjectName("comboBoxSleep");
    comboBoxSleep->setMinimumWidth(110);
    labelLineCorrection = NewLabel(this, "labelLineCorrection");
    checkBoxLineCorrection = new QCheckBox(this);
    checkBoxLineCorrection->setObjectName("checkBoxLineCorrection");
    labelMoveSynchronization = NewLabel(this, "labelMoveSynchronization");
    checkBoxMoveSynchronization = new QCheckBox(this);
    checkBoxMoveSynchronization->setObjectName("checkBoxMoveSynchronization");
    labelJitterControl = NewLabel(this, "labelJitterControl");
    checkBoxJitterControl = new QCheckBox(this);
    checkBoxJitterControl->setObjectName("checkBoxJitterControl");
    grid->addWidget(labelSleep, 0, 0);
    grid->addWidget(comboBoxSleep, 0, 1, Qt::AlignRight);
    grid->addWidget(labelLineCorrection, 1, 0);
    grid->addWidget(checkBoxLineCorrection, 1, 1, Qt::AlignRight);
    grid->addWidget(labelMoveSynchronization, 2, 0);
    grid->addWidget(checkBoxMoveSynchronization, 2, 1, Qt::AlignRight);
    grid->addWidget(labelJitterControl, 3, 0);
    grid->addWidget(checkBoxJitterControl, 3, 1, Qt::AlignRight);
    v->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName("btnCancel");
    btnOK = new QPushButton(this);
    btnOK->setObjectName("btnOK");
    btnOK->setEnabled(false); // until the mouse's options were read
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);
    v->addLayout(buttons);

    // Placeholder choices until the mouse answers; the OK button is still disabled, so they cannot
    // be confirmed.
    checkBoxLineCorrection->setChecked(true);
    // The list must be filled before the index is set, and before RetranslateUI, which refills
    // only a list that already has entries.
    FillSleep();
    // Index 14 is the fifteenth entry, 15 minutes, because the list starts at 1.
    comboBoxSleep->setCurrentIndex(14);
    RetranslateUI();
    connect(
        btnClose, &QPushButton::clicked, this, &dialogTYK44Functions_Performance_AdvanceOption::on_btnClose_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Connected before the read below is sent, so the answer cannot arrive unheard.
    connect(CTYK44AccessCenter::Init(), &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &dialogTYK44Functions_Performance_AdvanceOption::slot_NoticeComplete_set_vendor_defined);
    m_strReadMission = Tyk44Pages::Send(Read(kTagAdvance));
}

// Rebuilds the entries in the current language and keeps the selected position. It can be called
// again at any time, as the position and not the text carries the meaning.
void dialogTYK44Functions_Performance_AdvanceOption::FillSleep()
{
    // Taken before clear(), which resets the index to -1. On the very first call it is already -1,
    // so the list ends up without a selection until the constructor picks one.
    const int index = comboBoxSleep->currentIndex();
    comboBoxSleep->clear();
    // Entry i sits at index i - 1: index 0 is 1 minute and index 29 is 30 minutes. Result()
    // converts from the index, so a change of this range has to be matched in the conversion
    // helpers.
    for (int i = 1; i <= 30; ++i) {
        comboBoxSleep->addItem(QString("%1 %2").arg(i).arg(tr("分钟")));
    }
    comboBoxSleep->setCurrentIndex(index);
}

void dialogTYK44Functions_Performance_AdvanceOption::RetranslateUI()
{
    labelTitle->setText(tr("高级选项"));
    labelSleep->setText(tr("睡眠"));
    labelLineCorrection->setText(tr("直线修正"));
    labelMoveSynchronization->setText(tr("移动同步"));
    labelJitterControl->setText(tr("抖动控制"));
    btnOK->setText(tr("确定"));
    btnCancel->setText(tr("取消"));
    btnClose->setToolTip(tr("关闭"));
    if (comboBoxSleep->count() > 0) {
        FillSleep();
    }
}

void dialogTYK44Functions_Performance_AdvanceOption::on_btnClose_clicked()
{
    reject();
}

// Turns the controls into the struct the page stores. The flags are written as 0 or 1, and the
// page's save tests them for exactly 1.
structTYK44AdvanceOptionInfo dialogTYK44Functions_Performance_AdvanceOption::Result() const
{
    structTYK44AdvanceOptionInfo info;
    info.byteLineCorrection = checkBoxLineCorrection->isChecked() ? 1 : 0;
    info.byteMoveSynchronization = checkBoxMoveSynchronization->isChecked() ? 1 : 0;
    info.byteJitterControl = checkBoxJitterControl->isChecked() ? 1 : 0;
    info.quint16SleepSeconds = static_cast<uint16_t>(SleepSecondsOfIndex(comboBoxSleep->currentIndex()));
    // Marks the struct as a real choice; without it the page would drop the result and save would
    // skip the advanced options.
    info.bPending = true;
    return info;
}

// Accepts any successful answer that carries the advanced options, whichever request it belongs
// to, since the mission id is ignored. A further answer while the dialog is open overwrites the
// controls again.
void dialogTYK44Functions_Performance_AdvanceOption::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    Q_UNUSED(strMissionGUID);
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        structAdvance a;
        // Only the type one above kTagAdvance is taken. Other or undecodable entries are skipped,
        // which leaves the controls and the OK button as they were.
        if (e.Type() != kTagAdvance + 1 || !DecodeAdvance(e, a)) {
            continue;
        }
        checkBoxLineCorrection->setChecked(a.angleSnapping);
        checkBoxMoveSynchronization->setChecked(a.motionSync);
        checkBoxJitterControl->setChecked(a.jitterControl);
        comboBoxSleep->setCurrentIndex(SleepIndexOfSeconds(a.sleepSeconds));
        // Set together with the OK button and after the controls hold the mouse's values, so a
        // confirmed result never mixes in the placeholders from the constructor.
        m_bRead = true;
        btnOK->setEnabled(true);
    }
}

// ---------------------------------------------------------------- page

formTYK44Functions_Performance::formTYK44Functions_Performance(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formTYK44Functions_Performance::formTYK44Functions_Performance", CTraceScope::Lifetime);
    setObjectName("formTYK44Functions_Performance");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    auto* vlDeviceShow = new QVBoxLayout;
    vlDeviceShow->setObjectName("vlDeviceShow");
    // Added to the row before the settings panel's layout, which gives the device picture the
    // leading side although its widget is created last.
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
    v->setSpacing(8);
    BuildHeadAndRate(panel, v);
    BuildDpiRows(panel, v);
    BuildOptionRowsAndButtons(panel, v);

    m_pDeviceShow = new formTYK44_DeviceShow(this);
    m_pDeviceShow->SetShowMode(eiTYK44_DeviceShowMode_Performance);
    vlDeviceShow->addWidget(m_pDeviceShow);

    // The builders leave the lists empty; they are filled here, and each index is set only after
    // its list has entries.
    FillRate(kReportRateCount);
    FillDebounce();
    // The debounce list starts at 0, so index 8 reads as 8 milliseconds. It is the shown choice
    // until the mouse reports its own.
    comboBoxButtonStabilizationDelay->setCurrentIndex(8);
    FillLiftOff();
    comboBoxLODResponseHeight->setCurrentIndex(0);
    // ApplyTexts is used instead of RetranslateUI because the latter also triggers a refresh,
    // which is meant for a finished page.
    ApplyTexts();

    // Comes last because the slots use the widget pointers without null checks, and so that
    // filling the controls above does not run them.
    ConnectSignals();
}

void formTYK44Functions_Performance::BuildHeadAndRate(QWidget* panel, QVBoxLayout* v)
{
    auto* head = new QHBoxLayout;
    labelFunctionName = NewLabel(panel, "labelFunctionName");
    btnRefresh = new QPushButton(panel);
    btnRefresh->setObjectName("btnRefresh");
    btnRefresh->setFixedSize(30, 30);
    head->addWidget(labelFunctionName, 1);
    head->addWidget(btnRefresh);
    v->addLayout(head);
    auto* sep = NewLabel(panel, "labelSeparator");
    sep->setFixedHeight(1);
    v->addWidget(sep);

    auto* rateRow = new QHBoxLayout;
    labelRateOfReturn = NewLabel(panel, "labelRateOfReturn");
    comboBoxRateOfReturn = new QComboBox(panel);
    comboBoxRateOfReturn->setObjectName("comboBoxRateOfReturn");
    SizeFromText(comboBoxRateOfReturn, 120, 0);
    rateRow->addWidget(labelRateOfReturn, 1);
    rateRow->addWidget(comboBoxRateOfReturn);
    v->addLayout(rateRow);
}

// Creates the four stage buttons and the one slider they share. The slider always edits the
// checked stage; no stage is checked at first, so moving it changes nothing until one is clicked
// or reported by the mouse.
void formTYK44Functions_Performance::BuildDpiRows(QWidget* panel, QVBoxLayout* v)
{
    labelDPI = NewLabel(panel, "labelDPI");
    v->addWidget(labelDPI);
    auto* stages = new QHBoxLayout;
    const char* stageNames[4] = { "radioButtonDPI1", "radioButtonDPI2", "radioButtonDPI3", "radioButtonDPI4" };
    for (int k = 0; k < 4; ++k) {
        auto* b = new QRadioButton(panel);
        b->setObjectName(stageNames[k]);
        b->setMinimumHeight(30);
        // The property is the stage's real value, used by the slider and by save. The button text
        // is only for display and can differ from it, see SetStage.
        b->setProperty("quint16DpiValue", QVariant::fromValue<quint16>(static_cast<quint16>(kDefaultDpi[k])));
        b->setText(QString::number(kDefaultDpi[k]));
        radioButtonDPI[k] = b;
        stages->addWidget(b);
        // The lambda copies k, so each button keeps its own stage number, 1 to 4. clicked is not
        // emitted by setChecked, so a stage selected by an answer from the mouse does not pass
        // through this handler.
        connect(b, &QRadioButton::clicked, this, [this, k] { on_radioButtonDPI_clicked(k + 1); });
    }
    v->addLayout(stages);
    auto* sliderRow = new QHBoxLayout;
    btnDPISubtract = new QPushButton(panel);
    btnDPISubtract->setObjectName("btnDPISubtract");
    btnDPISubtract->setFixedSize(24, 24);
    hSliderDPI = new QSlider(Qt::Horizontal, panel);
    hSliderDPI->setObjectName("hSliderDPI");
    // The slider counts steps, not DPI: a position times kDpiStep is the DPI value. Starting at 1
    // rules out a DPI of 0.
    hSliderDPI->setRange(1, kDpiMax / kDpiStep);
    hSliderDPI->setSingleStep(1);
    hSliderDPI->setPageStep(1);
    hSliderDPI->setValue(1);
    btnDPIAdd = new QPushButton(panel);
    btnDPIAdd->setObjectName("btnDPIAdd");
    btnDPIAdd->setFixedSize(24, 24);
    sliderRow->addWidget(btnDPISubtract);
    sliderRow->addWidget(hSliderDPI, 1);
    sliderRow->addWidget(btnDPIAdd);
    v->addLayout(sliderRow);
    auto* limits = new QHBoxLayout;
    labelDPIMin = NewLabel(panel, "labelDPIMin");
    labelDPIMax = NewLabel(panel, "labelDPIMax");
    // These texts are fixed and not derived from kDpiStep and kDpiMax, so a change to the slider's
    // range has to be repeated here.
    labelDPIMin->setText("50");
    labelDPIMax->setText("30000");
    limits->addWidget(labelDPIMin);
    limits->addStretch(1);
    limits->addWidget(labelDPIMax);
    v->addLayout(limits);
}

void formTYK44Functions_Performance::BuildOptionRowsAndButtons(QWidget* panel, QVBoxLayout* v)
{
    auto* debounceRow = new QHBoxLayout;
    labelButtonStabilizationDelay = NewLabel(panel, "labelButtonStabilizationDelay");
    comboBoxButtonStabilizationDelay = new QComboBox(panel);
    comboBoxButtonStabilizationDelay->setObjectName("comboBoxButtonStabilizationDelay");
    SizeFromText(comboBoxButtonStabilizationDelay, 120, 0);
    debounceRow->addWidget(labelButtonStabilizationDelay, 1);
    debounceRow->addWidget(comboBoxButtonStabilizationDelay);
    v->addLayout(debounceRow);
    auto* lodRow = new QHBoxLayout;
    labelLODResponseHeight = NewLabel(panel, "labelLODResponseHeight");
    comboBoxLODResponseHeight = new QComboBox(panel);
    comboBoxLODResponseHeight->setObjectName("comboBoxLODResponseHeight");
    SizeFromText(comboBoxLODResponseHeight, 120, 0);
    lodRow->addWidget(labelLODResponseHeight, 1);
    lodRow->addWidget(comboBoxLODResponseHeight);
    v->addLayout(lodRow);
    v->addStretch(1);
    auto* buttons = new QHBoxLayout;
    btnAdvanceOption = new QPushButton(panel);
    btnAdvanceOption->setObjectName("btnAdvanceOption");
    btnAdvanceOption->setMinimumSize(108, 36);
    btnSave = new QPushButton(panel);
    btnSave->setObjectName("btnSave");
    btnSave->setMinimumSize(108, 36);
    buttons->addWidget(btnAdvanceOption);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    v->addLayout(buttons);
}

void formTYK44Functions_Performance::ConnectSignals()
{
    connect(btnRefresh, &QPushButton::clicked, this, &formTYK44Functions_Performance::on_btnRefresh_clicked);
    connect(btnSave, &QPushButton::clicked, this, &formTYK44Functions_Performance::on_btnSave_clicked);
    connect(
        btnAdvanceOption, &QPushButton::clicked, this, &formTYK44Functions_Performance::on_btnAdvanceOption_clicked);
    connect(hSliderDPI, &QSlider::valueChanged, this, &formTYK44Functions_Performance::on_hSliderDPI_valueChanged);
    connect(btnDPISubtract, &QPushButton::clicked, this, &formTYK44Functions_Performance::on_btnDPISubtract_clicked);
    connect(btnDPIAdd, &QPushButton::clicked, this, &formTYK44Functions_Performance::on_btnDPIAdd_clicked);
    // The centre is shared, so the page also hears answers to requests sent elsewhere, such as the
    // dialog's read. Passing this as receiver ends the connections when the page is destroyed.
    CTYK44AccessCenter* centre = CTYK44AccessCenter::Init();
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_tlv, this,
        &formTYK44Functions_Performance::slot_NoticeComplete_get_tlv);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44Functions_Performance::slot_NoticeComplete_set_vendor_defined);
}

// Sets only the fixed texts and sends nothing. The units inside the debounce and lift-off lists
// are translated when SwitchSkinEvent refills them.
void formTYK44Functions_Performance::ApplyTexts()
{
    labelFunctionName->setText(tr("性能设置"));
    labelRateOfReturn->setText(tr("回报率设置"));
    labelDPI->setText(tr("DPI"));
    labelButtonStabilizationDelay->setText(tr("按键防抖延迟"));
    labelLODResponseHeight->setText(tr("LOD响应高度"));
    btnRefresh->setToolTip(tr("刷新"));
    btnDPISubtract->setToolTip(tr("降低DPI"));
    btnDPIAdd->setToolTip(tr("提高DPI"));
    btnSave->setText(tr("保存更改"));
    btnAdvanceOption->setText(tr("高级选项"));
}

// More than a text change: the emitted click runs on_btnRefresh_clicked, so five reads go out and
// their answers replace unsaved edits.
void formTYK44Functions_Performance::RetranslateUI()
{
    ApplyTexts();
    emit btnRefresh->clicked(false); // the mouse's values come back with the new texts
}

// Refills the two lists whose entries contain translated units, then selects from the stored bytes
// rather than from the previous selection. An unsaved choice in these lists is therefore lost.
void formTYK44Functions_Performance::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    FillDebounce();
    // The debounce value equals its index. A stored value beyond the list selects nothing, and
    // save then skips this setting.
    comboBoxButtonStabilizationDelay->setCurrentIndex(m_byteDebounce <= kDebounceMax ? m_byteDebounce : -1);
    FillLiftOff();
    // Heights count from 1 and indexes from 0, so a stored 2 selects index 1.
    comboBoxLODResponseHeight->setCurrentIndex(m_byteLiftOff - 1);
    CMyWidget::SwitchSkinEvent(skin, language);
}

// Offers the first count rates; count must not exceed kReportRateCount, as it bounds the reads
// from kRates.
void formTYK44Functions_Performance::FillRate(int count)
{
    if (comboBoxRateOfReturn->count() == count) {
        return; // the choice stays
    }
    comboBoxRateOfReturn->clear();
    for (int i = 0; i < count; ++i) {
        comboBoxRateOfReturn->addItem(kRates[i]);
    }
    // m_iRateIndex is left alone when it does not fit. With 3 stored, a one-entry list shows
    // "125hz", and a later switch back to the full list selects "1000hz" again.
    comboBoxRateOfReturn->setCurrentIndex((m_iRateIndex >= 0 && m_iRateIndex < count) ? m_iRateIndex : 0);
}

// Index and milliseconds are the same number because the list starts at 0, and both save and the
// answer handler rely on that. clear() drops the selection, so callers set the index afterwards.
void formTYK44Functions_Performance::FillDebounce()
{
    comboBoxButtonStabilizationDelay->clear();
    for (int i = 0; i <= kDebounceMax; ++i) {
        comboBoxButtonStabilizationDelay->addItem(QString("%1%2").arg(i).arg(tr("毫秒")));
    }
}

// Index 0 is 1 millimetre and index 1 is 2, hence the + 1 when saving and the - 1 when showing.
// Callers have to set the index again here too.
void formTYK44Functions_Performance::FillLiftOff()
{
    comboBoxLODResponseHeight->clear();
    for (int j = 1; j <= 2; ++j) {
        comboBoxLODResponseHeight->addItem(QString("%1%2").arg(j).arg(tr("毫米")));
    }
}

// Sends one read per setting and returns without waiting; the controls change when
// slot_NoticeComplete_set_vendor_defined gets the answers.
void formTYK44Functions_Performance::on_btnRefresh_clicked()
{
    for (uint8_t tag : { kTagReportRate, kTagDpi, kTagLiftOff, kTagDebounce, kTagAdvance }) {
        Tyk44Pages::Send(Read(tag));
    }
}

// Sends each setting as its own request. None of the results is awaited, and only the DPI request,
// the last one, is remembered for the success message.
void formTYK44Functions_Performance::on_btnSave_clicked()
{
    CTraceScope scope("formTYK44Functions_Performance::on_btnSave_clicked");
    // True only after the dialog was confirmed. The struct is not reset here, so later saves send
    // the same options again.
    if (m_structAdvanceOption.bPending) {
        structAdvance a;
        a.angleSnapping = m_structAdvanceOption.byteLineCorrection == 1;
        a.motionSync = m_structAdvanceOption.byteMoveSynchronization == 1;
        a.jitterControl = m_structAdvanceOption.byteJitterControl == 1;
        a.sleepSeconds = m_structAdvanceOption.quint16SleepSeconds;
        Tyk44Pages::Send(Advance(a));
    }
    // A list without a selection sends nothing for its setting.
    const int rate = comboBoxRateOfReturn->currentIndex();
    if (rate >= 0) {
        Tyk44Pages::Send(ReportRate(rate));
    }
    const int liftOff = comboBoxLODResponseHeight->currentIndex();
    if (liftOff >= 0) {
        // Converts the index to millimetres: the first entry, index 0, is sent as 1.
        Tyk44Pages::Send(LiftOff(liftOff + 1));
    }
    const int debounce = comboBoxButtonStabilizationDelay->currentIndex();
    if (debounce >= 0) {
        Tyk44Pages::Send(Debounce(debounce));
    }
    structDpi d;
    // Stage 1 is sent when no button is checked. Otherwise the loop finds the checked one, for
    // example index 2 gives stage 3.
    d.stage = 1;
    for (int k = 3; k >= 0; --k) {
        if (radioButtonDPI[k]->isChecked()) {
            d.stage = k + 1;
        }
    }
    for (int k = 0; k < 4; ++k) {
        // Read from the property and not from the text, so a value outside the allowed range may
        // be shown but is never sent.
        d.dpi[static_cast<size_t>(k)] = radioButtonDPI[k]->property("quint16DpiValue").toInt();
    }
    // Replaces the id of an earlier save that is still unanswered, so only the newest save can
    // report success.
    m_strSaveMission = Tyk44Pages::Send(Dpi(d));
}

void formTYK44Functions_Performance::on_btnAdvanceOption_clicked()
{
    // Returns only after the dialog has closed. The options are just stored here and reach the
    // mouse with the next save.
    const structTYK44AdvanceOptionInfo info
        = dialogTYK44Functions_Performance_AdvanceOption::ShowAdvanceOption(Tyk44Pages::MainWindow());
    // A cancelled dialog, or one closed before the mouse's options came, changes nothing.
    if (info.bPending) {
        m_structAdvanceOption = info;
    }
}

// Writes the slider's value into the checked stage, text and property together, so display and
// saved value agree after an edit. Nothing is sent to the mouse yet.
void formTYK44Functions_Performance::on_hSliderDPI_valueChanged(int value)
{
    for (QRadioButton* b : radioButtonDPI) {
        if (b->isChecked()) {
            const int dpi = value * kDpiStep;
            b->setText(QString::number(dpi));
            b->setProperty("quint16DpiValue", QVariant::fromValue<quint16>(static_cast<quint16>(dpi)));
            // The buttons share one parent and are exclusive, so no second one can be checked.
            return;
        }
    }
}

// Moves the slider to the clicked stage's value. If the position changes,
// on_hSliderDPI_valueChanged runs in turn and writes the value back to this button in whole steps.
void formTYK44Functions_Performance::on_radioButtonDPI_clicked(int stage)
{
    const int dpi = radioButtonDPI[stage - 1]->property("quint16DpiValue").toInt();
    hSliderDPI->setValue(dpi / kDpiStep);
}

// Goes through the slider, so its valueChanged handler updates the checked stage. At the lower end
// the value stays the same and no signal follows.
void formTYK44Functions_Performance::on_btnDPISubtract_clicked()
{
    hSliderDPI->setValue(qMax(hSliderDPI->minimum(), hSliderDPI->value() - 1));
}

void formTYK44Functions_Performance::on_btnDPIAdd_clicked()
{
    hSliderDPI->setValue(qMin(hSliderDPI->maximum(), hSliderDPI->value() + 1));
}

// The stage counts from 1 and is not checked here, so callers must pass 1 to 4. Text and property
// are set separately because they may differ.
void formTYK44Functions_Performance::SetStage(int stage, int dpi)
{
    QRadioButton* b = radioButtonDPI[stage - 1];
    b->setText(QString::number(dpi));
    // Values past the slider's range are shown as received but kept within it.
    const int kept = Clamp(dpi, kDpiMin, kDpiMax);
    b->setProperty("quint16DpiValue", QVariant::fromValue<quint16>(static_cast<quint16>(kept)));
}

// Fits the rate list to the connection: over Bluetooth only the first rate, "125hz", is offered,
// over wireless or cable all of them. For another status or a failed request the list stays as it
// is.
void formTYK44Functions_Performance::slot_NoticeComplete_get_tlv(
    QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info)
{
    Q_UNUSED(strMissionGUID);
    if (!bSuccessful) {
        return;
    }
    if (info.i_wireless_status == ei_wireless_status_Bluetooth) {
        FillRate(1);
    } else if (info.i_wireless_status == ei_wireless_status_Wireless
        || info.i_wireless_status == ei_wireless_status_Wired) {
        FillRate(kReportRateCount);
    }
}

// Applies every setting found in a successful answer, whether it came from a refresh, a save or a
// request made elsewhere. The mission id matters only for the success message.
void formTYK44Functions_Performance::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        // The branches below read the first value byte, so an entry without one has to be skipped.
        if (ValueLength(e) < 1) {
            continue;
        }
        if (Is(e, kTagReportRate)) {
            const int rate = Value(e, 0);
            // A rate that the current list does not offer is ignored, and m_iRateIndex keeps its
            // old value. With the one-entry Bluetooth list only rate 0 passes.
            if (rate < comboBoxRateOfReturn->count()) {
                m_iRateIndex = rate;
                comboBoxRateOfReturn->setCurrentIndex(rate);
            }
        } else if (Is(e, kTagDpi)) {
            structDpi d;
            if (!DecodeDpi(e, d)) {
                continue;
            }
            // All four stages are updated before one is selected, because the slider is then set
            // from the selected stage's new property.
            for (int k = 0; k < 4; ++k) {
                SetStage(k + 1, d.dpi[static_cast<size_t>(k)]);
            }
            // The stage is used as an array index, so one outside 1 to 4 leaves the selection and
            // the slider untouched.
            if (d.stage >= 1 && d.stage <= 4) {
                radioButtonDPI[d.stage - 1]->setChecked(true);
                // Without the blocker, the slider's handler would write position times kDpiStep
                // into the stage and replace a value that is no whole number of steps.
                const QSignalBlocker block(hSliderDPI); // the stage keeps the value it showed
                hSliderDPI->setValue(radioButtonDPI[d.stage - 1]->property("quint16DpiValue").toInt() / kDpiStep);
            }
            // Only the answer to the page's own last save counts. Clearing the id limits it to one
            // message per save, and a refresh shows none.
            if (e.Type() == kTagDpi && !m_strSaveMission.isEmpty() && strMissionGUID == m_strSaveMission) {
                m_strSaveMission.clear();
                Tyk44Pages::Toast(tr("保存成功"));
            }
        } else if (Is(e, kTagLiftOff)) {
            const int mm = Value(e, 0);
            // Only these two heights have a list entry; for another value the previous height and
            // selection remain.
            if (mm == 1 || mm == 2) {
                m_byteLiftOff = static_cast<uint8_t>(mm);
                comboBoxLODResponseHeight->setCurrentIndex(mm - 1);
            }
        } else if (Is(e, kTagDebounce)) {
            const int ms = Value(e, 0);
            // The limit keeps the value a valid index. A longer time is ignored, so the stored
            // byte, which SwitchSkinEvent selects from, stays unchanged.
            if (ms <= kDebounceMax) {
                m_byteDebounce = static_cast<uint8_t>(ms);
                comboBoxButtonStabilizationDelay->setCurrentIndex(ms);
            }
        }
    }
}
