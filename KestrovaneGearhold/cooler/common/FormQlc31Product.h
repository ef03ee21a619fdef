// The cooler's card on the home page's dashboard: product picture, name,
// connection picture and a button leading to the cooler's pages.
#pragma once

#include "CProductCard.h"

class FormQlc31Product : public CProductCard {
    Q_OBJECT
public:
    explicit FormQlc31Product(QWidget* parent = nullptr);
    ~FormQlc31Product() override;

    void RetranslateUI() override;

public slots:
    // 1 USB (wired), 2 Bluetooth; other values keep the picture.
    void UpdateConnTypeIcon(int connType);
};
