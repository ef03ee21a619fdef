// Page asking the user to connect the device, shown by the device pages while
// no device is connected.
#pragma once

#include "CMyWidget.h"

class QLabel;

class formDeviceConnectTip : public CMyWidget {
    Q_OBJECT
public:
    explicit formDeviceConnectTip(QWidget* parent = nullptr);
    ~formDeviceConnectTip() override;

    void RetranslateUI() override;
    QLabel* TipLabel() const { return m_label; }

private:
    QLabel* m_label;
};
