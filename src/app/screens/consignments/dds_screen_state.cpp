/*
 * Derives what the due-diligence screen shows from the consignment record, the lineage and an
 * optional snapshot. The lineage getters all start from lineageRoot(), which prefers the copy
 * frozen in the snapshot, so plots, quantities and completeness describe the same data. The phase
 * comes from the snapshot alone and in turn decides whether the bundle can be shared. Results are
 * worked out afresh on each call, so they follow the fields without a refresh step.
 */
#include "screens/consignments/dds_screen_state.h"

#include "platform/clock.h"
#include "services/exporter/exporter_values.h"

namespace {

const QString kDdsDash = QStringLiteral("\u2014");

// Tests the exact type first because toMap() turns a non-map into an empty map, which would look
// like a record without fields.
std::optional<QVariantMap> ddsRecordOf(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

} // namespace

namespace DdsFormats {

QString timestamp(const QVariant &value)
{
    // The stored text itself: up to date and minute, with the first "T" as a blank.
    if (!value.isValid() || value.isNull())
        return kDdsDash;
    QString text = ExporterValues::plainText(value);
    if (text.size() < 16)
        return text;
    // For example, "2024-05-01T10:30:45Z" is cut to "2024-05-01T10:30" and then shown as
    // "2024-05-01 10:30".
    text = text.left(16);
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    if (t >= 0)
        text[t] = QLatin1Char(' ');
    return text;
}

QString quantity(const QVariant &value)
{
    return ConsignmentFormats::quantity(value);
}

QString humanStatus(const QString &status)
{
    if (status == QLatin1String(kDdsVerified))
        return QStringLiteral("Verified deforestation-free");
    // replace() edits in place, hence the copy; "NOT_CHECKED" becomes "not checked".
    QString text = status;
    return text.replace(QLatin1Char('_'), QLatin1Char(' ')).toLower();
}

QString shortId(const QString &id)
{
    return id.size() > 8 ? id.right(8).toUpper() : id;
}

QString shortHash(const QString &hash)
{
    // A 64-character hash shrinks to 17: eight from each end around the ellipsis.
    return hash.size() <= 16 ? hash : hash.left(8) + QStringLiteral("\u2026") + hash.right(8);
}

} // namespace DdsFormats

QString ExporterDdsScreenState::id() const
{
    return ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id")));
}

QString ExporterDdsScreenState::label() const
{
    const QString number = ExporterValues::plainText(record.value(QStringLiteral("consignment_number")));
    return number.isEmpty() ? id() : number;
}

DdsPhase ExporterDdsScreenState::phase() const
{
    if (!snapshot)
        return DdsPhase::pending;
    // Approval is tested first, so an approved snapshot never reports complete or incomplete.
    if (DdsSnapshots::isApproved(*snapshot))
        return DdsPhase::approved;
    return DdsSnapshots::isComplete(*snapshot) ? DdsPhase::complete : DdsPhase::incomplete;
}

std::optional<QVariantMap> ExporterDdsScreenState::lineageRoot() const
{
    if (snapshot) {
        const QVariant frozen = snapshot->value(QStringLiteral("lineage_snapshot"));
        // A frozen value that is present but not a map yields nullopt; the live lineage is used
        // only when the frozen one is absent or null.
        if (frozen.isValid() && !frozen.isNull())
            return ddsRecordOf(frozen);
    }
    return ddsRecordOf(QVariant(lineage));
}

QList<LineagePlotRow> ExporterDdsScreenState::plots() const
{
    QList<LineagePlotRow> rows;
    const std::optional<QVariantMap> root = lineageRoot();
    if (!root)
        return rows;
    const QVariant plots = root->value(QStringLiteral("plots"));
    if (plots.typeId() != QMetaType::QVariantList)
        return rows;
    for (const QVariant &plot : plots.toList())
        rows.append(plot.toMap());
    return rows;
}

std::optional<QVariantMap> ExporterDdsScreenState::lineageQuantities() const
{
    const std::optional<QVariantMap> root = lineageRoot();
    return root ? ddsRecordOf(root->value(QStringLiteral("quantities"))) : std::nullopt;
}

bool ExporterDdsScreenState::lineageComplete() const
{
    const std::optional<QVariantMap> root = lineageRoot();
    const QVariant complete = root ? root->value(QStringLiteral("complete")) : QVariant();
    // Only a true flag settles the answer; a false, missing or non-boolean one leaves it to the
    // plots, where a single unverified row is enough for false.
    if (complete.typeId() == QMetaType::Bool && complete.toBool())
        return true;
    for (const LineagePlotRow &plot : plots())
        if (ExporterValues::plainText(plot.value(QStringLiteral("verification_status"))) != QLatin1String(kDdsVerified))
            return false;
    return true;
}

bool ExporterDdsScreenState::canShareBundle() const
{
    const DdsPhase p = phase();
    return snapshot && (p == DdsPhase::complete || p == DdsPhase::approved);
}

std::optional<DdsSnapshot> ExporterDdsScreenState::snapshotFromGenerateResult(const QVariantMap &result)
{
    return DdsSnapshots::fromGenerateResult(result, Clock::current().nowUtc());
}
