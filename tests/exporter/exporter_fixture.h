/*
 * Gives the exporter tests one base in which AppState talks to the fake backend and screens can be
 * hosted in a real window. SetUp builds the signed-in state and the gate recorder. A test then
 * scripts procedures with answer and refuse, which append the sent parameters to calls, and drives
 * either the state directly or a screen hosted in a Navigator. Results are read back through the
 * request counters, the toast readers and the named-widget lookups. TearDown takes the window down
 * before the state that its screens were built on.
 */
#pragma once

#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/shell/shell_gates.h"
#include "services/app_state.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "support/alert_invalidations.h"
#include "support/backend_fixture.h"
#include "support/ui_driver.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <memory>

inline const QString kExporterPhone = QStringLiteral("+254711000222");
inline const QString kGuardTail = QStringLiteral(" requires an approved exporter warehouse and an online connection.");

// A detached AppState signed in as an exporter (verified unless a test says otherwise),
// online, against the fake backend; an RPC log by name; helpers to host a screen in a
// window of a chosen width inside a navigator; recorded gate snack bars.
class ExporterFixture : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        state = AppState::createDetached();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->sessionPhone = kExporterPhone;
        state->sessionName = QStringLiteral("Amina Njeri");
        state->isAuthenticated = true;
        state->isOnline = true;
        state->currentRole = UserRole::exporter;
        alertInvalidations.watch(*state);
        setExporterStatus("approved");
        auto &h = ShellGates::handlers();
        // The handler table outlives a single test and this lambda holds the fixture, so TearDown
        // has to reset it.
        h.snackBar = [this](QWidget *, const QString &text, std::chrono::milliseconds) { gateSnacks.append(text); };
        // Registered directly rather than through answer, so this default reply adds nothing to
        // calls. A test that needs facilities registers its own reply.
        m_backend.onRpc(QStringLiteral("list_my_facilities"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray());
        });
    }
    void TearDown() override
    {
        // The window goes first because showScreen hands its screens a reference to the state
        // released below.
        host.reset();
        ShellGates::resetHandlers();
        state.reset();
        BackendFixture::TearDown();
    }

    void setExporterStatus(const char *status)
    {
        const UserRole exporter = UserRole::exporter;
        state->enrollmentsByRole.insert(exporter.name(),
                                        {{QStringLiteral("role"), QStringLiteral("exporter")},
                                         {QStringLiteral("status"), QString::fromLatin1(status)}});
    }

    // A procedure that answers `reply` and records the parameters of every call.
    void answer(const QString &rpc, const QJsonValue &reply)
    {
        // The name and reply are captured by value, so the handler may run long after answer
        // returns. Re-scripting a name keeps its earlier log, so the newest call is then last(),
        // not first().
        m_backend.onRpc(rpc, [this, rpc, reply](const QJsonObject &params) {
            calls[rpc].append(params);
            return FakeReply::json(200, reply);
        });
    }
    // A procedure that refuses with a PostgREST error.
    void refuse(const QString &rpc, const QString &message, int status = 400)
    {
        // The parameters are logged before refusing, so a refused call still shows what was sent.
        m_backend.onRpc(rpc, [this, rpc, message, status](const QJsonObject &params) {
            calls[rpc].append(params);
            return FakeReply::json(status, QJsonObject{{"code", "P0001"}, {"message", message}, {"details", "d"}, {"hint", "h"}});
        });
    }
    int rpcCount(const QString &rpc) const
    {
        int count = 0;
        // The exact path comparison leaves out procedures whose names merely begin with rpc.
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + rpc))
            count += r.path == QStringLiteral("/rest/v1/rpc/") + rpc ? 1 : 0;
        return count;
    }
    // Sums six read procedures; the writing ones and the quality event history do not count.
    int warehouseCalls() const
    {
        int count = 0;
        for (const char *rpc : {"list_exporter_pending_dispatches", "list_exporter_inventory", "list_exporter_staging_lots",
                                "list_exporter_quarantined_receipts", "list_exporter_consignments",
                                "get_exporter_warehouse_capabilities"})
            count += rpcCount(QString::fromLatin1(rpc));
        return count;
    }

    static void settle(int rounds = 8)
    {
        // processEvents alone leaves deleteLater objects pending, so they are flushed explicitly.
        // Repeating covers events posted while handling earlier ones.
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Keeps events running while it polls, and returns false on timeout, so callers must check the
    // result.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // A window of `width` × `height` holding a navigator whose root page is `page`.
    Navigator *hostInNavigator(QWidget *page, int width, int height = 760)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, height);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        // The page passes to the navigator's widget tree here, so the caller must not delete it.
        navigator->pushPage(QStringLiteral("root"), [page](QWidget *parent) {
            page->setParent(parent);
            return page;
        });
        host->show();
        settle();
        return navigator;
    }
    template <typename Screen>
    Screen *showScreen(int width, int height = 760)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, height);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        Screen *screen = nullptr;
        AppState *s = state.get();
        // The builder writes to a local by reference, so it must run before this function returns.
        navigator->pushPage(QStringLiteral("root"), [&screen, s](QWidget *parent) {
            screen = new Screen(*s, parent);
            return screen;
        });
        host->show();
        settle();
        return screen;
    }

    // The text of the snack bar the exporter screens show last, and its tone.
    QString snackText() const
    {
        // Picks the first visible toast in child order; with no window or no visible toast the
        // text is empty.
        for (ToastWidget *toast : host ? host->findChildren<ToastWidget *>() : QList<ToastWidget *>())
            if (toast->isVisible())
                return toast->fullMessage();
        return {};
    }
    // Returns -1 when no toast is visible; a visible toast without a tone property gives 0.
    int snackTone() const
    {
        for (ToastWidget *toast : host ? host->findChildren<ToastWidget *>() : QList<ToastWidget *>())
            if (toast->isVisible())
                return toast->property("tone").toInt();
        return -1;
    }
    template <typename T = QWidget>
    T *named(const QString &name) const
    {
        return Ui::find<T>(host.get(), name);
    }
    QString labelText(const QString &name) const
    {
        auto *label = named<QLabel>(name);
        // An absent label yields a marker text, so a comparison fails readably instead of
        // dereferencing null.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> host;
    // Owned by host through its parent and set by showScreen; hostInNavigator returns its
    // navigator instead.
    Navigator *navigator = nullptr;
    QHash<QString, QList<QJsonObject>> calls;
    QStringList gateSnacks;
    AlertInvalidations alertInvalidations;
};
