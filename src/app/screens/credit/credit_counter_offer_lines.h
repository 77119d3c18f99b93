#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// One requested line of a counter-offer, as the reviewer edits it. The quantity field's
// text is part of the line: the totals read what the field says, so they follow every
// keystroke; `quantity` is the last committed value, used while the field does not read
// as a number.
class CounterOfferLineItem
{
public:
    CounterOfferLineItem(QString category, std::optional<QString> id, QString name, QString productId,
                         qint64 availableStock, Money quantity, Money requestedQuantity, Money unitPrice);

    // The line's financing row when its id is a UUID.
    std::optional<QString> id;
    QString productId;
    QString name;
    QString category;
    Money unitPrice;
    // What the farmer asked for; never changes.
    Money requestedQuantity;
    qint64 availableStock = 0;
    Money quantity;
    // A line that came without a unit price keeps its requested total: an offered
    // quantity takes total × offered ÷ requested, rounded once to cents.
    bool pricedByTotal = false;
    Money requestedTotal;

    // The quantity field's text.
    const QString &fieldText() const { return m_fieldText; }
    // The reviewer typed into the field.
    void setFieldText(const QString &text) { m_fieldText = text; }

    // The field's number, raised to 0 when negative (there is no upper bound); `quantity`
    // while the field does not read as a number.
    Money effectiveQuantity() const;
    Money lineTotal() const;
    bool isRemoved() const;
    bool isReduced() const;

    // Stores the quantity (0 for a negative one) and writes it into the field; true when
    // the field's text changed.
    bool setQuantity(Money value);
    void syncQuantityFromController();

    // A quantity as the field shows it: "3" for a whole number, else its exact decimals
    // ("2.5", "1.25"), so a field never reads other than the value behind it.
    static QString quantityText(Money value);

private:
    QString m_fieldText;
};

// The rules of the counter-offer dialog: where its lines come from, the totals, the checks
// before a save, the payload and the texts. Pure functions.
namespace CreditCounterOffer {

// The one line made from the request itself when it has no cart lines.
QVariantMap singleLineOf(const QVariantMap &request);
// One item per line map, in order; the stock of a line with a product id is the one of
// the first catalogue product of that id (product_id, else id) when that has a
// stock_quantity.
QList<CounterOfferLineItem> populateLines(const QList<QVariantMap> &lines, const QList<QVariantMap> &catalogue);

Money offeredTotal(const QList<CounterOfferLineItem> &lines);
// The request's total_cost when it has one, else the requested units × unit price summed.
Money originalTotal(const QVariantMap &request, const QList<CounterOfferLineItem> &lines);
int activeLineCount(const QList<CounterOfferLineItem> &lines);
// Whether the offered total differs from the original one in whole shillings (the totals
// box strikes the original through only then).
bool offerChangesTotal(const QVariantMap &request, const QList<CounterOfferLineItem> &lines);

// The message that stops a save, or none: at least one line above 0, a total above 0.
std::optional<QString> validationError(const QList<CounterOfferLineItem> &lines);
// One map per line (removed ones included): id and product_id when known, name,
// item_name, category, quantity, unit_price and total_cost.
QList<QVariantMap> buildPayloadLines(const QList<CounterOfferLineItem> &lines);
// The maps of `payload` whose quantity is above 0.
QList<QVariantMap> keptPayloadLines(const QList<QVariantMap> &payload);
// The trimmed note, else the reviewer's default note.
QString noteToSend(const QString &typed, bool cooperativeFinanceReview);
// The green notice after a save of `keptLines` lines.
QString savedMessage(bool cooperativeFinanceReview, qsizetype keptLines);

QString title(qsizetype lineCount);
QString introText(qsizetype lineCount);
// "Counter-offer total (2 items)".
QString offeredTotalLabel(int activeLines);
// "Requested 4 × KES 300 • Low stock (7)".
QString requestedText(const CounterOfferLineItem &line);
QString stockText(qint64 stock);
// The icon of a category: grass for fertilizer, a leaf for seeds, a flask for chemicals,
// else a box.
QString categoryIcon(const QString &category);

} // namespace CreditCounterOffer
