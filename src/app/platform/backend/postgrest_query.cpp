/*
 * Builds PostgREST requests from chained calls and turns the replies into rows or typed failures.
 * The filter, order and write methods only collect unencoded parameters, Prefer entries and a
 * body; queryString() encodes the parameters at the end. run() then assembles method, URL and
 * headers and hands them to the coroutine runPrepared(), whose result rowsOf(), singleOf() and
 * maybeSingleOf() narrow to what the caller asked for. A select() meant for the rows a write
 * returns has to follow the write call.
 */
#include "platform/backend/postgrest_query.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_client.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

namespace {

// Holds its own copies of everything the request needs, so the coroutine that receives it does not
// depend on the builder.
struct PreparedRequest {
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
};

// Gives the text form used in filters. Booleans and null are handled first because PostgREST
// expects the words true, false and null; other types go through toString(), so 5 becomes "5".
QString variantText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull())
        return QStringLiteral("null");
    return value.toString();
}

// Each item is quoted on its own before joining: the values 1 and "a,b" give (1,"a,b"), where the
// inner comma cannot split the item. An empty list gives ().
QString listText(const QVariantList &values)
{
    QStringList items;
    items.reserve(values.size());
    for (const QVariant &v : values)
        items << PostgrestQuery::quoteListValue(variantText(v));
    return QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

// Reads PostgREST's error body; anything else (an HTML page, a gateway text) still gives
// a typed failure carrying the status.
PostgrestException postgrestError(const HttpResponse &reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        // Either key is enough to treat the object as a PostgREST error; the fields that are
        // absent become empty texts.
        if (o.contains(QLatin1String("message")) || o.contains(QLatin1String("code"))) {
            const QJsonValue code = o.value(QLatin1String("code"));
            // A numeric code is written out in decimal, because toString() on a JSON number would
            // give an empty text.
            return PostgrestException(code.isDouble() ? QString::number(code.toInt()) : code.toString(),
                                      o.value(QLatin1String("message")).toString(),
                                      o.value(QLatin1String("details")).toString(),
                                      o.value(QLatin1String("hint")).toString(), reply.status);
        }
    }
    return PostgrestException(QString(),
                              QStringLiteral("The server answered HTTP %1 with an unreadable body").arg(reply.status),
                              QString(), QString(), reply.status);
}

PostgrestQuery::PostgrestQuery(SupabaseClient *client, QString table) : m_client(client), m_table(std::move(table)) {}

PostgrestQuery &PostgrestQuery::select(const QString &columns)
{
    // Called after insert(), update() or another write, this also asks for the written rows back,
    // through the Prefer entry that run() builds. Called before the write, the flag stays false
    // and queryString() leaves the columns out.
    m_select = columns;
    if (m_method != Method::get)
        m_selectAfterWrite = true;
    return *this;
}

// The macro argument serves as both the method name and the operator, so eq("id", 5) appends
// id=eq.5. Parameters are appended rather than replaced, which lets gte and lt on the same column
// form a range. The value is not quoted here, since list quoting applies only inside in.(...) and
// or=(...).
#define KV_SIMPLE_FILTER(name)                                                                   \
    PostgrestQuery &PostgrestQuery::name(const QString &column, const QVariant &value)            \
    {                                                                                             \
        m_params.append({column, QStringLiteral(#name ".") + variantText(value)});                \
        return *this;                                                                             \
    }
KV_SIMPLE_FILTER(eq)
KV_SIMPLE_FILTER(neq)
KV_SIMPLE_FILTER(gt)
KV_SIMPLE_FILTER(gte)
KV_SIMPLE_FILTER(lt)
KV_SIMPLE_FILTER(lte)
#undef KV_SIMPLE_FILTER

PostgrestQuery &PostgrestQuery::like(const QString &column, const QString &pattern)
{
    return filter(column, QStringLiteral("like"), pattern);
}

PostgrestQuery &PostgrestQuery::ilike(const QString &column, const QString &pattern)
{
    return filter(column, QStringLiteral("ilike"), pattern);
}

PostgrestQuery &PostgrestQuery::is(const QString &column, const QString &nullTrueFalse)
{
    return filter(column, QStringLiteral("is"), nullTrueFalse);
}

PostgrestQuery &PostgrestQuery::in(const QString &column, const QVariantList &values)
{
    return filter(column, QStringLiteral("in"), listText(values));
}

PostgrestQuery &PostgrestQuery::not_(const QString &column, const QString &op, const QVariant &value)
{
    // The operator decides how the value is read: "in" with the values 1 and 2 gives not.in.(1,2),
    // while "eq" with 5 gives not.eq.5.
    const QString text = op == QLatin1String("in") ? listText(value.toList()) : variantText(value);
    return filter(column, QStringLiteral("not.") + op, text);
}

PostgrestQuery &PostgrestQuery::or_(const QList<OrCondition> &conditions, const QString &foreignTable)
{
    QStringList parts;
    parts.reserve(conditions.size());
    for (const OrCondition &c : conditions) {
        // The suffix test also catches "not.in", whose value is a list as well.
        const bool list = c.op == QLatin1String("in") || c.op.endsWith(QLatin1String(".in"));
        // List items are quoted one by one in listText(); quoting the finished list again would
        // turn its parentheses into plain text.
        const QString value = list ? listText(c.value.toList()) : quoteListValue(variantText(c.value));
        parts << c.column + QLatin1Char('.') + c.op + QLatin1Char('.') + value;
    }
    return or_(parts.join(QLatin1Char(',')), foreignTable);
}

PostgrestQuery &PostgrestQuery::or_(const QString &filters, const QString &foreignTable)
{
    // With a foreign table the key carries its name as a prefix, for example plots.or.
    const QString key = foreignTable.isEmpty() ? QStringLiteral("or") : foreignTable + QStringLiteral(".or");
    m_params.append({key, QLatin1Char('(') + filters + QLatin1Char(')')});
    return *this;
}

PostgrestQuery &PostgrestQuery::filter(const QString &column, const QString &op, const QString &value)
{
    m_params.append({column, op + QLatin1Char('.') + value});
    return *this;
}

PostgrestQuery &PostgrestQuery::order(const QString &column, bool ascending, Nulls nulls, const QString &foreignTable)
{
    const QString key = foreignTable.isEmpty() ? QStringLiteral("order") : foreignTable + QStringLiteral(".order");
    QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nulls == Nulls::first)
        term += QStringLiteral(".nullsfirst");
    else if (nulls == Nulls::last)
        term += QStringLiteral(".nullslast");
    // Terms for the same key are merged into one parameter in call order: order("a") followed by
    // order("b", false) sends a.asc,b.desc, so the first call stays the main sort key. Terms for
    // an embedded table have their own key and stay apart.
    for (auto &p : m_params) {
        if (p.first == key) {
            p.second += QLatin1Char(',') + term;
            return *this;
        }
    }
    m_params.append({key, term});
    return *this;
}

PostgrestQuery &PostgrestQuery::limit(int count, const QString &foreignTable)
{
    m_params.append({foreignTable.isEmpty() ? QStringLiteral("limit") : foreignTable + QStringLiteral(".limit"),
                     QString::number(count)});
    return *this;
}

PostgrestQuery &PostgrestQuery::offset(int count)
{
    m_params.append({QStringLiteral("offset"), QString::number(count)});
    return *this;
}

PostgrestQuery &PostgrestQuery::count()
{
    // The total comes back in the Content-Range header, which runPrepared() reads into
    // PostgrestResult::count.
    m_prefer << QStringLiteral("count=exact");
    return *this;
}

PostgrestQuery &PostgrestQuery::schema(const QString &schema)
{
    m_schema = schema;
    return *this;
}

PostgrestQuery &PostgrestQuery::insert(const QJsonValue &rows)
{
    m_method = Method::post;
    // A value that is neither an array nor an object is sent as {}, because toObject() then gives
    // an empty object.
    m_body = rows.isArray() ? QJsonDocument(rows.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(rows.toObject()).toJson(QJsonDocument::Compact);
    if (rows.isArray()) {
        // Collects the union of the keys over the rows, since PostgREST otherwise expects the
        // objects of one bulk insert to have the same keys. Rows {a: 1} and {b: 2} give
        // columns="a","b". An array without any keys adds no parameter.
        QStringList columns;
        for (const QJsonValue &row : rows.toArray())
            for (const QString &key : row.toObject().keys())
                if (!columns.contains(key))
                    columns << key;
        QStringList quoted;
        for (const QString &c : columns)
            quoted << QLatin1Char('"') + c + QLatin1Char('"');
        if (!quoted.isEmpty())
            m_params.append({QStringLiteral("columns"), quoted.join(QLatin1Char(','))});
    }
    return *this;
}

PostgrestQuery &PostgrestQuery::upsert(const QJsonValue &rows, const QString &onConflict, bool ignoreDuplicates)
{
    // An upsert is an insert whose Prefer entry says what to do with a row that already exists:
    // skip it or merge into it. insert() sets the method, body and columns first.
    insert(rows);
    m_prefer << (ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                  : QStringLiteral("resolution=merge-duplicates"));
    // Without on_conflict PostgREST compares by the primary key.
    if (!onConflict.isEmpty())
        m_params.append({QStringLiteral("on_conflict"), onConflict});
    return *this;
}

PostgrestQuery &PostgrestQuery::update(const QJsonObject &values)
{
    // The rows to change are picked by the filters on the same builder, not by `values`.
    m_method = Method::patch;
    m_body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    return *this;
}

PostgrestQuery &PostgrestQuery::remove()
{
    m_method = Method::del;
    return *this;
}

// Leaves plain values alone and quotes the rest: a,b becomes "a,b", and 1.5 is quoted too because
// of its dot. An empty value becomes "" so that it still counts as an item.
QString PostgrestQuery::quoteListValue(const QString &value)
{
    static const QString reserved = QStringLiteral(",().:\" \\");
    bool needs = value.isEmpty();
    for (QChar c : value)
        if (reserved.contains(c) || c.isSpace())
            needs = true;
    if (!needs)
        return value;
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        // The two characters that have a meaning inside quotes get a backslash, otherwise a quote
        // in the value would end it early.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString PostgrestQuery::encodeQueryValue(const QString &value)
{
    // Everything but unreserved characters and a few harmless sub-delimiters is
    // escaped; '+' in particular becomes %2B (the server reads a bare '+' as a space).
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral(",()*:")));
}

QByteArray PostgrestQuery::queryString() const
{
    QList<QPair<QString, QString>> params;
    // For a write, the columns are sent only when the written rows were asked for.
    if (m_select && (m_method == Method::get || m_selectAfterWrite))
        params.append({QStringLiteral("select"), *m_select});
    params += m_params;
    QByteArray out;
    for (const auto &p : params) {
        if (!out.isEmpty())
            out += '&';
        // Key and value are encoded separately, before '=' and '&' are added, so an '&' inside a
        // value travels as %26 and cannot start another parameter.
        out += encodeQueryValue(p.first).toLatin1() + '=' + encodeQueryValue(p.second).toLatin1();
    }
    return out;
}

namespace {

// Takes the request by value so that it lives in the coroutine frame across the await, even when
// the builder was a temporary.
QCoro::Task<PostgrestResult> runPrepared(SupabaseClient *client, PreparedRequest request, bool singleObject)
{
    const HttpResponse reply = co_await client->send(request.method, request.url, request.headers, request.body);
    if (reply.status < 200 || reply.status >= 300)
        throw postgrestError(reply);
    PostgrestResult result;
    result.status = reply.status;
    const QByteArray range = reply.header("content-range");
    const int slash = range.indexOf('/');
    if (slash >= 0) {
        bool ok = false;
        const qint64 total = range.mid(slash + 1).toLongLong(&ok);
        if (ok)
            result.count = total;
    }
    // A write with return=minimal succeeds with an empty body, which would fail as JSON; it gives
    // a result without rows.
    if (reply.body.trimmed().isEmpty())
        co_return result;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw PostgrestException(QString(), QStringLiteral("The server's reply is not valid JSON"), QString(), QString(), reply.status);
    // One object and a list both end up in `rows`, so callers need not tell them apart. A bare
    // scalar leaves `rows` empty.
    if (doc.isArray())
        result.rows = doc.array();
    else if (doc.isObject())
        result.rows.append(doc.object());
    // An array is refused here even when it holds a single element.
    if (singleObject && !doc.isObject())
        throw PostgrestException(QString(), QStringLiteral("The server did not return one object"), QString(), QString(), reply.status);
    co_return result;
}

// The task is taken by value and awaited inside this frame, so it stays alive until its result is
// there.
QCoro::Task<QJsonArray> rowsOf(QCoro::Task<PostgrestResult> task)
{
    PostgrestResult r = co_await std::move(task);
    co_return r.rows;
}

QCoro::Task<QJsonObject> singleOf(QCoro::Task<PostgrestResult> task)
{
    PostgrestResult r = co_await std::move(task);
    co_return r.rows.first().toObject();
}

QCoro::Task<std::optional<QJsonObject>> maybeSingleOf(QCoro::Task<PostgrestResult> task)
{
    PostgrestResult r = co_await std::move(task);
    // The request asked for a list, so no match arrives as an empty array and not as an error.
    // More than one row is then reported with the code and status that PostgREST uses for
    // single().
    if (r.rows.isEmpty())
        co_return std::nullopt;
    if (r.rows.size() > 1)
        throw PostgrestException(QStringLiteral("PGRST116"), QStringLiteral("Cannot coerce the result to a single JSON object"),
                                 QStringLiteral("The result contains %1 rows").arg(r.rows.size()), QString(), 406);
    co_return r.rows.first().toObject();
}

} // namespace

// This is a plain function, not a coroutine: the builder's fields are read before it returns, and
// later steps use the copied request. That is what allows a temporary builder to be awaited.
QCoro::Task<PostgrestResult> PostgrestQuery::run(bool singleObject) const
{
    PreparedRequest request;
    switch (m_method) {
    case Method::get: request.method = "GET"; break;
    case Method::post: request.method = "POST"; break;
    case Method::patch: request.method = "PATCH"; break;
    case Method::del: request.method = "DELETE"; break;
    }
    const QByteArray query = queryString();
    // Encoding the table name keeps characters such as '/' or '?' from changing the path.
    QUrl url = m_client->serviceUrl(QStringLiteral("/rest/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(m_table)));
    // The query is already percent-encoded; strict mode takes it as such instead of trying to
    // correct it.
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    request.url = url;
    // Works on a copy, so running the same builder twice does not pile up return= entries.
    QStringList prefer = m_prefer;
    // A write states whether it wants rows back: insert(), select() and count() together send
    // "return=representation, count=exact".
    if (m_method != Method::get)
        prefer.prepend(m_selectAfterWrite ? QStringLiteral("return=representation") : QStringLiteral("return=minimal"));
    if (!prefer.isEmpty())
        request.headers.append(hdr("Prefer", prefer.join(QStringLiteral(", ")).toUtf8()));
    // With this media type PostgREST itself answers 406 unless exactly one row matches, and
    // runPrepared() throws that as a PostgrestException.
    if (singleObject)
        request.headers.append(hdr("Accept", "application/vnd.pgrst.object+json"));
    // PostgREST picks the schema from a different header for reads than for writes.
    if (!m_schema.isEmpty())
        request.headers.append({m_method == Method::get ? "Accept-Profile" : "Content-Profile", m_schema.toUtf8()});
    if (!m_body.isEmpty())
        request.headers.append(hdr("Content-Type", "application/json"));
    request.body = m_body;
    return runPrepared(m_client, std::move(request), singleObject);
}

QCoro::Task<PostgrestResult> PostgrestQuery::execute() const { return run(false); }
QCoro::Task<QJsonArray> PostgrestQuery::rows() const { return rowsOf(run(false)); }
QCoro::Task<QJsonObject> PostgrestQuery::single() const { return singleOf(run(true)); }
QCoro::Task<std::optional<QJsonObject>> PostgrestQuery::maybeSingle() const { return maybeSingleOf(run(false)); }
