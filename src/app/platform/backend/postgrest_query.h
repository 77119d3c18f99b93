#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class SupabaseClient;

// One condition of an or=(...) filter: `column`.`op`.`value` ("eq", "ilike", "is", "in",
// or "not.eq" and the like).
struct OrCondition {
    QString column;
    QString op;
    QVariant value;
};

struct PostgrestResult {
    int status = 0;
    QJsonArray rows;
    std::optional<qint64> count;  // with count(): the total of the Content-Range header
};

// A PostgREST request built step by step: client.from("plots").select("*").eq("id", 5).
// The builder is a value; the final call copies what it needs, so a temporary builder
// may be awaited directly.
class PostgrestQuery
{
public:
    PostgrestQuery(SupabaseClient *client, QString table);

    // Reading (also the representation returned by a write when called after it).
    PostgrestQuery &select(const QString &columns = QStringLiteral("*"));

    PostgrestQuery &eq(const QString &column, const QVariant &value);
    PostgrestQuery &neq(const QString &column, const QVariant &value);
    PostgrestQuery &gt(const QString &column, const QVariant &value);
    PostgrestQuery &gte(const QString &column, const QVariant &value);
    PostgrestQuery &lt(const QString &column, const QVariant &value);
    PostgrestQuery &lte(const QString &column, const QVariant &value);
    PostgrestQuery &like(const QString &column, const QString &pattern);
    PostgrestQuery &ilike(const QString &column, const QString &pattern);
    // is.null / is.true / is.false
    PostgrestQuery &is(const QString &column, const QString &nullTrueFalse);
    PostgrestQuery &in(const QString &column, const QVariantList &values);
    // not.<op>.<value>; for op "in" pass the values as a list.
    PostgrestQuery &not_(const QString &column, const QString &op, const QVariant &value);
    // or=(a.eq.1,b.eq.2) from conditions: every value is quoted as in() quotes it (a value
    // holding , ( ) " or a blank can neither end its condition nor add another), and the
    // value of an "in" condition is a list. The form for values from outside.
    PostgrestQuery &or_(const QList<OrCondition> &conditions, const QString &foreignTable = {});
    // or=(...) from logic text written as it stands (nested and(...) groups); only for text
    // made of constants: a value in it must already be quoted with quoteListValue().
    // `foreignTable` scopes the filter to an embedded resource.
    PostgrestQuery &or_(const QString &filters, const QString &foreignTable = {});
    // Any column=op.value filter (raw operator, value sent as given).
    PostgrestQuery &filter(const QString &column, const QString &op, const QString &value);

    enum class Nulls { unspecified, first, last };
    PostgrestQuery &order(const QString &column, bool ascending = true, Nulls nulls = Nulls::unspecified,
                          const QString &foreignTable = {});
    PostgrestQuery &limit(int count, const QString &foreignTable = {});
    PostgrestQuery &offset(int count);
    PostgrestQuery &count();  // Prefer: count=exact
    PostgrestQuery &schema(const QString &schema);

    // Writes. `rows` is one object or an array of objects.
    PostgrestQuery &insert(const QJsonValue &rows);
    PostgrestQuery &upsert(const QJsonValue &rows, const QString &onConflict = {}, bool ignoreDuplicates = false);
    PostgrestQuery &update(const QJsonObject &values);
    PostgrestQuery &remove();

    QCoro::Task<PostgrestResult> execute() const;
    QCoro::Task<QJsonArray> rows() const;
    // Exactly one row, else PostgrestException PGRST116 (406).
    QCoro::Task<QJsonObject> single() const;
    // No row gives nullopt; more than one is PGRST116.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;

    // A value as it must stand inside in.(...) or or=(...) lists: quoted when it holds a
    // reserved character, with " and \ escaped.
    static QString quoteListValue(const QString &value);
    static QString encodeQueryValue(const QString &value);

    // The query string as sent (for tests and logs of the request shape).
    QByteArray queryString() const;

private:
    enum class Method { get, post, patch, del };
    QCoro::Task<PostgrestResult> run(bool singleObject) const;

    SupabaseClient *m_client;
    QString m_table;
    Method m_method = Method::get;
    QList<QPair<QString, QString>> m_params;  // unencoded
    QStringList m_prefer;
    QString m_schema;
    QByteArray m_body;
    bool m_selectAfterWrite = false;
    std::optional<QString> m_select;
};
