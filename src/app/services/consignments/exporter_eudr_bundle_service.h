#pragma once

#include "services/consignments/consignment_lineage.h"
#include "utils/ordered_json.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// One source plot as the bundle carries it, members in this order: `plot_id`,
// `coordinates` (the usable closed ring, or null), `verification_status`,
// `eudr_risk_score`, `attributed_weight_kg`, `verified_at`.
using EvidencePlot = OrderedJson;
// The GeoJSON FeatureCollection with the bundle's metadata (see buildGeoJson).
using EvidenceFeatureCollection = OrderedJson;

// The values of `bundle_status`.
namespace EudrBundleStatus {
inline constexpr char ready[] = "READY_FOR_EU_SUBMISSION";
inline constexpr char incomplete[] = "INCOMPLETE_INTERNAL_REVIEW_ONLY";
inline constexpr char pending[] = "PENDING_MANAGER_APPROVAL";
} // namespace EudrBundleStatus

// The EUDR evidence bundle of a consignment: a ZIP holding the GeoJSON of its source
// plots with usable boundaries and a PDF summary, built in memory from the due-diligence
// snapshot and handed to the share sheet. Stateless; nothing is read from or written to
// the backend.
//
// A plot boundary goes into the bundle only when it is a usable polygon: positions of two
// numbers or more, longitudes in [-180, 180], latitudes in [-90, 90], at least 4 positions
// once closed (a position repeated at once counting once) and no crossing edges. Its
// positions are written exactly as the backend gave them; an open ring is closed with a
// copy of its first position. Anything else (multi-polygons, bare positions, non-numeric
// values) leaves the plot without a feature, with a gap sentence instead. Each feature
// carries its geodesic `Area` in hectares, which the EU system's GeoJSON reads.
class ExporterEudrBundleService
{
public:
    ExporterEudrBundleService() = delete;

    // Builds the collection, the PDF and the ZIP off the UI thread and hands the ZIP to
    // the installed share sheet; failures pass through unchanged.
    static QCoro::Task<> shareEvidenceBundle(QString label, bool managerApproved, DdsSnapshot snapshot);

    // Everything the share hands over, built on the calling thread (the share runs this on
    // a worker, with the PDF rendered apart).
    struct Files
    {
        QString zipName;
        QString geoJsonName;
        QString pdfName;
        QByteArray geoJson;
        QByteArray zip;
        QString subject;
        QString text;
    };

    static EvidenceFeatureCollection buildFromSnapshot(const QString &label, bool managerApproved,
                                                       const DdsSnapshot &snapshot, const QDateTime &now);
    static QList<EvidencePlot> plotsFromLineageSnapshot(const QVariantList &rows);
    static EvidencePlot plotFromLineageRow(const LineagePlotRow &row);
    // The geometry's ring as given (the outer ring of a polygon, else the list itself), or
    // none for an empty list.
    static std::optional<QVariantList> polygonRing(const QVariantList &coordinates);
    // The ring as the bundle writes it (see the class comment), or none when unusable.
    static std::optional<OrderedJson> usableRing(const QVariantList &ring);
    static QStringList evidenceGapsFromPlots(const QList<EvidencePlot> &plots,
                                             const std::optional<QVariantMap> &quantities);
    static EvidenceFeatureCollection buildGeoJson(const std::optional<QString> &approvedAt, const QString &label,
                                                  const QStringList &gaps,
                                                  const std::optional<QString> &snapshotGeneratedAt,
                                                  const std::optional<QString> &lineageSha256, bool managerApproved,
                                                  const QList<EvidencePlot> &plots,
                                                  const std::optional<QVariantMap> &product,
                                                  const std::optional<QVariantMap> &quantities, const QDateTime &now);
    static QByteArray encodeGeoJson(const EvidenceFeatureCollection &collection);
    static QCoro::Task<QByteArray> buildPdf(QString label, EvidenceFeatureCollection collection);
    static QString safeFileToken(const QString &label);
    static std::optional<QVariantMap> mapOrNull(const QVariant &value);

    // The share's file names, ZIP (the GeoJSON entry, then the PDF, both deflated) and
    // texts. Throws std::runtime_error when the ZIP cannot be built.
    static Files packFiles(const QString &label, const EvidenceFeatureCollection &collection,
                           const QByteArray &geoJson, const QByteArray &pdf);
};
