/*
 * Builds the light, screen, scene and settings pages one index at a time and connects them to
 * their tab buttons or to sibling pages that already sit in the container's stack. The options
 * live in one function-local static: registering overwrites it, and the maker reads it while a
 * page is being built. Registration therefore has to come before the container is constructed,
 * because the container makes its pages in its constructor.
 */
#include "Qlc31FunctionPages.h"

#include "Qlc31DataSendCenter.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Cooling.h"
#include "formQLC31Functions_Light.h"
#include "formQLC31Functions_Scene.h"
#include "formQLC31Functions_Screen.h"
#include "formQLC31Functions_Setting.h"

#include <QRadioButton>

namespace {
// The static is built on the first call, so the defaults are in place even when nothing was
// registered.
structQlc31FunctionPageOptions& registeredOptions()
{
    static structQlc31FunctionPageOptions options;
    return options;
}
} // namespace

// Call it with rising indexes: the scene and settings pages look up the cooling page, and the
// scene page also the light page, at the moment they are made. The container owns no page yet when
// its own constructor starts, so a page made too early would simply stay unconnected.
QWidget* MakeQlc31FunctionPage(formQLC31Functions* container, int index)
{
    switch (index) {
    case enumPageIndex_Light: {
        // The page is also the context object of the connection below, so the requests end when
        // the page is destroyed.
        auto* page = new formQLC31Functions_Light(container);
        // Opening the tab asks for the switch first, then the current mode.
        QObject::connect(container->TabButton(enumPageIndex_Light), &QRadioButton::clicked, page, [] {
            CQlc31DataSendCenter::qlc31_get_rgb_lighting_switch();
            CQlc31DataSendCenter::qlc31_get_cur_rgb_lighting_effects();
        });
        return page;
    }
    case enumPageIndex_Screen: {
        auto* page = new formQLC31Functions_Screen(container, registeredOptions().screenReplyLimitMs);
        // Opening the tab asks for the switch and the stored image.
        QObject::connect(container->TabButton(enumPageIndex_Screen), &QRadioButton::clicked, page, [] {
            CQlc31DataSendCenter::qlc31_get_lcd_screen_switch();
            CQlc31DataSendCenter::qlc31_get_screensaver_image_info();
        });
        return page;
    }
    case enumPageIndex_Scene: {
        auto* page = new formQLC31Functions_Scene(container, registeredOptions().sceneScanPeriodMs);
        // The scene's light mode and fan gear go to the pages that own them.
        if (auto* light = qobject_cast<formQLC31Functions_Light*>(container->Page(enumPageIndex_Light))) {
            QObject::connect(page, &formQLC31Functions_Scene::signalSetSceneLightEffectMode, light,
                &formQLC31Functions_Light::slotSceneLightEffectMode);
        }
        if (formQLC31Functions_Cooling* cooling = container->CoolingPage()) {
            QObject::connect(page, &formQLC31Functions_Scene::signalSetSceneRotateSpeedGear, cooling,
                &formQLC31Functions_Cooling::slotSceneRotateSpeedGear);
        }
        QObject::connect(container->TabButton(enumPageIndex_Scene), &QRadioButton::clicked, page,
            &formQLC31Functions_Scene::LoadAllSceneConfig);
        return page;
    }
    case enumPageIndex_Setting: {
        auto* page = new formQLC31Functions_Setting(container, registeredOptions().setting);
        if (formQLC31Functions_Cooling* cooling = container->CoolingPage()) {
            QObject::connect(page, &formQLC31Functions_Setting::signalRestoreFactorySettings, cooling,
                &formQLC31Functions_Cooling::slotRestoreFactorySettings);
        }
        return page;
    }
    // Index 0 lands here as well, since the container creates the cooling page itself.
    default:
        return nullptr;
    }
}

void RegisterQlc31FunctionPages()
{
    RegisterQlc31FunctionPages(structQlc31FunctionPageOptions());
}

structQlc31FunctionPageOptions Qlc31FunctionPageOptions()
{
    return registeredOptions();
}

// Replaces the whole set at once; a field the caller leaves alone goes in with its default, not
// with the value registered before.
void RegisterQlc31FunctionPages(structQlc31FunctionPageOptions options)
{
    registeredOptions() = options;
}
