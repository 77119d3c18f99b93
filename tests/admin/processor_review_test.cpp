/*
 * Tests two screens on one fake backend: the pane for a single processor application and the queue
 * that lists the pending ones. The shared fixture seeds documents for PA-12 and owns the window;
 * one derived class opens the pane with a ready-made row, the other seeds applications, signs an
 * officer in and opens the queue. Slow replies keep a call in flight long enough to check the
 * screen during it. A test usually waits for the documents or the list, presses a button, and
 * compares the recorded RPC arguments with what the widgets show afterwards.
 */
#include "admin_fixture.h"

#include "platform/backend/supabase_auth.h"
#include "screens/admin/processor_review_queue_screen.h"
#include "screens/admin/processor_review_screen.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "screens/admin/review_document_tile.h"
#include "support/recording_clipboard.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <optional>

namespace {

// A complete application, from which the tests remove keys to see how gaps are shown. The facility
// is nested under trace_facilities, the shape an embedded relation has in a REST reply.
QVariantMap processorReviewRow()
{
    return {{QStringLiteral("processor_application_id"), QStringLiteral("PA-12")},
            {QStringLiteral("legal_name"), QStringLiteral("Othaya Dry Mill Ltd")},
            {QStringLiteral("applicant_phone"), QStringLiteral("+254722000555")},
            {QStringLiteral("primary_activity"), QStringLiteral("dry_milling")},
            {QStringLiteral("plant_capacity_mt_day"), 12.5},
            {QStringLiteral("status"), QStringLiteral("submitted")},
            {QStringLiteral("facility_id"), QStringLiteral("FAC-9")},
            {QStringLiteral("licence_number"), QStringLiteral("CBK/ML/2026/17")},
            {QStringLiteral("regulatory_jurisdiction_code"), QStringLiteral("KE-NYI")},
            {QStringLiteral("trace_facilities"), QVariantMap{{QStringLiteral("facility_name"), QStringLiteral("Othaya Mill")}}}};
}

// The reviewer and the application's documents at the fake backend.
class ProcessorReviewFixture : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        FakeTable &documents = m_backend.table(QStringLiteral("processor_application_documents"));
        // The upper-case extension is deliberate, for the check that the file badge recognises a
        // PDF in either spelling.
        documents.insert(QJsonObject{{"document_id", "PD-1"}, {"processor_application_id", "PA-12"},
                                     {"document_type", "coffee_licence"}, {"review_status", "pending"},
                                     {"storage_path", "PA-12/Licence-2026.PDF"}});
        documents.insert(QJsonObject{{"document_id", "PD-2"}, {"processor_application_id", "PA-12"},
                                     {"document_type", "environmental_audit"}, {"review_status", "verified"},
                                     {"storage_path", "PA-12/audit.jpg"}});
        // Another application's document: it must not appear in the pane or in the queue's dialog,
        // both of which are expected to hold two.
        documents.insert(QJsonObject{{"document_id", "PD-9"}, {"processor_application_id", "PA-OTHER"},
                                     {"document_type", "coffee_licence"}, {"storage_path", "x.pdf"}});
    }
    void TearDown() override
    {
        // Deletes the screen along with its window while the state it works on is still there.
        // Tests that delete the window in a loop set it to null for this line's sake.
        delete window;
        AdminFixture::TearDown();
    }

    // Makes the window and its layout but does not show it: the open() helpers first add their
    // screen through window->layout().
    QWidget *host(int width, int height)
    {
        window = new QWidget;
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        return window;
    }

    // Text of the first visible toast, or empty when there is none, so tests can wait until it is
    // no longer empty.
    QString notice() const
    {
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }

    QWidget *window = nullptr;
};

class ProcessorReviewTest : public ProcessorReviewFixture
{
protected:
    // Takes the row by value, so a test can pass a changed copy and the next call starts again
    // from the full one. The documents are still being read when it returns.
    ProcessorReviewScreen *open(QVariantMap row = processorReviewRow(), int width = 1100)
    {
        host(width, 900);
        auto *screen = new ProcessorReviewScreen(*state, row, [this](bool changed) { closed = changed; }, window);
        window->layout()->addWidget(screen);
        window->show();
        return screen;
    }

    // The tile of a document row inside `within`.
    static ReviewDocumentTile *tileIn(QWidget *within, int row)
    {
        // Pane and dialog number their tiles alike, so the search is kept to one of them. The null
        // check comes first because an absent property would read as row 0.
        for (ReviewDocumentTile *t : within->findChildren<ReviewDocumentTile *>())
            if (!t->property("documentRow").isNull() && t->property("documentRow").toInt() == row)
                return t;
        return nullptr;
    }
    // Joins the texts of all labels in the tile, not just the badge, so it is meant for contains()
    // checks and finds the file name as well.
    static QString badgeOf(ReviewDocumentTile *tile)
    {
        QStringList texts;
        for (QLabel *label : tile->findChildren<QLabel *>())
            texts.append(label->text());
        return texts.join(QLatin1Char('|'));
    }

    // Empty while the pane is open; a value means that it has called back.
    std::optional<bool> closed;
};

class ProcessorQueueTest : public ProcessorReviewFixture
{
protected:
    void SetUp() override
    {
        ProcessorReviewFixture::SetUp();
        FakeTable &applications = m_backend.table(QStringLiteral("facility_processor_applications"));
        // Complete, so its card can show the jurisdiction and the licence. The licence number is
        // what sets it apart from the next one.
        applications.insert(QJsonObject{{"processor_application_id", "PA-12"}, {"legal_name", "Othaya Dry Mill Ltd"},
                                        {"country_code", "KE"}, {"regulatory_jurisdiction_code", "KE-NYI"},
                                        {"licence_number", "CBK/ML/2026/17"}, {"status", "submitted"},
                                        {"submitted_at", "2026-03-02T08:00:00Z"}});
        // Has no licence number on purpose, for the line "Licence: Not supplied", and its status
        // under_review has to count as pending.
        applications.insert(QJsonObject{{"processor_application_id", "PA-13"}, {"legal_name", "Gikanda Wet Mill"},
                                        {"country_code", "KE"}, {"regulatory_jurisdiction_code", "KE-NYE"},
                                        {"status", "under_review"}, {"submitted_at", "2026-03-01T08:00:00Z"}});
        // Already decided, so a list of two rows shows that the queue leaves it out.
        applications.insert(QJsonObject{{"processor_application_id", "PA-01"}, {"legal_name", "Approved Mill"},
                                        {"status", "approved"}, {"submitted_at", "2026-02-01T08:00:00Z"}});
        m_backend.table(QStringLiteral("trace_facilities")).setKey({QStringLiteral("facility_id")});
        // Tells the fake backend how applications refer to facilities. None of the applications
        // seeded here carries a facility_id, so this relation has no partner row to give.
        m_backend.relateManyToOne(QStringLiteral("facility_processor_applications"), QStringLiteral("trace_facilities"),
                                  QStringLiteral("facility_id"));
        // Behaves like the real decision as far as the queue can see: the application is gone at
        // the next read. The row is removed when the call arrives, while the answer may come
        // later.
        m_backend.onRpc(QStringLiteral("review_processor_application"), [this](const QJsonObject &params) {
            // The decided application leaves the pending list.
            m_backend.table(QStringLiteral("facility_processor_applications")).rows().removeIf([&params](const QJsonObject &row) {
                // A second call for the same application finds nothing to remove and still answers
                // 200, which the test with two presses needs.
                return row.value("processor_application_id") == params.value("p_application");
            });
            FakeReply reply = FakeReply::json(200, QJsonObject{{"status", params.value("p_approve").toBool() ? "approved" : "rejected"}});
            // Read on each call, so a test can set the delay after the list has loaded.
            reply.delayMs = decisionDelayMs;
            return reply;
        });
    }

    // Signs in by one-time code, in the order the flow needs: the code is asked for first and then
    // taken from the fake backend. The tests call it before open(), so the queue starts with a
    // session.
    void signInReviewer(bool officer, bool admin)
    {
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(state->sessionPhone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), state->sessionPhone, m_backend.otpCode()));
        // officer refers to the fixture's member, so a later change shows in the next answer,
        // while admin is copied and stays as it was passed. The member itself is set below, after
        // the handler is in place.
        m_backend.onRpc(QStringLiteral("get_my_compliance_context"), [&officer = m_officer, admin](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"is_compliance_officer", officer}, {"is_platform_admin", admin},
                                                    {"facilities", QJsonArray()}});
        });
        m_officer = officer;
    }

    ProcessorReviewQueueScreen *open()
    {
        host(900, 700);
        auto *screen = new ProcessorReviewQueueScreen(*state, window);
        window->layout()->addWidget(screen);
        window->show();
        return screen;
    }

    // Clicks button `button` of the card of `row` in the list.
    void clickCardButton(ProcessorReviewQueueScreen *screen, int row, int button)
    {
        // The buttons of a card are areas worked out by the delegate and not widgets, so there is
        // nothing to find and click(). The test asks the delegate where the button lies and sends
        // a real mouse click there.
        QListView *list = screen->listView();
        const QModelIndex index = list->model()->index(row, 0);
        // visualRect() answers in the viewport's coordinates, which is why the click goes to the
        // viewport and not to the list.
        const QRect rect = list->visualRect(index);
        // An unchecked cast: the list has to use this delegate, or the call below is undefined.
        auto *delegate = static_cast<ReviewCardDelegate *>(list->itemDelegate());
        const ReviewCard card = index.data(ReviewCardModel::CardRole).value<ReviewCard>();
        // In these tests button 0 opens the documents and button 2 approves. A number the card
        // does not have gives an empty rectangle, which the next line rejects. That ASSERT leaves
        // this helper but not the test that called it.
        const QRect target = delegate->buttonRects(rect, card).value(button);
        ASSERT_TRUE(target.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
    }

    ResponsiveModal *openModal() const
    {
        // Looks at visibility as well, since a closed modal may still be among the window's
        // children.
        for (ResponsiveModal *modal : window->findChildren<ResponsiveModal *>())
            if (modal->isVisible())
                return modal;
        return nullptr;
    }

    // The fake compliance context reads this at the time of each call, so changing it midway
    // stands for the flag arriving later.
    bool m_officer = true;
    // How long the answer to a decision is held back; 0 sends it without delay.
    int decisionDelayMs = 0;
};

} // namespace

TEST_F(ProcessorReviewTest, ThePaneShowsThePlantAndApprovesWithANullReasonWhenTheNoteIsBlank)
{
    // Held back for 150 ms, so that the state between the click and the answer can be observed.
    FakeReply slow = FakeReply::json(200, QJsonObject{{"status", "approved"}});
    slow.delayMs = 150;
    m_backend.onRpc(QStringLiteral("review_processor_application"), [slow](const QJsonObject &) { return slow; });
    ProcessorReviewScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    // environmental_audit comes before coffee_licence, so PD-2 is row 0 and PD-1 is row 1, the
    // number used for the licence below.
    ASSERT_EQ(screen->documents().size(), 2);
    EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_processor_review"));

    QStringList shown;
    for (QLabel *label : screen->findChildren<QLabel *>())
        shown.append(label->text());
    // The daily capacity is declared in tonnes.
    EXPECT_TRUE(shown.contains(QStringLiteral("12.5 MT (12500 kg)"))) << shown.join(QLatin1Char('|')).toStdString();
    // The stored code is "dry_milling": the pane shows it in capitals with a blank for the
    // underscore.
    EXPECT_TRUE(shown.contains(QStringLiteral("DRY MILLING")));
    // The row has no country_code, yet the country is expected beside the jurisdiction code.
    EXPECT_TRUE(shown.contains(QStringLiteral("KE-NYI (KE)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Contact: +254722000555 · Facility: FAC-9")));
    // An upper-case PDF extension is a PDF too.
    ReviewDocumentTile *licence = tileIn(screen, 1);
    ASSERT_TRUE(licence);
    // The badge carries a "pdf" property, which lets the test ask for the kind of file without
    // comparing drawings.
    EXPECT_TRUE(licence->findChild<QFrame *>(QStringLiteral("documentFileBadge"))->property("pdf").toBool());
    EXPECT_TRUE(badgeOf(licence).contains(QStringLiteral("Licence-2026.PDF")));

    // A note of blanks has to count as no note, so the call below must carry a null reason and not
    // three spaces.
    screen->noteField()->setPlainText(QStringLiteral("   "));
    screen->findChild<QPushButton *>(QStringLiteral("processorApprove"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isSubmitting(); }, 5000));
    EXPECT_TRUE(screen->isSubmitting());
    // While the decision is on its way the note cannot be edited and the buttons are gone, so
    // neither can change what was sent.
    EXPECT_FALSE(screen->noteField()->isEnabled());
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("reviewDecisionButtons"))->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value(); }, 3000));
    EXPECT_TRUE(*closed);
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("review_processor_application"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("p_application").toString(), QStringLiteral("PA-12"));
    EXPECT_TRUE(calls[0].value("p_approve").toBool());
    // Holds for an explicit JSON null and not for a missing key, so the argument itself has to be
    // present.
    EXPECT_TRUE(calls[0].value("p_reason").isNull());
}

// A phone or facility the application does not hold is not called "Pending" in the header
// while its row below reads "Not Provided".
TEST_F(ProcessorReviewTest, TheHeaderNamesNoStateForAPhoneOrFacilityTheApplicationLacks)
{
    QVariantMap row = processorReviewRow();
    row.remove(QStringLiteral("applicant_phone"));
    row.remove(QStringLiteral("facility_id"));
    // The base row has no such key, and removing an absent one does nothing. It is named so that
    // neither of the two capacity keys is present, even if the base row gains this one.
    row.remove(QStringLiteral("declared_capacity_kg"));
    row.remove(QStringLiteral("plant_capacity_mt_day"));
    ProcessorReviewScreen *screen = open(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    // A capacity the application lacks reads like the phone it lacks: muted, not as a value.
    auto valueOf = [screen](const char *label) {
        QWidget *item = screen->findChild<QWidget *>(QStringLiteral("reviewInfo:") + QString::fromUtf8(label));
        return item ? item->findChild<QLabel *>(QStringLiteral("reviewInfoValue")) : nullptr;
    };
    QLabel *capacity = valueOf("Plant Declared Capacity");
    QLabel *phone = valueOf("Contact Phone");
    ASSERT_TRUE(capacity && phone);
    EXPECT_EQ(capacity->text(), QStringLiteral("Not Provided"));
    // Compares with the phone's style rather than a fixed colour, so the test survives a new
    // palette as long as both absent values look alike.
    EXPECT_EQ(capacity->styleSheet(), phone->styleSheet());
    QStringList shown;
    for (QLabel *label : screen->findChildren<QLabel *>())
        shown.append(label->text());
    EXPECT_TRUE(shown.contains(QStringLiteral("Contact: — · Facility: —"))) << shown.join(QLatin1Char('|')).toStdString();
    // The search is case-sensitive and covers the whole pane, so the word in this spelling may not
    // turn up in any label.
    EXPECT_FALSE(shown.join(QLatin1Char('|')).contains(QStringLiteral("Pending"))) << shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(ProcessorReviewTest, DecisionsAreRefusedBeforeSendingWithoutTheApplicationId)
{
    struct Case {
        const char *name;
        bool platformAdmin;
        bool withId;
        const char *message;
    };
    // The flag differs and the message does not: the missing id alone stops the decision.
    const Case cases[] = {
        {"no application id", true, false, "Processor application ID is missing."},
        {"no application id, no administrator flag", false, false, "Processor application ID is missing."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap row = processorReviewRow();
        if (!c.withId)
            row.remove(QStringLiteral("processor_application_id"));
        ProcessorReviewScreen *screen = open(row);
        // documentsLoaded() has to turn true without an application id too, or this wait would run
        // out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
        state->isPlatformAdmin = c.platformAdmin;
        // A note is given so that its absence cannot be what holds the rejection back.
        screen->noteField()->setPlainText(QStringLiteral("Milling line safety certificate missing"));
        screen->findChild<QPushButton *>(QStringLiteral("processorReject"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notice().isEmpty(); }, 3000));
        EXPECT_EQ(notice(), QString::fromUtf8(c.message));
        // The refusal happens on the device: nothing is sent, the pane stays open and idle, and
        // the note is still there to be used again.
        EXPECT_TRUE(rpcCalls(QStringLiteral("review_processor_application")).isEmpty());
        EXPECT_FALSE(closed.has_value());
        EXPECT_FALSE(screen->isSubmitting());
        EXPECT_EQ(screen->noteField()->toPlainText(), QStringLiteral("Milling line safety certificate missing"));
        delete window;
        window = nullptr;
        // The flag lives in the shared state, so it is set back before the next case opens its
        // screen.
        state->isPlatformAdmin = true;
    }
}

// A verdict given in the documents dialog shows at once in the dialog and in the pane behind
// it; the buttons stay usable whatever the document's status, and each press sends its own
// verdict.
TEST_F(ProcessorReviewTest, AVerdictInTheDocumentsDialogShowsInThePaneTooAndEveryPressIsSent)
{
    // With 150 ms per answer the second press below falls before the first verdict has come back.
    FakeReply slow = FakeReply::json(200, QJsonValue());
    slow.delayMs = 150;
    m_backend.onRpc(QStringLiteral("review_processor_document"), [slow](const QJsonObject &) { return slow; });
    ProcessorReviewScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList()) << "before";
    screen->findChild<QPushButton *>(QStringLiteral("processorDialogView"))->click();
    QWidget *dialog = nullptr;
    // The condition also stores what it finds: once the wait succeeds, dialog points to the
    // documents dialog and is used from there on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<QWidget *>(QStringLiteral("processorDialogDocuments"))); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileIn(dialog, 1) != nullptr; }, 3000));
    EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_processor_documents_dialog"));

    tileIn(dialog, 1)->verifyButton()->click();
    EXPECT_TRUE(tileIn(dialog, 1)->verifyButton()->isEnabled());
    tileIn(dialog, 1)->verifyButton()->click(); // no guard: sent again
    // The tile is looked up on each poll and may be null in between, for example while the list is
    // being rebuilt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileIn(dialog, 1) && badgeOf(tileIn(dialog, 1)).contains(QStringLiteral("VERIFIED")); }, 5000));
    // The verdict has to reach the pane's own data as well, not just the tile that was pressed.
    EXPECT_EQ(screen->documents().value(1).value(QStringLiteral("review_status")).toString(), QStringLiteral("verified"));
    // The search starts at the pane's list, so the dialog's tile with the same row number cannot
    // be taken for it.
    EXPECT_TRUE(badgeOf(tileIn(screen->findChild<QWidget *>(QStringLiteral("processorDocuments")), 1)).contains(QStringLiteral("VERIFIED")));
    // Verified now, and both verdicts are still offered, in the dialog and in the pane.
    for (QWidget *host : {dialog, screen->findChild<QWidget *>(QStringLiteral("processorDocuments"))}) {
        EXPECT_FALSE(tileIn(host, 1)->verifyButton()->isHidden());
        EXPECT_FALSE(tileIn(host, 1)->rejectButton()->isHidden());
        EXPECT_TRUE(tileIn(host, 1)->rejectButton()->isEnabled());
    }
    // Two presses, two calls. The badge can change after the first answer, so the number of calls
    // gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("review_processor_document")).size() == 2; }, 3000));
    const QList<QJsonObject> verdicts = rpcCalls(QStringLiteral("review_processor_document"));
    EXPECT_EQ(verdicts[0].value("p_document").toString(), QStringLiteral("PD-1"));
    EXPECT_TRUE(verdicts[0].value("p_verified").toBool());
    // Verifying asks for no note, and the argument is sent as an explicit null.
    EXPECT_TRUE(verdicts[0].value("p_note").isNull());
}

TEST_F(ProcessorReviewTest, OpeningADocumentWithoutAPathSaysSoAndItsLinkDoesNothing)
{
    ProcessorReviewScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->documentsLoaded(); }, 5000));
    // Has no storage_path. It is handed straight to the screen's methods, since the seeded
    // documents all have one.
    const QVariantMap pathless{{QStringLiteral("document_id"), QStringLiteral("PD-7")},
                               {QStringLiteral("document_type"), QStringLiteral("coffee_licence")}};
    // Counting before and after keeps the check independent of what the recorder already holds.
    const qsizetype copiesBefore = RecordingClipboard::installed().copies().size();
    runTask(screen->copyInspectionLink(pathless));
    EXPECT_EQ(RecordingClipboard::installed().copies().size(), copiesBefore);
    runTask(screen->openProcessorDoc(pathless));
    // Opening speaks up while copying stays silent, so the two calls are checked one after the
    // other.
    EXPECT_EQ(notice(), QStringLiteral("Document file path is missing."));
    // Without a path neither call gets as far as asking for a ticket.
    EXPECT_TRUE(rpcCalls(QStringLiteral("create_document_inspection_ticket")).isEmpty());
}

TEST_F(ProcessorQueueTest, ThePageIsDeniedUntilTheOfficerFlagArrivesThenListsThePendingApplications)
{
    // The administrator flag is on and the officer flag off, which shows that the first does not
    // open the queue by itself.
    signInReviewer(false, true);
    ProcessorReviewQueueScreen *screen = open();
    // Waits for the flags to be asked for first, so the denied page is checked after that request
    // and not merely at the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rpcCalls(QStringLiteral("get_my_compliance_context")).isEmpty(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QStringLiteral("queueDenied"); }, 5000));
    EXPECT_EQ(screen->currentPage(), QStringLiteral("queueDenied"));

    m_officer = true;
    // The status has to be refreshed before the reload: the page is chosen by the officer flag
    // held in the state, and changing the backend's answer alone does not alter it.
    runTask(state->refreshComplianceOfficerStatus());
    runTask(screen->reload());
    ASSERT_EQ(screen->currentPage(), QStringLiteral("queueList"));
    ASSERT_EQ(screen->model()->rowCount(), 2); // the approved one is not pending
    const ReviewCard first = screen->model()->cards().value(0);
    EXPECT_EQ(first.title, QStringLiteral("Othaya Dry Mill Ltd"));
    // The card's lines are the country and jurisdiction, then the licence. The second application
    // below shows the wording when there is none.
    EXPECT_EQ(first.lines, (QStringList{QStringLiteral("KE · KE-NYI"), QStringLiteral("Licence: CBK/ML/2026/17")}));
    EXPECT_EQ(screen->model()->cards().value(1).lines.value(1), QStringLiteral("Licence: Not supplied"));
    EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_processor_queue"));
}

// "Approve" sends no reason and reloads; the card is not held: a second press while the
// first is on its way sends the decision again.
TEST_F(ProcessorQueueTest, QuickApprovalSendsNoReasonAndReloadsAndASecondPressIsSentToo)
{
    signInReviewer(true, true);
    ProcessorReviewQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueList"); }, 5000));
    ASSERT_EQ(screen->model()->rowCount(), 2);

    // Set after the list has loaded. The first answer then takes 200 ms, and the card is still in
    // its place for the second click.
    decisionDelayMs = 200;
    clickCardButton(screen, 0, 2);
    clickCardButton(screen, 0, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("review_processor_application")).size() == 2; }, 5000));
    // The list shrinks from two to one after the reload, although two decisions were sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model()->rowCount() == 1; }, 5000));
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("review_processor_application"));
    // Both calls must name PA-12. Had the list moved up between the clicks, the second would have
    // approved PA-13 unseen.
    for (const QJsonObject &call : calls) {
        EXPECT_EQ(call.value("p_application").toString(), QStringLiteral("PA-12"));
        EXPECT_TRUE(call.value("p_approve").toBool());
        EXPECT_TRUE(call.value("p_reason").isNull());
    }
    EXPECT_EQ(screen->model()->cards().value(0).key, QStringLiteral("PA-13"));
}

// Documents that could not be read are not "no documents": the queue's dialog says so in
// words with Retry, and Retry reads them.
TEST_F(ProcessorQueueTest, TheDocumentsDialogShowsAFailedReadWithRetry)
{
    signInReviewer(true, true);
    ProcessorReviewQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueList"); }, 5000));
    // Set up after the list is shown and before the dialog opens, so it meets the dialog's own
    // read of the documents.
    m_backend.failNext(FakeReply::json(403, QJsonObject{{"code", "42501"},
                                                        {"message", "permission denied for table processor_application_documents"}}),
                       QStringLiteral("/rest/v1/processor_application_documents"));
    clickCardButton(screen, 0, 0);
    // Filled by the wait below, which doubles as the lookup.
    QLabel *title = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (title = window->findChild<QLabel *>(QStringLiteral("errorStateTitle"))); }, 3000));
    EXPECT_EQ(title->text(), QStringLiteral("Could not load the compliance documents."));
    // The error and the "no documents" text exclude each other; showing both would leave the
    // reader guessing which one holds.
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("processorQueueNoDocuments")), nullptr);
    EXPECT_TRUE(VisualChecks::internalErrorTexts(window).isEmpty()) << VisualChecks::internalErrorTexts(window).join(QLatin1Char('\n')).toStdString();
    window->findChild<QPushButton *>(QStringLiteral("errorStateRetry"))->click();
    // The failure was meant for one request, so the second read succeeds. PD-9 belongs to another
    // application and does not count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChildren<QWidget *>(QStringLiteral("processorQueueDocument")).size() == 2; }, 3000));
}

TEST_F(ProcessorQueueTest, AVerifiedDocumentClosesTheDialogAndTheSecureLinkIsCopied)
{
    m_backend.onRpc(QStringLiteral("create_document_inspection_ticket"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"ticket", "TK-77"}}); });
    m_backend.onRpc(QStringLiteral("review_processor_document"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    signInReviewer(true, true);
    ProcessorReviewQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentPage() == QLatin1String("queueList"); }, 5000));
    clickCardButton(screen, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChildren<QWidget *>(QStringLiteral("processorQueueDocument")).size() == 2; }, 3000));
    EXPECT_EQ(VisualChecks::settledPageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("admin_processor_queue_documents"));
    // Types with blanks for "_" and statuses as stored; the dialog as tall as its lines, so the Close button
    // sits under the last line instead of far below it.
    QStringList types, statuses;
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("processorQueueDocumentType")))
        types.append(label->text());
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("processorQueueDocumentStatus")))
        statuses.append(label->text());
    // Sorted before comparing, because the order of the lines is not what this test is about.
    types.sort();
    statuses.sort();
    EXPECT_EQ(types, (QStringList{QStringLiteral("coffee licence"), QStringLiteral("environmental audit")}));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("pending"), QStringLiteral("verified")}));
    // Every line offers both verdicts, a verified document too.
    for (QWidget *line : window->findChildren<QWidget *>(QStringLiteral("processorQueueDocument"))) {
        EXPECT_FALSE(line->findChild<QPushButton *>(QStringLiteral("processorQueueDocumentVerify"))->isHidden());
        EXPECT_FALSE(line->findChild<QPushButton *>(QStringLiteral("processorQueueDocumentReject"))->isHidden());
    }
    {
        // Finds the lowest edge of the document lines in window coordinates, so that it can be
        // compared with the Close button, which has a different parent.
        int lastLineBottom = 0;
        for (QWidget *line : window->findChildren<QWidget *>(QStringLiteral("processorQueueDocument")))
            lastLineBottom = std::max(lastLineBottom, line->mapTo(window, QPoint(0, line->height())).y());
        auto *close = window->findChild<QPushButton *>(QStringLiteral("processorQueueDocumentsClose"));
        ASSERT_TRUE(close);
        // For example, a last line ending at 400 and a button starting at 432 leave 32 pixels and
        // pass; a button at 460 leaves 60 and fails.
        EXPECT_LT(close->mapTo(window, QPoint(0, 0)).y() - lastLineBottom, 40) << "an empty band above the Close button";
    }

    QWidget *licence = nullptr;
    // Picks the line by its document id, so the test does not rely on the order in which the
    // documents are listed.
    for (QWidget *line : window->findChildren<QWidget *>(QStringLiteral("processorQueueDocument")))
        if (line->property("documentId") == QLatin1String("PD-1"))
            licence = line;
    ASSERT_TRUE(licence);
    licence->findChild<QToolButton *>(QStringLiteral("processorQueueDocumentLink"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RecordingClipboard::installed().text().endsWith(QStringLiteral("ticket=TK-77")); }, 3000))
        << RecordingClipboard::installed().text().toStdString();
    // The notice names the link's lifetime, so its wording has to change along with that time.
    EXPECT_EQ(notice(), QStringLiteral("Secure document link copied. It expires in 15 minutes."));
    // The category separates these tickets from the exporter screen's, which asks with "exporter".
    EXPECT_EQ(rpcCalls(QStringLiteral("create_document_inspection_ticket")).value(0).value("p_category").toString(),
              QStringLiteral("processor"));

    // Counted just before the verdict, so a higher number later proves a fresh read of the queue
    // and not the one made on opening.
    const qsizetype loadsBefore = m_backend.requestsTo(QStringLiteral("/rest/v1/facility_processor_applications")).size();
    licence->findChild<QPushButton *>(QStringLiteral("processorQueueDocumentVerify"))->click();
    // The line behind licence belongs to this dialog, so the pointer is not used after the dialog
    // has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openModal() == nullptr; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_backend.requestsTo(QStringLiteral("/rest/v1/facility_processor_applications")).size() > loadsBefore; }, 3000));
    const QList<QJsonObject> verdicts = rpcCalls(QStringLiteral("review_processor_document"));
    // One press, one verdict, and it is for the document whose button was pressed.
    ASSERT_EQ(verdicts.size(), 1);
    EXPECT_EQ(verdicts[0].value("p_document").toString(), QStringLiteral("PD-1"));
}
