/*
 * Checks the farmer KYC screen from the row it is given to the text, colours and decisions that
 * come out of it. Most expectations are tables: a loop changes one part of a base row, opens the
 * screen, reads labels by object name and deletes the window before the next round. The plots tab
 * is compared card by card through a small struct, and the evidence tab through the colour its
 * labels draw with. The last tests press the decision buttons and read the RPC arguments, where a
 * verification needs no note and a request for changes does.
 */
#include "admin_fixture.h"
#include "services/app_state.h"

#include "screens/admin/farmer_kyc_review_screen.h"
#include "support/visual_checks.h"
#include "widgets/pill_label.h"
#include "support/ui_driver.h"

#include <QtGui/QFontInfo>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <optional>

namespace {

// The base row that the tests open as it is or change in one place. Keys left out count as much as
// those present: outstanding_credit is absent, and id_front_url is the one evidence address, so
// the evidence tab has both an attached and a missing document to show.
QVariantMap kycReviewRow()
{
    // One plot with a name and an area under plot_name and area_ha. The plots test uses name and
    // area instead, so both spellings occur in this file's rows.
    const QVariantList plots{QVariantMap{{QStringLiteral("plot_id"), QStringLiteral("PL-1")},
                                         {QStringLiteral("plot_name"), QStringLiteral("Upper terrace")},
                                         {QStringLiteral("area_ha"), 1.25}}};
    // The blanks around the phone are deliberate: the header and the sent p_target_phone are both
    // expected without them.
    return {{QStringLiteral("user_phone"), QStringLiteral(" +254711222333 ")},
            {QStringLiteral("farmer_name"), QStringLiteral("Peter Kamau")},
            {QStringLiteral("national_id"), QStringLiteral("28841234")},
            {QStringLiteral("county"), QStringLiteral("Murang'a")},
            {QStringLiteral("coop_name"), QStringLiteral("Kiriti Farmers Cooperative")},
            {QStringLiteral("kyc_status"), QStringLiteral("submitted")},
            {QStringLiteral("id_front_url"), QStringLiteral("/data/user/0/app/cache/id_front.jpg")},
            {QStringLiteral("plots"), plots}};
}

class FarmerKycReviewTest : public AdminFixture
{
protected:
    void TearDown() override
    {
        // The screen refers to the fixture's state, so it is destroyed before the base fixture is
        // torn down. Loops that delete the window themselves set it to null, or this would delete
        // it twice.
        delete window;
        AdminFixture::TearDown();
    }

    // Overwrites window without deleting the previous one, so a test that opens several screens
    // has to delete each before the next call. It lets the window settle before returning, which
    // allows reading labels at once.
    FarmerKycReviewScreen *open(int width, const QVariantMap &row = kycReviewRow())
    {
        window = new QWidget;
        window->resize(width, 860);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new FarmerKycReviewScreen(*state, row, [this](bool changed) { closed = changed; }, window);
        layout->addWidget(screen);
        window->show();
        Ui::settle();
        return screen;
    }

    QWidget *window = nullptr;
    // Stays empty until the screen closes itself, then tells whether something was changed.
    std::optional<bool> closed;
};

// What one plot card of the plots tab shows, found by the card's position.
struct KycPlotCardShown {
    QString pill;
    // QRgb values compare as plain numbers, so a failed check prints them as integers.
    QRgb pillFill;
    QRgb pillText;
    QString area;
    QString tenure;
    QString canopy;
    QString audit;
    QString vertices;
};

KycPlotCardShown kycPlotCardShown(QWidget *card)
{
    auto value = [card](const char *label) {
        QWidget *row = card->findChild<QWidget *>(QStringLiteral("reviewInfo:") + QString::fromUtf8(label));
        QLabel *shown = row ? row->findChild<QLabel *>(QStringLiteral("reviewInfoValue")) : nullptr;
        return shown ? shown->text() : QStringLiteral("<none>");
    };
    auto *pill = card->findChild<PillLabel *>(QStringLiteral("kycPlotRisk"));
    // Filled by position: the order here has to follow the order of the struct's fields. Most of
    // them are strings, so a swapped pair would still compile.
    return {pill ? pill->text() : QString(), pill ? pill->fill().rgb() : 0u, pill ? pill->textColor().rgb() : 0u,
            value("Land Area"), value("Tenure Type"),
            value("2020 Baseline Canopy Coverage"), value("Audit Status"), value("Boundary Vertices")};
}

} // namespace

// The outstanding input credit reads in KES as the row carries it, neither grouped nor
// rounded; a row without one owes nothing.
TEST_F(FarmerKycReviewTest, OutstandingCreditIsWrittenAsTheRowCarriesIt)
{
    // Covers a whole number, a fraction large enough to show grouping or an exponent, a number
    // kept as text, an absent value and a text that is no number. The last one passes through
    // unchanged as "KES pending".
    const struct {
        QVariant value;
        const char *shown;
    } cases[] = {{QVariant(3400), "KES 3400"},
                 {QVariant(1250000.5), "KES 1250000.5"},
                 {QVariant(QStringLiteral("4200.25")), "KES 4200.25"},
                 {QVariant(), "KES 0"},
                 {QVariant(QStringLiteral("pending")), "KES pending"}};
    for (const auto &c : cases) {
        QVariantMap row = kycReviewRow();
        // An invalid QVariant means that the key is left out altogether, which is how a row
        // without a credit looks, rather than a key with an empty value.
        if (c.value.isValid())
            row.insert(QStringLiteral("outstanding_credit"), c.value);
        open(1100, row);
        QWidget *item = window->findChild<QWidget *>(QStringLiteral("reviewInfo:Outstanding Input Credit"));
        QLabel *shown = item ? item->findChild<QLabel *>(QStringLiteral("reviewInfoValue")) : nullptr;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(), QString::fromUtf8(c.shown)) << c.value.toString().toStdString();
        delete window;
        window = nullptr;
    }
}

// The plots tab states what the plots hold: the summary chip reads "EUDR Verified" only
// over a verified plot, a pending audit is not called audited, and a value the plot does
// not hold reads "Not Provided" instead of a made-up 0, 0% or "Owner"; a plot without
// boundary points counts 0 of them.
TEST_F(FarmerKycReviewTest, ThePlotsTabShowsOnlyWhatThePlotsHold)
{
    // Holds nothing but its id and status, so land area, tenure and canopy have to read "Not
    // Provided" and the boundary count 0.
    const QVariantMap pending{{QStringLiteral("plot_id"), QStringLiteral("PL-1")},
                              {QStringLiteral("verification_status"), QStringLiteral("PENDING_VERIFICATION")}};
    // The area is text here. The card repeats it as "1.5", while the tab's total turns it into a
    // number and writes "1.50 Ha".
    const QVariantMap audited{{QStringLiteral("plot_id"), QStringLiteral("PL-2")},
                              {QStringLiteral("name"), QStringLiteral("Lower terrace")},
                              {QStringLiteral("area"), QStringLiteral("1.5")},
                              {QStringLiteral("tenure_type"), QStringLiteral("Leased")},
                              {QStringLiteral("baseline_2020_canopy_pct"), 12},
                              {QStringLiteral("verification_status"), QStringLiteral("VERIFIED_DEFORESTATION_FREE")},
                              {QStringLiteral("boundary_points"),
                               QVariantList{QVariantMap{{QStringLiteral("lat"), -0.7}, {QStringLiteral("lng"), 37.1}},
                                            QVariantMap{{QStringLiteral("lat"), -0.71}, {QStringLiteral("lng"), 37.1}},
                                            QVariantMap{{QStringLiteral("lat"), -0.71}, {QStringLiteral("lng"), 37.11}}}}};
    // The one plot with a risk score. Its pill shows that score word for word in red, while the
    // audit row words the verification status.
    const QVariantMap flagged{{QStringLiteral("plot_id"), QStringLiteral("PL-3")},
                              {QStringLiteral("verification_status"), QStringLiteral("FLAGGED_HIGH_RISK")},
                              {QStringLiteral("eudr_risk_score"), QStringLiteral("HIGH_RISK")}};
    const QString none = QStringLiteral("Not Provided");
    // The pills' grounds and words in their given colours.
    const QRgb green = 0xFFDCFCE7, red = 0xFFFFCDD2, amber = 0xFFFEF3C7;
    // The leading FF is the alpha part: QColor::rgb() reports colours as opaque, so values without
    // it would not match.
    const QRgb greenText = 0xFF166534, redText = 0xFFC62828, amberText = 0xFF92400E;
    // Ordered by the digit at the end of the plot ids, PL-1 to PL-3. A new plot has to keep to
    // that numbering, since the lookup below counts on it.
    const KycPlotCardShown expected[] = {
        {QStringLiteral("AUDIT PENDING"), amber, amberText, none, none, none, QStringLiteral("Pending verification"),
         QStringLiteral("0 GPS Coordinates Points")},
        {QStringLiteral("EUDR AUDITED"), green, greenText, QStringLiteral("1.5 Hectares / Acres"), QStringLiteral("Leased"),
         QStringLiteral("12%"), QStringLiteral("Verified deforestation-free"), QStringLiteral("3 GPS Coordinates Points")},
        {QStringLiteral("HIGH_RISK"), red, redText, none, none, none, QStringLiteral("Flagged high risk"),
         QStringLiteral("0 GPS Coordinates Points")},
    };

    struct ChipCase {
        QVariantList plots;
        QString chip;
        // The chip's own "fact" property, expected to be true as soon as one plot is verified,
        // even with unverified ones beside it.
        bool fact;
        QString total;
    };
    // Each case gives the plots and the summary over them. With all three, one of three is
    // verified and the total is still 1.50 Ha, because the other two hold no area; with the
    // pending plot alone there is nothing to add up, so the total is "Not Provided" and not 0.
    const ChipCase chips[] = {
        {{pending}, QStringLiteral("Not EUDR Verified"), false, QStringLiteral("Total Land Area: Not Provided")},
        {{audited}, QStringLiteral("EUDR Verified"), true, QStringLiteral("Total Land Area: 1.50 Ha")},
        {{pending, audited, flagged}, QStringLiteral("1 of 3 EUDR Verified"), true, QStringLiteral("Total Land Area: 1.50 Ha")},
    };
    for (const ChipCase &c : chips) {
        // A narrow and a wide window must state the same facts, whatever the layout does.
        for (const int width : {800, 1100}) {
            QVariantMap row = kycReviewRow();
            row.insert(QStringLiteral("plots"), c.plots);
            FarmerKycReviewScreen *screen = open(width, row);
            screen->tabs()->setCurrentIndex(2);
            // Waits for the chip inside the summary, so the lookups that follow do not meet a tab
            // still being filled.
            ASSERT_TRUE(QTest::qWaitFor([&] { auto *summary = window->findChild<QFrame *>(QStringLiteral("kycPlotSummary")); return summary && summary->findChild<QFrame *>(QStringLiteral("complianceChip")); }, 5000));
            auto *chip = window->findChild<QFrame *>(QStringLiteral("kycPlotSummary"))->findChild<QFrame *>(QStringLiteral("complianceChip"));
            ASSERT_TRUE(chip);
            EXPECT_EQ(chip->findChild<QLabel *>(QStringLiteral("complianceChipText"))->text(), c.chip);
            EXPECT_EQ(chip->property("fact").toBool(), c.fact);
            EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("kycPlotArea"))->text(), c.total);
            const QList<QFrame *> cards = window->findChildren<QFrame *>(QStringLiteral("kycPlotCard"));
            // Has to stop the test on a mismatch, because the loop pairs card i with plot i of the
            // case.
            ASSERT_EQ(cards.size(), c.plots.size());
            for (int i = 0; i < cards.size(); ++i) {
                const KycPlotCardShown shown = kycPlotCardShown(cards.at(i));
                const QString id = c.plots.at(i).toMap().value(QStringLiteral("plot_id")).toString();
                // The last character of the id picks the expectation: "PL-2" gives 2, less 1 is
                // index 1, the audited plot. That way the same table serves cases with one plot
                // and with three.
                const KycPlotCardShown &want = expected[id.right(1).toInt() - 1];
                EXPECT_EQ(shown.pill, want.pill) << i;
                EXPECT_EQ(shown.pillFill, want.pillFill) << i;
                EXPECT_EQ(shown.pillText, want.pillText) << i;
                EXPECT_EQ(shown.area, want.area) << i;
                EXPECT_EQ(shown.tenure, want.tenure) << i;
                EXPECT_EQ(shown.canopy, want.canopy) << i;
                EXPECT_EQ(shown.audit, want.audit) << i;
                EXPECT_EQ(shown.vertices, want.vertices) << i;
                auto *plotId = cards.at(i)->findChild<QLabel *>(QStringLiteral("kycPlotId"));
                ASSERT_TRUE(plotId);
                EXPECT_TRUE(QFontInfo(plotId->font()).fixedPitch()) << "the plot id in a fixed-pitch type";
            }
            // The three-plot case alone is saved, so each width writes its picture once.
            if (c.plots.size() > 1)
                saveSnapshot(window, QStringLiteral("admin_farmer_kyc_review_plots_%1").arg(width));
            delete window;
            window = nullptr;
        }
    }
}

// The review is written in English whatever the application's language: the plots tab
// counts its plots in English words.
// A document the farmer has not uploaded reads "Missing / Not Uploaded" in its amber, on the
// light grey card with the amber border; an uploaded one "Evidence Attached" in green.
TEST_F(FarmerKycReviewTest, TheEvidenceTabShowsEachDocumentsStateInItsColour)
{
    for (const int width : {800, 1100}) {
        SCOPED_TRACE(width);
        FarmerKycReviewScreen *screen = open(width);
        screen->tabs()->setCurrentIndex(1);
        Ui::settle();
        // Without these two flags the loop would pass on a tab that shows no evidence labels, or
        // just one kind.
        bool missing = false;
        bool attached = false;
        for (QLabel *state : window->findChildren<QLabel *>(QStringLiteral("evidenceState"))) {
            // Takes the colour from the palette by the role the label uses for its text, so a
            // colour set for another role does not count.
            const QColor drawn = state->palette().color(state->foregroundRole());
            if (state->text() == QLatin1String("Missing / Not Uploaded")) {
                missing = true;
                EXPECT_EQ(drawn, QColor(0xFF6F00));
                QWidget *card = state->parentWidget();
                // The label may sit several layouts deep, so the search climbs until it meets the
                // card. Running out of parents gives null, which the next check reports.
                while (card && card->objectName() != QLatin1String("evidenceCard"))
                    card = card->parentWidget();
                ASSERT_TRUE(card);
                EXPECT_TRUE(card->styleSheet().contains(QStringLiteral("background: #F8FAFC; border: 1px solid #FFD54F")))
                    << card->styleSheet().toStdString();
            } else if (state->text() == QLatin1String("Evidence Attached")) {
                attached = true;
                EXPECT_EQ(drawn, QColor(0x15803D));
            }
        }
        EXPECT_TRUE(missing);
        EXPECT_TRUE(attached);
        saveSnapshot(window, QStringLiteral("admin_farmer_kyc_review_evidence_%1").arg(width));
        delete window;
        window = nullptr;
    }
}

TEST_F(FarmerKycReviewTest, ThePlotsTabCountsItsPlotsInEnglish)
{
    // The language belongs to the application-wide state and outlives this test, so it is put back
    // at the end. The checks in the loop are EXPECT and not ASSERT, which lets a failed one still
    // reach that line.
    AppState::instance().language = QStringLiteral("Kiswahili");
    // Zero and three take the plural, one the singular. "&&" is how Qt writes a plain ampersand in
    // a tab's text, and tabText() returns it doubled as it was set.
    const struct {
        int plots;
        const char *label;
    } cases[] = {{0, "3. Farm Plots && EUDR (0 Plots)"}, {1, "3. Farm Plots && EUDR (1 Plot)"},
                 {3, "3. Farm Plots && EUDR (3 Plots)"}};
    for (const auto &c : cases) {
        QVariantMap row = kycReviewRow();
        QVariantList plots;
        for (int i = 0; i < c.plots; ++i)
            plots.append(QVariantMap{{QStringLiteral("plot_id"), QStringLiteral("PL-%1").arg(i)}});
        row.insert(QStringLiteral("plots"), plots);
        FarmerKycReviewScreen *screen = open(1100, row);
        EXPECT_EQ(screen->tabs()->tabText(2), QString::fromLatin1(c.label));
        delete window;
        window = nullptr;
    }
    AppState::instance().language = QStringLiteral("English");
}

TEST_F(FarmerKycReviewTest, AnOfficerWithoutTheAdministratorFlagMayVerifyAFarmer)
{
    // Cleared before the screen is built, so neither its construction nor the verify button may
    // depend on the flag.
    state->isPlatformAdmin = false;
    m_backend.onRpc(QStringLiteral("review_farmer_kyc_decision"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "verified"}}); });
    FarmerKycReviewScreen *screen = open(1100);
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    // The header reads the phone as the row holds it, without the blanks around it.
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("reviewSubtitle"))->text(),
              QStringLiteral("Phone: +254711222333 · ID: 28841234 (National) · Coop: Kiriti Farmers Cooperative"));
    saveSnapshot(window, QStringLiteral("admin_farmer_kyc_review"));
    // The counting test reads the plots label from this same index, so moving a tab breaks both.
    screen->tabs()->setCurrentIndex(2);
    QTest::qWait(20);
    saveSnapshot(window, QStringLiteral("admin_farmer_kyc_review_plots"));

    window->findChild<QPushButton *>(QStringLiteral("kycVerify"))->click();
    // The screen closes itself after the backend has agreed, and the flag says that something
    // changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
    EXPECT_TRUE(*closed);
    const QJsonObject sent = rpcCalls(QStringLiteral("review_farmer_kyc_decision")).value(0);
    // The phone identifies the farmer in the call, so the blanks have to be gone here as well as
    // in the header.
    EXPECT_EQ(sent.value("p_target_phone").toString(), QStringLiteral("+254711222333"));
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("verified"));
    // True for an explicit JSON null; a missing key would fail.
    EXPECT_TRUE(sent.value("p_reason").isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return countCalls == 1; }, 3000)); // the counts follow
}

TEST_F(FarmerKycReviewTest, RequestingChangesNeedsANote)
{
    m_backend.onRpc(QStringLiteral("review_farmer_kyc_decision"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "changes_requested"}}); });
    FarmerKycReviewScreen *screen = open(800);
    auto *changes = window->findChild<QPushButton *>(QStringLiteral("kycRequestChanges"));
    ASSERT_TRUE(changes);
    changes->click();
    QTest::qWait(20); // a decision would have been sent by now
    // The first click must end on the device, with no call made.
    EXPECT_TRUE(rpcCalls(QStringLiteral("review_farmer_kyc_decision")).isEmpty());

    // Same screen and same button: the note is the one thing that differs between the two clicks.
    screen->noteField()->setPlainText(QStringLiteral("ID photo is blurred"));
    changes->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
    // The first recorded call is the one from the second click, as the click without a note sent
    // none.
    const QJsonObject sent = rpcCalls(QStringLiteral("review_farmer_kyc_decision")).value(0);
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("changes_requested"));
    EXPECT_EQ(sent.value("p_reason").toString(), QStringLiteral("ID photo is blurred"));
}
