/*
 * Decides which category the store selection opens with, which partner rows it shows and how their
 * values are read. A route argument becomes a chip label, that label filters the rows, and the
 * conversions turn a row into a store, its categories or a partnership lookup. The functions keep
 * no state between calls and can be called in any order.
 */
#include "services/agrovet/agrovet_selection_rules.h"

#include "domain/agrovet_category_utils.h"
#include "services/finance/finance_values.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace AgrovetSelectionRules {

namespace FV = FinanceValues;

QStringList chipLabels()
{
    QStringList labels{AgrovetCategoryUtils::allFilter()};
    labels << AgrovetCategoryUtils::catalogCategories();
    return labels;
}

QString startingCategory(const QVariant &routeArgument)
{
    const QString all = AgrovetCategoryUtils::allFilter();
    if (routeArgument.typeId() != QMetaType::QString || routeArgument.toString().isEmpty())
        return all;
    const QString argument = routeArgument.toString().toLower();
    QString selected = all;
    if (argument != QLatin1String("all")) {
        // Labels are tried in chip order and the first one wins. A match in either direction is
        // enough, so a shortened label or a longer phrase around it can both find it.
        for (const QString &label : chipLabels()) {
            const QString lower = label.toLower();
            if (lower == argument || lower.contains(argument) || argument.contains(lower)) {
                selected = label;
                break;
            }
        }
    }
    // Runs after the loop and overrides its choice. "seedlings" needs it, since neither that word
    // nor "seeds & hybrids" contains the other.
    if (argument.contains(QLatin1String("seed")))
        selected = QStringLiteral("Seeds & Hybrids");
    return selected;
}

QList<QVariantMap> filterPartnersForCategory(const QList<QVariantMap> &rows, const QString &category)
{
    if (category == AgrovetCategoryUtils::allFilter())
        return rows;
    QList<QVariantMap> kept;
    for (const QVariantMap &row : rows) {
        const std::optional<QStringList> eligible = AgrovetCategoryUtils::textList(row.value(QStringLiteral("eligible_categories")));
        // A partner without a list, or with an empty one, is taken as unrestricted and shown under
        // each category.
        const bool shown = !eligible || eligible->isEmpty()
                           || std::any_of(eligible->cbegin(), eligible->cend(),
                                          [&](const QString &entry) { return AgrovetCategoryUtils::matches(category, entry); });
        if (shown)
            kept.append(row);
    }
    // Rows with equal names keep the backend's order. The comparison is by character code, so
    // "Zed" comes before "apple".
    std::stable_sort(kept.begin(), kept.end(), [](const QVariantMap &a, const QVariantMap &b) {
        return FV::textOr(a.value(QStringLiteral("store_name")), QString()) < FV::textOr(b.value(QStringLiteral("store_name")), QString());
    });
    return kept;
}

AgrovetStore storeFromPartner(const QVariantMap &row)
{
    AgrovetStore store;
    store.storeId = FV::textOr(row.value(QStringLiteral("agrovet_store_id")), QString());
    store.name = FV::textOr(row.value(QStringLiteral("store_name")), QStringLiteral("Partner store"));
    store.location = FV::textOr(row.value(QStringLiteral("store_location")), QString());
    store.distanceKm = 0;
    store.isVerified = true;
    return store;
}

QStringList eligibleCategoriesFromPartner(const QVariantMap &row)
{
    return AgrovetCategoryUtils::categoriesForPartnership(row.value(QStringLiteral("eligible_categories")));
}

QHash<QString, QString> partnershipTable(const QList<QVariantMap> &rows)
{
    QHash<QString, QString> table;
    for (const QVariantMap &row : rows) {
        const std::optional<QString> partnership = FV::text(row.value(QStringLiteral("partnership_id")));
        // If two rows name the same store, the later partnership replaces the earlier one.
        if (partnership)
            table.insert(FV::textOr(row.value(QStringLiteral("agrovet_store_id")), QString()), *partnership);
    }
    return table;
}

QString plainReal(double value)
{
    // 15 gives "15.0" and 2.5 gives "2.5". Infinite and not-a-number values fail this test and go
    // to the general format, whose 15 digits also turn 0.1 + 0.2 into "0.3".
    if (std::isfinite(value) && value == std::trunc(value))
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 15);
}

std::optional<bool> isOpenAt(const QString &operatingHours, QTime time)
{
    const QString hours = operatingHours.trimmed().toLower();
    // Tested before the time is looked at, so such a store counts as open even for an invalid
    // time.
    if (hours.contains(QLatin1String("24/7")) || hours.contains(QLatin1String("24 hours")))
        return true;
    // Groups 1 to 3 are the opening hour, minutes and a or p, and groups 4 to 6 the same for
    // closing. Only lower case is matched, which the conversion above provides. Text after the
    // closing time is ignored.
    static const QRegularExpression span(QStringLiteral(
        R"(^(\d{1,2})(?::(\d{2}))?\s*([ap])\.?m\.?\s*(?:-|–|—|to)\s*(\d{1,2})(?::(\d{2}))?\s*([ap])\.?m\.?)"));
    const QRegularExpressionMatch match = span.match(hours);
    if (!match.hasMatch() || !time.isValid())
        return std::nullopt;
    const auto minuteOfDay = [&match](int hourGroup) -> std::optional<int> {
        const int hour = match.captured(hourGroup).toInt();
        const int minute = match.captured(hourGroup + 1).isEmpty() ? 0 : match.captured(hourGroup + 1).toInt();
        if (hour < 1 || hour > 12 || minute > 59)
            return std::nullopt;
        const bool afternoon = match.captured(hourGroup + 2) == QLatin1String("p");
        // The remainder turns 12 into 0 before the afternoon is added: 12:30 AM is 30, 12 PM is
        // 720 and 6 PM is 1080.
        return (hour % 12 + (afternoon ? 12 : 0)) * 60 + minute;
    };
    const std::optional<int> opens = minuteOfDay(1);
    const std::optional<int> closes = minuteOfDay(4);
    if (!opens || !closes)
        return std::nullopt;
    const int now = time.hour() * 60 + time.minute();
    // Equal times are read as open all day and not as an empty span.
    if (*opens == *closes)
        return true;
    // The closing minute is already closed: with 8 AM to 6 PM, 480 is open and 1080 is not.
    if (*opens < *closes)
        return now >= *opens && now < *closes;
    // For 6 PM to 2 AM the limits are 1080 and 120, so 11 PM (1380) is open and 3 AM (180) is
    // closed.
    return now >= *opens || now < *closes; // open past midnight
}

} // namespace AgrovetSelectionRules
