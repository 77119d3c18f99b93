// The role shell's page registration, and the gate of the routes that open gated pages.
#include "navigation/page_catalogue.h"
#include "navigation/route_table.h"
#include "screens/shell/main_tab_wrapper_screen.h"
#include "screens/shell/shell_page_host.h"
#include "services/app_state.h"

namespace PageCatalogue {

void registerShellPages()
{
    MainTabWrapperScreen::registerPage();
    // A gated route shows its page through the same host, and so the same gate
    // decisions and lock pages, as the shell's tabs and views.
    RouteTable::setGatedPageFactory([](const RouteTable::RouteEntry &entry, const QVariantMap &values, QWidget *parent) {
        return static_cast<QWidget *>(ShellPageHost::forRoute(AppState::instance(), entry, values, parent));
    });
}

} // namespace PageCatalogue
