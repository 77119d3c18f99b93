/*
 * Turns a count into badge text of at most three characters.
 */
#include "widgets/shell/badge_counts.h"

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
