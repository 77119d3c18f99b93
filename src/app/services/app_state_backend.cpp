// The few calls AppState makes into the backend client, kept in one place.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "services/backend_reply.h"


// Passes AppState's reads, remote calls and sign-out to the backend client and turns replies into
// Qt values. The session readers answer at once from the current session, giving an empty string
// or false without one, while the coroutines fetch the client first and let failures reach the
// caller. Coroutine parameters such as names and ids are taken by value so they survive
// suspension.
QString AppState::currentBackendUserPhone() const
{
    return AuthSupport::sessionUserPhone();
}

QString AppState::currentBackendUserId() const
{
    return AuthSupport::sessionUserId();
}

// Applies the same validity test as AuthSupport::sessionUser(), so a session that is present but
// invalid counts as none.
bool AppState::hasBackendSession() const
{
    SupabaseClient *client = Backend::client();
    if (!client)
        return false;
    const std::optional<AuthSession> session = client->auth().currentSession();
    return session && session->isValid();
}

QCoro::Task<QJsonValue> AppState::backendRpc(QString name, QJsonObject params)
{
    SupabaseClient &client = AuthSupport::client();
    co_return co_await client.rpc(name, params);
}

// Joins backendRpc() with rpcMap(): a reply without a usable row throws StateError with the given
// message. The state is held by reference and must outlive the task.
QCoro::Task<QVariantMap> BackendReply::rowOf(AppState &state, QString rpc, QJsonObject params, QString invalidMessage)
{
    const QJsonValue reply = co_await state.backendRpc(rpc, params);
    co_return AppState::rpcMap(reply, invalidMessage);
}

QCoro::Task<QVariant> AppState::backendRpcKeepingNumberForms(QString name, QJsonObject params)
{
    SupabaseClient &client = AuthSupport::client();
    co_return co_await client.rpcKeepingNumberForms(name, params);
}

// Awaits the auth client's user call, unlike currentBackendUserPhone(), which reads the session
// already held. A user without a phone gives an empty string.
QCoro::Task<QString> AppState::backendFetchUserPhone()
{
    SupabaseClient &client = AuthSupport::client();
    const QJsonObject user = co_await client.auth().getUser();
    co_return user.value(QStringLiteral("phone")).toString();
}

QCoro::Task<> AppState::backendSignOut()
{
    SupabaseClient &client = AuthSupport::client();
    co_await client.auth().signOut();
}

QCoro::Task<std::optional<QVariantMap>> AppState::backendFacilityRow(QString facilityId, QString columns)
{
    SupabaseClient &client = AuthSupport::client();
    // The limit keeps the reply within the single row that maybeSingle() expects. No match gives
    // an empty optional, which callers must tell apart from a row with null columns.
    const std::optional<QJsonObject> row = co_await client.from(QStringLiteral("trace_facilities"))
                                               .select(columns)
                                               .eq(QStringLiteral("facility_id"), facilityId)
                                               .limit(1)
                                               .maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return row->toVariantMap();
}

// Without a client the returned connection is empty and the handler is never called. Otherwise the
// connection ends with this AppState, since it is the receiver.
QMetaObject::Connection AppState::subscribeBackendAuthEvents(std::function<void(bool)> handler)
{
    SupabaseClient *client = Backend::client();
    if (!client)
        return {};
    return connect(&client->auth(), &SupabaseAuth::authStateChanged, this,
                   [handler](AuthChangeEvent event, const AuthSession &session) {
                       // The start-up announcement reports what was restored; with nothing
                       // stored there is no session to have lost.
                       if (event == AuthChangeEvent::INITIAL_SESSION)
                           return;
                       // True tells the handler the session is gone. A later event that still
                       // carries a valid session passes false.
                       handler(event == AuthChangeEvent::SIGNED_OUT || !session.isValid());
                   });
}
