// The evidence bundle from a due-diligence snapshot: the GeoJSON against its golden file,
// the ZIP read back entry by entry, the PDF summary's text, the status and gap rules, the
// boundary checks that keep unusable polygons out of the bundle while usable ones are
// copied exactly.
#include "consignments_fixture.h"
#include "support/fake_clock.h"
#include "support/recording_document_sink.h"

#include <QtCore/QTimeZone>

namespace {

// An approved snapshot: a verified square written with 8 decimals as an open ring with a
// hole, an unverified triangle and a plot without geometry.
const char kEudrGoldenSnapshot[] = R"({
  "lineage_sha256": "5d41402abc4b2a76b9719d911017c592ae0f2c1e0b3e5a8f7d6c4b3a29180716",
  "generated_at": "2025-06-02T08:15:00Z",
  "approved_at": "2025-06-03T10:00:00Z",
  "completeness_status": "incomplete",
  "lineage_snapshot": {
    "complete": false,
    "product": {"commodity": "Green coffee beans", "coffee_grade": "AA", "hs_code": "090111",
                "cn_code": "09011100", "description": "Kenya AA washed Arabica"},
    "quantities": {"contracted_quantity_kg": 1200, "total_allocated_kg": 1200, "total_attributed_plot_kg": 1200,
                   "attribution_delta_kg": 0, "attribution_balanced": true},
    "plots": [
      {"plot_id": "PLT-0001-GATUNDU-NORTH", "verification_status": "VERIFIED_DEFORESTATION_FREE",
       "attributed_weight_kg": 800.5, "risk_score": 0.12, "verified_at": "2025-05-20T09:00:00Z",
       "geometry": {"type": "Polygon", "coordinates": [
         [[36.81234567, -1.28765432], [36.81334567, -1.28765432], [36.81334567, -1.28665432],
          [36.81234567, -1.28665432]],
         [[36.8125, -1.2875], [36.813, -1.2875], [36.813, -1.287], [36.8125, -1.2875]]]}},
      {"plot_id": "PLT-0002", "verification_status": "PENDING_VERIFICATION", "attributed_weight_kg": 399.5,
       "risk_score": "medium", "verified_at": null,
       "geometry": {"type": "Polygon", "coordinates": [
         [[36.9, -1.3], [36.91, -1.3], [36.905, -1.29], [36.9, -1.3]]]}},
      {"plot_id": "PLT-0003", "verification_status": "VERIFIED_DEFORESTATION_FREE", "attributed_weight_kg": 0}
    ]
  }
})";

// Passed straight to buildFromSnapshot in some tests and set on the fake clock for the others. The
// 123 milliseconds are deliberate input: they show up as "2025-06-04T12:30:45.123Z" in the
// GeoJSON, so changing this value changes the golden file too.
const QDateTime kEudrBuiltAt(QDate(2025, 6, 4), QTime(12, 30, 45, 123), QTimeZone::utc());

DdsSnapshot eudrGoldenSnapshot()
{
    return consignJson(kEudrGoldenSnapshot).toMap();
}

// A snapshot of one verified square plot, balanced, optionally approved; `edit` changes
// the lineage before it is put in.
template <typename Edit>
DdsSnapshot eudrSnapshotWith(bool approved, Edit edit)
{
    // The base lineage has no product and no hash, and its ring is left open with four corners, so
    // a test that edits nothing still goes through the ring closing and the product defaults. The
    // geometry names no type; coordinates alone are enough.
    QVariantMap lineage = consignJson(R"({
      "quantities": {"total_allocated_kg": 500, "total_attributed_plot_kg": 500, "attribution_delta_kg": 0,
                     "attribution_balanced": true},
      "plots": [{"plot_id": "PLT-A", "verification_status": "VERIFIED_DEFORESTATION_FREE",
                 "attributed_weight_kg": 500,
                 "geometry": {"coordinates": [[[36.8, -1.2], [36.81, -1.2], [36.81, -1.19], [36.8, -1.19]]]}}]
    })").toMap();
    // The edit has to come before the insert, because the snapshot takes its own copy of the map
    // and later changes to the local one would not reach it.
    edit(lineage);
    DdsSnapshot snapshot;
    snapshot.insert(QStringLiteral("lineage_snapshot"), lineage);
    snapshot.insert(QStringLiteral("generated_at"), QStringLiteral("2025-06-02T08:15:00Z"));
    // An unapproved snapshot has the key present with a JSON null, not a missing key. Approval is
    // also a separate argument of buildFromSnapshot, so callers pass the same flag to both.
    snapshot.insert(QStringLiteral("approved_at"),
                    approved ? QVariant(QStringLiteral("2025-06-03T10:00:00Z")) : QVariant::fromValue(nullptr));
    return snapshot;
}

// Reads the gaps in the order they were written, so comparing the result with an expected list
// checks order and duplicates as well as wording. It expects a collection that has the
// evidence_gaps member.
QStringList eudrGaps(const EvidenceFeatureCollection &collection)
{
    QStringList gaps;
    for (const OrderedJson &gap : collection.member(QStringLiteral("evidence_gaps"))->items())
        gaps.append(gap.toString());
    return gaps;
}

QString eudrStatus(const EvidenceFeatureCollection &collection)
{
    return collection.member(QStringLiteral("bundle_status"))->toString();
}

// Pins the clock to the same instant the direct builds use. shareEvidenceBundle takes no build
// time, so without this its GeoJSON would carry a different generated_at on every run and could
// not match the golden file.
class EudrBundleTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        clock().setNow(kEudrBuiltAt);
    }
};

} // namespace

TEST_F(EudrBundleTest, SharedZipHoldsTheGoldenGeoJsonThenTheSummaryPdf)
{
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // The folder must be set before sharing, since the archive is read back later from the path
    // the sink wrote to.
    sink.writeInto(tempPath(QStringLiteral("shared")));
    runTask(ExporterEudrBundleService::shareEvidenceBundle(QStringLiteral("CN/2025 001"), true, eudrGoldenSnapshot()));

    // A fatal check, because first() on an empty list is undefined.
    ASSERT_EQ(sink.shared().size(), 1);
    const RecordingDocumentSink::Shared &shared = sink.shared().first();
    // In file names the slash and the space of "CN/2025 001" each turn into an underscore, while
    // the subject and the text below keep the label as the user wrote it.
    EXPECT_EQ(shared.fileName, QStringLiteral("EUDR_CN_2025_001_evidence_bundle.zip"));
    EXPECT_EQ(shared.mimeType, QStringLiteral("application/zip"));
    EXPECT_EQ(shared.subject, QStringLiteral("EUDR evidence bundle \u2014 CN/2025 001 (HS 090111)"));
    // The status is incomplete although the bundle is approved and the weights balance: PLT-0002
    // is not verified and PLT-0003 has no geometry, and either gap is enough.
    EXPECT_EQ(shared.text, QStringLiteral("EUDR evidence bundle (INCOMPLETE_INTERNAL_REVIEW_ONLY) for consignment "
                                          "CN/2025 001 (HS 090111). The ZIP contains "
                                          "EUDR_CN_2025_001_evidence.geojson and EUDR_CN_2025_001_summary.pdf."));

    const QList<ConsignZipEntry> entries = consignReadZip(shared.writtenPath);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).name, QStringLiteral("EUDR_CN_2025_001_evidence.geojson"));
    EXPECT_EQ(entries.at(1).name, QStringLiteral("EUDR_CN_2025_001_summary.pdf"));
    // Method 8 is DEFLATE in the ZIP format, so both entries must be compressed and not merely
    // stored.
    EXPECT_EQ(entries.at(0).method, 8);
    EXPECT_EQ(entries.at(1).method, 8);

    QFile golden(consignGoldenPath(QStringLiteral("eudr_evidence_bundle.geojson")));
    // When the variable is set, even to nothing, the golden file is overwritten with the current
    // output. The comparison that follows then reads back what was just written, so such a run
    // only regenerates the file and proves nothing about its content.
    if (qEnvironmentVariableIsSet("KAVENDU_WRITE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(entries.at(0).bytes);
        golden.close();
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    // Compared byte for byte, so indentation, member order and number spelling all count, not only
    // the parsed values.
    EXPECT_EQ(entries.at(0).bytes.toStdString(), golden.readAll().toStdString());

    // With snapshots on, the summary is kept beside the widget snapshots for a look.
    const QString keep = qEnvironmentVariable("KAVENDU_SNAPSHOT_DIR");
    // Both conditions must hold: the switch has to parse to exactly 1 and the folder must not be
    // empty. Otherwise the PDF goes to the test's temporary path.
    const QString pdfPath = qEnvironmentVariableIntValue("KAVENDU_SNAPSHOTS") == 1 && !keep.isEmpty()
        ? QDir(keep).filePath(QStringLiteral("eudr_evidence_summary.pdf"))
        : tempPath(QStringLiteral("summary.pdf"));
    // The chosen snapshot folder may not exist yet, and mkpath creates the missing parents as
    // well.
    QDir().mkpath(QFileInfo(pdfPath).absolutePath());
    const QString pdf = consignPdfText(entries.at(1).bytes, pdfPath);
    EXPECT_TRUE(pdf.contains(QStringLiteral("EUDR Evidence Bundle Summary"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Consignment: CN/2025 001")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Status: INCOMPLETE_INTERNAL_REVIEW_ONLY")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Grade: AA")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Attribution balanced: Yes")));
    // Two features, of which one is verified.
    EXPECT_TRUE(pdf.contains(QStringLiteral("Verified plot geometries included: 1")));
    // Only the last 12 characters of PLT-0001-GATUNDU-NORTH are matched, followed by status,
    // weight and risk score in column order. The shorter PLT-0002 is matched whole in the next
    // check.
    EXPECT_TRUE(pdf.contains(QStringLiteral("ATUNDU-NORTH VERIFIED_DEFORESTATION_FREE 800.5 0.12")));
    // A risk score may be a number, as 0.12 above, or a word; the word must come through
    // unchanged.
    EXPECT_TRUE(pdf.contains(QStringLiteral("PLT-0002 PENDING_VERIFICATION 399.5 medium")));
    // PLT-0003 is verified but has no geometry, so it gets no table row and is named only among
    // the gaps.
    EXPECT_FALSE(pdf.contains(QStringLiteral("PLT-0003 VERIFIED")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Plot PLT-0002 verification status is PENDING_VERIFICATION.")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Plot PLT-0003 is missing usable polygon geometry.")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Lineage hash: 5d41402abc")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("not an automatic TRACES submission.")));
}

TEST_F(EudrBundleTest, GoldenFeatureCarriesTheOuterRingAsGivenClosedAndItsArea)
{
    const EvidenceFeatureCollection collection = ExporterEudrBundleService::buildFromSnapshot(
        QStringLiteral("CN/2025 001"), true, eudrGoldenSnapshot(), kEudrBuiltAt);
    const QList<OrderedJson> &features = collection.member(QStringLiteral("features"))->items();
    // Three plots go in and two features come out, because a plot without geometry is left out.
    ASSERT_EQ(features.size(), 2);
    const OrderedJson &rings = *features.at(0).member(QStringLiteral("geometry"))->member(QStringLiteral("coordinates"));
    ASSERT_EQ(rings.items().size(), 1); // the hole is not carried
    const QList<OrderedJson> &ring = rings.items().first().items();
    // Four corners as given plus the repeated first one.
    ASSERT_EQ(ring.size(), 5);
    // Positions are copied exactly, every decimal kept.
    EXPECT_EQ(ring.first().items().at(0).scalarText(), QStringLiteral("36.81234567"));
    // The number's text is compared, not a double, so rounding to six decimals, which would give
    // -1.287654, fails here.
    EXPECT_EQ(ring.first().items().at(1).scalarText(), QStringLiteral("-1.28765432"));
    EXPECT_EQ(ring.at(2).items().at(0).scalarText(), QStringLiteral("36.81334567"));
    EXPECT_EQ(ring.last().toJson(), ring.first().toJson());
    // The area is in hectares: 0.001 degrees is about 111 m, and 111 m squared is about 12,300
    // square metres. The hole is one eighth of the square, so subtracting it would give about 1.08
    // and fall outside the tolerance. The figure therefore also shows that the area belongs to the
    // outer ring alone.
    const double area = features.at(0).member(QStringLiteral("properties"))->member(QStringLiteral("Area"))->toDouble();
    EXPECT_NEAR(area, 1.23, 0.02); // about 111 m × 111 m near the equator
}

TEST_F(EudrBundleTest, StatusAndGapsFollowApprovalGeometryAndAttribution)
{
    using Edit = std::function<void(QVariantMap &)>;
    // Changes one key of the first plot. Qt's variant containers are copied by value, so the plot
    // and the list are each taken out, changed and put back; without the last insert the lineage
    // would stay as it was.
    const auto firstPlot = [](QVariantMap &lineage, const char *key, const QVariant &value) {
        QVariantList plots = lineage.value(QStringLiteral("plots")).toList();
        QVariantMap plot = plots.first().toMap();
        // An invalid variant, written {} in the table, means remove the key. A variant holding
        // nullptr is valid, so it is stored as a null. The cases rely on this to tell a missing
        // value from a null one.
        if (value.isValid())
            plot.insert(QString::fromLatin1(key), value);
        else
            plot.remove(QString::fromLatin1(key));
        plots[0] = plot;
        lineage.insert(QStringLiteral("plots"), plots);
    };
    // Follows the same rule for the balance flag: {} removes it, nullptr stores a null, and false
    // marks the attribution as not reconciled.
    const auto balanced = [](QVariantMap &lineage, const QVariant &value) {
        QVariantMap quantities = lineage.value(QStringLiteral("quantities")).toMap();
        if (value.isValid())
            quantities.insert(QStringLiteral("attribution_balanced"), value);
        else
            quantities.remove(QStringLiteral("attribution_balanced"));
        lineage.insert(QStringLiteral("quantities"), quantities);
    };
    struct Case
    {
        const char *what;
        bool approved;
        Edit edit;
        const char *status;
        QStringList gaps;
    };
    // Each row makes its change to a snapshot that would otherwise be ready. The last row shows
    // the precedence: without approval the status is pending even when there are gaps, yet the
    // gaps are still listed. With no plots at all there is one gap for the whole bundle, not one
    // per plot.
    const QList<Case> cases = {
        {"all verified and balanced", true, [](QVariantMap &) {}, EudrBundleStatus::ready, {}},
        {"not yet approved", false, [](QVariantMap &) {}, EudrBundleStatus::pending, {}},
        {"no geometry", true, [&](QVariantMap &l) { firstPlot(l, "geometry", {}); }, EudrBundleStatus::incomplete,
         {QStringLiteral("Plot PLT-A is missing usable polygon geometry.")}},
        {"unverified, no id", true,
         [&](QVariantMap &l) {
             // With both keys gone the message falls back to "unknown" for the id and "UNKNOWN"
             // for the status. The geometry is still usable, so there is exactly one gap.
             firstPlot(l, "plot_id", {});
             firstPlot(l, "verification_status", {});
         },
         EudrBundleStatus::incomplete, {QStringLiteral("Plot unknown verification status is UNKNOWN.")}},
        // A balance that is missing, or no quantities at all, adds no gap.
        {"balance missing", true, [&](QVariantMap &l) { balanced(l, {}); }, EudrBundleStatus::ready, {}},
        {"balance null", true, [&](QVariantMap &l) { balanced(l, QVariant::fromValue(nullptr)); },
         EudrBundleStatus::ready, {}},
        {"no quantities", true, [](QVariantMap &l) { l.remove(QStringLiteral("quantities")); },
         EudrBundleStatus::ready, {}},
        {"quantities null", true, [](QVariantMap &l) { l.insert(QStringLiteral("quantities"), QVariant::fromValue(nullptr)); },
         EudrBundleStatus::ready, {}},
        {"not balanced", true,
         [&](QVariantMap &l) {
             // The message takes 500 from the base snapshot and 480.5 from the edit. The removed
             // delta is printed as a dash and is not worked out as 19.5.
             balanced(l, false);
             // Read only after balanced() has stored its change; a copy taken earlier would put
             // the old true flag back when it is inserted.
             QVariantMap q = l.value(QStringLiteral("quantities")).toMap();
             q.insert(QStringLiteral("total_attributed_plot_kg"), 480.5);
             q.remove(QStringLiteral("attribution_delta_kg"));
             l.insert(QStringLiteral("quantities"), q);
         },
         EudrBundleStatus::incomplete,
         {QStringLiteral("Plot attribution does not reconcile with consignment allocation (allocated 500 kg, "
                         "attributed 480.5 kg, delta \u2014 kg).")}},
        {"no plots", true, [](QVariantMap &l) { l.remove(QStringLiteral("plots")); }, EudrBundleStatus::incomplete,
         {QStringLiteral("No source plot has usable polygon geometry.")}},
        {"no plots, not approved", false, [](QVariantMap &l) { l.remove(QStringLiteral("plots")); },
         EudrBundleStatus::pending, {QStringLiteral("No source plot has usable polygon geometry.")}},
    };
    // A failed expectation does not stop the loop, so one run reports every failing row by its
    // description.
    for (const Case &c : cases) {
        const EvidenceFeatureCollection collection = ExporterEudrBundleService::buildFromSnapshot(
            QStringLiteral("CN-1"), c.approved, eudrSnapshotWith(c.approved, c.edit), kEudrBuiltAt);
        EXPECT_EQ(eudrStatus(collection), QString::fromLatin1(c.status)) << c.what;
        EXPECT_EQ(eudrGaps(collection), c.gaps) << c.what;
    }
}

// usableRing either returns the ring closed, with its positions unaltered, or returns nothing. It
// does not repair a bad ring by dropping or moving corners.
TEST(EudrRingRule, UsableRingsAreCopiedExactlyClosedAndChecked)
{
    struct Case
    {
        const char *what;
        const char *ring;
        const char *expected; // the written ring, or nullptr for none
    };
    // The ring [1,1],[2,1],[2,1],[1,1] has four entries but only two distinct positions, so it is
    // refused, while a repeat in a ring with enough other corners stays. The bow tie's edges
    // (0,0)-(2,2) and (2,0)-(0,2) meet at (1,1) and are refused. In the near miss, the corner at
    // height 0.0000001 stays just above the bottom edge, so it passes; its value is kept although
    // it is spelled 1e-07. A single latitude of 90.5 is enough to lose the whole ring.
    const Case cases[] = {
        {"open ring is closed", "[[1,1],[2,1],[2,2],[1,2]]", "[[1,1],[2,1],[2,2],[1,2],[1,1]]"},
        {"closed ring kept", "[[1,1],[2,1],[2,2],[1,1]]", "[[1,1],[2,1],[2,2],[1,1]]"},
        {"every decimal kept", "[[36.12345678,-1.98765499],[36.2,-1.9],[36.2,-1.8]]",
         "[[36.12345678,-1.98765499],[36.2,-1.9],[36.2,-1.8],[36.12345678,-1.98765499]]"},
        {"close corners stay apart", "[[1,1],[2,1],[2.0000001,1.00000004],[2,2]]",
         "[[1,1],[2,1],[2.0000001,1.00000004],[2,2],[1,1]]"},
        {"a repeated position is kept", "[[1,1],[2,1],[2,1],[2,2]]", "[[1,1],[2,1],[2,1],[2,2],[1,1]]"},
        {"a height is kept", "[[1,1,5],[2,1,5],[2,2,5]]", "[[1,1,5],[2,1,5],[2,2,5],[1,1,5]]"},
        {"repeats leave too few", "[[1,1],[2,1],[2,1],[1,1]]", nullptr},
        {"a near miss is no crossing", "[[0,0],[2,0],[2,2],[1,0.0000001],[0,2]]",
         "[[0,0],[2,0],[2,2],[1,1e-07],[0,2],[0,0]]"},
        {"bow tie", "[[0,0],[2,2],[2,0],[0,2]]", nullptr},
        {"two positions", "[[1,1],[2,2]]", nullptr},
        {"longitude out of range", "[[181,1],[182,1],[182,2]]", nullptr},
        {"latitude out of range", "[[1,89.5],[2,89.5],[2,90.5]]", nullptr},
        {"text position", "[[\"1\",1],[2,1],[2,2]]", nullptr},
        {"a single position", "[36.8,-1.2]", nullptr},
        {"rings of a multi-polygon", "[[[1,1],[2,1],[2,2],[1,1]]]", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<OrderedJson> ring = ExporterEudrBundleService::usableRing(consignJson(c.ring).toList());
        if (!c.expected) {
            EXPECT_FALSE(ring) << c.what;
            // There is no ring to compare, so the rest of the body must be skipped before it
            // dereferences the optional.
            continue;
        }
        // Fatal, since the next step dereferences the ring. A failure here ends the test, and the
        // remaining rows do not run.
        ASSERT_TRUE(ring) << c.what;
        // Line breaks are removed from the written text so that the expected rings can stand on
        // one line in the table.
        EXPECT_EQ(QString::fromUtf8(ring->toJson(0)).remove(QLatin1Char('\n')), QString::fromLatin1(c.expected))
            << c.what;
    }
}

// Follows one row through two steps: plotFromLineageRow decides whether the geometry can be used,
// and evidenceGapsFromPlots reports it when it cannot.
TEST(EudrRingRule, GeometryShapesOtherThanAPolygonGiveNoFeature)
{
    struct Case
    {
        const char *what;
        const char *geometry;
        bool feature;
    };
    // Nesting depth decides most rows. A bare ring and a polygon, which is a list of rings, are
    // accepted; a multi-polygon is one level deeper and a single position one level shallower than
    // a ring. The last row has the number 5 where an array belongs.
    const Case cases[] = {
        {"bare ring", R"({"coordinates": [[1,1],[2,1],[2,2]]})", true},
        {"polygon with hole", R"({"coordinates": [[[1,1],[2,1],[2,2]],[[1.5,1.2],[1.8,1.2],[1.8,1.5]]]})", true},
        {"multi-polygon", R"({"coordinates": [[[[1,1],[2,1],[2,2],[1,1]]]]})", false},
        {"single position", R"({"coordinates": [36.8,-1.2]})", false},
        {"empty coordinates", R"({"coordinates": []})", false},
        {"geometry not a record", R"({"coordinates": 5})", false},
    };
    for (const Case &c : cases) {
        LineagePlotRow row;
        row.insert(QStringLiteral("plot_id"), QStringLiteral("P"));
        row.insert(QStringLiteral("geometry"), consignJson(c.geometry));
        const EvidencePlot plot = ExporterEudrBundleService::plotFromLineageRow(row);
        // The coordinates member is present in either case and holds a null when no ring was
        // usable, so the test is for null and not for a missing key.
        EXPECT_EQ(!plot.member(QStringLiteral("coordinates"))->isNull(), c.feature) << c.what;
        // Passing no quantities keeps attribution out of the gaps. The row has no verification
        // status either, which is a gap of its own, so the check below looks for one message and
        // does not compare the whole list.
        const QStringList gaps = ExporterEudrBundleService::evidenceGapsFromPlots({plot}, std::nullopt);
        EXPECT_EQ(gaps.contains(QStringLiteral("Plot P is missing usable polygon geometry.")), !c.feature) << c.what;
    }
}

TEST(EudrFileToken, LabelsBecomeSafeFileTokens)
{
    // A run of characters outside the allowed set becomes one underscore, so three spaces give "_"
    // and not "___". The default "consignment" is used only for an empty label. Dots are kept, but
    // with the slashes gone "../../etc" is a single name and no longer a path.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("CN/2025 001"), QStringLiteral("CN_2025_001")},
        {QStringLiteral("   "), QStringLiteral("_")},
        {QString(), QStringLiteral("consignment")},
        {QStringLiteral("A.b-c_d9"), QStringLiteral("A.b-c_d9")},
        {QStringLiteral("\u00dcn\u00efcode 7"), QStringLiteral("_n_code_7")},
        {QStringLiteral("../../etc"), QStringLiteral(".._.._etc")},
    };
    for (const auto &[label, token] : cases)
        EXPECT_EQ(ExporterEudrBundleService::safeFileToken(label), token) << label.toStdString();
}

// A consignment number carrying a lone UTF-16 surrogate stopped the old pattern, so the
// label passed whole and the archive held entries that climb out of any folder.
TEST_F(EudrBundleTest, ALabelOfBrokenUtf16StillGivesEntriesOfTheFixedSet)
{
    // A high surrogate must be followed by a low one; here a slash follows it. The two form one
    // run of disallowed characters, which is why a single underscore comes after CONS.
    const QString label = QStringLiteral("CONS") + QChar(0xD800) + QStringLiteral("/../../../../tmp/x");
    EXPECT_EQ(ExporterEudrBundleService::safeFileToken(label), QStringLiteral("CONS_.._.._.._.._tmp_x"));
    // The opposite half, a low surrogate with nothing before it, placed at the very start of the
    // label. The backslash is replaced just as a slash is.
    const QString lowAlone = QChar(0xDC00) + QStringLiteral("..\\evil");
    EXPECT_EQ(ExporterEudrBundleService::safeFileToken(lowAlone), QStringLiteral("_.._evil"));

    const EvidenceFeatureCollection collection = ExporterEudrBundleService::buildFromSnapshot(
        label, false, eudrSnapshotWith(false, [](QVariantMap &) {}), kEudrBuiltAt);
    const ExporterEudrBundleService::Files files = ExporterEudrBundleService::packFiles(
        label, collection, ExporterEudrBundleService::encodeGeoJson(collection), QByteArray("%PDF-1.4"));
    const QString path = tempPath(QStringLiteral("bundle.zip"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(files.zip);
    // Closing flushes the buffered bytes, so the reader sees the complete archive.
    out.close();
    const QList<ConsignZipEntry> entries = consignReadZip(path);
    ASSERT_EQ(entries.size(), 2);
    static const QRegularExpression fixedSet(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The archive's own name is checked along with its entries, since it is built from the same
    // label.
    for (const QString &name : {entries.at(0).name, entries.at(1).name, files.zipName})
        EXPECT_TRUE(fixedSet.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(entries.at(0).name, QStringLiteral("EUDR_CONS_.._.._.._.._tmp_x_evidence.geojson"));
}

TEST_F(EudrBundleTest, RebuiltSnapshotWithoutProductOrHashUsesDefaultsAndNulls)
{
    DdsSnapshot snapshot = eudrSnapshotWith(false, [](QVariantMap &) {});
    // Without this key snapshot_generated_at must become null and must not borrow the build time,
    // which appears separately as generated_at.
    snapshot.remove(QStringLiteral("generated_at"));
    const EvidenceFeatureCollection collection =
        ExporterEudrBundleService::buildFromSnapshot(QStringLiteral("CN-7"), false, snapshot, kEudrBuiltAt);
    const QString json = QString::fromUtf8(ExporterEudrBundleService::encodeGeoJson(collection));
    // The expected text includes the indentation and the order of the members. It also shows that
    // a missing grade leaves no coffee_grade line, while the other product fields receive
    // defaults.
    EXPECT_TRUE(json.contains(QStringLiteral("  \"product\": {\n    \"commodity\": \"Green coffee beans\",\n"
                                             "    \"hs_code\": \"090111\",\n    \"cn_code\": \"09011100\",\n"
                                             "    \"description\": \"Coffee, not roasted, not decaffeinated \u2014 "
                                             "Arabica\"\n  },")))
        << json.toStdString();
    // Unknown values stay in the GeoJSON as explicit nulls, so a reader finds the same keys in
    // every bundle. The hash is null because the helper never sets one, and the approval because
    // the snapshot is unapproved.
    EXPECT_TRUE(json.contains(QStringLiteral("\"lineage_sha256\": null,\n  \"snapshot_generated_at\": null,\n"
                                             "  \"manager_approved_at\": null,\n"
                                             "  \"generated_at\": \"2025-06-04T12:30:45.123Z\",")));

    const QByteArray pdf = runTask(ExporterEudrBundleService::buildPdf(QStringLiteral("CN-7"), collection));
    const QString text = consignPdfText(pdf, tempPath(QStringLiteral("defaults.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Status: PENDING_MANAGER_APPROVAL")));
    EXPECT_TRUE(text.contains(QStringLiteral("Commodity: Green coffee beans")));
    EXPECT_TRUE(text.contains(QStringLiteral("CN code: 09011100")));
    // The PDF treats absent values differently from the GeoJSON: the whole line is left out, and
    // with no gaps the section heading goes too.
    EXPECT_FALSE(text.contains(QStringLiteral("Grade:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Lineage hash:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Manager approved:")));
    EXPECT_FALSE(text.contains(QStringLiteral("Evidence gaps")));
}

TEST_F(EudrBundleTest, ShareFailureReachesTheCaller)
{
    // The failure must be armed before the share starts. The snapshot is approved and has no gaps,
    // so the sink is the only part set up to fail, and its error has to travel through the task to
    // runTask. Only the exception type is checked, not the message.
    RecordingDocumentSink::installed().failWith(QStringLiteral("No application can share files here."));
    EXPECT_THROW(runTask(ExporterEudrBundleService::shareEvidenceBundle(QStringLiteral("CN-9"), true,
                                                                        eudrSnapshotWith(true, [](QVariantMap &) {}))),
                 std::runtime_error);
}
