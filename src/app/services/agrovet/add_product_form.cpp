/*
 * Turns the text of the product form's fields into exact prices, whole numbers and a margin line,
 * and supplies the form's fixed choices and demonstration products. Typed prices go through
 * typedPrice, then a filter that turns negatives into 0, so the margin functions treat 0 as "no
 * usable price". marginText builds on the percentage first and on the amount only when there is a
 * profit. The functions keep no state between calls apart from constant lists built on first use.
 * The scanner lookups all start from testRecords, so the build switch tested there turns them off
 * together.
 */
#include "services/agrovet/add_product_form.h"

#include "domain/agrovet_category_utils.h"
#include "l10n/money_format.h"
#include "platform/build_settings.h"
#include "services/finance/finance_values.h"

namespace AddProductForm {

namespace {

namespace FV = FinanceValues;

// Folds negative input into 0, the value typedPrice also gives for text that is not a number.
// Callers then need one test for a missing price: "-50", "abc" and "" all come out as 0.
Money productFormPositive(const QString &text)
{
    const Money value = typedPrice(text);
    return value > Money() ? value : Money();
}

} // namespace

const QStringList &unitPacks()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const QStringList packs{QStringLiteral("unit"),         QStringLiteral("50kg bag"),    QStringLiteral("25kg bag"),
                                   QStringLiteral("10kg bag"),     QStringLiteral("2kg packet"),  QStringLiteral("1L bottle"),
                                   QStringLiteral("500ml bottle"), QStringLiteral("500g packet")};
    return packs;
}

const QStringList &brandTags()
{
    static const QStringList brands{QStringLiteral("Generic"),         QStringLiteral("Baraka Fertilisers"),
                                    QStringLiteral("Malindo Crop Care"), QStringLiteral("Kerio Seeds"),
                                    QStringLiteral("Sonet Agritools"),   QStringLiteral("Tesvo Agro"),
                                    QStringLiteral("Highland Growers Union")};
    return brands;
}

const QStringList &presetIcons()
{
    static const QStringList icons{QStringLiteral("eco"),      QStringLiteral("grass"),      QStringLiteral("pest_control"),
                                   QStringLiteral("pets"),     QStringLiteral("hardware"),   QStringLiteral("water_drop"),
                                   QStringLiteral("shield")};
    return icons;
}

const QStringList &categories()
{
    return AgrovetCategoryUtils::catalogCategories();
}

std::optional<QString> categoryFromRaw(const QVariant &raw)
{
    const std::optional<QString> text = FV::trimmedText(raw);
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<QString> label = AgrovetCategoryUtils::canonicalLabel(*text);
    // A canonical label alone is not enough: it must also be in the form's own list, or the field
    // would be given a category it cannot offer.
    if (!label || !categories().contains(*label))
        return std::nullopt;
    return label;
}

QString priceFieldText(const QVariant &stored)
{
    const std::optional<Money> price = FV::amount(stored);
    if (!price || *price <= Money())
        return {};
    return price->toString();
}

Money typedPrice(const QString &text)
{
    return Money::parse(text.trimmed()).value_or(Money());
}

qint64 typedWhole(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // Text such as "12.5", an empty field or a number too large for 64 bits fails the conversion
    // and gives the fallback; " 12 " gives 12.
    return ok ? value : fallback;
}

// With both prices present the result may be negative: buying at 100 and selling at 80 gives -20.
// Only a missing price gives 0, so a caller that wants profits alone must test for them, as
// marginText does through the percentage.
Money profitAmount(const QString &buying, const QString &selling)
{
    const Money buy = productFormPositive(buying);
    const Money sell = productFormPositive(selling);
    if (buy <= Money() || sell <= Money())
        return {};
    return sell - buy;
}

double profitMarginPercent(const QString &buying, const QString &selling)
{
    const Money buy = productFormPositive(buying);
    const Money sell = productFormPositive(selling);
    // Past this test selling is above buying and buying is above 0, so the division below cannot
    // be by zero.
    if (buy <= Money() || sell <= buy)
        return 0;
    // The share is taken of the selling price, not of the buying price: 5200 and 6500 give 1300 /
    // 6500 = 20%, where a markup on cost would be 25%.
    return (sell - buy).toDouble() / sell.toDouble() * 100.0;
}

QString marginText(const QString &buying, const QString &selling)
{
    const double margin = profitMarginPercent(buying, selling);
    // Covers a missing price, a sale at cost and a loss alike, so the amount formatted below is
    // above 0.
    if (margin <= 0)
        return {};
    return QStringLiteral("Profit Margin: ") + formatFacilityMoney(QStringLiteral("KES"), 0, profitAmount(buying, selling))
           + QStringLiteral(" / unit (") + QString::number(margin, 'f', 1) + QStringLiteral("%)");
}

QString generatedSku(qint64 nowMs)
{
    // A present-day time has 13 digits, so eight remain: 1700000012345 gives "SKU-00012345". A
    // number of five digits or fewer would leave the prefix alone.
    return QStringLiteral("SKU-") + QString::number(nowMs).mid(5);
}

bool demoBarcodesEnabled()
{
    // Trimmed and upper-cased before the comparison, so " off " and "False" switch the barcodes
    // off too.
    const QString value = BuildSettings::value("KAVENDU_AGROVET_DEMO_BARCODES").trimmed().toUpper();
    return value != QLatin1String("OFF") && value != QLatin1String("0") && value != QLatin1String("FALSE")
           && value != QLatin1String("NO");
}

QList<TestRecord> testRecords()
{
    if (!demoBarcodesEnabled())
        return {};
    // Dereferences the parse result without a test, so it may be given only literals that are
    // valid numbers.
    const auto money = [](const char16_t *text) { return *Money::parse(text); };
    // The values follow the field order of TestRecord: the buying price comes first, then the
    // cost, which is the selling price. Categories are raw words that categoryFromRaw can
    // translate, and a unit need not be one of unitPacks: "Bundle" is not.
    return {
        {QStringLiteral("600192837492"), QStringLiteral("DAP Fertilizer 50kg"), QStringLiteral("Fertilizer"),
         QStringLiteral("Baraka Fertilisers Ltd"), money(u"5200"), money(u"6500"), QStringLiteral("50kg bag"),
         QStringLiteral("Baraka Fertilisers"), QStringLiteral("High-phosphorus planting fertilizer for coffee & maize.")},
        {QStringLiteral("761303584920"), QStringLiteral("CAN Top Dressing 50kg"), QStringLiteral("Fertilizer"),
         QStringLiteral("Highland Growers Union"), money(u"3900"), money(u"4800"), QStringLiteral("50kg bag"),
         QStringLiteral("Highland Growers Union"), QStringLiteral("Calcium Ammonium Nitrate for vigorous crop top dressing.")},
        {QStringLiteral("600982341235"), QStringLiteral("Coffee Berry Disease Spray 1L"), QStringLiteral("Pesticides"),
         QStringLiteral("Malindo Crop Care"), money(u"2500"), money(u"3200"), QStringLiteral("1L bottle"),
         QStringLiteral("Malindo Crop Care"), QStringLiteral("Systemic fungicide for Coffee Berry Disease & rust control.")},
        {QStringLiteral("600491827364"), QStringLiteral("Knapsack Sprayer 16L"), QStringLiteral("Equipment"),
         QStringLiteral("Sonet Agritools"), money(u"3400"), money(u"4200"), QStringLiteral("unit"),
         QStringLiteral("Sonet Agritools"), QStringLiteral("Durable 16-liter lever-operated agricultural knapsack sprayer.")},
        {QStringLiteral("600582910472"), QStringLiteral("Batian Hybrid Seedlings (x50)"), QStringLiteral("Seeds"),
         QStringLiteral("Kerio Seeds"), money(u"1800"), money(u"2500"), QStringLiteral("Bundle"),
         QStringLiteral("Kerio Seeds"), QStringLiteral("High-yielding disease resistant Batian coffee seedlings.")},
    };
}

std::optional<TestRecord> recordFor(const QString &code)
{
    // The list is a temporary that ends with the loop; the match is returned as a copy and so
    // outlives it. Codes are compared exactly, without trimming.
    for (const TestRecord &record : testRecords()) {
        if (record.barcode == code)
            return record;
    }
    return std::nullopt;
}

QString chipLabel(const TestRecord &record)
{
    // For the seedlings record this gives "Kerio Seeds (910472)".
    return record.vendor + QStringLiteral(" (") + record.barcode.right(6) + QLatin1Char(')');
}

} // namespace AddProductForm
