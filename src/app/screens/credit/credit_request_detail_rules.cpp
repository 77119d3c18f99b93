/*
 * Turns a loosely typed credit request map into the texts, tones, amounts and permitted actions of
 * its review page. Control starts at derive, which settles the state, the approving authority and
 * the open balance; statusBanner and actionsFor then choose from that result, so the two agree on
 * what is pending and on whom. Requests under a cooperative policy are judged from a separate
 * context map by the policy functions, while storeReview scores the others from farm data. The
 * remaining functions read a few keys and substitute a fallback for absent values. No state is
 * kept between calls, so they can be called in any order.
 */
#include "screens/credit/credit_request_detail_rules.h"

#include "l10n/key_labels.h"
#include "l10n/money_format.h"
#include "services/credit/agrovet_credit_queue.h"
#include "services/credit/app_state_credit.h"
#include "services/finance/finance_values.h"
#include "theme/palette.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace CreditRequestDetailRules {

namespace {

namespace FV = FinanceValues;

// Must stay lower-case, because detailVerified lower-cases the status before comparing it with
// this.
const QString kDetailVerified = QStringLiteral("verified");

// The fallback also replaces a text that trims to nothing, so a label built from it does not end
// up blank.
QString detailTrimmedOr(const QVariant &value, const QString &fallback)
{
    const QString text = FV::trimmedOrEmpty(value);
    return text.isEmpty() ? fallback : text;
}

double detailReal(const QVariant &value, double fallback = 0)
{
    if (!FV::present(value))
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : fallback;
}

// Items that are not maps are dropped without notice, and a value that is not a list gives an
// empty result. Callers therefore can't tell "no list" from "a list without usable records", and
// itemLines relies on that to move on to its next source.
QList<QVariantMap> detailMapsOf(const QVariant &value)
{
    QList<QVariantMap> maps;
    if (const std::optional<QVariantList> list = FV::list(value)) {
        for (const QVariant &item : *list) {
            if (item.typeId() == QMetaType::QVariantMap)
                maps.append(item.toMap());
        }
    }
    return maps;
}

// A whole-number value; none when absent or not a number.
std::optional<qint64> detailWhole(const QVariant &value)
{
    if (!FV::present(value))
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Rounds to the nearest whole number with halves going away from zero, so 2.5 becomes 3 and
    // -2.5 becomes -3.
    return qint64(std::llround(number));
}

// Letter case is ignored but surrounding spaces are not: "Verified" passes, "verified " does not.
bool detailVerified(const QString &kyc)
{
    return kyc.toLower() == kDetailVerified;
}

// The note values of the first key present (an empty list there wins over the next key).
QStringList detailNotesOf(const QVariantMap &request, const QString &key, const QString &fallbackKey)
{
    if (request.contains(key) && FV::present(request.value(key)))
        return AgrovetCreditQueue::noteValues(request.value(key));
    return AgrovetCreditQueue::noteValues(request.value(fallbackKey));
}

// A record's line: its name (`fallback` without one), a dash, then its parts and its status.
QString detailRecordLine(const QVariant &name, const QString &fallback, QStringList parts, const QVariant &status)
{
    // Statuses read as words ("Verified", "Pending audit"), never as their keys.
    const QString key = FV::textOr(status, QString());
    // The status goes last, after whatever parts the caller collected. `parts` is taken by value,
    // so the caller's list stays as it was. A plot named "North" with 1.20 ha, maize and a
    // verified status gives "North — 1.20 ha • maize • Verified".
    if (!key.isEmpty())
        parts.append(KeyLabels::inWords(key));
    return FV::textOr(name, fallback) + QStringLiteral(" — ") + parts.join(QStringLiteral(" • "));
}

} // namespace

CreditRequestReviewAudience audienceFromValue(const QVariant &value)
{
    // The comparison is exact, including letter case, so a misspelt value gets the operator's view
    // and not the finance officer's decision buttons.
    return value.toString() == QStringLiteral("cooperativeFinance") ? CreditRequestReviewAudience::cooperativeFinance
                                                                     : CreditRequestReviewAudience::agrovetOperator;
}

QColor toneColour(Tone tone)
{
    switch (tone) {
    case Tone::green: return QColor(AppTheme::Palette::green500);
    case Tone::darkGreen: return QColor(AppTheme::Palette::green700);
    case Tone::amber: return QColor(AppTheme::Palette::goldenrod700);
    case Tone::red: return QColor(AppTheme::Palette::red500);
    case Tone::grey: return QColor(AppTheme::Palette::slate500);
    case Tone::darkGrey: return QColor(AppTheme::Palette::slate700);
    }
    // Reached only by a value outside the enumerators. The switch has no default label, which lets
    // compilers warn when a new Tone is not handled.
    return QColor(AppTheme::Palette::slate500);
}

QString requestId(const QVariantMap &request)
{
    if (FV::present(request.value(QStringLiteral("id"))))
        return FV::textOr(request.value(QStringLiteral("id")), QString());
    return FV::textOr(request.value(QStringLiteral("request_id")), QString());
}

QString stateOf(const QVariantMap &request)
{
    // The order of the keys is the precedence: a present approval_status hides status completely,
    // even when the two disagree.
    for (const QString &key : {QStringLiteral("approval_status"), QStringLiteral("status")}) {
        if (FV::present(request.value(key)))
            return FV::textOr(request.value(key), QString()).toLower();
    }
    // A request that carries neither key counts as pending, since isPendingState accepts this
    // text.
    return QStringLiteral("pending_approval");
}

// Expects the lower-cased text that stateOf returns; "Pending" passed in directly would not match.
bool isPendingState(const QString &state)
{
    return state == QStringLiteral("pending_approval") || state == QStringLiteral("pending");
}

Money amountOf(const QVariantMap &map, const QString &key, Money fallback)
{
    return FV::amountOr(map.value(key), fallback);
}

Money remainingDebt(const QVariantMap &request)
{
    // A missing amount counts as zero, so without amount_repaid the whole total is still owed. An
    // overpaid request, such as 1,000 against 1,200 repaid, gives 0 and not -200, which keeps the
    // isPositive checks in actionsFor from offering a repayment or a return.
    const Money remaining = amountOf(request, QStringLiteral("total_cost")) - amountOf(request, QStringLiteral("amount_repaid"));
    return remaining.isNegative() ? Money() : remaining;
}

Derived derive(const QVariantMap &request, const ReviewScope &scope, CreditRequestReviewAudience audience)
{
    Derived d;
    d.state = stateOf(request);
    d.pending = isPendingState(d.state);
    // While the scope is loading, its approvalAuthority is only a default, so the request's own
    // field is used until the loaders finish.
    d.authority = scope.loadingScope
        ? FV::textOr(request.value(QStringLiteral("approval_authority")), QStringLiteral("cooperative_finance"))
        : scope.approvalAuthority;
    // Only this exact text hands approval to the store. Any other authority, an unknown one
    // included, is treated as cooperative finance.
    d.storeApproves = d.authority == QStringLiteral("agrovet_operator");
    // A scope that is still loading never counts as policy-scoped, so both awaiting flags below
    // stay false until it is settled. They also can't both be true, because they split on
    // storeApproves.
    const bool policy = !scope.loadingScope && scope.isPolicyScoped;
    d.awaitingStore = d.pending && policy && d.storeApproves;
    d.awaitingFinance = d.pending && policy && !d.storeApproves;
    d.financeReviewer = audience == CreditRequestReviewAudience::cooperativeFinance;
    d.remaining = remainingDebt(request);
    return d;
}

QString pageTitle(CreditRequestReviewAudience audience)
{
    return audience == CreditRequestReviewAudience::cooperativeFinance ? QStringLiteral("Credit request review")
                                                                        : QStringLiteral("Credit Application Details");
}

Banner statusBanner(const Derived &d)
{
    // Settled states are tested before the awaiting flags and match the whole lower-cased state
    // exactly.
    if (d.state == QStringLiteral("disbursed"))
        return {QStringLiteral("Disbursed & Collected"), Tone::darkGreen};
    if (d.state == QStringLiteral("approved"))
        return {QStringLiteral("Approved • Ready for Pickup"), Tone::green};
    if (d.state == QStringLiteral("rejected"))
        return {QStringLiteral("Rejected"), Tone::red};
    if (d.state == QStringLiteral("expired"))
        return {QStringLiteral("Expired (14 Days Passed)"), Tone::grey};
    // Only the finance reviewer gets this wording. An operator looking at the same request falls
    // through to the general "Pending Approval" text and is told who decides by the notice from
    // actionsFor.
    if (d.financeReviewer && d.awaitingFinance)
        return {QStringLiteral("Pending cooperative finance approval"), Tone::amber};
    if (d.awaitingStore)
        return {QStringLiteral("Pending your store approval"), Tone::amber};
    // Also the answer for a state this function does not know, so a new state needs its own branch
    // above or it will read as pending.
    return {QStringLiteral("Pending Approval"), Tone::amber};
}

Actions actionsFor(const QVariantMap &request, const ReviewScope &scope, CreditRequestReviewAudience audience)
{
    const Derived d = derive(request, scope, audience);
    Actions a;
    a.counterOffer = d.pending;
    a.pickupCard = d.state == QStringLiteral("approved");
    a.disbursedCard = d.state == QStringLiteral("disbursed");
    // A return needs a settled policy scope, a disbursed request and an open balance. It reuses
    // disbursedCard, so that field has to be set first.
    a.policyReturn = !scope.loadingScope && scope.isPolicyScoped && a.disbursedCard && d.remaining.isPositive();

    // Loading comes first because the other notices depend on the scope. The finance reviewer gets
    // no waiting notice, as the same condition offers that reviewer the decision buttons below.
    if (scope.loadingScope)
        a.notice = Notice::loading;
    else if (d.awaitingFinance && !d.financeReviewer)
        a.notice = Notice::awaitingFinance;
    else if (scope.isPolicyScoped && d.state == QStringLiteral("approved"))
        a.notice = d.storeApproves ? Notice::storeApproved : Notice::financeApproved;

    // The branches separate the reviewers: finance decides only policy requests that await
    // finance, and the operator decides pending requests that are outside a policy or left to the
    // store. An operator facing a policy request that awaits finance matches none of them and
    // keeps Decision::none.
    if (!scope.loadingScope && d.financeReviewer && d.awaitingFinance)
        a.decision = Decision::financeRejectApprove;
    else if (!scope.loadingScope && !d.financeReviewer && d.pending && (!scope.isPolicyScoped || d.awaitingStore))
        a.decision = Decision::operatorRejectApprove;
    else if (d.state == QStringLiteral("approved") && d.remaining.isPositive() && !scope.isPolicyScoped && !d.financeReviewer)
        a.decision = Decision::recordRepayment;
    return a;
}

StoreReview storeReview(const QVariantMap &request)
{
    StoreReview review;
    const QString kyc = kycStatusOf(request);
    const double hectares = detailReal(request.value(QStringLiteral("land_hectares")));
    const double kilograms = detailReal(request.value(QStringLiteral("harvest_kg")));
    // The two calls take the same doubles in opposite order, kilograms first here and hectares
    // first in the next. Both are plain doubles, so the compiler would not catch a swap.
    review.score = AppStateCredit::calculateCreditScore(kyc, kilograms, hectares);
    review.limit = AppStateCredit::reviewCreditLimit(kyc, hectares, kilograms);
    review.available = review.limit - amountOf(request, QStringLiteral("outstanding_debt"));
    // Debt above the limit leaves nothing available. The clamp has to come before riskLevel, which
    // is given this figure: a limit of 5,000 with 6,000 owed is passed on as 0, not -1,000.
    if (review.available.isNegative())
        review.available = Money();
    review.risk = AgrovetCreditQueue::riskLevel(review.score, review.available, amountOf(request, QStringLiteral("total_cost")));
    // The tone follows the wording of the risk text, matched with its capital letter. A text with
    // neither "Low" nor "Medium" gets the red badge, so renaming a level in riskLevel changes
    // colours here.
    review.badge = review.risk.contains(QStringLiteral("Low"))      ? Tone::green
                   : review.risk.contains(QStringLiteral("Medium")) ? Tone::amber
                                                                    : Tone::red;
    return review;
}

bool isTrue(const QVariant &value)
{
    // The type is checked before the value, because QVariant's own conversion would accept more.
    // The number 1 and the text "True" both count as false here.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.typeId() == QMetaType::QString && value.toString() == QStringLiteral("true");
}

Money policyRequestAmount(const QVariantMap &context, Money totalCost)
{
    return amountOf(context, QStringLiteral("this_request_amount"), totalCost);
}

std::optional<Money> policyAvailableBefore(const QVariantMap &context, Money totalCost)
{
    if (const std::optional<Money> before = FV::amount(context.value(QStringLiteral("available_before_this_request"))))
        return before;
    // available_credit is taken as the headroom left after this request, so the request's amount
    // is added back: 3,000 left and a request of 2,000 give 5,000 before it.
    if (const std::optional<Money> left = FV::amount(context.value(QStringLiteral("available_credit"))))
        return *left + policyRequestAmount(context, totalCost);
    return std::nullopt;
}

QString policyAmountText(const QVariantMap &context, const QString &key)
{
    // The optional keeps an amount of zero apart from an absent one, so a real 0 is printed and
    // only a missing or unreadable amount becomes a dash.
    const std::optional<Money> amount = FV::amount(context.value(key));
    return amount ? formatKes(*amount, 0) : QStringLiteral("—");
}

QString policyCapText(const QVariantMap &context)
{
    return policyAmountText(context, QStringLiteral("checkout_cap"));
}

QString policyExposureLine(const QVariantMap &context)
{
    return QStringLiteral("Exposure ") + policyAmountText(context, QStringLiteral("credit_exposure")) + QStringLiteral(" of ")
           + policyCapText(context) + QStringLiteral(" cap");
}

QString policyExposureLabel(const QVariantMap &context, const QString &kycStatus, Money totalCost)
{
    const Money amount = policyRequestAmount(context, totalCost);
    const Money available = amountOf(context, QStringLiteral("available_credit"));
    const Money cap = amountOf(context, QStringLiteral("checkout_cap"));
    // The tests run from the strongest obstacle to the weakest and the first match wins: a frozen
    // account reads "Credit frozen" even when KYC is also incomplete.
    if (isTrue(context.value(QStringLiteral("is_frozen"))))
        return QStringLiteral("Credit frozen");
    if (!detailVerified(kycStatus))
        return QStringLiteral("KYC incomplete");
    // An absent cap reads as zero and ends here too. The division further down depends on this
    // return, since it needs a positive cap.
    if (!cap.isPositive())
        return QStringLiteral("No policy limit");
    if (amount > cap)
        return QStringLiteral("Above policy cap");
    if (available.isNegative() || amount > available + Money::fromUnits(100))
        return QStringLiteral("Limit fully used");
    // The share of the cap still available picks among the last three labels, with both limits
    // inclusive. For a cap of 10,000 and a small request, 3,500 available is 0.35 and within the
    // limit, 1,000 is 0.10 and tight, and 900 is near the limit.
    const double share = available.toDouble() / cap.toDouble();
    if (share >= 0.35)
        return QStringLiteral("Within policy limit");
    if (share >= 0.10)
        return QStringLiteral("Tight headroom");
    return QStringLiteral("Near limit");
}

Tone labelTone(const QString &label)
{
    const QString lower = label.toLower();
    // Words are matched anywhere in the lower-cased label, so they must be written in lower case.
    // The labels of policyExposureLabel depend on them: "Credit frozen" is red through "frozen"
    // and "Near limit" amber through "near", and rewording a label can change its colour. Red is
    // tried first, so it wins when a label holds words from both lists.
    for (const char *word : {"high", "exceed", "frozen", "incomplete", "fully used", "above"}) {
        if (lower.contains(QLatin1String(word)))
            return Tone::red;
    }
    for (const char *word : {"tight", "near", "medium"}) {
        if (lower.contains(QLatin1String(word)))
            return Tone::amber;
    }
    return Tone::green;
}

bool policyFits(const QVariantMap &context, const QString &kycStatus, Money totalCost)
{
    const std::optional<Money> before = policyAvailableBefore(context, totalCost);
    // Unknown headroom fails the check instead of passing it. The test of `before` must stay ahead
    // of the dereference, which && then skips when there is no value. The added 100 are Money's
    // smallest units, not whole shillings, and give the comparison a small tolerance.
    return !isTrue(context.value(QStringLiteral("is_frozen"))) && detailVerified(kycStatus) && before
           && policyRequestAmount(context, totalCost) <= *before + Money::fromUnits(100);
}

double policyUtilisation(const QVariantMap &context)
{
    const Money cap = amountOf(context, QStringLiteral("checkout_cap"));
    // Guards the division; a missing cap arrives here as zero as well.
    if (!cap.isPositive())
        return 0;
    // Exposure above the cap shows a full bar, not an overflowing one: 15,000 against 10,000 is
    // 1.5 and is held to 1.0.
    return std::clamp(amountOf(context, QStringLiteral("credit_exposure")).toDouble() / cap.toDouble(), 0.0, 1.0);
}

QList<NoteGroup> noteGroups(const QVariantMap &request)
{
    // The list order is the display order, and the filter below preserves it. Three groups try a
    // newer or plural key before an alternative one, while the adjustment notes have a single
    // source.
    const QList<NoteGroup> all{
        {QStringLiteral("Approval / Counter-Offer"), Tone::green,
         detailNotesOf(request, QStringLiteral("approval_notes"), QStringLiteral("notes"))},
        {QStringLiteral("Pickup Fulfilment Adjustment"), Tone::amber,
         AgrovetCreditQueue::noteValues(request.value(QStringLiteral("adjustment_notes")))},
        {QStringLiteral("Rejection Reason"), Tone::red,
         detailNotesOf(request, QStringLiteral("rejection_reasons"), QStringLiteral("rejection_reason"))},
        {QStringLiteral("Return / Refund Reason"), Tone::darkGrey,
         detailNotesOf(request, QStringLiteral("return_reasons"), QStringLiteral("return_reason"))},
    };
    QList<NoteGroup> groups;
    for (const NoteGroup &group : all) {
        if (!group.values.isEmpty())
            groups.append(group);
    }
    return groups;
}

QString requestItemName(const QVariantMap &request)
{
    return detailTrimmedOr(request.value(QStringLiteral("item_name")), QStringLiteral("Item details unavailable"));
}

QString requestCategory(const QVariantMap &request)
{
    return detailTrimmedOr(request.value(QStringLiteral("category")), QStringLiteral("Not provided"));
}

QList<ItemLine> itemLines(const QVariantMap &request, const QList<QVariantMap> &catalog)
{
    const QString itemName = requestItemName(request);
    const QString category = requestCategory(request);
    const Money requestQuantity = amountOf(request, QStringLiteral("quantity"), Money::fromWhole(1));
    const Money requestUnit = amountOf(request, QStringLiteral("unit_price"));
    const Money requestTotal = amountOf(request, QStringLiteral("total_cost"));

    // Sources are tried in order: cart_items, then items, then one line made from the request
    // itself. An empty list, or one without any maps, counts as missing, so the page has at least
    // one line to show.
    QList<QVariantMap> lines = detailMapsOf(request.value(QStringLiteral("cart_items")));
    if (lines.isEmpty())
        lines = detailMapsOf(request.value(QStringLiteral("items")));
    if (lines.isEmpty()) {
        // The made-up line uses the same keys as a stored one, so the loop below needs no special
        // case. A total that is not positive is replaced by price times quantity: 250 × 4 gives
        // 1,000.
        QVariantMap line{{QStringLiteral("name"), itemName},
                         {QStringLiteral("quantity"), FV::moneyVariant(requestQuantity)},
                         {QStringLiteral("total_cost"),
                          FV::moneyVariant(requestTotal.isPositive() ? requestTotal : requestUnit.multipliedBy(requestQuantity))},
                         {QStringLiteral("category"), category},
                         {QStringLiteral("image_path"), FV::textOr(request.value(QStringLiteral("image_path")), QString())}};
        // Without a unit price of its own the line's price comes from the total.
        if (FV::present(request.value(QStringLiteral("unit_price"))))
            line.insert(QStringLiteral("unit_price"), FV::moneyVariant(requestUnit));
        // Stored under "stock", the last key the loop consults, so a catalogue product matching by
        // name takes precedence. This line has no product_id, so matching by id does not apply to
        // it.
        line.insert(QStringLiteral("stock"), FV::present(request.value(QStringLiteral("stock_quantity")))
                                                 ? request.value(QStringLiteral("stock_quantity"))
                                                 : QVariant(45));
        lines.append(line);
    }

    QList<ItemLine> out;
    for (const QVariantMap &line : lines) {
        ItemLine item;
        item.name = FV::textOr(line.value(QStringLiteral("name")),
                               FV::textOr(line.value(QStringLiteral("item_name")), itemName));
        item.quantity = amountOf(line, QStringLiteral("quantity"), Money::fromWhole(1));
        // The price for a line without its own unit_price, taken from the request's total and
        // quantity and rounded to two decimals: 1,000 for 3 units gives 333.33. A quantity of zero
        // or less would break the division, so the total itself is used then.
        const Money perUnit = requestQuantity.isPositive()
            ? Money::fromDouble(requestTotal.toDouble() / requestQuantity.toDouble()).value_or(Money()).rounded(2)
            : requestTotal;
        item.unitPrice = amountOf(line, QStringLiteral("unit_price"), perUnit);
        // A total recorded on the line wins, even if it differs from unit price times quantity;
        // the product is only the fallback.
        item.total = amountOf(line, QStringLiteral("total_cost"), item.unitPrice.multipliedBy(item.quantity));
        item.category = FV::textOr(line.value(QStringLiteral("category")), category);

        // Stays empty until some source gives a number, so a known stock of 0 ends the search
        // while an unknown one lets it continue. The order is catalogue by product id, catalogue
        // by name, then the line's own stock_quantity and stock.
        std::optional<qint64> stock;
        const QString productId = FV::trimmedOrEmpty(line.value(QStringLiteral("product_id")));
        if (!productId.isEmpty()) {
            for (const QVariantMap &product : catalog) {
                // Catalogue entries may carry their identifier under either key; product_id is
                // preferred when both are present.
                const QVariant key = FV::present(product.value(QStringLiteral("product_id")))
                    ? product.value(QStringLiteral("product_id"))
                    : product.value(QStringLiteral("id"));
                if (FV::textOr(key, QString()) == productId) {
                    // The first product with this id ends the loop even when its stock is not a
                    // number. In that case `stock` is still empty and the search by name below
                    // gets its turn.
                    stock = detailWhole(product.value(QStringLiteral("stock_quantity")));
                    break;
                }
            }
        }
        if (!stock && !item.name.isEmpty()) {
            for (const QVariantMap &product : catalog) {
                // Names are compared whole and without regard to letter case; a partial match does
                // not count. With duplicate names the first catalogue entry decides.
                if (FV::textOr(product.value(QStringLiteral("name")), QString()).compare(item.name, Qt::CaseInsensitive) == 0) {
                    stock = detailWhole(product.value(QStringLiteral("stock_quantity")));
                    break;
                }
            }
        }
        if (!stock)
            stock = detailWhole(line.value(QStringLiteral("stock_quantity")));
        if (!stock)
            stock = detailWhole(line.value(QStringLiteral("stock")));
        // Unknown stock becomes 0 here, which stockChip then shows as "Out of Stock".
        item.stock = stock.value_or(0);
        out.append(item);
    }
    return out;
}

// A line of 3 seeds at 250 reads "Seeds • 3 unit(s) @ KES 250"; quantity and price are both shown
// without decimals.
QString itemLineDetails(const ItemLine &line)
{
    return line.category + QStringLiteral(" • ") + line.quantity.toFixed(0) + QStringLiteral(" unit(s) @ ")
           + formatKes(line.unitPrice, 0);
}

CategoryIcon categoryIcon(const QString &category)
{
    const QString lower = category.toLower();
    if (lower.contains(QStringLiteral("fertilizer")))
        return {QStringLiteral("grass"), toneColour(Tone::green)};
    if (lower.contains(QStringLiteral("seed")))
        return {QStringLiteral("eco"), toneColour(Tone::amber)};
    // The order of the tests matters for mixed names: "Crop protection" matches here through
    // "protect", but "Seed protection" has already been caught by the seed test.
    if (lower.contains(QStringLiteral("pesticide")) || lower.contains(QStringLiteral("protect")))
        return {QStringLiteral("sanitizer"), QColor(AppTheme::Palette::blue600)};
    if (lower.contains(QStringLiteral("feed")) || lower.contains(QStringLiteral("vet")))
        return {QStringLiteral("pets"), QColor(AppTheme::Palette::violet600)};
    return {QStringLiteral("inventory_box"), toneColour(Tone::green)};
}

StockChip stockChip(qint64 stock)
{
    // 11 units are in stock, 10 down to 1 are low, and 0 or a negative count is out of stock.
    if (stock > 10)
        return {QStringLiteral("In Stock (%1 units)").arg(stock), Tone::green};
    if (stock >= 1)
        return {QStringLiteral("Low Stock (%1 units left)").arg(stock), Tone::amber};
    return {QStringLiteral("Out of Stock"), Tone::red};
}

QString weightText(double kilograms)
{
    // The locale is fixed so that the point searched for below is the decimal separator whatever
    // the device's language; a locale with a decimal comma would defeat the trimming.
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    QString text = locale.toString(kilograms, 'f', 2);
    // Zeros are cut only behind a decimal point, and the loop stops at the point, so whole digits
    // survive: "1,500.00" becomes "1,500" and "1,234.50" becomes "1,234.5".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QString mappedLandText(double hectares, qint64 plotCount)
{
    // QString::number does not group digits, unlike weightText: 1250.5 hectares with one plot
    // reads "1250.50 ha · 1 plot".
    return QString::number(hectares, 'f', 2) + QStringLiteral(" ha · ") + QString::number(plotCount)
           + (plotCount == 1 ? QStringLiteral(" plot") : QStringLiteral(" plots"));
}

QString recordedHarvestText(double kilograms, qint64 batchCount)
{
    return weightText(kilograms) + QStringLiteral(" kg · ") + QString::number(batchCount)
           + (batchCount == 1 ? QStringLiteral(" batch") : QStringLiteral(" batches"));
}

qint64 plotCountOf(const QVariantMap &request)
{
    // A stored numeric count wins over the number of records, even when the two differ. The
    // records are counted only when no such number exists, and entries that are not maps are left
    // out of that count.
    return detailWhole(request.value(QStringLiteral("plot_count")))
        .value_or(detailMapsOf(request.value(QStringLiteral("plot_records"))).size());
}

qint64 harvestBatchCountOf(const QVariantMap &request)
{
    return detailWhole(request.value(QStringLiteral("harvest_batch_count")))
        .value_or(detailMapsOf(request.value(QStringLiteral("harvest_records"))).size());
}

QString cropOf(const QVariantMap &request)
{
    const QVariant crop = FV::present(request.value(QStringLiteral("crop_type"))) ? request.value(QStringLiteral("crop_type"))
                                                                                 : request.value(QStringLiteral("primary_commodity"));
    return FV::textOr(crop, QStringLiteral("Not provided"));
}

QString kycStatusOf(const QVariantMap &request)
{
    // The placeholder also reaches storeReview as the KYC status, so it must never be a text that
    // reads as verified.
    return FV::textOr(request.value(QStringLiteral("kyc_status")), QStringLiteral("Not available"));
}

QStringList plotRecordLines(const QVariantMap &request)
{
    QStringList lines;
    for (const QVariantMap &plot : detailMapsOf(request.value(QStringLiteral("plot_records")))) {
        // The area comes first and is always there; the crop is added only when it has text, which
        // avoids an empty part between two bullets.
        QStringList parts{QString::number(AppStateCredit::plotAreaHectares(plot), 'f', 2) + QStringLiteral(" ha")};
        const QString crop = FV::trimmedOrEmpty(plot.value(QStringLiteral("crop")));
        if (!crop.isEmpty())
            parts.append(crop);
        lines.append(detailRecordLine(plot.value(QStringLiteral("name")), QStringLiteral("Plot"), parts,
                                      plot.value(QStringLiteral("eudr_status"))));
    }
    return lines;
}

QStringList harvestRecordLines(const QVariantMap &request)
{
    QStringList lines;
    for (const QVariantMap &batch : detailMapsOf(request.value(QStringLiteral("harvest_records")))) {
        QStringList parts{weightText(AppStateCredit::harvestBatchWeightKg(batch)) + QStringLiteral(" kg")};
        const QString plot = FV::trimmedOrEmpty(batch.value(QStringLiteral("plot_name")));
        if (!plot.isEmpty())
            parts.append(plot);
        // A missing or unreadable recorded_at merely leaves the date out; the harvest line itself
        // is still listed.
        if (const std::optional<QString> recorded = dateText(batch.value(QStringLiteral("recorded_at")), QStringLiteral("dd MMM yyyy")))
            parts.append(*recorded);
        lines.append(detailRecordLine(batch.value(QStringLiteral("commodity")), QStringLiteral("Harvest"), parts,
                                      batch.value(QStringLiteral("status"))));
    }
    return lines;
}

std::optional<QString> dateText(const QVariant &value, const QString &pattern)
{
    const QString text = FV::trimmedOrEmpty(value);
    if (text.isEmpty())
        return std::nullopt;
    // The format with milliseconds is tried first and the plain ISO one second; a text that
    // neither can read gives no value, and the caller picks the wording for that.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    // Times given in UTC or with an offset are moved to the device's zone before formatting,
    // because the day can change: 22:30 UTC is 01:30 on the next day at UTC+3. A text without a
    // zone is already parsed as local time and stays as it is.
    if (time.timeSpec() != Qt::LocalTime)
        time = time.toLocalTime();
    // English month names are used whatever the device's language, in keeping with the page's
    // fixed English texts.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, pattern);
}

QString applicationDate(const QVariantMap &request)
{
    return dateText(request.value(QStringLiteral("issued_at")), QStringLiteral("dd MMM yyyy, HH:mm")).value_or(QStringLiteral("Today"));
}

QString handoverTime(const QVariantMap &request)
{
    // A missing or unreadable disbursed_at still yields a finished-sounding text, so this suits
    // only requests already known to be disbursed.
    return dateText(request.value(QStringLiteral("disbursed_at")), QStringLiteral("dd MMM yyyy, HH:mm"))
        .value_or(QStringLiteral("Handover Complete"));
}

QString milestoneAmount(const QVariantMap &request)
{
    return formatKes(amountOf(request, QStringLiteral("total_cost")).dividedBy(2), 0);
}

QString harvestDueText(const QVariantMap &request)
{
    // expected_harvest is inserted as the text it holds and is not parsed or reformatted as a
    // date.
    return QStringLiteral("Due on Harvest (")
           + FV::textOr(request.value(QStringLiteral("expected_harvest")), QStringLiteral("Not available")) + QLatin1Char(')');
}

QString repaymentPrefill(Money remaining)
{
    return remaining.toFixed(0);
}

QString returnPrefill(Money maximum)
{
    // Integer division drops the fraction, so a maximum of 1,250.75 is offered as 1250; rounding
    // to 1251 would exceed it. A negative maximum is raised to 0 in the next step.
    const qint64 whole = maximum.units() / Money::kScale;
    return QString::number(std::max<qint64>(whole, 0));
}

} // namespace CreditRequestDetailRules
