// The mouse's card on the home page: product image, name, current connection
// mode icon and a button leading to the mouse page.
#pragma once

#include "CProductCard.h"

class FormTyk44Product : public CProductCard {
    Q_OBJECT
public:
    explicit FormTyk44Product(QWidget* parent = nullptr);
    ~FormTyk44Product() override;

    void RetranslateUI() override;

public slots:
    // Connection mode (enum_wireless_status): 0 Bluetooth, 1 wireless, 2 wired.
    void slot_Tyk44ConnTypeChanged(int connType);
};
