#pragma once

#include "services/consignments/consignment_lineage.h"
#include "services/consignments/consignment_records.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// The display texts of the due-diligence screen.
namespace DdsFormats {
// A stored time as its text: under 16 characters unchanged, else its first 16 with the
// first "T" as a blank (2025-03-04T09:15:22.000Z gives 2025-03-04 09:15); "—" for none.
QString timestamp(const QVariant &value);
// None gives "—"; a whole number without decimals, any other with one (1200.46 gives 1200.5).
QString quantity(const QVariant &value);
// "VERIFIED_DEFORESTATION_FREE" gives "Verified deforestation-free"; others lower-cased with
// each "_" a space.
QString humanStatus(const QString &status);
// Longer than 8 characters: the last 8 in upper case; else unchanged.
QString shortId(const QString &id);
// Up to 16 characters unchanged; else the first 8, "…" and the last 8.
QString shortHash(const QString &hash);
} // namespace DdsFormats

// Where a consignment's due-diligence statement stands.
enum class DdsPhase { pending, incomplete, complete, approved };

inline constexpr char kDdsVerified[] = "VERIFIED_DEFORESTATION_FREE";

// What the due-diligence screen holds and what it derives at every build (nothing of the
// derived values is cached).
struct ExporterDdsScreenState
{
    ConsignmentRecord record;
    bool loading = true;
    bool busy = false;    // a generation or an approval runs
    bool sharing = false; // the evidence bundle is being built and shared
    bool manager = false;
    QString error;        // empty unless the last load failed
    ConsignmentLineage lineage;
    std::optional<DdsSnapshot> snapshot;

    QString id() const;
    // The record's `consignment_number` as text, else its id.
    QString label() const;
    DdsPhase phase() const;
    // The snapshot's frozen lineage when it holds one, else the live lineage; none unless
    // that is a record.
    std::optional<QVariantMap> lineageRoot() const;
    QList<LineagePlotRow> plots() const;
    std::optional<QVariantMap> lineageQuantities() const;
    // The root's `complete` when true, else whether every plot is verified (so true with
    // no plots).
    bool lineageComplete() const;
    bool canShareBundle() const;

    // The snapshot shown when the stored one cannot be read back after a generation.
    static std::optional<DdsSnapshot> snapshotFromGenerateResult(const QVariantMap &result);
};
