/*
 * Builds the farmer's credit ledger from financing rows and converts ledger entries to and from
 * the stored log. fromFinancingRows groups the rows by order id, leaves out policy scoped ones,
 * and passes each group to orderEntry and each remaining row to singleEntry. Both builders fill
 * the common keys through putAmounts and putShared, so a key added there appears in both sorts of
 * entry. The small readers at the top turn missing or oddly typed fields into defaults, so one
 * incomplete row does not stop the ledger. The stored log holds only item, cost and date; the
 * other keys are lost on the way through toStored.
 */
#include "services/farmer/input_credit_ledger.h"

#include "services/finance/cooperative_policy_service.h"
#include "services/models/farmer_profile.h"
#include "utils/json_numbers.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>

#include <cmath>

namespace InputCreditLedger {

namespace {

// Null, missing, list and object values give an empty text, which the callers treat as absent. A
// number is accepted as well, so an order id sent as 42 groups with one sent as "42".
QString text(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers go through qint64 because the default double format keeps six digits:
        // 1234567 would read "1.23457e+06". The 1e15 bound keeps the cast within range and sends
        // infinities to the other branch.
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(static_cast<qint64>(d)) : QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

bool present(const QJsonValue &value)
{
    return !value.isNull() && !value.isUndefined();
}

// Amounts may arrive as numbers or as text: "12.5" gives 12.5. Text that does not parse, such as
// "12,5", gives the fallback, as do null and missing values.
double number(const QJsonValue &value, double fallback)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().toDouble(&ok);
        if (ok)
            return d;
    }
    return fallback;
}

// A JSON null would convert to a valid QVariant holding a null pointer. Returning an invalid one
// makes null and missing fields look the same to readers that test isValid.
QVariant jsonToVariant(const QJsonValue &value)
{
    return present(value) ? value.toVariant() : QVariant();
}

// Day/month with two digits, then the full year; the date as written, no zone change.
QString issueDate(const QJsonObject &row, const QDate &today)
{
    const QString issued = text(row.value(QStringLiteral("issued_at")));
    QDate date;
    if (!issued.isEmpty()) {
        // Cutting the text to its date part keeps the written day: "2024-03-05T22:30:00Z" gives
        // 05/03/2024 even where the local date is already the 6th.
        date = QDate::fromString(issued.left(10), Qt::ISODate);
        if (!date.isValid())
            date = QDateTime::fromString(issued, Qt::ISODateWithMs).date();
    }
    // Missing and unreadable dates both end here and take the caller's day.
    if (!date.isValid())
        date = today;
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// The first non-empty of the two keys wins. fromFinancingRows tests this result for "disbursed",
// so a row that carries only a status of "disbursed" still counts as owed.
QString approvalStatus(const QJsonObject &row)
{
    for (const char *key : {"approval_status", "status"}) {
        const QString value = text(row.value(QLatin1String(key)));
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("pending_approval");
}

// Looks at "status" alone, unlike approvalStatus, so an entry can show a disbursed approval beside
// a "Pending" status.
QString statusOf(const QJsonObject &row)
{
    const QString value = text(row.value(QStringLiteral("status")));
    return value.isEmpty() ? QStringLiteral("Pending") : value;
}

QString vendorOf(const QJsonObject &row)
{
    const QString value = text(row.value(QStringLiteral("vendor_name")));
    return value.isEmpty() ? QStringLiteral("Kavendu Agrovet Services") : value;
}

// For an order, only its first row is passed in, so that row's status, date, vendor and notes
// stand for the whole order, whatever the later rows say.
void putShared(QVariantMap &entry, const QJsonObject &first, const QDate &today)
{
    entry.insert(QStringLiteral("approval_status"), approvalStatus(first));
    entry.insert(QStringLiteral("status"), statusOf(first));
    entry.insert(QStringLiteral("date"), issueDate(first, today));
    entry.insert(QStringLiteral("vendor"), vendorOf(first));
    entry.insert(QStringLiteral("pickup_otp"), jsonToVariant(first.value(QStringLiteral("pickup_otp"))));
    entry.insert(QStringLiteral("sms_otp"), jsonToVariant(first.value(QStringLiteral("pickup_otp"))));
    entry.insert(QStringLiteral("rejection_reason"), jsonToVariant(first.value(QStringLiteral("rejection_reason"))));
    entry.insert(QStringLiteral("notes"), jsonToVariant(first.value(QStringLiteral("notes"))));
}

QVariantMap orderLine(const QJsonObject &row)
{
    const double quantity = number(row.value(QStringLiteral("quantity")), 1);
    const double total = number(row.value(QStringLiteral("total_cost")), 0);
    // A price sent as a number or text is used before a derived one. Otherwise a total of 1200 for
    // a quantity of 4 gives 300, and a quantity of 0 takes the total itself, which avoids dividing
    // by zero.
    double unitPrice = 0;
    if (row.value(QStringLiteral("unit_price")).isDouble() || row.value(QStringLiteral("unit_price")).isString())
        unitPrice = number(row.value(QStringLiteral("unit_price")), 0);
    else
        unitPrice = quantity > 0 ? total / quantity : total;
    QString name = text(row.value(QStringLiteral("item_name")));
    if (name.isEmpty())
        name = QStringLiteral("Input");
    QString category = text(row.value(QStringLiteral("category")));
    if (category.isEmpty())
        category = QStringLiteral("Inputs");
    QVariantMap line;
    line.insert(QStringLiteral("id"), jsonToVariant(row.value(QStringLiteral("id"))));
    line.insert(QStringLiteral("product_id"), jsonToVariant(row.value(QStringLiteral("product_id"))));
    line.insert(QStringLiteral("name"), name);
    line.insert(QStringLiteral("item_name"), name);
    line.insert(QStringLiteral("quantity"), quantity);
    line.insert(QStringLiteral("unit_price"), unitPrice);
    line.insert(QStringLiteral("total_cost"), total);
    line.insert(QStringLiteral("category"), category);
    return line;
}

// An entry's cart lines, under both names its readers use.
void putLines(QVariantMap &entry, const QVariantList &lines)
{
    entry.insert(QStringLiteral("cart_items"), lines);
    entry.insert(QStringLiteral("items"), lines);
}

// An entry's amounts: its cost (under both names), what is repaid and what remains.
void putAmounts(QVariantMap &entry, double cost, double repaid)
{
    entry.insert(QStringLiteral("cost"), cost);
    entry.insert(QStringLiteral("total_cost"), cost);
    entry.insert(QStringLiteral("amount_repaid"), repaid);
    // The balance is not cut off at zero: a cost of 500 with 600 repaid leaves -100. The
    // outstanding sum in fromFinancingRows depends on its own test for that.
    entry.insert(QStringLiteral("remaining_balance"), cost - repaid);
}

// Needs at least one row, because the shared fields come from rows.first(); fromFinancingRows
// creates each group with a row in it. Cost and repayment are summed over the rows, so an overpaid
// line offsets the others of its order.
QVariantMap orderEntry(const QString &orderId, const QList<QJsonObject> &rows, const QDate &today)
{
    QVariantList lines;
    QStringList items;
    double cost = 0;
    double repaid = 0;
    for (const QJsonObject &row : rows) {
        const QVariantMap line = orderLine(row);
        lines.append(line);
        const double quantity = line.value(QStringLiteral("quantity")).toDouble();
        // The label shows a rounded quantity, 2.4 as "(x2)", while the cart line keeps 2.4. When
        // toWhole gives no value, the unrounded number is printed.
        const std::optional<qint64> whole = JsonNumbers::toWhole(std::round(quantity));
        items.append(line.value(QStringLiteral("name")).toString() + QStringLiteral(" (x")
                     + (whole ? QString::number(*whole) : QString::number(quantity)) + QLatin1Char(')'));
        cost += number(row.value(QStringLiteral("total_cost")), 0);
        repaid += number(row.value(QStringLiteral("amount_repaid")), 0);
    }
    QVariantMap entry;
    entry.insert(QStringLiteral("id"), orderId);
    entry.insert(QStringLiteral("request_id"), orderId);
    entry.insert(QStringLiteral("order_id"), orderId);
    entry.insert(QStringLiteral("item"), items.join(QStringLiteral(", ")));
    entry.insert(QStringLiteral("item_name"), items.join(QStringLiteral(", ")));
    putLines(entry, lines);
    putAmounts(entry, cost, repaid);
    putShared(entry, rows.first(), today);
    return entry;
}

QVariantMap singleEntry(const QJsonObject &row, const QDate &today)
{
    const QString id = text(row.value(QStringLiteral("id")));
    QString item = text(row.value(QStringLiteral("item_name")));
    if (item.isEmpty())
        item = QStringLiteral("Agrovet Input");
    const double cost = number(row.value(QStringLiteral("total_cost")), 0);
    const double repaid = number(row.value(QStringLiteral("amount_repaid")), 0);
    QVariantMap entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("request_id"), id);
    const QString orderId = text(row.value(QStringLiteral("order_id")));
    if (!orderId.isEmpty())
        entry.insert(QStringLiteral("order_id"), orderId);
    entry.insert(QStringLiteral("item"), item);
    entry.insert(QStringLiteral("item_name"), item);
    const QVariantList lines = cartItemsFromRow(row, id);
    // Here the two cart keys exist only when the row has lines of its own, so readers of a single
    // entry must cope without them; an order entry has both.
    if (!lines.isEmpty()) {
        putLines(entry, lines);
    }
    putAmounts(entry, cost, repaid);
    putShared(entry, row, today);
    return entry;
}

} // namespace

// Unset fields get plain defaults, so a round trip is not exact: an unset cost reads as 0, and
// toStored then writes it back as a set 0.
QVariantMap fromStored(const InputCreditLog &log)
{
    return {
        {QStringLiteral("item"), log.item.value_or(QString())},
        {QStringLiteral("cost"), log.cost.value_or(0.0)},
        {QStringLiteral("date"), log.date.value_or(QString())},
    };
}

// Missing or null values leave the log's field unset. A cost that does not convert to a number is
// also left unset and is not stored as 0.
InputCreditLog toStored(const QVariantMap &entry)
{
    InputCreditLog log;
    const QVariant item = entry.value(QStringLiteral("item"));
    if (item.isValid() && !item.isNull())
        log.item = item.toString();
    const QVariant cost = entry.value(QStringLiteral("cost"));
    bool ok = false;
    const double value = cost.toDouble(&ok);
    if (cost.isValid() && !cost.isNull() && ok)
        log.cost = value;
    const QVariant date = entry.value(QStringLiteral("date"));
    if (date.isValid() && !date.isNull())
        log.date = date.toString();
    return log;
}

bool isPolicyScopedRow(const QJsonObject &row)
{
    return CooperativePolicyService::isPolicyScopedFinancingRow(row.toVariantMap());
}

QVariantList cartItemsFromRow(const QJsonObject &row, const QString &financingId)
{
    QVariantList out;
    for (const CreditCartLine &line : CooperativePolicyService::cartItemsFromFinancingRow(row.toVariantMap(), financingId))
        out.append(line);
    return out;
}

// Works in two steps: the rows are first sorted into slots, then the slots become entries. Rows
// with order ids A, none, A, B make the slots A with two rows, one single and B, and the entries
// come out as A, B, single.
Result fromFinancingRows(const QList<QJsonObject> &rows, const QDate &today)
{
    // Groups by order id in the order of their first row; other rows stay single, each
    // at its own position.
    struct Slot {
        QString orderId;
        QList<QJsonObject> rows;
    };
    QList<Slot> slots;
    for (const QJsonObject &row : rows) {
        const QString orderId = text(row.value(QStringLiteral("order_id")));
        // Rows without an order id must skip the search: their empty ids are equal, so they would
        // all merge into one entry.
        if (!orderId.isEmpty()) {
            auto it = std::find_if(slots.begin(), slots.end(), [&](const Slot &s) { return s.orderId == orderId; });
            if (it != slots.end()) {
                it->rows.append(row);
                continue;
            }
        }
        slots.append(Slot{orderId, {row}});
    }

    Result result;
    auto append = [&](const QVariantMap &entry) {
        result.entries.append(entry);
        const double balance = entry.value(QStringLiteral("remaining_balance")).toDouble();
        // Only positive balances are added, so an overpaid entry does not reduce what others owe:
        // 500 and -100 give 500, not 400. The status is compared in lower case, so "Disbursed"
        // counts too.
        if (entry.value(QStringLiteral("approval_status")).toString().toLower() == QLatin1String("disbursed") && balance > 0)
            result.disbursedOutstanding += balance;
    };
    // Orders first (their groups in order), then the single rows, as the ledger lists them.
    for (const Slot &slot : slots) {
        if (slot.orderId.isEmpty())
            continue;
        // A single policy scoped row removes the whole order, its other lines and their balance
        // included.
        if (std::any_of(slot.rows.cbegin(), slot.rows.cend(), isPolicyScopedRow))
            continue;
        append(orderEntry(slot.orderId, slot.rows, today));
    }
    for (const Slot &slot : slots) {
        if (!slot.orderId.isEmpty())
            continue;
        if (isPolicyScopedRow(slot.rows.first()))
            continue;
        append(singleEntry(slot.rows.first(), today));
    }
    return result;
}

} // namespace InputCreditLedger
