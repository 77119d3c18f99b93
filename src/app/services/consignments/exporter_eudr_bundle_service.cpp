/*
 * Turns a due-diligence snapshot into an in-memory ZIP with a GeoJSON file and a PDF summary, then
 * passes it to the document sink for sharing. Lineage rows become plots, plots and quantities
 * become gap sentences, and both feed one collection, which is the source for the GeoJSON bytes,
 * the PDF, the ZIP's time stamp and the message texts, so these agree with each other. Encoding
 * and packing run as worker jobs with the PDF rendered between them, because packing needs the
 * PDF's bytes. No state is kept between calls: the time is read once and travels inside the
 * collection. Bad plot data does not stop the bundle but shows up as a gap and in the status,
 * while a packing failure is thrown.
 */
#include "services/consignments/exporter_eudr_bundle_service.h"

#include "platform/clock.h"
#include "platform/documents/document_sink.h"
#include "platform/pdf/pdf_document.h"
#include "platform/zip/memory_zip.h"
#include "services/plots/area_calculator.h"
#include "utils/json_numbers.h"
#include "utils/safe_names.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QLocale>

#include <qcoro/qcorofuture.h>


#include <cmath>

namespace {

const QString kEudrDash = QStringLiteral("\u2014");
// Compared as an exact, case-sensitive text, both for the gap sentences and for the PDF's count of
// verified plots.
const QString kEudrVerified = QStringLiteral("VERIFIED_DEFORESTATION_FREE");
// Shared by the default product, the PDF's HS line and the share texts, so a product without a
// code reads the same in all three.
const QString kEudrDefaultHsCode = QStringLiteral("090111");

// In Qt 6 a variant holding an empty or null QString is not itself null, so such a text counts as
// set here.
bool eudrIsSet(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// Keeps "absent" apart from "empty": an unset value gives none and lets callers choose a default,
// while an empty text is passed on as it is.
std::optional<QString> eudrTextOrNone(const QVariant &value)
{
    if (!eudrIsSet(value))
        return std::nullopt;
    return value.toString();
}

// None becomes a JSON null, so the member still appears in the document instead of vanishing.
OrderedJson eudrTextOrNull(const std::optional<QString> &text)
{
    return text ? OrderedJson(*text) : OrderedJson();
}

// The finite test matters to usableRing: every comparison with NaN is false, so a NaN coordinate
// would otherwise slip through its range check.
bool eudrIsNumber(const QVariant &value)
{
    return JsonNumbers::holdsNumber(value) && std::isfinite(value.toDouble());
}

// A member's value as the PDF and the gap sentences write it: its JSON text, "—" when
// absent or null.
QString eudrValueText(const OrderedJson *value)
{
    // Lists and objects have no one-line form, so they print as a dash just like a missing value.
    if (!value || value->isNull() || value->kind() == OrderedJson::Kind::array
        || value->kind() == OrderedJson::Kind::object)
        return kEudrDash;
    return value->scalarText();
}

// Goes through the JSON type rather than QVariant::toString, so a quantity in a gap sentence is
// written the same way as in the PDF.
QString eudrVariantText(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (!eudrIsSet(value))
        return kEudrDash;
    const OrderedJson json = OrderedJson::fromVariant(value);
    return eudrValueText(&json);
}

// Undoes the closing of a ring for the area calculation, which is given each corner once: a closed
// ring of 5 positions gives 4 corners. Callers must pass a ring that usableRing accepted, since
// the positions are indexed without checks.
QList<LatLng> eudrOpenRing(const OrderedJson &closedRing)
{
    QList<LatLng> boundary;
    const QList<OrderedJson> &positions = closedRing.items();
    // The size is signed, so for an empty list the test is 1 > 0 and the loop does not run;
    // writing it as size() - 1 with an unsigned type would wrap around.
    for (qsizetype i = 0; i + 1 < positions.size(); ++i) {
        const QList<OrderedJson> &position = positions.at(i).items();
        // GeoJSON puts longitude first and LatLng takes latitude first, hence the swap: [36.8,
        // -1.3] becomes latitude -1.3, longitude 36.8.
        boundary.append(LatLng{position.at(1).toDouble(), position.at(0).toDouble()});
    }
    return boundary;
}

// The single test for whether a plot has a usable boundary. The gap sentences and the feature list
// both use it, so a plot has either a feature or a geometry gap, never both. plotFromLineageRow
// stores null for a refused ring, which fails the array test.
bool eudrHasFeature(const EvidencePlot &plot)
{
    const OrderedJson *coordinates = plot.member(QStringLiteral("coordinates"));
    return coordinates && coordinates->kind() == OrderedJson::Kind::array && !coordinates->items().isEmpty();
}

// Stands in when the snapshot has no product map at all. A product map that is merely incomplete
// is not filled up from here; the PDF and the share texts have their own fallbacks for that.
OrderedJson eudrDefaultProduct()
{
    OrderedJson product = OrderedJson::object();
    product.insert(QStringLiteral("commodity"), QStringLiteral("Green coffee beans"));
    product.insert(QStringLiteral("hs_code"), kEudrDefaultHsCode);
    product.insert(QStringLiteral("cn_code"), QStringLiteral("09011100"));
    product.insert(QStringLiteral("description"),
                   QStringLiteral("Coffee, not roasted, not decaffeinated \u2014 Arabica"));
    return product;
}

struct EudrZipEntry
{
    QString name;
    QByteArray bytes;
};

// Packs the entries in the order given, all with the same time stamp. A refused name or a failed
// pack throws, so a caller never receives a partial archive.
QByteArray eudrZip(const QList<EudrZipEntry> &entries, const QDateTime &stamp)
{
    QList<MemoryZip::Entry> packed;
    for (const EudrZipEntry &entry : entries) {
        // Entry names are tokens of a fixed character set: no separator, no "..", nothing
        // an unpacking program could read as a path.
        if (entry.name.isEmpty() || SafeNames::asciiToken(entry.name) != entry.name)
            throw std::runtime_error("The evidence bundle could not be packed.");
        packed.append({entry.name, entry.bytes});
    }
    // None means the packing failed; it is turned into the same message as a refused name, because
    // that text is what reaches the caller of the share.
    const std::optional<QByteArray> zip = MemoryZip::pack(packed, stamp);
    if (!zip)
        throw std::runtime_error("The evidence bundle could not be packed.");
    return *zip;
}

} // namespace

// The type must match exactly and nothing is converted, so a text or list gives none. Calling
// toMap directly would give an empty map for these, and callers could not tell it from a map that
// was really empty.
std::optional<QVariantMap> ExporterEudrBundleService::mapOrNull(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

// Used for all three file names. A label with no usable character still gives a valid name, such
// as EUDR_consignment_summary.pdf.
QString ExporterEudrBundleService::safeFileToken(const QString &label)
{
    // Walked code unit by code unit: a pattern match stops at a text that is not valid
    // UTF-16 (a lone surrogate) and would leave the label as it came.
    const QString token = SafeNames::asciiTokenCollapsed(label);
    return token.isEmpty() ? QStringLiteral("consignment") : token;
}

// Tells a polygon from a bare ring by depth, not by the geometry's type member. In [[[36.8, -1.3],
// ...]] the first element starts with a list, so it is the outer ring and any inner rings are left
// out. In [[36.8, -1.3], ...] the first element starts with a number, so the list is the ring
// itself. A multi-polygon comes back one level too deep, and usableRing then refuses it because
// its positions do not start with numbers.
std::optional<QVariantList> ExporterEudrBundleService::polygonRing(const QVariantList &coordinates)
{
    if (coordinates.isEmpty())
        return std::nullopt;
    const QVariant &first = coordinates.first();
    if (first.typeId() == QMetaType::QVariantList) {
        const QVariantList outer = first.toList();
        if (!outer.isEmpty() && outer.first().typeId() == QMetaType::QVariantList)
            return outer;
    }
    return coordinates;
}

// Builds two versions of the ring side by side: one to write and one to check. A single bad
// position refuses the whole ring, since dropping just that corner would change the plot's shape.
std::optional<OrderedJson> ExporterEudrBundleService::usableRing(const QVariantList &ring)
{
    // The positions are written as the backend gave them; the checks run on a copy in which
    // a position repeated at once counts once.
    QList<std::pair<double, double>> checked; // longitude, latitude
    OrderedJson written = OrderedJson::array();
    for (const QVariant &item : ring) {
        if (item.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        const QVariantList position = item.toList();
        // Further numbers, such as an altitude, are allowed and are written out, but they take no
        // part in the checks.
        if (position.size() < 2 || !eudrIsNumber(position.at(0)) || !eudrIsNumber(position.at(1)))
            return std::nullopt;
        const std::pair<double, double> point{position.at(0).toDouble(), position.at(1).toDouble()};
        if (point.first < -180 || point.first > 180 || point.second < -90 || point.second > 90)
            return std::nullopt;
        written.append(OrderedJson::fromVariant(position));
        // Only neighbours are compared, so A, B, B, C is checked as A, B, C, while a corner that
        // returns later stays in for the crossing test.
        if (checked.isEmpty() || checked.last() != point)
            checked.append(point);
    }
    // Covers an empty ring, and has to come before the calls to first() and last() below, which
    // need at least one element.
    if (checked.isEmpty())
        return std::nullopt;
    const QVariantList first = ring.first().toList();
    const QVariantList last = ring.last().toList();
    // Only longitude and latitude decide whether the ring is already closed; a last position that
    // differs just in altitude counts as closed. The copy appended is the whole first position,
    // with any extra numbers.
    if (first.at(0).toDouble() != last.at(0).toDouble() || first.at(1).toDouble() != last.at(1).toDouble())
        written.append(OrderedJson::fromVariant(first));
    if (checked.first() != checked.last())
        checked.append(checked.first());
    // Counts the closing position: a triangle A, B, C becomes A, B, C, A and passes with 4, while
    // A, B, B, A shrinks to A, B, A and is refused with 3.
    if (checked.size() < 4)
        return std::nullopt;
    QList<LatLng> boundary;
    // Leaves out the closing position, so the crossing test is given each corner once, and swaps
    // to latitude first.
    for (qsizetype i = 0; i + 1 < checked.size(); ++i)
        boundary.append(LatLng{checked.at(i).second, checked.at(i).first});
    if (AreaCalculator::isSelfIntersecting(boundary))
        return std::nullopt;
    return written;
}

// Does not fail on missing data: each member is inserted whatever the row holds.
// evidenceGapsFromPlots and buildGeoJson rely on this, as they dereference members without a null
// check, so a member removed or renamed here must change there too.
EvidencePlot ExporterEudrBundleService::plotFromLineageRow(const LineagePlotRow &row)
{
    EvidencePlot plot = OrderedJson::object();
    plot.insert(QStringLiteral("plot_id"), eudrTextOrNone(row.value(QStringLiteral("plot_id"))).value_or(QStringLiteral("unknown")));
    // Stays null unless the geometry is a map, holds a ring and that ring is usable; a failure at
    // any of the three steps ends in the same null.
    OrderedJson coordinates;
    if (const std::optional<QVariantMap> geometry = mapOrNull(row.value(QStringLiteral("geometry")))) {
        const QVariantList given = geometry->value(QStringLiteral("coordinates")).toList();
        if (const std::optional<QVariantList> ring = polygonRing(given)) {
            if (std::optional<OrderedJson> usable = usableRing(*ring))
                coordinates = std::move(*usable);
        }
    }
    plot.insert(QStringLiteral("coordinates"), std::move(coordinates));
    plot.insert(QStringLiteral("verification_status"),
                eudrTextOrNone(row.value(QStringLiteral("verification_status"))).value_or(QStringLiteral("UNKNOWN")));
    // The row's name for the score differs from the bundle's: it is read as risk_score and written
    // as eudr_risk_score.
    plot.insert(QStringLiteral("eudr_risk_score"), OrderedJson::fromVariant(row.value(QStringLiteral("risk_score"))));
    plot.insert(QStringLiteral("attributed_weight_kg"),
                OrderedJson::fromVariant(row.value(QStringLiteral("attributed_weight_kg"))));
    plot.insert(QStringLiteral("verified_at"), OrderedJson::fromVariant(row.value(QStringLiteral("verified_at"))));
    return plot;
}

// Gives one plot per row, in the same order. A row that is not a map turns into an empty one and
// so into a plot with id "unknown" and no geometry, which surfaces as a gap rather than
// disappearing.
QList<EvidencePlot> ExporterEudrBundleService::plotsFromLineageSnapshot(const QVariantList &rows)
{
    QList<EvidencePlot> plots;
    plots.reserve(rows.size());
    for (const QVariant &row : rows)
        plots.append(plotFromLineageRow(row.toMap()));
    return plots;
}

// Collects the sentences that keep an approved bundle from being ready; buildGeoJson takes an
// empty list as complete.
QStringList ExporterEudrBundleService::evidenceGapsFromPlots(const QList<EvidencePlot> &plots,
                                                             const std::optional<QVariantMap> &quantities)
{
    QStringList gaps;
    for (const EvidencePlot &plot : plots) {
        const QString id = plot.member(QStringLiteral("plot_id"))->toString();
        if (!eudrHasFeature(plot)) {
            gaps.append(QStringLiteral("Plot ") + id + QStringLiteral(" is missing usable polygon geometry."));
            // At most one sentence per plot: with the geometry missing, the verification status is
            // not reported as well.
            continue;
        }
        const QString status = plot.member(QStringLiteral("verification_status"))->toString();
        if (status != kEudrVerified)
            gaps.append(QStringLiteral("Plot ") + id + QStringLiteral(" verification status is ") + status
                        + QLatin1Char('.'));
    }
    // A lineage without a single source plot has no geolocation to give: never ready.
    if (plots.isEmpty())
        gaps.append(QStringLiteral("No source plot has usable polygon geometry."));
    // Only a balance of exactly false adds the sentence; a missing one adds nothing.
    const QVariant balanced = quantities ? quantities->value(QStringLiteral("attribution_balanced")) : QVariant();
    // The type test comes first because toBool on a missing value also gives false. It also guards
    // the dereferences below, since a boolean can only have been found when quantities is set.
    if (balanced.typeId() == QMetaType::Bool && !balanced.toBool()) {
        gaps.append(QStringLiteral("Plot attribution does not reconcile with consignment allocation (allocated ")
                    + eudrVariantText(*quantities, QStringLiteral("total_allocated_kg"))
                    + QStringLiteral(" kg, attributed ")
                    + eudrVariantText(*quantities, QStringLiteral("total_attributed_plot_kg"))
                    + QStringLiteral(" kg, delta ")
                    + eudrVariantText(*quantities, QStringLiteral("attribution_delta_kg")) + QStringLiteral(" kg)."));
    }
    return gaps;
}

// Puts together the whole document. Members are written in the order they are inserted, so moving
// an insert changes the output that others read.
EvidenceFeatureCollection ExporterEudrBundleService::buildGeoJson(
    const std::optional<QString> &approvedAt, const QString &label, const QStringList &gaps,
    const std::optional<QString> &snapshotGeneratedAt, const std::optional<QString> &lineageSha256,
    bool managerApproved, const QList<EvidencePlot> &plots, const std::optional<QVariantMap> &product,
    const std::optional<QVariantMap> &quantities, const QDateTime &now)
{
    // Missing approval outranks gaps: an unapproved consignment with two gaps is
    // PENDING_MANAGER_APPROVAL, and the gaps are still listed in evidence_gaps. Ready needs both
    // the approval and an empty gap list.
    QString status = QString::fromLatin1(EudrBundleStatus::ready);
    if (!managerApproved)
        status = QString::fromLatin1(EudrBundleStatus::pending);
    else if (!gaps.isEmpty())
        status = QString::fromLatin1(EudrBundleStatus::incomplete);

    EvidenceFeatureCollection collection = OrderedJson::object();
    collection.insert(QStringLiteral("type"), QStringLiteral("FeatureCollection"));
    collection.insert(QStringLiteral("bundle_standard"), QStringLiteral("EUDR_2023_1115"));
    collection.insert(QStringLiteral("consignment_number"), label);
    collection.insert(QStringLiteral("product"), product ? OrderedJson::fromVariant(*product) : eudrDefaultProduct());
    collection.insert(QStringLiteral("quantities"), quantities ? OrderedJson::fromVariant(*quantities) : OrderedJson());
    collection.insert(QStringLiteral("bundle_status"), status);
    OrderedJson gapList = OrderedJson::array();
    for (const QString &gap : gaps)
        gapList.append(gap);
    collection.insert(QStringLiteral("evidence_gaps"), std::move(gapList));
    collection.insert(QStringLiteral("lineage_sha256"), eudrTextOrNull(lineageSha256));
    collection.insert(QStringLiteral("snapshot_generated_at"), eudrTextOrNull(snapshotGeneratedAt));
    collection.insert(QStringLiteral("manager_approved_at"), eudrTextOrNull(approvedAt));
    // packFiles parses this text back with the same Qt::ISODateWithMs format to stamp the ZIP
    // entries, so the two must change together.
    collection.insert(QStringLiteral("generated_at"), now.toUTC().toString(Qt::ISODateWithMs));
    OrderedJson features = OrderedJson::array();
    for (const EvidencePlot &plot : plots) {
        if (!eudrHasFeature(plot))
            continue;
        const OrderedJson &ring = *plot.member(QStringLiteral("coordinates"));
        OrderedJson geometry = OrderedJson::object();
        geometry.insert(QStringLiteral("type"), QStringLiteral("Polygon"));
        // A GeoJSON Polygon holds a list of rings, so the single outer ring is wrapped in a list
        // of one.
        OrderedJson rings = OrderedJson::array();
        rings.append(ring);
        geometry.insert(QStringLiteral("coordinates"), std::move(rings));
        OrderedJson properties = OrderedJson::object();
        // Written in this order. The coordinates are left out because they are already the
        // geometry. Each name must be one that plotFromLineageRow inserts, since the lookup is
        // dereferenced unchecked.
        for (const char *key : {"plot_id", "verification_status", "eudr_risk_score", "attributed_weight_kg",
                                "verified_at"}) {
            const QString name = QString::fromLatin1(key);
            properties.insert(name, *plot.member(name));
        }
        properties.insert(QStringLiteral("Area"), AreaCalculator::calculateGeodesicArea(eudrOpenRing(ring)));
        OrderedJson feature = OrderedJson::object();
        feature.insert(QStringLiteral("type"), QStringLiteral("Feature"));
        feature.insert(QStringLiteral("geometry"), std::move(geometry));
        feature.insert(QStringLiteral("properties"), std::move(properties));
        features.append(std::move(feature));
    }
    collection.insert(QStringLiteral("features"), std::move(features));
    return collection;
}

// Works from its arguments alone, with the time passed in, so the same input gives the same
// collection and it can run on a worker thread.
EvidenceFeatureCollection ExporterEudrBundleService::buildFromSnapshot(const QString &label, bool managerApproved,
                                                                       const DdsSnapshot &snapshot,
                                                                       const QDateTime &now)
{
    // A snapshot without a lineage map goes on with an empty one: no plots, the default product,
    // null quantities and the gap sentence for having no source plot.
    const QVariantMap lineage = mapOrNull(snapshot.value(QStringLiteral("lineage_snapshot"))).value_or(QVariantMap());
    const QList<EvidencePlot> plots = plotsFromLineageSnapshot(lineage.value(QStringLiteral("plots")).toList());
    const std::optional<QVariantMap> product = mapOrNull(lineage.value(QStringLiteral("product")));
    const std::optional<QVariantMap> quantities = mapOrNull(lineage.value(QStringLiteral("quantities")));
    const QStringList gaps = evidenceGapsFromPlots(plots, quantities);
    // The approval time, generation time and hash share one type, so swapping them would compile;
    // their order has to follow buildGeoJson's parameters.
    return buildGeoJson(eudrTextOrNone(snapshot.value(QStringLiteral("approved_at"))), label, gaps,
                        eudrTextOrNone(snapshot.value(QStringLiteral("generated_at"))),
                        eudrTextOrNone(snapshot.value(QStringLiteral("lineage_sha256"))), managerApproved, plots,
                        product, quantities, now);
}

QByteArray ExporterEudrBundleService::encodeGeoJson(const EvidenceFeatureCollection &collection)
{
    return collection.toJson(2);
}

namespace {

// The summary's layout: one flowing run of A4 pages with 20 mm margins.
PdfDocument eudrSummaryDocument(const QString &label, const EvidenceFeatureCollection &collection)
{
    QStringList gaps;
    if (const OrderedJson *list = collection.member(QStringLiteral("evidence_gaps")))
        for (const OrderedJson &gap : list->items())
            gaps.append(gap.scalarText());
    const OrderedJson *statusValue = collection.member(QStringLiteral("bundle_status"));
    const QString status = statusValue && !statusValue->isNull() ? statusValue->scalarText() : QStringLiteral("UNKNOWN");
    const bool ready = status == QLatin1String(EudrBundleStatus::ready);
    const OrderedJson *featuresValue = collection.member(QStringLiteral("features"));
    const QList<OrderedJson> features = featuresValue ? featuresValue->items() : QList<OrderedJson>();
    const OrderedJson *productValue = collection.member(QStringLiteral("product"));
    // Replacing a missing or malformed product with an empty object lets productLine look up
    // members without checking each time.
    const OrderedJson product = productValue && productValue->kind() == OrderedJson::Kind::object ? *productValue
                                                                                                  : OrderedJson::object();
    const OrderedJson *quantities = collection.member(QStringLiteral("quantities"));
    // A null pointer means there is no quantities section; buildGeoJson stores a JSON null when
    // the snapshot had none.
    if (quantities && quantities->kind() != OrderedJson::Kind::object)
        quantities = nullptr;

    const QColor green(0x2E, 0x7D, 0x32);
    const QColor orange(0xEF, 0x6C, 0x00);
    const PdfTextStyle body;
    const PdfTextStyle heading = body.withBold().withSize(13);
    // Three outcomes: the value if present, else the fallback if one is given, else a null block,
    // which add drops. So a product without a grade has no "Grade:" line, while commodity and HS
    // code are printed either way.
    const auto productLine = [&](const QString &caption, const char *key, const QString &fallback = {}) {
        const OrderedJson *value = product.member(QString::fromLatin1(key));
        if (value && !value->isNull())
            return Pdf::text(caption + value->scalarText(), body);
        return fallback.isEmpty() ? PdfBlock() : Pdf::text(caption + fallback, body);
    };

    PdfDocument document(PdfPageFormat::a4Portrait(Pdf::mm(20)));
    document.setTitle(QStringLiteral("EUDR Evidence Bundle Summary"));
    QList<PdfBlock> blocks;
    const auto add = [&blocks](const PdfBlock &block) {
        if (!block.isNull())
            blocks.append(block);
    };
    add(Pdf::text(QStringLiteral("EUDR Evidence Bundle Summary"), body.withBold().withSize(22)));
    add(Pdf::gap(10));
    add(Pdf::text(QStringLiteral("Consignment: ") + label, body));
    add(Pdf::text(QStringLiteral("Status: ") + status, body.withBold().withColor(ready ? green : orange)));
    add(Pdf::gap(12));
    add(Pdf::keepWithNext(Pdf::text(QStringLiteral("Product"), heading)));
    add(Pdf::gap(4));
    add(productLine(QStringLiteral("Commodity: "), "commodity", QStringLiteral("Green coffee beans")));
    add(productLine(QStringLiteral("Grade: "), "coffee_grade"));
    add(productLine(QStringLiteral("HS code: "), "hs_code", kEudrDefaultHsCode));
    add(productLine(QStringLiteral("CN code: "), "cn_code"));
    add(productLine(QStringLiteral("Description: "), "description"));
    if (quantities) {
        const auto kg = [quantities](const char *key) {
            return eudrValueText(quantities->member(QString::fromLatin1(key))) + QStringLiteral(" kg");
        };
        const OrderedJson *balancedValue = quantities->member(QStringLiteral("attribution_balanced"));
        // Anything but a boolean true prints as "No", a missing member included, whereas the gap
        // list gets its sentence only for an explicit false.
        const bool balanced = balancedValue && balancedValue->kind() == OrderedJson::Kind::boolean
            && balancedValue->toBool();
        add(Pdf::gap(12));
        add(Pdf::keepWithNext(Pdf::text(QStringLiteral("Quantities"), heading)));
        add(Pdf::gap(4));
        add(Pdf::text(QStringLiteral("Contracted: ") + kg("contracted_quantity_kg"), body));
        add(Pdf::text(QStringLiteral("Allocated to consignment: ") + kg("total_allocated_kg"), body));
        add(Pdf::text(QStringLiteral("Attributed to source plots: ") + kg("total_attributed_plot_kg"), body));
        add(Pdf::spans({{QStringLiteral("Attribution balanced: "), body},
                        {balanced ? QStringLiteral("Yes") : QStringLiteral("No"),
                         body.withColor(balanced ? green : orange)}}));
    }
    add(Pdf::gap(12));
    // Lines without a value are skipped, so an unapproved snapshot with no approval time has no
    // "Manager approved:" line.
    for (const auto &[caption, key] : {std::pair{"Lineage hash: ", "lineage_sha256"},
                                       std::pair{"Snapshot generated: ", "snapshot_generated_at"},
                                       std::pair{"Manager approved: ", "manager_approved_at"}}) {
        const OrderedJson *value = collection.member(QString::fromLatin1(key));
        if (value && !value->isNull())
            add(Pdf::text(QString::fromLatin1(caption) + value->scalarText(), body));
    }
    // The line reads "Verified plot geometries", so it counts the features whose plot is
    // verified deforestation-free, not every feature.
    qsizetype verifiedFeatures = 0;
    QList<QStringList> rows;
    for (const OrderedJson &feature : features) {
        const OrderedJson *properties = feature.member(QStringLiteral("properties"));
        // Gives a feature without properties a null value to point at, so its cells show dashes.
        const OrderedJson none;
        const auto property = [&](const char *key) {
            return properties ? properties->member(QString::fromLatin1(key)) : &none;
        };
        QString id = eudrValueText(property("plot_id"));
        // Long ids are cut to their last 12 characters to fit the column: "plot-0123456789ab" is
        // shown as "0123456789ab". The full id stays in the GeoJSON.
        if (id.size() > 12)
            id = id.right(12);
        const QString plotStatus = eudrValueText(property("verification_status"));
        if (plotStatus == kEudrVerified)
            ++verifiedFeatures;
        rows.append({id, plotStatus, eudrValueText(property("attributed_weight_kg")),
                     eudrValueText(property("eudr_risk_score"))});
    }
    add(Pdf::gap(16));
    add(Pdf::text(QStringLiteral("Verified plot geometries included: ") + QString::number(verifiedFeatures), body));
    add(Pdf::gap(12));
    add(Pdf::keepWithNext(Pdf::text(QStringLiteral("Plot summary"), heading)));
    add(Pdf::gap(6));
    PdfTableStyle table;
    table.body = body.withSize(9);
    table.heading = body.withBold().withSize(10);
    table.headingBackground = QColor(0xF5, 0xF5, 0xF5);
    add(Pdf::table({{QStringLiteral("Plot ID"), Qt::AlignLeft, 3},
                    {QStringLiteral("Status"), Qt::AlignLeft, 4},
                    {QStringLiteral("Export kg"), Qt::AlignRight, 2},
                    {QStringLiteral("Risk"), Qt::AlignRight, 1.5}},
                   rows, table));
    if (!gaps.isEmpty()) {
        add(Pdf::gap(16));
        add(Pdf::keepWithNext(Pdf::text(QStringLiteral("Evidence gaps"), heading)));
        add(Pdf::bullets(gaps, body));
    }
    add(Pdf::gap(16));
    add(Pdf::text(QStringLiteral("Privacy notice: this bundle excludes individual farmer phone numbers and payment "
                                 "details. This document is not an automatic TRACES submission."),
                  body.withSize(9).withColor(QColor(0x61, 0x61, 0x61))));
    document.add(blocks);
    return document;
}

} // namespace

// The parameters are taken by value because a coroutine keeps them in its own frame; references
// could dangle once it has suspended. The layout is done before the first suspension, on the
// calling thread, and the document stays alive in the frame until rendering ends.
QCoro::Task<QByteArray> ExporterEudrBundleService::buildPdf(QString label, EvidenceFeatureCollection collection)
{
    const PdfDocument document = eudrSummaryDocument(label, collection);
    const PdfOutput output = co_await document.renderAsync();
    co_return output.bytes;
}

// The file names use the cleaned token, while the subject and text show the label as it was given.
ExporterEudrBundleService::Files ExporterEudrBundleService::packFiles(const QString &label,
                                                                      const EvidenceFeatureCollection &collection,
                                                                      const QByteArray &geoJson,
                                                                      const QByteArray &pdf)
{
    Files files;
    const QString token = safeFileToken(label);
    files.zipName = QStringLiteral("EUDR_") + token + QStringLiteral("_evidence_bundle.zip");
    files.geoJsonName = QStringLiteral("EUDR_") + token + QStringLiteral("_evidence.geojson");
    files.pdfName = QStringLiteral("EUDR_") + token + QStringLiteral("_summary.pdf");
    files.geoJson = geoJson;
    const OrderedJson *generated = collection.member(QStringLiteral("generated_at"));
    // Taken from the collection instead of the clock, so the entries carry the time written in the
    // GeoJSON. If the member is missing or does not parse, the stamp is an invalid QDateTime.
    const QDateTime stamp = generated ? QDateTime::fromString(generated->toString(), Qt::ISODateWithMs) : QDateTime();
    files.zip = eudrZip({{files.geoJsonName, geoJson}, {files.pdfName, pdf}}, stamp);

    // Starts from the default and is replaced only by a code that is present and not null. For
    // label C-7 without a code the subject ends in "C-7 (HS 090111)".
    QString hsCode = kEudrDefaultHsCode;
    if (const OrderedJson *product = collection.member(QStringLiteral("product")))
        if (const OrderedJson *hs = product->member(QStringLiteral("hs_code")); hs && !hs->isNull())
            hsCode = hs->scalarText();
    const OrderedJson *status = collection.member(QStringLiteral("bundle_status"));
    const QString statusText = status && !status->isNull() ? status->scalarText() : QStringLiteral("bundle");
    files.subject = QStringLiteral("EUDR evidence bundle \u2014 ") + label + QStringLiteral(" (HS ") + hsCode
        + QLatin1Char(')');
    files.text = QStringLiteral("EUDR evidence bundle (") + statusText + QStringLiteral(") for consignment ") + label
        + QStringLiteral(" (HS ") + hsCode + QStringLiteral("). The ZIP contains ") + files.geoJsonName
        + QStringLiteral(" and ") + files.pdfName + QLatin1Char('.');
    return files;
}

namespace {

// What a worker step hands back: its value, or the text of what it threw.
template<typename T>
struct EudrAttempt
{
    // Default-constructed when the step throws, so T needs a default constructor and the value
    // means nothing unless error is empty.
    T value;
    // An empty text stands for success; eudrValueOf tests nothing else.
    QString error;
};

// Catches inside the worker because QtConcurrent hands over an exception that is not a QException
// wrapped as QUnhandledException, which would hide the message. Only std::exception and its
// subclasses are turned into text here.
template<typename T, typename Step>
EudrAttempt<T> eudrAttempt(Step step)
{
    EudrAttempt<T> attempt;
    try {
        attempt.value = step();
    } catch (const std::exception &e) {
        attempt.error = QString::fromUtf8(e.what());
    }
    return attempt;
}

// The counterpart on the waiting side: it throws the worker's message again, as std::runtime_error
// whatever type was first thrown, or hands out the value.
template<typename T>
T eudrValueOf(EudrAttempt<T> attempt)
{
    if (!attempt.error.isEmpty())
        throw std::runtime_error(attempt.error.toStdString());
    // A member of a local object is not moved implicitly on return, so without std::move the byte
    // arrays and collection would go through a copy.
    return std::move(attempt.value);
}

// The collection travels with its encoded bytes because both the PDF and the packing step still
// read from it.
struct EudrEncoded
{
    EvidenceFeatureCollection collection;
    QByteArray geoJson;
};

} // namespace

// Runs the steps strictly one after another, as each needs the result before it. A failure in any
// of them ends the coroutine with an exception before anything is shared.
QCoro::Task<> ExporterEudrBundleService::shareEvidenceBundle(QString label, bool managerApproved, DdsSnapshot snapshot)
{
    const QDateTime now = Clock::current().nowUtc();
    // Captures copies, so the worker does not depend on the coroutine's frame while it runs. The
    // time is read before the job starts, not on the worker.
    QFuture<EudrAttempt<EudrEncoded>> encoding = QtConcurrent::run([label, managerApproved, snapshot, now] {
        // Capturing by reference is fine here, as eudrAttempt calls the step at once, while the
        // outer lambda's copies are still alive.
        return eudrAttempt<EudrEncoded>([&] {
            EudrEncoded encoded;
            encoded.collection = buildFromSnapshot(label, managerApproved, snapshot, now);
            encoded.geoJson = encodeGeoJson(encoded.collection);
            return encoded;
        });
    });
    EudrAttempt<EudrEncoded> encodedAttempt = co_await encoding;
    const EudrEncoded encoded = eudrValueOf(std::move(encodedAttempt));
    const QByteArray pdf = co_await buildPdf(label, encoded.collection);
    QFuture<EudrAttempt<Files>> packing = QtConcurrent::run([label, encoded, pdf] {
        return eudrAttempt<Files>([&] { return packFiles(label, encoded.collection, encoded.geoJson, pdf); });
    });
    EudrAttempt<Files> packedAttempt = co_await packing;
    const Files files = eudrValueOf(std::move(packedAttempt));
    // The files are held in the coroutine's frame, so their bytes and names outlive the call until
    // the share has finished.
    co_await DocumentSink::current().share(files.zip, files.zipName, QStringLiteral("application/zip"), files.subject,
                                           files.text);
}
