/*
 * Shows one macro in a fixed-size row and turns the three menu actions into requests. SetMacroInfo
 * stores a copy of the macro, and the handlers work from that copy: edit just emits the macro's
 * id, while delete and rename first ask through a dialog and then call CTYK44MacroCenter. The
 * handlers leave the labels and the row as they are; new text arrives through SetMacroInfo. The
 * compact variant runs through the same constructor and differs in size, name alignment and hidden
 * widgets.
 */
#include "formListItemMacro.h"

#include "CMyMenu.h"
#include "MouseKeysCommon.h"
#include "TYK44MacroCenter.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogInputBox.h"
#include "dialogMsgBox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using MouseKeys::Named;

formListItemMacro::formListItemMacro(QWidget* parent)
    : formListItemMacro(parent, false)
{
}

formListItemMacro::formListItemMacro(QWidget* parent, bool compact)
    : CMyWidget(parent)
{
    // The compact row has its own object name, so a style sheet can tell it from the full one.
    setObjectName(compact ? "formListItemMacroMini" : "formListItemMacro");
    setFixedSize(251, compact ? 44 : 50);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(3, 3, 3, 3);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    labelIndex = Named<QLabel>(this, "labelIndex");
    SizeFromText(labelIndex, 30, 36);
    labelIndex->setAlignment(Qt::AlignCenter);
    labelIndex->setText("1");
    labelMacroName = Named<QLabel>(this, "labelMacroName");
    if (compact) {
        labelMacroName->setAlignment(Qt::AlignCenter);
    }
    btnMenu = Named<QPushButton>(this, "btnMenu");
    btnMenu->setFixedSize(23, 23);
    row->addWidget(labelIndex);
    row->addWidget(labelMacroName, 1);
    row->addWidget(btnMenu);
    outer->addLayout(row);
    // The actions belong to the row, not to the popup, so they and their connections outlive each
    // menu.
    m_actionEdit = new QAction(this);
    m_actionDelete = new QAction(this);
    m_actionRename = new QAction(this);
    connect(m_actionEdit, &QAction::triggered, this, &formListItemMacro::OnMenuEdit);
    connect(m_actionDelete, &QAction::triggered, this, &formListItemMacro::OnMenuDelete);
    connect(m_actionRename, &QAction::triggered, this, &formListItemMacro::OnMenuRename);
    // Connected directly: matching slots to children by name costs each row.
    connect(btnMenu, &QPushButton::clicked, this, &formListItemMacro::on_btnMenu_clicked);
    // RetranslateUI writes to the three actions and to btnMenu, so it can run only once they
    // exist.
    RetranslateUI();
    labelMacroName->setText(tr("新建宏1"));
    // Number and menu button are built even for the compact row, so SetMacroInfo can fill them
    // without a null check.
    if (compact) {
        labelIndex->hide();
        btnMenu->hide();
    }
}

formListItemMacro::~formListItemMacro() = default;

void formListItemMacro::RetranslateUI()
{
    m_actionEdit->setText(tr("编辑"));
    m_actionDelete->setText(tr("删除"));
    m_actionRename->setText(tr("重命名"));
    btnMenu->setToolTip(tr("更多操作"));
}

void formListItemMacro::SetMacroInfo(int rowNumber, structTYK44MacroInfo macro)
{
    m_macro = std::move(macro);
    labelIndex->setText(QString::number(rowNumber));
    labelMacroName->setText(QString::fromStdString(m_macro.stringFMacroName));
    btnMenu->setProperty("iFID", m_macro.iFID);
}

void formListItemMacro::on_btnMenu_clicked()
{
    // The menu lives on the stack, as exec blocks until it closes. It opens at the button's lower
    // left corner.
    CMyMenu menu("menuMacro", this);
    menu.addAction(m_actionEdit);
    menu.addAction(m_actionDelete);
    menu.addAction(m_actionRename);
    menu.exec(btnMenu->mapToGlobal(QPoint(0, btnMenu->height())));
}

void formListItemMacro::OnMenuEdit()
{
    emit signal_EditMacro(m_macro.iFID);
}

void formListItemMacro::OnMenuDelete()
{
    TRACE_SCOPE("formListItemMacro::OnMenuDelete");
    const QString name = QString::fromStdString(m_macro.stringFMacroName);
    const int answer = dialogMsgBox::MsgBox(
        MouseKeys::MainWindow(), tr("确定删除 [ %1 ] 吗？").arg(name), tr("提示"), 1, 4, QString(), -100, 0, 0);
    if (answer == 1) {
        QString mission;
        CTYK44MacroCenter::DeleteTYK44MacroByFID(m_macro.iFID, mission);
    }
}

void formListItemMacro::OnMenuRename()
{
    TRACE_SCOPE("formListItemMacro::OnMenuRename");
    const QString text = dialogInputBox::InputBox(MouseKeys::MainWindow(), tr("请输入宏的名字"), tr("宏重命名"),
        QString::fromStdString(m_macro.stringFMacroName), 4, 0, 0, 0);
    // An empty answer ends here, so a macro cannot be renamed to nothing.
    if (text.isEmpty()) {
        return;
    }
    // The whole stored macro is sent with just its name replaced, so its other fields keep the
    // values last set.
    m_macro.stringFMacroName = text.toStdString();
    QString mission;
    CTYK44MacroCenter::ModifyTYK44MacroByFID(m_macro.iFID, m_macro, mission);
}

formListItemMacroMini::formListItemMacroMini(QWidget* parent)
    : formListItemMacro(parent, true)
{
}
