#include "widgets/shell/badge_counts.h"

QString formatAlertBadgeCount(int count)
{
    if (count < 1)
        return {};
    if (count > 9)
        return QStringLiteral("9+");
    return QString::number(count);
}

namespace BadgeCounts {

QString treeCount(int count)
{
    if (count <= 0)
        return {};
    if (count >= 100)
        return QStringLiteral("99+");
    return QString::number(count);
}

} // namespace BadgeCounts
