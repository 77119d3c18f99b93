/*
 * Lays out a dispatch waybill as an A4 PDF and hands it to the platform's document sink. Sharing
 * first settles the QR text, then awaits the rendering, which fills a WaybillInputs, builds the
 * document from it and returns the bytes. Each line item passes through lineCells, which accepts
 * several key spellings for the same value and throws on a weight that is not a number. Nothing is
 * kept between calls, so the totals, names and numbers printed are those the caller passed.
 */
#include "services/dispatch/waybill_pdf_service.h"

#include "platform/documents/document_sink.h"
#include "services/coffee_product_form.h"
#include "services/intake/coffee_intake_grading.h"
#include "utils/json_numbers.h"

namespace {

const QColor kWaybillGreen(0x2E, 0x7D, 0x32);
const QColor kWaybillTotalGreen(0x1B, 0x5E, 0x20);
const QColor kWaybillGrey(0x75, 0x75, 0x75);
const QColor kWaybillRule(0xE0, 0xE0, 0xE0);
const QColor kWaybillDivider(0xBD, 0xBD, 0xBD);
const QColor kWaybillSignatureRule(0x9E, 0x9E, 0x9E);
const QColor kWaybillTileBox(0xF5, 0xF5, 0xF5);
const QColor kWaybillBanner(0xFF, 0xE0, 0xB2);
const QColor kWaybillBannerText(0xE6, 0x51, 0x00);
const QColor kWaybillHeadingRow(0xC8, 0xE6, 0xC9);
const QColor kWaybillVariance(0xC6, 0x28, 0x28);

PdfTextStyle waybillStyle(qreal size, bool bold = false, const QColor &color = QColor(0x21, 0x21, 0x21))
{
    PdfTextStyle style;
    style.sizePt = size;
    style.bold = bold;
    style.color = color;
    return style;
}

// A value is present when its key is there and it is not null.
bool waybillPresent(const QVariantMap &line, const QString &key)
{
    const auto found = line.constFind(key);
    return found != line.constEnd() && found->isValid() && !found->isNull();
}

// The first present value of `keys`.
std::optional<QVariant> waybillFirstPresent(const QVariantMap &line, const QStringList &keys)
{
    // The order of `keys` is the order of preference; the search stops at the first key that holds
    // a value, even an empty string.
    for (const QString &key : keys) {
        if (waybillPresent(line, key))
            return line.value(key);
    }
    return std::nullopt;
}

// Adds the short and long integer types to what JsonNumbers::holdsNumber accepts, so rows filled
// with those types pass the weight check in lineCells.
bool waybillIsNumber(const QVariant &value)
{
    const int type = value.typeId();
    return JsonNumbers::holdsNumber(value) || type == QMetaType::Short || type == QMetaType::UShort
        || type == QMetaType::Long || type == QMetaType::ULong;
}

// Builds the cell from up to three parts. A commodity "Arabica", a grade labelled "Grade A" and a
// form labelled "Parchment" give "Arabica (Grade A) · Parchment"; with no commodity and no grade
// the text starts from "Coffee".
QString waybillCommodityCell(const QVariantMap &line)
{
    const QString commodity = waybillPresent(line, QStringLiteral("commodity"))
                                  ? line.value(QStringLiteral("commodity")).toString().trimmed()
                                  : QString();
    // A present grade code, even an empty one, hides the older "grade" key.
    QString gradeCode;
    if (waybillPresent(line, QStringLiteral("produced_grade")))
        gradeCode = line.value(QStringLiteral("produced_grade")).toString().trimmed();
    else if (waybillPresent(line, QStringLiteral("grade")))
        gradeCode = line.value(QStringLiteral("grade")).toString().trimmed();
    const QString form = waybillPresent(line, QStringLiteral("product_form"))
                             ? line.value(QStringLiteral("product_form")).toString().trimmed()
                             : QString();
    // An empty code is not looked up, so the label stays empty and the brackets are left out
    // below.
    const QString gradeLabel = gradeCode.isEmpty() ? QString() : englishIntakeGradeLabel(gradeCode);

    QString text;
    if (!commodity.isEmpty() && !gradeLabel.isEmpty())
        text = commodity + QStringLiteral(" (") + gradeLabel + QLatin1Char(')');
    else if (!commodity.isEmpty())
        text = commodity;
    else if (!gradeLabel.isEmpty())
        text = gradeLabel;
    else
        text = QStringLiteral("Coffee");

    const QString formLabel = coffeeProductFormLabel(form.isEmpty() ? QString() : form);
    // The label for an unrecorded form is recognised by its exact words, so a new wording in
    // coffeeProductFormLabel has to be repeated here or it will be printed on the waybill.
    if (!formLabel.isEmpty() && formLabel != QLatin1String("Form not recorded"))
        text += QStringLiteral(" · ") + formLabel;
    return text;
}

PdfBlock waybillTile(const QString &label, const QString &value)
{
    return Pdf::column({Pdf::text(label, waybillStyle(7, false, kWaybillGrey)), Pdf::gap(2),
                        Pdf::text(value, waybillStyle(10, true))});
}

// Both tiles are expanded to share the width, so the left and right columns line up across the
// stacked rows.
PdfBlock waybillTileRow(const QString &leftLabel, const QString &leftValue, const QString &rightLabel,
                        const QString &rightValue)
{
    return Pdf::row({Pdf::expanded(waybillTile(leftLabel, leftValue)), Pdf::expanded(waybillTile(rightLabel, rightValue))},
                    16);
}

PdfBlock waybillSignature(const QString &label)
{
    // The gap leaves room to sign above the line, which is made of 27 underscores, so its length
    // depends on the font size.
    return Pdf::column({Pdf::text(label, waybillStyle(9)), Pdf::gap(24),
                        Pdf::text(QString(27, QLatin1Char('_')), waybillStyle(9))});
}

} // namespace

QString WaybillPdfService::dispatchQrPayload(const QString &token, const QString &waybillNumber)
{
    // A blank token gives the bare waybill number without a prefix, so a scanned code can hold
    // either form.
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        return waybillNumber.trimmed();
    const QString prefix = QStringLiteral("KV1:D:");
    // A token that already has the prefix is returned as it is, so passing a payload through again
    // does not double it: "abc" becomes "KV1:D:abc" and then stays so. The match is
    // case-sensitive, and "kv1:d:abc" would get a second prefix.
    if (trimmed.startsWith(prefix, Qt::CaseSensitive))
        return trimmed;
    return prefix + trimmed;
}

QString WaybillPdfService::dispatchDateText(const QDateTime &dispatchTime)
{
    // The first 16 characters of the ISO text are the date (10), the "T" (1) and hours and minutes
    // (5), so seconds and any zone suffix are cut off. The time is printed in the QDateTime's own
    // zone without conversion, and an invalid one gives an empty text.
    QString text = dispatchTime.toString(Qt::ISODate).left(16);
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    return text;
}

QStringList WaybillPdfService::lineCells(const QVariantMap &line)
{
    // The cells are appended in the order of the table columns in waybillDocument: id, commodity,
    // bags, weight. A change of order has to be made in both places.
    QStringList cells;
    // The first present key decides alone. An empty "output_lot_code" therefore prints "N/A" even
    // when "lot_code" holds a value.
    const std::optional<QVariant> id = waybillFirstPresent(
        line, {QStringLiteral("output_lot_code"), QStringLiteral("lot_code"), QStringLiteral("batch_id")});
    const QString idText = id ? id->toString().trimmed() : QString();
    cells.append(idText.isEmpty() ? QStringLiteral("N/A") : idText);

    cells.append(waybillCommodityCell(line));

    // Loaded counts come before the general and available ones, so the waybill shows what is on
    // the truck when the line knows it. The value is printed as text without a number check,
    // unlike the weight.
    const std::optional<QVariant> bags = waybillFirstPresent(
        line, {QStringLiteral("loaded_bag_count"), QStringLiteral("loaded_bags"), QStringLiteral("bags"),
               QStringLiteral("bag_count"), QStringLiteral("available_bag_count")});
    cells.append(bags ? bags->toString() : QStringLiteral("-"));

    const std::optional<QVariant> weight = waybillFirstPresent(
        line, {QStringLiteral("loaded_weight_kg"), QStringLiteral("weight"), QStringLiteral("available_weight_kg")});
    if (weight && !waybillIsNumber(*weight))
        throw WaybillLineTypeError(QStringLiteral("The weight of waybill line %1 is not a number: %2")
                                       .arg(cells.first(), weight->toString())
                                       .toStdString());
    // Two decimals are always printed, so 1250.5 becomes "1250.50".
    cells.append(QString::number(weight ? weight->toDouble() : 0.0, 'f', 2));
    return cells;
}

PdfDocument WaybillPdfService::waybillDocument(const WaybillInputs &in)
{
    // The rows are built before the document, so a bad weight throws before any layout work
    // starts.
    QList<QStringList> rows;
    rows.reserve(in.lineItems.size());
    for (const QVariantMap &line : in.lineItems)
        rows.append(lineCells(line));

    PdfDocument doc(PdfPageFormat::a4Portrait(32));
    doc.setTitle(QStringLiteral("Waybill ") + in.waybillNumber);
    // The header function is stored in the returned document and may run after `in` is gone, so it
    // captures its own copy of the number instead of a reference.
    const QString waybillNumber = in.waybillNumber;
    doc.setHeader(
        [waybillNumber](int, int) {
            return Pdf::column(
                {Pdf::row({Pdf::expanded(Pdf::text(QStringLiteral("KAVENDU TRACEABILITY - DISPATCH WAYBILL"),
                                                   waybillStyle(8, true, kWaybillGreen))),
                           Pdf::text(QStringLiteral("WAYBILL: ") + waybillNumber, waybillStyle(8, false, kWaybillGrey))},
                          12, Qt::AlignBottom),
                 Pdf::gap(8), Pdf::rule(1, kWaybillRule)});
        },
        12);
    doc.setFooter(
        [](int page, int count) {
            // The page number and the page count arrive as arguments for each page, as the count
            // is not known while the document is being built.
            return Pdf::row({Pdf::expanded(Pdf::text(QStringLiteral("Kavendu Supply Chain System"),
                                                     waybillStyle(7, false, kWaybillGrey))),
                             Pdf::text(QStringLiteral("Page %1 of %2").arg(page).arg(count),
                                       waybillStyle(7, false, kWaybillGrey))},
                            12);
        },
        8);

    // Added before the title, so the notice is the first thing in the body; without an override no
    // space is reserved for it.
    if (in.qualityOverrideReleased) {
        PdfBoxStyle banner;
        banner.background = kWaybillBanner;
        banner.paddingPt = PdfBoxStyle::even(7);
        doc.add(Pdf::box(Pdf::text(QStringLiteral("QUALITY OVERRIDE RELEASED - manager-approved exception recorded in "
                                                  "traceability history."),
                                   waybillStyle(9, true, kWaybillBannerText)),
                         banner));
        doc.add(Pdf::gap(10));
    }

    // The title column is expanded and takes the width the QR code leaves, which pushes the code
    // to the right edge.
    doc.add(Pdf::row({Pdf::expanded(Pdf::column(
                          {Pdf::text(QStringLiteral("KAVENDU COFFEE TRACEABILITY"), waybillStyle(18, true, kWaybillGreen)),
                           Pdf::gap(2),
                           Pdf::text(QStringLiteral("Official Driver Consignment Note & Transport Waybill"),
                                     waybillStyle(10, false, kWaybillGrey))})),
                      Pdf::qr(in.qrText, 64)},
                     16, Qt::AlignVCenter));
    doc.add({Pdf::gap(16), Pdf::rule(1, kWaybillDivider), Pdf::gap(12)});

    PdfBoxStyle tiles;
    tiles.background = kWaybillTileBox;
    tiles.radiusPt = 6;
    tiles.paddingPt = PdfBoxStyle::even(12);
    // Only an empty seal becomes "N/A"; the other tiles print their text as given, even when it is
    // empty.
    const QString seal = in.sealNumber.isEmpty() ? QStringLiteral("N/A") : in.sealNumber;
    doc.add(Pdf::box(
        Pdf::column({waybillTileRow(QStringLiteral("WAYBILL NUMBER"), in.waybillNumber, QStringLiteral("DISPATCH DATE"),
                                    dispatchDateText(in.dispatchTime)),
                     Pdf::gap(10),
                     waybillTileRow(QStringLiteral("ORIGIN HUB"), in.originFacilityName, QStringLiteral("DESTINATION MILL"),
                                    in.destinationName),
                     Pdf::gap(10),
                     waybillTileRow(QStringLiteral("TRUCK / VEHICLE NO."), in.truckNumber,
                                    QStringLiteral("SECURITY SEAL NO."), seal),
                     Pdf::gap(10),
                     waybillTileRow(QStringLiteral("DRIVER NAME"), in.driverName, QStringLiteral("DRIVER PHONE"),
                                    in.driverPhone)}),
        tiles));

    PdfTableStyle table;
    table.body = waybillStyle(9);
    table.heading = waybillStyle(9, true);
    table.headingBackground = kWaybillHeadingRow;
    table.borderColor = kWaybillRule;
    table.borderWidthPt = 0.5;
    table.paddingPt = 6;
    // The heading is marked to stay with what follows, so that a page break does not leave it
    // alone at the foot of a page.
    doc.add({Pdf::gap(16), Pdf::keepWithNext(Pdf::text(QStringLiteral("MANIFESTED LOT BATCHES"), waybillStyle(12, true))),
             Pdf::gap(8)});
    // Bags and weight are right-aligned so that their digits line up down the column.
    doc.add(Pdf::table({PdfTableColumn{QStringLiteral("Lot / Batch ID"), Qt::AlignLeft, 0},
                        PdfTableColumn{QStringLiteral("Commodity / Grade"), Qt::AlignLeft, 0},
                        PdfTableColumn{QStringLiteral("Bags"), Qt::AlignRight, 0},
                        PdfTableColumn{QStringLiteral("Weight (Kg)"), Qt::AlignRight, 0}},
                       rows, table));

    doc.add(Pdf::gap(12));
    // These totals come from the inputs and are not summed from the rows above, so the caller has
    // to pass figures that match the line items.
    doc.add(Pdf::text(QStringLiteral("TOTAL LOADED: %1 Bags  |  %2 Kg Net")
                          .arg(in.totalBags)
                          .arg(QString::number(in.totalWeightKg, 'f', 2)),
                      waybillStyle(12, true, kWaybillTotalGreen).withAlignment(Qt::AlignRight)));
    // A reason of spaces only prints neither the line nor its gap.
    if (in.varianceReason && !in.varianceReason->trimmed().isEmpty()) {
        doc.add(Pdf::gap(8));
        doc.add(Pdf::text(QStringLiteral("Load Variance Reason: ") + in.varianceReason->trimmed(),
                          waybillStyle(9, false, kWaybillVariance)));
    }

    doc.add({Pdf::gap(28), Pdf::rule(0.5, kWaybillSignatureRule), Pdf::gap(12)});
    doc.add(Pdf::row({Pdf::expanded(waybillSignature(QStringLiteral("Dispatching Operator Signature:"))),
                      Pdf::expanded(waybillSignature(QStringLiteral("Transport Driver Signature:"))),
                      Pdf::expanded(waybillSignature(QStringLiteral("Mill Receiving Clerk Signature:")))},
                     12));
    doc.add(Pdf::gap(8));
    doc.add(Pdf::text(QStringLiteral("Kavendu Supply Chain System · EUDR Compliant Provenance Manifest"),
                      waybillStyle(8, false, kWaybillGrey).withAlignment(Qt::AlignHCenter)));
    return doc;
}

// The parameters are taken by value because a coroutine can outlive the call that started it, and
// references to the caller's temporaries could dangle after a suspension. They stand in
// alphabetical order and many are QString, so a swapped pair still compiles.
QCoro::Task<QByteArray> WaybillPdfService::generateWaybillPdf(QString destinationName, QDateTime dispatchTime,
                                                              QString driverName, QString driverPhone,
                                                              QList<QVariantMap> lineItems, QString originFacilityName,
                                                              QString qrText, bool qualityOverrideReleased,
                                                              QString sealNumber, int totalBags, double totalWeightKg,
                                                              QString truckNumber,
                                                              std::optional<QString> varianceReason,
                                                              QString waybillNumber)
{
    WaybillInputs inputs;
    inputs.destinationName = destinationName;
    inputs.dispatchTime = dispatchTime;
    inputs.driverName = driverName;
    inputs.driverPhone = driverPhone;
    inputs.lineItems = lineItems;
    inputs.originFacilityName = originFacilityName;
    inputs.qrText = qrText;
    inputs.qualityOverrideReleased = qualityOverrideReleased;
    inputs.sealNumber = sealNumber;
    inputs.totalBags = totalBags;
    inputs.totalWeightKg = totalWeightKg;
    inputs.truckNumber = truckNumber;
    inputs.varianceReason = varianceReason;
    inputs.waybillNumber = waybillNumber;
    // The document is a local of the coroutine and so stays alive while the rendering is awaited.
    // A WaybillLineTypeError thrown here reaches whoever awaits this task.
    const PdfDocument doc = waybillDocument(inputs);
    const PdfOutput output = co_await doc.renderAsync();
    co_return output.bytes;
}

QCoro::Task<> WaybillPdfService::shareOrPrintWaybillPdf(QString destinationName, QDateTime dispatchTime,
                                                        QString driverName, QString driverPhone,
                                                        QList<QVariantMap> lineItems, QString originFacilityName,
                                                        QString sealNumber, int totalBags, double totalWeightKg,
                                                        QString truckNumber, QString waybillNumber,
                                                        WaybillShareOptions options)
{
    QString qrText;
    // A given QR text is used exactly as it is, even when empty, and the token is then ignored.
    // Otherwise the payload is built from the token, or from the waybill number when the token is
    // missing or blank.
    if (options.qrCodeData)
        qrText = *options.qrCodeData;
    else
        qrText = dispatchQrPayload(options.qrToken.value_or(QString()), waybillNumber);
    // Sharing waits for the finished bytes, so if building or rendering throws, nothing is handed
    // to the sink.
    const QByteArray bytes = co_await generateWaybillPdf(destinationName, dispatchTime, driverName, driverPhone,
                                                         lineItems, originFacilityName, qrText,
                                                         options.qualityOverrideReleased, sealNumber, totalBags,
                                                         totalWeightKg, truckNumber, options.varianceReason,
                                                         waybillNumber);
    const QString fileName = QStringLiteral("Kavendu_Waybill_") + waybillNumber + QStringLiteral(".pdf");
    const QString subject = QStringLiteral("Waybill ") + waybillNumber;
    const QString mimeType = QStringLiteral("application/pdf");
    const QString text;
    // The task ends only when the sink's share operation does, and an exception from it passes on
    // to the caller.
    co_await DocumentSink::current().share(bytes, fileName, mimeType, subject, text);
}
