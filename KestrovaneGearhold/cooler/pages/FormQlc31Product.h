// The cooler's card on the home page's dashboard: product picture, name,
// connection picture and a button leading to the cooler's pages.
#pragma once

#include "CMyWidget.h"

class QLabel;
class QPushButton;

class FormQlc31Product : public CMyWidget {
    Q_OBJECT
public:
    explicit FormQlc31Product(QWidget* parent = nullptr);
    ~FormQlc31Product() override;

    void RetranslateUI() override;
    QLabel* ConnTypeLabel() const { return imgConnType; }
    QPushButton* GoConfigButton() const { return pushButtonGoConfig; }

signals:
    void signalGoConfig();

public slots:
    // 1 USB (wired), 2 Bluetooth; other values keep the picture.
    void UpdateConnTypeIcon(int connType);

private:
    QLabel* labelProductName;
    QLabel* labelSeparator;
    QLabel* imgProduct;
    QLabel* imgConnType;
    QPushButton* pushButtonGoConfig;
};
