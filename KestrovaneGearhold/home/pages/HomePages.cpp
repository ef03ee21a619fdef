#include "HomePages.h"

#include "dialogMain.h"
#include "formHomepageKestrovaneGearhold.h"

void RegisterHomePages()
{
    dialogMain::RegisterPageFactory(enumStackedWidgetPage_Homepage,
        [] { return static_cast<QWidget*>(new formHomepageKestrovaneGearhold(nullptr)); });
}
