/*
 * Selects, sums, searches and words the lots that wait for a quality release. waiting picks the
 * rows and totalKg adds up whatever rows it is handed. countPill checks neither figure, so its
 * count and weight must come from the same list. Nothing here keeps state between calls.
 */
#include "services/processing/quality_releases_view.h"

#include "services/processing/processing_figures.h"

namespace QualityReleasesView {

namespace {

namespace Figures = ProcessingFigures;

} // namespace

QList<QVariantMap> waiting(const QList<QVariantMap> &lots)
{
    QList<QVariantMap> out;
    for (const QVariantMap &lot : lots)
        if (Figures::text(lot.value(QStringLiteral("processing_state"))) == QLatin1String("awaiting_quality_release"))
            out.append(lot);
    return out;
}

Money totalKg(const QList<QVariantMap> &rows)
{
    Money total;
    for (const QVariantMap &row : rows)
        total += Figures::weight(row.value(QStringLiteral("total_weight_kg")));
    return total;
}

QString weightText(Money kg)
{
    return Figures::massText(kg, QStringLiteral(" kg"));
}

QString countPill(int count, Money kg, bool narrowed)
{
    return QString::number(count) + (narrowed ? QStringLiteral(" Lots (") : QStringLiteral(" Lots Awaiting Release ("))
        + weightText(kg) + QLatin1Char(')');
}

QString variety(const QVariantMap &row)
{
    // A coffee_variety that is present but empty also falls back to variety.
    const QString own = Figures::text(row.value(QStringLiteral("coffee_variety")));
    return own.isEmpty() ? Figures::text(row.value(QStringLiteral("variety"))) : own;
}

bool matches(const QVariantMap &row, const QString &query)
{
    // Trimming comes first, so a query of blanks counts as empty and matches every row.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    for (const QString &value : {Figures::text(row.value(QStringLiteral("lot_code"))), variety(row),
                                 Figures::text(row.value(QStringLiteral("commodity"))),
                                 Figures::text(row.value(QStringLiteral("product_form")))})
        if (value.toLower().contains(needle))
            return true;
    return false;
}

QString cardSubtitle(const QVariantMap &row)
{
    if (!Figures::present(row, QStringLiteral("total_weight_kg")))
        return QStringLiteral("Ready for final inspection");
    // The unit is fixed text here: 1500 kg stays in kg on the card, while weightText shows it in
    // MT.
    return Figures::oneDecimal(Figures::weight(row.value(QStringLiteral("total_weight_kg")))) + QStringLiteral(" kg source lot");
}

} // namespace QualityReleasesView
