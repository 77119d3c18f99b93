/*
 * Checks the GeoJSON export of a lot, first the formatter alone and then the whole export against
 * the fixture's backend. Two golden files fix the full text of a mixed collection and of an empty
 * lot, and a small table fixes which point lists make a polygon. The last test adds rows, runs the
 * export, and looks at the features, the requests made and the captured log.
 */
#include "lots_fixture.h"

#include "services/lots/lot_geojson.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// The order of the points is kept, since it is the order in which the ring is drawn.
QJsonArray geoPoints(const QList<QJsonObject> &points)
{
    QJsonArray out;
    for (const QJsonObject &p : points)
        out.append(p);
    return out;
}

// Makes a batch whose fields are fixed except for its id and plot. The plot id is a JSON value so
// that a caller can pass null for a batch without a plot.
QJsonObject geoBatch(const QString &id, const QJsonValue &plotId, const QString &plotName = {})
{
    QJsonObject batch{{"batch_id", id}, {"farmer_phone", "+254700000001"}, {"plot_id", plotId},
                      {"commodity", "coffee"},  {"weight", 60},                {"bags", 1},
                      {"grade", "AA"},          {"moisture", 11.5},            {"receiving_facility_id", "FAC-HUB-1"},
                      {"coop_received_at", "2026-03-01T08:00:00Z"}};
    // Without a name the key is left out altogether, not stored as an empty text.
    if (!plotName.isEmpty())
        batch.insert("plot_name", plotName);
    return batch;
}

// A constant export time keeps the moment of the run out of the text compared with the golden
// files.
const QDateTime kGeoExportedAt(QDate(2026, 3, 4), QTime(9, 5, 7, 250));

} // namespace

TEST(LotGeoJson, GoldenCollectionCoversBoundariesStatusesAndMissingPlots)
{
    const QString verified = QString::fromLatin1(LotGeoJson::kVerifiedStatus);
    QHash<QString, QJsonObject> plots;
    // Open boundary with latitude/longitude keys: closed by the first point.
    plots.insert("PLOT-1", {{"plot_id", "PLOT-1"}, {"name", "Kiambu Ridge"}, {"verification_status", verified},
                            {"boundary_points", geoPoints({{{"latitude", -0.4}, {"longitude", 36.9}},
                                                           {{"latitude", -0.41}, {"longitude", 36.91}},
                                                           {{"latitude", -0.42}, {"longitude", 36.9}}})}});
    // Closed boundary with lat/lng keys; a point without its longitude is left out.
    plots.insert("PLOT-2", {{"plot_id", "PLOT-2"}, {"name", "Gatanga Slope"}, {"verification_status", verified},
                            {"boundary_points", geoPoints({{{"lat", 1}, {"lng", 2}},
                                                           {{"lat", 1}, {"lng", 3}},
                                                           {{"lat", 5}},
                                                           {{"lat", 2}, {"lng", 3}},
                                                           {{"lat", 1}, {"lng", 2}}})}});
    // A closed ring whose plot is not verified.
    plots.insert("PLOT-3", {{"plot_id", "PLOT-3"}, {"name", "River Bend"}, {"verification_status", "PENDING_VERIFICATION"},
                            {"boundary_points", geoPoints({{{"lat", 0}, {"lng", 0}},
                                                           {{"lat", 0}, {"lng", 1}},
                                                           {{"lat", 1}, {"lng", 1}}})}});
    // Two distinct points enclose no area.
    plots.insert("PLOT-4", {{"plot_id", "PLOT-4"}, {"verification_status", verified},
                            {"boundary_points", geoPoints({{{"lat", 0}, {"lng", 0}},
                                                           {{"lat", 0}, {"lng", 1}},
                                                           {{"lat", 0}, {"lng", 0}}})}});
    // One batch for each case: an open ring with a plot name of its own, a closed ring, an
    // unverified plot, a null plot id with only a name, and a plot with too few points.
    const QList<QJsonObject> batches{geoBatch("BATCH-A1", "PLOT-1", "Upper"), geoBatch("BATCH-A2", "PLOT-2"),
                                     geoBatch("BATCH-A3", "PLOT-3"), geoBatch("BATCH-A4", QJsonValue(), "Home Farm"),
                                     geoBatch("BATCH-A5", "PLOT-4")};
    const QByteArray text = LotGeoJson::featureCollection("LOT-77", kGeoExportedAt, batches, plots);
    // Only the golden text is trimmed, which removes the newline at the end of the file; the
    // produced text must have no blanks around it.
    EXPECT_EQ(text, lotsGolden("lot_collection.geojson").trimmed());
    EXPECT_FALSE(text.contains("36.951")) << "the made-up placeholder ring must never appear";
}

TEST(LotGeoJson, GoldenEmptyLot)
{
    EXPECT_EQ(LotGeoJson::emptyCollection("LOT-0", kGeoExportedAt), lotsGolden("lot_empty.geojson").trimmed());
}

TEST(LotGeoJson, RingRules)
{
    struct Case {
        QList<QJsonObject> points;
        // The count includes the repeated first point that closes the ring, so three distinct
        // points give 4.
        int positions; // 0: no polygon
    };
    // In the fourth case the latitude written as the text 3.5 is accepted as a number. In the
    // last, two of the four entries lack a coordinate, which leaves two points and no polygon.
    const QList<Case> cases{
        {{}, 0},
        {{{{"lat", 1}, {"lng", 1}}}, 0},
        {{{{"lat", 1}, {"lng", 1}}, {{"lat", 2}, {"lng", 2}}}, 0},
        {{{{"lat", 1}, {"lng", 1}}, {{"lat", 2}, {"lng", 2}}, {{"lat", "3.5"}, {"lng", 1}}}, 4},
        {{{{"lat", 1}, {"lng", 1}}, {{"lat", 2}}, {{"lng", 2}}, {{"lat", 3}, {"lng", 1}}}, 0},
    };
    for (const Case &c : cases) {
        const std::optional<QList<QPointF>> ring = LotGeoJson::exteriorRing(geoPoints(c.points));
        EXPECT_EQ(ring ? int(ring->size()) : 0, c.positions) << c.points.size();
    }
    EXPECT_FALSE(LotGeoJson::exteriorRing(QJsonValue("not a list")).has_value());
}

TEST_F(LotsFixture, ExportReadsOnceEachAndKeepsThePhoneOutOfTheLog)
{
    addInput("LOT-1", "BATCH-1", 60, 1);
    addInput("LOT-1", "BATCH-2", 40, 1);
    // This input has no row in harvest_batches, so the export counts two batches although the lot
    // has three inputs.
    addInput("LOT-1", "BATCH-GONE", 10, 1);
    m_backend.table("harvest_batches").setKey({"batch_id"});
    addRow("harvest_batches", {{"batch_id", "BATCH-1"}, {"farmer_phone", "+254799111222"}, {"plot_id", "P-1"}});
    addRow("harvest_batches", {{"batch_id", "BATCH-2"}, {"farmer_phone", "+254799111222"}, {"plot_id", "P-1"}});
    // Both batches stand on this one plot. Its ring is open, and the plot is verified, which the
    // compliance check below needs.
    addRow("plots", {{"plot_id", "P-1"}, {"name", "Shared"}, {"verification_status", LotGeoJson::kVerifiedStatus},
                     {"boundary_points", geoPoints({{{"lat", 0}, {"lng", 0}}, {{"lat", 0}, {"lng", 1}}, {{"lat", 1}, {"lng", 1}}})}});
    // The capture has to exist before the export runs, or the lines it writes would be missed.
    LogCapture log;
    const QByteArray text = runTask(state->exportAggregateLotEudrGeoJson("LOT-1"));
    const QJsonObject collection = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(collection.value("total_batches").toInt(), 2);
    const QJsonArray features = collection.value("features").toArray();
    ASSERT_EQ(features.size(), 2);
    EXPECT_EQ(features[0].toObject().value("geometry"), features[1].toObject().value("geometry"));
    EXPECT_TRUE(features[0].toObject().value("properties").toObject().value("eudr_compliant").toBool());
    // Two batches share the plot, yet it is asked for once.
    EXPECT_EQ(m_backend.requestsTo("/rest/v1/plots").size(), 1);
    EXPECT_TRUE(log.text().contains("[EUDR EXPORT SUCCESS] Compiled 2 features for lot LOT-1"));
    // The number is in both batch rows the export works from, so its absence here shows that the
    // log leaves it out.
    EXPECT_FALSE(log.text().contains("+254799111222"));

    // Plots that cannot be read leave every Feature without a polygon, never a made-up one.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "boom"}}), "/rest/v1/plots");
    // The same lot is exported again with the plot request answered by a 500. The export still
    // returns a collection, and its features have a null geometry and are not compliant.
    const QJsonObject degraded = QJsonDocument::fromJson(runTask(state->exportAggregateLotEudrGeoJson("LOT-1"))).object();
    for (const QJsonValue &feature : degraded.value("features").toArray()) {
        EXPECT_TRUE(feature.toObject().value("geometry").isNull());
        EXPECT_FALSE(feature.toObject().value("properties").toObject().value("eudr_compliant").toBool());
    }
}
