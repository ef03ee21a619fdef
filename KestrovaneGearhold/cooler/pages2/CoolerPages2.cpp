/*
 * Supplies the container with the light page through a factory, which RegisterCoolerPages2 must
 * install before the container asks for pages. Other indexes yield null.
 */
#include "CoolerPages2.h"

#include "Qlc31DataSendCenter.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Light.h"

#include <QRadioButton>

namespace {
QWidget* makePage(formQLC31Functions* container, int index)
{
    switch (index) {
    case enumPageIndex_Light: {
        // The page is also the context of the connection below, so that ends when the page is
        // destroyed.
        auto* page = new formQLC31Functions_Light(container);
        // Opening the tab asks for the switch first, then the current mode.
        QObject::connect(container->TabButton(enumPageIndex_Light), &QRadioButton::clicked, page, [] {
            CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
            CQlc31DataSendCenter::qlc31_get_cur_rgb_lighting_effects();
        });
        return page;
    }
    default:
        return nullptr;
    }
}
} // namespace

void RegisterCoolerPages2()
{
    formQLC31Functions::SetPageFactory(&makePage);
}
