#pragma once

#include "domain/user_role.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

class AppState;

// One bottom tab or rail destination: its icon, the icon while selected and the label
// (a translation key, or an English word the tables do not hold).
struct RoleTab
{
    QString icon;
    QString selectedIcon;
    QString label;
};

// What a tab or a workstation pane shows: the page class the registry builds, with its
// construction values ("embedded", "active", "mode", ...), and the gate it sits behind.
struct ShellPage
{
    QString pageClass;
    QVariantMap values;
    // The route whose processing gate guards the page ("" for none).
    QString processingGateRoute;
    // The agrovet activity gate's feature name ("" for none).
    QString agrovetGateFeature;

    friend bool operator==(const ShellPage &, const ShellPage &) = default;
};

// A page of the class with these arguments and no gate.
inline ShellPage shellPage(const char *pageClass, QVariantMap values = {})
{
    return ShellPage{QString::fromLatin1(pageClass), std::move(values), {}, {}};
}

namespace RoleRouter {

inline constexpr int kTabCount = 5;

// The role's five tabs; the dry-mill list for an aggregator at a dry mill.
QList<RoleTab> tabsFor(UserRole role, bool dryMill);
// True for an aggregator whose facility type is "dry_mill".
bool isDryMill(const AppState &state);
QList<RoleTab> tabsFor(const AppState &state);

// The five tab screens of the role; the selected index sets only the active flag of the
// farmer's map and the aggregator's scanner (active exactly at 2).
QList<ShellPage> screensForRole(UserRole role, int selectedIndex);
// The dry mill's five tab screens. Hulling, quality and dispatch sit behind the same
// processing gates as the routes that open those screens.
QList<ShellPage> dryMillScreens();
QList<ShellPage> tabScreens(const AppState &state);

// "plots_title" for 2, "sync_center" for 3, else "".
QString kycGateFeatureName(int index);
// The tab that carries the pending-sync badge: 3, none for the exporter.
std::optional<int> badgeTabIndex(UserRole role);
// AppState::tabIndex clamped to 0..4 for display.
int clampedIndex(int tabIndex);

} // namespace RoleRouter
