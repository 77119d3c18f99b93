/*
 * Registers factories for three sign-in pages under fixed names; each calls state() when it runs
 * rather than at registration, so a state set with setState beforehand is the one the new page
 * gets.
 */
#include "screens/auth/auth_pages.h"

#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/auth/language_auth_screen.h"
#include "screens/auth/post_auth_router.h"
#include "screens/auth/role_selection_screen.h"
#include "services/app_state.h"

namespace AuthPages {

namespace {
// Not owned: nothing here deletes it, so whoever installs a state keeps it alive while pages use
// it.
AppState *g_state = nullptr;
}

AppState &state()
{
    return g_state ? *g_state : AppState::instance();
}

void setState(AppState *state)
{
    g_state = state;
}

} // namespace AuthPages

void PageCatalogue::registerAuthPages()
{
    PageRegistry::add(QStringLiteral("LanguageAuthScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new LanguageAuthScreen(AuthPages::state(), parent);
    });
    PageRegistry::add(QStringLiteral("PostAuthRouter"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new PostAuthRouter(AuthPages::state(), parent);
    });
    PageRegistry::add(QStringLiteral("RoleSelectionScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        // A missing "mode" reaches the parser as an empty string.
        return new RoleSelectionScreen(AuthPages::state(), roleSelectionModeFromText(values.value(QStringLiteral("mode")).toString()),
                                       parent);
    });
}
