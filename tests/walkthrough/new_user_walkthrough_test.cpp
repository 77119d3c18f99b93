// A new user on a fresh machine, driven through the real application: the start-up
// sequence, registration against the fake backend, the role chooser, and on into each
// role's workspace, with no page on the way that leaves the user stuck.
#include "navigation/navigator.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/shell/app_startup.h"
#include "screens/shell/kavendu_app.h"
#include "screens/shell/main_tab_wrapper_screen.h"
#include "services/app_state.h"
#include "support/backend_fixture.h"
#include "support/ui_driver.h"

#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QTcpServer>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

namespace {

class NewUserWalkthrough : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // A fresh machine: nothing left in the (test-mode) data folders by an earlier run.
        for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
                              QStandardPaths::AppConfigLocation})
            QDir(QStandardPaths::writableLocation(location)).removeRecursively();
        // The application finds the fake through its build settings, and the probe finds
        // the network reachable through a loopback resolver.
        ASSERT_TRUE(resolver.listen(QHostAddress::LocalHost));
        qputenv("KAVENDU_SUPABASE_URL", m_backend.url().toUtf8());
        qputenv("KAVENDU_SUPABASE_ANON_KEY", m_backend.anonKey().toUtf8());
        qputenv("KAVENDU_PROBE_DNS_PRIMARY", "127.0.0.1");
        qputenv("KAVENDU_PROBE_DNS_PORT", QByteArray::number(resolver.serverPort()));
        for (const char *table : {"profiles", "user_role_enrollments", "farmer_kyc_profiles", "aggregator_facilities"})
            m_backend.table(QString::fromLatin1(table));
        m_backend.onRpc(QStringLiteral("bootstrap_current_role"), [this](const QJsonObject &p) {
            m_backend.table(QStringLiteral("user_role_enrollments"))
                .insert(QJsonObject{{"account_id", "user-1"}, {"role", p.value("p_role").toString()}, {"status", "draft"}});
            return FakeReply::json(200, QJsonValue());
        });
        // The facility application moves the account's aggregator enrolment to review.
        m_backend.onRpc(QStringLiteral("submit_aggregator_facility_application"), [this](const QJsonObject &p) {
            for (QJsonObject &row : m_backend.table(QStringLiteral("user_role_enrollments")).rows())
                if (row.value(QStringLiteral("role")) == QLatin1String("aggregator"))
                    row.insert(QStringLiteral("status"), QStringLiteral("submitted"));
            m_backend.table(QStringLiteral("aggregator_facilities"))
                .insert(QJsonObject{{"operator_phone", "254712000002"}, {"business_name", p.value("p_business_name")},
                                    {"primary_facility_type", p.value("p_primary_facility_type")},
                                    {"verification_status", "submitted"}});
            return FakeReply::json(200, QJsonObject{{"status", "submitted"}, {"facility_id", "FAC-WALK-1"}});
        });
    }
    void TearDown() override
    {
        host.reset();
        qunsetenv("KAVENDU_SUPABASE_URL");
        qunsetenv("KAVENDU_SUPABASE_ANON_KEY");
        BackendFixture::TearDown();
    }
    Navigator *navigator() const
    {
        auto *root = host->findChild<KavenduApp *>(QStringLiteral("kavenduApp"));
        return root ? root->navigator() : nullptr;
    }
    bool waitForRoute(const QString &route, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return navigator()->currentRoute() == route; }, timeoutMs);
    }
    bool click(const QString &name) { return Ui::click(host.get(), name); }
    bool type(const QString &name, const QString &text) { return Ui::type(host.get(), name, text); }
    QWidget *roleCard(const QString &objectName, const QString &role)
    {
        QWidget *card = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QWidget *w : host->findChildren<QWidget *>(objectName))
                if (w->isVisible() && w->property("role").toString() == role)
                    return (card = w) != nullptr;
            return false;
        }, 8000);
        return card;
    }
    static void tap(QWidget *w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }

    // Registration of a new account, ending where the router sends an account without roles.
    void registerAccount(const QString &localPhone)
    {
        ASSERT_TRUE(click(QStringLiteral("welcomeRegisterButton")));
        ASSERT_TRUE(type(QStringLiteral("idNumberInput"), QStringLiteral("12345678")));
        ASSERT_TRUE(type(QStringLiteral("firstNameInput"), QStringLiteral("Amina")));
        ASSERT_TRUE(type(QStringLiteral("phoneInput"), localPhone));
        ASSERT_TRUE(click(QStringLiteral("proceedButton")));
        ASSERT_TRUE(type(QStringLiteral("registerCodeInput"), m_backend.otpCode()));
        ASSERT_TRUE(type(QStringLiteral("registerPinBoxesInput"), QStringLiteral("1234")));
        ASSERT_TRUE(click(QStringLiteral("createAccountButton")));
        ASSERT_TRUE(waitForRoute(QStringLiteral("/role_selection"))) << navigator()->currentRoute().toStdString();
    }

    // The aggregator's facility application: the four steps of the wizard, then "Submit".
    void submitFacilityApplication()
    {
        ASSERT_TRUE(type(QStringLiteral("registrationBusinessName"), QStringLiteral("Sarunga Produce Aggregators")));
        auto *entity = Ui::waitFor<QComboBox>(host.get(), QStringLiteral("registrationEntityType"));
        ASSERT_NE(entity, nullptr);
        entity->setCurrentIndex(0);
        ASSERT_FALSE(Ui::find<QLineEdit>(host.get(), QStringLiteral("registrationManagerName"))->text().isEmpty())
            << "the signed-in name";
        ASSERT_TRUE(click(QStringLiteral("registrationPrimary")));
        ASSERT_TRUE(type(QStringLiteral("registrationRegion"), QStringLiteral("Nakuru")));
        ASSERT_TRUE(type(QStringLiteral("registrationDistrict"), QStringLiteral("Naivasha")));
        ASSERT_TRUE(type(QStringLiteral("registrationAddress"), QStringLiteral("Plot 44, Mai Mahiu Road")));
        ASSERT_TRUE(click(QStringLiteral("registrationPrimary")));
        ASSERT_TRUE(type(QStringLiteral("registrationCapacity"), QStringLiteral("500")));
        QCheckBox *coffee = nullptr;
        for (QCheckBox *box : host->findChildren<QCheckBox *>(QStringLiteral("registrationCommodity")))
            if (box->isVisible() && box->property("commodity").toString() == QLatin1String("Coffee Beans"))
                coffee = box;
        ASSERT_NE(coffee, nullptr);
        coffee->click();
        ASSERT_TRUE(click(QStringLiteral("registrationPrimary")));
        ASSERT_TRUE(type(QStringLiteral("registrationKraPin"), QStringLiteral("P051234567Z")));
        ASSERT_TRUE(type(QStringLiteral("registrationPermit"), QStringLiteral("TP-4471")));
        ASSERT_TRUE(click(QStringLiteral("registrationDeclaration")));
        saveSnapshot(host.get(), QStringLiteral("walkthrough_aggregator_application"));
        ASSERT_TRUE(click(QStringLiteral("registrationPrimary")));
    }

    QTcpServer resolver;
    std::unique_ptr<QWidget> host;
};

TEST_F(NewUserWalkthrough, EveryRoleReachesItsWorkspace)
{
    host = std::make_unique<QWidget>();
    host->resize(1280, 800);
    bool shown = false;
    runTask(runStartup(host.get(), {}, [&] { shown = true; }));
    ASSERT_TRUE(shown);
    host->show();
    AppState &state = AppState::instance();
    ASSERT_TRUE(state.isSupabaseActive());
    // Registration asks for a code only online: a start that found no network probes once
    // more here, against the loopback resolver.
    if (!state.isOnline)
        state.setOnlineStatus(runTask(state.checkRealInternetAccess()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isOnline; }, 8000)) << "the probe finds the loopback resolver";

    struct Step {
        const char *role;
        const char *phone;
        const char *registration; // where choosing the role leads first
        const char *wayOn;        // the button that leaves it for the workspace (none: submit the form)
    } steps[] = {
        {"farmer", "0712000001", "/kyc_onboarding", "kycTopBackButton"},
        {"aggregator", "0712000002", "/aggregator/register", nullptr}, // the facility application
        {"agrovet", "0712000003", "/agrovet/register", "registrationBackArrow"},
        {"exporter", "0712000004", "/exporter/register", "registrationAppBarBack"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.role);
        ASSERT_TRUE(waitForRoute(QStringLiteral("/")));
        registerAccount(QString::fromLatin1(step.phone));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.isOnline; }, 8000)) << "the probe finds the loopback resolver";

        QWidget *card = roleCard(QStringLiteral("registerRoleCard"), QString::fromLatin1(step.role));
        ASSERT_NE(card, nullptr);
        tap(card);
        ASSERT_TRUE(click(QStringLiteral("roleConfirmButton")));
        ASSERT_TRUE(waitForRoute(QString::fromLatin1(step.registration))) << navigator()->currentRoute().toStdString();
        EXPECT_EQ(state.currentRole.name(), QString::fromLatin1(step.role));
        QTest::qWait(50);
        saveSnapshot(host.get(), QStringLiteral("walkthrough_") + QString::fromLatin1(step.role) + QStringLiteral("_first"));

        if (step.wayOn) {
            ASSERT_TRUE(click(QString::fromLatin1(step.wayOn))) << step.wayOn;
        } else {
            submitFacilityApplication();
            if (HasFatalFailure())
                return;
        }
        ASSERT_TRUE(waitForRoute(QStringLiteral("/dashboard"))) << navigator()->currentRoute().toStdString();
        if (!step.wayOn) {
            EXPECT_EQ(state.aggregatorAccessState(), AggregatorAccessState::underReview);
            EXPECT_EQ(state.enrollmentFor(UserRole::aggregator).value_or(QVariantMap()).value(QStringLiteral("onboarding_step")).toInt(), 4);
        }
        auto *shell = Ui::waitFor<MainTabWrapperScreen>(host.get(), QStringLiteral("mainTabWrapperScreen"));
        ASSERT_NE(shell, nullptr);
        QTest::qWait(100); // the shell lays out its workstation on the next turns
        saveSnapshot(host.get(), QStringLiteral("walkthrough_") + QString::fromLatin1(step.role));
        // The fake backend has no processing floor and no processor application: the
        // sidebar's badges read nothing and the approval lock stays shut.
        EXPECT_EQ(state.processingHubIncomingCount() + state.processingHubRunsInProgressCount()
                      + state.processingHubAwaitingReleaseCount() + state.processingHubGradeStockCount()
                      + state.processingHubMillDispatchCount(),
                  0);
        EXPECT_FALSE(state.isProcessorApproved());

        // Signing out from the workspace returns to the start for the next new user: from
        // the header's button, or from the More view where the workstation has no header yet.
        if (!Ui::find<QAbstractButton>(host.get(), QStringLiteral("logoutButton"))) {
            QWidget *more = nullptr;
            for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("treeEntry")))
                if (row->isVisible() && row->property("entryLabel").toString() == QLatin1String("More"))
                    more = row;
            ASSERT_NE(more, nullptr) << "a way to sign out";
            tap(more);
            ASSERT_TRUE(click(QStringLiteral("moreLockButton")));
        } else {
            ASSERT_TRUE(click(QStringLiteral("logoutButton")));
        }
        ASSERT_TRUE(click(QStringLiteral("logoutSignOut")));
        m_backend.table(QStringLiteral("user_role_enrollments")).clear();
        m_backend.table(QStringLiteral("profiles")).clear();
        ASSERT_TRUE(waitForRoute(QStringLiteral("/")));
        // The backend session's end then locks once more: the start shows the full sign-in
        // form with the session-ended notice, and the next new user goes back to the welcome.
        const auto visibleLogin = [&] {
            for (QWidget *w : host->findChildren<QWidget *>(QStringLiteral("loginView")))
                if (w->isVisible())
                    return w;
            return static_cast<QWidget *>(nullptr);
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleLogin() != nullptr; }, 8000)) << "the session-ended sign-in";
        EXPECT_FALSE(state.sessionRecoveryRequired) << "the sign-in screen took the notice";
        QPushButton *back = visibleLogin()->findChild<QPushButton *>(QStringLiteral("backButton"));
        ASSERT_NE(back, nullptr);
        back->click();
        // Nobody signed in: no figures and no approval are left for the next user.
        EXPECT_EQ(state.processorApplicationStatus, QStringLiteral("not_started"));
        EXPECT_EQ(state.processingHubChannel, nullptr);
    }
}

} // namespace
