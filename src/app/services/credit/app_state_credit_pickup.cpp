// Pickup verification at the counter: the farmer's code is checked, the request becomes

// "disbursed" with what was handed over, the farmer's debt rises and the stock falls.
#include "services/app_state.h"
#include "utils/awaited.h"
#include "utils/json_numbers.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/credit/app_state_credit.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"
#include "services/isar_service.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace {

namespace FV = FinanceValues;

const QString kPickupFinancingTable = QStringLiteral("agrovet_input_financing");
const char *const kPickupNoConnectionText =
    "No connection: the pickup could not be verified and nothing was handed over. Connect and verify again.";
const char *const kPickupConnectionDroppedText =
    "The connection dropped before the pickup was confirmed. Check the connection and verify the code again.";

void pickupLog(const QString &line)
{
    qCWarning(lcCreditOps).noquote() << line;
}

// The code is handled as text, so "012345" passes with its leading zero and "12345" fails. The
// caller trims blanks off first.
bool pickupIsSixDigits(const QString &code)
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(code).hasMatch();
}

// Reduces a phone to its digits so that writing styles compare alike: "(07) 12-34" becomes
// "071234". Text without digits gives an empty string.
QString pickupDigits(const QString &phone)
{
    QString digits;
    for (const QChar c : phone)
        if (c.isDigit())
            digits.append(c);
    return digits;
}

// Whether a profile's phone is the farmer's: the same digits, or (with nine or more digits)
// the same last nine.
bool pickupPhoneMatches(const QString &candidate, const QString &digits)
{
    // Only the candidate is reduced here; the second argument has to be digits already.
    const QString other = pickupDigits(candidate);
    // An empty phone matches nobody, not even another empty one, or every profile without a phone
    // would count as the farmer's.
    if (other.isEmpty())
        return false;
    if (other == digits)
        return true;
    // The last nine digits bridge a local and an international prefix: "0712345678" and
    // "254712345678" both end in "712345678". Shorter numbers have to be equal as a whole, since a
    // short tail could belong to several people.
    return digits.size() >= 9 && other.size() >= 9 && other.right(9) == digits.right(9);
}

} // namespace

namespace CreditPickup {

// Writes the disbursement values on the rows matched by column = value.
QCoro::Task<> disburseRows(QString column, QString value, QJsonObject values)
{
    PostgrestQuery query = CooperativePolicyService::client().from(kPickupFinancingTable);
    query.update(values).eq(column, value);
    co_await query.execute();
}

// Second way to record a pickup of a single request, used when the direct row update fails. It
// sends the typed code along, and a missing note goes as an explicit null so that the parameter is
// present in every call.
QCoro::Task<> disburseViaProcedure(QString financingId, QString code, Money units, std::optional<QString> note)
{
    const QJsonObject params{
        {QStringLiteral("p_financing_id"), financingId},
        {QStringLiteral("p_otp"), code},
        {QStringLiteral("p_quantity"), units.toJson()},
        {QStringLiteral("p_notes"), note ? QJsonValue(*note) : QJsonValue(QJsonValue::Null)},
    };
    const QString procedure = QStringLiteral("disburse_agrovet_credit");
    co_await CooperativePolicyService::client().rpc(procedure, params);
}

// The financing row's stored code and state, read now.
QCoro::Task<std::optional<QJsonObject>> storedPickupRow(QString id)
{
    PostgrestQuery query = CooperativePolicyService::client().from(kPickupFinancingTable);
    query.select(QStringLiteral("id,pickup_otp,approval_status")).eq(QStringLiteral("id"), id).limit(1);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    co_return row;
}

// Adds the handed-over total to the outstanding credit of every profile row of the farmer
// (the same digits, or with nine or more digits the same last nine); a farmer without one
// gets a row. Throws what the backend throws.
QCoro::Task<> raiseFarmerDebt(QString phone, Money total, QString now)
{
    const QString digits = pickupDigits(phone);
    const QString tail = digits.size() >= 9 ? digits.right(9) : digits;
    // Only rows that can match are read: stored phones may carry blanks, dashes or brackets
    // between their digits, so the filter lets anything stand between the tail's digits and
    // the match below compares digits.
    QString pattern = QStringLiteral("*");
    // A tail of "712" becomes "*7*1*2*", where PostgREST reads each star as any run of characters.
    // The filter therefore also lets through numbers with extra digits in between, and the
    // comparison in the loop drops those.
    for (const QChar digit : tail)
        pattern += digit + QStringLiteral("*");
    SupabaseClient &db = CooperativePolicyService::client();
    PostgrestQuery read = db.from(QStringLiteral("farmer_kyc_profiles"));
    read.select(QStringLiteral("id,user_phone,phone,outstanding_credit"))
        .or_(QList<OrCondition>{{QStringLiteral("user_phone"), QStringLiteral("like"), pattern},
                                {QStringLiteral("phone"), QStringLiteral("like"), pattern}});
    const QJsonArray rows = co_await read.rows();
    bool matched = false;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        // The row's "phone" is looked at only when "user_phone" is empty. A row found through
        // "phone" whose "user_phone" belongs to another number is thus skipped.
        QString rowPhone = row.value(QStringLiteral("user_phone")).toString();
        if (rowPhone.isEmpty())
            rowPhone = row.value(QStringLiteral("phone")).toString();
        if (!pickupPhoneMatches(rowPhone, digits))
            continue;
        matched = true;
        // A missing or unreadable debt counts as zero. The sum is worked out here and written as
        // the new figure: 200 outstanding and 150 handed over give 350.
        const Money current = Money::fromJson(row.value(QStringLiteral("outstanding_credit"))).value_or(Money());
        PostgrestQuery update = db.from(QStringLiteral("farmer_kyc_profiles"));
        update.update(QJsonObject{{QStringLiteral("outstanding_credit"), (current + total).toJson()},
                                  {QStringLiteral("updated_at"), now}})
            .eq(QStringLiteral("id"), row.value(QStringLiteral("id")).toVariant());
        co_await update.execute();
    }
    // Decided only after the whole loop, so a new profile is inserted just when no row matched.
    // That row keeps the phone as it was passed, not reduced to digits.
    if (matched)
        co_return;
    PostgrestQuery insert = db.from(QStringLiteral("farmer_kyc_profiles"));
    insert.insert(QJsonObject{{QStringLiteral("user_phone"), phone},
                              {QStringLiteral("outstanding_credit"), total.toJson()},
                              {QStringLiteral("updated_at"), now}});
    co_await insert.execute();
}

// Writes one product's new stock on the rows whose id or product_id is the key.
QCoro::Task<> writeProductStock(QString productKey, qint64 stock, QString now)
{
    SupabaseClient &db = CooperativePolicyService::client();
    // The caller may hold either kind of key, so both columns are tried with the same value.
    const QList<OrCondition> byKey{{QStringLiteral("id"), QStringLiteral("eq"), productKey},
                                   {QStringLiteral("product_id"), QStringLiteral("eq"), productKey}};
    PostgrestQuery write = db.from(QStringLiteral("agrovet_products"));
    write.update(QJsonObject{{QStringLiteral("stock_quantity"), stock}, {QStringLiteral("updated_at"), now}}).or_(byKey);
    co_await write.execute();
}

} // namespace CreditPickup

QString AppStateCredit::pickupDisbursementKey(const QString &requestId, Money quantity)
{
    // Request "abc" with 2.5 units gives "disburse:abc:2.50". The same request and quantity always
    // build the same key, so a repeated verification reaches the backend as the same disbursement;
    // another quantity makes another key.
    return QStringLiteral("disburse:") + requestId + QLatin1Char(':') + quantity.toFixed(2);
}

// The share of a total that belongs to the units handed over. It never exceeds the requested total
// and is never negative, which the early returns below see to.
Money AppStateCredit::pickupHandedOverTotal(Money requestedTotal, Money requestedUnits, Money handedUnits)
{
    if (!handedUnits.isPositive() || !requestedTotal.isPositive())
        return Money();
    // A full handover returns the total untouched, without rounding, and surplus units add
    // nothing. The check for a requested quantity above zero also keeps the division below from
    // dividing by zero.
    if (!requestedUnits.isPositive() || handedUnits >= requestedUnits)
        return requestedTotal;
    // total × handed ÷ requested in cents, rounded once (halves away from zero).
    __extension__ typedef __int128 Wide; // the product of two amounts outgrows 64 bits
    // The scale of the two quantities cancels out, and dividing by kScale / 100 turns the total
    // into cents. For 100.00 with 1 of 3 units handed over the result is 3333 cents, or 33.33.
    const Wide numerator = Wide(requestedTotal.units()) * handedUnits.units();
    // This needs a kScale of at least 100 that divides evenly by 100; a smaller one would make the
    // divisor zero.
    const Wide denominator = Wide(requestedUnits.units()) * (Money::kScale / 100);
    // Adding half the divisor rounds to the nearest cent: 0.05 with 1 of 2 units gives 2.5 cents
    // and becomes 3. This works because all three amounts are positive here.
    const Wide cents = (numerator + denominator / 2) / denominator;
    // The narrowing to 64 bits fits, since fewer units than requested were handed over and the
    // share stays within the requested total.
    return Money::fromUnits(qint64(cents) * (Money::kScale / 100));
}

// For 3 of 5 units the text reads "Partial fulfillment: 3 of 5 units handed over due to store
// stock."
QString AppStateCredit::partialHandoverNote(Money handedUnits, Money requestedUnits)
{
    return QStringLiteral("Partial fulfillment: ") + handedUnits.toFixed(0) + QStringLiteral(" of ")
        + requestedUnits.toFixed(0) + QStringLiteral(" units handed over due to store stock.");
}

// Runs in a fixed order: local checks, the scope read, the handed-over lines, the disbursement on
// the backend, then the queue entry and the stock. Up to the disbursement a problem returns false
// with nothing changed in the queue. After it the result is true, and later trouble goes to the
// log or to lastDisbursementWarning. handedLineQuantities goes with the cart lines by position.
QCoro::Task<bool> AppStateCredit::adjustAndVerifyPickupOtp(QString requestId, QString code, std::optional<QString> note,
                                                          Money handedUnits, Money handedTotal,
                                                          QList<Money> handedLineQuantities)
{
    AppState &state = creditCore();
    // A false result says "invalid code" unless this names what else stopped the pickup.
    lastDisbursementFailure.clear();
    const std::optional<InputCreditRequest> found = CreditOps::findQueueEntry(state, requestId);
    if (!found)
        co_return false;
    const QString typed = code.trimmed();
    if (!pickupIsSixDigits(typed))
        co_return false;
    const QString id = requestId.trimmed();
    // Refuses a second verification of the same request while the first is still waiting for the
    // backend, as both could otherwise record the pickup. No co_await stands between this check
    // and the registration below, so nothing else on this thread can slip in between.
    if (isCreditOperationRunning(id)) {
        lastDisbursementFailure = QStringLiteral("This pickup is already being verified.");
        co_return false;
    }
    if (!creditOnline()) {
        // The code is checked against the backend's row only: nothing is handed over offline.
        pickupLog(QStringLiteral("Pickup verification needs a connection; nothing was disbursed."));
        lastDisbursementFailure = QString::fromLatin1(kPickupNoConnectionText);
        co_return false;
    }
    // Must stay a named local: it marks the request as running for the rest of the coroutine,
    // whichever co_return ends it. A temporary would end the mark at once.
    const CreditOps::InFlight running(m_creditOperationsInFlight, id);
    lastDisbursementWarning.clear();
    InputCreditRequest entry = *found;
    const QVariantMap fields = entry.fields();

    std::optional<QVariantMap> flags;
    // A failed read stops the pickup, because without the flags it is unknown which of the two
    // ways applies. A read that succeeds but finds no row is treated as the store's own credit.
    const std::exception_ptr flagsFailure = co_await Awaited::failureOf(CreditApproval::readScopeFlags(id), flags);
    if (flagsFailure) {
        pickupLog(QStringLiteral("Failed to load financing scope flags: ") + CreditOps::userText(flagsFailure));
        lastDisbursementFailure = QStringLiteral("Could not check the credit request. Check the connection and try again.");
        co_return false;
    }
    const bool policyScoped =
        flags && !FV::trimmedOrEmpty(flags->value(QStringLiteral("organization_id"))).isEmpty();

    // The lines as they will be once the pickup succeeds (the request keeps its own until then).
    QVariantList lines = CreditOps::cartLinesOf(fields);
    // Sums the quantities as requested, before the loop replaces them with the handed-over ones.
    // The policy branch compares the two figures to spot a partial handover.
    Money requestedUnits;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        std::optional<QVariantMap> line = FV::object(lines.at(i));
        if (!line)
            continue;
        // A line without a quantity counts as one unit.
        const Money lineUnits = CreditOps::amountOr(line->value(QStringLiteral("quantity")), Money::fromWhole(1));
        requestedUnits += lineUnits;
        // Lines beyond the end of the given list keep their requested quantity and total, so an
        // empty list means that every line is handed over in full.
        if (i >= handedLineQuantities.size())
            continue;
        const Money unitPrice = CreditOps::amountOr(line->value(QStringLiteral("unit_price")), Money());
        // A line without its own total is priced as unit price times requested units. This has to
        // be worked out before the quantity on the line is overwritten below.
        const Money lineTotal =
            CreditOps::amountOr(line->value(QStringLiteral("total_cost")), unitPrice.multipliedBy(lineUnits));
        // A negative quantity counts as nothing handed over, so it can neither lower the debt nor
        // raise the stock.
        const Money handed = handedLineQuantities.at(i).isNegative() ? Money() : handedLineQuantities.at(i);
        line->insert(QStringLiteral("quantity"), FV::moneyVariant(handed));
        // A line of 4 units for 200 with 3 handed over is rewritten to 3 units for 150.
        line->insert(QStringLiteral("total_cost"),
                     FV::moneyVariant(pickupHandedOverTotal(lineTotal, lineUnits, handed)));
        lines[i] = *line;
    }
    // A request without a cart carries its quantity on itself.
    if (lines.isEmpty())
        requestedUnits = CreditOps::amountOr(fields.value(QStringLiteral("quantity")), Money::fromWhole(1));

    const QString now = CreditOps::localNowText();
    if (policyScoped) {
        // The state just read from the backend decides; the queue's copy is asked only when the
        // backend gives none. The flags are certain to hold a value here, as policyScoped is false
        // without them.
        QString status = CreditOps::approvalStateOf(*flags);
        if (status.isEmpty())
            status = CreditOps::approvalStateOf(fields);
        if (status != QStringLiteral("approved")) {
            pickupLog(QStringLiteral("Policy-scoped credit must be approved by cooperative finance before disbursement."));
            co_return false;
        }
        // The number of lines comes from the financing row and not from the queue entry, since the
        // backend settles the row it holds.
        const std::optional<QVariantList> financedLines = FV::list(flags->value(QStringLiteral("cart_line_items")));
        const bool multiLine = financedLines && financedLines->size() > 1;
        if (multiLine && handedUnits < requestedUnits) {
            // The backend takes one quantity for the whole cart: a part of it cannot be told.
            pickupLog(QStringLiteral("A multi-line policy cart is handed over in full or not at all."));
            co_return false;
        }
        // For a cart of several lines the row's own quantity is sent back, so the figure agrees
        // with what was financed. A single line sends the units really handed over.
        const Money sent = multiLine
            ? CreditOps::amountOr(flags->value(QStringLiteral("quantity")), Money::fromWhole(1))
            : handedUnits;
        qCInfo(lcCreditOps).noquote() << QStringLiteral("[PICKUP DISBURSE] Calling policy RPC for financingId=") + id
                + QStringLiteral("; fulfillmentUnits=") + handedUnits.toString()
                + QStringLiteral("; financingQuantity=") + sent.toString();
        // Built from the quantity that is sent, not the one entered, so the key and the figure in
        // the call can't disagree.
        const QString key = pickupDisbursementKey(id, sent);
        std::exception_ptr failure =
            co_await Awaited::failureOf(CooperativePolicyService::disbursePolicyScopedCredit(id, key, typed, sent));
        if (failure) {
            pickupLog(QStringLiteral("[PICKUP DISBURSE] Policy RPC failed for financingId=") + id + QStringLiteral("; type=")
                      + CreditOps::errorTypeName(failure) + QStringLiteral("; error=") + CreditOps::userText(failure));
            // The backend checks the code; a lost answer is not a wrong code (the call is
            // keyed, so verifying again is safe).
            if (CreditOps::isTransportFailure(failure))
                lastDisbursementFailure = QString::fromLatin1(kPickupConnectionDroppedText);
            co_return false;
        }
        // Marks the queue entry as policy credit, even if it was loaded without an organization.
        entry.insert(QStringLiteral("organization_id"), flags->value(QStringLiteral("organization_id")));
    } else {
        // The store's own credit is checked here against the stored code, whereas the policy way
        // above leaves that check to the backend.
        std::optional<QJsonObject> stored;
        const std::exception_ptr readFailure = co_await Awaited::failureOf(CreditPickup::storedPickupRow(id), stored);
        if (readFailure) {
            pickupLog(QStringLiteral("Could not read the pickup code of the request: ") + CreditOps::userText(readFailure));
            lastDisbursementFailure = QString::fromLatin1(kPickupNoConnectionText);
            co_return false;
        }
        if (!stored)
            co_return false;
        // Going through a variant accepts a code stored as a JSON number as well as one stored as
        // text.
        const QString storedCode = stored->value(QStringLiteral("pickup_otp")).toVariant().toString().trimmed();
        // A request without a stored code can't be picked up at all, whatever was typed.
        if (storedCode.isEmpty() || storedCode != typed)
            co_return false;
        // The code stays on the row after its pickup: a second verification of a request the
        // backend holds as handed over (a queue not reloaded since) would charge the farmer
        // and lower the stock once more.
        if (stored->value(QStringLiteral("approval_status")).toString().trimmed().toLower() == QStringLiteral("disbursed")) {
            lastDisbursementFailure = QStringLiteral("This pickup is already recorded as disbursed. Refresh the queue.");
            co_return false;
        }

        // The marks each written row shares. Quantities and totals are added per row below,
        // because they differ from line to line.
        QJsonObject common{
            {QStringLiteral("approval_status"), QStringLiteral("disbursed")},
            {QStringLiteral("status"), QStringLiteral("Disbursed")},
            {QStringLiteral("disbursed_at"), now},
        };
        if (note && !note->isEmpty())
            common.insert(QStringLiteral("adjustment_notes"), *note);
        // The writes are collected first and sent afterwards. An order gets one write per line
        // with a row id, or a single one by order number if no line has an id; any other request
        // gets one write on its own row.
        QList<CreditOps::RowWrite> writes;
        const bool orderEntry = CreditOps::decidesByOrder(fields);
        if (orderEntry && !lines.isEmpty()) {
            for (const QVariant &element : std::as_const(lines)) {
                const std::optional<QVariantMap> line = FV::object(element);
                const QString lineId = line ? FV::trimmedOrEmpty(line->value(QStringLiteral("id"))) : QString();
                // Without an id there is no row to address, so the line is left out of the writes;
                // it still counts for the stock further down.
                if (lineId.isEmpty())
                    continue;
                const Money lineUnits = CreditOps::amountOr(line->value(QStringLiteral("quantity")), Money::fromWhole(1));
                const Money unitPrice = CreditOps::amountOr(line->value(QStringLiteral("unit_price")), Money());
                // Starts from a fresh copy for each line, so the figures of one line can't leak
                // into the next.
                QJsonObject values = common;
                values.insert(QStringLiteral("quantity"), lineUnits.toJson());
                values.insert(QStringLiteral("unit_price"), unitPrice.toJson());
                values.insert(QStringLiteral("total_cost"),
                              CreditOps::amountOr(line->value(QStringLiteral("total_cost")),
                                                  unitPrice.multipliedBy(lineUnits))
                                  .toJson());
                writes.append({QStringLiteral("id"), lineId, values});
            }
        }
        // One update by order number reaches several rows, so it carries only the shared marks; a
        // quantity or total in it would be repeated on every row.
        if (orderEntry && writes.isEmpty()) {
            writes.append(
                {QStringLiteral("order_id"), FV::textOr(fields.value(QStringLiteral("order_id")), QString()), common});
        } else if (!orderEntry) {
            QJsonObject values = common;
            values.insert(QStringLiteral("total_cost"), handedTotal.toJson());
            values.insert(QStringLiteral("quantity"), handedUnits.toJson());
            writes.append({QStringLiteral("id"), id, values});
        }

        // The code matched: the goods are handed over whatever a write answers. A row that
        // could not be marked is reported with the success, so the queue is checked.
        bool unrecorded = false;
        for (const CreditOps::RowWrite &write : std::as_const(writes)) {
            std::exception_ptr failure =
                co_await Awaited::failureOf(CreditPickup::disburseRows(write.column, write.value, write.values));
            if (!failure)
                continue;
            pickupLog(QStringLiteral("Direct update of disbursement to Supabase failed: ") + CreditOps::userText(failure));
            // The procedure records one financing id with one quantity, which doesn't fit a single
            // line of an order. The loop goes on, so the remaining lines still get their marks.
            if (orderEntry) {
                unrecorded = true;
                continue;
            }
            const std::exception_ptr procedureFailure =
                co_await Awaited::failureOf(CreditPickup::disburseViaProcedure(id, typed, handedUnits, note));
            if (procedureFailure) {
                pickupLog(QStringLiteral("RPC disburse_agrovet_credit error: ") + CreditOps::userText(procedureFailure));
                unrecorded = true;
            }
        }
        if (unrecorded)
            lastDisbursementWarning =
                QStringLiteral("The request could not be marked disbursed on the server. Refresh the queue.");

        // The farmer's debt, by the phone the backend holds when the queue shows a masked one.
        QString phone = FV::trimmedOrEmpty(fields.value(QStringLiteral("farmer_phone")));
        std::exception_ptr debtFailure;
        try {
            // A star means the queue shows a masked phone, whose remaining digits would match the
            // wrong profile or none.
            if (phone.isEmpty() || phone.contains(QLatin1Char('*'))) {
                const QString reference = pickupOtpFinancingRef(fields, id);
                const CreditApproval::FarmerContact contact = co_await CreditApproval::lookUpFarmer(reference);
                phone = contact.phone;
            }
            // With no digits the search pattern would be a bare "*" that reads all profiles with a
            // phone, match none of them and then insert a profile without a usable phone.
            if (!pickupDigits(phone).isEmpty())
                co_await CreditPickup::raiseFarmerDebt(phone, handedTotal, now);
            else
                lastDisbursementWarning = QStringLiteral("The farmer's debt was not updated: the phone is unknown.");
        } catch (...) {
            debtFailure = std::current_exception();
        }
        if (debtFailure) {
            pickupLog(QStringLiteral("Failed updating farmer debt in Supabase: ") + CreditOps::userText(debtFailure));
            // An earlier warning about the unmarked request is kept, as only one text can be
            // shown.
            if (lastDisbursementWarning.isEmpty())
                lastDisbursementWarning = QStringLiteral("Disbursed, but the farmer's debt could not be updated.");
        }
    }

    // From here both ways join: the backend has taken the pickup or the code has matched, so the
    // queue entry gets the handed-over figures.
    entry.insert(QStringLiteral("total_cost"), FV::moneyVariant(handedTotal));
    entry.insert(QStringLiteral("quantity"), FV::moneyVariant(handedUnits));
    entry.insert(QStringLiteral("approval_status"), QStringLiteral("disbursed"));
    entry.insert(QStringLiteral("status"), QStringLiteral("Disbursed"));
    entry.insert(QStringLiteral("disbursed_at"), now);
    if (note && !note->isEmpty())
        entry.insert(QStringLiteral("adjustment_notes"), *note);
    if (!lines.isEmpty()) {
        // The lines go back under the name they were read from, so an entry doesn't end up with
        // two differing carts.
        if (FV::list(fields.value(QStringLiteral("cart_items"))))
            entry.insert(QStringLiteral("cart_items"), lines);
        else
            entry.insert(QStringLiteral("items"), lines);
    }

    // Stock of the lines handed over, from the catalogue held in memory, written as the
    // new figure.
    QList<QVariantMap> stockLines;
    for (const QVariant &element : std::as_const(lines))
        if (const std::optional<QVariantMap> line = FV::object(element))
            stockLines.append(*line);
    // A request without usable lines is treated as one line made from its own product and the
    // units handed over.
    if (stockLines.isEmpty())
        stockLines.append(QVariantMap{{QStringLiteral("product_id"), fields.value(QStringLiteral("product_id"))},
                                      {QStringLiteral("name"), fields.value(QStringLiteral("item_name"))},
                                      {QStringLiteral("quantity"), FV::moneyVariant(handedUnits)}});
    // A working copy: the new figures gather here across the awaits and replace the shared
    // catalogue once, after the loop.
    QList<QVariantMap> catalogue = state.operatorProducts();
    QList<AgrovetProduct> localProducts;
    bool localRead = false;
    bool stockFailed = false;
    for (const QVariantMap &line : std::as_const(stockLines)) {
        const std::optional<Money> quantity = FV::amount(line.value(QStringLiteral("quantity")));
        // Stock moves in whole units, so 2.5 lowers it by 2 and 0.5 not at all. An unreadable
        // quantity counts as one unit.
        const qint64 units = quantity ? quantity->units() / Money::kScale : 1;
        if (units < 1)
            continue;
        const QString productId = FV::trimmedOrEmpty(line.value(QStringLiteral("product_id")));
        QString name = FV::trimmedOrEmpty(line.value(QStringLiteral("name")));
        if (name.isEmpty())
            name = FV::trimmedOrEmpty(line.value(QStringLiteral("item_name")));
        // A product fits by its key or, ignoring case, by its name, and the first fit in catalogue
        // order is taken. A line that fits none leaves the stock alone.
        const auto product = std::find_if(catalogue.begin(), catalogue.end(), [&](const QVariantMap &p) {
            QString key = FV::trimmedOrEmpty(p.value(QStringLiteral("product_id")));
            if (key.isEmpty())
                key = FV::trimmedOrEmpty(p.value(QStringLiteral("id")));
            if (!productId.isEmpty() && key == productId)
                return true;
            return !name.isEmpty()
                && FV::trimmedOrEmpty(p.value(QStringLiteral("name"))).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (product == catalogue.end())
            continue;
        // A stock that is no whole number within reach of the 0 to 999999 range reads as 0.
        const qint64 stock =
            JsonNumbers::wholeNumber(product->value(QStringLiteral("stock_quantity")), -999'999'999, 999'999'999).value_or(0);
        // Stock never goes below zero: 5 in store and 8 handed over leave 0.
        const qint64 next = std::clamp<qint64>(stock - units, 0, 999999);
        // Stored in the working copy before the next line is looked up, so two lines of one
        // product add up: 10 in store, less 2 and then less 3, leaves 5.
        product->insert(QStringLiteral("stock_quantity"), next);

        // The backend key prefers "id", while the local key further down prefers "product_id". The
        // two stores are addressed differently, so the keys must not be merged.
        QString backendKey = FV::trimmedOrEmpty(product->value(QStringLiteral("id")));
        if (backendKey.isEmpty())
            backendKey = FV::trimmedOrEmpty(product->value(QStringLiteral("product_id")));
        const std::exception_ptr failure =
            co_await Awaited::failureOf(CreditPickup::writeProductStock(backendKey, next, now));
        if (failure) {
            pickupLog(QStringLiteral("Failed to update product stock on Supabase during disbursement: ")
                      + CreditOps::userText(failure));
            // One failed product doesn't stop the others; the failure is reported once, after the
            // loop.
            stockFailed = true;
        }
        QString localKey = FV::trimmedOrEmpty(product->value(QStringLiteral("product_id")));
        if (localKey.isEmpty())
            localKey = FV::trimmedOrEmpty(product->value(QStringLiteral("id")));
        if (localKey.isEmpty())
            continue;
        try {
            // The local products are read at most once with success, and only if some line needs
            // them. A read that throws leaves the flag unset, so the next line tries again.
            if (!localRead) {
                localProducts = co_await state.isar().getProductsForStore(state.operatorStoreId);
                localRead = true;
            }
            for (AgrovetProduct &local : localProducts) {
                if (local.productId.value() != localKey)
                    continue;
                local.stockQuantity = next;
                co_await state.isar().saveAgrovetProduct(local);
                break;
            }
        } catch (...) {
            // Trouble with the local copy is only logged and gives the operator no warning, unlike
            // a failed write to the backend.
            pickupLog(QStringLiteral("Local stock update failed during disbursement: ")
                      + CreditOps::userText(std::current_exception()));
        }
    }
    // The stock warning comes last in rank: one about the request or the debt is not overwritten.
    if (stockFailed && lastDisbursementWarning.isEmpty())
        lastDisbursementWarning = QStringLiteral("Disbursed, but the store's stock could not be updated.");
    // Listeners are told last, once both the catalogue and the queue hold their new values, so
    // they don't see one without the other.
    state.replaceCatalog(std::move(catalogue));
    state.publishOperatorCreditRequests();
    state.notifyListeners();
    co_return true;
}
