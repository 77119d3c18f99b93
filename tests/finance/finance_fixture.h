#pragma once

#include "navigation/navigator.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_backend/fake_backend.h"
#include "support/log_capture.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"
#include "widgets/sliding_stacked_widget.h"

#include <QtCore/QVariantAnimation>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral("|")).toStdString() << ']';
}

// Shared pieces of the finance tests: JSON helpers, the procedures' request bodies, the
// snack bar shown, and a window with a navigator for the screens.
namespace FinanceTest {

inline QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

inline QJsonArray arr(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// A row map as the backend client hands it over.
inline QVariantMap row(const char *json)
{
    return obj(json).toVariantMap();
}

inline QList<QVariantMap> rows(const char *json)
{
    QList<QVariantMap> out;
    for (const QJsonValue &value : arr(json))
        out.append(value.toObject().toVariantMap());
    return out;
}

// The decoded query parameters of the GET reads of `table`, oldest first.
inline QList<QList<QPair<QString, QString>>> reads(const FakeBackend &backend, const QString &table)
{
    QList<QList<QPair<QString, QString>>> out;
    for (const FakeRequest &request : backend.requestsTo(QStringLiteral("/rest/v1/") + table)) {
        if (request.method == "GET" && request.path == QStringLiteral("/rest/v1/") + table)
            out.append(request.params());
    }
    return out;
}

inline QString param(const QList<QPair<QString, QString>> &params, const QString &key)
{
    for (const auto &p : params)
        if (p.first == key)
            return p.second;
    return {};
}

// The parameter objects sent to procedure `name`, oldest first.
inline QList<QJsonObject> rpcBodies(const FakeBackend &backend, const QString &name)
{
    QList<QJsonObject> bodies;
    for (const FakeRequest &request : backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + name))
        bodies.append(request.json());
    return bodies;
}

// A refusal of a procedure as the backend writes it.
inline FakeReply refusal(const QString &message, const QString &code = QStringLiteral("P0001"))
{
    QJsonObject body;
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("message"), message);
    body.insert(QStringLiteral("details"), QJsonValue());
    body.insert(QStringLiteral("hint"), QJsonValue());
    return FakeReply::json(400, body);
}

// The notice shown in `window` (a snack bar or a toast), or null.
inline ToastWidget *shownNotice(QWidget *window)
{
    if (!window)
        return nullptr;
    for (ToastWidget *notice : window->findChildren<ToastWidget *>()) {
        if (notice->isVisible())
            return notice;
    }
    return nullptr;
}

inline QString noticeText(QWidget *window)
{
    ToastWidget *notice = shownNotice(window);
    return notice ? notice->fullMessage() : QString();
}

inline QString noticeColour(QWidget *window)
{
    ToastWidget *notice = shownNotice(window);
    return notice ? notice->property("kvColour").toString() : QString();
}

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// The lines of `log` that start with `prefix`.
inline QStringList linesStartingWith(const LogCapture &log, const QString &prefix)
{
    QStringList out;
    for (const QString &line : log.lines())
        if (line.startsWith(prefix))
            out.append(line);
    return out;
}

} // namespace FinanceTest

// A detached AppState on a temporary store, signed in as a verified collection-hub
// operator, online, against the fake backend.
class FinanceStateTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(m_store->init());
        m_state = AppState::createDetached();
        m_state->localStore = m_store.get();
        m_state->preferences = &PlatformRegistry::get<Preferences>();
        m_state->secureStorage = &PlatformRegistry::get<SecureStore>();
        m_state->isOnline = true;
        m_state->isAuthenticated = true;
        m_state->sessionPhone = QStringLiteral("+254711000333");
        m_state->sessionName = QStringLiteral("Wanjiru Finance");
        m_state->currentRole = UserRole::aggregator;
        const QString aggregator = UserRole(UserRole::aggregator).name();
        m_state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                       {QStringLiteral("status"), QStringLiteral("verified")}});
    }
    void TearDown() override
    {
        m_state.reset();
        m_store.reset();
        BackendFixture::TearDown();
    }
    AppState &state() { return *m_state; }
    void answer(const QString &procedure, const QJsonValue &value)
    {
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    QList<QJsonObject> calls(const QString &procedure) const { return FinanceTest::rpcBodies(m_backend, procedure); }

    std::unique_ptr<IsarService> m_store;
    std::unique_ptr<AppState> m_state;
};

// A fake backend plus a window whose navigator holds a base page and the screen under test.
class FinanceUiTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_window = new QWidget;
        m_window->resize(1100, 820);
        auto *layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_navigator = new Navigator(m_window);
        layout->addWidget(m_navigator);
        m_navigator->registerRoute(QStringLiteral("/dashboard"), [](const QVariant &, QWidget *parent) {
            auto *base = new QWidget(parent);
            base->setObjectName(QStringLiteral("basePage"));
            return base;
        });
        m_navigator->pushNamed(QStringLiteral("/dashboard"));
        m_window->show();
    }
    void TearDown() override
    {
        delete m_window;
        QCoreApplication::processEvents();
        BackendFixture::TearDown();
    }

    // Opens a page over the base page; `closed` receives what it closes with.
    template <typename Page>
    Page *open(const QString &name, std::function<QWidget *(QWidget *)> builder)
    {
        m_navigator->pushPage(name, std::move(builder), [this](const QVariant &result) {
            m_closedResults.append(result);
        });
        QCoreApplication::processEvents();
        return qobject_cast<Page *>(m_navigator->currentWidget());
    }

    QWidget *top() const { return m_navigator->currentWidget(); }
    // The modal shown over the window, or null.
    ResponsiveModal *modal() const
    {
        for (ResponsiveModal *shown : m_window->findChildren<ResponsiveModal *>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    }
    ResponsiveModal *waitModal() const
    {
        FinanceTest::waitUntil([&] { return modal() != nullptr; });
        return modal();
    }
    bool waitClosed() const
    {
        return FinanceTest::waitUntil([&] { return modal() == nullptr; });
    }
    QString noticeText() const { return FinanceTest::noticeText(m_window); }
    QString noticeColour() const { return FinanceTest::noticeColour(m_window); }
    void snapshot(const QString &name)
    {
        QCoreApplication::processEvents();
        // A page that is still sliding in is drawn where it comes to rest.
        for (SlidingStackedWidget *pages : m_window->findChildren<SlidingStackedWidget *>())
            if (pages->slideAnimation()->state() == QAbstractAnimation::Running)
                pages->slideAnimation()->setCurrentTime(pages->slideAnimation()->duration());
        saveSnapshot(m_window, name);
    }
    // The window as a phone (390 px) and as a desktop (1280 px) shows it, then as it was.
    void snapshotNarrowAndWide(const QString &name)
    {
        const QSize kept = m_window->size();
        for (const int width : {390, 1280}) {
            m_window->resize(width, kept.height());
            QCoreApplication::processEvents();
            snapshot(name + QLatin1Char('_') + QString::number(width));
        }
        m_window->resize(kept);
        QCoreApplication::processEvents();
    }

    QPointer<QWidget> m_window;
    Navigator *m_navigator = nullptr;
    QList<QVariant> m_closedResults;
};

// The window and navigator of the screen tests, with a detached AppState signed in as a
// verified, online collection-hub operator (the hub's reads require one).
class FinanceStateUiTest : public FinanceUiTest
{
protected:
    void SetUp() override
    {
        FinanceUiTest::SetUp();
        m_store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(m_store->init());
        m_state = AppState::createDetached();
        m_state->localStore = m_store.get();
        m_state->preferences = &PlatformRegistry::get<Preferences>();
        m_state->secureStorage = &PlatformRegistry::get<SecureStore>();
        m_state->isOnline = true;
        m_state->isAuthenticated = true;
        m_state->sessionPhone = QStringLiteral("+254711000333");
        m_state->currentRole = UserRole::aggregator;
        const QString aggregator = UserRole(UserRole::aggregator).name();
        m_state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                       {QStringLiteral("status"), QStringLiteral("verified")}});
    }
    void TearDown() override
    {
        delete m_window;
        QCoreApplication::processEvents();
        m_state.reset();
        m_store.reset();
        FinanceUiTest::TearDown();
    }
    QList<QJsonObject> calls(const QString &procedure) const { return FinanceTest::rpcBodies(m_backend, procedure); }

    std::unique_ptr<IsarService> m_store;
    std::unique_ptr<AppState> m_state;
};
