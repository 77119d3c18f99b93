/*
 * Drives the agrovet and aggregator review screens in a shown window, with the fake backend
 * answering their calls. A test registers a reply, opens a screen through the fixture, clicks its
 * buttons, then reads the toast, the recorded call and the value the screen handed to its close
 * callback. Replies arrive through the event loop, so results that depend on one are awaited with
 * qWaitFor, while a screen's immediate reactions are checked straight after the click.
 */
#include "admin_fixture.h"

#include "screens/admin/aggregator_review_screen.h"
#include "screens/admin/agrovet_review_screen.h"
#include "support/visual_checks.h"
#include "widgets/toast_widget.h"
#include "support/ui_driver.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <optional>

namespace {

// The id here is what the verification test expects back as p_application_id, so the two must
// change together.
QVariantMap reviewAgrovetRow()
{
    return {{QStringLiteral("id"), QStringLiteral("AG-7")},
            {QStringLiteral("store_name"), QStringLiteral("Karatina Farm Inputs")},
            {QStringLiteral("applicant_name"), QStringLiteral("Grace Muthoni")},
            {QStringLiteral("applicant_phone"), QStringLiteral("+254733000444")},
            {QStringLiteral("town"), QStringLiteral("Karatina")},
            {QStringLiteral("landmark"), QStringLiteral("Opposite the market")},
            {QStringLiteral("coverage_radius_km"), 15},
            {QStringLiteral("business_permit_number"), QStringLiteral("NYR/2026/0042")},
            {QStringLiteral("status"), QStringLiteral("submitted")}};
}

// Holds one window at a time, with the review screen as its child. The screen's callback writes to
// closed through the captured fixture, which is how a test learns that the screen has finished.
class ReviewScreensTest : public AdminFixture
{
protected:
    void TearDown() override
    {
        // The window takes its screen with it, so this runs before the base tear-down, while the
        // state the screen was built on is still there. Deleting null does nothing, so a test that
        // opened no window is fine.
        delete window;
        AdminFixture::TearDown();
    }

    // Meant for one call per test: it starts from the empty window and closed members that the new
    // fixture brings.
    AgrovetReviewScreen *openAgrovet(int width)
    {
        window = new QWidget;
        window->resize(width, 820);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new AgrovetReviewScreen(*state, reviewAgrovetRow(), [this](bool changed) { closed = changed; }, window);
        layout->addWidget(screen);
        window->show();
        Ui::settle();
        return screen;
    }

    AggregatorReviewScreen *openAggregator(int width)
    {
        // Makes the helper repeatable within a test. Deleting the old window also removes its
        // toasts, and the reset stops an earlier close from counting for the new screen. Pointers
        // from the previous call are dangling after this.
        delete window;
        closed.reset();
        window = new QWidget;
        window->resize(width, 820);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // No permit number is given, so the colour test can expect "Not Provided" in that row. The
        // facility type collection_hub is what the verification toast words as "Collection hub".
        const QVariantMap row{{QStringLiteral("business_name"), QStringLiteral("Othaya Hills Collection Hub")},
                              {QStringLiteral("owner_name"), QStringLiteral("Peter Kariuki")},
                              {QStringLiteral("operator_phone"), QStringLiteral("+254722000555")},
                              {QStringLiteral("county"), QStringLiteral("Nyeri")},
                              {QStringLiteral("primary_facility_type"), QStringLiteral("collection_hub")},
                              {QStringLiteral("verification_status"), QStringLiteral("submitted")}};
        auto *screen = new AggregatorReviewScreen(*state, row, [this](bool changed) { closed = changed; }, window);
        layout->addWidget(screen);
        window->show();
        Ui::settle();
        return screen;
    }

    QString notice() const
    {
        // Finds toasts at any depth below the window and skips hidden ones. An empty result means
        // no toast is showing, which the tests use as their waiting condition.
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }
    // The colour of the snack bar shown, as "#rrggbb".
    QString noticeColour() const
    {
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->property("kvColour").toString();
        return {};
    }

    QWidget *window = nullptr;
    // Empty until the screen calls back, then the changed flag it passed. This keeps "not closed"
    // apart from "closed without a change".
    std::optional<bool> closed;
};

} // namespace

TEST_F(ReviewScreensTest, AgrovetVerificationHoldsItsControlsAndClosesAsRecordedOnAnOddAnswer)
{
    FakeReply slow = FakeReply::json(200, QJsonValue(QStringLiteral("done"))); // not a map
    // The delay keeps the request pending long enough for the checks and the snapshot of the
    // sending state to run before the answer arrives.
    slow.delayMs = 150;
    m_backend.onRpc(QStringLiteral("review_agrovet_registration"), [slow](const QJsonObject &) { return slow; });
    AgrovetReviewScreen *screen = openAgrovet(1100);
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_agrovet_review"));

    auto *verify = screen->findChild<QPushButton *>(QStringLiteral("agrovetVerify"));
    ASSERT_TRUE(verify);
    verify->click();
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(verify->isVisible());
    EXPECT_FALSE(screen->noteField()->isEnabled());
    saveSnapshot(window, QStringLiteral("admin_agrovet_review_sending"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 5000));
    // The decision counts as recorded although the reply body is a bare string: the screen closes
    // and reports a change.
    EXPECT_TRUE(*closed);
    // With no recorded call, value(0) yields an empty object, so the comparisons below fail
    // instead of reading out of range.
    const QJsonObject sent = rpcCalls(QStringLiteral("review_agrovet_registration")).value(0);
    EXPECT_EQ(sent.value("p_application_id").toString(), QStringLiteral("AG-7"));
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("verified"));
    // The key must be sent with an explicit null: a missing key would read as undefined, for which
    // isNull() is false.
    EXPECT_TRUE(sent.value("p_review_note").isNull());
}

TEST_F(ReviewScreensTest, AgrovetRejectionNeedsANote)
{
    // A successful reply is registered before the first click, so the empty call list below shows
    // that the screen itself held the rejection back.
    m_backend.onRpc(QStringLiteral("review_agrovet_registration"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "rejected"}}); });
    AgrovetReviewScreen *screen = openAgrovet(700);
    auto *reject = screen->findChild<QPushButton *>(QStringLiteral("agrovetReject"));
    ASSERT_TRUE(reject);
    reject->click();
    // Read without waiting, because the refusal is raised during the click and needs no answer
    // from the backend.
    EXPECT_EQ(notice(), QStringLiteral("Please enter an explanatory audit note of at least 3 characters."));

    EXPECT_TRUE(rpcCalls(QStringLiteral("review_agrovet_registration")).isEmpty());
    saveSnapshot(window, QStringLiteral("admin_agrovet_review_narrow_refused"));

    // The blanks around the note must be gone from the text that is sent.
    screen->noteField()->setPlainText(QStringLiteral("  Missing valid county single business permit  "));
    reject->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
    EXPECT_EQ(rpcCalls(QStringLiteral("review_agrovet_registration")).value(0).value("p_review_note").toString(),
              QStringLiteral("Missing valid county single business permit"));
}

// The aggregator review draws the colours its design names as they are: "Reject Application"
// in its red, "Verify as" in the dark green, a value it does not hold as "Not Provided" in
// the muted grey; its refusals come on the red bar, a verification on the green one and any
// other decision on the dark slate.
TEST_F(ReviewScreensTest, AggregatorReviewShowsItsColoursAsNamed)
{
    for (const int width : {700, 1100}) {
        SCOPED_TRACE(width);
        AggregatorReviewScreen *screen = openAggregator(width);
        auto *reject = screen->findChild<QPushButton *>(QStringLiteral("aggregatorReject"));
        auto *verify = screen->findChild<QPushButton *>(QStringLiteral("aggregatorVerify"));
        ASSERT_TRUE(reject && verify);
        EXPECT_EQ(reject->text(), QStringLiteral("Reject Application"));
        EXPECT_TRUE(reject->styleSheet().contains(QStringLiteral("background: #e53935"))) << reject->styleSheet().toStdString();
        EXPECT_TRUE(verify->styleSheet().contains(QStringLiteral("background: #15803d"))) << verify->styleSheet().toStdString();
        QWidget *permit = Ui::find(window, QStringLiteral("reviewInfo:Permit / Reg Number"));
        ASSERT_TRUE(permit);
        auto *value = permit->findChild<QLabel *>(QStringLiteral("reviewInfoValue"));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->text(), QStringLiteral("Not Provided"));
        // QColor built from a plain RGB number is opaque, so this compares with the solid grey.
        EXPECT_EQ(value->palette().color(value->foregroundRole()), QColor(0x94A3B8));
        EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
        EXPECT_EQ(VisualChecks::lowContrastCaptions(window), QStringList());
        EXPECT_EQ(VisualChecks::lowContrastTexts(window), QStringList());
        saveSnapshot(window, width < 900 ? QStringLiteral("admin_aggregator_review_narrow") : QStringLiteral("admin_aggregator_review"));
    }

    // The reply echoes the decision it was sent, so one handler serves both the rejection and the
    // verification cases.
    m_backend.onRpc(QStringLiteral("review_aggregator_facility_application"), [](const QJsonObject &p) {
        return FakeReply::json(200, QJsonObject{{"status", p.value("p_decision")}});
    });
    const struct {
        const char *button;
        const char *note;
        const char *said;
        const char *colour;
        bool closes;
    } cases[] = {
        {"aggregatorReject", "", "Please enter an explanatory audit note of at least 3 characters.", "#ef4444", false},
        {"aggregatorReject", "Permit expired", "Application updated to rejected.", "#1e293b", true},
        {"aggregatorVerify", "", "Aggregator verified as Collection hub.", "#22c55e", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        // A fresh window for each case means a toast left from the case before cannot satisfy the
        // wait below.
        AggregatorReviewScreen *screen = openAggregator(1100);
        screen->noteField()->setPlainText(QString::fromUtf8(c.note));
        screen->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 5000));
        EXPECT_EQ(notice(), QString::fromUtf8(c.said));
        EXPECT_EQ(noticeColour(), QString::fromLatin1(c.colour));
        EXPECT_EQ(VisualChecks::lowContrastTexts(window), QStringList());
        if (c.closes)
            EXPECT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
        else
            EXPECT_FALSE(closed.has_value());
    }
    // The window still open here belongs to the last row, the verification.
    saveSnapshot(window, QStringLiteral("admin_aggregator_review_verified"));
}
