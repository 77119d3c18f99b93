/*
 * Runs the query builder, the remote procedure calls and their error handling against a fake
 * backend that evaluates the queries it receives. A test builds a query from client(), runs it to
 * its end with runTask and then looks at two things: the rows or exception that came back, and the
 * request the backend recorded. Most tests share the small tables filled before each test, so
 * expected results are lists of row ids. Requests are recorded in order, which lets a test look at
 * the last one or count forward to a certain one.
 */
#include "support/backend_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/build_settings.h"

#include <QtCore/QJsonArray>

namespace {

// Fixture with three plots and three visits. The values are picked so that filters, null ordering
// and embedding each give a different set of ids.
class PostgrestTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        FakeTable &plots = m_backend.table(QStringLiteral("plots"));
        // Plot 1 is the one row with a null owner; the "is null" filter and the nulls-first and
        // nulls-last orders depend on it.
        plots.insert({{"id", 1}, {"name", "North"}, {"area", 2.5}, {"owner", QJsonValue()}});
        plots.insert({{"id", 2}, {"name", "South"}, {"area", 1.0}, {"owner", "amina"}});
        plots.insert({{"id", 3}, {"name", "East"}, {"area", 4.0}, {"owner", "baraka"}});
        FakeTable &visits = m_backend.table(QStringLiteral("visits"));
        // Plot 1 has two visits, one with qty 0, plot 3 has one and plot 2 has none. An inner
        // embed with qty above 0 therefore drops plot 2 and also shortens the list of plot 1.
        visits.insert({{"id", 10}, {"plot_id", 1}, {"qty", 3}});
        visits.insert({{"id", 11}, {"plot_id", 1}, {"qty", 0}});
        visits.insert({{"id", 12}, {"plot_id", 3}, {"qty", 5}});
    }
    // Reduces rows to their ids in the order received, so a comparison checks the order as well as
    // the choice of rows. A row without an id counts as 0.
    QList<int> ids(const QJsonArray &rows)
    {
        QList<int> out;
        for (const QJsonValue &r : rows)
            out << r.toObject().value("id").toInt();
        return out;
    }
};

TEST_F(PostgrestTest, SelectSendsStandardHeadersAndParsesRows)
{
    const QJsonArray rows = runTask(client().from("plots").select("id,name").order("id").rows());
    EXPECT_EQ(ids(rows), (QList<int>{1, 2, 3}));
    const FakeRequest &r = m_backend.requests().last();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/rest/v1/plots");
    EXPECT_EQ(r.header("apikey"), m_backend.anonKey().toUtf8());
    EXPECT_EQ(r.header("authorization"), "Bearer " + m_backend.anonKey().toUtf8());
    EXPECT_EQ(r.header("x-client-info"), "kavendu-qt/" + BuildSettings::appVersion().toUtf8());
    // The whole query string is compared, so the order of the parameters and the plain comma count
    // too. order() without a direction means ascending.
    EXPECT_EQ(r.query, "select=id,name&order=id.asc");
}

// One filter call and the plot ids it should leave, in ascending order.
struct FilterCase {
    const char *name;
    std::function<void(PostgrestQuery &)> apply;
    QList<int> expected;
};

TEST_F(PostgrestTest, FiltersAreEvaluatedAsSent)
{
    // The numbers sit on the borders: "gt 1.0" leaves out South, whose area is exactly 1.0, while
    // "gte 2.5" keeps North at exactly 2.5. In the patterns * stands for any run of characters, so
    // "*th" finds North and South, and "EA*" finds East only because ilike ignores case.
    const QList<FilterCase> cases{
        {"eq", [](PostgrestQuery &q) { q.eq("name", "South"); }, {2}},
        {"neq", [](PostgrestQuery &q) { q.neq("id", 2); }, {1, 3}},
        {"gt", [](PostgrestQuery &q) { q.gt("area", 1.0); }, {1, 3}},
        {"gte", [](PostgrestQuery &q) { q.gte("area", 2.5); }, {1, 3}},
        {"lt", [](PostgrestQuery &q) { q.lt("area", 2.5); }, {2}},
        {"lte", [](PostgrestQuery &q) { q.lte("id", 2); }, {1, 2}},
        {"in", [](PostgrestQuery &q) { q.in("id", {1, 3}); }, {1, 3}},
        {"is null", [](PostgrestQuery &q) { q.is("owner", "null"); }, {1}},
        {"like", [](PostgrestQuery &q) { q.like("name", "*th"); }, {1, 2}},
        {"ilike", [](PostgrestQuery &q) { q.ilike("name", "EA*"); }, {3}},
        {"or", [](PostgrestQuery &q) { q.or_("id.eq.1,owner.eq.baraka"); }, {1, 3}},
        {"not in", [](PostgrestQuery &q) { q.not_("id", "in", QVariantList{1, 2}); }, {3}},
        {"not is", [](PostgrestQuery &q) { q.not_("owner", "is", "null"); }, {2, 3}},
    };
    for (const FilterCase &c : cases) {
        // The order is fixed before the filter is applied, since the expected lists are compared
        // element by element.
        PostgrestQuery q = client().from("plots").select().order("id");
        c.apply(q);
        EXPECT_EQ(ids(runTask(q.rows())), c.expected) << c.name;
    }
}

TEST_F(PostgrestTest, AwkwardValuesRoundTripExactly)
{
    // Each value holds something with a meaning in a filter list or in a URL: commas, brackets,
    // quotes, spaces, plus, backslash, dots, percent and ampersand, as well as letters outside
    // ASCII. A row's id is the index of its value here.
    const QStringList values{"a,b", "x(y)z", "say \"hi\"", "two words", "+254700000001", "Kĩrĩnyaga ŋombe", "back\\slash", "a.b:c", "50%&x=1"};
    FakeTable &t = m_backend.table(QStringLiteral("names"));
    for (int i = 0; i < values.size(); ++i)
        t.insert({{"id", i}, {"v", values[i]}});
    // Each value makes three requests, by eq, in and or, so value i starts at request 3 * i.
    // Request 12, looked at below, is therefore the eq of value 4, the one that begins with a
    // plus. Adding a request to this loop or moving a value shifts that index.
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(ids(runTask(client().from("names").select().eq("v", values[i]).rows())), QList<int>{i}) << qPrintable(values[i]);
        EXPECT_EQ(ids(runTask(client().from("names").select().in("v", {values[i], "zzz"}).rows())), QList<int>{i}) << qPrintable(values[i]);
        // No row has the id -1, so the second condition matches nothing and the one row found has
        // to come from the quoted value.
        const QString orList = "v.eq." + PostgrestQuery::quoteListValue(values[i]) + ",id.eq.-1";
        EXPECT_EQ(ids(runTask(client().from("names").select().or_(orList).rows())), QList<int>{i}) << qPrintable(values[i]);
    }
    // A literal plus is never sent bare (the server would read a space).
    EXPECT_TRUE(m_backend.requests().at(12).query.contains("v=eq.%2B254700000001"));
    for (const FakeRequest &r : m_backend.requests())
        EXPECT_FALSE(r.query.contains('+')) << r.query.constData();
    // A value with a special character is wrapped in double quotes and its own quotes get a
    // backslash; a plain word stays bare.
    EXPECT_EQ(PostgrestQuery::quoteListValue("Quote:\""), "\"Quote:\\\"\"");
    EXPECT_EQ(PostgrestQuery::quoteListValue("plain"), "plain");
}

TEST_F(PostgrestTest, OrderWithNullsLimitOffsetAndCount)
{
    // Ascending by owner the rows are null (1), amina (2), baraka (3). Only the place of the null
    // changes between the two queries: 1, 2, 3 with nulls first and 2, 3, 1 with nulls last.
    auto rows = runTask(client().from("plots").select().order("owner", true, PostgrestQuery::Nulls::first).rows());
    EXPECT_EQ(ids(rows), (QList<int>{1, 2, 3}));
    rows = runTask(client().from("plots").select().order("owner", true, PostgrestQuery::Nulls::last).rows());
    EXPECT_EQ(ids(rows), (QList<int>{2, 3, 1}));
    EXPECT_TRUE(m_backend.requests().last().query.contains("order=owner.asc.nullslast"));
    // Descending ids cut to two rows give 3 and 2, while the count is that of the whole match, 3.
    // As the page holds less than the total, the status is 206 and not 200.
    const PostgrestResult r = runTask(client().from("plots").select().order("id", false).limit(2).offset(0).count().execute());
    EXPECT_EQ(ids(r.rows), (QList<int>{3, 2}));
    ASSERT_TRUE(r.count.has_value());
    EXPECT_EQ(*r.count, 3);
    EXPECT_EQ(r.status, 206);
    EXPECT_TRUE(m_backend.requests().last().header("prefer").contains("count=exact"));
}

TEST_F(PostgrestTest, EmbedsWithInnerAndEmbeddedOrder)
{
    // The last argument of order() names the embedded table, so qty sorts the visits inside a plot
    // and not the plots. Plot 1 then lists qty 3 before qty 0.
    auto rows = runTask(client().from("plots").select("*,visits(*)").order("id").order("qty", false, PostgrestQuery::Nulls::unspecified, "visits").rows());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject().value("visits").toArray().size(), 2);
    EXPECT_EQ(rows[0].toObject().value("visits").toArray()[0].toObject().value("qty").toInt(), 3);
    EXPECT_TRUE(m_backend.requests().last().query.contains("visits.order=qty.desc"));
    // The filter on visits.qty works on the embedded rows, and !inner then drops plots with no
    // visit left. Plot 1 keeps the visit with 3, plot 3 the one with 5, and plot 2 had none.
    rows = runTask(client().from("plots").select("id,visits!inner(*)").gt("visits.qty", 0).order("id").rows());
    EXPECT_EQ(ids(rows), (QList<int>{1, 3}));
    EXPECT_EQ(rows[0].toObject().value("visits").toArray().size(), 1);
}

// single() treats anything but one row as an error; maybeSingle() accepts no row as an empty
// optional but still fails on several.
TEST_F(PostgrestTest, SingleAndMaybeSingle)
{
    EXPECT_EQ(runTask(client().from("plots").select().eq("id", 2).single()).value("name").toString(), "South");
    // single() asks for one object through the Accept header, so it is the server that refuses
    // when no row matches.
    EXPECT_EQ(m_backend.requests().last().header("accept"), "application/vnd.pgrst.object+json");
    try {
        runTask(client().from("plots").select().eq("id", 99).single());
        ADD_FAILURE() << "no failure";
    } catch (const PostgrestException &e) {
        EXPECT_EQ(e.code, "PGRST116");
        EXPECT_EQ(e.status(), 406);
    }
    EXPECT_FALSE(runTask(client().from("plots").select().eq("id", 99).maybeSingle()).has_value());
    EXPECT_EQ(runTask(client().from("plots").select().eq("id", 3).maybeSingle())->value("id").toInt(), 3);
    // Without a filter three plots match, which is too many even for maybeSingle().
    EXPECT_THROW(runTask(client().from("plots").select().maybeSingle()), PostgrestException);
}

// The steps build on each other: row 4 is inserted, merged, left alone, updated and deleted, so
// their order matters.
TEST_F(PostgrestTest, WritesSendPreferAndReturnRepresentation)
{
    // Calling select() on a write is what asks for the written rows; the upsert below goes without
    // it and sends return=minimal.
    auto rows = runTask(client().from("plots").insert(QJsonObject{{"id", 4}, {"name", "West"}}).select().rows());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(m_backend.requests().last().method, "POST");
    EXPECT_EQ(m_backend.requests().last().header("prefer"), "return=representation");
    EXPECT_EQ(m_backend.requests().last().json().value("name").toString(), "West");

    runTask(client().from("plots").upsert(QJsonArray{QJsonObject{{"id", 4}, {"name", "West 2"}}}, "id").execute());
    EXPECT_EQ(m_backend.requests().last().header("prefer"), "return=minimal, resolution=merge-duplicates");
    EXPECT_TRUE(m_backend.requests().last().query.contains("on_conflict=id"));
    EXPECT_EQ(m_backend.table("plots").rows().last().value("name").toString(), "West 2");

    // The third argument turns the merge into "ignore duplicates". Row 4 already exists, so it
    // keeps the name "West 2".
    runTask(client().from("plots").upsert(QJsonObject{{"id", 4}, {"name", "ignored"}}, "id", true).execute());
    EXPECT_TRUE(m_backend.requests().last().header("prefer").contains("resolution=ignore-duplicates"));
    EXPECT_EQ(m_backend.table("plots").rows().last().value("name").toString(), "West 2");

    rows = runTask(client().from("plots").update(QJsonObject{{"area", 9.0}}).eq("id", 4).select("id,area").rows());
    EXPECT_EQ(m_backend.requests().last().method, "PATCH");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("area").toDouble(), 9.0);

    rows = runTask(client().from("plots").remove().eq("id", 4).select().rows());
    EXPECT_EQ(m_backend.requests().last().method, "DELETE");
    EXPECT_EQ(ids(rows), QList<int>{4});
    // The delete carried its filter, so the three plots from SetUp are still there.
    EXPECT_EQ(m_backend.table("plots").rows().size(), 3);

    // Id 1 is taken. The backend answers 409 with 23505, the PostgreSQL code for a unique
    // violation, and the exception carries both.
    try {
        runTask(client().from("plots").insert(QJsonObject{{"id", 1}}).execute());
        ADD_FAILURE();
    } catch (const PostgrestException &e) {
        EXPECT_EQ(e.code, "23505");
        EXPECT_EQ(e.status(), 409);
    }
}

TEST_F(PostgrestTest, RpcResultsOfEveryShape)
{
    // The handlers return a number, an object, an array, a string and no body at all, because the
    // result is a JSON value of whatever type the function gives. "scalar" adds 1 to its argument,
    // so 41 comes back as 42 only if the argument arrived.
    m_backend.onRpc("scalar", [](const QJsonObject &p) { return FakeReply::json(200, p.value("p_a").toInt() + 1); });
    m_backend.onRpc("object", [](const QJsonObject &p) { return FakeReply::json(200, p); });
    m_backend.onRpc("list", [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{1, 2}); });
    m_backend.onRpc("text", [](const QJsonObject &) { return FakeReply::json(200, "done"); });
    m_backend.onRpc("void", [](const QJsonObject &) { return FakeReply::empty(204); });
    EXPECT_EQ(runTask(client().rpc("scalar", {{"p_a", 41}})).toInt(), 42);
    EXPECT_EQ(m_backend.requests().last().path, "/rest/v1/rpc/scalar");
    EXPECT_EQ(m_backend.requests().last().method, "POST");
    EXPECT_EQ(m_backend.requests().last().json().value("p_a").toInt(), 41);
    EXPECT_EQ(runTask(client().rpc("object", {{"k", "v"}})).toObject().value("k").toString(), "v");
    EXPECT_EQ(runTask(client().rpc("list")).toArray().size(), 2);
    EXPECT_EQ(runTask(client().rpc("text")).toString(), "done");
    // A 204 has no body to parse; it has to become a null value and not a parse error.
    EXPECT_TRUE(runTask(client().rpc("void")).isNull());
}

// One broken reply and the exception expected for it. The code and status are compared only when a
// PostgrestException is caught; for a network failure they are just filled in.
struct FailureCase {
    const char *name;
    FakeReply reply;
    enum { postgrest, network } type;
    // Empty when the reply has no error code in JSON, as with an HTML page from a gateway.
    QString code;
    int status;
    int times = 1;  // a dropped reused connection is retried once by the network layer
};

TEST_F(PostgrestTest, FailuresAreTypedAndNeverHang)
{
    // The normal answer of "f". Each case puts its broken reply in front of it, and once those are
    // used up the call succeeds again.
    m_backend.onRpc("f", [](const QJsonObject &) { return FakeReply::json(200, 1); });
    FakeReply slow = FakeReply::json(200, 1);
    // Three times the 500 ms request time-out set below, so this reply comes too late.
    slow.delayMs = 1500;
    // The dividing line is whether a complete HTTP reply arrived. If it did, even an HTML page or
    // a 200 with broken JSON is a PostgrestException with that status; a dropped, truncated or
    // late reply is a NetworkException.
    const QList<FailureCase> cases{
        {"raise", FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Lot is closed"}, {"details", QJsonValue()}, {"hint", "h"}}), FailureCase::postgrest, "P0001", 400},
        {"rls", FakeReply::json(403, QJsonObject{{"code", "42501"}, {"message", "new row violates row-level security policy"}}), FailureCase::postgrest, "42501", 403},
        {"jwt", FakeReply::json(401, QJsonObject{{"code", "PGRST303"}, {"message", "JWT expired"}}), FailureCase::postgrest, "PGRST303", 401},
        {"html 502", FakeReply::text(502, "<html><body>Bad gateway</body></html>", "text/html"), FailureCase::postgrest, "", 502},
        {"malformed 200", FakeReply::text(200, "{\"a\":", "application/json"), FailureCase::postgrest, "", 200},
        {"dropped", FakeReply::dropped(), FailureCase::network, "", 0, 2},
        {"truncated", FakeReply::truncated("[1,2,3"), FailureCase::network, "", 0},
        {"timeout", slow, FailureCase::network, "", 0},
    };
    client().setRequestTimeout(std::chrono::milliseconds(500));
    for (const FailureCase &c : cases) {
        // "dropped" has to be queued twice: with one, the retry would reach the normal handler and
        // the call would succeed, which the test counts as a failure.
        m_backend.failNext(c.reply, "/rest/v1/rpc/f", c.times);
        try {
            runTask(client().rpc("f"));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const PostgrestException &e) {
            EXPECT_EQ(c.type, FailureCase::postgrest) << c.name;
            EXPECT_EQ(e.code, c.code) << c.name;
            EXPECT_EQ(e.status(), c.status) << c.name;
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
        } catch (const NetworkException &e) {
            EXPECT_EQ(c.type, FailureCase::network) << c.name << " " << e.what();
        }
    }
    EXPECT_EQ(runTask(client().rpc("f")).toInt(), 1);  // the client still works afterwards
}

TEST_F(PostgrestTest, UnreachableServerIsANetworkFailure)
{
    // This client has an address of its own on which no server of the test listens, so the failure
    // comes from connecting and not from a reply.
    SupabaseClient offline(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("k"));
    EXPECT_THROW(runTask(offline.rpc("f")), NetworkException);
}

} // namespace

namespace {

TEST_F(PostgrestTest, OrConditionsQuoteEveryValue)
{
    // Values that, unquoted, would end their condition early or add conditions of their own.
    const QStringList values{"a,id.gt.0", "x(y)z", "say \"hi\"", "two words", "close)", "+254700000001", "back\\slash"};
    // As above, the id of a row is the index of its value, so a condition that leaks out of its
    // value shows up as extra ids. Unquoted, "a,id.gt.0" would add a condition matching rows 1 to
    // 6.
    FakeTable &t = m_backend.table(QStringLiteral("names"));
    for (int i = 0; i < values.size(); ++i)
        t.insert({{"id", i}, {"v", values[i]}});
    for (int i = 0; i < values.size(); ++i) {
        // Here or_() gets structured conditions and does the quoting itself, unlike the ready-made
        // string used earlier. The id -1 again matches no row.
        const QList<OrCondition> conditions{{"v", "eq", values[i]}, {"id", "eq", -1}};
        EXPECT_EQ(ids(runTask(client().from("names").select().or_(conditions).rows())), QList<int>{i}) << qPrintable(values[i]);
    }
    // Lists inside an or: the first condition finds rows 0 and 1, the second leaves out ids 0 to 5
    // and so finds row 6, the last of the seven. Together that is 0, 1 and 6.
    const QList<OrCondition> lists{{"v", "in", QVariantList{values[0], values[1]}}, {"id", "not.in", QVariantList{0, 1, 2, 3, 4, 5}}};
    EXPECT_EQ(ids(runTask(client().from("names").select().order("id").or_(lists).rows())), (QList<int>{0, 1, 6}));
}

} // namespace
