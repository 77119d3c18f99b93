#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"
#include "screens/start_page.h"

namespace PageCatalogue {

void registerStartPages()
{
    // Until the sign-in screens are part of the build, "/" opens the start page.
    PageRegistry::add(QStringLiteral("LanguageAuthScreen"),
                      [](const QVariantMap &, QWidget *parent) -> QWidget * { return new StartPage(parent); });
}

void registerAll()
{
    registerStartPages();
}

} // namespace PageCatalogue
