/*
 * Holds five tab buttons over a stack whose positions equal the enumPageIndex values, an equality
 * that Page, TabButton and the click slots all rely on. A click first runs the button's own slot,
 * which switches the stack, and then the group's signal, which calls onTabClicked to compare the
 * new position with m_previousIndex and prompt for the page being left. Construction order
 * matters: buttons and stack first, then the cooling page, then the rest, because
 * MakeQlc31FunctionPage reads all of them through the container.
 */
#include "formQLC31Functions.h"

#include "CoolerPagesCommon.h"
#include "FormQlc31FunctionsBase.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31FunctionPages.h"
#include "TraceLog.h"
#include "formQLC31Functions_Cooling.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Without a focus policy a click on a tab does not pull the keyboard focus away from the field
// being edited.
QRadioButton* tab(QWidget* parent, const char* name)
{
    auto* button = new QRadioButton(parent);
    button->setObjectName(name);
    button->setMinimumHeight(30);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Gives null for a null page and for one that does not derive from FormQlc31FunctionsBase, so
// callers have to check.
FormQlc31FunctionsBase* functionsBase(QWidget* page)
{
    return dynamic_cast<FormQlc31FunctionsBase*>(page);
}
} // namespace

formQLC31Functions::formQLC31Functions(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formQLC31Functions::formQLC31Functions", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions");
    resize(817, 557);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    radioButtonCooling = tab(this, "radioButtonCooling");
    radioButtonLight = tab(this, "radioButtonLight");
    radioButtonScreen = tab(this, "radioButtonScreen");
    radioButtonScene = tab(this, "radioButtonScene");
    radioButtonSetting = tab(this, "radioButtonSetting");
    radioButtonSetting->setFixedSize(36, 36);
    // setChecked does not emit clicked, so this preselection runs no tab slot; it matches the page
    // set as current at the end of the constructor.
    radioButtonSetting->setChecked(true);
    row->addWidget(radioButtonCooling);
    row->addWidget(radioButtonLight);
    row->addWidget(radioButtonScreen);
    row->addWidget(radioButtonScene);
    row->addStretch(1);
    row->addWidget(radioButtonSetting);
    column->addLayout(row);
    stackedWidgetQLC31Functions = new QStackedWidget(this);
    stackedWidgetQLC31Functions->setObjectName("stackedWidgetQLC31Functions");
    column->addWidget(stackedWidgetQLC31Functions, 1);

    m_group.setExclusive(true);
    for (QRadioButton* button :
        { radioButtonCooling, radioButtonLight, radioButtonScreen, radioButtonScene, radioButtonSetting }) {
        m_group.addButton(button);
    }
    // m_pCooling has to be set before the loop, since the scene and settings pages connect to it
    // through CoolingPage. Being added first gives it position 0, enumPageIndex_Cooling.
    m_pCooling = new formQLC31Functions_Cooling(this);
    stackedWidgetQLC31Functions->addWidget(m_pCooling);
    // The rising order puts each page at the position its enum value names, and it lets the scene
    // page (3) find the light page (1) already in the stack.
    for (int index = enumPageIndex_Light; index <= enumPageIndex_Setting; ++index) {
        stackedWidgetQLC31Functions->addWidget(MakeQlc31FunctionPage(this, index));
    }
    stackedWidgetQLC31Functions->setCurrentIndex(enumPageIndex_Setting);
    RetranslateUI();

    // Qt calls slots in the order they were connected. The page maker connected to the light,
    // screen and scene buttons earlier, so their requests to the cooler go out before the stack
    // switches.
    connect(radioButtonCooling, &QRadioButton::clicked, this, &formQLC31Functions::on_radioButtonCooling_clicked);
    connect(radioButtonLight, &QRadioButton::clicked, this, &formQLC31Functions::on_radioButtonLight_clicked);
    connect(radioButtonScreen, &QRadioButton::clicked, this, &formQLC31Functions::on_radioButtonScreen_clicked);
    connect(radioButtonScene, &QRadioButton::clicked, this, &formQLC31Functions::on_radioButtonScene_clicked);
    connect(radioButtonSetting, &QRadioButton::clicked, this, &formQLC31Functions::on_radioButtonSetting_clicked);
    // After the button's own clicked: the stack already shows the new page.
    connect(&m_group, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
        &formQLC31Functions::onTabClicked);
}

formQLC31Functions::~formQLC31Functions()
{
    CTraceScope scope("formQLC31Functions::~formQLC31Functions", CTraceScope::Lifetime);
}

void formQLC31Functions::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    radioButtonCooling->setText(tr("散热"));
    radioButtonLight->setText(tr("灯效"));
    radioButtonScreen->setText(tr("屏幕"));
    radioButtonScene->setText(tr("情景"));
    radioButtonSetting->setToolTip(tr("设备信息"));
}

// The stack returns null for a position it does not hold; the page maker depends on that while the
// stack is still being filled.
QWidget* formQLC31Functions::Page(int index) const
{
    return stackedWidgetQLC31Functions->widget(index);
}

QRadioButton* formQLC31Functions::TabButton(int index) const
{
    // The array must keep the order of the enumPageIndex values; 4 gives the settings button,
    // while -1 and 5 give null.
    QRadioButton* const buttons[]
        = { radioButtonCooling, radioButtonLight, radioButtonScreen, radioButtonScene, radioButtonSetting };
    return index >= 0 && index < 5 ? buttons[index] : nullptr;
}

void formQLC31Functions::on_radioButtonCooling_clicked()
{
    stackedWidgetQLC31Functions->setCurrentIndex(enumPageIndex_Cooling);
    // The cooling state is requested here because the page maker connects no request to this tab.
    CQlc31DataSendCenter::qlc31_get_cur_cooling_config();
}

void formQLC31Functions::on_radioButtonLight_clicked()
{
    stackedWidgetQLC31Functions->setCurrentIndex(enumPageIndex_Light);
}

void formQLC31Functions::on_radioButtonScreen_clicked()
{
    stackedWidgetQLC31Functions->setCurrentIndex(enumPageIndex_Screen);
}

void formQLC31Functions::on_radioButtonScene_clicked()
{
    stackedWidgetQLC31Functions->setCurrentIndex(enumPageIndex_Scene);
}

void formQLC31Functions::on_radioButtonSetting_clicked()
{
    stackedWidgetQLC31Functions->setCurrentIndex(enumPageIndex_Setting);
}

void formQLC31Functions::onTabClicked()
{
    // The stack has already switched, so its current index is the page being opened. From light to
    // screen, previous is 1 and current is 2, and the light page is the one asked about.
    const int current = stackedWidgetQLC31Functions->currentIndex();
    const int previous = m_previousIndex;
    // The value -1 means that no tab was clicked yet: the first click only records where the user
    // is. A second click on the open tab leaves no page, so it prompts for nothing.
    if (previous == -1 || previous == current) {
        m_previousIndex = current;
        return;
    }
    FormQlc31FunctionsBase* page = functionsBase(Page(previous));
    if (page == nullptr) {
        return;
    }
    // The prompt names the page being left.
    QRadioButton* tab = TabButton(previous);
    PromptSaveModification(page, CoolerPages::MainWindow(), tab != nullptr ? tab->text() : QString());
    m_previousIndex = current;
}
