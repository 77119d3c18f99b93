// The processor registration presenter (load step, documents step, renewal) and the loss
// report screen, on the fake backend.
#include "processing_fixture.h"

#include "screens/processing/processing_loss_report_screen.h"
#include "screens/processing/processor_registration_presenter.h"
#include "widgets/app_snack_bar.h"
#include "widgets/processing/header_pill.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Drives the presenter without its screen: the test creates the input widgets, binds them and
// calls the presenter's tasks directly. The host widget owns the inputs and is also where notices
// are looked up.
class ProcessorRegistrationTest : public ProcessingFixture
{
protected:
    void SetUp() override
    {
        ProcessingFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        // Walks over the addresses of the single-line fields, so each assignment fills the member
        // itself. The host is the parent and deletes the inputs, and a QPointer turns null when
        // its widget is gone.
        for (QPointer<QLineEdit> *field : {&fields.legalName, &fields.regulatoryJurisdictionCode, &fields.declaredCapacityKg,
                                           &fields.licenceNumber})
            *field = new QLineEdit(host.get());
        fields.premisesAddress = new QPlainTextEdit(host.get());
        host->show();
        presenter = std::make_unique<ProcessorRegistrationPresenter>(*state, host.get(), false);
        // The fields must be filled before this call, since the presenter can only work with the
        // widgets it is handed here.
        presenter->bindFields(fields);
    }
    void TearDown() override
    {
        // The presenter was given both the host and the state, so it goes before either of them.
        presenter.reset();
        host.reset();
        ProcessingFixture::TearDown();
    }
    // Takes complete rows, for tests that need more than the id and status that answerStatus
    // provides.
    void answerApplications(const QJsonArray &rows)
    {
        m_backend.onRpc(QStringLiteral("list_current_facility_processor_applications"),
                        [rows](const QJsonObject &) { return FakeReply::json(200, rows); });
    }
    // Returns the text of the first visible notice, or an empty text if there is none. Hidden ones
    // are skipped because they may still be children of the host.
    QString shownNotice() const
    {
        for (ToastWidget *toast : host->findChildren<ToastWidget *>(QStringLiteral("appSnackBar")))
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }

    std::unique_ptr<QWidget> host;
    ProcessorRegistrationPresenter::Fields fields;
    std::unique_ptr<ProcessorRegistrationPresenter> presenter;
};

TEST_F(ProcessorRegistrationTest, LoadFillsOnlyEmptyFieldsFromTheFirstRowAndMovesToDocuments)
{
    fields.legalName->setText(QStringLiteral("Typed Name Ltd"));
    // Set to a value that is neither the result nor the second row's country. Unlike typed text it
    // is not protected: the load replaces it with KE.
    presenter->setCountryCode(QStringLiteral("UG"));
    answerApplications(QJsonArray{
        QJsonObject{{"processor_application_id", "APP-1"}, {"status", "draft"}, {"legal_name", "Backend Name"},
                    {"premises_address", "Plot 4, Othaya"}, {"declared_capacity_kg", 12000},
                    {"licence_number", "CL-22"}},
        QJsonObject{{"processor_application_id", "APP-0"}, {"legal_name", "Older"}, {"country_code", "TZ"}}});
    runTask(presenter->load());
    EXPECT_EQ(presenter->applications().size(), 2);
    EXPECT_EQ(fields.legalName->text(), QStringLiteral("Typed Name Ltd"));
    EXPECT_EQ(fields.premisesAddress->toPlainText(), QStringLiteral("Plot 4, Othaya"));
    // The JSON number appears as plain digits, with no decimals or group separators.
    EXPECT_EQ(fields.declaredCapacityKg->text(), QStringLiteral("12000"));
    // The row has no such key, so the field stays empty and shows no placeholder text.
    EXPECT_EQ(fields.regulatoryJurisdictionCode->text(), QString());
    EXPECT_EQ(fields.licenceNumber->text(), QStringLiteral("CL-22"));
    EXPECT_EQ(presenter->countryCode(), QStringLiteral("KE")); // the first row has none
    EXPECT_EQ(presenter->step(), 1);

    // No application: the list empties, the fields and step stay.
    presenter->setStep(0);
    answerApplications(QJsonArray());
    runTask(presenter->load());
    EXPECT_TRUE(presenter->applications().isEmpty());
    EXPECT_EQ(presenter->step(), 0);
    EXPECT_EQ(fields.licenceNumber->text(), QStringLiteral("CL-22"));

    // A failing load changes nothing.
    failRpc("list_current_facility_processor_applications");
    // The failure stays inside the presenter: the task ends normally, as nothing here would catch
    // an exception.
    runTask(presenter->load());
    EXPECT_EQ(presenter->step(), 0);
}

// Two statuses are enough to tell the layouts apart: an approved application can start a renewal
// and its documents are simply closed, while one under review has no renewal button and finishes
// the onboarding.
TEST_F(ProcessorRegistrationTest, DocumentsStepButtonsFollowTheStatus)
{
    struct Case {
        const char *status;
        bool renewal;
        const char *close;
    };
    for (const Case &c : {Case{"approved", true, "Close Documents"}, Case{"under_review", false, "Finish Onboarding"}}) {
        SCOPED_TRACE(c.status);
        const QVariantMap app{{"processor_application_id", "APP-1"}, {"status", c.status}};
        // The test owns the returned widget, and its buttons are deleted with it at the end of
        // each pass.
        std::unique_ptr<QWidget> step(presenter->buildDocumentsStep(app, true, nullptr));
        // findChild gives null for a missing button, so comparing its presence with the flag
        // checks both that it appears and that it is left out.
        EXPECT_EQ(step->findChild<QPushButton *>(QStringLiteral("processorStartRenewal")) != nullptr, c.renewal);
        auto *close = step->findChild<QPushButton *>(QStringLiteral("processorCloseDocuments"));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QLatin1String(c.close));
    }
    // Without an application the step still returns a widget, which explains what to do first.
    std::unique_ptr<QWidget> none(presenter->buildDocumentsStep(std::nullopt, true, nullptr));
    auto *text = none->findChild<QLabel *>(QStringLiteral("processorDocumentsNoApplication"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Please complete Step 1 to submit facility details first."));
}

TEST_F(ProcessorRegistrationTest, RenewalShowsItsOutcomeAndClearsBusy)
{
    m_backend.onRpc(QStringLiteral("start_processor_renewal"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "renewal_pending"}}); });
    // Registered before the renewal starts, because the status shown afterwards is read from the
    // applications and not from the renewal reply.
    answerStatus(QStringLiteral("renewal_pending"));
    runTask(presenter->startRenewal());
    EXPECT_FALSE(presenter->isBusy());
    EXPECT_EQ(shownNotice(), QStringLiteral("Renewal started. Update your documents and await central review."));
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("renewal_pending"));

    // The second run takes the failing path. Its error text becomes the notice, and busy has to be
    // cleared here as well or the presenter would stay locked.
    state->isOnline = false;
    runTask(presenter->startRenewal());
    EXPECT_FALSE(presenter->isBusy());
    EXPECT_EQ(shownNotice(),
              QStringLiteral("Processor approval renewal requires a verified, online collection-hub operator."));
}

// Holds the window as a member so that teardown can destroy it, and the screen inside it, before
// the state the screen was built on.
class LossReportScreenTest : public ProcessingFixture
{
protected:
    void TearDown() override
    {
        window.reset();
        ProcessingFixture::TearDown();
    }
    std::unique_ptr<QWidget> window;
};

// The inputs are 1000 and 3000 kg and the losses 100 and 900 kg, so the weighted figure is 1000 /
// 4000 = 25.0%. A plain mean of the two rates, 10% and 30%, would give 20.0%, so the label tells
// the methods apart.
TEST_F(LossReportScreenTest, HeaderFiguresAreWeightedAndAFailureIsShown)
{
    answerList("list_processing_loss_summaries",
               QJsonArray{QJsonObject{{"lot_code", "WM-LOT-0001"}, {"processing_input_weight_kg", 1000},
                                      {"drying_output_weight_kg", 940}, {"drying_loss_kg", 60},
                                      {"final_sorting_loss_kg", 40}, {"total_loss_kg", 100}},
                          QJsonObject{{"lot_code", "WM-LOT-0002"}, {"processing_input_weight_kg", "3000"},
                                      {"drying_output_weight_kg", 2300}, {"drying_loss_kg", 700},
                                      {"final_sorting_loss_kg", 200}, {"total_loss_kg", 900}}});
    window = std::make_unique<QWidget>();
    window->resize(1280, 860);
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new ProcessingLossReportScreen(*state, window.get());
    column->addWidget(screen);
    window->show();
    // Declared outside the wait because the lambda fills it and the checks after the wait use it.
    HeaderPill *variance = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on each poll, since the pill may not exist yet or may have been
            // replaced when the data arrived.
            variance = screen->findChild<HeaderPill *>(QStringLiteral("lossVariancePill"));
            // The pill can be visible before the rows are in, so the wait goes on while it shows a
            // zero figure.
            return variance && variance->isVisible() && !variance->label().startsWith(QLatin1String("0 "))
                && variance->label() != QStringLiteral("0.0% Avg Variance");
        },
        5000));
    EXPECT_EQ(variance->label(), QStringLiteral("25.0% Avg Variance"));
    // The losses add up to 1000 kg, shown as 1.00 metric tons.
    EXPECT_EQ(screen->findChild<HeaderPill *>(QStringLiteral("lossTotalPill"))->label(), QStringLiteral("1.00 MT Total Loss"));
    EXPECT_EQ(screen->findChild<HeaderPill *>(QStringLiteral("lossRunsPill"))->label(), QStringLiteral("2 Audited Runs"));
    // Lets the event loop run briefly so that pending layout and painting can happen before the
    // picture is taken.
    QTest::qWait(20);
    saveSnapshot(window.get(), QStringLiteral("processing_loss_report_1280"));

    state->isOnline = false;
    // The screen already shows figures at this point, so this also covers an error that replaces a
    // loaded report.
    screen->reload();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Hidden error labels are passed over, and the first visible one decides the result of
            // this poll.
            for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("errorStateMessage")))
                if (l->isVisible())
                    return l->text() == QStringLiteral("Processing loss report requires a verified, online collection-hub operator.");
            return false;
        },
        5000));
}

} // namespace
