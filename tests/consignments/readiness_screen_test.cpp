// The shipping readiness screen against the fake backend: the autosave on the fake timer
// (one save per pause, none while one runs), the step checks, the four uploads of a
// submit and a retry that stores nothing again, no draft save once a submit succeeded,
// a failed draft save on screen, a failed replacement that keeps the stored file, what
// each status shows, and snapshots of every step at a phone and a desktop width.
#include "consignments/consignment_screen_driving.h"
#include "exporter/exporter_fixture.h"
#include "services/app_state.h"

#include "l10n/user_error_text.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/consignments/readiness_screen.h"
#include "screens/consignments/readiness_views.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "support/scripted_file_picker.h"
#include "support/visual_checks.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// Each RPC name is used three ways: to install an answer, to look up the recorded parameters in
// calls, and to count requests. A shared constant keeps those in step.
const QString kRdyDraftRpc = QStringLiteral("save_exporter_consignment_readiness_draft");
const QString kRdyPrepareRpc = QStringLiteral("prepare_exporter_consignment");
const QString kRdyReviewRpc = QStringLiteral("get_exporter_consignment_review");
const QString kRdyBucket = QStringLiteral("/storage/v1/object/exporter-consignment-documents");

// One record for the tests, with just the status left open. Its shipping fields pass the checks of
// the shipping step, so a test can press through without typing. The empty disagreement_terms and
// the review reason are relied on by the panel and banner checks.
QJsonObject rdyRecord(const char *status)
{
    return QJsonObject{{"exporter_consignment_id", "c-1"},
                       {"consignment_number", "CN-2026-031"},
                       {"status", status},
                       {"buyer_organization_name", "Nordic Roasters AB"},
                       {"coffee_grade", "AA"},
                       {"contracted_quantity_kg", 19200},
                       {"unit_price", 4.5},
                       {"currency_code", "USD"},
                       {"delivery_date", "2026-03-05"},
                       {"payment_deadline", "2026-04-30"},
                       {"permitted_weight_variance_percent", 2},
                       {"taxes_deductions", "Export levy 1% deducted at source"},
                       {"disagreement_terms", ""},
                       {"manager_review_reason", "Seal number does not match the packing list."},
                       {"container_number", "MSKU4827163"},
                       {"seal_number", "SEAL-KE-8842"},
                       {"carrier_name", "Velmora Line"},
                       {"destination_port", "Rotterdam, Netherlands"},
                       {"customs_clearance_reference", "KRA-EXP-2026-00418"}};
}

// Builds an entry as the backend returns it, with a path such as
// c-1/packing_list-1700000000000000-packing-list.pdf. A shaLength below 64 yields an entry that
// keeps its reference but does not count as an attached file.
QJsonObject rdySavedDocument(const char *type, const char *reference, const char *file, int shaLength = 64)
{
    return QJsonObject{{"document_type", type},
                       {"document_reference", reference},
                       {"storage_path", QStringLiteral("c-1/%1-1700000000000000-%2").arg(QLatin1String(type), QLatin1String(file))},
                       {"original_filename", file},
                       {"mime_type", "application/pdf"},
                       {"file_size_bytes", 2048},
                       {"sha256", QString(shaLength, QLatin1Char('a'))}};
}

// Listed in the required order, so index 2 is the certificate of origin; the replacement test
// swaps the entry at that position. With this list as saved progress the documents step passes
// without picking a file.
QJsonArray rdyAllSavedDocuments()
{
    return QJsonArray{rdySavedDocument("commercial_invoice", "INV-2026-0042", "invoice.pdf"),
                      rdySavedDocument("packing_list", "PL-2026-0042", "packing-list.pdf"),
                      rdySavedDocument("certificate_of_origin", "COO-KE-2026-118", "origin.pdf"),
                      rdySavedDocument("customs_clearance", "CCD-2026-0091", "clearance.pdf")};
}

// Hosts the real screen in a navigator and drives it through its widgets, while the backend and
// the autosave clock are fakes. Tests set the saved progress first, open the screen, act, and then
// wait for saves before they read the recorded calls.
class ReadinessScreenTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // Both RPCs succeed unless a test installs another answer or a refusal, which then stays
        // in force until it is replaced.
        answer(kRdyDraftRpc, QJsonObject{{"saved", true}});
        answer(kRdyPrepareRpc, QJsonObject{{"status", "ready_for_approval"}});
        setSavedProgress(QJsonObject(), QJsonArray());
    }
    void TearDown() override
    {
        // Has to come before the wait: destroying the host closes the screen, and closing can
        // start a last draft save that the wait then sees through to its end.
        host.reset();
        // Saves of closed screens end before the backend and the state go.
        waitUntil([] { return ExporterConsignmentReadinessScreenState::runningDisposalSaves() == 0; });
        settle();
        ExporterFixture::TearDown();
    }

    // Sets what the review RPC returns. It must be called before openReadiness(), because an
    // editable screen reads the saved progress as it opens.
    void setSavedProgress(const QJsonObject &consignment, const QJsonArray &documents)
    {
        answer(kRdyReviewRpc, QJsonObject{{"consignment", consignment}, {"contract", QJsonObject()},
                                           {"allocations", QJsonArray()}, {"documents", documents}, {"can_review", false}});
    }

    // The screen on top of a root page, opened with the record as the list opens it.
    ExporterConsignmentReadinessScreen *openReadiness(const QJsonObject &record, int width = 1200, int height = 900)
    {
        // A page underneath gives the navigator something to return to when the readiness screen
        // closes itself.
        auto *root = new QWidget;
        navigator = hostInNavigator(root, width, height);
        ExporterConsignmentReadinessScreen *screen = nullptr;
        AppState *s = state.get();
        const QVariantMap map = record.toVariantMap();
        // The builder stores the new screen through a reference to a local, and that pointer is
        // used right after the call, so this relies on pushPage() building the page before it
        // returns. The state pointer and the record are captured by value.
        navigator->pushPage(QStringLiteral("readiness"), [&screen, s, map](QWidget *parent) {
            screen = new ExporterConsignmentReadinessScreen(*s, QStringLiteral("c-1"), map, parent);
            return screen;
        });
        // An editable consignment's saved progress has been read and applied.
        auto loaded = std::make_shared<bool>(false);
        // The flag is shared, not captured by reference, because the connection lives as long as
        // the screen does and would otherwise write to a local of a function that has returned.
        QObject::connect(&screen->screenState(), &ExporterConsignmentReadinessScreenState::changed, screen,
                         [loaded] { *loaded = true; });
        // A consignment that can no longer be prepared is not waited for; such a status would run
        // into the timeout instead of a change signal from loaded progress.
        if (screen->screenState().canPrepare())
            EXPECT_TRUE(waitUntil([loaded] { return *loaded; }));
        settle();
        return screen;
    }
    ExporterConsignmentReadinessScreenState &rdyState(ExporterConsignmentReadinessScreen *screen) const
    {
        return screen->screenState();
    }
    // A submit that succeeds closes the screen while this waits: the guard stops there.
    void waitForDraftSaves(ExporterConsignmentReadinessScreen *screen)
    {
        const QPointer<ExporterConsignmentReadinessScreen> guard(screen);
        // Comes before the check so that a save requested by the last action has a chance to
        // start. Otherwise the flag could still be false and the wait would end at once.
        settle();
        EXPECT_TRUE(waitUntil([guard] { return !guard || !guard->screenState().isDraftSaveInFlight(); }));
        settle();
    }
    // "Continue" or "Submit readiness", and the background save it starts.
    void pressNext(ExporterConsignmentReadinessScreen *screen)
    {
        auto *next = named<QPushButton>(QStringLiteral("readinessNextButton"));
        // An ASSERT in a helper leaves the helper, not the test, so callers go on to check the
        // step they expect to be on.
        ASSERT_NE(next, nullptr);
        next->click();
        waitForDraftSaves(screen);
    }
    // Typing adds to the text already in the field: " Express" typed into "Velmora Line" gives
    // "Velmora Line Express".
    void typeInto(const QString &field, const QString &text) { consignReadinessType(host.get(), field, text); }
    int draftSaves() const { return rpcCount(kRdyDraftRpc); }
    // Returns an empty object while no draft was sent, so a comparison fails normally instead of
    // calling last() on an empty list.
    QJsonObject lastDraft() const { return calls.value(kRdyDraftRpc).isEmpty() ? QJsonObject() : calls.value(kRdyDraftRpc).last(); }
    // Counts what the storage accepted. Together with uploadAttempts() it tells refused uploads
    // apart: eight refused attempts leave this at 0.
    int storedObjects()
    {
        int count = 0;
        for (auto it = m_backend.objects().cbegin(); it != m_backend.objects().cend(); ++it)
            count += it.key().startsWith(QStringLiteral("exporter-consignment-documents/")) ? 1 : 0;
        return count;
    }
    // Counts every POST to the bucket, refused ones included, so it shows how often the screen
    // tried.
    int uploadAttempts() const
    {
        int count = 0;
        for (const FakeRequest &r : m_backend.requestsTo(kRdyBucket))
            count += r.method == "POST" ? 1 : 0;
        return count;
    }
    // Creates the file a scripted picker hands out. It has to exist before pick(), since the
    // screen starts uploading as soon as a file is chosen.
    QString rdyFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Refuses the next count requests to the bucket and lets later ones through. Arm it before the
    // action that uploads, with a count covering the immediate attempt and any repeat on
    // "Continue".
    void failUploads(int count)
    {
        m_backend.failNext(FakeReply::json(500, QJsonObject{{"statusCode", "500"}, {"error", "Internal"},
                                                            {"message", "storage offline"}}),
                           kRdyBucket, count);
    }
    // Goes through the attach control on the screen, so a file must have been scripted in the
    // picker first.
    void pick(ExportDocumentType type) { consignReadinessAttach(host.get(), type); }
    // A member and not a local, because the RPC handler that counts with it can still be called by
    // the closing screen's save in TearDown(), after the test body has ended.
    int answeredSaves = 0;

    // Finds the entry by its type, so tests need not know its position. A type that was not sent
    // gives an empty object, which contains no storage_path either.
    static QJsonObject documentOf(const QJsonObject &params, const char *type)
    {
        for (const QJsonValue &entry : params.value("p_documents").toArray())
            if (entry.toObject().value("document_type").toString() == QLatin1String(type))
                return entry.toObject();
        return {};
    }
};

} // namespace

// Typing into a field saves once per pause of 900 ms, on the fake timer.
TEST_F(ReadinessScreenTest, AutosaveSavesOncePerPause)
{
    struct Case
    {
        const char *name;
        QList<int> gapsBeforeKeys; // ms of fake time before each keystroke
        int pauseAfter;            // ms after the last keystroke
        int saves;
        const char *sentContainer; // the last save's container, exactly as typed
    };
    // Each key restarts the 900 ms. In the second row the keys span 3200 ms with no gap above 800,
    // so one save follows, 900 ms after the last key. In the last row the 1000 ms gap after the
    // first key saves " " and the final pause saves " AB", which makes two.
    const Case cases[] = {
        {"three keys then a second", {0, 0, 0}, 1000, 1, " AB"},
        {"keys 800 ms apart save once, after the last", {0, 800, 800, 800, 800}, 900, 1, " ABCD"},
        {"a pause of 899 ms saves nothing yet", {0, 0}, 899, 0, nullptr},
        {"two pauses save twice", {0, 1000, 0}, 1000, 2, " AB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the drafts recorded by the previous case, so that lastDraft() cannot return one of
        // them.
        calls.remove(kRdyDraftRpc);
        ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("draft"));
        pressNext(screen); // to the shipping step; its own save is done
        // Clearing the field from code starts the autosave as typing does. That save has to be
        // over before the baseline is taken, or it would be counted with the keystrokes.
        rdyState(screen).text(ExporterConsignmentReadinessScreenState::container)->setText(QString());
        settle();
        clock().advance(std::chrono::milliseconds(1000)); // the clearing's save
        waitForDraftSaves(screen);
        // Saves up to here belong to "Continue" and to the clearing, so the case compares the
        // difference.
        const int before = draftSaves();
        const QString keys = QStringLiteral(" ABCDEFG");
        for (int i = 0; i < c.gapsBeforeKeys.size(); ++i) {
            // The gap passes before its key is typed. A gap of 900 ms or more therefore fires the
            // timer for the earlier keys, and the wait lets that save finish before the next key.
            clock().advance(std::chrono::milliseconds(c.gapsBeforeKeys.at(i)));
            waitForDraftSaves(screen);
            typeInto(QStringLiteral("containerField"), keys.mid(i, 1));
        }
        clock().advance(std::chrono::milliseconds(c.pauseAfter));
        waitForDraftSaves(screen);
        EXPECT_EQ(draftSaves() - before, c.saves);
        // The 899 ms row has no expected text, because no save was sent that could be compared.
        if (c.sentContainer)
            EXPECT_EQ(lastDraft().value("p_container").toString(), QString::fromLatin1(c.sentContainer));
        // Closing with unsaved typing, as after 899 ms, may send one more save. Waiting for it
        // here keeps it out of the next case.
        host.reset();
        waitUntil([] { return ExporterConsignmentReadinessScreenState::runningDisposalSaves() == 0; });
        settle();
    }
}

// A timer that fires while a save runs saves nothing; what was typed meanwhile goes with
// the next save.
TEST_F(ReadinessScreenTest, AutosaveDuringARunningSaveIsDropped)
{
    ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("draft"));
    pressNext(screen);
    // Starts from an empty seal, so the texts sent later consist of the typed keys alone. This
    // save is finished before the slow handler goes in and is not counted by it.
    rdyState(screen).text(ExporterConsignmentReadinessScreenState::seal)->setText(QString());
    clock().advance(std::chrono::milliseconds(900));
    waitForDraftSaves(screen);
    int &held = answeredSaves;
    m_backend.onRpc(kRdyDraftRpc, [this](const QJsonObject &params) {
        calls[kRdyDraftRpc].append(params);
        FakeReply reply = FakeReply::json(200, QJsonObject{{"saved", true}});
        // The count goes up when the request arrives, while the reply follows 600 ms later. Moving
        // the fake clock takes no such time, so a full autosave pause fits inside the running
        // save.
        reply.delayMs = answeredSaves++ == 0 ? 600 : 0; // the first save is slow
        return reply;
    });
    typeInto(QStringLiteral("sealField"), QStringLiteral("SL"));
    clock().advance(std::chrono::milliseconds(900));
    // Waits for the request to arrive, not for its answer. If the save were already over, the rest
    // would no longer test an overlap.
    ASSERT_TRUE(waitUntil([&] { return held == 1; }));
    EXPECT_TRUE(rdyState(screen).isDraftSaveInFlight());
    typeInto(QStringLiteral("sealField"), QStringLiteral("-8"));
    clock().advance(std::chrono::milliseconds(900)); // fires while the first save runs
    waitForDraftSaves(screen);
    // Still one after the running save has ended: the timer that fired meanwhile was neither
    // queued nor made up for, and the draft on the backend lacks "-8".
    EXPECT_EQ(held, 1);
    EXPECT_EQ(lastDraft().value("p_seal").toString(), QStringLiteral("SL"));

    // One more key starts a new pause, and the save after it sends the field's whole text: "SL",
    // "-8" and "8" make "SL-88".
    typeInto(QStringLiteral("sealField"), QStringLiteral("8"));
    clock().advance(std::chrono::milliseconds(900));
    waitForDraftSaves(screen);
    EXPECT_EQ(held, 2);
    EXPECT_EQ(lastDraft().value("p_seal").toString(), QStringLiteral("SL-88"));
}

// The checks of each step, in order, on trimmed lengths.
TEST_F(ReadinessScreenTest, StepChecksNameTheFirstFailingField)
{
    ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("draft"));
    ExporterConsignmentReadinessScreenState &s = rdyState(screen);
    using F = ExporterConsignmentReadinessScreenState;
    struct Case
    {
        int step;
        F::Field field;
        const char *value;
        const char *message; // none: the step passes
    };
    // Lengths count after trimming: "  ABCD  " has 4 characters and fails, " ABCDE " has 5 and
    // passes. In the last row the references are long enough, so the check goes on to the files,
    // of which there are none; the attachments are checked after the references.
    const Case cases[] = {
        {1, F::container, "  ABCD  ", "Enter the container number."},
        {1, F::container, " ABCDE ", nullptr},
        {1, F::seal, "SL", "Enter the seal number."},
        {1, F::customs, "   ", "Enter the customs clearance reference."},
        {2, F::packingReference, "     ", "Enter the packing list reference."},
        {2, F::clearanceReference, "CC", "Enter the customs clearance document reference."},
        {2, F::invoiceReference, "INV-1", "Attach all four required export documents."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // The values stand in the order of the Field enumeration, since the loop uses the index as
        // the field. Each one passes its own check.
        const char *full[] = {"MSKU4827163", "SEAL-1", "Velmora", "Rotterdam", "KRA-1", "INV-1", "PL-1", "COO-1", "CCD-1"};
        // The fields are refilled for each row, so the one overwritten afterwards is the only one
        // that can fail.
        for (int f = 0; f < F::fieldCount; ++f)
            s.text(F::Field(f))->setText(QString::fromLatin1(full[f]));
        s.text(c.field)->setText(QString::fromLatin1(c.value));
        const std::optional<QString> message = s.validateStep(c.step);
        // A missing message and an expected pass both become an empty string, so one comparison
        // covers passing and failing rows.
        EXPECT_EQ(message.value_or(QString()), c.message ? QString::fromLatin1(c.message) : QString());
    }
    // The contract step has nothing to fill in and passes as it is.
    EXPECT_FALSE(s.validateStep(0).has_value());

    // The first failing check keeps the step and says why.
    pressNext(screen);
    s.text(F::container)->setText(QStringLiteral("ABCD "));
    // "ABCD " has 4 characters once trimmed, so the screen stays on the shipping step and shows
    // the text that validateStep() returned.
    pressNext(screen);
    EXPECT_EQ(s.currentStep(), 1);
    EXPECT_EQ(snackText(), QStringLiteral("Enter the container number."));
}

// Four pending files are uploaded by the submit; a refused submit keeps everything, the
// retry stores them again, and no draft is saved once the submit went through.
TEST_F(ReadinessScreenTest, SubmitUploadsFourFilesOnEveryTryAndSavesNoDraftAfterwards)
{
    ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("draft"));
    // Becomes null when the screen is destroyed, which is how the test notices that the accepted
    // submit closed it. The plain pointer must not be used after that.
    QPointer<ExporterConsignmentReadinessScreen> alive(screen);
    pressNext(screen);
    pressNext(screen); // the record's shipping fields pass
    ASSERT_EQ(rdyState(screen).currentStep(), 2);
    // The blanks around the invoice reference are there for the last check: the submit has to send
    // it trimmed.
    typeInto(QStringLiteral("commercial_invoiceField"), QStringLiteral(" INV-2026-0042 "));
    typeInto(QStringLiteral("packing_listField"), QStringLiteral("PL-2026-0042"));
    typeInto(QStringLiteral("certificate_of_originField"), QStringLiteral("COO-KE-2026-118"));
    typeInto(QStringLiteral("customs_clearanceField"), QStringLiteral("CCD-2026-0091"));

    // Storage is down while the files are picked and while "Continue" flushes them.
    failUploads(8);
    // The eight refusals armed above cover two rounds: one attempt for each of the four files as
    // it is picked, and one for each when "Continue" tries them again.
    for (const ExportDocumentType type : ExportDocumentTypes::kReadinessRequired) {
        const QString name = ExportDocumentTypes::text(type);
        ScriptedFilePicker::installed().scriptFile(rdyFile(name + QStringLiteral(".pdf"), name.toUtf8()));
        pick(type);
        const QString words = ExportDocumentTypes::label(type).toLower();
        // The message has to name this type, for example "Could not upload packing list: ", so
        // that one left over from the previous file cannot satisfy the wait.
        EXPECT_TRUE(waitUntil([&] { return snackText().startsWith(QStringLiteral("Could not upload ") + words + QStringLiteral(": ")); }))
            << snackText().toStdString();
        waitForDraftSaves(screen);
    }
    EXPECT_EQ(ScriptedFilePicker::installed().calls().first().extensions,
              QStringList({QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}));
    for (const ExportDocumentType type : ExportDocumentTypes::kReadinessRequired)
        EXPECT_TRUE(rdyState(screen).files().pending.contains(type)); // still pending, still attached
    pressNext(screen);
    // The step is passed although nothing is stored yet: a pending file counts as attached.
    ASSERT_EQ(rdyState(screen).currentStep(), 3);
    EXPECT_EQ(uploadAttempts(), 8);
    EXPECT_EQ(storedObjects(), 0);

    refuse(kRdyPrepareRpc, QStringLiteral("Pre-shipment inspection required"));
    pressNext(screen);
    // The submit uploads the files before it calls the RPC, so pressNext(), which waits for draft
    // saves, may return while it is still running.
    ASSERT_TRUE(waitUntil([&] { return !rdyState(screen).isSubmitting(); }));
    EXPECT_EQ(storedObjects(), 4);
    // The 8 refused attempts plus the 4 that the submit made with the storage back up.
    EXPECT_EQ(uploadAttempts(), 12);
    EXPECT_EQ(snackText(), QStringLiteral("Pre-shipment inspection required"));
    EXPECT_EQ(rdyState(screen).currentStep(), 3);
    // Taken before the retry, to compare the paths and digests of both tries below.
    const QJsonObject refused = calls.value(kRdyPrepareRpc).last();

    answer(kRdyPrepareRpc, QJsonObject{{"status", "ready_for_approval"}});
    // The baseline comes right before the accepted submit; a draft sent after that could overwrite
    // what was just handed over for approval.
    const int draftsBeforeSubmit = draftSaves();
    pressNext(screen);
    ASSERT_TRUE(waitUntil([&] { return !alive; }));
    // A save by the closing screen would be counted in runningDisposalSaves(). Waiting for it to
    // reach 0 makes sure such a save would already show in the count compared below.
    waitUntil([] { return ExporterConsignmentReadinessScreenState::runningDisposalSaves() == 0; });
    settle();
    EXPECT_EQ(uploadAttempts(), 16); // the retry stored the four files again
    // The four objects of the refused try are still there next to the four new ones; the retry
    // removes nothing.
    EXPECT_EQ(storedObjects(), 8);
    EXPECT_EQ(draftSaves(), draftsBeforeSubmit); // not even the closing screen's
    EXPECT_EQ(snackText(), QStringLiteral("Ready for manager review. Buyer approval is still required before shipping."));
    // One for the accepted submit; the refused one before it did not count.
    EXPECT_EQ(alertInvalidations(), 1);

    const QJsonObject sent = calls.value(kRdyPrepareRpc).last();
    const QJsonArray entries = sent.value("p_documents").toArray();
    ASSERT_EQ(entries.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QString type = ExportDocumentTypes::text(ExportDocumentTypes::kReadinessRequired.at(std::size_t(i)));
        const QJsonObject before = refused.value("p_documents").toArray().at(i).toObject();
        EXPECT_EQ(entries.at(i).toObject().value("document_type").toString(), type);
        EXPECT_EQ(entries.at(i).toObject().value("sha256").toString().size(), 64);
        // Equal digests with different paths show that the same files were stored again and that
        // the submit names the newer objects.
        EXPECT_EQ(entries.at(i).toObject().value("sha256"), before.value("sha256"));
        EXPECT_NE(entries.at(i).toObject().value("storage_path"), before.value("storage_path"));
    }
    EXPECT_EQ(entries.at(0).toObject().value("document_reference").toString(), QStringLiteral("INV-2026-0042"));
    EXPECT_EQ(sent.value("p_container").toString(), QStringLiteral("MSKU4827163"));
}

// A failed draft save is said on screen until a save goes through; leaving after one
// stays put once, with the reason, and goes on the second time.
TEST_F(ReadinessScreenTest, AFailedDraftSaveIsShown)
{
    ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("draft"));
    QPointer<ExporterConsignmentReadinessScreen> alive(screen);
    pressNext(screen);
    refuse(kRdyDraftRpc, QStringLiteral("Consignment is locked for review"));
    // Added to the record's "Velmora Line". The refused save must not lose it: the later save is
    // expected to send the whole text.
    typeInto(QStringLiteral("carrierField"), QStringLiteral(" Express"));
    clock().advance(std::chrono::milliseconds(900));
    waitForDraftSaves(screen);
    auto *error = named<QLabel>(QStringLiteral("draftSaveError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(QStringLiteral("Consignment is locked for review"))) << error->text().toStdString();

    // Going back tries to save once more, and the refusal is still in force. The first failed
    // attempt keeps the screen open and tells the person that going back again leaves without
    // saving.
    host->findChild<ExporterAppBar *>()->backButton()->click();
    waitForDraftSaves(screen);
    EXPECT_TRUE(alive);
    EXPECT_EQ(snackText(), QStringLiteral("The readiness draft could not be saved. Go back again to leave without saving."));

    answer(kRdyDraftRpc, QJsonObject{{"saved", true}});
    // Any further change starts a new autosave. Its success clears the message and sends the text
    // that was refused before together with the new character.
    typeInto(QStringLiteral("carrierField"), QStringLiteral("!"));
    clock().advance(std::chrono::milliseconds(900));
    waitForDraftSaves(screen);
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(lastDraft().value("p_carrier").toString(), QStringLiteral("Velmora Line Express!"));

    // With the last save accepted, one back request is enough. Escape stands in for the button
    // here.
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !alive; }));
}

// A replacement takes the type's place at once: if its upload fails the type stays
// attached through the pending file, and the draft no longer names the file stored
// before; the saved document with a short digest fills its reference only.
TEST_F(ReadinessScreenTest, AFailedReplacementStaysPendingInPlaceOfTheStoredFile)
{
    QJsonArray saved = rdyAllSavedDocuments();
    // A digest of 63 characters makes the certificate's entry incomplete: its reference is filled
    // in, but the type has no attachment.
    saved.replace(2, rdySavedDocument("certificate_of_origin", "COO-KE-2026-118", "origin.pdf", 63));
    QJsonObject savedShipping = rdyRecord("review_returned");
    // The record keeps SEAL-KE-8842, so finding 9001 in the field shows that saved progress goes
    // over the values the screen was opened with.
    savedShipping.insert("seal_number", "SEAL-KE-9001");
    setSavedProgress(savedShipping, saved);
    ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("review_returned"));
    ExporterConsignmentReadinessScreenState &s = rdyState(screen);
    EXPECT_EQ(s.text(ExporterConsignmentReadinessScreenState::seal)->text(), QStringLiteral("SEAL-KE-9001"));
    EXPECT_EQ(s.text(ExporterConsignmentReadinessScreenState::originReference)->text(), QStringLiteral("COO-KE-2026-118"));
    EXPECT_FALSE(s.hasDocumentAttachment(ExportDocumentType::certificateOfOrigin));
    EXPECT_TRUE(s.hasDocumentAttachment(ExportDocumentType::packingList));
    // Moves on to the documents. The record and the saved progress fill the shipping step, so
    // nothing needs to be typed.
    pressNext(screen);
    pressNext(screen);
    ASSERT_EQ(s.currentStep(), 2);

    failUploads(1);
    const QString replacement = rdyFile(QStringLiteral("packing-list-v2.pdf"), "second issue");
    ScriptedFilePicker::installed().scriptFile(replacement);
    pick(ExportDocumentType::packingList);
    // The upload is no draft save: wait for its answer on screen.
    EXPECT_TRUE(waitUntil([this] { return snackText().startsWith(QStringLiteral("Could not upload packing list: ")); }))
        << snackText().toStdString();
    // The storage's own wording stays in the log; the person reads the classification's.
    EXPECT_FALSE(snackText().contains(QStringLiteral("storage offline"))) << snackText().toStdString();
    // Checks what follows the first colon and blank, which is the reason without the part that
    // names the document.
    EXPECT_TRUE(UserErrorText::isReadableSentence(snackText().mid(snackText().indexOf(QStringLiteral(": ")) + 2)))
        << snackText().toStdString();
    waitForDraftSaves(screen);
    QWidget *field = named(QStringLiteral("packing_listFieldBox"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Ui::find<QLabel>(field, QStringLiteral("attachedFileName"))->text(), QStringLiteral("packing-list-v2.pdf"));
    EXPECT_TRUE(s.hasDocumentAttachment(ExportDocumentType::packingList));
    // The type is still attached through its pending file alone. The stored file was given up when
    // the replacement was picked, not when its upload succeeds.
    EXPECT_FALSE(s.files().registered.contains(ExportDocumentType::packingList));
    EXPECT_EQ(VisualChecks::clippedTexts(host.get()), QStringList());
    // The failure notice is on screen at this moment, and it must not hide the two buttons the
    // person needs to go on.
    EXPECT_EQ(VisualChecks::noticesCovering(host.get(), {named(QStringLiteral("readinessNextButton")),
                                                         named(QStringLiteral("readinessBackButton"))}),
              QStringList());
    saveSnapshot(host.get(), QStringLiteral("readiness_documents_replacing_1200"));

    // The next draft carries the packing list's reference alone: its new file is not up yet.
    typeInto(QStringLiteral("packing_listField"), QStringLiteral("-B"));
    clock().advance(std::chrono::milliseconds(900));
    waitForDraftSaves(screen);
    const QJsonObject packing = documentOf(lastDraft(), "packing_list");
    // With the upload failed there is no stored file to name, so the entry is sent without a path.
    // Naming the old file would tie the new reference to a document that was replaced.
    EXPECT_FALSE(packing.contains("storage_path"));
    EXPECT_EQ(packing.value("document_reference").toString(), QStringLiteral("PL-2026-0042-B"));
    const QJsonObject origin = documentOf(lastDraft(), "certificate_of_origin");
    // The incomplete certificate is treated the same way: its reference is sent again, but the
    // path that came with the short digest is not.
    EXPECT_FALSE(origin.contains("storage_path"));
    EXPECT_EQ(origin.value("document_reference").toString(), QStringLiteral("COO-KE-2026-118"));

    // A later upload that works replaces it.
    ScriptedFilePicker::installed().scriptFile(replacement);
    pick(ExportDocumentType::packingList);
    waitForDraftSaves(screen);
    // The pending entry goes when the upload has succeeded. The draft naming the new file is saved
    // after that, hence the second wait for saves.
    ASSERT_TRUE(waitUntil([&] { return !s.files().pending.contains(ExportDocumentType::packingList); }));
    waitForDraftSaves(screen);
    EXPECT_EQ(documentOf(lastDraft(), "packing_list").value("original_filename").toString(), QStringLiteral("packing-list-v2.pdf"));
}

// What each status shows: the returned banner over the steps, "Edit contract" for a draft
// only, one banner and no action bar past review.
TEST_F(ReadinessScreenTest, StatusDecidesBetweenStepsAndOneBanner)
{
    struct Case
    {
        const char *status;
        const char *banner;
        bool steps;
        bool editContract;
    };
    // Two statuses can be edited and show the steps; the other three replace them with a banner. A
    // contract edit is offered for a draft but not for a returned review, and "ready_for_approval"
    // and "shipped" share one banner.
    const Case cases[] = {
        {"draft", nullptr, true, true},
        {"review_returned", "returnedBanner", true, false},
        {"ready_for_approval", "completedBanner", false, false},
        {"approved_for_dispatch", "approvedBanner", false, false},
        {"shipped", "completedBanner", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        openReadiness(rdyRecord(c.status));
        for (const char *banner : {"returnedBanner", "completedBanner", "approvedBanner"}) {
            QWidget *shown = named(QString::fromLatin1(banner));
            // Looks at all three banners for each status, so an extra one fails as well as a
            // missing one. A banner that was not built and one that is hidden both count as not
            // shown.
            EXPECT_EQ(shown && shown->isVisible(), c.banner && QLatin1String(banner) == QLatin1String(c.banner)) << banner;
        }
        QWidget *bar = host->findChild<QWidget *>(QStringLiteral("readinessActionBar"));
        ASSERT_NE(bar, nullptr);
        // The action bar exists for each status and is hidden without steps, while the indicator
        // and the edit button are expected not to be found. That is why the bar is checked by
        // visibility and the other two by presence.
        EXPECT_EQ(bar->isVisible(), c.steps);
        EXPECT_EQ(named(QStringLiteral("readinessStepIndicator")) != nullptr, c.steps);
        EXPECT_EQ(named(QStringLiteral("editContractButton")) != nullptr, c.editContract);
        host.reset();
        waitUntil([] { return ExporterConsignmentReadinessScreenState::runningDisposalSaves() == 0; });
        settle();
    }
    openReadiness(rdyRecord("review_returned"));
    // The banner's text is the manager_review_reason of the record.
    EXPECT_EQ(Ui::find<QLabel>(named(QStringLiteral("returnedBanner")), QStringLiteral("bannerText"))->text(),
              QStringLiteral("Seal number does not match the packing list."));
}

// The contract panel's texts and the display name of a stored file.
TEST(ReadinessViewsTest, ContractPanelChipAndFileNames)
{
    QJsonObject record = rdyRecord("review_returned");
    // Removed to see how a missing quantity reads: the row stays and shows a dash before the unit.
    record.remove("contracted_quantity_kg");
    ContractReviewPanel panel(record.toVariantMap());
    QStringList rows;
    for (QWidget *row : panel.findChildren<QWidget *>(QStringLiteral("readinessReviewRow")))
        rows.append(row->property("label").toString() + QLatin1Char('=') + row->property("value").toString());
    // The order of the rows counts too. Numbers are given fixed decimals, so 2 reads 2.0% and 4.5
    // reads 4.50, and the empty disagreement terms produce no row.
    EXPECT_EQ(rows, QStringList({QStringLiteral("Grade=AA"), QStringLiteral("Contracted quantity=\u2014 kg"),
                                 QStringLiteral("Permitted variance=2.0%"), QStringLiteral("Unit price=4.50 USD"),
                                 QStringLiteral("Delivery date=Mar 5, 2026"), QStringLiteral("Payment deadline=Apr 30, 2026"),
                                 QStringLiteral("Taxes / deductions=Export levy 1% deducted at source")}));
    // The chip is a green pill; a status other than the two named ones reads with blanks.
    auto *chip = panel.findChild<QLabel *>(QStringLiteral("contractStatusChip"));
    EXPECT_EQ(chip->text(), QStringLiteral("review returned"));
    EXPECT_EQ(chip->property("tone").toString(), QStringLiteral("green"));

    // Unlike the quantity, a missing variance removes its whole row.
    record.remove("permitted_weight_variance_percent");
    ContractReviewPanel without(record.toVariantMap());
    for (QWidget *row : without.findChildren<QWidget *>(QStringLiteral("readinessReviewRow")))
        EXPECT_NE(row->property("label").toString(), QStringLiteral("Permitted variance"));

    // An empty status reads "Draft" and ready_for_approval has a short name. Other statuses, known
    // or not, have their underscores turned into blanks.
    EXPECT_EQ(ContractStatusChip::labelOf(QString()), QStringLiteral("Draft"));
    EXPECT_EQ(ContractStatusChip::labelOf(QStringLiteral("ready_for_approval")), QStringLiteral("Ready"));
    EXPECT_EQ(ContractStatusChip::labelOf(QStringLiteral("approved_for_dispatch")), QStringLiteral("approved for dispatch"));
    EXPECT_EQ(ContractStatusChip::labelOf(QStringLiteral("on_customs_hold")), QStringLiteral("on customs hold"));
    // Without an original name the last part of the storage path is used. An empty name with no
    // path to fall back on gives no name at all.
    EXPECT_EQ(DocumentsStep::existingFilename({{QStringLiteral("storage_path"), QStringLiteral("c-1/x/scan.pdf")}}),
              std::optional<QString>(QStringLiteral("scan.pdf")));
    EXPECT_EQ(DocumentsStep::existingFilename({{QStringLiteral("original_filename"), QString()}}), std::nullopt);

    // The step is counted from 0, so 2 is the third node: the two before it are done and the one
    // after it is upcoming.
    ReadinessStepIndicator indicator(2);
    QStringList nodes;
    for (QWidget *node : indicator.findChildren<QWidget *>(QStringLiteral("readinessStepNode")))
        nodes.append(node->property("state").toString());
    EXPECT_EQ(nodes, QStringList({QStringLiteral("done"), QStringLiteral("done"), QStringLiteral("current"),
                                  QStringLiteral("upcoming")}));
    QList<bool> connectors;
    for (QWidget *connector : indicator.findChildren<QWidget *>(QStringLiteral("readinessStepConnector")))
        connectors.append(connector->property("active").toBool());
    // Four nodes have three connectors between them. A connector is active when it leads out of a
    // finished step, so the one after the current step is not.
    EXPECT_EQ(connectors, QList<bool>({true, true, false}));
}

// The page opens for the id its route gives, and for the list's id and row.
TEST_F(ReadinessScreenTest, PageOpensForTheRouteAndTheListValues)
{
    // The registry is shared by the whole process, so it is emptied first and again at the end,
    // leaving no pages behind for other tests.
    PageRegistry::clear();
    PageCatalogue::registerConsignmentPages();
    // The route spells the key consignment_id, whereas the list passes consignmentId together with
    // its row. The page has to accept both. There is no parent, so the unique_ptr owns the widget.
    std::unique_ptr<QWidget> byRoute(PageRegistry::build(QStringLiteral("ExporterConsignmentReadinessScreen"),
                                                         {{QStringLiteral("consignment_id"), QStringLiteral("c-9")}}, nullptr));
    auto *routed = qobject_cast<ExporterConsignmentReadinessScreen *>(byRoute.get());
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->screenState().consignmentId(), QStringLiteral("c-9"));
    // A route brings an id and no row, so there is no consignment to show right after building.
    // Opened from the list, the status is known at once.
    EXPECT_FALSE(routed->screenState().consignment().has_value());
    std::unique_ptr<QWidget> byList(PageRegistry::build(
        QStringLiteral("ExporterConsignmentReadinessScreen"),
        {{QStringLiteral("consignmentId"), QStringLiteral("c-1")}, {QStringLiteral("consignment"), QVariantMap{{"status", "shipped"}}}},
        nullptr));
    auto *listed = qobject_cast<ExporterConsignmentReadinessScreen *>(byList.get());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->screenState().consignmentId(), QStringLiteral("c-1"));
    EXPECT_EQ(listed->screenState().status(), QStringLiteral("shipped"));
    byRoute.reset();
    byList.reset();
    PageRegistry::clear();
}

// Every step at a phone and a desktop width, with nothing cut off.
TEST_F(ReadinessScreenTest, SnapshotsOfEveryStep)
{
    // With the four documents saved and the record's shipping fields filled, each step passes its
    // checks, so the loop can walk through by pressing "Continue".
    setSavedProgress(QJsonObject(), rdyAllSavedDocuments());
    for (const int width : {390, 1200}) {
        SCOPED_TRACE(width);
        // The returned status is used, which also puts its banner above the steps. The narrow
        // window is made taller, 1000 instead of 900.
        ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("review_returned"), width, width < 800 ? 1000 : 900);
        const char *names[] = {"contract", "shipping", "documents", "confirm"};
        for (int step = 0; step < 4; ++step) {
            // Stops the test if a step did not advance, since the snapshots after it would carry
            // the wrong names.
            ASSERT_EQ(rdyState(screen).currentStep(), step);
            QTest::qWait(300); // the indicator's 220 ms move to the new step
            settle();
            EXPECT_EQ(VisualChecks::clippedTexts(host.get()).join(QLatin1Char('\n')).toStdString(), std::string()) << names[step];
            saveSnapshot(host.get(), QStringLiteral("readiness_%1_%2").arg(QLatin1String(names[step])).arg(width));
            // Not pressed on the last step, where the same button would submit and close the
            // screen.
            if (step < 3)
                pressNext(screen);
        }
        host.reset();
        waitUntil([] { return ExporterConsignmentReadinessScreenState::runningDisposalSaves() == 0; });
        settle();
    }
}

// A contract edit that was saved starts the flow over without the references and files,
// until the reloaded saved progress brings back what the backend holds; a cancelled one
// changes nothing.
TEST_F(ReadinessScreenTest, ASavedContractEditStartsOverAndReloads)
{
    PageRegistry::clear();
    PageRegistry::add(QStringLiteral("ExporterDraftConsignmentScreen"), [](const QVariantMap &values, QWidget *parent) {
        auto *editor = new QWidget(parent);
        editor->setObjectName(QStringLiteral("stubDraftEditor"));
        editor->setProperty("opened", values.value(QStringLiteral("consignmentId")));
        return editor;
    });
    setSavedProgress(QJsonObject(), rdyAllSavedDocuments());
    // Both rows have the id c-1 and differ in status, so the status shown afterwards tells which
    // one was taken. The 300 ms delay leaves time to see the emptied fields before the reload
    // fills them again.
    m_backend.onRpc(QStringLiteral("list_exporter_consignments"), [](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, QJsonArray{rdyRecord("review_returned"), rdyRecord("draft")});
        reply.delayMs = 300;
        return reply;
    });
    ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("draft"));
    ExporterConsignmentReadinessScreenState &s = rdyState(screen);
    using F = ExporterConsignmentReadinessScreenState;
    // The fields must be filled at the start, or the cancelled edit below could not show that it
    // left them alone.
    ASSERT_EQ(s.text(F::invoiceReference)->text(), QStringLiteral("INV-2026-0042"));
    auto editorOnTop = [this] {
        QWidget *top = navigator->currentWidget();
        return top && top->objectName() == QLatin1String("stubDraftEditor");
    };

    // The cancelled edit goes first, while the progress is still in place. The saved edit follows
    // and clears it, so the order cannot be swapped without changing the checks.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        named<QPushButton>(QStringLiteral("editContractButton"))->click();
        ASSERT_TRUE(waitUntil(editorOnTop));
        EXPECT_EQ(navigator->currentWidget()->property("opened").toString(), QStringLiteral("c-1"));
        navigator->popWithResult(saved);
        settle();
        // One line covers both rounds: after a cancel the reference is still there, after a saved
        // edit it is empty. The attachment on the next line works the other way round.
        EXPECT_EQ(s.text(F::invoiceReference)->text().isEmpty(), saved);
        EXPECT_EQ(s.hasDocumentAttachment(ExportDocumentType::customsClearance), !saved);
        EXPECT_EQ(s.currentStep(), 0);
    }
    // The list gives the first row with the screen's id; then the saved progress.
    ASSERT_TRUE(waitUntil([&] { return !s.text(F::invoiceReference)->text().isEmpty(); }));
    EXPECT_TRUE(s.hasDocumentAttachment(ExportDocumentType::customsClearance));
    // The screen was opened with a draft, so this status can only have come from the first of the
    // two rows.
    EXPECT_EQ(s.status(), QStringLiteral("review_returned"));
    PageRegistry::clear();
}

// While a submit runs the buttons are off, "Submit readiness" reads "Saving readiness..."
// and a back request does nothing; the screen closes when the backend accepted it.
TEST_F(ReadinessScreenTest, BackDuringASubmitDoesNothing)
{
    setSavedProgress(QJsonObject(), rdyAllSavedDocuments());
    // The 400 ms delay keeps the submit running while the checks below are made; with an immediate
    // answer the screen could close before them.
    m_backend.onRpc(kRdyPrepareRpc, [](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, QJsonObject{{"status", "ready_for_approval"}});
        reply.delayMs = 400;
        return reply;
    });
    ExporterConsignmentReadinessScreen *screen = openReadiness(rdyRecord("draft"));
    QPointer<ExporterConsignmentReadinessScreen> alive(screen);
    for (int step = 0; step < 3; ++step)
        pressNext(screen);
    ASSERT_EQ(rdyState(screen).currentStep(), 3);
    auto *next = named<QPushButton>(QStringLiteral("readinessNextButton"));
    EXPECT_EQ(next->text(), QStringLiteral("Submit readiness"));
    // Its check leads the caption, as on the other confirming buttons (Continue's arrow follows).
    EXPECT_EQ(next->layoutDirection(), Qt::LeftToRight);
    // Clicked directly, because pressNext() also waits for draft saves, which could let the submit
    // get further than this test wants.
    next->click();
    settle();
    // The remaining checks make sense only while the submit is running, so the test stops here if
    // it is not.
    ASSERT_TRUE(rdyState(screen).isSubmitting());
    EXPECT_EQ(next->text(), QStringLiteral("Saving readiness..."));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(named<QPushButton>(QStringLiteral("readinessBackButton"))->isEnabled());
    // Tries both ways of going back, the key and the app bar's button, since the disabled button
    // at the bottom would not stop either.
    QTest::keyClick(screen, Qt::Key_Escape);
    host->findChild<ExporterAppBar *>()->backButton()->click();
    settle();
    EXPECT_TRUE(alive);
    EXPECT_EQ(rdyState(screen).currentStep(), 3);
    // The ignored back requests must not disturb the submit either: it still completes, and its
    // success is what closes the screen.
    ASSERT_TRUE(waitUntil([&] { return !alive; }));
}
