/*
 * Turns the lines of a credit request into editable counter-offer items and works out totals,
 * checks, save payload and display texts from them. `populateLines` builds the items from line
 * maps, or from the single map `singleLineOf` makes out of the request, and fills in stock from
 * the catalogue. Totals and checks go through `effectiveQuantity`, so they follow the field's text
 * even before it is committed. The payload is built in two steps: `buildPayloadLines` writes every
 * line, dropped ones too, and `keptPayloadLines` then filters out those at 0. Nothing is shared
 * between calls; the editing state lives in the items.
 */
#include "screens/credit/credit_counter_offer_lines.h"

#include "l10n/money_format.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_values.h"

namespace {

namespace FV = FinanceValues;

// numerator ÷ denominator (above 0) to a whole number, halves away from zero.
__int128 counterOfferRoundedQuotient(__int128 numerator, __int128 denominator)
{
    // Division truncates toward zero and the remainder takes the numerator's sign, hence one test
    // for each direction. 7 ÷ 2 gives 3 remainder 1, and 2 >= 2 lifts it to 4; -7 ÷ 2 gives -3
    // remainder -1, and -2 <= -2 lowers it to -4.
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    if (remainder * 2 >= denominator)
        ++quotient;
    else if (remainder * 2 <= -denominator)
        --quotient;
    return quotient;
}

// A quotient of two amounts (`divisor` above 0), rounded to four decimals, halves away
// from zero.
Money counterOfferQuotient(Money amount, Money divisor)
{
    // Dividing units by units cancels the scale, so it is multiplied in once beforehand. This is
    // done in 128 bits because a large amount times the scale can pass the 64-bit range.
    const __int128 numerator = static_cast<__int128>(amount.units()) * Money::kScale;
    return Money::fromUnits(static_cast<qint64>(counterOfferRoundedQuotient(numerator, divisor.units())));
}

// total × offered ÷ requested, rounded once to cents: a line priced only by its total keeps
// that total exactly while its quantity is unchanged.
Money counterOfferShareOfTotal(Money total, Money requested, Money offered)
{
    // Both factors carry the scale, and dividing by the requested units cancels one of them; the
    // extra 100 turns units into cents. For a total of 100 over 3 requested and 2 offered:
    // 1,000,000 × 20,000 ÷ (30,000 × 100) rounds to 6,667 cents, so 66.67. `requested` must be
    // above 0, which `lineTotal` checks before calling.
    const __int128 numerator = static_cast<__int128>(total.units()) * offered.units();
    const __int128 denominator = static_cast<__int128>(requested.units()) * 100;
    const __int128 cents = counterOfferRoundedQuotient(numerator, denominator);
    // Back from cents to units, 100 units to the cent.
    return Money::fromUnits(static_cast<qint64>(cents * 100));
}

// The whole part of a stock figure, with any fraction cut off toward zero (7.9 counts as 7);
// `fallback` when the value is absent or does not read as an amount.
qint64 counterOfferWholeUnits(const QVariant &value, qint64 fallback)
{
    const std::optional<Money> amount = Money::fromVariant(value);
    if (!amount || !FV::present(value))
        return fallback;
    return amount->units() / Money::kScale;
}

// The alternative key is tried only when the first one is not present. A first key that is present
// but yields no text goes straight to the fallback.
QString counterOfferTextOf(const QVariantMap &line, const char *key, const char *alternative, const QString &fallback)
{
    QVariant value = line.value(QLatin1String(key));
    if (!FV::present(value) && alternative)
        value = line.value(QLatin1String(alternative));
    const std::optional<QString> text = FV::text(value);
    return text && !text->isEmpty() ? *text : fallback;
}

} // namespace

// The parameters stand in another order than the members, and the last three are all `Money`, so
// swapped arguments still compile. The field starts with the text of `quantity`, which makes the
// field and the committed value agree from the start.
CounterOfferLineItem::CounterOfferLineItem(QString category, std::optional<QString> id, QString name, QString productId,
                                           qint64 availableStock, Money quantity, Money requestedQuantity,
                                           Money unitPrice)
    : id(std::move(id))
    , productId(std::move(productId))
    , name(std::move(name))
    , category(std::move(category))
    , unitPrice(unitPrice)
    , requestedQuantity(requestedQuantity)
    , availableStock(availableStock)
    , quantity(quantity)
    , m_fieldText(quantityText(quantity))
{
}

// Typing "2.5" gives 2.5, "-3" gives 0, and "abc" gives the last committed `quantity`, so the
// totals don't jump while the text is unreadable.
Money CounterOfferLineItem::effectiveQuantity() const
{
    const std::optional<Money> typed = Money::parse(m_fieldText.trimmed());
    if (!typed)
        return quantity;
    return typed->isNegative() ? Money() : *typed;
}

// A line priced by its total takes a share of that total, which avoids the error of a rounded unit
// price: 100 over 3 units is 33.3333 each, and 3 of those make only 99.9999. When nothing positive
// was requested there is nothing to divide by, so the line falls back to offered quantity × unit
// price.
Money CounterOfferLineItem::lineTotal() const
{
    const Money offered = effectiveQuantity();
    if (pricedByTotal && requestedQuantity.isPositive())
        return counterOfferShareOfTotal(requestedTotal, requestedQuantity, offered);
    return offered.multipliedBy(unitPrice);
}

// Follows the field's text, not the committed `quantity`: a line counts as removed as soon as 0 or
// a negative number is typed.
bool CounterOfferLineItem::isRemoved() const
{
    return !effectiveQuantity().isPositive();
}

// Excludes removed lines, so a line is never both removed and reduced. An offer equal to or above
// the request is neither.
bool CounterOfferLineItem::isReduced() const
{
    const Money offered = effectiveQuantity();
    return offered.isPositive() && offered < requestedQuantity;
}

// The result speaks of the text, not the number: with "3.0" typed, setting 3 rewrites the field to
// "3" and returns true although the value is the same.
bool CounterOfferLineItem::setQuantity(Money value)
{
    quantity = value.isNegative() ? Money() : value;
    const QString text = quantityText(quantity);
    if (text == m_fieldText)
        return false;
    m_fieldText = text;
    return true;
}

// Commits what the field says and leaves its text alone: after "-3" the quantity is 0 while the
// field still reads "-3". Unreadable text keeps the earlier quantity.
void CounterOfferLineItem::syncQuantityFromController()
{
    quantity = effectiveQuantity();
}

// The constructor and `setQuantity` both write the field through here, so the text comparison in
// `setQuantity` compares like with like.
QString CounterOfferLineItem::quantityText(Money value)
{
    return value.toString();
}

namespace CreditCounterOffer {

// Gives the request the shape of a cart line, under the keys `populateLines` reads, so a request
// without a cart takes the same path as one with it.
QVariantMap singleLineOf(const QVariantMap &request)
{
    // Returns the value of the first key that is present, in the order given, else the fallback.
    auto firstPresent = [&request](std::initializer_list<const char *> keys, const QVariant &fallback) {
        for (const char *key : keys) {
            const QVariant value = request.value(QLatin1String(key));
            if (FV::present(value))
                return value;
        }
        return fallback;
    };
    QVariantMap line;
    line.insert(QStringLiteral("id"), firstPresent({"id", "request_id"}, QVariant()));
    const QVariant name = firstPresent({"item_name"}, QStringLiteral("Farm Input"));
    line.insert(QStringLiteral("name"), name);
    line.insert(QStringLiteral("item_name"), name);
    // A request without a readable quantity counts as one unit, the same default `populateLines`
    // uses.
    const std::optional<Money> quantity = FV::amount(request.value(QStringLiteral("quantity")));
    line.insert(QStringLiteral("quantity"), FV::moneyVariant(quantity.value_or(Money::fromWhole(1))));
    // Without a unit price the line is priced by its total over its units, not by the
    // total per unit.
    if (FV::present(request.value(QStringLiteral("unit_price"))))
        line.insert(QStringLiteral("unit_price"), request.value(QStringLiteral("unit_price")));
    line.insert(QStringLiteral("total_cost"), firstPresent({"total_cost"}, 0));
    line.insert(QStringLiteral("category"), firstPresent({"category"}, QStringLiteral("Inputs")));
    line.insert(QStringLiteral("product_id"), request.value(QStringLiteral("product_id")));
    return line;
}

// A line's missing values get defaults rather than dropping the line, so the result has as many
// items as `lines`, in the same order.
QList<CounterOfferLineItem> populateLines(const QList<QVariantMap> &lines, const QList<QVariantMap> &catalogue)
{
    QList<CounterOfferLineItem> items;
    for (const QVariantMap &line : lines) {
        const QString name = counterOfferTextOf(line, "name", "item_name", QStringLiteral("Item"));
        const QString category = counterOfferTextOf(line, "category", nullptr, QStringLiteral("Inputs"));
        const QString productId = FV::textOr(line.value(QStringLiteral("product_id")), QString());
        std::optional<QString> id;
        const QString trimmedId = FV::trimmedOrEmpty(line.value(QStringLiteral("id")));
        // An id that is not a UUID is left unset, and `buildPayloadLines` then writes no `id` for
        // that line.
        if (CooperativePolicyService::looksLikeFinancingUuid(trimmedId))
            id = trimmedId;

        const Money quantity = FV::amount(line.value(QStringLiteral("quantity"))).value_or(Money::fromWhole(1));
        const std::optional<Money> givenPrice = FV::amount(line.value(QStringLiteral("unit_price")));
        const Money lineTotal = FV::amountOr(line.value(QStringLiteral("total_cost")), Money());
        Money unitPrice;
        if (givenPrice)
            unitPrice = *givenPrice;
        else
            unitPrice = counterOfferQuotient(lineTotal, quantity.isPositive() ? quantity : Money::fromWhole(1));

        QVariant stockValue = line.value(QStringLiteral("stock_quantity"));
        if (!FV::present(stockValue))
            stockValue = line.value(QStringLiteral("stock"));
        // With no stock on the line and none in the catalogue the figure is 0, which `stockText`
        // shows as "Out of stock".
        qint64 stock = counterOfferWholeUnits(stockValue, 0);
        if (!productId.isEmpty()) {
            for (const QVariantMap &product : catalogue) {
                QVariant key = product.value(QStringLiteral("product_id"));
                if (!FV::present(key))
                    key = product.value(QStringLiteral("id"));
                if (FV::textOr(key, QString()) != productId)
                    continue;
                // The line's own stock is the fallback, so a catalogue product without a stock
                // figure does not wipe it out. The search ends at the first match either way.
                stock = counterOfferWholeUnits(product.value(QStringLiteral("stock_quantity")), stock);
                break;
            }
        }

        // The quantity is passed twice: the offer starts out equal to what was requested.
        CounterOfferLineItem item(category, id, name, productId, stock, quantity, quantity, unitPrice);
        // Decided by whether a price could be read, not by its value. The total is kept beside the
        // rounded unit price because `lineTotal` and `originalTotal` work from it.
        if (!givenPrice) {
            item.pricedByTotal = true;
            item.requestedTotal = lineTotal;
        }
        items.append(item);
    }
    return items;
}

// Sums the line totals as they are, with no further rounding; removed lines add 0.
Money offeredTotal(const QList<CounterOfferLineItem> &lines)
{
    Money total;
    for (const CounterOfferLineItem &line : lines)
        total += line.lineTotal();
    return total;
}

// The request's own total wins even when the lines add up to something else. The fallback uses the
// requested quantities, so it does not move while the reviewer edits.
Money originalTotal(const QVariantMap &request, const QList<CounterOfferLineItem> &lines)
{
    if (const std::optional<Money> total = FV::amount(request.value(QStringLiteral("total_cost"))))
        return *total;
    Money sum;
    for (const CounterOfferLineItem &line : lines)
        sum += line.pricedByTotal ? line.requestedTotal : line.requestedQuantity.multipliedBy(line.unitPrice);
    return sum;
}

// An offer of 1,000.40 against an original 1,000.00 counts as unchanged, since both round to
// 1,000; 1,000.60 rounds to 1,001 and counts as a change.
bool offerChangesTotal(const QVariantMap &request, const QList<CounterOfferLineItem> &lines)
{
    // As the box writes them: in whole shillings.
    return offeredTotal(lines).rounded(0) != originalTotal(request, lines).rounded(0);
}

int activeLineCount(const QList<CounterOfferLineItem> &lines)
{
    int count = 0;
    for (const CounterOfferLineItem &line : lines)
        count += line.isRemoved() ? 0 : 1;
    return count;
}

// The two checks differ: a line of 5 units at a price of 0 passes the first, but its total of 0
// fails the second. With no lines at all the first message is given.
std::optional<QString> validationError(const QList<CounterOfferLineItem> &lines)
{
    if (activeLineCount(lines) == 0)
        return QStringLiteral("Keep at least one item with quantity greater than zero.");
    if (!offeredTotal(lines).isPositive())
        return QStringLiteral("Counter-offer total must be greater than zero.");
    return std::nullopt;
}

// Quantities come from the field's text, so a typed value need not be committed first. For a line
// priced by its total, `total_cost` can differ slightly from quantity × `unit_price`: 100 over 3
// units is sent as 33.3333 each with a total of 100.
QList<QVariantMap> buildPayloadLines(const QList<CounterOfferLineItem> &lines)
{
    QList<QVariantMap> payload;
    for (const CounterOfferLineItem &line : lines) {
        QVariantMap map;
        if (line.id)
            map.insert(QStringLiteral("id"), *line.id);
        if (!line.productId.isEmpty())
            map.insert(QStringLiteral("product_id"), line.productId);
        map.insert(QStringLiteral("name"), line.name);
        map.insert(QStringLiteral("item_name"), line.name);
        map.insert(QStringLiteral("category"), line.category);
        map.insert(QStringLiteral("quantity"), FV::moneyVariant(line.effectiveQuantity()));
        map.insert(QStringLiteral("unit_price"), FV::moneyVariant(line.unitPrice));
        map.insert(QStringLiteral("total_cost"), FV::moneyVariant(line.lineTotal()));
        payload.append(map);
    }
    return payload;
}

// Reads the built maps rather than the items, so the result matches what the payload says even if
// the fields change afterwards. A quantity that does not read as an amount counts as 0 and the
// line is left out.
QList<QVariantMap> keptPayloadLines(const QList<QVariantMap> &payload)
{
    QList<QVariantMap> kept;
    for (const QVariantMap &line : payload) {
        if (FV::amountOr(line.value(QStringLiteral("quantity")), Money()).isPositive())
            kept.append(line);
    }
    return kept;
}

// A note of spaces only counts as empty and gets the default, so the result is never blank.
QString noteToSend(const QString &typed, bool cooperativeFinanceReview)
{
    const QString note = typed.trimmed();
    if (!note.isEmpty())
        return note;
    return cooperativeFinanceReview ? QStringLiteral("Item quantities adjusted by cooperative finance")
                                    : QStringLiteral("Item quantities adjusted by operator");
}

QString savedMessage(bool cooperativeFinanceReview, qsizetype keptLines)
{
    const QString next = cooperativeFinanceReview ? QStringLiteral("Tap Approve & OTP when ready.")
                                                  : QStringLiteral("Tap Approve (PIN) when ready.");
    if (keptLines > 1)
        return QStringLiteral("Counter-offer saved for %1 items. ").arg(keptLines) + next;
    return QStringLiteral("Counter-offer saved. ") + next;
}

// The count appears only from two lines up, so an empty list has the same title as a single line.
QString title(qsizetype lineCount)
{
    if (lineCount > 1)
        return QStringLiteral("Counter-Offer (%1 items)").arg(lineCount);
    return QStringLiteral("Counter-Offer");
}

QString introText(qsizetype lineCount)
{
    if (lineCount > 1)
        return QStringLiteral("Adjust each product below. Set quantity to 0 to remove a line from the counter-offer.");
    return QStringLiteral("Adjust the offered quantity for this request.");
}

// Only exactly 1 takes the singular: "0 items", "1 item", "2 items".
QString offeredTotalLabel(int activeLines)
{
    return QStringLiteral("Counter-offer total (%1 item%2)").arg(activeLines).arg(activeLines == 1 ? "" : "s");
}

// Up to 0 is out of stock, 1 to 10 is low, and 11 or more is in stock.
QString stockText(qint64 stock)
{
    if (stock <= 0)
        return QStringLiteral("Out of stock");
    if (stock <= 10)
        return QStringLiteral("Low stock (%1)").arg(stock);
    return QStringLiteral("In stock (%1)").arg(stock);
}

// The quantity keeps its decimals while the price is shown without any, so a derived price of
// 33.3333 reads as 33.
QString requestedText(const CounterOfferLineItem &line)
{
    return QStringLiteral("Requested ") + line.requestedQuantity.toString() + QStringLiteral(" × ")
        + formatKes(line.unitPrice, 0) + QStringLiteral(" • ") + stockText(line.availableStock);
}

// Case does not matter, but the whole word must match: "SEEDS" gets its icon, while "seed" falls
// through to the box.
QString categoryIcon(const QString &category)
{
    const QString key = category.toLower();
    if (key == QLatin1String("fertilizer"))
        return QStringLiteral("grass");
    if (key == QLatin1String("seeds"))
        return QStringLiteral("eco");
    if (key == QLatin1String("chemicals"))
        return QStringLiteral("science");
    return QStringLiteral("inventory_box");
}

} // namespace CreditCounterOffer
