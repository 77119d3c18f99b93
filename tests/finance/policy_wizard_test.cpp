// The season policy draft wizard.
#include "finance_fixture.h"
#include "screens/aggregator/policy/create_cooperative_policy_screen.h"
#include "widgets/sliding_stacked_widget.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

// Drives the season policy wizard as a user would, typing into widgets found by object name and
// pressing its buttons, then checks the notices, the review page and the body of the creation
// call. The fixture answers the procedure named here before a test opens the wizard; the steps
// count from 0 to 3, and pressing next on step 3 submits. Submission is asynchronous, so tests
// wait on the recorded requests, the closed results or the navigator's count. Bodies pile up when
// one test opens several wizards, so the loops compare with a count taken before the press.
const QString kCreateDraft = QStringLiteral("create_cooperative_season_policy_draft");

class PolicyWizardTest : public FinanceUiTest
{
protected:
    // The base set-up runs first and the reply is added on top of it. The handler reads
    // m_replyDelay on each call, not when it is registered, so a test can slow the reply after the
    // wizard is already open.
    void SetUp() override
    {
        FinanceUiTest::SetUp();
        m_backend.onRpc(kCreateDraft, [this](const QJsonObject &) {
            FakeReply reply = FakeReply::json(200, QStringLiteral("pol-1"));
            reply.delayMs = m_replyDelay;
            return reply;
        });
    }
    CreateCooperativePolicyScreen *openWizard()
    {
        return open<CreateCooperativePolicyScreen>(QStringLiteral("CreateCooperativePolicyScreen"), [](QWidget *parent) {
            return new CreateCooperativePolicyScreen(parent);
        });
    }
    // The finders search from the top page on each call, so after a new wizard is opened they do
    // not return widgets of the previous one. findChild gives null for an unknown name, which
    // makes the wizard's object names part of what these tests rely on.
    QLineEdit *field(const char *name) { return top()->findChild<QLineEdit *>(QLatin1String(name)); }
    QComboBox *combo(const char *name) { return top()->findChild<QComboBox *>(QLatin1String(name)); }
    QPushButton *next() { return top()->findChild<QPushButton *>(QStringLiteral("wizardNextButton")); }
    // Presses next until step 3, from whichever step the wizard is on. The assertion inside the
    // loop matters: if a step's check holds the wizard back, it prints the notice and leaves the
    // helper, where the loop would otherwise press forever. It ends this helper alone; the calling
    // test carries on.
    void goToReview(CreateCooperativePolicyScreen *wizard)
    {
        while (wizard->currentStep() < 3) {
            const int before = wizard->currentStep();
            next()->click();
            ASSERT_EQ(wizard->currentStep(), before + 1) << noticeText().toStdString();
        }
    }
    QString review(const QString &label)
    {
        // Widgets added to a shown page appear once the event loop has run.
        QCoreApplication::processEvents();
        // The rows share one object name and are told apart by their label property. Hidden rows
        // are passed over, so the text comes from what the user sees. With no match a readable
        // placeholder is returned, and the caller's comparison fails with it.
        for (QWidget *row : top()->findChildren<QWidget *>(QStringLiteral("reviewRow")))
            if (row->isVisible() && row->property("label").toString() == label)
                return row->findChild<QLabel *>(QStringLiteral("reviewValue"))->text();
        return QStringLiteral("(no row)");
    }
    QList<QJsonObject> sent() const { return FinanceTest::rpcBodies(m_backend, kCreateDraft); }

    // Milliseconds before the creation reply is sent; zero unless a test wants to look at the
    // wizard while it is submitting.
    int m_replyDelay = 0;
};

// Walks through the wizard once from the first page to the closed result, checking on the way that
// the default limit follows the ceiling and that the dragged waterfall order reaches both the
// review and the request.
TEST_F(PolicyWizardTest, DefaultLimitMirrorsTheCeilingAndTheDraftGoesOutOnce)
{
    CreateCooperativePolicyScreen *wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(next()->text(), QStringLiteral("Continue"));
    EXPECT_EQ(top()->findChild<QPushButton *>(QStringLiteral("wizardBackButton"))->text(), QStringLiteral("Cancel"));
    snapshot(QStringLiteral("finance_wizard_step1"));
    next()->click();
    ASSERT_EQ(wizard->currentStep(), 1);

    QLineEdit *ceiling = field("ceilingField");
    QLineEdit *base = field("baseLimitField");
    // The field goes on being updated while hidden, and the next lines read it in that state.
    EXPECT_FALSE(base->isVisible()) << "hidden while the switch is on";
    ceiling->setText(QStringLiteral("80000"));
    EXPECT_EQ(base->text(), QStringLiteral("80000"));
    // A blank ceiling gives the mirrored field 50000, not a blank of its own.
    ceiling->setText(QStringLiteral("  "));
    EXPECT_EQ(base->text(), QStringLiteral("50000"));
    ceiling->setText(QStringLiteral("60000"));
    snapshot(QStringLiteral("finance_wizard_step2"));

    next()->click();
    ASSERT_EQ(wizard->currentStep(), 2);
    snapshot(QStringLiteral("finance_wizard_step3"));
    // The three steps of the waterfall are cards of their own, 8 px apart.
    QListWidget *list = top()->findChild<QListWidget *>(QStringLiteral("waterfallList"));
    {
        const QImage shot = top()->grab().toImage();
        // The image is in device pixels while widget positions are logical. At a ratio of 2, the
        // logical point (10, 20) is read at pixel (20, 40).
        const qreal ratio = shot.devicePixelRatio();
        const auto at = [&](const QPoint &inList) {
            // Item rectangles are relative to the list's viewport, so they are mapped to the top
            // widget that was grabbed.
            const QPoint p = list->viewport()->mapTo(top(), inList);
            return shot.pixelColor(int(p.x() * ratio), int(p.y() * ratio));
        };
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < 3; ++i) {
            const QRect card = list->visualItemRect(list->item(i));
            EXPECT_EQ(at(QPoint(card.center().x(), card.top() + card.height() / 2 + 1)).name(), QStringLiteral("#ffffff"))
                << "card " << i;
            EXPECT_EQ(at(QPoint(card.left(), card.center().y())), QColor(0xE2, 0xE8, 0xF0)) << "card " << i << " has a border";
            if (i > 0) {
                // From the middle of the card above down to the middle of this one: the page
                // shows for at least 8 px between the two cards' borders.
                const QRect above = list->visualItemRect(list->item(i - 1));
                int between = 0;
                for (int y = above.center().y(); y < card.center().y(); ++y) {
                    const QColor c = at(QPoint(card.center().x(), y));
                    // A row that has neither the card's white nor its border colour is counted as
                    // page. The column runs through the middle of the cards, away from their side
                    // borders.
                    if (c.name() != QStringLiteral("#ffffff") && c != QColor(0xE2, 0xE8, 0xF0))
                        ++between;
                }
                EXPECT_GE(between, 7) << "the page shows between cards " << i - 1 << " and " << i;
            }
        }
        EXPECT_FALSE(list->verticalScrollBar()->isVisible()) << "the list shows all three without scrolling";
    }
    // A drag moves "Agrovet input credit" to the top.
    ASSERT_TRUE(list->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    // The move takes the last entry to the front, so levies, prior_coop_loans, agrovet_credit
    // becomes agrovet_credit, levies, prior_coop_loans. Waiting lets the check hold whether the
    // wizard takes up the change at once or through the event loop.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return wizard->waterfallOrder().first() == QLatin1String("agrovet_credit"); }));
    EXPECT_EQ(wizard->waterfallOrder(), (QStringList{"agrovet_credit", "levies", "prior_coop_loans"}));

    next()->click();
    ASSERT_EQ(wizard->currentStep(), 3);
    EXPECT_EQ(next()->text(), QStringLiteral("Create draft"));
    EXPECT_EQ(review(QStringLiteral("Policy ceiling / farmer")), QStringLiteral("KES 60K"));
    // Follows the ceiling of 60000, as the switch was never turned off.
    EXPECT_EQ(review(QStringLiteral("Default assigned limit")), QStringLiteral("KES 60K"));
    EXPECT_EQ(review(QStringLiteral("Deduction cap")), QStringLiteral("70%"));
    EXPECT_EQ(review(QStringLiteral("Deduction waterfall")),
              QStringLiteral("1. Agrovet input credit\n2. Levies & fees\n3. Prior cooperative loans"));
    EXPECT_EQ(review(QStringLiteral("Payment channel")), QStringLiteral("M-Pesa"));
    snapshot(QStringLiteral("finance_wizard_review"));

    // The season here is the wizard's own default, so it is read from the field instead of being
    // written into the test, and read now because the page closes after the submission.
    const QString season = field("seasonField")->text().trimmed();
    // Two quick presses: one creation, both buttons disabled meanwhile.
    m_replyDelay = 300;
    next()->click();
    // The state has to change within the click itself, before any reply; the delay of 300 ms keeps
    // it that way during the checks below.
    EXPECT_TRUE(wizard->isSubmitting());
    EXPECT_FALSE(next()->isEnabled());
    EXPECT_FALSE(top()->findChild<QPushButton *>(QStringLiteral("wizardBackButton"))->isEnabled());
    snapshot(QStringLiteral("finance_wizard_submitting"));
    // The button is disabled by now and would swallow a click. Calling nextStep directly tests
    // that the wizard itself refuses a second submission.
    wizard->nextStep();
    // The wizard closes itself on success and hands true to whoever opened it, which is checked
    // below together with the single request.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !m_closedResults.isEmpty(); }));
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(m_closedResults, QList<QVariant>{QVariant(true)});
    EXPECT_EQ(noticeText(), QStringLiteral("Policy draft created."));
    EXPECT_EQ(noticeColour(), QStringLiteral("#15803d"));
    const QJsonObject body = sent().first();
    EXPECT_EQ(body.value(QStringLiteral("p_max_credit_per_farmer")).toDouble(), 60000);
    EXPECT_EQ(body.value(QStringLiteral("p_new_member_base_limit")).toDouble(), 60000);
    EXPECT_EQ(body.value(QStringLiteral("p_season")).toString(), season);
    EXPECT_EQ(body.value(QStringLiteral("p_input_credit_finance_threshold_kes")).toDouble(), 25000) << "sent whatever the mode";
    EXPECT_EQ(body.value(QStringLiteral("p_dispute_sla_hours")), QJsonValue(72));
    EXPECT_EQ(body.value(QStringLiteral("p_waterfall_order")).toArray(),
              FinanceTest::arr(R"(["agrovet_credit", "levies", "prior_coop_loans"])"));
}

// With the ceiling at 50000, a limit of 80000 is brought down to 50000 and -10 is raised to 0. An
// empty field gives 50000, and 35000.5 lies inside the range and goes out unchanged, fraction
// included.
TEST_F(PolicyWizardTest, DefaultAssignedLimitIsHeldBetweenZeroAndTheCeiling)
{
    const struct {
        const char *base;
        double sent;
    } cases[] = {{"80000", 50000}, {"-10", 0}, {"", 50000}, {"35000.5", 35000.5}};
    for (const auto &c : cases) {
        CreateCooperativePolicyScreen *wizard = openWizard();
        next()->click();
        field("ceilingField")->setText(QStringLiteral("50000"));
        // With the switch on, the limit would mirror the ceiling and the case's own figure would
        // not count, so it is turned off before the figure is typed.
        top()->findChild<QAbstractButton *>(QStringLiteral("matchesCeilingSwitch"))->setChecked(false);
        EXPECT_TRUE(field("baseLimitField")->isVisible());
        field("baseLimitField")->setText(QString::fromLatin1(c.base));
        goToReview(wizard);
        // Earlier cases have left their bodies in the record, so the wait is for one more than
        // there were.
        const qsizetype before = sent().size();
        next()->click();
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return sent().size() == before + 1; })) << c.base;
        EXPECT_EQ(sent().last().value(QStringLiteral("p_new_member_base_limit")).toDouble(), c.sent) << c.base;
        // A successful creation closes the wizard. Waiting for the navigator to be back at one
        // page keeps the next case from opening its wizard on top of one still closing.
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return m_navigator->count() == 1; }));
    }
}

// Text that does not read as a number is replaced by the field's default and does not stop the
// creation. A thousands comma makes "100,000" unreadable, so 50000 is sent, and the mirrored limit
// gets the same, which is why the ceiling has two rows. "48.5" is no whole number of hours and
// gives 72.
TEST_F(PolicyWizardTest, FiguresThatDoNotReadGoOutAsTheirDefaults)
{
    const struct {
        const char *field;
        const char *text;
        const char *parameter;
        double sent;
    } cases[] = {
        {"ceilingField", "100,000", "p_max_credit_per_farmer", 50000},
        {"ceilingField", "100,000", "p_new_member_base_limit", 50000},
        {"deductionCapField", "", "p_deduction_cap_percentage", 70},
        {"deductionCapField", "seventy", "p_deduction_cap_percentage", 70},
        {"guaranteeField", "half a million", "p_guarantee_exposure_limit", 500000},
        {"offlineCashField", "lots", "p_offline_cash_limit", 0},
        {"offlineCashField", "", "p_offline_cash_limit", 0},
        {"disputeSlaField", "48.5", "p_dispute_sla_hours", 72},
        {"disputeSlaField", "", "p_dispute_sla_hours", 72},
    };
    for (const auto &c : cases) {
        CreateCooperativePolicyScreen *wizard = openWizard();
        // Set while the first page is showing: the fields of later steps can be found and filled
        // before their page is reached.
        field(c.field)->setText(QString::fromLatin1(c.text));
        goToReview(wizard);
        if (QLatin1String(c.field) == QLatin1String("ceilingField")) {
            // The review shows a dash for a ceiling it cannot read, although the request will
            // carry 50000.
            EXPECT_EQ(review(QStringLiteral("Policy ceiling / farmer")), QStringLiteral("—"));
            snapshot(QStringLiteral("finance_wizard_unread_ceiling"));
        }
        const qsizetype before = sent().size();
        next()->click();
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return sent().size() == before + 1; })) << c.field << " " << c.text;
        EXPECT_EQ(sent().last().value(QLatin1String(c.parameter)).toDouble(), c.sent) << c.field << " " << c.text;
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return m_navigator->count() == 1; }));
    }
    // The last case in the table is an hours case, so the newest body is the one that holds its
    // 72.
    EXPECT_EQ(sent().last().value(QStringLiteral("p_dispute_sla_hours")), QJsonValue(72)) << "an integer";
}

// A negative ceiling does read as a number, so it is not replaced by a default as unreadable text
// is. It passes the steps, as goToReview shows, and is stopped at the final press before anything
// is sent.
TEST_F(PolicyWizardTest, NegativeCeilingStopsTheCreation)
{
    CreateCooperativePolicyScreen *wizard = openWizard();
    QLineEdit *ceiling = field("ceilingField");
    ceiling->setText(QStringLiteral("-5"));
    goToReview(wizard);
    next()->click();
    // Gives queued work a turn, so that a request sent late would be recorded before the check
    // that none was.
    QCoreApplication::processEvents();
    EXPECT_EQ(noticeText(), QStringLiteral("Policy ceiling per farmer (KES) cannot be negative."));
    EXPECT_EQ(noticeColour(), QStringLiteral("#b91c1c"));
    EXPECT_EQ(wizard->currentStep(), 3) << "the page stays with every value";
    EXPECT_EQ(ceiling->text(), QStringLiteral("-5"));
    // The field is marked as well as named in the notice, as the user is on the review page when
    // the check fails.
    EXPECT_TRUE(ceiling->property("kvError").toBool());
    EXPECT_FALSE(wizard->isSubmitting());
    EXPECT_TRUE(sent().isEmpty());
}

// Readable figures in these four fields are neither clamped nor stopped, even a cap of 120 per
// cent or a negative number of hours. This sets them apart from the ceiling, which stops the
// creation, and from the default limit, which is held in range.
TEST_F(PolicyWizardTest, FiguresThatReadGoOutAsTypedForTheBackendToJudge)
{
    const struct {
        const char *field;
        const char *text;
        const char *parameter;
        double sent;
    } cases[] = {
        {"deductionCapField", "120", "p_deduction_cap_percentage", 120},
        {"guaranteeField", "-1", "p_guarantee_exposure_limit", -1},
        {"offlineCashField", "-250.5", "p_offline_cash_limit", -250.5},
        {"disputeSlaField", "-5", "p_dispute_sla_hours", -5},
    };
    for (const auto &c : cases) {
        CreateCooperativePolicyScreen *wizard = openWizard();
        field(c.field)->setText(QString::fromLatin1(c.text));
        goToReview(wizard);
        const qsizetype before = sent().size();
        next()->click();
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return sent().size() == before + 1; })) << c.field;
        EXPECT_EQ(sent().last().value(QLatin1String(c.parameter)).toDouble(), c.sent) << c.field;
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return m_navigator->count() == 1; }));
    }
}

// One wizard goes through the whole test, so each part starts from the step and the values that
// the part before left behind.
TEST_F(PolicyWizardTest, StepChecksBackAndFailure)
{
    CreateCooperativePolicyScreen *wizard = openWizard();
    // Spaces alone count as no season, so the wizard stays on step 0. The next value, " 2027 ", is
    // accepted and appears trimmed in the review and in the request.
    field("seasonField")->setText(QStringLiteral("   "));
    next()->click();
    EXPECT_EQ(wizard->currentStep(), 0);
    EXPECT_EQ(noticeText(), QStringLiteral("Enter a season label (e.g. 2026)."));
    field("seasonField")->setText(QStringLiteral(" 2027 "));
    next()->click();
    next()->click();
    ASSERT_EQ(wizard->currentStep(), 2);
    QComboBox *mode = combo("approvalModeField");
    // Chosen by the item's data and not its label, as the data is the value that the backend
    // knows. This mode brings the threshold field into view.
    mode->setCurrentIndex(mode->findData(QStringLiteral("threshold_split")));
    EXPECT_TRUE(field("thresholdField")->isVisible());
    // Zero reads as a number but is still refused, because the split needs a threshold above zero.
    field("thresholdField")->setText(QStringLiteral("0"));
    next()->click();
    EXPECT_EQ(wizard->currentStep(), 2);
    EXPECT_EQ(noticeText(), QStringLiteral("Enter a finance threshold above zero for split approvals."));
    field("thresholdField")->setText(QStringLiteral("30000"));
    next()->click();
    ASSERT_EQ(wizard->currentStep(), 3);
    EXPECT_EQ(review(QStringLiteral("Season")), QStringLiteral("2027"));
    EXPECT_EQ(review(QStringLiteral("Input credit approvals")), QStringLiteral("Split by amount threshold"));

    // Back to the first step and forward again keeps every value.
    for (int i = 0; i < 3; ++i)
        wizard->previousStep();
    // Three steps back from step 3 lead to step 0, and the walk forward then runs through the step
    // checks again with the kept values.
    EXPECT_EQ(wizard->currentStep(), 0);
    goToReview(wizard);
    EXPECT_EQ(review(QStringLiteral("Season")), QStringLiteral("2027"));

    // Takes the place of the successful reply from SetUp for the creation that follows.
    m_backend.onRpc(kCreateDraft, [](const QJsonObject &) {
        return FinanceTest::refusal(QStringLiteral("A policy for season 2027 already exists."));
    });
    next()->click();
    // Submitting starts with the press, so its end marks the arrival of the reply; the notice is
    // then the refusal's own.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !wizard->isSubmitting() && !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("A policy for season 2027 already exists."));
    EXPECT_EQ(noticeColour(), QStringLiteral("#b91c1c"));
    EXPECT_EQ(wizard->currentStep(), 3);
    // After a refusal the wizard stays open on the review with no result handed back, so the user
    // can go back and correct the draft.
    EXPECT_TRUE(m_closedResults.isEmpty());
    EXPECT_EQ(sent().first().value(QStringLiteral("p_season")).toString(), QStringLiteral("2027"));
    EXPECT_EQ(sent().first().value(QStringLiteral("p_input_credit_finance_threshold_kes")).toDouble(), 30000);

    // Cancel on the first step leaves without a result.
    for (int i = 0; i < 3; ++i)
        wizard->previousStep();
    // On the first step this button reads Cancel and closes the wizard instead of going back a
    // step.
    top()->findChild<QPushButton *>(QStringLiteral("wizardBackButton"))->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !m_closedResults.isEmpty(); }));
    // An invalid QVariant tells the opener that nothing was created, where a successful creation
    // gives true.
    EXPECT_FALSE(m_closedResults.first().isValid());
}

} // namespace

// Stands after the unnamed namespace has closed but can still use the fixture, since such names
// stay visible to the end of the file. The animation's clock is moved by hand with setCurrentTime,
// so positions are checked at exact moments without waiting.
TEST_F(PolicyWizardTest, StepsSlideIn250MillisecondsWithAnEaseOut)
{
    CreateCooperativePolicyScreen *wizard = openWizard();
    auto *pages = top()->findChild<SlidingStackedWidget *>(QStringLiteral("wizardPages"));
    ASSERT_NE(pages, nullptr);
    QVariantAnimation *slide = pages->slideAnimation();
    // The curve is checked by its values: a linear one would give 0.25 at a quarter of the time,
    // and an ease-out has to be past 0.35 there and still end at 1.
    EXPECT_EQ(slide->duration(), 250);
    // Ease-out: fast at first, slow at the end.
    EXPECT_GT(slide->easingCurve().valueForProgress(0.25), 0.25 + 0.1);
    EXPECT_NEAR(slide->easingCurve().valueForProgress(1.0), 1.0, 1e-9);

    field("seasonField")->setText(QStringLiteral("2027"));
    next()->click();
    ASSERT_EQ(wizard->currentStep(), 1);
    EXPECT_EQ(pages->currentIndex(), 1) << "the step changes at once; only the pictures move";
    ASSERT_EQ(slide->state(), QAbstractAnimation::Running);
    // Already the new page, as the index changes before the movement starts.
    QWidget *entering = pages->currentWidget();
    const int width = pages->contentsRect().width();
    // Half way through the time: forward, the new page comes in from the right while the
    // old page's picture leaves to the left.
    slide->setCurrentTime(125);
    // At half time an ease-out has covered more than half the way. With a width of 400, the new
    // page stands between 0 and 200, and the old page's picture is already left of -200.
    EXPECT_GT(entering->x(), 0);
    EXPECT_LT(entering->x(), width / 2);
    EXPECT_TRUE(pages->leavingPicture()->isVisible());
    EXPECT_LT(pages->leavingPicture()->x(), -width / 2);
    // Reaching the full duration ends the animation. The page must then fill the area exactly and
    // the picture of the old page must be hidden, or it would cover the new one.
    slide->setCurrentTime(250);
    EXPECT_EQ(slide->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(entering->geometry(), pages->contentsRect());
    EXPECT_FALSE(pages->leavingPicture()->isVisible());

    // Back slides the other way.
    wizard->previousStep();
    ASSERT_EQ(pages->currentIndex(), 0);
    ASSERT_EQ(slide->state(), QAbstractAnimation::Running);
    slide->setCurrentTime(125);
    // The signs are mirrored: the earlier page comes in from the left, so its x is still negative,
    // and the picture leaves to the right beyond half the width.
    EXPECT_LT(pages->currentWidget()->x(), 0);
    EXPECT_GT(pages->leavingPicture()->x(), width / 2);
    slide->setCurrentTime(250);
    EXPECT_EQ(pages->currentWidget()->geometry(), pages->contentsRect());
}
