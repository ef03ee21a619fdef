// Place of a cooler page that this program version does not offer yet (light,
// screen, scene, settings): the page's title and, where the page pictures the
// cooler (screen and settings), the device card.
#pragma once

#include "CMyWidget.h"
#include "FormQlc31FunctionsBase.h"

class QLabel;
class formQLC31_DeviceShow;

class formQLC31FunctionsStandIn : public CMyWidget, public FormQlc31FunctionsBase {
    Q_OBJECT
public:
    formQLC31FunctionsStandIn(QWidget* parent, int pageIndex);
    ~formQLC31FunctionsStandIn() override;

    void RetranslateUI() override;
    int PageIndex() const { return m_pageIndex; }
    formQLC31_DeviceShow* DeviceCard() const { return m_pCard; }

private:
    const int m_pageIndex;
    QLabel* labelFunctionName;
    formQLC31_DeviceShow* m_pCard = nullptr;
};
