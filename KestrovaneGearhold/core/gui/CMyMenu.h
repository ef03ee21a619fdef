// Base of the application's menus: applies its own skin style sheet.
#pragma once

#include "Globals.h"

#include <QMenu>

class CMyMenu : public QMenu {
    Q_OBJECT
public:
    CMyMenu(QString objectName, QWidget* parent = nullptr);
    ~CMyMenu() override;

    virtual void SwitchSkinEvent(enumSkin skin, enumLanguage language);

public slots:
    void slot_SwitchSkin(enumSkin skin, enumLanguage language);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
