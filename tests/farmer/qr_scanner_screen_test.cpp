/*
 * Shows the QR scanner inside a navigator, types payloads into its entry field and checks the
 * result dialog, the route that follows and the scan attempt sent to the backend. A table of cases
 * covers how payload, role, connection and backend reply combine, and single tests follow the
 * longer paths such as intake, waybill lookup and the tab variant. Handlers for the calls a test
 * depends on are set before the entry is submitted. Dialog and logged attempt are each waited for,
 * since they come after replies that arrive asynchronously.
 */
#include "farmer_fixture.h"
#include "navigation/navigator.h"
#include "screens/farmer/qr_scanner_screen.h"
#include "services/app_state.h"
#include "support/ui_driver.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Both tokens are longer than the 32 characters a token needs before it is sent: 64 for harvest
// labels and 40 for dispatch tickets.
const QString kHarvestToken = QString(64, QLatin1Char('c'));
const QString kDispatchToken = QString(40, QLatin1Char('d'));

// One row of the table: what is scanned and under which conditions, then what must be shown and
// logged. A batchStatus of "error" is no status but makes the harvest check answer with a 500. The
// kind is compared only when an outcome is expected.
struct ScanCase {
    const char *name;
    QString entry;
    UserRole role;
    QString batchStatus;     // harvest record's status; empty: no harvest record
    QString dispatchStatus;  // dispatch record's status; empty: no dispatch record
    bool online;
    const char *title;
    QStringList actions;
    const char *outcome; // empty: nothing logged
    const char *kind;
};

// Carries the parameter interface beside the fixture, so the table test and the single tests share
// one set-up. GetParam may be called only from the parameterised test.
class QrScannerScreenTest : public FarmerFixture, public ::testing::WithParamInterface<ScanCase>
{
protected:
    void SetUp() override
    {
        FarmerFixture::SetUp();
        signInToBackend();
        // Keeps the logged attempts in order of arrival, for the tests to inspect their number and
        // fields.
        m_backend.onRpc(QStringLiteral("record_trace_scan_attempt"), [this](const QJsonObject &p) {
            attempts.append(p);
            return FakeReply::json(200, QJsonValue());
        });
        host = std::make_unique<QWidget>();
        host->resize(900, 760);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The host owns the navigator as its parent; the member pointer is just a view of it and
        // dangles once the host is reset.
        navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        AppState *s = state.get();
        navigator->registerRoute(QStringLiteral("/home"), [](const QVariant &, QWidget *parent) { return new QWidget(parent); });
        navigator->registerRoute(QStringLiteral("/scanner"), [s](const QVariant &, QWidget *parent) {
            return new QrScannerScreen(*s, false, true, parent);
        });
        // Keeps the route's argument, so a test can check what the scanner hands over without
        // building the real intake page.
        navigator->registerRoute(QStringLiteral("/aggregator/coop-intake"), [this](const QVariant &argument, QWidget *parent) {
            intakeArgument = argument;
            auto *page = new QWidget(parent);
            page->setObjectName(QStringLiteral("coopIntakePage"));
            return page;
        });
        // Home is pushed first so that closing the scanner has a route to return to.
        navigator->pushNamed(QStringLiteral("/home"));
        navigator->pushNamed(QStringLiteral("/scanner"));
        host->show();
    }
    void TearDown() override
    {
        // The scanner holds a reference to the state, so the widgets are destroyed before the base
        // fixture is torn down.
        host.reset();
        FarmerFixture::TearDown();
    }
    QrScannerScreen *screen() { return host->findChild<QrScannerScreen *>(); }
    QStringList dialogActions()
    {
        // Stays empty when no dialog is open, so a missing dialog fails the comparison with the
        // expected actions instead of crashing.
        QStringList out;
        QWidget *dialog = Ui::find<QWidget>(host.get(), QStringLiteral("scanResultDialog"));
        if (!dialog)
            return out;
        // Takes only buttons whose object name starts with scanResult. The result is compared as a
        // list, so the order of the buttons counts as well as their texts.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->objectName().startsWith(QLatin1String("scanResult")))
                out << b->text();
        return out;
    }
    // Lower-case hex of the SHA-256 over the UTF-8 bytes, the form in which the screen sends
    // p_token_digest.
    QString digest(const QString &text) { return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()); }

    std::unique_ptr<QWidget> host;
    Navigator *navigator = nullptr;
    QList<QJsonObject> attempts;
    QVariant intakeArgument;
};

TEST_P(QrScannerScreenTest, PayloadToTitleActionsAndTheLoggedAttempt)
{
    const ScanCase c = GetParam();
    state->currentRole = c.role;
    state->isOnline = c.online;
    int harvestCalls = 0;
    // Three answers from one field: "error" gives a 500, an empty status an empty array meaning no
    // record, and any other value one row carrying that status.
    m_backend.onRpc(QStringLiteral("verify_harvest_qr_token"), [&](const QJsonObject &) {
        ++harvestCalls;
        if (c.batchStatus == QLatin1String("error"))
            return FakeReply::json(500, QJsonObject{{"message", "checker down"}});
        if (c.batchStatus.isEmpty())
            return FakeReply::json(200, QJsonArray{});
        return FakeReply::json(200, QJsonArray{QJsonObject{{"batch_id", "BATCH-1"}, {"commodity", "Cocoa"}, {"weight", 135.5},
                                                           {"batch_status", c.batchStatus}, {"sealed_timestamp", "2026-03-04T09:05:00"}}});
    });
    // An unknown ticket is answered with null and a known one with a single object, unlike the
    // array used for harvest labels.
    m_backend.onRpc(QStringLiteral("verify_dispatch_qr_token"), [&](const QJsonObject &) {
        if (c.dispatchStatus.isEmpty())
            return FakeReply::json(200, QJsonValue());
        return FakeReply::json(200, QJsonObject{{"dispatch_id", "D-1"}, {"destination", "Mill"}, {"status", c.dispatchStatus},
                                                {"total_weight_kg", 900}});
    });
    // Finds nothing, so the UnknownWaybill row ends as not found.
    m_backend.onRpc(QStringLiteral("lookup_dispatch_for_destination"), [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{}); });
    // The gate would allow the receipt whenever asked, so a count of zero shows that the screen
    // decided without it.
    int gateCalls = 0;
    m_backend.onRpc(QStringLiteral("can_receive_dispatch_at_destination"), [&](const QJsonObject &) {
        ++gateCalls;
        return FakeReply::json(200, true);
    });

    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("scannerEntryField"), c.entry));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scannerVerifyButton")));
    auto *title = Ui::waitFor<QLabel>(host.get(), QStringLiteral("scanResultTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(dialogActions(), c.actions);
    // No word of the detail box (a long token) runs out of the box.
    if (auto *detail = Ui::find<QLabel>(host.get(), QStringLiteral("scanResultDetail"))) {
        // Lets the layout reach its final width before the text is measured. Wrapping breaks at
        // spaces, so a long token without one would stick out of the box; each piece between
        // spaces is therefore measured on its own.
        Ui::settle();
        const QFontMetrics metrics(detail->font());
        const int room = detail->contentsRect().width();
        for (const QString &word : detail->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            EXPECT_LE(metrics.horizontalAdvance(word), room) << word.toStdString();
    }
    EXPECT_EQ(screen()->entry()->text(), c.entry) << "the field keeps its text";
    if (QString::fromLatin1(c.outcome).isEmpty()) {
        // There is no event to wait for when nothing should be logged, so a short fixed time is
        // given in which a stray attempt could still arrive.
        QTest::qWait(50);
        EXPECT_TRUE(attempts.isEmpty());
    } else {
        // The title can be on screen before the attempt has reached the backend, so its arrival is
        // waited for separately.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !attempts.isEmpty(); }, 3000));
        EXPECT_EQ(attempts.size(), 1);
        EXPECT_EQ(attempts.first().value("p_outcome").toString(), QString::fromLatin1(c.outcome));
        EXPECT_EQ(attempts.first().value("p_scan_kind").toString(), QString::fromLatin1(c.kind));
        // The digest covers the trimmed entry with its prefix. The padded label of
        // AggregatorSealedLabel and the bare one of FarmerSealedLabel therefore give the same
        // digest.
        EXPECT_EQ(attempts.first().value("p_token_digest").toString(), digest(c.entry.trimmed()));
    }
    // This row has a sealed record waiting, so sending the token would have verified it. The
    // not-found result has to come from the length check alone.
    if (c.entry.contains(QLatin1String("short")))
        EXPECT_EQ(harvestCalls, 0) << "a token under 32 characters is never sent";
    // A dispatch that is no longer in transit has nothing to confirm, so the question whether it
    // may be received is not asked.
    if (!c.dispatchStatus.isEmpty() && c.dispatchStatus != QLatin1String("dispatched"))
        EXPECT_EQ(gateCalls, 0);
    saveSnapshot(host.get(), QStringLiteral("farmer_scanner_") + QString::fromLatin1(c.name));
}

// The two actions found with each result in the table. A further action, where the role and status
// allow one, stands between them.
const QStringList kPlain{QStringLiteral("Rescan"), QStringLiteral("Close")};

// Rows differ in few fields so that a failure points to one rule: the same sealed label offers
// intake to an aggregator but not to a farmer, and not once it is received_at_coop. The format is
// judged before the connection, so kv1:h:abc offline is unrecognised instead of asking to go
// online. The two offline rows log nothing. Row names become test names and snapshot names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, QrScannerScreenTest,
    ::testing::Values(
        ScanCase{"BareBatchId", "BATCH-ABC-1", UserRole::farmer, {}, {}, true, "Unrecognized QR Code", kPlain, "invalid_format", "unknown"},
        ScanCase{"OfflineUnrecognised", "kv1:h:abc", UserRole::farmer, {}, {}, false, "Unrecognized QR Code", kPlain, "", ""},
        ScanCase{"AggregatorSealedLabel", "  KV1:H:" + kHarvestToken + " ", UserRole::aggregator, "sealed", {}, true,
                 "Traceability Verified", {"Rescan", "Receive at facility", "Close"}, "verified", "harvest_batch"},
        ScanCase{"FarmerSealedLabel", "KV1:H:" + kHarvestToken, UserRole::farmer, "sealed", {}, true, "Traceability Verified", kPlain,
                 "verified", "harvest_batch"},
        ScanCase{"AggregatorReceivedLabel", "KV1:H:" + kHarvestToken, UserRole::aggregator, "received_at_coop", {}, true,
                 "Traceability Verified", kPlain, "verified", "harvest_batch"},
        ScanCase{"ShortToken", "KV1:H:short", UserRole::aggregator, "sealed", {}, true, "Ticket Not Verified", kPlain, "not_found",
                 "harvest_batch"},
        ScanCase{"LabelCheckFails", "KV1:H:" + kHarvestToken, UserRole::aggregator, "error", {}, true, "Verification Unavailable",
                 kPlain, "unavailable", "harvest_batch"},
        ScanCase{"OfflineLabel", "KV1:H:" + kHarvestToken, UserRole::aggregator, "sealed", {}, false, "Online Verification Required",
                 kPlain, "", ""},
        ScanCase{"DispatchInTransit", "KV1:D:" + kDispatchToken, UserRole::aggregator, {}, "dispatched", true, "Traceability Verified",
                 {"Rescan", "Confirm receipt", "Close"}, "verified", "dispatch"},
        ScanCase{"DispatchReceived", "KV1:D:" + kDispatchToken, UserRole::aggregator, {}, "received", true, "Traceability Verified",
                 kPlain, "verified", "dispatch"},
        ScanCase{"UnknownWaybill", "waybill-404", UserRole::aggregator, {}, {}, true, "Ticket Not Verified", kPlain, "not_found",
                 "dispatch"}),
    [](const ::testing::TestParamInfo<ScanCase> &info) { return std::string(info.param.name); });

TEST_F(QrScannerScreenTest, ReceiveAtFacilityOpensCooperativeIntakeWithTheRecord)
{
    state->currentRole = UserRole::aggregator;
    // Answers with a bare object where the table test uses an array of one row; the screen has to
    // read both shapes.
    m_backend.onRpc(QStringLiteral("verify_harvest_qr_token"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"batch_id", "BATCH-7"}, {"commodity", "Cocoa"}, {"batch_status", "sealed"}, {"weight", 60}});
    });
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("scannerEntryField"), QStringLiteral("KV1:H:") + kHarvestToken));
    // The Return key in the entry field starts the check just as the verify button does, as a
    // scanner that types its result would.
    QTest::keyClick(screen()->entry(), Qt::Key_Return);
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scanResultReceive")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/aggregator/coop-intake"));
    // The record travels as the route's argument under the backend's own keys, so BATCH-7 and its
    // weight of 60 arrive unchanged.
    EXPECT_EQ(intakeArgument.toMap().value("batch_id").toString(), QStringLiteral("BATCH-7"));
    EXPECT_EQ(intakeArgument.toMap().value("weight").toInt(), 60);
}

TEST_F(QrScannerScreenTest, TheUnknownWaybillMessageNamesNoFacilityAndCloseLeavesTheScanner)
{
    m_backend.onRpc(QStringLiteral("lookup_dispatch_for_destination"), [](const QJsonObject &p) {
        // The reference is passed on as typed, with its lower-case spelling kept.
        EXPECT_EQ(p.value("p_reference").toString(), QStringLiteral("waybill-9"));
        return FakeReply::json(200, QJsonArray{});
    });
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("scannerEntryField"), QStringLiteral("waybill-9")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scannerVerifyButton")));
    auto *message = Ui::waitFor<QLabel>(host.get(), QStringLiteral("scanResultMessage"));
    ASSERT_NE(message, nullptr);
    // Compared with the screen's own text, so the wording may change freely as long as it names no
    // facility.
    EXPECT_EQ(message->text(), QrScannerScreen::noWaybillRecordMessage());
    EXPECT_FALSE(message->text().contains(QStringLiteral("Sarunga")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scanResultClose")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/home"));
}

TEST_F(QrScannerScreenTest, ADispatchTicketOfAWaybillIsLookedUpByItsReference)
{
    // The null answer means the ticket is unknown as a token, which sends the screen on to the
    // lookup by reference.
    m_backend.onRpc(QStringLiteral("verify_dispatch_qr_token"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    QString looked;
    m_backend.onRpc(QStringLiteral("lookup_dispatch_for_destination"), [&](const QJsonObject &p) {
        looked = p.value("p_reference").toString();
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", "D-5"}, {"status", "received"}}});
    });
    // Taking off the six characters of KV1:D: leaves WAYBILL- and 32 fives, 40 characters in all.
    // That remainder is both the reference looked up and the text whose digest is logged, whereas
    // the tickets in the table are digested with their prefix.
    const QString ticket = QStringLiteral("KV1:D:WAYBILL-") + QString(32, QLatin1Char('5'));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("scannerEntryField"), ticket));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scannerVerifyButton")));
    auto *title = Ui::waitFor<QLabel>(host.get(), QStringLiteral("scanResultTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Traceability Verified"));
    EXPECT_EQ(looked, ticket.mid(6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !attempts.isEmpty(); }, 3000));
    EXPECT_EQ(attempts.first().value("p_token_digest").toString(), digest(ticket.mid(6))) << "logged by the reference rules";
}

TEST_F(QrScannerScreenTest, ATabScannerGoesBackToTheFirstTab)
{
    // Built without the navigator, so the back button has no route to pop and changes the state's
    // tab index instead.
    QrScannerScreen tab(*state, true, true);
    // Starts away from the first tab, so that the 0 expected after the click can only come from
    // the button.
    state->tabIndex = 2;
    tab.resize(700, 600);
    tab.show();
    Ui::settle();
    // The back arrow sits on the bar's own dark ground: no filled tile behind it, none
    // reaching below the bar.
    auto *back = tab.findChild<QPushButton *>(QStringLiteral("scannerBackButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), QSize(40, 40));
    const QImage drawn = tab.grab().toImage();
    // A point 3 pixels in from the button's left edge at half its height, inside its area but away
    // from the arrow, so a filled tile would show up there. Widget coordinates are used as image
    // pixels, which holds at a device pixel ratio of 1.
    const QPoint corner = back->mapTo(&tab, QPoint(3, back->height() / 2));
    EXPECT_EQ(QColor(drawn.pixel(corner)), QColor(0x0F, 0x17, 0x2A));
    ASSERT_TRUE(Ui::click(&tab, QStringLiteral("scannerBackButton")));
    EXPECT_EQ(state->tabIndex, 0);
    saveSnapshot(&tab, QStringLiteral("farmer_scanner_tab_700"));
}

} // namespace

namespace {

// A failed waybill lookup quoted the backend's text in the detail box, a database's own
// refusal included; a refusal written for people still stands in its words.
TEST_F(QrScannerScreenTest, AFailedWaybillLookupShowsNoInternalText)
{
    state->currentRole = UserRole::aggregator;
    // Both replies carry status 400 and differ in code and message. In PostgreSQL 42P01 is an
    // undefined table, while P0001 is raised by a function's own code, so its text can be meant
    // for the user.
    const struct
    {
        const char *code;
        const char *message;
        bool quoted;
    } cases[] = {{"42P01", "relation \"dispatches\" does not exist", false}, {"P0001", "Choose an active hub first.", true}};
    for (const auto &c : cases) {
        // Adds the code to failure messages, as both cases run through the same lines.
        SCOPED_TRACE(c.code);
        m_backend.onRpc(QStringLiteral("lookup_dispatch_for_destination"), [&](const QJsonObject &) {
            return FakeReply::json(400, QJsonObject{{"code", c.code}, {"message", c.message}});
        });
        ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("scannerEntryField"), QStringLiteral("WAYBILL-77")));
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scannerVerifyButton")));
        auto *title = Ui::waitFor<QLabel>(host.get(), QStringLiteral("scanResultTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Verification Unavailable"));
        auto *detail = Ui::find<QLabel>(host.get(), QStringLiteral("scanResultDetail"));
        ASSERT_NE(detail, nullptr);
        // Folds line breaks and repeated spaces into single ones, so the way the text is laid out
        // cannot hide a match.
        const QString shown = detail->text().simplified();
        // Hiding the backend's text must not leave the box blank.
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.contains(QString::fromUtf8(c.message)), c.quoted) << shown.toStdString();
        // Catches a partial quote of the database message, which the comparison with the full text
        // would miss.
        EXPECT_FALSE(shown.contains(QStringLiteral("relation"))) << shown.toStdString();
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("scanResultRescan")));
        // Waits until the old dialog is gone. Otherwise the next case could find this title at
        // once and check the earlier result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Ui::find<QLabel>(host.get(), QStringLiteral("scanResultTitle")); }, 3000));
    }
}

} // namespace
