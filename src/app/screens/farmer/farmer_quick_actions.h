#pragma once

#include <QtCore/QString>
#include <QtGui/qrgb.h>

#include <functional>
#include <optional>

struct RoleQuickActionItem;

// The quick actions of the farmer's hubs (the dashboard's and the category hub's).
namespace FarmerQuickActions {

// An action with its texts, its icon in `accent` on `background`, what a tap does and, when
// given, a badge count.
RoleQuickActionItem item(const QString &title, const QString &subtitle, const QString &icon, QRgb accent, QRgb background,
                         std::function<void()> onTap, std::optional<int> badge = std::nullopt);

} // namespace FarmerQuickActions
