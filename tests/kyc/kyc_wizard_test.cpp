/*
 * Drives the KYC onboarding screen by clicking and typing into its visible widgets, and checks the
 * outcome in the widgets and notices, in the farmer state shared with the screen, and in the fake
 * backend. The fixture installs a queued document source and a cooperative search handler, then
 * registers the routes; open() puts the dashboard below the wizard, and a finished submission is
 * expected to land there. Tests prepare the state before open() and change it later only in ways
 * that tell the screen. Saves, redraws and dialogs finish on later turns of the event loop, so
 * many checks wait for a condition first.
 */
#include "kyc_fixture.h"

#include "models/kyc/kyc_plot_list_model.h"
#include <QtWidgets/QAbstractItemView>

#include "navigation/navigator.h"
#include "screens/kyc/kyc_document_source.h"
#include "screens/kyc/kyc_onboarding_screen.h"
#include "screens/kyc/kyc_review_builders.h"
#include "support/fake_clock.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"

#include <QtTest/QTest>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Declared here because tests use it before its definition, which sits in a second unnamed
// namespace block further down. Both blocks are the same namespace within one source file, so the
// two declarations match.
QStringList kycFaultsOf(QWidget *window);

// Hands out the files a test queued, as if the farmer picked them.
class QueuedDocumentSource final : public KycDocumentSource
{
public:
    // Both ways of getting a file draw from the same queue, so the button a test presses decides
    // which method the screen calls, not which file it receives.
    std::optional<QString> pickExistingFile(QWidget *) override { return take(); }
    std::optional<QString> capturePhoto(QWidget *) override { return take(); }
    // Used first in, first out; a test appends a path before it triggers the pick.
    QStringList paths;

private:
    // An empty queue yields no value, not an empty path, and the check also guards takeFirst(),
    // which needs a non-empty list.
    std::optional<QString> take()
    {
        if (paths.isEmpty())
            return std::nullopt;
        return paths.takeFirst();
    }
};

// Builds one row in the form the search handler returns. The facility name and county later show
// up in the combo as "Othaya Farmers (Nyeri)", while the two ids end up in the state when that
// entry is chosen.
QJsonObject cooperative(const char *org, const char *facilityId, const char *name, const char *county)
{
    QJsonObject row;
    row.insert(QStringLiteral("organization_id"), QString::fromUtf8(org));
    row.insert(QStringLiteral("facility_id"), QString::fromUtf8(facilityId));
    row.insert(QStringLiteral("facility_name"), QString::fromUtf8(name));
    row.insert(QStringLiteral("county"), QString::fromUtf8(county));
    return row;
}

class KycWizardTest : public KycFixture
{
protected:
    // The base set-up runs first, because the steps below work on its backend and state.
    void SetUp() override
    {
        KycFixture::SetUp();
        // The installed pointer refers to a member of this fixture, so it must be taken out again
        // before the fixture is destroyed; TearDown does that.
        KycDocumentSource::install(&source);
        m_backend.onRpc(QStringLiteral("list_verified_cooperatives"), [this](const QJsonObject &params) {
            countyFilters.append(params.contains(QStringLiteral("p_county")) ? params.value(QStringLiteral("p_county")).toString()
                                                                             : QStringLiteral("<none>"));
            QJsonArray rows;
            for (const QJsonValue &v : cooperatives) {
                const QString county = params.value(QStringLiteral("p_county")).toString();
                // A missing or empty county lets each row through; otherwise the match is exact
                // and case-sensitive. With "Nyeri" only Othaya Farmers is left, with no filter
                // both rows are returned.
                if (county.isEmpty() || v.toObject().value(QStringLiteral("county")).toString() == county)
                    rows.append(v);
            }
            return FakeReply::json(200, rows);
        });
        cooperatives = QJsonArray{cooperative("org-1", "fac-1", "Othaya Farmers", "Nyeri"),
                                  cooperative("org-2", "fac-2", "Kiambu Growers", "Kiambu")};
        PlotItem upper;
        upper.name = QStringLiteral("Upper Field");
        upper.area = 1.25;
        upper.tenureType = QStringLiteral("Freehold");
        PlotItem river;
        river.name = QStringLiteral("River Plot");
        river.area = 0.5;
        river.tenureType = QStringLiteral("Customary Title");
        state->plotList = {upper, river};

        navigator = new Navigator;
        navigator->resize(900, 1100);
        navigator->registerRoute(QStringLiteral("/dashboard"), [](const QVariant &, QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setObjectName(QStringLiteral("dashboardPage"));
            return page;
        });
        // The screen works on the fixture's own state object, which is why tests can compare its
        // fields after a click, or move the step themselves and see the screen follow.
        navigator->registerRoute(QStringLiteral("/kyc_onboarding"), [this](const QVariant &, QWidget *parent) {
            return new KycOnboardingScreen(*state, false, parent);
        });
        navigator->show();
    }
    // The navigator goes first, taking its screens along while the state and the document source
    // they use still exist. The base tear-down comes last for the same reason.
    void TearDown() override
    {
        delete navigator;
        KycDocumentSource::install(nullptr);
        KycFixture::TearDown();
    }

    // A screen that was not found keeps the wait's condition false, so the call takes the full
    // five seconds and then returns null. Callers that go on to use the result should assert it
    // first.
    KycOnboardingScreen *open()
    {
        navigator->pushNamed(QStringLiteral("/dashboard"));
        navigator->pushNamed(QStringLiteral("/kyc_onboarding"));
        auto *screen = navigator->findChild<KycOnboardingScreen *>();
        (void)QTest::qWaitFor([&] { return screen && screen->isVisible(); }, 5000);
        Ui::settle();
        return screen;
    }
    // Searches the whole window, dialogs parented to it included, and returns the first visible
    // match. Null means "absent or hidden", which is how tests check that something is not shown.
    // Look widgets up again after a redraw rather than keeping the pointer.
    template <typename T>
    T *child(const char *name) const
    {
        for (T *w : navigator->window()->findChildren<T *>(QLatin1String(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    void click(const char *name)
    {
        // A step drawn again when a backend reload lands shows its new widgets from the next
        // turn of the event loop; on a busy machine that turn may come after the last settle.
        (void)QTest::qWaitFor([&] { return child<QPushButton>(name) != nullptr; }, 2000);
        QPushButton *button = child<QPushButton>(name);
        // A failed assertion here leaves only click(), not the test that called it, so the test
        // runs on and its later checks fail as well.
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        Ui::settle();
    }
    // Gives an empty string when no notice is up, so a test can check for silence with isEmpty().
    QString notice() const
    {
        ToastWidget *toast = currentNotice(navigator->window());
        return toast ? toast->fullMessage() : QString();
    }
    // Picks a file for a document card; returns once the screen has answered the pick with a
    // notice of its own.
    void pickFor(const char *card, const QString &path, const char *source = "kycUploadFileButton")
    {
        // The path is queued before any click, since the screen asks the source for it as soon as
        // a source button is pressed. The parameter named source hides the member, hence the
        // explicit this.
        this->source.paths.append(path);
        click(card);
        EXPECT_TRUE(QTest::qWaitFor([this] { return child<QWidget>("kycDocumentSourceDialog") != nullptr; }, 2000));
        // Remembers the notice that is up before the pick. QPointer turns null if that toast is
        // deleted meanwhile, and comparing the text as well catches a toast that is kept and given
        // a new message.
        const QPointer<ToastWidget> before = currentNotice(navigator->window());
        const QString beforeText = notice();
        click(source);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            ToastWidget *now = currentNotice(navigator->window());
            return now && (now != before || now->fullMessage() != beforeText);
        }, 5000));
    }

    QueuedDocumentSource source;
    QJsonArray cooperatives;
    // One entry for each search call, in order, so its size tells how many requests were sent.
    QStringList countyFilters;
    Navigator *navigator = nullptr;
};

// One test covers steps 0 to 5, because each step starts from the state the one before it left.
// Several steps are first tried with something missing, to show that the main button refuses, and
// then completed.
TEST_F(KycWizardTest, WalksEveryStepToSubmission)
{
    KycOnboardingScreen *screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->isEditing());
    EXPECT_EQ(child<QLabel>("topBarTitle")->text(), QStringLiteral("KYC & Onboarding"));
    // The first step has nothing to go back to, so no back button may be visible.
    EXPECT_FALSE(child<QPushButton>("kycBackStepButton"));
    // The caption doubles "&" so it is drawn, not taken as a mnemonic.
    EXPECT_EQ(child<QPushButton>("kycMainButton")->text(), QStringLiteral("Save && Continue"));

    // Step 0: gender first, then the form.
    click("kycMainButton");
    EXPECT_EQ(notice(), QStringLiteral("Please select your gender."));
    // The gender check ends the attempt before the fields are looked at: with no gender chosen,
    // the empty name is not marked yet.
    EXPECT_FALSE(child<QLabel>("kycFullNameFieldError"));
    click("kycGenderChip_Female");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->gender == QLatin1String("Female"); }, 5000));
    // The chip shows its change of look as a short transition, then rests.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !child<QPushButton>("kycGenderChip_Female")->property("kvTransition").toBool(); }, 3000));
    EXPECT_TRUE(child<QPushButton>("kycGenderChip_Female")->property("selected").toBool());
    click("kycMainButton");
    ASSERT_TRUE(child<QLabel>("kycFullNameFieldError"));
    EXPECT_EQ(child<QLabel>("kycFullNameFieldError")->text(), QStringLiteral("Please enter your full name"));
    EXPECT_EQ(state->kycStep, 0);
    QTest::keyClicks(child<QLineEdit>("kycFullNameField"), QStringLiteral("Wanjiku Kamau"));
    QTest::keyClicks(child<QLineEdit>("kycNationalIdField"), QStringLiteral("34567890"));
    click("kycDobPickerButton");
    auto *calendar = child<QCalendarWidget>("datePickerCalendar");
    ASSERT_TRUE(calendar);
    // Sets the date on the calendar directly; nothing reaches the form until the OK button below
    // is clicked.
    calendar->setSelectedDate(QDate(2001, 7, 7));
    click("datePickerOk");
    // The picker hands its date back once its modal has closed, from the event loop.
    (void)QTest::qWaitFor([&] { return child<QLineEdit>("kycDobField")->text() == QLatin1String("07/07/2001"); }, 3000);
    EXPECT_EQ(child<QLineEdit>("kycDobField")->text(), QStringLiteral("07/07/2001"));
    saveSnapshot(navigator, QStringLiteral("kyc_step0_personal"));
    click("kycMainButton");
    EXPECT_EQ(state->kycStep, 1);
    // The two markers that changed (Personal done, Farm current) show it over 300 ms.
    EXPECT_TRUE(child<QWidget>("kycStepMarker_0")->property("kvTransition").toBool());
    EXPECT_TRUE(child<QWidget>("kycStepMarker_1")->property("kvTransition").toBool());
    EXPECT_FALSE(child<QWidget>("kycStepMarker_2")->property("kvTransition").toBool());
    // The bar is drawn again when the profile's backend save reloads the enrolments: a new
    // marker shows from the next turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QWidget *marker = child<QWidget>("kycStepMarker_1");
        return marker && !marker->property("kvTransition").toBool();
    }, 3000));
    EXPECT_EQ(state->fullName, QStringLiteral("Wanjiku Kamau"));
    EXPECT_EQ(state->dob, QStringLiteral("07/07/2001"));

    // Step 1: a county search, a cooperative and the farm selections.
    EXPECT_TRUE(QTest::qWaitFor([this] { return child<QComboBox>("kycCooperativeCombo") != nullptr; }, 3000));
    // Opening the step sends one search of its own, without a county.
    EXPECT_EQ(countyFilters, QStringList{QStringLiteral("<none>")});
    QTest::keyClicks(child<QLineEdit>("kycCountyField"), QStringLiteral("Nyeri"));
    // The search waits for a pause in typing, measured on the fake clock. At 349 ms there is still
    // just the first request; one more millisecond makes 350 and sends the second. The five
    // keystrokes of "Nyeri" thus cause one search, not five.
    clock().advance(std::chrono::milliseconds(349));
    EXPECT_EQ(countyFilters.size(), 1);
    clock().advance(std::chrono::milliseconds(1));
    // Both parts are needed: the request is recorded before its answer is drawn, so the combo may
    // still be missing when the count reaches 2.
    EXPECT_TRUE(QTest::qWaitFor([this] { return countyFilters.size() == 2 && child<QComboBox>("kycCooperativeCombo"); }, 3000));
    EXPECT_EQ(countyFilters.last(), QStringLiteral("Nyeri"));
    QComboBox *coops = child<QComboBox>("kycCooperativeCombo");
    ASSERT_TRUE(coops);
    ASSERT_EQ(coops->count(), 1);
    EXPECT_EQ(coops->itemText(0), QStringLiteral("Othaya Farmers (Nyeri)"));
    // The signal is emitted by hand because activated() stands for a choice made by a person;
    // setting the index from code would not send it.
    Q_EMIT coops->activated(0);
    QComboBox *source = child<QComboBox>("kycWaterSourceCombo");
    Q_EMIT source->activated(source->findText(QStringLiteral("Well")));
    // Looked up only after the source was chosen, as the options depend on it. "Well" leaves two,
    // with "Untreated" preselected, and that value reaches the state without being touched.
    QComboBox *quality = child<QComboBox>("kycWaterQualityCombo");
    EXPECT_EQ(quality->count(), 2);
    EXPECT_EQ(quality->currentText(), QStringLiteral("Untreated"));
    // The member number is still empty, so this attempt has to stop at the field error; the same
    // click succeeds once the number is typed.
    click("kycMainButton");
    EXPECT_EQ(child<QLabel>("kycCoopMemberNoFieldError")->text(), QStringLiteral("Please enter cooperative member number"));
    QTest::keyClicks(child<QLineEdit>("kycCoopMemberNoField"), QStringLiteral("MEM-9876"));
    saveSnapshot(navigator, QStringLiteral("kyc_step1_farm"));
    click("kycMainButton");
    ASSERT_EQ(state->kycStep, 2);
    EXPECT_EQ(state->county, QStringLiteral("Nyeri"));
    EXPECT_EQ(state->coopName, QStringLiteral("Othaya Farmers"));
    EXPECT_EQ(state->kycOrganizationId, QStringLiteral("org-1"));
    EXPECT_EQ(state->kycPrimaryFacilityId, QStringLiteral("fac-1"));
    EXPECT_EQ(state->waterSource, QStringLiteral("Well"));
    EXPECT_EQ(state->waterQuality, QStringLiteral("Untreated"));

    // Step 2: documents with their size limits.
    pickFor("kycDocCard_idFront", makeFile(QStringLiteral("front.png"), 1024));
    EXPECT_EQ(notice(), QStringLiteral("ID Front file selected successfully!"));
    // One document of three is not enough, and the message names the whole set, not just those
    // still missing.
    click("kycMainButton");
    EXPECT_EQ(notice(), QStringLiteral("Please upload ID Front, ID Back, and Title Deed documents."));
    // Goes through the camera button, and the screen answers with another wording: "document
    // saved" here, "file selected" for an upload.
    pickFor("kycDocCard_idBack", makeFile(QStringLiteral("back.jpg"), 1024), "kycTakePhotoButton");
    EXPECT_EQ(notice(), QStringLiteral("ID Back document saved successfully!"));
    // 6 * 1024 * 1024 bytes lies above the 5 MB limit, so the pick is refused and the deed path
    // stays empty. The 2 MB PDF that follows is accepted.
    pickFor("kycDocCard_deed", makeFile(QStringLiteral("deed_big.jpg"), 6 * 1024 * 1024));
    EXPECT_EQ(notice(), QStringLiteral("File size exceeds the 5MB limit for this file type."));
    EXPECT_TRUE(state->deedDocumentPath.isEmpty());
    pickFor("kycDocCard_deed", makeFile(QStringLiteral("deed.pdf"), 2 * 1024 * 1024));
    EXPECT_EQ(notice(), QStringLiteral("Deed file selected successfully!"));
    // The saves after each capture upload the files in the background.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return state->idFrontPath.startsWith(QLatin1String("http")) && state->idBackPath.startsWith(QLatin1String("http"))
            && state->deedDocumentPath.startsWith(QLatin1String("http"));
    }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QPushButton>("kycDocCard_deed")->property("captured").toBool(); }, 5000));
    saveSnapshot(navigator, QStringLiteral("kyc_step2_documents"));
    click("kycMainButton");
    ASSERT_EQ(state->kycStep, 3);

    // Step 3: the stored plots.
    EXPECT_EQ(child<QLabel>("kycPlotBanner")->text(), QStringLiteral("2 Plot(s) Mapped Successfully (1.75 Ha total)"));
    QAbstractItemModel *plots = child<QAbstractItemView>("kycPlotList")->model();
    ASSERT_EQ(plots->rowCount(), 2);
    EXPECT_EQ(plots->index(0, 0).data(KycPlotListModel::subtitleRole).toString(), QStringLiteral("1.25 Ha · Freehold"));
    EXPECT_TRUE(child<QLabel>("kycMappingUnavailableNote"));
    saveSnapshot(navigator, QStringLiteral("kyc_step3_map"));
    click("kycMainButton");
    ASSERT_EQ(state->kycStep, 4);

    // Step 4: both declarations and a commodity.
    child<QCheckBox>("kycDeforestationCheck")->click();
    // Waits until the first declaration is in the state, so that the refusal below is clearly due
    // to the second one alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->isDeforestationFree; }, 5000));
    click("kycMainButton");
    EXPECT_EQ(notice(), QStringLiteral("You must agree to the declarations to proceed."));
    EXPECT_EQ(state->kycStep, 4);
    child<QCheckBox>("kycLegalityCheck")->click();
    click("kycCommodityChip_Cocoa");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->primaryCommodity == QLatin1String("Cocoa"); }, 5000));
    saveSnapshot(navigator, QStringLiteral("kyc_step4_eudr"));
    click("kycMainButton");
    ASSERT_EQ(state->kycStep, 5);

    // Step 5: the review, then submission.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QPushButton>("kycMainButton")->text() == QLatin1String("Submit KYC"); }, 5000));
    QStringList statuses;
    // child() would give just the first chip, so the three are collected here, leaving out chips
    // that are not on show.
    for (QLabel *chip : navigator->findChildren<QLabel *>(QStringLiteral("kycDocumentStatus")))
        if (chip->isVisible())
            statuses.append(chip->property("status").toString());
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Uploaded"), QStringLiteral("Uploaded"), QStringLiteral("Uploaded")}));
    saveSnapshot(navigator, QStringLiteral("kyc_step5_review"));
    click("kycMainButton");
    EXPECT_TRUE(QTest::qWaitFor([this] { return navigator->currentRoute() == QLatin1String("/dashboard"); }, 15000));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/dashboard"));
    EXPECT_EQ(notice(), QStringLiteral("KYC Submitted! Satellite check queued."));
    EXPECT_EQ(state->kycStatus, QStringLiteral("Pending Audit"));
    // Submitting also sets the step back to 0, so the wizard does not stay parked on the review.
    EXPECT_EQ(state->kycStep, 0);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->kycStatus.value(), QStringLiteral("Pending Audit"));
    const QList<QJsonObject> &rows = m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows();
    // The walk saves the profile several times, and all those saves must end in one row that is
    // updated, not in a row for each save.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(QStringLiteral("gender")).toString(), QStringLiteral("Female"));
    EXPECT_EQ(rows.first().value(QStringLiteral("primary_commodity")).toString(), QStringLiteral("Cocoa"));
    EXPECT_EQ(rows.first().value(QStringLiteral("kyc_status")).toString(), QStringLiteral("Pending Audit"));
    // The backend has to receive the uploaded address, never the path of the file on this device.
    EXPECT_TRUE(rows.first().value(QStringLiteral("deed_document_url")).toString().startsWith(QStringLiteral("http")));
}

TEST_F(KycWizardTest, BackKeepsTypedTextAndTheReviewMarksLocalDocuments)
{
    // Being offline keeps the front scan set below from being uploaded, so its row can be seen in
    // the "Pending upload" state.
    state->isOnline = false;
    state->kycStep = 3;
    state->fullName = QStringLiteral("Old Name");
    KycOnboardingScreen *screen = open();
    ASSERT_TRUE(screen);
    click("kycBackStepButton");
    EXPECT_EQ(state->kycStep, 2);

    // Sets up the three outcomes a review row can show here: a local path is pending, a web
    // address is uploaded, and the back scan, left unset, is missing.
    state->idFrontPath = makeFile(QStringLiteral("front.jpg"));
    state->deedDocumentPath = QStringLiteral("https://h/storage/v1/object/public/kyc-documents/deed_x.pdf");
    // Uses the setter because the screen is already open and must redraw; assigning kycStep
    // directly, as above, is for the time before open().
    state->setKycStep(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigator->findChildren<QWidget *>(QStringLiteral("kycDocumentRow")).isEmpty(); }, 5000));
    ASSERT_EQ(state->kycStep, 5);
    QMap<QString, QString> byLabel;
    for (QWidget *row : navigator->findChildren<QWidget *>(QStringLiteral("kycDocumentRow")))
        if (!row->isHidden())
            byLabel.insert(row->property("label").toString(),
                           row->findChild<QLabel *>(QStringLiteral("kycDocumentStatus"))->property("status").toString());
    EXPECT_EQ(byLabel.value(QStringLiteral("National ID Front Scan")), QStringLiteral("Pending upload"));
    EXPECT_EQ(byLabel.value(QStringLiteral("National ID Back Scan")), QStringLiteral("Missing"));
    EXPECT_EQ(byLabel.value(QStringLiteral("Land Title Deed Scan")), QStringLiteral("Uploaded"));
    saveSnapshot(navigator, QStringLiteral("kyc_review_local_documents"));

    // Edit from the review goes back to the personal step with the stored values.
    click("kycReviewEditPersonal");
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->kycStep == 0; }, 5000));
    ASSERT_TRUE(child<QLineEdit>("kycFullNameField"));
    EXPECT_EQ(child<QLineEdit>("kycFullNameField")->text(), QStringLiteral("Old Name"));
}

TEST_F(KycWizardTest, NoPlotNoPassAndAStepOutsideTheRangeIsEmpty)
{
    state->plotList.clear();
    state->kycStep = 3;
    open();
    EXPECT_TRUE(child<QWidget>("kycNoPlotsPanel"));
    click("kycMainButton");
    EXPECT_EQ(notice(), QStringLiteral("Please map your farm plot boundary to proceed."));
    EXPECT_EQ(state->kycStep, 3);
    // 5 is the last step, so 6 is the first value past the end; the screen answers it with a
    // placeholder instead of failing.
    state->setKycStep(6);
    EXPECT_TRUE(child<QWidget>("kycEmptyStep"));
}

TEST_F(KycWizardTest, AVerifiedFarmerSeesTheProfileAndEditsOnlyAfterTheWarning)
{
    state->kycStatus = QStringLiteral("Verified");
    state->fullName = QStringLiteral("Wanjiku Kamau");
    // A step other than 0 makes the two answers distinguishable: cancelling must leave it at 4,
    // while proceeding must set it to 0.
    state->kycStep = 4;
    KycOnboardingScreen *screen = open();
    ASSERT_FALSE(screen->isEditing());
    EXPECT_EQ(child<QLabel>("topBarTitle")->text(), QStringLiteral("KYC Identity Profile"));
    EXPECT_TRUE(child<QWidget>("kycReadOnlyView"));
    const QStringList faults = kycFaultsOf(navigator->window());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    saveSnapshot(navigator, QStringLiteral("kyc_read_only_profile"));

    click("kycEditProfileButton");
    ASSERT_TRUE(child<QWidget>("kycEditPromptDialog"));
    // Its two buttons are its only ways to answer: no close cross beside the title.
    EXPECT_FALSE(child<QWidget>("modalCloseButton"));
    click("kycEditPromptCancel");
    // The dialog has to be gone before it is opened again below, or the next click could meet the
    // old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child<QWidget>("kycEditPromptDialog"); }, 5000));
    EXPECT_FALSE(screen->isEditing());
    EXPECT_EQ(state->kycStep, 4);

    // A second way into the same prompt; the first time it was opened with kycEditProfileButton.
    click("kycEditProfileAction");
    click("kycEditPromptProceed");
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->isEditing(); }, 5000));
    EXPECT_EQ(state->kycStep, 0);
    // Starting to edit does not by itself take the verified status away.
    EXPECT_EQ(state->kycStatus, QStringLiteral("Verified"));
}

// The header of a verified profile says "KYC VERIFIED" alone only while the profile on this
// device holds what the verification rests on; otherwise it names what is not held.
TEST_F(KycWizardTest, TheVerifiedHeaderNamesTheDetailsThisDeviceDoesNotHold)
{
    state->kycStatus = QStringLiteral("Verified");
    state->fullName = QStringLiteral("Wanjiku Kamau");
    state->gender = QStringLiteral("Female");
    open();
    // Name and gender are set, so the note below leaves them out and lists the five details still
    // empty, in a fixed order.
    EXPECT_EQ(child<QLabel>("kycProfileStatus")->text(), QStringLiteral("KYC VERIFIED \u00B7 PROFILE INCOMPLETE ON THIS DEVICE"));
    ASSERT_TRUE(child<QLabel>("kycProfileMissing"));
    EXPECT_EQ(child<QLabel>("kycProfileMissing")->text(),
              QStringLiteral("Not held on this device: National ID Number, Date of Birth, County, Deforestation-Free "
                             "Declaration, Local Legality Compliance. Edit the profile to add them."));
    // One narrow and one wide window; the short wait lets the layout settle at the new width
    // before the snapshot is taken.
    for (const int width : {420, 1100}) {
        navigator->resize(width, 1100);
        QTest::qWait(20);
        saveSnapshot(navigator, QStringLiteral("kyc_read_only_profile_incomplete_%1").arg(width));
    }

    // The same account once the device holds every detail: the reviewers' word alone.
    state->nationalId = QStringLiteral("28841234");
    state->dob = QStringLiteral("05/03/1990");
    state->county = QStringLiteral("Nyeri");
    state->isDeforestationFree = true;
    state->isLegalityCompliant = true;
    // Plain assignments do not tell the open screen anything, so one call after the last of them
    // makes it redraw with all five values.
    state->notifyListeners();
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QLabel>("kycProfileStatus")->text() == QLatin1String("KYC VERIFIED"); }, 5000));
    EXPECT_EQ(child<QLabel>("kycProfileStatus")->text(), QStringLiteral("KYC VERIFIED"));
    EXPECT_FALSE(child<QLabel>("kycProfileMissing"));
    EXPECT_TRUE(KycOnboardingScreen::missingVerifiedDetails(*state).isEmpty());
    for (const int width : {420, 1100}) {
        navigator->resize(width, 1100);
        QTest::qWait(20);
        saveSnapshot(navigator, QStringLiteral("kyc_read_only_profile_complete_%1").arg(width));
    }
}

TEST_F(KycWizardTest, ALowerCaseVerifiedWordOpensTheWizard)
{
    // The status is compared with its exact case: "verified" does not count as "Verified", so the
    // screen opens for editing and not as the read-only profile.
    state->kycStatus = QStringLiteral("verified");
    EXPECT_TRUE(open()->isEditing());
}

TEST(KycWizardRulesTest, WaterQualityFollowsTheSource)
{
    EXPECT_EQ(KycOnboardingScreen::waterQualityOptions(QStringLiteral("River")),
              (QStringList{QStringLiteral("Treated"), QStringLiteral("Untreated"), QStringLiteral("Filtered")}));
    EXPECT_EQ(KycOnboardingScreen::waterQualityOptions(QStringLiteral("Piped Water")),
              (QStringList{QStringLiteral("Treated"), QStringLiteral("Untreated")}));
    EXPECT_EQ(KycOnboardingScreen::waterQualityOptions(QStringLiteral("Spring")), QStringList{QStringLiteral("Untreated")});
    // Without a facility name the label uses legal_name, and a county of blanks counts as none, so
    // no brackets are added. A row with neither name falls back to the word "Cooperative".
    EXPECT_EQ(KycOnboardingScreen::cooperativeLabel({{QStringLiteral("legal_name"), QStringLiteral("Othaya Ltd")},
                                                     {QStringLiteral("county"), QStringLiteral("  ")}}),
              QStringLiteral("Othaya Ltd"));
    EXPECT_EQ(KycOnboardingScreen::cooperativeLabel({}), QStringLiteral("Cooperative"));
    // Day 5 and month 3 differ, so this pins the order day, month, year, which 07/07/2001 in the
    // long walk cannot show.
    EXPECT_EQ(KycOnboardingScreen::formatBirthDate(QDate(1990, 3, 5)), QStringLiteral("05/03/1990"));
}

} // namespace

// ---- What the wizard shows a person ----

namespace {

// Returns one line of text per fault, so an empty list means the page passed. The outcome of the
// wait is ignored: after three seconds the page is judged as it stands.
QStringList kycFaultsOf(QWidget *window)
{
    // Looked at once the transitions of changed markers and chips have ended.
    (void)QTest::qWaitFor([window] {
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->property("kvTransition").toBool())
                return false;
        return true;
    }, 3000);
    QStringList faults = VisualChecks::pageFaults(window);
    // The sidebar-style elision checks apply to sign-in pages; the wizard's review rows
    // cut long file names on purpose, so only clipping, not a deliberate ellipsis, counts.
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [](const QString &f) { return f.contains(QLatin1String("cut with an ellipsis")); }),
                 faults.end());
    return faults;
}

} // namespace

TEST_F(KycWizardTest, EveryStepLooksRightAndNoNoticeCoversTheFooter)
{
    // The record of unknown icon names is shared by the whole process, so it is emptied first; the
    // check after the loop then covers only icons asked for in this test.
    AppIcon::clearUnknownRequests();
    state->idFrontPath = makeFile(QStringLiteral("front.png"));
    state->idBackPath = QStringLiteral("https://h/storage/v1/object/public/kyc-documents/id_back_%2B254700000001_1.jpg");
    state->deedDocumentPath = makeFile(QStringLiteral("deed.pdf"));
    state->isOnline = false;
    open();
    for (int step = 0; step <= 5; ++step) {
        // Moves the step directly, past the checks of the main button, so steps with missing
        // answers can still be viewed in turn.
        state->setKycStep(step);
        Ui::settle();
        // A step with a missing answer warns; the warning sits above the footer.
        if (step == 0 || step == 4)
            click("kycMainButton");
        const QStringList faults = kycFaultsOf(navigator->window());
        EXPECT_TRUE(faults.isEmpty()) << "step " << step << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
        // The back button is not shown on step 0, so the second entry of this list is null there.
        const QStringList covered = VisualChecks::noticesCovering(
            navigator->window(), {child<QPushButton>("kycMainButton"), child<QPushButton>("kycBackStepButton")});
        EXPECT_TRUE(covered.isEmpty()) << "step " << step << ": " << covered.join(QLatin1Char('\n')).toStdString();
        if (step == 0) {
            EXPECT_EQ(notice(), QStringLiteral("Please select your gender."));
            // The warning goes once its condition is met.
            click("kycGenderChip_Female");
            EXPECT_TRUE(QTest::qWaitFor([&] { return notice().isEmpty(); }, 5000)) << notice().toStdString();
        }
    }
    EXPECT_TRUE(AppIcon::unknownRequests().isEmpty()) << AppIcon::unknownRequests().join(QLatin1Char(' ')).toStdString();

    // Stored names read decoded, and chips are as wide as their word.
    for (QLabel *chip : navigator->findChildren<QLabel *>(QStringLiteral("kycDocumentStatus")))
        if (chip->isVisible())
            EXPECT_LE(chip->width(), chip->sizeHint().width() + 2) << chip->text().toStdString();
    // The shown name is the last part of the address with its escapes decoded, so "%2B" reads as
    // "+".
    EXPECT_EQ(KycReview::displayName(state->idBackPath), QStringLiteral("id_back_+254700000001_1.jpg"));
}

TEST_F(KycWizardTest, AMessageOfOneStepDoesNotFollowToTheNext)
{
    state->gender = QStringLiteral("Female");
    state->kycStep = 2;
    open();
    click("kycMainButton");
    EXPECT_EQ(notice(), QStringLiteral("Please upload ID Front, ID Back, and Title Deed documents."));
    click("kycBackStepButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->kycStep == 1; }, 5000));
    // Checked as soon as the step is 1, with no further wait, so the notice must go with the
    // change of step and not merely run out later.
    EXPECT_TRUE(notice().isEmpty()) << notice().toStdString();
}

TEST_F(KycWizardTest, AnEmptyFieldShowsItsHintInTheHintColourAndAnErrorGoesWhenEdited)
{
    state->coopMemberNo.clear();
    state->kycStep = 1;
    open();
    auto *member = child<QLineEdit>("kycCoopMemberNoField");
    ASSERT_TRUE(member);
    ASSERT_TRUE(member->text().isEmpty());
    EXPECT_EQ(member->placeholderText(), QStringLiteral("e.g., MEM-9876"));
    EXPECT_TRUE(VisualChecks::hintsNotInHintColour(member).isEmpty());
    // Drawn, the darkest ink of the hint is no darker than the hint colour.
    const QImage image = member->grab().toImage();
    // Starts at white and takes the lowest grey value found, where 0 is black. Columns begin at 16
    // to leave out the left edge and stop at the middle, as the hint starts on the left. This
    // happens before the click below, while the field is not yet marked as an error.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 16; x < image.width() / 2; ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    // A margin of 12 grey levels below the hint colour allows for small drawing differences; typed
    // text would have to be clearly darker than that.
    EXPECT_GE(darkest, qGray(AppTheme::Color::hintText) - 12) << "the hint looks like typed text";

    click("kycMainButton");
    ASSERT_TRUE(child<QLabel>("kycCoopMemberNoFieldError"));
    // The same field object is used after the refused click: a failed check marks the field in
    // place and does not build the step anew.
    EXPECT_TRUE(member->property("kvError").toBool());
    QTest::keyClicks(member, QStringLiteral("MEM-1"));
    // Typing alone clears both the label and the mark, without another press of the main button.
    EXPECT_FALSE(child<QLabel>("kycCoopMemberNoFieldError"));
    EXPECT_FALSE(member->property("kvError").toBool());
}
