/*
 * Drives the aggregator facility review queue in a shown window against the fake backend, and
 * checks which page it displays, what the review dialog does and which requests are sent. Tests
 * that need the queue sign the reviewer in and prepare the backend first, then open the screen,
 * since its loading starts from there. Progress is awaited by polling on the page name, a widget
 * or a request, so the screen's asynchronous work runs between checks. The window is shared
 * through the test class: opening sets it, reading a toast searches it, and teardown deletes it.
 */
#include "admin_fixture.h"

#include "platform/backend/supabase_auth.h"
#include "screens/admin/aggregator_facility_review_queue_screen.h"
#include "screens/admin/review_card_model.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtTest/QTest>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

class AggregatorQueueScreenTest : public AdminFixture
{
protected:
    void TearDown() override
    {
        // The window goes before the fixture is torn down because the screen inside it was built
        // on a reference to the fixture's state. Deleting a null pointer does nothing, so a test
        // that never opened a window also passes here.
        delete window;
        AdminFixture::TearDown();
    }

    // Signs the reviewer in at the fake backend, whose compliance context grants `admin`.
    void signInReviewer(bool admin)
    {
        // The order matters: the code is read from the backend only after the sign-in request has
        // finished, and the verification must use the same phone number as that request.
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(state->sessionPhone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), state->sessionPhone, m_backend.otpCode()));
        // The officer flag is true whatever the argument; `admin` changes only the platform admin
        // flag. The reply is registered before the screen is opened, so the screen can find it
        // when it loads.
        m_backend.onRpc(QStringLiteral("get_my_compliance_context"), [admin](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"is_compliance_officer", true},
                                                    {"is_platform_admin", admin},
                                                    {"facilities", QJsonArray()}});
        });
    }

    // Call it once per test and after the backend is prepared: the pointer is overwritten on each
    // call, and teardown deletes only the last window. The screen is a child of the window and is
    // deleted with it, so callers must not delete the returned pointer.
    AggregatorFacilityReviewQueueScreen *open(int width = 900)
    {
        window = new QWidget;
        window->resize(width, 760);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *screen = new AggregatorFacilityReviewQueueScreen(*state, window);
        layout->addWidget(screen);
        // Without this the children would never count as visible, and the checks that look for a
        // visible toast or label would find nothing.
        window->show();
        return screen;
    }

    // Returns the full message of the first visible toast, or an empty string if none is showing.
    // It needs an open window, as the search starts from it.
    QString notice() const
    {
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }

    QWidget *window = nullptr;
};

} // namespace

TEST_F(AggregatorQueueScreenTest, WithoutTheOfficerRightTheQueueIsDeniedAndNothingIsRead)
{
    // No phone session: the device forgets the compliance flags.
    AggregatorFacilityReviewQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueDenied"); }, 3000));
    QTest::qWait(30); // a read would have been asked by now
    // The page is checked a second time after the pause, so a screen that shows the denial first
    // and then moves on to another page fails here.
    EXPECT_EQ(screen->currentPage(), QStringLiteral("queueDenied"));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/aggregator_facilities")).isEmpty());
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_aggregator_queue_denied"));
}

TEST_F(AggregatorQueueScreenTest, ACardWithoutPhoneSaysSoAndAVerificationSendsTheChosenType)
{
    signInReviewer(true);
    FakeTable &facilities = m_backend.table(QStringLiteral("aggregator_facilities"));
    facilities.insert(QJsonObject{{"facility_id", "FAC-1"}, {"operator_phone", "+254722000111"},
                                  {"business_name", "Gatundu Collection Hub"}, {"owner_name", "Mary Wanjiru"},
                                  {"county", "Kiambu"}, {"primary_facility_type", "collection_hub"},
                                  {"verification_status", "pending"}, {"updated_at", "2026-03-09T10:00:00Z"}});
    // The phone is an explicit JSON null rather than a missing key. This row is expected at index
    // 1, which agrees with both the insertion order and the older update time.
    facilities.insert(QJsonObject{{"facility_id", "FAC-2"}, {"operator_phone", QJsonValue()},
                                  {"business_name", "Othaya Wet Mill"}, {"owner_name", "John Kariuki"},
                                  {"county", "Nyeri"}, {"primary_facility_type", "wet_mill"},
                                  {"verification_status", "pending"}, {"updated_at", "2026-03-08T10:00:00Z"}});
    m_backend.onRpc(QStringLiteral("review_aggregator_facility_application"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "verified"}}); });

    AggregatorFacilityReviewQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueList"); }, 5000))
        << screen->currentPage().toStdString();
    ASSERT_EQ(screen->model()->rowCount(), 2);
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_aggregator_queue_list"));
    // The type chip carries the type's label, the status chip the status text as stored.
    EXPECT_EQ(screen->model()->cards().value(0).chips, (QStringList{QStringLiteral("Collection hub"), QStringLiteral("pending")}));

    const QVariantMap withoutPhone = screen->model()->index(1, 0).data(ReviewCardModel::RowRole).toMap();
    // Confirms that index 1 really is the row without a phone; with the other row, the call below
    // would be testing a different case.
    ASSERT_EQ(withoutPhone.value(QStringLiteral("facility_id")).toString(), QStringLiteral("FAC-2"));
    // The task can be run to its end here because the missing phone stops the review before a
    // dialog that would need an answer.
    runTask(screen->reviewApplication(withoutPhone));
    EXPECT_EQ(notice(), QStringLiteral("Operator phone is missing."));
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("aggregatorDecisionForm")));

    const QVariantMap row = screen->model()->index(0, 0).data(ReviewCardModel::RowRole).toMap();
    // The task is held instead of being run to its end, since the test itself has to press the
    // dialog's button while the review is in progress.
    auto review = screen->reviewApplication(row);
    QWidget *form = nullptr;
    // The lambda stores the search result in `form` as it polls, so once the wait succeeds the
    // pointer is already set for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = window->findChild<QWidget *>(QStringLiteral("aggregatorDecisionForm"))); }, 3000));
    auto *verify = window->findChild<QPushButton *>(QStringLiteral("aggregatorDialogVerify"));
    ASSERT_TRUE(verify);
    // The other application's message went with the dialog of this one; the dialog is as
    // tall as its content, its buttons right under the reason field.
    EXPECT_EQ(notice(), QString());
    {
        QWidget *reason = form->findChild<QWidget *>(QStringLiteral("aggregatorDialogReason"));
        ASSERT_TRUE(reason);
        // Both edges are mapped into window coordinates, as the two widgets may have different
        // parents. A field ending at 500 and a button starting at 520 give a gap of 20, which is
        // under the limit of 48.
        const int reasonBottom = reason->mapTo(window, QPoint(0, reason->height())).y();
        EXPECT_LT(verify->mapTo(window, QPoint(0, 0)).y() - reasonBottom, 48) << "an empty band above the buttons";
    }
    saveSnapshot(window, QStringLiteral("admin_aggregator_decision_dialog"));
    verify->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/review_aggregator_facility_application")).isEmpty();
    }, 3000));
    const QJsonObject sent = rpcCalls(QStringLiteral("review_aggregator_facility_application")).value(0);
    EXPECT_EQ(sent.value("p_applicant_phone").toString(), QStringLiteral("+254722000111"));
    EXPECT_EQ(sent.value("p_decision").toString(), QStringLiteral("verified"));
    EXPECT_EQ(sent.value("p_primary_facility_type").toString(), QStringLiteral("collection_hub"));
    // An absent key would read as undefined, which is not null, so this requires the reason to be
    // sent explicitly as null.
    EXPECT_TRUE(sent.value("p_reason").isNull());
    // The request is seen before its reply has been handled, so the toast needs a wait of its own.
    // Only the start of the message is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice().startsWith(QStringLiteral("Verified as ")); }, 3000)) << notice().toStdString();
}

// A failed load shows its failure in red, in words and never the server's text; the title
// bar's Refresh reads again, and an empty queue shows its text.
TEST_F(AggregatorQueueScreenTest, AFailedLoadSaysSoInRedAndRefreshShowsTheEmptyQueue)
{
    signInReviewer(true);
    m_backend.table(QStringLiteral("aggregator_facilities"));
    // The failure is meant for one request to this path. The table itself has no rows, so the read
    // started by Refresh ends on the empty page rather than on the error.
    m_backend.failNext(FakeReply::json(503, QJsonObject{{"code", "XX000"}, {"message", "service unavailable"}}),
                       QStringLiteral("/rest/v1/aggregator_facilities"));
    AggregatorFacilityReviewQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueError"); }, 5000))
        << screen->currentPage().toStdString();
    auto *text = window->findChild<QLabel *>(QStringLiteral("queueError"));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text().isEmpty());
    EXPECT_TRUE(text->styleSheet().contains(QStringLiteral("#ef4444"), Qt::CaseInsensitive)) << text->styleSheet().toStdString();
    EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("errorStateRetry")), nullptr);
    EXPECT_TRUE(VisualChecks::internalErrorTexts(window).isEmpty()) << VisualChecks::internalErrorTexts(window).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_aggregator_queue_failed"));

    auto *refresh = window->findChild<QToolButton *>(QStringLiteral("queueRefresh"));
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueEmpty"); }, 5000))
        << screen->currentPage().toStdString();
    QString emptyTitle;
    // Several labels may carry this object name, so the visible one is taken. If none is visible
    // the title stays empty and the comparison below fails.
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("queueStateTitle")))
        if (label->isVisible())
            emptyTitle = label->text();
    EXPECT_EQ(emptyTitle, QStringLiteral("No aggregator applications awaiting review."));
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
}

// A reason typed in the review dialog survives a press beside the dialog and Escape; a
// rejection with a reason under 3 characters closes the dialog, says so and sends nothing.
TEST_F(AggregatorQueueScreenTest, TheDialogKeepsATypedReasonAndAShortReasonSendsNoRejection)
{
    signInReviewer(true);
    m_backend.table(QStringLiteral("aggregator_facilities"))
        .insert(QJsonObject{{"facility_id", "FAC-1"}, {"operator_phone", "+254722000111"},
                            {"business_name", "Gatundu Collection Hub"}, {"primary_facility_type", "dry_mill"},
                            {"verification_status", "pending"}, {"updated_at", "2026-03-09T10:00:00Z"}});
    // At 420 pixels the window is less than half the default width of 900, which gives the narrow
    // layout that the dialog card is checked in.
    AggregatorFacilityReviewQueueScreen *screen = open(420);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueList"); }, 5000));
    auto review = screen->reviewApplication(screen->model()->index(0, 0).data(ReviewCardModel::RowRole).toMap());
    ResponsiveModal *modal = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (modal = window->findChild<ResponsiveModal *>()); }, 3000));
    // A dialog on a narrow window too, with the row's type chosen.
    EXPECT_TRUE(modal->findChild<QFrame *>(QStringLiteral("modalDialogCard")));
    EXPECT_TRUE(window->findChild<QRadioButton *>(QStringLiteral("facilityTypeOption:dry_mill"))->isChecked());
    auto *reason = window->findChild<QPlainTextEdit *>(QStringLiteral("aggregatorDialogReason"));
    ASSERT_TRUE(reason);
    // Two characters is one short of the minimum of 3, so the same text serves both as typed input
    // to be kept and as a reason to be refused.
    reason->setPlainText(QStringLiteral("ab"));
    // The guarded pointer turns null when the dialog is destroyed, so the test can ask whether it
    // still exists without touching a deleted object.
    QPointer<ResponsiveModal> guard(modal);
    modal->pressBarrier();
    QTest::keyClick(modal, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // This has to stop the test on failure, because the reason field read next belongs to the
    // dialog and would be gone with it.
    ASSERT_TRUE(guard);
    EXPECT_EQ(reason->toPlainText(), QStringLiteral("ab"));

    window->findChild<QPushButton *>(QStringLiteral("aggregatorDialogReject"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 3000));
    EXPECT_EQ(notice(), QStringLiteral("Enter a reason of at least 3 characters."));
    // Checked only after the refusal has appeared, when the rejection has already been decided;
    // checked right after the click, an empty list would prove little.
    EXPECT_TRUE(rpcCalls(QStringLiteral("review_aggregator_facility_application")).isEmpty());
}
