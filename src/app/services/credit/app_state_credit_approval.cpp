// Approving an input-credit request with the operator's security PIN, the pickup code that
// approval issues and the SMS that carries it to the farmer.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_functions.h"
#include "services/credit/app_state_credit.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"
#include "utils/awaited.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

namespace {

namespace FV = FinanceValues;

const QString kApprovalFinancingTable = QStringLiteral("agrovet_input_financing");
// The organization decides which branch approveCreditRequest takes. The status and the authority
// then decide whether an operator may approve at all.
const QString kApprovalScopeColumns =
    QStringLiteral("organization_id,partnership_id,approval_status,approval_authority,quantity,cart_line_items");
// Last resort for the store name in an SMS, used when neither the farmer lookup nor the operator's
// profile supplies one.
const QString kApprovalDefaultStore = QStringLiteral("Kavendu Agrovet");

// Callers pass text already reduced by CreditOps::userText or a bare status number, never a pickup
// code or a PIN. Keep it that way when adding a line.
void approvalLog(const QString &line)
{
    qCWarning(lcCreditOps).noquote() << line;
}

// A quantity of 3 gives "3 unit(s)"; zero or a negative quantity gives an empty string.
QString approvalUnitsText(Money quantity)
{
    return quantity.isPositive() ? quantity.toFixed(0) + QStringLiteral(" unit(s)") : QString();
}

// A phone the backend gave back: normalised; empty when it was masked.
QString approvalResolvedPhone(const QString &phone)
{
    // The mask test runs on the normalised text. An empty result makes the approval SMS and the
    // resend stop before they reach the gateway.
    const QString normalised = AppState::normalizePhone(phone.trimmed());
    return normalised.contains(QLatin1Char('*')) ? QString() : normalised;
}

// The HTTP status of a backend failure (0 for a transport failure or anything else); a
// gateway's error body may quote the message, so it is never logged.
int approvalErrorStatus(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind an exception_ptr is recovered. Anything but a
    // BackendException falls through the empty handler to the 0 below.
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &backend) {
        return backend.status();
    } catch (...) {
    }
    return 0;
}

// True for policy-scoped credit. A missing row and a blank organization_id both count as direct
// store credit, where this code draws the pickup code itself.
bool approvalHasOrganization(const std::optional<QVariantMap> &flags)
{
    return flags && !FV::trimmedOrEmpty(flags->value(QStringLiteral("organization_id"))).isEmpty();
}

} // namespace

namespace CreditApproval {

// Reads the scope columns for a reference that may be a financing id or an order id. A result of
// nullopt means that neither query found a row; a failed query throws, so a caller can tell the
// two apart.
QCoro::Task<std::optional<QVariantMap>> readScopeFlags(QString reference)
{
    SupabaseClient &db = CooperativePolicyService::client();
    // A reference shaped like a UUID is tried as the row id first. When no row has that id, it
    // still goes on to the order id query, since the shape alone does not prove which kind of
    // reference it is.
    if (CooperativePolicyService::looksLikeFinancingUuid(reference)) {
        PostgrestQuery byId = db.from(kApprovalFinancingTable);
        byId.select(kApprovalScopeColumns).eq(QStringLiteral("id"), reference).limit(1);
        const std::optional<QJsonObject> row = co_await byId.maybeSingle();
        if (row)
            co_return row->toVariantMap();
    }
    // Several rows can share one order id. The limit keeps one of them, and the sort on created_at
    // decides which.
    PostgrestQuery byOrder = db.from(kApprovalFinancingTable);
    byOrder.select(kApprovalScopeColumns)
        .eq(QStringLiteral("order_id"), reference)
        .order(QStringLiteral("created_at"), false)
        .limit(1);
    const std::optional<QJsonObject> row = co_await byOrder.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return row->toVariantMap();
}

// Asks the backend for the farmer's phone and store name. Either field may come back empty, and a
// failed call throws, so callers must handle both outcomes.
QCoro::Task<FarmerContact> lookUpFarmer(QString reference)
{
    const QJsonObject params{{QStringLiteral("p_financing_ref"), reference}};
    const QString procedure = QStringLiteral("get_farmer_phone_for_otp");
    const QJsonValue result = co_await CooperativePolicyService::client().rpc(procedure, params);
    // The procedure may answer with an object or with an array of rows. On an array toObject()
    // gives an empty object, so an empty array leaves the map empty, and otherwise the first row
    // replaces it.
    QVariantMap map = result.toObject().toVariantMap();
    if (result.isArray() && !result.toArray().isEmpty())
        map = result.toArray().first().toObject().toVariantMap();
    FarmerContact contact;
    contact.phone = approvalResolvedPhone(FV::textOr(map.value(QStringLiteral("phone")), QString()));
    contact.storeName = FV::trimmedOrEmpty(map.value(QStringLiteral("store_name")));
    co_return contact;
}

// One conditional update of approval rows: only rows still pending move. Returns how many
// rows moved; throws what the write throws.
QCoro::Task<int> approvePendingRows(QString column, QString value, QJsonObject values)
{
    PostgrestQuery query = CooperativePolicyService::client().from(kApprovalFinancingTable);
    // The status filter travels in the same request as the write, so a row that was decided after
    // the queue was loaded does not match and stays as it is. Selecting the id makes the backend
    // return the changed rows, which is what gets counted.
    query.update(values)
        .eq(column, value)
        .in(QStringLiteral("approval_status"), QVariantList{QStringLiteral("pending_approval"), QStringLiteral("pending")})
        .select(QStringLiteral("id"));
    const QJsonArray rows = co_await query.rows();
    co_return int(rows.size());
}

// Second way to approve a single request, taken by approveCreditRequest after the direct update
// was refused. The reply is not read: success is the absence of an exception. Absent notes go out
// as JSON null.
QCoro::Task<> approveViaProcedure(QString financingId, std::optional<QString> notes)
{
    const QJsonObject params{{QStringLiteral("p_financing_id"), financingId},
                             {QStringLiteral("p_notes"), notes ? QJsonValue(*notes) : QJsonValue(QJsonValue::Null)}};
    const QString procedure = QStringLiteral("approve_agrovet_credit");
    co_await CooperativePolicyService::client().rpc(procedure, params);
}

} // namespace CreditApproval

// Forgiving form of readScopeFlags for the resend: being offline, a blank reference, no row and a
// failed query all give nullopt. The approval calls readScopeFlags directly because it must stop
// when the query fails.
QCoro::Task<std::optional<QVariantMap>> AppStateCredit::fetchFinancingScopeFlags(QString financingReference)
{
    const QString reference = financingReference.trimmed();
    if (!creditOnline() || reference.isEmpty())
        co_return std::nullopt;
    try {
        std::optional<QVariantMap> flags = co_await CreditApproval::readScopeFlags(reference);
        co_return flags;
    } catch (...) {
        approvalLog(QStringLiteral("Failed to load financing scope flags: ")
                    + CreditOps::userText(std::current_exception()));
    }
    co_return std::nullopt;
}

// An order is looked up by its order id and any other entry by its financing id. An order entry
// without an order id yields an empty reference, and the approval SMS is then not sent.
QString AppStateCredit::pickupOtpFinancingRef(const QVariantMap &entry, const QString &fallbackId)
{
    if (CreditOps::isOrderEntry(entry))
        return FV::textOr(entry.value(QStringLiteral("order_id")), QString());
    const std::optional<QString> financingId = CooperativePolicyService::financingIdFromOperatorCreditRequest(entry);
    if (financingId && !financingId->isEmpty())
        return *financingId;
    return fallbackId;
}

QString AppStateCredit::drawPickupCode()
{
    // The upper bound is exclusive, so codes run from 100000 to 999999. Starting at 100000 keeps
    // them at six digits: QString::number adds no leading zeros, so a draw of 42 would print as
    // "42". The system generator is used because the code must be hard to guess.
    return QString::number(QRandomGenerator::system()->bounded(100000u, 1000000u));
}

// For 3 units of "Seed" and a total of 1500 the middle reads "Seed (3 unit(s)) at", followed by
// the store name, and the end reads "Total: KES 1500." The cooperative finance flag adds only the
// words that name the approver.
QString AppStateCredit::pickupApprovalSmsText(const QString &itemName, Money quantity, const QString &storeName,
                                              const QString &code, Money total, bool approvedByCooperativeFinance)
{
    return QStringLiteral("Kavendu Credit Approved! Your request for ") + itemName + QStringLiteral(" (")
        + approvalUnitsText(quantity) + QStringLiteral(") at ") + storeName + QStringLiteral(" is APPROVED")
        + (approvedByCooperativeFinance ? QStringLiteral(" by Cooperative Finance") : QString())
        + QStringLiteral(". Present 6-digit Pickup OTP: ") + code + QStringLiteral(" to store operator. Total: KES ")
        + total.toFixed(0) + QStringLiteral(".");
}

// Wording used by resendPickupOtp. It takes the code as given, so the caller must have settled
// which code is current before building the text.
QString AppStateCredit::pickupReminderSmsText(const QString &itemName, Money quantity, const QString &storeName,
                                              const QString &code, Money total)
{
    return QStringLiteral("Kavendu Pickup Reminder: Your credit for ") + itemName + QStringLiteral(" (")
        + approvalUnitsText(quantity) + QStringLiteral(") at ") + storeName
        + QStringLiteral(" is READY! Present 6-digit Pickup OTP: ") + code
        + QStringLiteral(" to collect items. Total: KES ") + total.toFixed(0) + QStringLiteral(".");
}

// The same phone, message and code appear twice, once flat and once nested under "user" and "sms".
// Both shapes are filled from the same arguments, so a change to one must be made to the other.
QJsonObject AppStateCredit::pickupSmsBody(const QString &phone, const QString &message, const QString &code)
{
    return QJsonObject{
        {QStringLiteral("phone"), phone},
        {QStringLiteral("message"), message},
        {QStringLiteral("otp"), code},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("phone"), phone}}},
        {QStringLiteral("sms"), QJsonObject{{QStringLiteral("otp"), code}, {QStringLiteral("message"), message}}},
    };
}

// Both operations register the trimmed id, so the lookup trims as well; " 42 " and "42" count as
// the same request.
bool AppStateCredit::isCreditOperationRunning(const QString &requestId) const
{
    return m_creditOperationsInFlight.contains(requestId.trimmed());
}

// Best effort: no failure of the gateway leaves this method, because the approval or the new code
// is already stored when it runs and a lost SMS must not turn that into an error. The caller gets
// no sign of whether the message went out.
QCoro::Task<> AppStateCredit::sendSmsNotification(QString message, QString pickupCode, QString phone)
{
    // The message carries the code, so only the recipient is logged.
    qCInfo(lcCreditOps).noquote() << QStringLiteral("\u2709 [SMS NOTIFICATION DISPATCH] To: ") + phone;
    // The dispatch line above is logged even when this check ends the call, so that line alone
    // does not prove that a send was tried.
    if (!creditOnline() || phone.trimmed().isEmpty())
        co_return;
    try {
        const QJsonObject body = pickupSmsBody(phone, message, pickupCode);
        const QString function = QStringLiteral("send-sms");
        const FunctionResponse response = co_await CooperativePolicyService::client().functions().invoke(function, body);
        // The gateway may echo the message (and with it the code): its status only.
        qCInfo(lcCreditOps).noquote() << QStringLiteral("\u2709 [SMS GATEWAY RESPONSE] Status: ")
                + QString::number(response.status);
    } catch (...) {
        // A status of 0 here means that no HTTP answer came back or that the failure was not a
        // backend one.
        approvalLog(QStringLiteral("\u26a0 [SMS DISPATCH ERROR] Failed to dispatch real SMS via gateway: status ")
                    + QString::number(approvalErrorStatus(std::current_exception())));
    }
}

// Resolves the farmer's phone and the store name, then builds and sends the approval text. Missing
// data or a failed lookup ends in a log line or a quiet return, so the approval that called it
// carries on.
QCoro::Task<> AppStateCredit::dispatchFarmerPickupApprovalSms(QString financingReference, QString itemName,
                                                              QString pickupCode, Money quantity, Money totalCost,
                                                              bool approvedByCooperativeFinance)
{
    const QString reference = financingReference.trimmed();
    const QString code = pickupCode.trimmed();
    if (code.isEmpty() || reference.isEmpty())
        co_return;
    AppState &state = creditCore();
    // The operator's store name is only a starting value. A name returned by the farmer lookup
    // replaces it below, since that one belongs to the financing itself.
    QString storeName = state.operatorStoreName.trimmed().isEmpty() ? kApprovalDefaultStore : state.operatorStoreName;
    QString phone;
    if (creditOnline()) {
        try {
            const CreditApproval::FarmerContact contact = co_await CreditApproval::lookUpFarmer(reference);
            phone = contact.phone;
            if (!contact.storeName.isEmpty())
                storeName = contact.storeName;
        } catch (...) {
            approvalLog(QStringLiteral("Error resolving farmer phone for pickup OTP SMS: ")
                        + CreditOps::userText(std::current_exception()));
        }
    }
    // Being offline, a failed lookup, a farmer without a phone and a masked phone all end here.
    if (phone.isEmpty()) {
        approvalLog(QStringLiteral("Pickup OTP SMS skipped: farmer phone could not be resolved for ref ") + reference
                    + QStringLiteral("."));
        co_return;
    }
    const QString text =
        pickupApprovalSmsText(itemName, quantity, storeName, code, totalCost, approvedByCooperativeFinance);
    co_await sendSmsNotification(text, code, phone);
}

// Approves one queue entry and returns nullopt on success or the text to show the operator. For
// policy-scoped credit the backend approves and issues the code. For direct store credit the code
// is drawn here and written to the rows that are still pending. In both branches the PIN is
// checked before the first write, and the queue entry changes only after the backend has accepted.
QCoro::Task<std::optional<QString>> AppStateCredit::approveCreditRequest(QString requestId,
                                                                         std::optional<Money> quantity,
                                                                         std::optional<Money> totalCost,
                                                                         std::optional<QString> notes, QString pin)
{
    AppState &state = creditCore();
    if (!state.isAgrovetVerified())
        co_return QStringLiteral("Credit approval requires a cooperative-admin-approved Agrovet registration.");
    const std::optional<InputCreditRequest> found = CreditOps::findQueueEntry(state, requestId);
    if (!found)
        co_return QStringLiteral("Credit request was not found.");
    const QString id = requestId.trimmed();
    if (isCreditOperationRunning(id))
        co_return QStringLiteral("This credit request is already being processed.");
    if (!creditOnline())
        co_return QStringLiteral("Connect to the internet to approve credit.");
    // Nothing is awaited between the check above and this line, so two calls on the same thread
    // cannot both get past it. The guard is a local of the coroutine and so lives through the
    // later awaits until the coroutine ends. Keep any new co_await out of that gap.
    const CreditOps::InFlight running(m_creditOperationsInFlight, id);
    InputCreditRequest entry = *found;

    std::optional<QVariantMap> flags;
    try {
        flags = co_await CreditApproval::readScopeFlags(id);
    } catch (...) {
        // Without the flags the request cannot be told apart from a policy one: nothing is
        // written on a guess.
        approvalLog(QStringLiteral("Failed to load financing scope flags: ")
                    + CreditOps::userText(std::current_exception()));
        co_return QStringLiteral("Could not check the credit request. Check the connection and try again.");
    }

    // Gives nullopt when the PIN is accepted and otherwise the refusal to show. Having no PIN set
    // up is told apart from a wrong one, so the operator knows whether to retype it or to visit
    // the profile.
    const auto checkPin = [&state](const QString &typed) -> std::optional<QString> {
        // Length is measured without outer spaces: "12  " counts as two characters and is refused
        // before any hash is looked at.
        if (typed.trimmed().size() < 4)
            return QStringLiteral("Operator Security PIN is required for credit authorization.");
        const QString hash = state.approvalPinHash.isEmpty() ? state.pinHash : state.approvalPinHash;
        const QString salt = state.approvalPinSalt.isEmpty() ? state.pinSalt : state.approvalPinSalt;
        if (hash.isEmpty() || salt.isEmpty())
            return QStringLiteral("No security PIN is set up for credit approval. Set one in your profile first.");
        if (!state.validateOperatorPin(typed))
            return QStringLiteral("Incorrect Security PIN. Credit authorization failed.");
        return std::nullopt;
    };

    // A copy taken before any change: the inserts into the entry further down do not alter it, so
    // later reads still see the values the request had on arrival.
    const QVariantMap fields = entry.fields();
    const QString reference = pickupOtpFinancingRef(fields, id);

    // The freshly read backend row decides this, not the queue entry, which may be stale.
    if (approvalHasOrganization(flags)) {
        // The backend's status comes first, and the queue's copy fills in only when the backend
        // gives none. The authority below follows the same rule.
        QString status = CreditOps::approvalStateOf(*flags);
        if (status.isEmpty())
            status = CreditOps::approvalStateOf(fields);
        if (status != QStringLiteral("pending") && status != QStringLiteral("pending_approval"))
            co_return QStringLiteral("This order is policy-scoped. Cooperative finance has already approved it — verify "
                                     "pickup OTP to disburse items.");
        QString authority = FV::trimmedOrEmpty(flags->value(QStringLiteral("approval_authority")));
        if (authority.isEmpty())
            authority = FV::trimmedOrEmpty(fields.value(QStringLiteral("approval_authority")));
        // An authority that is blank in both places also fails this test, so an operator cannot
        // approve a policy request whose approver is unknown.
        if (authority != QStringLiteral("agrovet_operator"))
            co_return QStringLiteral("This order uses cooperative policy credit. A finance manager must approve it "
                                     "before you can issue pickup.");
        if (const std::optional<QString> refused = checkPin(pin))
            co_return refused;
        // The request id may be an order id, so a financing id found in the entry is preferred.
        const QString financingId =
            CooperativePolicyService::financingIdFromOperatorCreditRequest(fields).value_or(id);
        QString code;
        try {
            // The backend issues the code in this branch and nothing is drawn locally. On failure
            // the coroutine leaves before the entry is touched, so the queue still shows the
            // request as pending.
            code = co_await CooperativePolicyService::approveCredit(financingId);
        } catch (...) {
            co_return CreditOps::userText(std::current_exception());
        }
        // The code is stored under both keys because readers differ: resendPickupOtp looks at
        // pickup_otp first and then at sms_otp.
        entry.insert(QStringLiteral("pickup_otp"), code);
        entry.insert(QStringLiteral("sms_otp"), code);
        entry.insert(QStringLiteral("approval_status"), QStringLiteral("approved"));
        entry.insert(QStringLiteral("status"), QStringLiteral("Approved"));
        // Published before the SMS, so the queue shows the approval without waiting for the phone
        // lookup and the gateway.
        state.publishOperatorCreditRequests();
        const QString itemName = FV::textOr(fields.value(QStringLiteral("item_name")), QStringLiteral("Farm Inputs"));
        // Units and total come from the entry here. The quantity, total and notes passed by the
        // caller apply only to direct store credit.
        const Money smsUnits = CreditOps::requestUnitsOf(fields);
        const Money smsTotal = CreditOps::amountOr(fields.value(QStringLiteral("total_cost")), Money());
        co_await dispatchFarmerPickupApprovalSms(reference, itemName, code, smsUnits, smsTotal);
        state.invalidateRoleAlerts();
        state.notifyListeners();
        co_return std::nullopt;
    }

    // Direct store credit: only a request that is still pending, here and on the backend.
    const QString entryStatus = CreditOps::approvalStateOf(fields);
    // This tests the queue's copy, which may lag behind. The filter in approvePendingRows repeats
    // the test on the backend at the moment of writing.
    if (entryStatus != QStringLiteral("pending") && entryStatus != QStringLiteral("pending_approval"))
        co_return QStringLiteral("Only a pending credit request can be approved.");
    if (const std::optional<QString> refused = checkPin(pin))
        co_return refused;

    // Drawn once for the whole approval, so the rows of an order, the SMS and the queue entry all
    // carry the same code.
    const QString code = drawPickupCode();
    const QString now = CreditOps::localNowText();
    // The caller's figure counts only when it is above zero. An absent quantity or one of 0 falls
    // back to what the request asked for, and the total below works the same way.
    const Money units = quantity && quantity->isPositive()
        ? *quantity
        : CreditOps::requestUnitsOf(fields);
    const Money total = totalCost && totalCost->isPositive()
        ? *totalCost
        : CreditOps::amountOr(fields.value(QStringLiteral("total_cost")), Money());
    const QString itemName = FV::textOr(fields.value(QStringLiteral("item_name")), QStringLiteral("Farm Inputs"));

    // Values shared by all the writes. Each case copies this object before adding its own fields,
    // so the figures of one cart line cannot leak into the next row.
    QJsonObject common{
        {QStringLiteral("approval_status"), QStringLiteral("approved")},
        {QStringLiteral("status"), QStringLiteral("Approved")},
        {QStringLiteral("approved_by"), state.sessionPhone},
        {QStringLiteral("approved_at"), now},
        {QStringLiteral("pickup_otp"), code},
        {QStringLiteral("notes"), notes ? QJsonValue(*notes) : QJsonValue(QJsonValue::Null)},
    };

    // The writes of the first case that fits.
    QList<CreditOps::RowWrite> writes;
    const QVariantList lines = CreditOps::cartLinesOf(fields);
    const bool orderEntry = CreditOps::decidesByOrder(fields);
    // A consolidated cart lives in a single row with its lines inside, so there is one write by id
    // however many lines it has.
    if (orderEntry && !lines.isEmpty() && CooperativePolicyService::isConsolidatedPolicyCart(fields)) {
        QVariantList kept;
        QList<QVariantMap> keptMaps;
        for (const QVariant &line : lines) {
            const std::optional<QVariantMap> map = FV::object(line);
            // Lines without a positive quantity are dropped from the stored cart. The same lines
            // go into two lists because the JSON array and the summary need different container
            // types.
            if (map && CreditOps::amountOr(map->value(QStringLiteral("quantity")), Money()).isPositive()) {
                kept.append(*map);
                keptMaps.append(*map);
            }
        }
        QJsonObject values = common;
        values.insert(QStringLiteral("cart_line_items"), QJsonArray::fromVariantList(kept));
        values.insert(QStringLiteral("total_cost"), total.toJson());
        // The row stands for the whole cart, so its quantity is 1 and its unit price is the total.
        // With a total of 4500, 1 x 4500 still equals total_cost.
        values.insert(QStringLiteral("unit_price"), total.toJson());
        values.insert(QStringLiteral("quantity"), 1);
        values.insert(QStringLiteral("item_name"), CooperativePolicyService::summarizeCounterOfferLines(keptMaps));
        writes.append({QStringLiteral("id"),
                       CooperativePolicyService::financingIdFromOperatorCreditRequest(fields).value_or(id), values});
    } else if (orderEntry && !lines.isEmpty()) {
        // In this case the cart lines are rows of their own, each updated by its own id. A
        // repeated id is written once, with the figures of its first line.
        QSet<QString> seen;
        for (const QVariant &line : lines) {
            const std::optional<QVariantMap> map = FV::object(line);
            if (!map)
                continue;
            const QString lineId = FV::trimmedOrEmpty(map->value(QStringLiteral("id")));
            // Only a line id shaped like a UUID can name a financing row, so any other line
            // produces no write.
            if (!CooperativePolicyService::looksLikeFinancingUuid(lineId) || seen.contains(lineId))
                continue;
            seen.insert(lineId);
            // A line without a quantity counts as one unit. Its total is the stated total_cost if
            // there is one, else price times units: 250 x 4 gives 1000.
            const Money lineUnits = CreditOps::amountOr(map->value(QStringLiteral("quantity")), Money::fromWhole(1));
            const Money unitPrice = CreditOps::amountOr(map->value(QStringLiteral("unit_price")), Money());
            QJsonObject values = common;
            values.insert(QStringLiteral("quantity"), lineUnits.toJson());
            values.insert(QStringLiteral("unit_price"), unitPrice.toJson());
            values.insert(QStringLiteral("total_cost"),
                          CreditOps::amountOr(map->value(QStringLiteral("total_cost")), unitPrice.multipliedBy(lineUnits))
                              .toJson());
            writes.append({QStringLiteral("id"), lineId, values});
        }
    } else if (orderEntry) {
        // With no cart lines to go by, a single update covers all pending rows of the order. It
        // carries no quantity or cost, so those stay as the rows hold them.
        writes.append({QStringLiteral("order_id"), FV::textOr(fields.value(QStringLiteral("order_id")), QString()), common});
    } else {
        QJsonObject values = common;
        // The single-request case is the only one that sends the operator's adjusted units to the
        // backend.
        values.insert(QStringLiteral("quantity"), units.toJson());
        values.insert(QStringLiteral("total_cost"), total.toJson());
        writes.append({QStringLiteral("id"), id, values});
    }

    const QString notApproved =
        QStringLiteral("The credit request could not be approved. It is still pending; try again.");
    int moved = 0;
    // Writes run one after another and their row counts add up. An update that matches no row is
    // not a failure; it adds 0 and the loop goes on.
    for (const CreditOps::RowWrite &write : writes) {
        // C++ does not allow co_await inside a catch handler, and the fallback below has to await,
        // so the exception is carried out of the handler first.
        std::exception_ptr failure;
        try {
            moved += co_await CreditApproval::approvePendingRows(write.column, write.value, write.values);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        approvalLog(QStringLiteral("Direct update to agrovet_input_financing failed: ") + CreditOps::userText(failure));
        // After a lost reply the write may have landed: no second road on top of it.
        if (CreditOps::isTransportFailure(failure))
            co_return QStringLiteral("The connection dropped before the approval was confirmed. Refresh the queue "
                                     "before approving again.");
        // The procedure takes one financing id and cannot stand in for an update on an order, so
        // an order stops here.
        if (orderEntry)
            co_return notApproved;
        // Reached when the backend answered and refused the update. failureOf hands the exception
        // back as a value, which keeps this step out of another try block.
        const std::exception_ptr procedureFailure =
            co_await Awaited::failureOf(CreditApproval::approveViaProcedure(id, notes));
        if (procedureFailure) {
            approvalLog(QStringLiteral("RPC approve_agrovet_credit error: ") + CreditOps::userText(procedureFailure));
            co_return notApproved;
        }
        // The procedure reports no row count, so its success is counted as one row; otherwise the
        // check below would treat the request as no longer pending.
        moved = 1;
    }
    // The writes went through without an error but no pending row matched, for instance because
    // another device decided first. No SMS is sent and the entry stays unchanged until the queue
    // is refreshed.
    if (moved == 0)
        co_return QStringLiteral("This credit request is no longer pending. Refresh the queue.");

    // Placed after the row check so that a drawn code which no row holds never reaches the farmer.
    co_await dispatchFarmerPickupApprovalSms(reference, itemName, code, units, total);

    // Brings the queue entry in line with the approval just made, so the screen is right without
    // another fetch. Publishing comes after the last insert, so listeners do not see a
    // half-updated entry.
    entry.insert(QStringLiteral("quantity"), FV::moneyVariant(units));
    entry.insert(QStringLiteral("total_cost"), FV::moneyVariant(total));
    entry.insert(QStringLiteral("approval_status"), QStringLiteral("approved"));
    entry.insert(QStringLiteral("status"), QStringLiteral("Approved"));
    entry.insert(QStringLiteral("approved_by"), state.sessionPhone);
    entry.insert(QStringLiteral("approved_at"), now);
    entry.insert(QStringLiteral("pickup_otp"), code);
    entry.insert(QStringLiteral("sms_otp"), code);
    // Without new notes the entry keeps the text it had.
    if (notes)
        entry.insert(QStringLiteral("notes"), *notes);
    state.publishOperatorCreditRequests();
    state.invalidateRoleAlerts();
    state.notifyListeners();
    co_return std::nullopt;
}

// Sends the pickup code of an approved request again. The phone is resolved before any code is
// created or changed, so a farmer who cannot be reached keeps the current code. Policy credit gets
// its code from the backend; direct store credit reuses the stored one when it is long enough.
QCoro::Task<std::optional<QString>> AppStateCredit::resendPickupOtp(QString requestId)
{
    AppState &state = creditCore();
    const std::optional<InputCreditRequest> found = CreditOps::findQueueEntry(state, requestId);
    if (!found)
        co_return QStringLiteral("Credit request not found.");
    InputCreditRequest entry = *found;
    const QVariantMap fields = entry.fields();
    if (CreditOps::approvalStateOf(fields) != QStringLiteral("approved"))
        co_return QStringLiteral("Pickup OTP can only be resent for approved credit requests.");
    const QString id = requestId.trimmed();
    if (isCreditOperationRunning(id))
        co_return QStringLiteral("This credit request is already being processed.");
    if (!creditOnline())
        co_return QStringLiteral("Farmer phone number is missing or invalid.");
    // Shares the set used by approveCreditRequest, so an approval and a resend of the same request
    // cannot overlap.
    const CreditOps::InFlight running(m_creditOperationsInFlight, id);

    const std::optional<QVariantMap> flags = co_await fetchFinancingScopeFlags(id);
    const bool policyScoped = approvalHasOrganization(flags);
    const bool orderEntry = CreditOps::isOrderEntry(fields);
    // Used for the farmer lookup and, for an order, as the filter of the update below, so both
    // address the same order.
    const QString reference = orderEntry ? FV::textOr(fields.value(QStringLiteral("order_id")), QString()) : id;
    // The order of preference is the name from the farmer lookup, then the entry's vendor name,
    // then the operator's store and last the default.
    QString storeName = FV::trimmedOrEmpty(fields.value(QStringLiteral("vendor_name")));
    if (storeName.isEmpty())
        storeName = state.operatorStoreName.trimmed().isEmpty() ? kApprovalDefaultStore : state.operatorStoreName;

    QString phone;
    std::exception_ptr lookupFailure;
    try {
        const CreditApproval::FarmerContact contact = co_await CreditApproval::lookUpFarmer(reference);
        phone = contact.phone;
        if (!contact.storeName.isEmpty())
            storeName = contact.storeName;
    } catch (...) {
        // A failed lookup is only noted here. The phone stays empty, and the check below turns
        // that into the refusal.
        lookupFailure = std::current_exception();
    }
    if (lookupFailure)
        approvalLog(QStringLiteral("Error resolving farmer phone via get_farmer_phone_for_otp RPC (resend): ")
                    + CreditOps::userText(lookupFailure));
    if (phone.isEmpty())
        co_return QStringLiteral("Farmer phone number is missing or invalid.");

    const QString itemName = FV::textOr(fields.value(QStringLiteral("item_name")), QStringLiteral("Farm Inputs"));
    const Money units = CreditOps::requestUnitsOf(fields);
    const Money total = CreditOps::amountOr(fields.value(QStringLiteral("total_cost")), Money());

    QString code;
    if (policyScoped) {
        qCInfo(lcCreditOps).noquote() << QStringLiteral("[PICKUP OTP RESEND] Calling policy resend RPC for financingId=") + id;
        // On success failureOf puts the new code into its second argument; on failure it returns
        // the exception and no SMS is sent.
        std::exception_ptr failure =
            co_await Awaited::failureOf(CooperativePolicyService::resendPolicyScopedPickupOtp(id), code);
        if (failure) {
            approvalLog(QStringLiteral("[PICKUP OTP RESEND] Policy resend RPC failed for financingId=") + id
                        + QStringLiteral("; type=") + CreditOps::errorTypeName(failure) + QStringLiteral("; error=")
                        + CreditOps::userText(failure));
            co_return CreditOps::userText(failure);
        }
        // Trimming comes first because "$" would also match before a trailing newline. The pattern
        // accepts "012345" and rejects "12345" and "1234567". A rejected value is not written to
        // the log, since it may still be a code.
        code = code.trimmed();
        static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
        if (!sixDigits.match(code).hasMatch()) {
            approvalLog(QStringLiteral("[PICKUP OTP RESEND] Policy resend RPC returned an invalid OTP shape for financingId=")
                        + id + QStringLiteral("."));
            co_return QStringLiteral("Could not generate a new pickup OTP. Please try again.");
        }
        qCInfo(lcCreditOps).noquote() << QStringLiteral("[PICKUP OTP RESEND] Policy resend RPC completed for financingId=")
                + id + QStringLiteral(".");
    } else {
        // Takes the code from whichever key the entry holds, with pickup_otp first.
        QString held = FV::trimmedOrEmpty(fields.value(QStringLiteral("pickup_otp")));
        if (held.isEmpty())
            held = FV::trimmedOrEmpty(fields.value(QStringLiteral("sms_otp")));
        // Reusing the held code keeps an earlier SMS valid. A held "48213" has five characters, so
        // a new code is drawn, as it is when nothing is held.
        code = held.size() >= 6 ? held : drawPickupCode();
        PostgrestQuery query = CooperativePolicyService::client().from(kApprovalFinancingTable);
        query.update(QJsonObject{{QStringLiteral("pickup_otp"), code},
                                 {QStringLiteral("updated_at"), CreditOps::localNowText()}});
        // The rows of an order share one code, so an order is updated as a whole through its order
        // id.
        if (orderEntry)
            query.eq(QStringLiteral("order_id"), reference);
        else
            query.eq(QStringLiteral("id"), id);
        std::exception_ptr failure;
        try {
            co_await query.execute();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            approvalLog(QStringLiteral("Failed to update pickup_otp on Supabase during resend: ")
                        + CreditOps::userText(failure));
            // A new code that the row does not hold would reach the farmer as a code the
            // pickup check never finds; the code the row already holds is sent again.
            if (code != held)
                co_return QStringLiteral("Could not generate a new pickup OTP. Please try again.");
        }
    }
    // The entry takes the code before the SMS goes out, so the operator can see it even if the
    // gateway fails.
    entry.insert(QStringLiteral("pickup_otp"), code);
    entry.insert(QStringLiteral("sms_otp"), code);
    state.publishOperatorCreditRequests();
    const QString text = pickupReminderSmsText(itemName, units, storeName, code, total);
    // Gateway failures are swallowed in there, so a nullopt result means that the send was
    // attempted, not that the message arrived.
    co_await sendSmsNotification(text, code, phone);
    state.notifyListeners();
    co_return std::nullopt;
}
