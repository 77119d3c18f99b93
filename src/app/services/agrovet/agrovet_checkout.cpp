// The farmer's credit checkout of an agrovet cart: direct store credit (one financing row
// per line, queued in the outbox when it cannot be sent) and cooperative policy credit (the
// whole cart in one procedure call).
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/agrovet/credit_outbox.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "utils/state_error.h"

#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

// Takes a farmer's cart to a credit request along one of two paths, both returning an empty
// optional on success and a message for the farmer on refusal. The direct path checks the whole
// cart, then turns each line into a financing row that is either inserted online or carried into
// the outbox together with the saved profile. The policy path needs a connection, refreshes the
// cooperative credit, and sends the cart in a single call. The two share one in-progress flag, so
// they exclude each other. The direct path also remembers which lines of a checkout reference are
// written, so a retry must pass the same reference again.
Q_LOGGING_CATEGORY(lcAgrovetCheckout, "kavendu.agrovet.checkout")

namespace {

namespace FV = FinanceValues;

const QString kCheckoutEmpty = QStringLiteral("Your cart is empty.");
const QString kCheckoutBusy = QStringLiteral("A credit checkout request is already in progress. Please wait.");
const QString kCheckoutQuantity = QStringLiteral("Item quantities must be greater than zero.");

// Clears the application's checkout flag on every way out of a checkout.
class CheckoutFlagGuard
{
public:
    // Construct this after the busy test has passed. A guard made earlier would, when the second
    // request is refused, clear the flag that belongs to the checkout still running. The flag is
    // held by reference, so it must outlive the coroutine frame the guard lives in.
    explicit CheckoutFlagGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~CheckoutFlagGuard() { m_flag = false; }
    CheckoutFlagGuard(const CheckoutFlagGuard &) = delete;
    CheckoutFlagGuard &operator=(const CheckoutFlagGuard &) = delete;

private:
    bool &m_flag;
};

// Local time as ISO 8601 text without a zone designator.
QString checkoutLocalIso(const QDateTime &time)
{
    // The quotes keep the T literal, as in 2025-03-07T08:15:00.000. With no offset in the text, a
    // reader has to know that the time is local.
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// The key under which a written line of a checkout reference is remembered.
QString checkoutLineKey(const AgrovetCheckoutItem &item, qsizetype position)
{
    // A line without a product id falls back on its index, so the second line of a cart becomes
    // "#1". A retry under the same reference must therefore keep such lines in the same order, or
    // the wrong one is taken as written.
    return item.productId.isEmpty() ? QStringLiteral("#%1").arg(position) : item.productId;
}

// Produces the text shown to the farmer and logged for a failed policy checkout. The 11 characters
// removed are exactly the length of the marker searched for, so "Exception: Limit reached" becomes
// "Limit reached". Change both together.
QString checkoutMessageOf(const std::exception_ptr &error)
{
    QString message = FinanceErrors::errorText(error);
    const qsizetype at = message.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        message.remove(at, 11);
    return message;
}

// Gives the failure record a code that is not blank: the server's own code where it sent one,
// "postgrest_error" where it sent a blank one, and "client_error" for whatever did not come from
// PostgREST. The pointer must hold an exception, because rethrowing a null one is undefined.
QString checkoutErrorCode(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        return e.code.trimmed().isEmpty() ? QStringLiteral("postgrest_error") : e.code;
    } catch (...) {
        return QStringLiteral("client_error");
    }
}

} // namespace

// The key "cost" holds the price of one unit, not the line total, and fromMap reads it back that
// way. The keys of the two methods have to change together.
QVariantMap AgrovetCheckoutItem::toMap() const
{
    return {{QStringLiteral("product_id"), productId},
            {QStringLiteral("name"), name},
            {QStringLiteral("cost"), FV::moneyVariant(unitPrice)},
            {QStringLiteral("quantity"), quantity}};
}

// Tolerates missing or unreadable entries: texts become empty, and the price falls back to a
// default Money.
AgrovetCheckoutItem AgrovetCheckoutItem::fromMap(const QVariantMap &map)
{
    AgrovetCheckoutItem item;
    item.productId = FV::textOr(map.value(QStringLiteral("product_id")), QString());
    item.name = FV::textOr(map.value(QStringLiteral("name")), QString());
    item.unitPrice = FV::amountOr(map.value(QStringLiteral("cost")), Money());
    const std::optional<Money> quantity = FV::amount(map.value(QStringLiteral("quantity")));
    // Dividing the scaled units by the scale leaves whole pieces, so 2.75 is read as 2. An
    // unreadable quantity, or one such as 0.5, ends up as 0, which both checkouts refuse as below
    // one.
    item.quantity = quantity ? quantity->units() / Money::kScale : 0;
    return item;
}

// Joins the clock's milliseconds and the store id, giving for instance checkout_1700000000000_S1.
// Make one per confirmed cart and keep it for retries: a fresh reference has no remembered lines,
// so the whole cart would be written again.
QString AppStateAgrovet::newCheckoutReference(const QString &storeId)
{
    return QStringLiteral("checkout_") + QString::number(Clock::current().msecsSinceEpoch()) + QLatin1Char('_') + storeId;
}

// Recognises the server's refusal of direct credit for a store linked to a cooperative. P0001 is
// PostgreSQL's general code for a raised exception, so the message has to match as well. If the
// wording on the server changes, addInputCredit treats the refusal as an ordinary upload failure
// and queues the row.
bool AppStateAgrovet::isCooperativeCreditRoutingError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &e) {
        return e.code == QLatin1String("P0001")
               && e.message().contains(QLatin1String("cooperative-linked credit must be created through the policy credit checkout"));
    } catch (...) {
        return false;
    }
}

// Parameters are taken by value so that they live in the coroutine frame across suspensions.
// Nothing is awaited between the busy test and the guard, so no other checkout can slip in between
// them on the same thread.
QCoro::Task<std::optional<QString>> AppStateAgrovet::checkoutAgrovetCart(QList<AgrovetCheckoutItem> items,
                                                                        AgrovetStore store, QString checkoutReference)
{
    if (items.isEmpty())
        co_return kCheckoutEmpty;
    if (isCreditCheckoutInProgress)
        co_return kCheckoutBusy;
    CheckoutFlagGuard guard(isCreditCheckoutInProgress);
    co_return co_await runDirectCheckout(std::move(items), std::move(store), std::move(checkoutReference));
}

QCoro::Task<std::optional<QString>> AppStateAgrovet::runDirectCheckout(QList<AgrovetCheckoutItem> items,
                                                                      AgrovetStore store, QString checkoutReference)
{
    AppState &state = agrovetCore();
    // A reference confirmed again (after a later line failed) only writes what is missing:
    // its earlier lines are already rows or outbox events and already count as pending.
    const QSet<QString> written = m_writtenCheckoutLines.value(checkoutReference);
    // All quantities are checked before the first write, so a bad last line cannot leave the
    // earlier ones half submitted. If a cart of 300 and 200 failed on its second line, the retry
    // weighs just 200 against the limit, since the 300 already counts as pending.
    Money total;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).quantity < 1)
            co_return kCheckoutQuantity;
        if (!written.contains(checkoutLineKey(items.at(i), i)))
            total += items.at(i).lineTotal();
    }
    // A total equal to the available limit passes.
    if (total > state.availableCreditLimit())
        co_return QStringLiteral("Cart total exceeds your available credit limit.");

    for (qsizetype i = 0; i < items.size(); ++i) {
        const AgrovetCheckoutItem &item = items.at(i);
        const QString key = checkoutLineKey(item, i);
        if (m_writtenCheckoutLines.value(checkoutReference).contains(key))
            continue;
        const std::optional<QString> productId = item.productId.isEmpty() ? std::nullopt : std::optional(item.productId);
        // A refusal or an exception ends the loop here. Lines before this one stay remembered
        // under the reference, and the next attempt resumes with this one.
        std::optional<QString> refusal = co_await addInputCredit(item.name, checkoutReference, productId,
                                                                 store.storeId.value(), store.name.value(),
                                                                 item.lineTotal(), item.quantity, item.unitPrice);
        if (refusal)
            co_return refusal;
        // Remembered after addInputCredit has inserted or queued the line. Marking it sooner would
        // make a retry skip a line that was refused.
        m_writtenCheckoutLines[checkoutReference].insert(key);
    }
    // addInputCredit notifies for each line it writes, but a retry that finds all lines written
    // calls it for none, so this notification covers that case.
    state.notifyListeners();
    co_return std::nullopt;
}

// Builds two views of the same request, a log entry for the farmer's profile and a row for the
// financing table, then tries the insert and saves the profile. The optional returned is a refusal
// text; a failed upload is not a refusal, because the row then goes to the outbox.
QCoro::Task<std::optional<QString>> AppStateAgrovet::addInputCredit(QString itemName, QString orderId,
                                                                   std::optional<QString> productId, QString storeId,
                                                                   QString vendorName, Money lineTotal, qint64 quantity,
                                                                   Money unitPrice)
{
    AppState &state = agrovetCore();
    // Read once, so that the issue time, the expiry and the date in the log all derive from the
    // same instant.
    const QDateTime issued = Clock::current().now();
    // 1209600 seconds are 14 days of 86400 seconds: a request issued on 1 March expires on 15
    // March.
    const QString expires = checkoutLocalIso(issued.addSecs(1209600));
    const QString commodity = state.primaryCommodity.isEmpty() ? QStringLiteral("Coffee") : state.primaryCommodity;

    // The quantity is folded into the label when it exceeds one, so three bags read "Seed (x3)",
    // while the table row keeps the plain item name beside its own quantity column.
    QVariantMap entry{
        {QStringLiteral("item"), quantity > 1 ? itemName + QStringLiteral(" (x%1)").arg(quantity) : itemName},
        {QStringLiteral("cost"), FV::moneyVariant(lineTotal)},
        {QStringLiteral("quantity"), double(quantity)},
        {QStringLiteral("unit_price"), FV::moneyVariant(unitPrice)},
        {QStringLiteral("vendor"), vendorName},
        {QStringLiteral("store_id"), storeId},
        {QStringLiteral("order_id"), orderId},
        {QStringLiteral("approval_status"), QStringLiteral("pending_approval")},
        {QStringLiteral("status"), QStringLiteral("Pending")},
        {QStringLiteral("expires_at"), expires},
        {QStringLiteral("date"), issued.toString(QStringLiteral("dd/MM/")) + QString::number(issued.date().year())},
    };
    QVariantMap row{
        {QStringLiteral("farmer_phone"), state.sessionPhone},
        {QStringLiteral("item_name"), itemName},
        {QStringLiteral("category"), QStringLiteral("Inputs")},
        {QStringLiteral("quantity"), double(quantity)},
        {QStringLiteral("unit_price"), FV::moneyVariant(unitPrice)},
        {QStringLiteral("total_cost"), FV::moneyVariant(lineTotal)},
        {QStringLiteral("amount_repaid"), 0},
        {QStringLiteral("status"), QStringLiteral("Pending")},
        {QStringLiteral("approval_status"), QStringLiteral("pending_approval")},
        {QStringLiteral("agrovet_store_id"), storeId},
        {QStringLiteral("crop_type"), commodity},
        {QStringLiteral("primary_commodity"), commodity},
        {QStringLiteral("vendor_name"), vendorName},
        {QStringLiteral("issued_at"), checkoutLocalIso(issued)},
        {QStringLiteral("expires_at"), expires},
    };
    // Left out rather than sent as an empty string, so the insert does not name the column for an
    // item without a product.
    if (productId && !productId->isEmpty())
        row.insert(QStringLiteral("product_id"), *productId);
    if (!orderId.isEmpty())
        row.insert(QStringLiteral("order_id"), orderId);

    // Stays false both when offline and when the insert throws, and those two cases share the
    // outbox path below.
    bool inserted = false;
    if (agrovetOnline()) {
        std::exception_ptr failure;
        try {
            co_await Backend::client()
                ->from(QStringLiteral("agrovet_input_financing"))
                .insert(QJsonObject::fromVariantMap(row))
                .execute();
            inserted = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // This refusal returns before the log entry and the outbox write, so nothing is kept
        // locally. Queueing the row would just send direct credit to a store that requires the
        // policy checkout.
        if (failure && isCooperativeCreditRoutingError(failure)) {
            qCWarning(lcAgrovetCheckout).noquote() << "Direct agrovet credit blocked: route this order through policy checkout.";
            co_return QStringLiteral("This store is linked to your cooperative. Reopen it from Partner agrovets and submit "
                                     "the cooperative credit agreement.");
        }
        if (failure)
            qCWarning(lcAgrovetCheckout).noquote()
                << "Direct agrovet input credit upload failed, queueing in outbox: " + FinanceErrors::errorText(failure);
    }
    // A line that was not inserted always waits in the outbox, with or without a backend
    // client: a request kept only in the local log would never reach the store. Its event
    // is written with the profile that lists it, in one store transaction.
    QList<OutboxWrite> carried;
    if (!inserted)
        carried.append(OutboxWrite{QString::fromLatin1(CreditOutbox::kind),
                                   QStringLiteral("FIN-") + QString::number(Clock::current().msecsSinceEpoch()),
                                   QString::fromLatin1(OutboxAction::create), row});

    // Prepended before the save so that the stored profile already contains it. On a failed save,
    // the comparison with the first element keeps the rollback from removing a different entry put
    // in front during the await. The rollback applies to queued requests alone, since an inserted
    // row exists on the server.
    state.inputCreditLogs.prepend(entry);
    try {
        co_await state.saveFarmerProfile(false, carried);
    } catch (...) {
        // Neither the request nor its log line was kept.
        if (!carried.isEmpty() && !state.inputCreditLogs.isEmpty() && state.inputCreditLogs.first() == QVariant(entry))
            state.inputCreditLogs.removeFirst();
        throw;
    }
    state.notifyListeners();
    co_return std::nullopt;
}

// Refusals from the checks come back as the outcome and are returned as they are. Exceptions from
// runPolicyCheckout are logged, reported to the cooperative service and turned into the returned
// message, so the caller gets text either way.
QCoro::Task<std::optional<QString>> AppStateAgrovet::checkoutPolicyScopedCart(QString checkoutReference,
                                                                             QList<AgrovetCheckoutItem> items,
                                                                             QString partnershipId)
{
    if (items.isEmpty())
        co_return kCheckoutEmpty;
    // Policy credit has no outbox path, so without a connection it is refused outright instead of
    // being queued.
    if (!agrovetOnline())
        co_return QStringLiteral("Policy-scoped credit requires an online connection.");
    if (isCreditCheckoutInProgress)
        co_return kCheckoutBusy;
    CheckoutFlagGuard guard(isCreditCheckoutInProgress);

    // C++ does not allow co_await inside a catch handler, so the exception is carried out of it
    // before the failure report below is awaited.
    std::exception_ptr failure;
    std::optional<QString> outcome;
    try {
        outcome = co_await runPolicyCheckout(checkoutReference, items, partnershipId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return outcome;

    const QString message = checkoutMessageOf(failure);
    const QString code = checkoutErrorCode(failure);
    qCWarning(lcAgrovetCheckout).noquote() << QStringLiteral("Policy credit checkout failed: code=%1 partner=%2 items=%3 message=%4")
                                                  .arg(code, partnershipId)
                                                  .arg(items.size())
                                                  .arg(message);
    std::exception_ptr recordFailure;
    try {
        // The stored message is cut to 500 characters; the farmer still gets the full text.
        co_await CooperativePolicyService::logCreditCheckoutFailure(checkoutReference, code, message.left(500),
                                                                    items.size(), partnershipId);
    } catch (...) {
        recordFailure = std::current_exception();
    }
    // Failing to store the report is just logged, so that the farmer sees the original cause and
    // not this second error.
    if (recordFailure)
        qCWarning(lcAgrovetCheckout).noquote()
            << "Could not persist policy credit failure: " + FinanceErrors::errorText(recordFailure);
    co_return message;
}

QCoro::Task<std::optional<QString>> AppStateAgrovet::runPolicyCheckout(QString checkoutReference,
                                                                      QList<AgrovetCheckoutItem> items,
                                                                      QString partnershipId)
{
    AppState &state = agrovetCore();
    // Refreshed before the comparison below, which reads the credit available for this one
    // partnership instead of the farmer's general limit.
    co_await state.refreshFarmerPolicyCredit(false);
    Money total;
    for (const AgrovetCheckoutItem &item : items) {
        if (item.quantity < 1)
            co_return kCheckoutQuantity;
        total += item.lineTotal();
    }
    if (total > availableCreditForPartnership(partnershipId))
        co_return QStringLiteral("Cart total exceeds your available cooperative credit for this partner agrovet.");
    // Product ids are checked while the list is built, ahead of the request, so one line without
    // an id stops the cart before anything is sent.
    QList<QVariantMap> lines;
    for (const AgrovetCheckoutItem &item : items) {
        if (item.productId.isEmpty())
            co_return QStringLiteral("Each cart item must include a product id.");
        // Lines carry the product and quantity without a price; the total computed above serves
        // the local limit check alone.
        lines.append({{QStringLiteral("product_id"), item.productId}, {QStringLiteral("quantity"), item.quantity}});
    }
    co_await CooperativePolicyService::requestPolicyScopedCreditCart(lines, checkoutReference, checkoutReference,
                                                                     partnershipId);
    // Read again so that the credit shown after the notification takes the new request into
    // account.
    co_await state.refreshFarmerPolicyCredit(false);
    state.notifyListeners();
    co_return std::nullopt;
}
