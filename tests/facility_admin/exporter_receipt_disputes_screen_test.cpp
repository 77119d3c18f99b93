// The exporter receipt disputes page, its dispute cards and the dispute form.
#include "facility_admin_fixture.h"
#include "services/app_state.h"

#include "l10n/shown_dates.h"

#include "navigation/navigator.h"
#include "screens/facility_admin/exporter_receipt_disputes_screen.h"
#include "support/visual_checks.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// The two rows cover both states of a card. EWR-31 has a deadline and no dispute_id, so it can
// still be disputed. EWR-32 carries dispute_id D-9 and leaves out the waybill number, which makes
// its card fall back to a generic title.
const char *kQuarantineRows = R"([
  {"exporter_warehouse_receipt_id": "EWR-31", "waybill_number": "WB-2031-0042", "destination": "Mombasa Export Depot",
   "quarantine_reason": "seal_damaged", "weight_variance_percent": 1.7, "seller_dispute_deadline_at": "2031-03-10T12:00:00Z"},
  {"exporter_warehouse_receipt_id": "EWR-32", "destination": "Nairobi Dry Port", "quarantine_reason": "Short weight",
   "weight_variance_percent": 3, "dispute_id": "D-9", "dispute_reason": "Loading photos show 60 bags"}
])";

// Hosts the page behind a real Navigator, because the dispute form is pushed on top of the list
// and the tests check what becomes current afterwards. A test registers its backend answers first
// and calls open() second, since opening starts the read.
class ExporterReceiptDisputesTest : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it creates the AppState that the route below captures.
        FacilityAdminFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        column->addWidget(navigator);
        // The route keeps a plain pointer, not the unique_ptr, so pages built from it must be gone
        // before the state is reset.
        AppState *s = state.get();
        navigator->registerRoute(QStringLiteral("/disputes"), [s](const QVariant &, QWidget *parent) {
            return new ExporterReceiptDisputesScreen(*s, parent);
        });
        window->show();
    }
    void TearDown() override
    {
        // The window and its pages go before the base resets the state they refer to. The events
        // left over from that are run while the state and the backend still exist.
        window.reset();
        QCoreApplication::processEvents();
        FacilityAdminFixture::TearDown();
    }
    // Pushes a new page and returns it once its read has ended, whether in loaded or failed; the
    // caller checks which. The wait uses EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    ExporterReceiptDisputesScreen *open()
    {
        navigator->pushNamed(QStringLiteral("/disputes"));
        auto *screen = qobject_cast<ExporterReceiptDisputesScreen *>(navigator->currentWidget());
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->phase() != ExporterReceiptDisputesScreen::Phase::loading; }, 5000));
        settle();
        return screen;
    }
    template <typename W>
    W *find(const char *name)
    {
        return window->findChild<W *>(QString::fromLatin1(name));
    }
    // Text of the first visible toast, or an empty string when none is showing, so a test can also
    // check that a notice has gone.
    QString shownNotice()
    {
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible())
                return notice->fullMessage();
        return QString();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // processEvents() does not by itself deliver deferred deletions at this level. Sending
        // them explicitly removes widgets dropped with deleteLater(), which lookups by name could
        // otherwise still find.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
};

TEST_F(ExporterReceiptDisputesTest, CardsShowTheDisputeOrItsDeadline)
{
    answer(QStringLiteral("list_source_exporter_quarantines"), arr(kQuarantineRows));
    ExporterReceiptDisputesScreen *screen = open();
    ASSERT_EQ(screen->rows().size(), 2);
    const QList<DisputeCard *> cards = window->findChildren<DisputeCard *>(QStringLiteral("exporterDisputeCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_FALSE(cards.at(0)->isDisputed());
    EXPECT_TRUE(cards.at(1)->isDisputed());
    QStringList titles;
    for (QLabel *title : window->findChildren<QLabel *>(QStringLiteral("exporterDisputeTitle")))
        titles.append(title->text());
    // The second title is the fallback for the row without a waybill number.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("WB-2031-0042"), QStringLiteral("Waybill")}));
    // Reason and deadline read as the backend returns them.
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>(QStringLiteral("exporterDisputeReason"))->text(),
              QStringLiteral("Reason: seal_damaged · 1.7% variance"));
    EXPECT_EQ(cards.at(0)->findChild<QLabel *>(QStringLiteral("exporterDisputeDeadline"))->text(),
              QStringLiteral("Dispute deadline: 2031-03-10T12:00:00Z"));
    EXPECT_EQ(cards.at(1)->findChild<QLabel *>(QStringLiteral("exporterDisputeSubmitted"))->text(),
              QStringLiteral("Dispute submitted: Loading photos show 60 bags"));
    // A disputed card has no submit button at all, rather than a disabled one. The form test
    // relies on this: its lookup by name can only reach the button of EWR-31.
    EXPECT_EQ(cards.at(1)->findChild<QPushButton *>(QStringLiteral("exporterDisputeSubmit")), nullptr);
    saveSnapshot(window.get(), QStringLiteral("exporter_receipt_disputes_list"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();
}

TEST_F(ExporterReceiptDisputesTest, EmptyAndFailedLists)
{
    // Both replies arrive with status 200. A body that is a string instead of an array counts as
    // an empty list, so the phase is loaded and not failed.
    const std::pair<QJsonValue, const char *> replies[] = {{QJsonArray(), "empty"}, {QJsonValue(QStringLiteral("none")), "not a list"}};
    for (const auto &[reply, name] : replies) {
        SCOPED_TRACE(name);
        answer(QStringLiteral("list_source_exporter_quarantines"), reply);
        ExporterReceiptDisputesScreen *screen = open();
        EXPECT_EQ(screen->phase(), ExporterReceiptDisputesScreen::Phase::loaded);
        EXPECT_EQ(find<QLabel>("exporterDisputesEmpty")->text(),
                  QStringLiteral("No exporter quarantine decisions require your attention."));
        // find() searches the whole window, so the page is popped before the next pass; otherwise
        // the label of the earlier page could be the one checked.
        navigator->pop();
        settle();
    }
    // A read the server failed is offered again, and the retry lists the deliveries.
    m_backend.onRpc(QStringLiteral("list_source_exporter_quarantines"), [](const QJsonObject &) {
        return FakeReply::json(503, QJsonObject{{"message", "service unavailable"}, {"code", "XX000"}});
    });
    ExporterReceiptDisputesScreen *failed = open();
    EXPECT_EQ(failed->phase(), ExporterReceiptDisputesScreen::Phase::failed);
    auto *retry = failed->findChild<QPushButton *>(QStringLiteral("exporterDisputesRetry"));
    ASSERT_NE(retry, nullptr);
    // The good answer has to be in place before the click, as the retry reads again from the same
    // procedure.
    answer(QStringLiteral("list_source_exporter_quarantines"), arr(kQuarantineRows));
    retry->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed->phase() == ExporterReceiptDisputesScreen::Phase::loaded; }, 5000));
    // Searched under the same screen object, which shows that Retry refills the page instead of
    // opening another.
    EXPECT_EQ(failed->findChildren<DisputeCard *>().size(), 2);
    navigator->pop();
    settle();

    // Not a verified operator: the guard's message, without "Bad state: ", and no Retry, since
    // reading again cannot change the account's standing.
    state->enrollmentsByRole.insert(QStringLiteral("aggregator"), {{QStringLiteral("role"), QStringLiteral("aggregator")},
                                                                   {QStringLiteral("status"), QStringLiteral("submitted")}});
    // The list procedure still answers with two rows and the state is still online, so the failure
    // comes from the enrollment alone, whose status went from verified to submitted.
    ExporterReceiptDisputesScreen *screen = open();
    EXPECT_EQ(screen->phase(), ExporterReceiptDisputesScreen::Phase::failed);
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("exporterDisputesError"))->text(),
              QStringLiteral("Exporter receipt disputes requires a verified, online collection-hub operator."));
    EXPECT_EQ(screen->findChild<QPushButton *>(QStringLiteral("exporterDisputesRetry")), nullptr);
    saveSnapshot(window.get(), QStringLiteral("exporter_receipt_disputes_refused"));
}

TEST_F(ExporterReceiptDisputesTest, DisputeFormSendsTheTrimmedExplanationAndTheListReloads)
{
    answer(QStringLiteral("list_source_exporter_quarantines"), arr(kQuarantineRows));
    // Captured by reference, so changing it later switches the reply from refusal to success
    // without registering the procedure again.
    bool refuse = true;
    m_backend.onRpc(QStringLiteral("submit_exporter_receipt_dispute"), [&refuse](const QJsonObject &) {
        FakeReply reply = refuse ? FacilityAdminTest::refusal(QStringLiteral("Dispute window closed"))
                                 : FakeReply::json(200, obj(R"({"dispute_id": "D-10"})"));
        // The delay keeps the request pending while the test looks at the sending state and the
        // disabled button.
        reply.delayMs = 150;
        return reply;
    });
    open();
    find<QPushButton>("exporterDisputeSubmit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SubmitDisputeScreen *>(navigator->currentWidget()) != nullptr; }, 3000));
    auto *form = qobject_cast<SubmitDisputeScreen *>(navigator->currentWidget());
    auto *field = form->findChild<QPlainTextEdit *>(QStringLiteral("disputeExplanationField"));
    auto *send = form->findChild<QPushButton *>(QStringLiteral("disputeSendButton"));

    // Thirteen characters are typed but only nine remain after trimming, one short of the minimum
    // of ten. The length is therefore measured on the trimmed text, and nothing is sent.
    field->setPlainText(QStringLiteral("  123456789  "));
    send->click();
    EXPECT_EQ(shownNotice(), QStringLiteral("Explain the dispute in at least 10 characters."));
    EXPECT_TRUE(rpcCalls(QStringLiteral("submit_exporter_receipt_dispute")).isEmpty());

    field->setPlainText(QStringLiteral("  Our sealed waybill shows 60 bags  "));
    settle();
    // The explanation is long enough now: the refusal has gone.
    EXPECT_EQ(shownNotice(), QString());
    saveSnapshot(window.get(), QStringLiteral("exporter_receipt_dispute_form"));
    send->click();
    // Checked straight after the click, before events run again: the form must enter its sending
    // state within the click itself, which also blocks a second press.
    EXPECT_TRUE(form->isSending());
    EXPECT_FALSE(send->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isSending(); }, 5000));
    EXPECT_EQ(shownNotice(), QStringLiteral("Dispute window closed"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("  Our sealed waybill shows 60 bags  ")) << "kept for another try";

    refuse = false;
    send->click();
    // Success closes the form by itself, so the list is the current page again; the refusal before
    // it left the form open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<ExporterReceiptDisputesScreen *>(navigator->currentWidget()) != nullptr; }, 5000));
    // The refused try was recorded too, hence last(). The field keeps its outer spaces, and
    // trimming shows only in what is sent.
    EXPECT_EQ(rpcCalls(QStringLiteral("submit_exporter_receipt_dispute")).last(),
              obj(R"({"p_receipt": "EWR-31", "p_reason": "Our sealed waybill shows 60 bags"})"));
    // One read came from opening the page, the second from the reload after the accepted dispute.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_source_exporter_quarantines")).size() == 2; }, 5000));
    auto *list = qobject_cast<ExporterReceiptDisputesScreen *>(navigator->currentWidget());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->phase() == ExporterReceiptDisputesScreen::Phase::loaded; }, 5000));
    // Submitting a dispute invalidates no alerts; the fixture has been counting since SetUp.
    EXPECT_EQ(alertInvalidations(), 0);

    // Leaving the form by its back arrow does not reload the list.
    settle();
    // The backend still answers with the same rows, so the card of EWR-31 offers its button again
    // after the reload.
    find<QPushButton>("exporterDisputeSubmit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SubmitDisputeScreen *>(navigator->currentWidget()) != nullptr; }, 3000));
    navigator->pop();
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_source_exporter_quarantines")).size() >= 2; }, 5000));
    // Still two, the opening and the reload after sending: a form that was popped without sending
    // adds no third read.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_source_exporter_quarantines")).size(), 2);
}

} // namespace
