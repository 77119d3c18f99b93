/*
 * Runs application start-up without a backend and checks what it leaves behind in the host widget,
 * the log and the shared AppState. Tests that start the app give runStartup a host of their own,
 * drive it to its end with runTask, then find the KavenduApp child by object name and inspect its
 * navigator. AppState::instance() belongs to the process rather than to a window, so a state
 * change or a navigator pointer could outlast the test that made it. Backend configuration and a
 * page that fails to build are tested without start-up, by direct calls.
 */
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/backend/backend_init.h"
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/auth/language_auth_screen.h"
#include "screens/shell/app_startup.h"
#include "screens/shell/kavendu_app.h"
#include "services/app_state.h"
#include "support/offline_home.h"
#include "support/test_environment.h"
#include "widgets/error_display.h"

#include <QtGui/QFontInfo>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

namespace {

class StartupTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // A project URL inherited from the calling shell would lead start-up away from the offline
        // path that these tests expect.
        qunsetenv("KAVENDU_SUPABASE_URL");
        Logging::installMessageHandler();
        // The sink holds a pointer to this fixture, so it must be taken out again before the
        // fixture is destroyed.
        Logging::setSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override
    {
        Logging::setSink({});
        PlatformFixture::TearDown();
    }
    QStringList lines;
};

TEST_F(StartupTest, WithoutBackendStartsOfflineAndShowsTheFirstPage)
{
    QWidget host;
    host.resize(1000, 700);
    bool shown = false;
    // The callback writes to a local by reference, which works because runTask returns after
    // start-up has finished.
    runTask(runStartup(&host, {QStringLiteral("--ignored")}, [&] { shown = true; }));

    EXPECT_TRUE(shown) << "the window is shown once the first page is ready";
    // QStringList::contains compares whole entries, so the log line must match this text in full,
    // with no prefix or suffix.
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "Supabase initialization failed: no backend project URL is configured. Running in offline local-only mode.")))
        << lines.join(QLatin1Char('\n')).toStdString();
    // Being offline and being initialised are separate: with no backend the state still completes
    // its initialisation.
    EXPECT_FALSE(AppState::instance().isSupabaseActive());
    EXPECT_TRUE(AppState::instance().isInitialized);

    auto *root = host.findChild<KavenduApp *>(QStringLiteral("kavenduApp"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->navigator()->currentRoute(), QStringLiteral("/"));
    EXPECT_EQ(AppState::instance().navigatorKey, root->navigator());
    EXPECT_NE(qobject_cast<LanguageAuthScreen *>(root->navigator()->currentWidget()), nullptr)
        << "the first page is the sign-in screen";

    host.show();
    saveSnapshot(&host, QStringLiteral("start_page"));

    // A language switch rebuilds the pages; any other change does not.
    QString rebuiltWith;
    QObject::connect(root, &KavenduApp::localeRebuilt, [&](const QString &l) { rebuiltWith = l; });
    // The notification comes first with the language unchanged, which shows that the later rebuild
    // is caused by the new language and not by the notification itself.
    AppState::instance().notifyListeners();
    EXPECT_TRUE(rebuiltWith.isEmpty());
    AppState::instance().language = QStringLiteral("Kiswahili");
    AppState::instance().notifyListeners();
    EXPECT_EQ(rebuiltWith, QStringLiteral("sw_KE"));
    // AppState is shared by the whole process, so the language is set back before the test ends.
    AppState::instance().language = QStringLiteral("English");
    AppState::instance().notifyListeners();
}

TEST(BackendConfiguration, AProjectThatCannotBeUsedIsNamedWithoutTryingIt)
{
    // The checks on isInitialized below mean something only if no earlier client is still present.
    Backend::shutdown();
    const struct {
        const char *url;
        const char *key;
        const char *problem;
    } cases[] = {
        {"", "anon", "no backend project URL is configured"},
        {"ftp://example.org", "anon", "the backend project URL is not a valid http(s) address"},
        {"https://", "anon", "the backend project URL is not a valid http(s) address"},
        {"https://abc.supabase.co", "", "no backend anonymous key is configured"},
        {"https://abc.supabase.co", "anon", ""},
    };
    for (const auto &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(Backend::configurationProblem(url, key), QString::fromUtf8(c.problem)) << c.url;
        // The usable row stops here, so no client is made for it and the test needs no network.
        if (*c.problem == '\0')
            continue;
        // Making the client fails with the same words.
        try {
            Backend::initialize(url, key);
            ADD_FAILURE() << c.url << ": no failure";
        } catch (const std::exception &error) {
            EXPECT_STREQ(error.what(), c.problem);
        }
        EXPECT_FALSE(Backend::isInitialized());
    }
}

// A session signed in on the device and ended again: the first page stays the sign-in page
// once it has taken its opening steps.
TEST_F(StartupTest, ASignedOutSessionIsNotRoutedOnByTheFirstPage)
{
    // Signing in and out comes before start-up, so the first page meets a state that has already
    // held a session.
    OfflineHomes::signIn(AppState::instance(), kOfflineHomes[0]);
    runTask(OfflineHomes::signOut(AppState::instance()));
    QWidget host;
    host.resize(1000, 700);
    runTask(runStartup(&host, {}, [] {}));
    host.show();
    QTest::qWait(200); // the first page's opening steps would have routed on by now
    auto *root = host.findChild<KavenduApp *>(QStringLiteral("kavenduApp"));
    ASSERT_NE(root, nullptr);
    // Comparing the whole stack catches a page pushed on top of "/" as well as one that replaced
    // it.
    EXPECT_EQ(root->navigator()->routeStack(), QStringList{QStringLiteral("/")});
    EXPECT_NE(qobject_cast<LanguageAuthScreen *>(root->navigator()->currentWidget()), nullptr);
}

// The application state outlives the window it was started in: once the window and its
// navigator are gone, a screen outside any navigator finds none instead of the deleted one.
TEST_F(StartupTest, TheNavigatorIsForgottenWhenItsWindowCloses)
{
    {
        // The inner scope destroys the host, and with it the KavenduApp child, before the checks
        // that follow.
        QWidget host;
        host.resize(1000, 700);
        runTask(runStartup(&host, {}, [] {}));
        auto *root = host.findChild<KavenduApp *>(QStringLiteral("kavenduApp"));
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(AppState::instance().navigatorKey, root->navigator());
        QWidget lone;
        EXPECT_EQ(SafeNavigation::navigatorOf(&lone), root->navigator()) << "a screen outside a navigator uses the app's";
    }
    EXPECT_EQ(AppState::instance().navigatorKey, nullptr);
    QWidget lone;
    EXPECT_EQ(SafeNavigation::navigatorOf(&lone), nullptr);
}

// The navigator turns an exception from a page builder into an ErrorDisplay page. The push still
// returns true, because a page was opened, whereas an unregistered name returns false.
TEST_F(StartupTest, PageThatFailsToBuildShowsTheErrorDisplay)
{
    Navigator navigator;
    navigator.registerRoute(QStringLiteral("/broken"), [](const QVariant &, QWidget *) -> QWidget * {
        throw std::runtime_error("layout overflow");
    });
    ASSERT_TRUE(navigator.pushNamed(QStringLiteral("/broken")));
    auto *display = qobject_cast<ErrorDisplay *>(navigator.currentWidget());
    ASSERT_NE(display, nullptr);
    auto *title = display->findChild<QLabel *>(QStringLiteral("errorDisplayTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Something Went Wrong"));
    // A bold title over a smaller line (the fonts are set in pixels).
    auto *text = display->findChild<QLabel *>(QStringLiteral("errorDisplayText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(title->font().bold());
    // A font set in pixels reports a point size of -1, so the sizes are compared through
    // QFontInfo, which describes the font really in use.
    EXPECT_GT(QFontInfo(title->font()).pixelSize(), QFontInfo(text->font()).pixelSize());
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QLatin1String("layout overflow")));
    EXPECT_FALSE(navigator.pushNamed(QStringLiteral("/nowhere"))) << "names outside the table open nothing";

    display->resize(600, 400);
    saveSnapshot(display, QStringLiteral("error_display"));
}

} // namespace
