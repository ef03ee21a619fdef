#include "dialogAbout.h"

#include "HomeVersion.h"
#include "TraceLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

dialogAbout::dialogAbout(QWidget* parent)
    : CMyDialog(parent)
{
    CTraceScope scope("dialogAbout::dialogAbout", CTraceScope::Lifetime);
    setObjectName("dialogAbout");
    setFixedSize(440, 318);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 12, 12, 20);
    auto* titleRow = new QHBoxLayout;
    labelTitle = new QLabel(this);
    labelTitle->setObjectName("labelTitle");
    labelTitle->setMaximumHeight(25);
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    btnClose->setFixedSize(25, 25);
    // A QPushButton inside a QDialog is auto-default, so without this Enter could press the close
    // button.
    btnClose->setAutoDefault(false);
    titleRow->addWidget(labelTitle);
    titleRow->addStretch();
    titleRow->addWidget(btnClose);
    outer->addLayout(titleRow);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 20, 10, 0);
    body->setSpacing(18);
    labelLogo = new QLabel(this);
    labelLogo->setObjectName("labelLogo");
    labelLogo->setFixedSize(53, 52);
    body->addWidget(labelLogo, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(12);
    labelNameAndVersion = new QLabel(this);
    labelNameAndVersion->setObjectName("labelNameAndVersion");
    labelCopyRightChinese = new QLabel(this);
    labelCopyRightChinese->setObjectName("labelCopyRightChinese");
    labelCopyRightChinese->setWordWrap(true);
    labelCopyRightEngish = new QLabel(this);
    labelCopyRightEngish->setObjectName("labelCopyRightEngish");
    labelCopyRightEngish->setWordWrap(true);
    text->addWidget(labelNameAndVersion);
    text->addWidget(labelCopyRightChinese);
    text->addWidget(labelCopyRightEngish);
    text->addStretch(1);
    body->addLayout(text, 1);
    outer->addLayout(body, 1);
    // Matches on_btnClose_clicked() to the child named btnClose, so it has to run after that name
    // is set.
    QMetaObject::connectSlotsByName(this);
    RetranslateUI();
}

dialogAbout::~dialogAbout()
{
    CTraceScope scope("dialogAbout::~dialogAbout", CTraceScope::Lifetime);
}

// The version goes in after translation, so a translated string has to keep the %s marker. The
// Chinese notice shows only while the global g_enumLanguage is enumLanguage_ZH_CN; the language
// argument of SwitchSkinEvent() is not consulted, so the global must be current before the call.
void dialogAbout::FillTexts()
{
    labelNameAndVersion->setText(tr("Kestrovane Gearhold v%s").replace("%s", kKgAppVersion));
    labelCopyRightChinese->setText(tr("版权所有 © 2024 Kestrovane 科技有限公司。保留所有权利。"));
    labelCopyRightEngish->setText(
        QStringLiteral("Copyright © 2024 Kestrovane Technology Co., Ltd. All rights reserved."));
    labelCopyRightChinese->setVisible(g_enumLanguage == enumLanguage_ZH_CN);
}

void dialogAbout::SwitchSkinEvent(enumSkin skin, enumLanguage language)
{
    FillTexts();
    CMyDialog::SwitchSkinEvent(skin, language);
}

void dialogAbout::RetranslateUI()
{
    setWindowTitle(tr("Dialog"));
    btnClose->setToolTip(tr("关闭"));
    labelTitle->setText(tr("关于"));
    FillTexts();
}

void dialogAbout::on_btnClose_clicked()
{
    close();
}
