// The role shell's page registration.
#include "navigation/page_catalogue.h"
#include "screens/shell/main_tab_wrapper_screen.h"

namespace PageCatalogue {

void registerShellPages()
{
    MainTabWrapperScreen::registerPage();
}

} // namespace PageCatalogue
