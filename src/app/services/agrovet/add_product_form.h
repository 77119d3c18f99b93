#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// The rules of the operator's add / edit product form: its fixed lists, how a product's
// values fill the fields, how typed prices are read and the margin worked out, and the
// demonstration barcodes of the scanner.
namespace AddProductForm {

// "unit", "50kg bag", … (eight packs).
const QStringList &unitPacks();
// "Generic" and six makers.
const QStringList &brandTags();
// The preset icon keys: "eco", "grass", "pest_control", "pets", "hardware", "water_drop", "shield".
const QStringList &presetIcons();
// The six catalogue categories.
const QStringList &categories();

// The catalogue category a raw label names, when it names one of the six; none for a
// blank text or a label with no canonical category.
std::optional<QString> categoryFromRaw(const QVariant &raw);

// A stored price as the text of its field: its exact decimal text ("3450.75") when above
// 0, else empty. Decimals are kept so that saving an edit does not change the price.
QString priceFieldText(const QVariant &stored);
// A typed price: its exact value; 0 when it is not a number.
Money typedPrice(const QString &text);
// A typed whole number; `fallback` when it is not one.
qint64 typedWhole(const QString &text, qint64 fallback);

// Selling − buying when both are above 0, else 0.
Money profitAmount(const QString &buying, const QString &selling);
// (selling − buying) / selling × 100 when both are above 0 and selling is above buying,
// else 0.
double profitMarginPercent(const QString &buying, const QString &selling);
// The margin card's text: "Profit Margin: KES 700 / unit (20.0%)", the amount grouped
// ("KES 1,001"); empty when there is no margin to show.
QString marginText(const QString &buying, const QString &selling);

// "SKU-" and the time in milliseconds without its first five digits.
QString generatedSku(qint64 nowMs);

// One demonstration product behind a test barcode.
struct TestRecord {
    QString barcode;
    QString name;
    QString category; // a raw word ("Fertilizer", "Pesticides", …)
    QString vendor;
    Money buyingPrice;
    Money cost;
    QString unit;
    QString brandLogo;
    QString description;
};

// Whether this build offers the test barcodes (the build setting
// KAVENDU_AGROVET_DEMO_BARCODES, on unless set to OFF).
bool demoBarcodesEnabled();
// The five demonstration records when enabled, else none.
QList<TestRecord> testRecords();
// The record whose barcode equals `code`; none when no record matches (always none while
// the test barcodes are off).
std::optional<TestRecord> recordFor(const QString &code);
// The chip label: vendor, " (", the last six digits of the barcode, ")".
QString chipLabel(const TestRecord &record);

} // namespace AddProductForm
