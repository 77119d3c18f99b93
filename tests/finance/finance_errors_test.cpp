// How finance pages word and show failures.
#include "finance_fixture.h"
#include "platform/backend/backend_errors.h"
#include "services/finance/finance_errors.h"
#include "utils/state_error.h"
#include "widgets/app_error_state_view.h"
#include "widgets/finance_error_views.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Gives an exception in the form a catch block would pass on, as a std::exception_ptr. E is the
// type written at the call, so a PostgrestException or a StateError can still be told apart when
// the pointer is rethrown.
template <typename E>
std::exception_ptr thrown(E error)
{
    try {
        throw error;
    } catch (...) {
        return std::current_exception();
    }
}

// The first matching rule wins, so order matters: the waterfall text also contains "immutable" but
// must get the waterfall sentence. Matching ignores case. A text that no rule knows is shown
// trimmed, with its own capitals and one leading "Exception:" removed, which is why the doubled
// prefix keeps its second half. If nothing is left after that, the general sentence is used.
TEST(FinancePolicyError, MapsRefusalsInTableOrder)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"organization finance authorization required",
         "Your account does not have cooperative finance access for this organization."},
        {"FACILITY FINANCE AUTHORIZATION REQUIRED", "Switch to a facility finance role before changing season policies."},
        {"waterfall must use each step once; policy immutable",
         "Deduction waterfall is invalid. Use each of levies, prior loans, and agrovet credit once."},
        {"threshold_split needs an amount", "Threshold split requires a finance approval amount greater than zero."},
        {"Exception: policy row is immutable", "Approved or active policies cannot be edited. Create a new revision draft instead."},
        {"cannot change a published policy", "Approved or active policies cannot be edited. Create a new revision draft instead."},
        {"Exception:    ", "Policy action failed. Try again."},
        {"", "Policy action failed. Try again."},
        {"  Season Already Exists  ", "Season Already Exists"},
        {"Exception: Exception: boom", "Exception: boom"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mapFinancePolicyError(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    // A backend refusal is read through its message.
    EXPECT_EQ(mapFinancePolicyError(thrown(PostgrestException(QStringLiteral("P0001"), QStringLiteral("policy is immutable"),
                                                              {}, {}, 400))),
              QStringLiteral("Approved or active policies cannot be edited. Create a new revision draft instead."));
}

// Goes through the sources of a failure and what may reach the user from each. A refusal raised by
// the database carries its message, while server trouble and lost connections get a standard
// wording without the technical text.
TEST(FinanceErrors, RefusalsCarryTheBackendsMessage)
{
    // P0001 is PostgreSQL's code for an exception raised in a procedure, so the message was
    // written for this case and is shown as it stands.
    const UserFacingError refused = FinanceErrors::classify(
        thrown(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Settlement already paid."), {}, {}, 400)));
    EXPECT_EQ(refused.category(), ErrorCategory::dataSync);
    EXPECT_EQ(refused.detail(), QStringLiteral("Settlement already paid."));
    EXPECT_EQ(refused.getMessage(nullptr), QStringLiteral("Settlement already paid."));
    // A refusal is no sync notice: it is titled as what it is, without the cloud icon.
    EXPECT_EQ(refused.titleKey(), QStringLiteral("err_refused_title"));
    EXPECT_EQ(refused.getTitle(), QStringLiteral("Request Declined"));
    EXPECT_EQ(refused.icon(), ErrorIcon::errorOutline);
    EXPECT_FALSE(refused.getGuidance().contains(QLatin1String("saved locally")));
    // A failure of the server that is no refusal keeps the classification's own record.
    const UserFacingError failed = FinanceErrors::classify(thrown(
        PostgrestException(QStringLiteral("XX000"), QStringLiteral("service unavailable"), QStringLiteral("pool exhausted"), {}, 503)));
    // Compares the whole record, so neither "service unavailable" nor "pool exhausted" may be left
    // in it.
    EXPECT_EQ(failed, UserFacingError::sync());

    const UserFacingError offline =
        FinanceErrors::classify(thrown(NetworkException(QStringLiteral("Connection refused"), NetworkException::Kind::connection)));
    EXPECT_EQ(offline.category(), ErrorCategory::network);
    // The text "Connection refused" must not be kept as detail.
    EXPECT_FALSE(offline.detail().has_value());

    // The queue pages' own sentences read under the generic title.
    const UserFacingError sentence = FinanceErrors::classify(QStringLiteral("No unremitted deduction lines are available for batching."));
    EXPECT_EQ(sentence.category(), ErrorCategory::generic);
    EXPECT_EQ(sentence.detail(), QStringLiteral("No unremitted deduction lines are available for batching."));

    // This ready-made record is also what the view test below expects for a StateError about being
    // online.
    const UserFacingError network = FinanceErrors::networkError();
    EXPECT_EQ(network.titleKey(), QStringLiteral("err_network_title"));
    EXPECT_EQ(network.guidanceKey(), QStringLiteral("err_network_guidance"));
    EXPECT_EQ(network.action(), ErrorAction::retry);
    EXPECT_EQ(network.icon(), ErrorIcon::wifiOff);
}

// Supplies a real, visible window for the notices and error views. It is created after the base
// fixture is set up and deleted before that is torn down, and deleting it takes its child widgets
// along.
class FinanceErrorViewsTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        m_window = new QWidget;
        m_window->resize(900, 640);
        m_window->show();
    }
    void TearDown() override
    {
        delete m_window;
        PlatformFixture::TearDown();
    }
    QWidget *m_window = nullptr;
};

TEST_F(FinanceErrorViewsTest, SnackBarAndErrorView)
{
    // Must exist before the error is shown, as the test later counts the log lines and expects
    // exactly one for it.
    LogCapture log;
    showFinanceError(m_window, thrown(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Contract is locked by a settlement."),
                                                         {}, {}, 400)));
    ToastWidget *bar = FinanceTest::shownNotice(m_window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->fullMessage(), QStringLiteral("Contract is locked by a settlement."));
    // The bar's title says the server declined the action; it is no sync notice.
    QStringList barTexts;
    // fullMessage() holds the sentence without the title, so the title is looked for among the
    // labels of the bar.
    for (QLabel *label : bar->findChildren<QLabel *>())
        barTexts << label->text();
    EXPECT_TRUE(barTexts.contains(QStringLiteral("Request Declined"))) << barTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(barTexts.contains(QStringLiteral("Cloud Sync Notice"))) << barTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[AppErrorHandler Log] devContext: Finance")).size(), 1);
    saveSnapshot(m_window, QStringLiteral("finance_error_snack_bar"));

    int reloads = 0;
    // A StateError that asks for an online operator is shown as a network problem, not with its
    // own sentence. The button then has to run the reload callback once per click.
    AppErrorStateView *offline = financeErrorWidget(
        thrown(StateError(QStringLiteral("Farmer settlements requires a verified, online collection-hub operator."))),
        [&] { ++reloads; }, m_window);
    EXPECT_EQ(offline->error(), FinanceErrors::networkError());
    offline->findChild<QPushButton *>()->click();
    EXPECT_EQ(reloads, 1);
    // Deleted here because its callback refers to the local counter, which is gone by the time
    // TearDown deletes the window.
    delete offline;

    // 42501 is PostgreSQL's code for a missing privilege. Unlike the P0001 refusal above, its
    // message names a table, so it must appear neither as detail nor in the text shown.
    AppErrorStateView *refused = financeErrorWidget(
        thrown(PostgrestException(QStringLiteral("42501"), QStringLiteral("permission denied for table farmer_batch_settlements"),
                                  {}, {}, 403)),
        [] {}, m_window);
    // The database's refusal is no sentence for the user, and no device permission either.
    EXPECT_EQ(refused->error().titleKey(), UserFacingError::accessDenied().titleKey());
    EXPECT_EQ(refused->error().messageKey(), UserFacingError::accessDenied().messageKey());
    EXPECT_FALSE(refused->error().detail().has_value());
    EXPECT_FALSE(refused->error().getMessage().contains(QLatin1String("farmer_batch_settlements")));
    EXPECT_FALSE(refused->error().getGuidance().contains(QLatin1String("Settings")));
    // Given the window's size and shown explicitly, so that the snapshot has a view of a known
    // size to capture.
    refused->resize(m_window->size());
    refused->show();
    saveSnapshot(refused, QStringLiteral("finance_error_view_refusal"));
}

} // namespace
