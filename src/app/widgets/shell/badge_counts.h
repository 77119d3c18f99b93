#pragma once

#include <QtCore/QString>

// The text of an alert or tab badge: empty below 1, the number from 1 to 9, "9+" above 9.
QString formatAlertBadgeCount(int count);

namespace BadgeCounts {

// The sidebar tree's count pill: empty for 0 or less, the number up to 99, "99+" from 100.
QString treeCount(int count);

} // namespace BadgeCounts
