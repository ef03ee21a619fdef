/*
 * Builds the mouse's page in two stages. The outer page starts on the connection tip at index 0 of
 * its stack; the switcher, six function pages behind radio buttons, joins as index 1 after a short
 * delay or at the first successful status answer. From then on each successful answer brings the
 * switcher to the front, and a device list without this mouse brings the tip back. Inside the
 * switcher one number serves as radio button id, enum value and stack index, so buttons and pages
 * must be created in enum order.
 */
#include "formTYK44.h"

#include "formTYK44Functions_Key.h"
#include "formTYK44Functions_Macro.h"

#include "TYK44AccessCenter.h"
#include "TraceLog.h"
#include "dialogMain.h"
#include "formDeviceConnectTip.h"
#include "formTYK44Functions_Light.h"
#include "formTYK44Functions_Performance.h"
#include "formTYK44Functions_Setting.h"
#include "formTYK44Functions_Temperature.h"
#include "formTYK44_DeviceShow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kTyk44VendorId = 0x369B;
} // namespace

// Registering the enums by name lets Qt carry them as arguments of queued signals. The factory
// only stores how to make the page; nothing is built until it is called, and the page then gets
// the default build delay of 300 ms.
void RegisterTyk44Pages()
{
    qRegisterMetaType<enumPageIndex_stackedWidgetTYK44Functions>("enumPageIndex_stackedWidgetTYK44Functions");
    qRegisterMetaType<enumTYK44_DeviceShowMode>("enumTYK44_DeviceShowMode");
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_TYK44, [](QWidget* parent) { return new formTYK44(parent); });
}

formTYK44Functions::formTYK44Functions(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formTYK44Functions::formTYK44Functions", CTraceScope::Lifetime);
    setObjectName("formTYK44Functions");
    resize(817, 557);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The order follows the page enum, because the loop index becomes the button's group id.
    const char* names[6] = { "radioButtonTemperature", "radioButtonPerformance", "radioButtonLight", "radioButtonKey",
        "radioButtonMacro", "radioButtonSetting" };
    for (int i = 0; i < 6; ++i) {
        auto* b = new QRadioButton(this);
        b->setObjectName(names[i]);
        b->setFocusPolicy(Qt::NoFocus);
        m_buttons[i] = b;
        m_group.addButton(b, i);
        // The last button is a small square showing no text, and the stretch before it pushes it
        // to the right edge of the row.
        if (i == 5) {
            row->addStretch(1);
            b->setFixedSize(36, 36);
        } else {
            b->setMinimumHeight(30);
        }
        row->addWidget(b);
    }
    m_group.setExclusive(true);
    outer->addLayout(row);
    stackedWidgetTYK44Functions = new QStackedWidget(this);
    stackedWidgetTYK44Functions->setObjectName("stackedWidgetTYK44Functions");
    outer->addWidget(stackedWidgetTYK44Functions, 1);

    // Each addWidget takes the next stack index, so the order of these calls through the settings
    // page must match the enum: temperature 0, performance 1, light 2, key 3, macro 4, setting 5.
    stackedWidgetTYK44Functions->addWidget(new formTYK44Functions_Temperature(this));
    stackedWidgetTYK44Functions->addWidget(new formTYK44Functions_Performance(this));
    stackedWidgetTYK44Functions->addWidget(new formTYK44Functions_Light(this));
    // The key page and the macro pages, each with its own device view.
    auto* keyPage = new formTYK44Functions_Key(this);
    auto* keyView = new formTYK44_DeviceShow(keyPage);
    keyView->SetShowMode(eiTYK44_DeviceShowMode_Key);
    // Naming keyPage as the receiver ends the connection when that page is destroyed, so the
    // captured pointer is not used after it.
    connect(keyView, &formTYK44_DeviceShow::signal_btnReset_clicked, keyPage,
        [keyPage](enumTYK44_DeviceShowMode mode) { keyPage->on_btnReset_clicked(mode); });
    keyPage->DeviceShowLayout()->addWidget(keyView);
    auto* macroPage = new formTYK44Functions_Macro(this);
    // This view belongs to the macro list page, so it shows only while that page of the macro form
    // does.
    auto* macroView = new formTYK44_DeviceShow(macroPage->ListPage());
    macroView->SetShowMode(eiTYK44_DeviceShowMode_MacroList);
    macroPage->ListPage()->DeviceShowLayout()->addWidget(macroView);
    connect(keyPage, &formTYK44Functions_Key::signal_SwitchToTYK44FunctionPage, this, [this](int page) {
        slot_SwitchToTYK44FunctionPage(static_cast<enumPageIndex_stackedWidgetTYK44Functions>(page));
    });
    // The macro page hands its macro to the key page through this signal; the switcher wires the
    // two together.
    connect(macroPage, &formTYK44Functions_Macro::signal_SetMacroInfo2Mouse, keyPage,
        &formTYK44Functions_Key::slot_SetMacroInfo2Mouse);
    stackedWidgetTYK44Functions->addWidget(keyPage);
    stackedWidgetTYK44Functions->addWidget(macroPage);
    stackedWidgetTYK44Functions->addWidget(new formTYK44Functions_Setting(this));

    // The clicked signal comes from the user's click or an explicit emit, not from setChecked.
    // Code that checks a button must therefore change the page itself.
    connect(m_buttons[0], &QRadioButton::clicked, this, &formTYK44Functions::on_radioButtonTemperature_clicked);
    connect(m_buttons[1], &QRadioButton::clicked, this, &formTYK44Functions::on_radioButtonPerformance_clicked);
    connect(m_buttons[2], &QRadioButton::clicked, this, &formTYK44Functions::on_radioButtonLight_clicked);
    connect(m_buttons[3], &QRadioButton::clicked, this, &formTYK44Functions::on_radioButtonKey_clicked);
    connect(m_buttons[4], &QRadioButton::clicked, this, &formTYK44Functions::on_radioButtonMacro_clicked);
    connect(m_buttons[5], &QRadioButton::clicked, this, &formTYK44Functions::on_radioButtonSetting_clicked);
    // Checking the button does not run its slot, so the start page is set by the next line as
    // well.
    m_buttons[5]->setChecked(true);
    stackedWidgetTYK44Functions->setCurrentIndex(eiTYK44FunctionsPage_Setting);
    RetranslateUI();
}

// Null for an index outside 0..5, so callers must test the result.
QRadioButton* formTYK44Functions::Button(int index) const
{
    return (index >= 0 && index < 6) ? m_buttons[index] : nullptr;
}

// Needs all six buttons, which is why the constructor calls it last.
void formTYK44Functions::RetranslateUI()
{
    m_buttons[0]->setText(tr("温度"));
    m_buttons[1]->setText(tr("性能"));
    m_buttons[2]->setText(tr("灯效"));
    m_buttons[3]->setText(tr("按键"));
    m_buttons[4]->setText(tr("宏"));
    m_buttons[5]->setText(QString());
    m_buttons[5]->setToolTip(tr("设备信息"));
}

// This slot and the five after it only turn the stack; the exclusive group has already moved the
// check mark.
void formTYK44Functions::on_radioButtonTemperature_clicked()
{
    stackedWidgetTYK44Functions->setCurrentIndex(eiTYK44FunctionsPage_Temperature);
}
void formTYK44Functions::on_radioButtonPerformance_clicked()
{
    stackedWidgetTYK44Functions->setCurrentIndex(eiTYK44FunctionsPage_Performance);
}
void formTYK44Functions::on_radioButtonLight_clicked()
{
    stackedWidgetTYK44Functions->setCurrentIndex(eiTYK44FunctionsPage_Light);
}
void formTYK44Functions::on_radioButtonKey_clicked()
{
    stackedWidgetTYK44Functions->setCurrentIndex(eiTYK44FunctionsPage_Key);
}
void formTYK44Functions::on_radioButtonMacro_clicked()
{
    stackedWidgetTYK44Functions->setCurrentIndex(eiTYK44FunctionsPage_Macro);
}
void formTYK44Functions::on_radioButtonSetting_clicked()
{
    stackedWidgetTYK44Functions->setCurrentIndex(eiTYK44FunctionsPage_Setting);
}

// Ends on the macro page whatever value is passed. setChecked moves the mark without a clicked
// signal, so clicked is emitted by hand to run the slot that turns the stack.
void formTYK44Functions::slot_SwitchToTYK44FunctionPage(enumPageIndex_stackedWidgetTYK44Functions page)
{
    Q_UNUSED(page); // the only request is for the macro pages
    m_buttons[eiTYK44FunctionsPage_Macro]->setChecked(true);
    emit m_buttons[eiTYK44FunctionsPage_Macro]->clicked(true);
}

formTYK44::formTYK44(QWidget* parent, int buildDelayMs)
    : CMyWidget(parent)
{
    CTraceScope scope("formTYK44::formTYK44", CTraceScope::Lifetime);
    setObjectName("formTYK44");
    resize(816, 657);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(20, 20, 20, 20);
    inner->setSpacing(12);
    label = new QLabel(this);
    label->setObjectName("label");
    label->setMinimumHeight(40);
    inner->addWidget(label);
    auto* separator = new QLabel(this);
    separator->setObjectName("labelSeparator");
    separator->setFixedHeight(1);
    inner->addWidget(separator);
    stackedWidgetTYK44Main = new QStackedWidget(this);
    stackedWidgetTYK44Main->setObjectName("stackedWidgetTYK44Main");
    inner->addWidget(stackedWidgetTYK44Main, 1);
    outer->addLayout(inner);

    // Created without a parent because the stack takes ownership in addWidget. It must be added
    // first: the slots below rely on index 0 being the tip.
    m_pTip = new formDeviceConnectTip(nullptr);
    stackedWidgetTYK44Main->addWidget(m_pTip);
    // The tip shows until a mouse answers its status request. The mouse is
    // opened only after a settling pause, so the pages are there before any
    // answer while the main window's start is not held up by them.
    stackedWidgetTYK44Main->setCurrentIndex(0);
    // With this page as context the timer call is dropped if the page is destroyed first. If an
    // answer at 120 ms has already built the switcher, the call at 300 ms finds the pointer set
    // and does nothing more.
    QTimer::singleShot(buildDelayMs, this, [this] { Functions(); });

    CTYK44AccessCenter* centre = CTYK44AccessCenter::Init();
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_devices_open, this,
        &formTYK44::slot_NoticeComplete_devices_open);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_tlv, this, &formTYK44::slot_NoticeComplete_get_tlv);
    RetranslateUI();
}

// Builds the switcher once and returns the same one afterwards. Adding it to the stack does not
// change the page on show, so the tip stays until an answer arrives.
formTYK44Functions* formTYK44::Functions()
{
    if (m_pFunctions == nullptr) {
        CTraceScope scope("formTYK44::Functions");
        m_pFunctions = new formTYK44Functions(nullptr);
        stackedWidgetTYK44Main->addWidget(m_pFunctions);
    }
    return m_pFunctions;
}

void formTYK44::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    label->setText(tr("TYK44 电竞鼠标"));
}

// Acts only when no opened device has the vendor id, an empty list included: the tip returns. One
// match among several devices is enough to leave the stack as it is.
void formTYK44::slot_NoticeComplete_devices_open(QString strMissionGUID, struct_devices_open_JsonInfo info)
{
    Q_UNUSED(strMissionGUID);
    for (const struct_opened_dev_JsonInfo& d : info.vector_opened_dev_list) {
        if (d.i_vendor_id == kTyk44VendorId) {
            return; // the status reply that follows shows the pages
        }
    }
    stackedWidgetTYK44Main->setCurrentIndex(0);
}

// A failed answer changes nothing, so the tip or the pages stay as they were.
void formTYK44::slot_NoticeComplete_get_tlv(QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info)
{
    if (!bSuccessful) {
        return;
    }
    // The pointer alone is not enough: pages built at 300 ms miss an answer that was sent at 290
    // ms and arrives at 310 ms, and only the flag shows that.
    if (m_pFunctions == nullptr || !m_bPagesHaveStatus) {
        // Pages built by this answer, or built while it was on its way (their
        // own connections came too late for it), get it from here. A status
        // handled twice changes nothing.
        Functions();
        // Set once and not cleared here, so after a reconnect the pages depend on their own
        // connections.
        m_bPagesHaveStatus = true;
        // findChildren searches the whole tree, so it reaches device views nested inside the
        // pages.
        for (formTYK44_DeviceShow* view : m_pFunctions->findChildren<formTYK44_DeviceShow*>()) {
            view->slot_NoticeComplete_get_tlv(strMissionGUID, bSuccessful, info);
        }
        // Only the performance and settings pages are handed the answer directly; the casts pick
        // them out by type, whatever their index.
        auto* pages = m_pFunctions->Pages();
        for (int i = 0; i < pages->count(); ++i) {
            if (auto* p = qobject_cast<formTYK44Functions_Performance*>(pages->widget(i))) {
                p->slot_NoticeComplete_get_tlv(strMissionGUID, bSuccessful, info);
            } else if (auto* s = qobject_cast<formTYK44Functions_Setting*>(pages->widget(i))) {
                s->slot_NoticeComplete_get_tlv(strMissionGUID, bSuccessful, info);
            }
        }
    }
    // Index 1 exists by now, since the block above has built the switcher if it was lacking.
    stackedWidgetTYK44Main->setCurrentIndex(1);
}
