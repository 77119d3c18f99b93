/*
 * Packs a hub action's texts, icon, colours, tap callback and optional badge into one value that
 * the caller owns.
 */
#include "screens/farmer/farmer_quick_actions.h"

#include "widgets/shell/quick_actions.h"

namespace FarmerQuickActions {

RoleQuickActionItem item(const QString &title, const QString &subtitle, const QString &icon, QRgb accent, QRgb background,
                         std::function<void()> onTap, std::optional<int> badge)
{
    RoleQuickActionItem entry;
    entry.title = title;
    entry.subtitle = subtitle;
    entry.icon = icon;
    // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor would ignore.
    entry.accentColor = QColor::fromRgba(accent);
    entry.backgroundColor = QColor::fromRgba(background);
    entry.onTap = std::move(onTap);
    entry.badgeCount = badge;
    return entry;
}

} // namespace FarmerQuickActions
