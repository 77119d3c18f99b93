#pragma once

#include "domain/role_alert.h" // formatAlertBadgeCount, which the sync-tab badge shares

#include <QtCore/QString>

namespace BadgeCounts {

// The sidebar tree's count pill: empty for 0 or less, the number up to 99, "99+" from 100.
QString treeCount(int count);

} // namespace BadgeCounts
