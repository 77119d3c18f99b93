#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <optional>

// Who reviews a credit request on its review page: the store operator or a cooperative
// finance officer. Only compared with cooperativeFinance.
enum class CreditRequestReviewAudience { agrovetOperator, cooperativeFinance };

// The rules of the credit request review page as pure functions of the request map, the
// review's scope and the reviewer: labels, colours and which actions are offered.
namespace CreditRequestDetailRules {

// "agrovetOperator" / "cooperativeFinance" as the page values carry it; anything else
// reads as the operator.
CreditRequestReviewAudience audienceFromValue(const QVariant &value);

// The status colours of the page.
enum class Tone { green, darkGreen, amber, red, grey, darkGrey };
QColor toneColour(Tone tone);

// What the loaders settled about the request's scope.
struct ReviewScope {
    bool loadingScope = true;
    bool isPolicyScoped = false;
    QString approvalAuthority = QStringLiteral("cooperative_finance");
};

// "id", else "request_id", else empty.
QString requestId(const QVariantMap &request);
// The lower-cased approval_status, else status, else "pending_approval".
QString stateOf(const QVariantMap &request);
bool isPendingState(const QString &state);
// total_cost − amount_repaid, never below 0.
Money remainingDebt(const QVariantMap &request);
// A numeric value of the map, else the fallback.
Money amountOf(const QVariantMap &map, const QString &key, Money fallback = Money());

struct Derived {
    QString state;
    bool pending = false;
    QString authority;
    bool storeApproves = false;
    bool awaitingStore = false;
    bool awaitingFinance = false;
    bool financeReviewer = false;
    Money remaining;
};
Derived derive(const QVariantMap &request, const ReviewScope &scope, CreditRequestReviewAudience audience);

QString pageTitle(CreditRequestReviewAudience audience);

struct Banner {
    QString text;
    Tone tone;
};
Banner statusBanner(const Derived &derived);

// The notice area, first match only.
enum class Notice { none, loading, awaitingFinance, storeApproved, financeApproved };
// The decision buttons, first match only.
enum class Decision { none, financeRejectApprove, operatorRejectApprove, recordRepayment };

struct Actions {
    bool counterOffer = false;
    bool policyReturn = false;
    bool pickupCard = false;
    bool disbursedCard = false;
    Notice notice = Notice::none;
    Decision decision = Decision::none;
};
Actions actionsFor(const QVariantMap &request, const ReviewScope &scope, CreditRequestReviewAudience audience);

// The store credit review of a request that is not policy-scoped.
struct StoreReview {
    qint64 score = 0;
    Money limit;
    Money available;
    QString risk;
    Tone badge = Tone::red;
};
StoreReview storeReview(const QVariantMap &request);

// The exposure label of the policy card, and the badge tone of any risk label.
QString policyExposureLabel(const QVariantMap &context, const QString &kycStatus, Money totalCost);
Tone labelTone(const QString &label);
// this_request_amount, else the request's total; available_before_this_request, else
// available_credit + that amount; none when the context holds neither amount (the
// headroom at checkout is then unknown, not the request amount).
Money policyRequestAmount(const QVariantMap &context, Money totalCost);
std::optional<Money> policyAvailableBefore(const QVariantMap &context, Money totalCost);
// Not frozen, KYC verified and the request within the known headroom at checkout.
bool policyFits(const QVariantMap &context, const QString &kycStatus, Money totalCost);
// The context's amount under `key` as "KES #,##0", "—" when it holds none.
QString policyAmountText(const QVariantMap &context, const QString &key);
// The checkout cap tile's value: the cap as "KES #,##0" (KES 0 included), "—" when absent.
QString policyCapText(const QVariantMap &context);
// The line under the utilisation bar: "Exposure KES … of KES … cap", each amount "—" when
// the context holds none.
QString policyExposureLine(const QVariantMap &context);
// credit_exposure ÷ checkout_cap held to 0 … 1; 0 without a cap.
double policyUtilisation(const QVariantMap &context);

// A flag that counts only when it is the boolean true (or the text "true").
bool isTrue(const QVariant &value);

struct NoteGroup {
    QString title;
    Tone tone;
    QStringList values;
};
// The four note groups that have values, in order.
QList<NoteGroup> noteGroups(const QVariantMap &request);

// One requested line as the item list shows it.
struct ItemLine {
    QString name;
    QString category;
    Money quantity;
    Money unitPrice;
    Money total;
    qint64 stock = 0;
};
QString requestItemName(const QVariantMap &request);
QString requestCategory(const QVariantMap &request);
QList<ItemLine> itemLines(const QVariantMap &request, const QList<QVariantMap> &catalog);
// category + " • " + N + " unit(s) @ KES " + unit price.
QString itemLineDetails(const ItemLine &line);
// The icon of a line's category, by the lower-cased category containing (first match):
// "fertilizer" grass in green, "seed" a leaf in amber, "pesticide" or "protect" a sanitizer
// in blue, "feed" or "vet" a paw in purple; anything else a box in green.
struct CategoryIcon {
    QString name;
    QColor colour;
};
CategoryIcon categoryIcon(const QString &category);
struct StockChip {
    QString text;
    Tone tone;
};
StockChip stockChip(qint64 stock);

// Farm profile signals.
QString mappedLandText(double hectares, qint64 plotCount);
QString recordedHarvestText(double kilograms, qint64 batchCount);
qint64 plotCountOf(const QVariantMap &request);
qint64 harvestBatchCountOf(const QVariantMap &request);
QString cropOf(const QVariantMap &request);
QString kycStatusOf(const QVariantMap &request);
// One line per plot / harvest record of the details panel.
QStringList plotRecordLines(const QVariantMap &request);
QStringList harvestRecordLines(const QVariantMap &request);
// "#,##0.##" without grouping of the fraction.
QString weightText(double kilograms);

// A date-time text written in `pattern`; none when it does not parse.
std::optional<QString> dateText(const QVariant &value, const QString &pattern);
QString applicationDate(const QVariantMap &request);
QString handoverTime(const QVariantMap &request);
// Half of total_cost as "KES " and "#,##0".
QString milestoneAmount(const QVariantMap &request);
QString harvestDueText(const QVariantMap &request);

// The repayment dialog's amount prefill: the balance without decimals.
QString repaymentPrefill(Money remaining);
// The return dialog's amount prefill: the maximum rounded down to whole units, so the
// prefilled amount is always accepted.
QString returnPrefill(Money maximum);

} // namespace CreditRequestDetailRules
