// The exporter registration wizard on its backend draft: steps, the draft it keeps in
// step with the screen, the compliance documents and the submission.
#include "exporter/exporter_fixture.h"
#include "services/app_state.h"

#include "screens/exporter/exporter_application_tracking_screen.h"
#include "screens/exporter/exporter_registration_screen.h"
#include "support/scripted_file_picker.h"
#include "support/visual_checks.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

using Step = ExporterRegistrationScreen::Step;

// Builds one row in the shape the draft document list answers with. The file name has a default
// because most rows are told apart by type and scan status alone.
QJsonObject documentRow(const char *type, const char *scan, const char *file = "scan.pdf")
{
    return QJsonObject{{"document_type", type}, {"scan_status", scan}, {"file_name", file}};
}

// Starts each test as a new exporter: draft status, no stored draft and no earlier application. A
// test that needs another starting point replaces those answers before it shows the screen,
// because the screen loads them on opening.
class RegistrationTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        setExporterStatus("draft");
        // A null draft together with an empty application list leaves the form nothing to be
        // filled from.
        answer(QStringLiteral("get_current_exporter_registration_draft"), QJsonValue());
        answer(QStringLiteral("list_current_exporter_applications"), QJsonArray());
        // Each save is recorded before it is answered, so tests can count the saves and read what
        // was sent. The id is fixed because the tracking reference is checked against it later.
        m_backend.onRpc(QStringLiteral("create_or_update_exporter_application_draft"), [this](const QJsonObject &params) {
            calls[QStringLiteral("create_or_update_exporter_application_draft")].append(params);
            return FakeReply::json(200, QJsonObject{{"draft_id", "3f2a9c1e-77aa-4c1e-9d2b-0a1b2c3d4e5f"}});
        });
        // The handler reads the documents member when the call arrives, not when it is registered.
        // A test can therefore change the list between two uploads without registering a new
        // answer.
        m_backend.onRpc(QStringLiteral("list_exporter_registration_draft_documents"), [this](const QJsonObject &params) {
            calls[QStringLiteral("list_exporter_registration_draft_documents")].append(params);
            return FakeReply::json(200, documents);
        });
    }
    // Shows the wizard and waits until its first load is over, so answers and documents must be in
    // place before the call. The wait uses EXPECT because ASSERT cannot be used in a function that
    // returns a value; after a timeout the screen is still returned.
    ExporterRegistrationScreen *open(int width = 1050)
    {
        auto *screen = showScreen<ExporterRegistrationScreen>(width, 900);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    // Searches the whole tree under the host, hidden widgets included, and gives null when nothing
    // matches. This lets a test read the capacity field while the organisation step is showing.
    template <typename T>
    T *field(const QString &name) const
    {
        return host->findChild<T *>(name);
    }
    // Enters text by key events, as a user would, instead of setting it on the widget. The name is
    // tried as a single-line field first and then as a multi-line one, so callers need not know
    // which kind a field is.
    void type(const QString &name, const QString &text)
    {
        if (auto *line = named<QLineEdit>(name)) {
            // Selecting first makes the typed text replace the old. Without it, typing 150000
            // after 0 would leave both in the field.
            line->selectAll();
            QTest::keyClicks(line, text);
            return;
        }
        auto *plain = named<QPlainTextEdit>(name);
        // ASSERT leaves only this helper; the calling test records the failure and carries on.
        ASSERT_NE(plain, nullptr) << name.toStdString();
        plain->selectAll();
        QTest::keyClicks(plain, text);
    }
    // Fills the organisation fields that a new form leaves empty. The country code is not among
    // them because it starts as KE.
    void fillOrganisation()
    {
        type(QStringLiteral("legalNameField"), QStringLiteral("Highland Coffee Exporters Ltd"));
        type(QStringLiteral("jurisdictionField"), QStringLiteral("AFA Coffee Directorate"));
        type(QStringLiteral("registeredAddressField"), QStringLiteral("Kenyatta Avenue, Nairobi"));
    }
    // Expects the depot step to be showing. Capacity is in kilograms and is a parameter so that a
    // test can pass an invalid value while the other fields stay complete.
    void fillDepot(const QString &capacity = QStringLiteral("150000"))
    {
        type(QStringLiteral("depotNameField"), QStringLiteral("Nairobi Central Depot"));
        type(QStringLiteral("depotCodeField"), QStringLiteral("NBO-01"));
        type(QStringLiteral("depotAddressField"), QStringLiteral("Plot 7, Industrial Area"));
        type(QStringLiteral("capacityField"), capacity);
    }
    // Presses the main button and waits for the work it starts to finish. It does not check that
    // the step changed, since a refused press also ends here; callers check the step or the snack
    // message themselves.
    void primary(ExporterRegistrationScreen *screen)
    {
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("registrationPrimaryButton")));
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        settle();
    }
    // One clean row for each of the four required documents, which is what lets the wizard pass
    // from documents to the audit.
    QJsonArray allClean() const
    {
        return QJsonArray{documentRow("coffee_buyer_licence", "clean"), documentRow("certificate_of_incorporation", "clean"),
                          documentRow("cr12", "clean"), documentRow("kra_tax_compliance", "clean", "kra.pdf")};
    }
    // Writes 128 filler bytes under the given name, so only the name and extension resemble a real
    // document. The file is closed when the local QFile goes out of scope, so the bytes are on
    // disk before the path is used.
    QString makeFile(const QString &name)
    {
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(128, 'p'));
        return path;
    }

    // The list the backend serves for the draft, empty at first. Change it before the action that
    // makes the screen read it again.
    QJsonArray documents;
};

// Walks all four steps in one run, meeting a refusal on each before passing it. The call counts
// build up along the way, so the order of the blocks matters.
TEST_F(RegistrationTest, ANewExporterWalksTheStepsAndSubmits)
{
    auto *screen = open();
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("countryCodeField"))->text(), QStringLiteral("KE"));
    EXPECT_EQ(named(QStringLiteral("existingProfileNotice")), nullptr);
    EXPECT_EQ(named<ExporterAppBar>(QStringLiteral("exporterAppBar"))->subtitle(),
              QStringLiteral("Step 1 of 4 \u2022 Legal Organisation"));
    saveSnapshot(host.get(), QStringLiteral("exporter_registration_organisation"));
    primary(screen);
    // The prefilled country code alone does not satisfy the first step.
    EXPECT_EQ(snackText(), QStringLiteral("Complete all required fields before continuing."));
    EXPECT_EQ(screen->step(), Step::organisation);
    fillOrganisation();
    primary(screen);
    ASSERT_EQ(screen->step(), Step::depot);
    // Zero is the edge of the valid range. The other depot fields are complete, so only the
    // capacity can cause the refusal.
    fillDepot(QStringLiteral("0"));
    primary(screen);
    EXPECT_EQ(snackText(), QStringLiteral("Enter a valid storage capacity above zero."));
    EXPECT_FALSE(named(QStringLiteral("warehouseCapacityPreview")));
    type(QStringLiteral("capacityField"), QStringLiteral("150000"));
    settle();
    EXPECT_EQ(snackText(), QString()) << "the capacity warning goes once the capacity is valid";
    // The preview divides kilograms by 1000: 150000 kg gives 150.0 metric tons.
    EXPECT_EQ(labelText(QStringLiteral("warehouseCapacityPreview")),
              QStringLiteral("Calculated Storage: 150.0 Metric Tons (150000.0 kg)"));
    saveSnapshot(host.get(), QStringLiteral("exporter_registration_depot"));
    // While the draft is saved the button reads "Processing..." beside a small spinner.
    auto *button = named<QPushButton>(QStringLiteral("registrationPrimaryButton"));
    // Clicked directly because primary() would wait until the save is over, and the busy state
    // could no longer be seen.
    button->click();
    ASSERT_TRUE(screen->isBusy());
    EXPECT_EQ(button->text(), QStringLiteral("Processing..."));
    EXPECT_FALSE(button->isEnabled());
    QWidget *spinner = button->findChild<QWidget *>(QStringLiteral("registrationPrimarySpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    settle();
    EXPECT_FALSE(spinner->isVisible());
    ASSERT_EQ(screen->step(), Step::documents);
    // One save in total: leaving the organisation step sent nothing, and leaving the depot step
    // sent the draft.
    ASSERT_EQ(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).size(), 1);
    EXPECT_EQ(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).first().value("p_capacity").toDouble(), 150000);
    EXPECT_EQ(screen->draftId(), QStringLiteral("3f2a9c1e-77aa-4c1e-9d2b-0a1b2c3d4e5f"));
    EXPECT_EQ(calls.value(QStringLiteral("list_exporter_registration_draft_documents")).size(), 1);

    // Documents: three clean and a failed scan keep the step.
    documents = QJsonArray{documentRow("coffee_buyer_licence", "clean"), documentRow("certificate_of_incorporation", "clean"),
                           documentRow("cr12", "clean")};
    // This row brings the list to four but does not count as uploaded, which is why the title
    // below reads 3 of 4.
    QJsonObject failed = documentRow("kra_tax_compliance", "failed", "kra-blurred.jpg");
    failed.insert("scan_note", "Image too blurred to read");
    documents.append(failed);
    // The staging answer carries no row. The rows the screen shows come from the document list,
    // which was changed above before the upload starts.
    answer(QStringLiteral("stage_exporter_compliance_document"), QJsonObject{{"ok", true}});
    ScriptedFilePicker::installed().scriptFile(makeFile(QStringLiteral("KRA cert.jpg")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("documentUploadButton")));
    ASSERT_TRUE(waitUntil([&] { return screen->stagedDocuments().size() == 4; }));
    settle();
    EXPECT_EQ(ScriptedFilePicker::installed().calls().first().extensions, (QStringList{"pdf", "png", "jpg", "jpeg"}));
    // The picked file is called "KRA cert.jpg"; its space is sent as an underscore.
    EXPECT_EQ(calls.value(QStringLiteral("stage_exporter_compliance_document")).first().value("p_file_name").toString(),
              QStringLiteral("KRA_cert.jpg"));
    EXPECT_EQ(labelText(QStringLiteral("documentReadinessTitle")), QStringLiteral("3 of 4 Documents Uploaded"));
    EXPECT_EQ(labelText(QStringLiteral("documentCardScanNote")), QStringLiteral("Image too blurred to read"));
    saveSnapshot(host.get(), QStringLiteral("exporter_registration_documents"));
    primary(screen);
    EXPECT_EQ(snackText(), QStringLiteral("Upload and verify all required statutory documents before continuing."));
    EXPECT_EQ(screen->step(), Step::documents);

    documents = allClean();
    ScriptedFilePicker::installed().scriptFile(makeFile(QStringLiteral("kra.pdf")));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("documentReplaceButton")));
    // Waiting for four rows would not do here, since there were already four before the
    // replacement. The title changes only once the clean list has been read.
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && labelText(QStringLiteral("documentReadinessTitle"))
                                                           == QStringLiteral("All Statutory Licences Verified"); }));
    primary(screen);
    ASSERT_EQ(screen->step(), Step::audit);
    settle();
    EXPECT_EQ(snackText(), QString()) << "no document warning beside a passed pre-check";
    EXPECT_EQ(labelText(QStringLiteral("auditBannerTitle")), QStringLiteral("EUDR & AFA Traceability Pre-check Passed"));
    EXPECT_FALSE(screen->declarationConfirmed()) << "the declaration starts unticked";
    saveSnapshot(host.get(), QStringLiteral("exporter_registration_audit"));

    // Answered before the unticked attempt, so that a submission sent too early would show up
    // among the recorded calls. The false value goes with the "Verification in Progress" headline
    // checked below.
    answer(QStringLiteral("finalize_exporter_application_draft"), QJsonObject{{"existing_profile_updated", false}});
    primary(screen);
    EXPECT_EQ(snackText(), QStringLiteral("Please confirm the legal declaration before submitting."));
    EXPECT_TRUE(calls.value(QStringLiteral("finalize_exporter_application_draft")).isEmpty());
    named<QCheckBox>(QStringLiteral("declarationCheckBox"))->click();
    settle();
    EXPECT_EQ(snackText(), QString()) << "ticking the declaration meets the warning's condition";
    primary(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->isSubmitted(); }));
    settle();
    // Nothing changed since the draft was saved: nothing is sent again.
    EXPECT_EQ(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).size(), 1);
    EXPECT_EQ(calls.value(QStringLiteral("finalize_exporter_application_draft")).first().value("p_draft_id").toString(),
              QStringLiteral("3f2a9c1e-77aa-4c1e-9d2b-0a1b2c3d4e5f"));
    auto *tracking = named<ExporterApplicationTrackingScreen>(QStringLiteral("exporterApplicationTrackingScreen"));
    ASSERT_NE(tracking, nullptr);
    // The reference is EXP- followed by the first eight characters of the draft id in capitals:
    // 3f2a9c1e becomes 3F2A9C1E.
    EXPECT_EQ(tracking->reference(), QStringLiteral("EXP-3F2A9C1E"));
    EXPECT_EQ(labelText(QStringLiteral("trackingHeadline")), QStringLiteral("Verification in Progress"));
    EXPECT_EQ(snackText(), QString()) << "the declaration warning does not outlive the submission";
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    saveSnapshot(host.get(), QStringLiteral("exporter_registration_tracking"));
}

// Opens on a complete stored draft and follows when it is saved again: not while it matches the
// screen, once after the depot code changes, and once more when the legal name changes before
// submission.
TEST_F(RegistrationTest, EditsAfterTheDraftWasSavedAreSentAgain)
{
    answer(QStringLiteral("get_current_exporter_registration_draft"),
           QJsonObject{{"draft_id", "d-open"}, {"country_code", "KE"}, {"regulatory_jurisdiction_code", "AFA"},
                       {"legal_name", "Highland Coffee Exporters Ltd"}, {"registered_address", "Kenyatta Avenue"},
                       {"warehouse_name", "Nairobi Depot"}, {"warehouse_code", "NBO-01"},
                       {"warehouse_address", "Plot 7, Industrial Area"}, {"declared_storage_capacity_kg", 150000.0}});
    // Set before opening because a stored draft has its documents read during the first load.
    documents = allClean();
    auto *screen = open();
    EXPECT_EQ(screen->draftId(), QStringLiteral("d-open"));
    // The stored 150000.0 is shown without a decimal part.
    EXPECT_EQ(field<QLineEdit>(QStringLiteral("capacityField"))->text(), QStringLiteral("150000"));
    EXPECT_EQ(screen->stagedDocuments().size(), 4);
    // Two presses lead from organisation through depot to documents, with nothing edited on the
    // way.
    primary(screen);
    primary(screen);
    ASSERT_EQ(screen->step(), Step::documents);
    EXPECT_TRUE(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).isEmpty())
        << "an open draft that matches the screen is not sent again";

    // Back to the depot: the code changes; leaving the depot step sends the draft again.
    screen->goToStep(Step::depot);
    settle();
    type(QStringLiteral("depotCodeField"), QStringLiteral("NBO-02"));
    primary(screen);
    ASSERT_EQ(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).size(), 1);
    EXPECT_EQ(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).first().value("p_warehouse_code").toString(),
              QStringLiteral("NBO-02"));
    primary(screen);
    ASSERT_EQ(screen->step(), Step::audit);
    // The audit shows the name as typed; the submission carries it too.
    screen->goToStep(Step::organisation);
    settle();
    type(QStringLiteral("legalNameField"), QStringLiteral("Highland Coffee Exporters PLC"));
    // Jumping straight to the audit bypasses the main button on the steps between, so the changed
    // name still has to reach the backend by the time the submission completes.
    screen->goToStep(Step::audit);
    settle();
    named<QCheckBox>(QStringLiteral("declarationCheckBox"))->click();
    answer(QStringLiteral("finalize_exporter_application_draft"), QJsonObject{{"existing_profile_updated", true}});
    primary(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->isSubmitted(); }));
    const QList<QJsonObject> drafts = calls.value(QStringLiteral("create_or_update_exporter_application_draft"));
    // The first save carried the new depot code and the second the new legal name. The last one
    // holds both, since a save sends the whole form and not just the changed field.
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts.last().value("p_legal_name").toString(), QStringLiteral("Highland Coffee Exporters PLC"));
    EXPECT_EQ(drafts.last().value("p_warehouse_code").toString(), QStringLiteral("NBO-02"));
    settle();
    // The headline differs from the new exporter's because the submission answered that an
    // existing profile was updated.
    EXPECT_EQ(labelText(QStringLiteral("trackingHeadline")), QStringLiteral("Documents Submitted for Review"));
}

// Reaches the audit with one of the four documents and checks that the submission is held back on
// the screen, before the backend is called.
TEST_F(RegistrationTest, AnIncompleteAuditRefusesTheSubmission)
{
    answer(QStringLiteral("get_current_exporter_registration_draft"),
           QJsonObject{{"draft_id", "d-open"}, {"legal_name", "Highland Coffee Exporters Ltd"},
                       {"regulatory_jurisdiction_code", "AFA"}, {"registered_address", "Kenyatta Avenue"},
                       {"warehouse_name", "Nairobi Depot"}, {"warehouse_code", "NBO-01"},
                       {"warehouse_address", "Plot 7, Industrial Area"}, {"declared_storage_capacity_kg", 1500.5}});
    documents = QJsonArray{documentRow("cr12", "clean")};
    auto *screen = open();
    // A fractional capacity keeps its decimals, unlike the whole number in the test above.
    EXPECT_EQ(field<QLineEdit>(QStringLiteral("capacityField"))->text(), QStringLiteral("1500.5"));
    // The step indicator goes back without checks; the audit is reached directly here.
    screen->goToStep(Step::audit);
    settle();
    EXPECT_EQ(labelText(QStringLiteral("auditBannerTitle")), QStringLiteral("EUDR & AFA Traceability Pre-check Incomplete"));
    EXPECT_EQ(labelText(QStringLiteral("auditBannerText")),
              QStringLiteral("Upload and verify all required statutory documents before continuing."));
    // Ticked so that the missing declaration cannot be the reason for the refusal.
    named<QCheckBox>(QStringLiteral("declarationCheckBox"))->click();
    // A submission would succeed if it were sent, so the empty call list below shows that the
    // screen itself stopped it.
    answer(QStringLiteral("finalize_exporter_application_draft"), QJsonObject{});
    primary(screen);
    EXPECT_EQ(snackText(), QStringLiteral("Upload and verify all required statutory documents before continuing."));
    EXPECT_TRUE(calls.value(QStringLiteral("finalize_exporter_application_draft")).isEmpty());
    EXPECT_FALSE(screen->isSubmitted());
}

// Types into the form while the stored draft is still on its way, then checks field by field what
// the late answer may fill.
TEST_F(RegistrationTest, ALateSnapshotLeavesTypedFieldsAlone)
{
    m_backend.onRpc(QStringLiteral("get_current_exporter_registration_draft"), [](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, QJsonObject{{"draft_id", "d-late"}, {"legal_name", "Old Name Ltd"},
                                                           {"regulatory_jurisdiction_code", "AFA"},
                                                           {"registered_address", "Old Road"}});
        // Holds the answer back for 400 ms, which leaves time to type before it arrives.
        reply.delayMs = 400;
        return reply;
    });
    // Shown directly because open() would wait for the load to finish.
    auto *screen = showScreen<ExporterRegistrationScreen>(1050, 900);
    EXPECT_TRUE(screen->isLoading());
    type(QStringLiteral("legalNameField"), QStringLiteral("New Name Ltd"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    EXPECT_EQ(field<QLineEdit>(QStringLiteral("legalNameField"))->text(), QStringLiteral("New Name Ltd"));
    // The untouched field takes the stored value while the typed one is kept, so the choice is
    // made per field. The draft id is taken over as well.
    EXPECT_EQ(field<QLineEdit>(QStringLiteral("jurisdictionField"))->text(), QStringLiteral("AFA"));
    EXPECT_EQ(screen->draftId(), QStringLiteral("d-late"));
}

// With no stored draft, the form is filled from the earlier application and a draft is created
// from it without a press of the button.
TEST_F(RegistrationTest, AnExistingApplicationFillsTheFormAndCreatesADraftSilently)
{
    setExporterStatus("approved");
    answer(QStringLiteral("list_current_exporter_applications"),
           QJsonArray{QJsonObject{{"legal_name", "Highland Coffee Exporters Ltd"}, {"regulatory_jurisdiction_code", "AFA"},
                                  {"registered_address", "Kenyatta Avenue"}, {"warehouse_name", "Nairobi Depot"},
                                  {"warehouse_code", "NBO-01"}, {"warehouse_address", "Plot 7, Industrial Area"},
                                  {"declared_storage_capacity_kg", 150000}}});
    // The refusal makes silence testable: a failed save that the user did not ask for must not
    // raise a message.
    refuse(QStringLiteral("create_or_update_exporter_application_draft"), QStringLiteral("Draft service down"), 500);
    auto *screen = open();
    EXPECT_TRUE(screen->existingProfile());
    EXPECT_FALSE(screen->draftId());
    EXPECT_NE(named(QStringLiteral("existingProfileNotice")), nullptr);
    EXPECT_EQ(snackText(), QString()) << "the silent draft creation shows nothing";
    // The refused attempt is recorded too, and it was not repeated while the screen opened.
    EXPECT_EQ(calls.value(QStringLiteral("create_or_update_exporter_application_draft")).size(), 1);
}

TEST_F(RegistrationTest, OfflineDraftSaveFailsWithTheLabelAndTheBackArrowLeaves)
{
    auto *screen = open();
    fillOrganisation();
    primary(screen);
    fillDepot();
    // Switched off only after the organisation step is passed, so the save on leaving the depot
    // step is what meets the missing connection.
    state->isOnline = false;
    primary(screen);
    EXPECT_EQ(snackText(), QStringLiteral("Exporter registration draft requires an online connection."));
    EXPECT_EQ(screen->step(), Step::depot);
    // The app bar's arrow steps back, and on the first step leaves the screen.
    auto *arrow = named<QToolButton>(QStringLiteral("registrationAppBarBack"));
    ASSERT_NE(arrow, nullptr);
    arrow->click();
    settle();
    EXPECT_EQ(screen->step(), Step::organisation);
}

TEST_F(RegistrationTest, TheBackArrowOnTheFirstStepPopsTheWizard)
{
    // A plain page below the wizard gives the navigator something to return to when the wizard is
    // popped.
    auto *root = new QWidget;
    Navigator *nav = hostInNavigator(root, 1050, 900);
    // The page factory captures this raw pointer and the screen is built on the state it points
    // to, so the fixture's state must outlive the page.
    AppState *s = state.get();
    nav->pushPage(QStringLiteral("/exporter/register"), [s](QWidget *parent) { return new ExporterRegistrationScreen(*s, parent); });
    settle();
    // Root page plus wizard. Asserted first so that a count of 1 at the end proves the arrow
    // removed the wizard.
    ASSERT_EQ(nav->count(), 2);
    auto *arrow = named<QToolButton>(QStringLiteral("registrationAppBarBack"));
    ASSERT_NE(arrow, nullptr);
    arrow->click();
    settle();
    EXPECT_EQ(nav->count(), 1);
}

} // namespace
