// The due-diligence screen against the fake backend: its display texts, the phase and
// lineage it derives from the snapshot and the live lineage, what each phase shows and
// offers, generation and approval with their re-reads, the evidence bundle shared under
// "Preparing files...", a failed load with Retry, and the hand-over to recording the
// shipment in the screen's place.
#include "consignments_fixture.h"
#include "exporter/exporter_fixture.h"

#include "navigation/page_catalogue.h"
#include "screens/consignments/dds_screen.h"
#include "screens/exporter/exporter_page_opening.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "support/recording_document_sink.h"
#include "support/visual_checks.h"
#include "widgets/app_snack_bar.h"

#include <QtCore/QTimeZone>
#include <QtCore/QJsonArray>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace {

// A backend time as the screen writes it: the stored date, hours and minutes, unconverted.
QString ddsShownTime(const QDateTime &moment)
{
    // Converting to UTC first keeps the expected text independent of the time zone of the machine
    // running the tests. Seconds are dropped, not rounded, so 09:15:22 UTC gives "09:15".
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The figures agree with each other: 800 + 350.46 = 1150.46 kg attributed, and 1200 - 1150.46 =
// 49.54 kg is left over. The second plot has no id, risk score, verification time, batches,
// evidence or geometry, so it exercises the fallback texts. `attribution_balanced` is left out on
// purpose; the reconciliation test relies on its absence.
const char kDdsScreenLineage[] = R"({
  "complete": false,
  "product": {"hs_code": "090111", "coffee_grade": "AA"},
  "quantities": {"total_allocated_kg": 1200, "total_attributed_plot_kg": 1150.46, "attribution_delta_kg": 49.54},
  "plots": [
    {"plot_id": "PLOT-1740000000000-ab12cd", "verification_status": "VERIFIED_DEFORESTATION_FREE",
     "attributed_weight_kg": 800, "risk_score": 0.12, "verified_at": "2025-03-04T09:15:22.000Z",
     "source_batches": [{"id": 1}, {"id": 2}], "evidence_references": [{"id": 1}],
     "geometry": {"type": "Polygon", "coordinates": [[[36.8, -1.2], [36.81, -1.2], [36.81, -1.19], [36.8, -1.19]]]}},
    {"verification_status": "PENDING_VERIFICATION", "attributed_weight_kg": 350.46}
  ]
})";

// At 64 characters this is long enough to be shortened on screen. The first eight, 5d41402a, and
// the last eight, 29180716, are what the tests expect around the ellipsis, so changing either end
// means changing those expectations too.
const QString kDdsHash = QStringLiteral("5d41402abc4b2a76b9719d911017c592ae0f2c1e0b3e5a8f7d6c4b3a29180716");

QJsonObject ddsScreenLineage()
{
    // Parsed anew on each call, so a test can edit its copy without touching another test's data.
    // A syntax error in the text above would not stop here: the parse would yield an empty object
    // and the screen would seem to have no plots.
    return QJsonDocument::fromJson(QByteArray(kDdsScreenLineage)).object();
}

// The lineage above once every plot is verified and the attribution balances.
QJsonObject ddsScreenVerifiedLineage()
{
    // The object, the array and the plot taken from it are all separate values in Qt's JSON
    // classes. Each edited piece therefore has to be put back into its parent, the plot into the
    // array and the array into the lineage, or the change is lost.
    QJsonObject lineage = ddsScreenLineage();
    QJsonArray plots = lineage.value(QStringLiteral("plots")).toArray();
    QJsonObject second = plots.at(1).toObject();
    second.insert(QStringLiteral("verification_status"), QStringLiteral("VERIFIED_DEFORESTATION_FREE"));
    // Raising the second plot from 350.46 to 400 kg makes the plots add up: 800 + 400 = 1200,
    // which matches the totals and the zero delta written below.
    second.insert(QStringLiteral("attributed_weight_kg"), 400);
    plots.replace(1, second);
    lineage.insert(QStringLiteral("plots"), plots);
    lineage.insert(QStringLiteral("complete"), true);
    lineage.insert(QStringLiteral("quantities"), QJsonObject{{"total_allocated_kg", 1200}, {"total_attributed_plot_kg", 1200},
                                                             {"attribution_delta_kg", 0}, {"attribution_balanced", true}});
    return lineage;
}

// A stored snapshot of `lineage` (the lineage above by default); `approved` sets `approved_at`.
QJsonObject ddsScreenSnapshot(const char *completeness, bool approved, const QJsonObject &lineage = ddsScreenLineage())
{
    // An unapproved snapshot carries `approved_at` as an explicit null instead of leaving the key
    // out. The code under test must therefore look at the value and not merely at whether the key
    // exists.
    return QJsonObject{{"lineage_snapshot", lineage}, {"lineage_sha256", kDdsHash},
                       {"generated_at", "2025-06-02T08:15:00Z"},
                       {"approved_at", approved ? QJsonValue("2025-06-03T10:00:00Z") : QJsonValue()},
                       {"completeness_status", completeness}};
}

// The id `c-77` is what the requests must carry as `p_consignment`. The number contains a slash
// and a blank so that the file name of the bundle has something to replace, while labels show it
// unchanged.
const QVariantMap kDdsScreenRecord{{"exporter_consignment_id", "c-77"},
                                   {"consignment_number", "CN/2025 001"},
                                   {"buyer_organization_name", "Nordic Roasters AB"},
                                   {"coffee_grade", "AA"},
                                   {"contracted_quantity_kg", 1200},
                                   {"status", "approved_for_dispatch"}};

// Tests first set the backend's answers, then open the screen, because opening starts a load. A
// later answer for the same call replaces the earlier one, which is how a test makes the re-read
// after an action differ from the first load.
class DdsScreenTest : public ExporterFixture
{
protected:
    void makeDdsManager()
    {
        // The manager role reaches the screen through its load. Calling this on an open screen
        // changes nothing until `load()` runs again, as the approval test does; calling it before
        // `openDds` is enough otherwise.
        m_backend.onRpc(QStringLiteral("list_my_facilities"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"facility_type", "export_warehouse"},
                                                               {"member_roles", QJsonArray{"exporter_organization_manager"}}}});
        });
    }
    void serveDds(const QJsonObject &lineage, const QJsonValue &snapshot)
    {
        // Passing a null `snapshot` stands for a consignment that has none yet. The lineage served
        // here is the live one; a snapshot may hold its own frozen copy, and the two can differ.
        answer(QStringLiteral("get_exporter_consignment_lineage"), lineage);
        answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), snapshot);
    }
    ExporterDdsScreen *openDds(int width = 1100)
    {
        // The returned pointer is for inspection only: the screen goes with the hosting window, so
        // it must not be used once `host` is reset.
        auto *screen = new ExporterDdsScreen(*state, kDdsScreenRecord);
        navigator = hostInNavigator(screen, width, 1000);
        // Waits for the load to end, not to succeed, so the offline test can open its screen here
        // as well. The settling afterwards lets the widgets catch up with the state before a test
        // looks them up.
        EXPECT_TRUE(waitUntil([screen] { return !screen->state().loading; }));
        settle();
        return screen;
    }
    QStringList footerButtons() const
    {
        // The footer must exist, since the lookup is used unchecked; tests that expect none ask
        // for `ddsFooter` directly. Hidden buttons are skipped and disabled ones get " (off)", so
        // a single list comparison covers presence, order and enabled state.
        QStringList captions;
        for (QPushButton *button : named(QStringLiteral("ddsFooter"))->findChildren<QPushButton *>())
            if (button->isVisible())
                captions.append(button->text() + (button->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return captions;
    }
    QStringList infoRows(const QString &within) const
    {
        // Rows are read from their `label` and `value` properties, not from the painted labels,
        // and joined as "Grade=AA". Text that is shortened while painting would not change the
        // result.
        QStringList rows;
        for (QWidget *row : named(within)->findChildren<QWidget *>(QStringLiteral("consignmentInfoRow")))
            rows.append(row->property("label").toString() + QLatin1Char('=') + row->property("value").toString());
        return rows;
    }
    void expectCleanPage()
    {
        const QStringList faults = VisualChecks::pageFaults(host.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
};

} // namespace

// None of these texts needs a window or backend. An invalid variant and one holding a null pointer
// are both tried, as an absent key gives the first and a JSON null gives the second; both must
// show as a dash.
TEST(DdsFormatsTest, TimestampsQuantitiesStatusesIdsAndHashes)
{
    struct Case
    {
        QString got;
        QString want;
    };
    // Whole quantities have no decimals and others have one: 1200.46 becomes 1200.5, while 0.04
    // becomes "0.0" and not "0". An id longer than eight characters keeps its last eight in
    // capitals, so "Unknown plot" turns into "OWN PLOT"; one of exactly eight is untouched. A hash
    // of sixteen characters is also left alone, as its two ends already cover it.
    const QList<Case> cases{
        // The stored text cut to its minute, the first "T" a blank; no zone conversion.
        {DdsFormats::timestamp(QStringLiteral("2025-03-04T09:15:22.000Z")), "2025-03-04 09:15"},
        {DdsFormats::timestamp(QStringLiteral("2025-03-04")), "2025-03-04"},
        {DdsFormats::timestamp(QStringLiteral("soon")), "soon"},
        {DdsFormats::timestamp(QVariant()), "\u2014"},
        {DdsFormats::timestamp(QVariant::fromValue(nullptr)), "\u2014"},
        {DdsFormats::quantity(1200), "1200"},
        {DdsFormats::quantity(1200.46), "1200.5"},
        {DdsFormats::quantity(0.04), "0.0"},
        {DdsFormats::quantity(QVariant()), "\u2014"},
        {DdsFormats::humanStatus(QStringLiteral("VERIFIED_DEFORESTATION_FREE")), "Verified deforestation-free"},
        {DdsFormats::humanStatus(QStringLiteral("PENDING_VERIFICATION")), "pending verification"},
        {DdsFormats::humanStatus(QStringLiteral("UNKNOWN")), "unknown"},
        {DdsFormats::shortId(QStringLiteral("PLOT-1740000000000-ab12cd")), "0-AB12CD"},
        {DdsFormats::shortId(QStringLiteral("ab12cd34")), "ab12cd34"},
        {DdsFormats::shortId(QStringLiteral("Unknown plot")), "OWN PLOT"},
        {DdsFormats::shortHash(kDdsHash), "5d41402a\u202629180716"},
        {DdsFormats::shortHash(QStringLiteral("0123456789abcdef")), "0123456789abcdef"},
    };
    // The formatting calls ran when the list was built. The index in the message is the only link
    // from a failure back to its row, counted from 0.
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases.at(i).got, cases.at(i).want) << "case " << i;
}

TEST(DdsScreenStateTest, PhaseAndLineageFollowTheSnapshotThenTheLiveLineage)
{
    // The state is filled by hand and asked directly, so these derivations are checked without
    // widgets or requests.
    ExporterDdsScreenState s;
    s.record = kDdsScreenRecord;
    s.lineage = ddsScreenLineage().toVariantMap();
    EXPECT_EQ(s.phase(), DdsPhase::pending);
    EXPECT_FALSE(s.canShareBundle());
    EXPECT_EQ(s.plots().size(), 2);
    EXPECT_FALSE(s.lineageComplete()); // one plot is pending verification
    EXPECT_EQ(s.label(), QStringLiteral("CN/2025 001"));

    // A snapshot without a frozen lineage: plots and quantities from the live lineage,
    // the phase from the snapshot alone.
    s.snapshot = DdsSnapshot{{"completeness_status", "complete"}, {"approved_at", QVariant::fromValue(nullptr)}};
    // The null `approved_at` counts as not approved, which leaves the phase at complete. The live
    // lineage still has a pending plot here, yet the bundle may be shared: sharing depends on the
    // snapshot's phase, not on the plots.
    EXPECT_EQ(s.phase(), DdsPhase::complete);
    EXPECT_EQ(s.plots().size(), 2);
    ASSERT_TRUE(s.lineageQuantities());
    EXPECT_TRUE(s.canShareBundle());
    s.snapshot->insert(QStringLiteral("approved_at"), QStringLiteral("2025-06-03T10:00:00Z"));
    EXPECT_EQ(s.phase(), DdsPhase::approved);
    // A frozen lineage replaces the live one as a whole. This one has no plots, so `plots()` is
    // empty even though the live lineage still holds two, and its own `complete` flag is used. The
    // status "partial" still makes the phase incomplete and blocks sharing.
    s.snapshot = DdsSnapshot{{"completeness_status", "partial"}, {"lineage_snapshot", QVariantMap{{"complete", true}}}};
    EXPECT_EQ(s.phase(), DdsPhase::incomplete);
    EXPECT_FALSE(s.canShareBundle());
    EXPECT_TRUE(s.plots().isEmpty());
    EXPECT_TRUE(s.lineageComplete());

    // A lineage the backend calls incomplete whose plots are all verified reads complete.
    s.snapshot.reset();
    // Removing the last plot takes away the only pending one, while `complete` stays false in the
    // lineage. The list is a copy, so it has to be inserted again before the state sees the
    // change.
    QVariantList plots = s.lineage.value(QStringLiteral("plots")).toList();
    plots.removeLast();
    s.lineage.insert(QStringLiteral("plots"), plots);
    EXPECT_TRUE(s.lineageComplete());

    // A record without a number is labelled by its id.
    s.record.remove(QStringLiteral("consignment_number"));
    EXPECT_EQ(s.label(), QStringLiteral("c-77"));
}

TEST_F(DdsScreenTest, NoSnapshotAndNoPlotsStillOffersGeneration)
{
    // Having no plots does not block generation: the button is offered all the same. Only the hero
    // text, the absent pill and the empty-plots notice tell the user that nothing was found.
    serveDds(QJsonObject{{"plots", QJsonArray()}, {"complete", false}}, QJsonValue());
    ExporterDdsScreen *screen = openDds(420);
    EXPECT_EQ(screen->state().phase(), DdsPhase::pending);
    EXPECT_EQ(labelText(QStringLiteral("ddsHeroTitle")), QStringLiteral("Snapshot not generated"));
    EXPECT_EQ(labelText(QStringLiteral("ddsHeroText")), QStringLiteral("No source plots were found for this consignment."));
    EXPECT_FALSE(named(QStringLiteral("ddsHeroPill")));
    EXPECT_TRUE(named(QStringLiteral("ddsEmptyPlots")));
    EXPECT_FALSE(named(QStringLiteral("ddsExportBundleCard")));
    EXPECT_FALSE(named(QStringLiteral("ddsSnapshotRecord")));
    EXPECT_EQ(footerButtons(), QStringList{QStringLiteral("Generate snapshot")});
    EXPECT_FALSE(named(QStringLiteral("ddsStepEvidence"))->property("active").toBool());
    // Compares the whole parameter object, so an extra or renamed parameter fails too. The value
    // comes from `exporter_consignment_id` in the record, not from the consignment number.
    EXPECT_EQ(calls.value("get_exporter_consignment_lineage").value(0), (QJsonObject{{"p_consignment", "c-77"}}));
    saveSnapshot(host.get(), QStringLiteral("dds_pending_empty_420"));
    expectCleanPage();
}

TEST_F(DdsScreenTest, PendingLineageShowsPlotsTotalsAndTheReconciliationNote)
{
    serveDds(ddsScreenLineage(), QJsonValue());
    openDds(420);
    EXPECT_EQ(labelText(QStringLiteral("ddsHeroText")),
              QStringLiteral("Generate a plot-lineage snapshot before shipment can be recorded."));
    EXPECT_EQ(labelText(QStringLiteral("ddsHeroPill")), QStringLiteral("Verification gaps present"));
    // The three counts come from the plots' statuses: two plots, one of them verified, leaves 2 -
    // 1 = 1 gap. The caption for the gaps is therefore singular while the one for the plots is
    // plural.
    EXPECT_EQ(labelText(QStringLiteral("ddsStatPlotsValue")), QStringLiteral("2"));
    EXPECT_EQ(labelText(QStringLiteral("ddsStatVerifiedValue")), QStringLiteral("1"));
    EXPECT_EQ(labelText(QStringLiteral("ddsStatGapsValue")), QStringLiteral("1"));
    // A count's caption takes the count's form.
    EXPECT_EQ(labelText(QStringLiteral("ddsStatGapsLabel")), QStringLiteral("Gap"));
    EXPECT_EQ(labelText(QStringLiteral("ddsStatPlotsLabel")), QStringLiteral("Source plots"));
    EXPECT_EQ(labelText(QStringLiteral("ddsStatExportKgValue")), QStringLiteral("1200"));
    // `attribution_balanced` is missing: the note says the figures do not reconcile.
    EXPECT_EQ(labelText(QStringLiteral("ddsReconcileNoteText")),
              QStringLiteral("Plot attribution (1150.5 kg) does not fully reconcile with consignment allocation (1200 kg). "
                             "Regenerate the snapshot after updating lineage."));
    EXPECT_EQ(labelText(QStringLiteral("ddsHeaderChip")), QStringLiteral("AA \u00B7 1200 kg"));

    // The plot cards: a short id, the status in words, the export weight; a tap opens the
    // details and a second closes them.
    const QList<QWidget *> cards = host->findChildren<QWidget *>(QStringLiteral("ddsPlotCard"));
    // The count is asserted, not merely expected, because the lines below index both cards.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>(QStringLiteral("ddsPlotTitle"))->text(), QStringLiteral("Plot 0-AB12CD"));
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>(QStringLiteral("ddsPlotStatus"))->text(), QStringLiteral("Verified deforestation-free"));
    EXPECT_EQ(cards.at(1)->findChild<QLabel *>(QStringLiteral("ddsPlotTitle"))->text(), QStringLiteral("Plot OWN PLOT"));
    EXPECT_EQ(cards.at(1)->findChild<QLabel *>(QStringLiteral("ddsPlotWeight"))->text(), QStringLiteral("350.5 kg export"));
    // The details exist from the start and are only hidden, so a closed card is recognised by
    // visibility and not by a failed lookup.
    EXPECT_FALSE(cards.at(0)->findChild<QWidget *>(QStringLiteral("ddsPlotDetails"))->isVisible());
    // The click goes to a fixed point near the top left corner. An open card is taller and its
    // centre may lie in the details, whereas this point serves for opening and later for closing.
    for (QWidget *card : cards)
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 12));
    settle();
    EXPECT_TRUE(cards.at(0)->findChild<QWidget *>(QStringLiteral("ddsPlotDetails"))->isVisible());
    QStringList first;
    for (QWidget *row : cards.at(0)->findChildren<QWidget *>(QStringLiteral("consignmentInfoRow")))
        first.append(row->property("label").toString() + QLatin1Char('=') + row->property("value").toString());
    // The details show the full plot id where the title has only its short form. Batches and
    // evidence appear as the lengths of their arrays: two source batches and one evidence record.
    EXPECT_EQ(first, (QStringList{"Plot ID=PLOT-1740000000000-ab12cd", "Risk score=0.12", QStringLiteral("Verified at=") + ddsShownTime(QDateTime(QDate(2025, 3, 4), QTime(9, 15, 22), QTimeZone::utc())),
                                  "Source batches=2", "Evidence records=1"}));
    QStringList second;
    for (QWidget *row : cards.at(1)->findChildren<QWidget *>(QStringLiteral("consignmentInfoRow")))
        second.append(row->property("label").toString() + QLatin1Char('=') + row->property("value").toString());
    // Absent values show as a dash, but absent arrays count as 0. The absent id becomes "Unknown
    // plot", which also explains the odd card title above: shortening it to its last eight
    // characters gives "OWN PLOT".
    EXPECT_EQ(second, (QStringList{"Plot ID=Unknown plot", "Risk score=\u2014", "Verified at=\u2014", "Source batches=0",
                                   "Evidence records=0"}));
    saveSnapshot(host.get(), QStringLiteral("dds_pending_plots_420"));
    expectCleanPage();
    // The foot of the page, with both cards open, reads as cleanly.
    QScrollBar *bar = host->findChild<ExporterListView *>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    saveSnapshot(host.get(), QStringLiteral("dds_pending_plots_details_420"));
    expectCleanPage();
    QTest::mouseClick(cards.at(0), Qt::LeftButton, {}, QPoint(20, 12));
    settle();
    EXPECT_FALSE(cards.at(0)->findChild<QWidget *>(QStringLiteral("ddsPlotDetails"))->isVisible());
}

TEST_F(DdsScreenTest, GenerationTakesTheStoredSnapshotOrRebuildsOneFromTheResult)
{
    // `result` is the reply to the generation itself and `stored` what the following read of the
    // snapshot returns. An empty `phase` means that the state must hold no snapshot at all, which
    // differs from holding an incomplete one.
    struct Case
    {
        QJsonObject result;
        QJsonValue stored; // the re-read after the generation
        std::optional<DdsPhase> phase;
        QString message;
    };
    // The second and third rows differ only in the status. With no stored snapshot, a result that
    // says "complete" is enough to rebuild one; a result without a status is not, and the state
    // stays without a snapshot though the lineage is still taken over.
    const QList<Case> cases{
        {QJsonObject{{"status", "complete"}, {"lineage", ddsScreenLineage()}}, ddsScreenSnapshot("complete", false), DdsPhase::complete,
         "DDS snapshot generated. All source plots are verified."},
        // The stored snapshot cannot be read back: the result's own status and lineage.
        {QJsonObject{{"status", "complete"}, {"lineage", ddsScreenLineage()}}, QJsonValue(), DdsPhase::complete,
         "DDS snapshot generated. All source plots are verified."},
        {QJsonObject{{"lineage", ddsScreenLineage()}}, QJsonValue(), std::nullopt,
         "Snapshot generated but some plots are not fully verified. Shipment remains blocked."},
        {QJsonObject{{"status", "incomplete"}}, ddsScreenSnapshot("incomplete", false), DdsPhase::incomplete,
         "Snapshot generated but some plots are not fully verified. Shipment remains blocked."},
    };
    for (const Case &c : cases) {
        // The number of snapshot reads is checked for each row, so the calls recorded by the
        // previous one must go first.
        calls.clear();
        // The live lineage starts without plots. Finding two of them afterwards can then only mean
        // that the lineage of the result was taken over.
        serveDds(QJsonObject{{"plots", QJsonArray()}}, QJsonValue());
        ExporterDdsScreen *screen = openDds(420);
        // These answers are set after the load has finished. Set earlier, the stored snapshot
        // would already arrive with the load and the rebuild from the result would not be
        // exercised.
        answer(QStringLiteral("generate_exporter_consignment_dds"), c.result);
        answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), c.stored);
        // The counter is one shared instance that other tests also move, so only the difference
        // counts. Reading it after the load leaves the generation as the sole cause of the single
        // tick expected below.
        const int tick = ExporterWorkflowRefresh::instance().value();
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsGenerate")));
        ASSERT_TRUE(waitUntil([screen] { return !screen->state().busy; }));
        settle();
        EXPECT_EQ(snackText(), c.message);
        // The snack bar floats above the footer as it is after the generation.
        QList<QWidget *> buttons;
        for (QPushButton *button : named(QStringLiteral("ddsFooter"))->findChildren<QPushButton *>())
            buttons.append(button);
        EXPECT_TRUE(VisualChecks::noticesCovering(host.get(), buttons).isEmpty())
            << VisualChecks::noticesCovering(host.get(), buttons).join('\n').toStdString();
        EXPECT_EQ(ExporterWorkflowRefresh::instance().value(), tick + 1);
        EXPECT_EQ(calls.value("get_exporter_consignment_dds_snapshot").size(), 2); // the load, then the re-read
        EXPECT_EQ(screen->state().snapshot.has_value(), c.phase.has_value());
        if (c.phase)
            EXPECT_EQ(screen->state().phase(), *c.phase);
        // A lineage in the result replaces the live one.
        EXPECT_EQ(screen->state().lineage.value(QStringLiteral("plots")).toList().size(),
                  c.result.contains("lineage") ? 2 : 0);
        // Holds for the second row alone, where the snapshot was rebuilt from the result. That
        // result carries no hash and no approval, so the record must show a dash and the snapshot
        // must not pass as approved.
        if (screen->state().snapshot && !c.stored.isObject()) {
            EXPECT_TRUE(infoRows(QStringLiteral("ddsSnapshotRecord")).contains(QStringLiteral("Lineage hash=\u2014")));
            EXPECT_FALSE(DdsSnapshots::isApproved(*screen->state().snapshot));
        }
    }
}

TEST_F(DdsScreenTest, AFailedGenerationKeepsWhatWasShownAndSaysWhy)
{
    serveDds(ddsScreenLineage(), ddsScreenSnapshot("incomplete", false));
    ExporterDdsScreen *screen = openDds();
    // A null reply in place of a result object counts as a failed generation. The earlier
    // incomplete snapshot stays in the state, which is why the button still says "Regenerate" and
    // the phase does not fall back to pending.
    answer(QStringLiteral("generate_exporter_consignment_dds"), QJsonValue());
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsGenerate")));
    ASSERT_TRUE(waitUntil([screen] { return !screen->state().busy; }));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("DDS generation failed."));
    EXPECT_EQ(snackTone(), int(AppSnackBar::Tone::error));
    EXPECT_EQ(screen->state().phase(), DdsPhase::incomplete);
    EXPECT_EQ(footerButtons(), QStringList{QStringLiteral("Regenerate snapshot")});
    EXPECT_EQ(labelText(QStringLiteral("ddsHeroTitle")), QStringLiteral("Snapshot incomplete"));
}

TEST_F(DdsScreenTest, ACompleteSnapshotIsApprovedByAManagerOnly)
{
    // The same verified lineage is served live and frozen in the snapshot, so whichever of the two
    // the screen reads, the figures are the same. No role has been set yet, so approval is only
    // explained in a note and not offered.
    serveDds(ddsScreenVerifiedLineage(), ddsScreenSnapshot("complete", false, ddsScreenVerifiedLineage()));
    ExporterDdsScreen *screen = openDds();
    EXPECT_EQ(footerButtons(), (QStringList{"Regenerate snapshot", "Download internal copy (ZIP)"}));
    EXPECT_EQ(labelText(QStringLiteral("ddsManagerNote")), QStringLiteral("Organisation manager approval is required before shipment."));

    makeDdsManager();
    runTask(screen->load());
    settle();
    // The approval button appears after the reload and sits between the other two. The copy stays
    // an internal one, because a manager who may approve has not yet done so.
    EXPECT_EQ(footerButtons(), (QStringList{"Regenerate snapshot", "Approve evidence bundle", "Download internal copy (ZIP)"}));
    EXPECT_EQ(labelText(QStringLiteral("ddsHeroText")),
              QStringLiteral("All 2 source plots are verified. A manager must approve before shipment."));
    EXPECT_EQ(labelText(QStringLiteral("ddsBundleNoteText")),
              QStringLiteral("ZIP will be marked PENDING_MANAGER_APPROVAL until the organisation manager approves."));
    EXPECT_EQ(infoRows(QStringLiteral("ddsSnapshotRecord")),
              (QStringList{"HS code=090111", "Grade=AA", "Allocated kg=1200", "Plot export kg=1200", "Completeness=Complete",
                           QStringLiteral("Generated=") + ddsShownTime(QDateTime(QDate(2025, 6, 2), QTime(8, 15, 0), QTimeZone::utc())), "Lineage hash=5d41402a\u202629180716"}));
    EXPECT_EQ(labelText(QStringLiteral("ddsStatGapsValue")), QStringLiteral("0"));
    EXPECT_FALSE(named(QStringLiteral("ddsReconcileNote")));
    EXPECT_TRUE(named(QStringLiteral("ddsStepEvidence"))->property("done").toBool());
    EXPECT_FALSE(named(QStringLiteral("ddsConnectorShipment"))->property("done").toBool());
    saveSnapshot(host.get(), QStringLiteral("dds_complete_manager_1100"));
    expectCleanPage();

    // Cancelling sends nothing.
    answer(QStringLiteral("approve_exporter_consignment_dds"), QJsonObject{{"ok", true}});
    // The backend is already able to answer an approval at this point. An empty call list after
    // cancelling therefore shows that the dialog held the request back.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsApprove")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsApproveConfirmCancel")));
    settle();
    EXPECT_TRUE(calls.value("approve_exporter_consignment_dds").isEmpty());

    // Swapped in before the second attempt so that the read following the approval finds the
    // approved snapshot. The approval's own reply holds only `ok`; the new phase comes from this
    // read.
    answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), ddsScreenSnapshot("complete", true, ddsScreenVerifiedLineage()));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsApprove")));
    ASSERT_TRUE(Ui::waitFor(host.get(), QStringLiteral("ddsApproveConfirm")));
    saveSnapshot(host.get(), QStringLiteral("dds_approve_confirm_1100"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsApproveConfirmOk")));
    // Both conditions are needed: the phase may already be approved while the work is still marked
    // as running, and the footer would then list its buttons with " (off)".
    ASSERT_TRUE(waitUntil([screen] { return screen->state().phase() == DdsPhase::approved && !screen->state().busy; }));
    settle();
    EXPECT_EQ(calls.value("approve_exporter_consignment_dds").value(0), (QJsonObject{{"p_consignment", "c-77"}}));
    EXPECT_EQ(snackText(), QStringLiteral("DDS evidence approved. This consignment is ready for shipment."));
    EXPECT_EQ(footerButtons(), (QStringList{"Record shipment", "Download evidence bundle"}));
    EXPECT_EQ(labelText(QStringLiteral("ddsHeroTitle")), QStringLiteral("Evidence approved"));
    EXPECT_TRUE(infoRows(QStringLiteral("ddsSnapshotRecord")).contains(QStringLiteral("Approved=") + ddsShownTime(QDateTime(QDate(2025, 6, 3), QTime(10, 0, 0), QTimeZone::utc()))));
    EXPECT_TRUE(named(QStringLiteral("ddsStepShipment"))->property("active").toBool());

    // An approval whose re-read finds no snapshot falls back to pending.
    answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), ddsScreenSnapshot("complete", false, ddsScreenVerifiedLineage()));
    // The reload brings the screen back to a complete, unapproved snapshot, so that approval is
    // offered again. Only afterwards is the answer turned to null, which makes the approval
    // succeed and its re-read come back empty.
    runTask(screen->load());
    answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), QJsonValue());
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsApprove")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsApproveConfirmOk")));
    ASSERT_TRUE(waitUntil([screen] { return screen->state().phase() == DdsPhase::pending; }));
}

// A snapshot the backend marked complete is complete: the stepper, the footer, the bundle
// card and the record follow its verdict whatever the plot figures; an attribution that does
// not balance adds the reconciliation note, and the hero never claims every plot verified
// over a plot row that is not.
TEST_F(DdsScreenTest, ACompleteSnapshotFollowsItsOwnVerdict)
{
    makeDdsManager();
    QJsonObject unbalanced = ddsScreenVerifiedLineage();
    // Only the totals change: 1200 - 1180 = 20 kg, while the plots keep 800 and 400 kg and stay
    // verified. This separates the reconciliation note, which must appear, from the gap count,
    // which must stay 0.
    QJsonObject quantities = unbalanced.value(QStringLiteral("quantities")).toObject();
    // 20 kg of the allocation is attributed to no plot.
    quantities.insert(QStringLiteral("total_attributed_plot_kg"), 1180);
    quantities.insert(QStringLiteral("attribution_delta_kg"), 20);
    quantities.insert(QStringLiteral("attribution_balanced"), false);
    unbalanced.insert(QStringLiteral("quantities"), quantities);
    // One verified plot that carries the whole allocation.
    QJsonObject single = ddsScreenVerifiedLineage();
    // Built from the first plot of the verified lineage, whose 800 kg are raised to 1200 below to
    // match the totals. With a single plot the hero text has to use the singular "plot is".
    QJsonArray onePlot{single.value(QStringLiteral("plots")).toArray().at(0)};
    QJsonObject only = onePlot.at(0).toObject();
    only.insert(QStringLiteral("attributed_weight_kg"), 1200);
    onePlot.replace(0, only);
    single.insert(QStringLiteral("plots"), onePlot);
    struct HeroCase {
        const char *name; // also the snapshot's name (none: not pictured)
        QJsonObject lineage;
        const char *gaps;
        bool reconcileNote;
        QString title;
        QString text;
        bool evidenceDone; // and the bundle card offered
        QStringList footer;
        QString completeness; // the snapshot record's row
    };
    const QStringList toApprove{"Regenerate snapshot", "Approve evidence bundle", "Download internal copy (ZIP)"};
    // All rows expect the same title, footer and completeness, since the snapshot's status is
    // "complete" throughout. What varies is the gap count, the reconciliation note and the hero
    // text. In the first row one plot of two is pending, so the text says "1 of 2" instead of
    // claiming that all are verified.
    const HeroCase cases[] = {
        {"dds_complete_with_gap", ddsScreenLineage(), "1", true, QStringLiteral("Snapshot complete"),
         QStringLiteral("The snapshot is marked complete, but 1 of 2 source plots is not verified deforestation-free. "
                        "A manager must approve before shipment."),
         true, toApprove, QStringLiteral("Complete")},
        {"dds_complete_unbalanced", unbalanced, "0", true, QStringLiteral("Snapshot complete"),
         QStringLiteral("All 2 source plots are verified. A manager must approve before shipment."), true, toApprove,
         QStringLiteral("Complete")},
        {"dds_complete_verified", ddsScreenVerifiedLineage(), "0", false, QStringLiteral("Snapshot complete"),
         QStringLiteral("All 2 source plots are verified. A manager must approve before shipment."), true, toApprove,
         QStringLiteral("Complete")},
        {nullptr, single, "0", false, QStringLiteral("Snapshot complete"),
         QStringLiteral("All 1 source plot is verified. A manager must approve before shipment."), true, toApprove,
         QStringLiteral("Complete")},
    };
    for (const HeroCase &c : cases) {
        serveDds(c.lineage, ddsScreenSnapshot("complete", false, c.lineage));
        // Each width opens a fresh screen, so nothing from the previous one is carried over. The
        // texts and buttons must be the same at both widths; only the pictures are kept apart, by
        // the width in their names.
        for (const int width : {560, 1100}) {
            openDds(width);
            // The row without a name still needs a label for its failure messages, and a null
            // pointer must not reach them.
            const char *shown = c.name ? c.name : "single plot";
            EXPECT_EQ(labelText(QStringLiteral("ddsStatGapsValue")), QString::fromLatin1(c.gaps)) << shown;
            EXPECT_EQ(bool(named(QStringLiteral("ddsReconcileNote"))), c.reconcileNote) << shown;
            EXPECT_EQ(labelText(QStringLiteral("ddsHeroTitle")), c.title) << shown;
            EXPECT_EQ(labelText(QStringLiteral("ddsHeroText")), c.text) << shown;
            EXPECT_EQ(named(QStringLiteral("ddsStepEvidence"))->property("done").toBool(), c.evidenceDone) << shown;
            EXPECT_EQ(named(QStringLiteral("ddsConnectorEvidence"))->property("done").toBool(), c.evidenceDone) << shown;
            EXPECT_TRUE(named(QStringLiteral("ddsStepEvidence"))->property("active").toBool()) << shown;
            EXPECT_EQ(footerButtons(), c.footer) << shown;
            EXPECT_EQ(bool(named(QStringLiteral("ddsExportBundleCard"))), c.evidenceDone) << shown;
            EXPECT_EQ(bool(named(QStringLiteral("ddsBundleDownload"))), c.evidenceDone) << shown;
            EXPECT_TRUE(infoRows(QStringLiteral("ddsSnapshotRecord")).contains(QStringLiteral("Completeness=") + c.completeness))
                << shown;
            if (c.name)
                saveSnapshot(host.get(), QStringLiteral("%1_%2").arg(QString::fromLatin1(c.name)).arg(width));
        }
    }
}

TEST_F(DdsScreenTest, TheApprovedBundleIsSharedUnderPreparingFilesAndAnInternalCopyAsksFirst)
{
    // The sink takes the place of the system's share sheet and keeps a list of what was handed to
    // it. The files go under the test's own temporary path, where the archive can be read back
    // later.
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    sink.writeInto(tempPath(QStringLiteral("dds_shared")));
    // A complete snapshot over verified plots (one over a gap offers no bundle).
    serveDds(ddsScreenVerifiedLineage(), ddsScreenSnapshot("complete", false, ddsScreenVerifiedLineage()));
    ExporterDdsScreen *screen = openDds(1100);

    // Before approval the copy is internal: asked first, and marked pending.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsFooterShare")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsInternalCopyConfirmCancel")));
    settle();
    EXPECT_TRUE(sink.shared().isEmpty());
    // The card's button leads to the same question as the footer's, which was cancelled above. The
    // sink must therefore hold exactly one entry after this confirmation.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsBundleDownload")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsInternalCopyConfirmOk")));
    // Waits for the end of sharing as well as for the entry, since the sink is called before the
    // state is cleared. The longer limit leaves time for building the PDF and the archive.
    ASSERT_TRUE(waitUntil([&] { return sink.shared().size() == 1 && !screen->state().sharing; }, 20000));
    EXPECT_TRUE(sink.shared().first().text.contains(QStringLiteral("(PENDING_MANAGER_APPROVAL)")));

    // This snapshot is approved but freezes the default lineage, with its pending plot. The bundle
    // is still offered and shared, as the snapshot's phase decides.
    answer(QStringLiteral("get_exporter_consignment_dds_snapshot"), ddsScreenSnapshot("complete", true));
    runTask(screen->load());
    settle();
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsBundleDownload")));
    // No question once approved; while the files are made every footer button is off.
    EXPECT_TRUE(screen->state().sharing);
    settle(2);
    // The files may already be finished after the short settling, so the busy look is checked only
    // if sharing is still going on. The flag itself was checked right after the click.
    if (screen->state().sharing) {
        EXPECT_EQ(named<QPushButton>(QStringLiteral("ddsBundleDownload"))->text(), QStringLiteral("Preparing files..."));
        EXPECT_FALSE(named<QPushButton>(QStringLiteral("ddsBundleDownload"))->isEnabled());
        EXPECT_EQ(footerButtons(), (QStringList{"Record shipment (off)", "Download evidence bundle (off)"}));
        saveSnapshot(host.get(), QStringLiteral("dds_sharing_1100"));
    }
    ASSERT_TRUE(waitUntil([&] { return sink.shared().size() == 2 && !screen->state().sharing; }, 20000));
    settle();
    const RecordingDocumentSink::Shared &shared = sink.shared().last();
    // The slash and the blank of "CN/2025 001" both become underscores in the file name, because a
    // slash would otherwise be read as a folder. Inside the GeoJSON the number keeps its original
    // form, as checked below.
    EXPECT_EQ(shared.fileName, QStringLiteral("EUDR_CN_2025_001_evidence_bundle.zip"));
    const QList<ConsignZipEntry> entries = consignReadZip(shared.writtenPath);
    // Asserted because the first entry is opened next. The order matters too: the GeoJSON has to
    // come before the other entry.
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject geoJson = QJsonDocument::fromJson(entries.at(0).bytes).object();
    EXPECT_EQ(geoJson.value("consignment_number").toString(), QStringLiteral("CN/2025 001"));
    // The file carries the approval time exactly as the backend stored it, unlike the screen,
    // which cuts it to "2025-06-03 10:00".
    EXPECT_EQ(geoJson.value("manager_approved_at").toString(), QStringLiteral("2025-06-03T10:00:00Z"));
    EXPECT_EQ(named<QPushButton>(QStringLiteral("ddsBundleDownload"))->text(), QStringLiteral("Download bundle (ZIP)"));
    EXPECT_EQ(labelText(QStringLiteral("ddsBundleNoteText")),
              QStringLiteral("ZIP includes verified plot geometries (.geojson), lineage hash, and a PDF summary."));
    saveSnapshot(host.get(), QStringLiteral("dds_approved_1100"));
    expectCleanPage();

    // A share sheet that fails shows its text in red, without a state error's internal prefix.
    sink.failWith(QStringLiteral("Bad state: No application can share files here."));
    // The sink records the attempt even though it then fails, so the wait is for a third entry.
    // Waiting on the count alone could look for the snack bar too early, hence the check that
    // sharing has ended.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsFooterShare")));
    ASSERT_TRUE(waitUntil([&] { return sink.shared().size() == 3 && !screen->state().sharing; }, 20000));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("No application can share files here."));
    EXPECT_EQ(snackTone(), int(AppSnackBar::Tone::error));
    EXPECT_EQ(screen->state().phase(), DdsPhase::approved);
}

TEST_F(DdsScreenTest, AFailedLoadOffersRetryWithTheGuardsWords)
{
    serveDds(ddsScreenLineage(), QJsonValue());
    // Taken offline before the screen opens, so the guard stops the load before any request
    // leaves. That is why the call list is empty and why the answers served above remain for the
    // retry.
    state->isOnline = false;
    ExporterDdsScreen *screen = openDds(420);
    EXPECT_EQ(labelText(QStringLiteral("ddsLoadFailedMessage")), QStringLiteral("DDS evidence") + kGuardTail);
    EXPECT_FALSE(named(QStringLiteral("ddsLoadFailedTitle"))); // an error icon, the text and Retry only
    EXPECT_FALSE(named(QStringLiteral("ddsFooter")));
    EXPECT_TRUE(calls.isEmpty());
    saveSnapshot(host.get(), QStringLiteral("dds_load_failed_420"));

    state->isOnline = true;
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsRetry")));
    // The load must have ended without an error; checking `loading` alone would also be satisfied
    // before the retry has begun.
    ASSERT_TRUE(waitUntil([screen] { return !screen->state().loading && screen->state().error.isEmpty(); }));
    settle();
    EXPECT_EQ(screen->state().plots().size(), 2);
    EXPECT_TRUE(named(QStringLiteral("ddsFooter")));
}

TEST_F(DdsScreenTest, RecordShipmentTakesTheScreensPlaceAndIsRegistered)
{
    serveDds(ddsScreenLineage(), ddsScreenSnapshot("complete", true));
    // A plain label serves as the page underneath. It makes the page count meaningful: 2 after
    // recording a shipment means that the screen was replaced, where a push on top would give 3.
    navigator = hostInNavigator(new QLabel(QStringLiteral("opener")), 1100, 900);
    // The registry is shared by the whole process, so it is emptied first and the following check
    // proves that `registerAll` itself adds this page. It is emptied again at the end so that the
    // entry capturing this test does not outlive it.
    PageRegistry::clear();
    PageCatalogue::registerAll();
    EXPECT_TRUE(PageRegistry::contains(QStringLiteral("ExporterDdsScreen")));
    // The registered page is built for the application's state; this one for the test's.
    PageRegistry::add(QStringLiteral("ExporterDdsScreen"), [this](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ExporterDdsScreen(*state, values.value(QStringLiteral("consignment")).toMap(), parent);
    });
    ExporterPageOpening::pushPageOfClass(navigator->currentWidget(), QStringLiteral("ExporterDdsScreen"),
                                         {{QStringLiteral("consignment"), kDdsScreenRecord}});
    auto *screen = Ui::waitFor<ExporterDdsScreen>(host.get(), QStringLiteral("exporterDdsScreen"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([screen] { return !screen->state().loading; }));
    settle();
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsRecordShipment")));
    settle();
    EXPECT_EQ(navigator->count(), 2);
    EXPECT_EQ(navigator->routeStack().last(), QStringLiteral("ExporterConsignmentFulfilmentScreen"));
    // Going back from the shipment page must land on the label. If the DDS screen had stayed
    // beneath it, the count would be 2 and the lookup below would still find it.
    navigator->pop();
    settle();
    EXPECT_EQ(navigator->count(), 1);
    EXPECT_FALSE(named(QStringLiteral("exporterDdsScreen")));
    PageRegistry::clear();
}


TEST_F(DdsScreenTest, OneGenerationAtATimeAndALateReplyAfterClosingIsDropped)
{
    serveDds(ddsScreenLineage(), QJsonValue());
    ExporterDdsScreen *screen = openDds(420);
    // A handler of its own is needed for the delay, and it has to record its call itself, since
    // the counts below read from `calls`. The 300 ms keep the generation running long enough to
    // look at the busy state and close the screen.
    m_backend.onRpc(QStringLiteral("generate_exporter_consignment_dds"), [this](const QJsonObject &params) {
        calls["generate_exporter_consignment_dds"].append(params);
        FakeReply reply = FakeReply::json(200, QJsonObject{{"status", "complete"}, {"lineage", ddsScreenLineage()}});
        reply.delayMs = 300;
        return reply;
    });
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("ddsGenerate")));
    settle();
    ASSERT_TRUE(screen->state().busy);
    auto *working = named<QPushButton>(QStringLiteral("ddsGenerate"));
    EXPECT_EQ(working->text(), QStringLiteral("Working..."));
    EXPECT_FALSE(working->isEnabled());
    // A second start while the first runs sends nothing more.
    screen->generate();
    // Waits until the first request has reached the backend. Closing the screen any earlier might
    // mean that there is no late reply to drop.
    ASSERT_TRUE(waitUntil([this] { return calls.value("generate_exporter_consignment_dds").size() == 1; }));

    // The screen closes before the reply: nothing is shown and nothing ticks.
    const int tick = ExporterWorkflowRefresh::instance().value();
    // This destroys the screen, so `screen` and `working` must not be used from here on.
    host.reset();
    // Longer than the reply's 300 ms delay, so the reply falls inside this wait. Had it been
    // handled, the counter would have moved and a second snapshot read would have followed.
    QTest::qWait(500); // the reply comes meanwhile
    settle();
    EXPECT_EQ(ExporterWorkflowRefresh::instance().value(), tick);
    EXPECT_EQ(calls.value("get_exporter_consignment_dds_snapshot").size(), 1); // the load only
}
