/*
 * Puts a roster page into a small running app for the tests: a signed-in state, a local store and
 * a window whose navigator holds a first page. A test scripts the backend with answer and refuse,
 * opens its page, and lets pending events run with settle. It then reads what was sent through
 * rpcCalls and rpcNames, and what the user sees through notice. The result a page closes with
 * lands in closedWith.
 */
#pragma once

#include "navigation/navigator.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/scripted_file_picker.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <ostream>

// GoogleTest picks this up by its name, so a failed comparison prints the text itself.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A signed-in facility manager's detached state against the fake backend, and a window with
// a navigator in which a roster page opens over a first page.
class RosterScreensFixture : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        // The state keeps a plain pointer to the store, so the store has to outlive it.
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = QStringLiteral("+254711000444");
        state->currentRole = UserRole::aggregator;
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        // A page opened by a test lies above this one and can be popped back to it.
        navigator->pushPage(QStringLiteral("/aggregator/farmer-roster"), [](QWidget *parent) { return new QWidget(parent); });
    }
    void TearDown() override
    {
        // The order matters: the pages refer to the state and the state to the store, so the
        // window goes first and pending events run while both still exist.
        window.reset();
        QCoreApplication::processEvents();
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    template <typename Page>
    Page *open(int width, int height = 820)
    {
        window->resize(width, height);
        window->show();
        Page *page = nullptr;
        // The builder writes to the local `page`, so it has to run before open returns.
        navigator->pushPage(QStringLiteral("page"), [&](QWidget *parent) { return page = new Page(*state, parent); },
                            [this](const QVariant &result) { closedWith = result; });
        settle();
        return page;
    }
    void settle(int turns = 5)
    {
        // Several turns, because handling one event may post the next.
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents();
    }

    // Malformed JSON gives an empty object here, not a failure.
    static QJsonObject obj(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
    static QJsonArray arr(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }
    void answer(const QString &procedure, const QJsonValue &value)
    {
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    // A refusal of a procedure as the backend writes it.
    void refuse(const QString &procedure, const QString &message)
    {
        m_backend.onRpc(procedure, [message](const QJsonObject &) {
            // Code and details are filled in so that a test can tell whether a page shows the
            // message alone.
            return FakeReply::json(400, QJsonObject{{QStringLiteral("code"), QStringLiteral("P0001")},
                                                   {QStringLiteral("message"), message},
                                                   {QStringLiteral("details"), QStringLiteral("trigger check")},
                                                   {QStringLiteral("hint"), QJsonValue()}});
        });
    }
    QList<QJsonObject> rpcCalls(const QString &procedure) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + procedure))
            out.append(r.json());
        return out;
    }
    // The procedures called, in order.
    QStringList rpcNames() const
    {
        QStringList out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/")))
            out.append(r.path.mid(QStringLiteral("/rest/v1/rpc/").size()));
        return out;
    }
    // The visible snack bar's text and colour ("" when none).
    struct Notice
    {
        QString text;
        QString colour;
    };
    Notice notice() const
    {
        // With several bars visible, the first one found is returned.
        for (ToastWidget *bar : window->findChildren<ToastWidget *>()) {
            if (bar->isVisible())
                return {bar->fullMessage(), bar->property("kvColour").toString()};
        }
        return {};
    }
    ScriptedFilePicker &picker() { return ScriptedFilePicker::installed(); }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Owned by the window; not to be used once that is reset.
    Navigator *navigator = nullptr;
    // Stays invalid until a page closes with a value.
    QVariant closedWith;
};

// Compared as text with the bar's colour property, so the spelling has to match exactly.
inline constexpr const char *kRosterRed = "#b91c1c";
inline constexpr const char *kRosterGreen = "#15803d";
