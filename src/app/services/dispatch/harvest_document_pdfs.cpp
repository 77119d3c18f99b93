// The documents of a sealed harvest batch (receipt and QR label) and the sheet of final
// grade labels, in the waybill's vocabulary: dark green bold titles, grey labels, tiles of
// a 7-point label over a 10-point bold value.
#include "services/dispatch/harvest_document_pdfs.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "platform/clock.h"
#include "platform/documents/document_sink.h"
#include "services/dispatch/waybill_pdf_service.h"

#include <cmath>

namespace {

// These colours are shared by the builders below; changing the green, for example, recolours
// titles on the receipt, the QR label and the grade label sheet.
const QColor kHarvestDocGreen(0x2E, 0x7D, 0x32);
const QColor kHarvestDocInk(0x21, 0x21, 0x21);
const QColor kHarvestDocGrey(0x75, 0x75, 0x75);
const QColor kHarvestDocRule(0xE0, 0xE0, 0xE0);
const QColor kHarvestDocCardBorder(0x38, 0x8E, 0x3C);

PdfTextStyle harvestDocStyle(qreal size, bool bold, const QColor &color, Qt::Alignment alignment = Qt::AlignLeft)
{
    PdfTextStyle style;
    style.sizePt = size;
    style.bold = bold;
    style.color = color;
    style.alignment = alignment;
    return style;
}

PdfBlock harvestDocTile(const QString &label, const QString &value)
{
    return Pdf::column({Pdf::text(label, harvestDocStyle(7, false, kHarvestDocGrey)), Pdf::gap(2),
                        Pdf::text(value, harvestDocStyle(10, true, kHarvestDocInk))});
}

PdfBlock harvestDocSection(const QString &title, const QList<PdfBlock> &tiles)
{
    QList<PdfBlock> children{Pdf::text(title, harvestDocStyle(10, true, kHarvestDocGreen)), Pdf::gap(6)};
    for (int i = 0; i < tiles.size(); ++i) {
        // Gaps go between tiles only: three tiles get two gaps, and none trails at the end of the
        // section.
        if (i > 0)
            children.append(Pdf::gap(8));
        children.append(tiles.at(i));
    }
    return Pdf::column(children);
}

// Callers dereference the optional only after this returned true; it also keeps a text of blanks
// from producing an empty tile.
bool harvestDocNotBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

QString harvestDocDecimals(double value, int places)
{
    return QString::number(value, 'f', places);
}

// A weight as the grade card prints it: a number, or a text read as one; else 0.
// The label's weight line: the weight with two decimals, or the missing mark when there is
// no readable weight (a sack is never labelled 0.00 kg for a weight nobody gave).
QString gradeLabelWeightLine(const QVariant &value)
{
    // Starts false, so a missing or null weight falls through to the dash without being parsed.
    bool ok = false;
    double weight = 0;
    if (value.isValid() && !value.isNull()) {
        // Text is trimmed and read with a decimal point: " 12.5 " prints as 12.50 kg, while "12,5"
        // does not read and prints the dash.
        weight = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        ok = ok && std::isfinite(weight);
    }
    return QStringLiteral("Net weight: ") + (ok ? harvestDocDecimals(weight, 2) + QStringLiteral(" kg") : QStringLiteral("\u2014"));
}

QString gradeLabelText(const QVariantMap &output, const char *key)
{
    const QVariant v = output.value(QLatin1String(key));
    // Missing and null both become an empty text, so callers can join the result or test it with
    // isEmpty.
    if (!v.isValid() || v.isNull())
        return {};
    return v.toString();
}

PdfBlock gradeLabelCard(const QVariantMap &output, double finalMoisture)
{
    // One value feeds both the printed code and the QR image, so what is scanned and what is read
    // on the card agree.
    const QString lotCode = gradeLabelText(output, "output_lot_code");
    const PdfTextStyle line = harvestDocStyle(9, false, kHarvestDocInk);
    QList<PdfBlock> details{
        Pdf::text(QStringLiteral("GRADE ") + gradeLabelText(output, "grade"), harvestDocStyle(16, true, kHarvestDocGreen)),
        Pdf::gap(4),
        Pdf::text(lotCode, harvestDocStyle(9, true, kHarvestDocInk)),
        Pdf::gap(5),
        Pdf::text(gradeLabelWeightLine(output.value(QStringLiteral("weight_kg"))), line),
    };
    const QVariant bags = output.value(QStringLiteral("bag_count"));
    // Bags and storage lose their whole line when not given, whereas weight and moisture are
    // printed on each card.
    if (bags.isValid() && !bags.isNull())
        details.append(Pdf::text(QStringLiteral("Bags/packages: ") + bags.toString(), line));
    const QString storage = gradeLabelText(output, "storage_location");
    if (!storage.isEmpty())
        details.append(Pdf::text(QStringLiteral("Storage: ") + storage, line));
    details.append(Pdf::text(QStringLiteral("Moisture: ") + harvestDocDecimals(finalMoisture, 2) + QLatin1Char('%'), line));
    details.append(Pdf::gap(4));
    details.append(Pdf::text(QStringLiteral("Scan to verify traceability"), harvestDocStyle(7, false, kHarvestDocGrey)));

    PdfBoxStyle box;
    box.borderColor = kHarvestDocCardBorder;
    box.borderWidthPt = 1.2;
    box.radiusPt = 6;
    box.paddingPt = PdfBoxStyle::even(12);
    // Two cards and the gap of 12 between them take 255 + 12 + 255 = 522 points. An A4 page is
    // about 595 wide, and 24 off each side leaves 547, so two cards fit in a row; beyond about 267
    // points per card they would not.
    box.fixedWidthPt = 255;
    // Of the 255 points, 24 go to padding, 86 to the QR code and 10 to the gap, which leaves about
    // 135 for the details. A larger code narrows the text column by as much.
    return Pdf::box(Pdf::row({Pdf::qr(lotCode, 86), Pdf::gap(10), Pdf::expanded(Pdf::column(details))}), box);
}

} // namespace

// The date comes in as an argument, so the layout does not read the clock and the same inputs and
// date describe the same receipt.
PdfDocument WaybillPdfService::receiptDocument(const HarvestReceiptInputs &in, const QDate &madeOn)
{
    PdfDocument doc(PdfPageFormat::a4Portrait(32));
    doc.setTitle(QStringLiteral("Harvest Receipt ") + in.batchId);

    const PdfBlock titles = Pdf::column({Pdf::text(QStringLiteral("KAVENDU TRACEABILITY"), harvestDocStyle(10, true, kHarvestDocGreen)),
                                         Pdf::gap(4),
                                         Pdf::text(QStringLiteral("HARVEST RECEIPT"), harvestDocStyle(20, true, kHarvestDocInk))});
    const PdfTextStyle headRight = harvestDocStyle(10, true, kHarvestDocGrey, Qt::AlignRight);
    const PdfBlock stamp = Pdf::column({Pdf::text(QStringLiteral("Date: ") + madeOn.toString(Qt::ISODate), headRight),
                                        Pdf::gap(4), Pdf::text(QStringLiteral("Batch ID: ") + in.batchId, headRight)},
                                       Qt::AlignRight);
    doc.add(Pdf::row({titles, Pdf::flex(), stamp}, 0, Qt::AlignTop));
    doc.add(Pdf::gap(12));
    doc.add(Pdf::rule(1.5, kHarvestDocRule));

    // The list is built step by step because the coffee form, when given, has its place between
    // commodity and variety.
    QList<PdfBlock> origin{harvestDocTile(QStringLiteral("Registered Plot"), in.plotName),
                           harvestDocTile(QStringLiteral("Commodity"), in.commodity)};
    if (harvestDocNotBlank(in.coffeeFormLabel))
        origin.append(harvestDocTile(QStringLiteral("Coffee form"), in.coffeeFormLabel->trimmed()));
    origin.append(harvestDocTile(QStringLiteral("Variety"), in.variety));
    origin.append(harvestDocTile(QStringLiteral("Warehouse Location"), in.warehouseLocation));
    const PdfBlock code = Pdf::column({Pdf::qr(in.qrText, 90), Pdf::gap(6),
                                       Pdf::text(QStringLiteral("Scan for Compliance"),
                                                 harvestDocStyle(7, false, kHarvestDocGrey, Qt::AlignHCenter))},
                                      Qt::AlignHCenter);
    doc.add(Pdf::gap(24));
    doc.add(Pdf::row({Pdf::expanded(harvestDocSection(QStringLiteral("PRODUCER & ORIGIN"), origin)), code}, 32));

    doc.add(Pdf::gap(24));
    doc.add(Pdf::rule(1, kHarvestDocRule));
    doc.add(Pdf::gap(16));

    QList<PdfBlock> quality;
    if (harvestDocNotBlank(in.grade))
        quality.append(harvestDocTile(QStringLiteral("Coffee Grade"), in.grade->trimmed()));
    quality.append(harvestDocTile(in.measurementLabel, in.measurementValue));
    // The status tile appears only for a verified plot. For others it is left out altogether, so
    // the receipt makes no statement about them.
    if (in.plotVerified)
        quality.append(harvestDocTile(QStringLiteral("ESG Status"), QStringLiteral("EUDR Deforestation-Free")));
    // Figures are printed as given and not checked against each other, so net weight, full bags,
    // partial bag and total must already agree. 12 full bags and a partial weight of 34.56 print
    // as "12 Full / 34.6 KG".
    const QList<PdfBlock> weights{
        harvestDocTile(QStringLiteral("Net Weight"), harvestDocDecimals(in.netWeightKg, 1) + QStringLiteral(" KG")),
        harvestDocTile(QStringLiteral("Bag Standard"), in.bagStandard),
        harvestDocTile(QStringLiteral("Full Bags / Partial"), QString::number(in.fullBags) + QStringLiteral(" Full / ")
                                                                  + harvestDocDecimals(in.partialBagWeightKg, 1) + QStringLiteral(" KG")),
        // The receipt is written in English: its bag count too.
        harvestDocTile(QStringLiteral("Total Bags Count"),
                       L10n::titledCountOf(L10n::forLocale(QStringLiteral("en_KE")), in.totalBags, L10n::Noun::bag)),
    };
    doc.add(Pdf::row({Pdf::expanded(harvestDocSection(QStringLiteral("QUALITY SPECIFICATIONS"), quality)),
                      Pdf::expanded(harvestDocSection(QStringLiteral("WEIGHT & PACKAGING"), weights))},
                     32));

    doc.add(Pdf::gap(24));
    // Takes up the height left on the page, which pushes the rule and the footer down to the
    // bottom.
    doc.add(Pdf::flex());
    doc.add(Pdf::rule(1, kHarvestDocRule));
    doc.add(Pdf::gap(8));
    const PdfTextStyle foot = harvestDocStyle(8, false, kHarvestDocGrey);
    doc.add(Pdf::row({Pdf::text(QStringLiteral("Kavendu Supply Chain System"), foot), Pdf::flex(),
                      Pdf::text(QStringLiteral("Blockchain & Trust Registry Secured"), foot.withAlignment(Qt::AlignRight))}));
    return doc;
}

// The inputs are taken by value because a coroutine can outlive the caller's objects; a reference
// could dangle once rendering suspends.
QCoro::Task<QByteArray> WaybillPdfService::generateReceiptPdf(HarvestReceiptInputs inputs)
{
    // The receipt shows the day on which the PDF is made, not a harvest date from the inputs.
    const QDate today = Clock::current().now().date();
    const PdfDocument doc = receiptDocument(inputs, today);
    const PdfOutput out = co_await doc.renderAsync();
    co_return out.bytes;
}

QCoro::Task<> WaybillPdfService::shareOrPrintReceiptPdf(HarvestReceiptInputs inputs)
{
    // The inputs are copied and not moved here, since the batch id is still needed for the file
    // name and the subject.
    const QByteArray bytes = co_await generateReceiptPdf(inputs);
    const QString fileName = QStringLiteral("Kavendu_Receipt_") + inputs.batchId + QStringLiteral(".pdf");
    const QString subject = QStringLiteral("Harvest receipt ") + inputs.batchId;
    const QString mimeType = QStringLiteral("application/pdf");
    const QString text;
    co_await DocumentSink::current().share(bytes, fileName, mimeType, subject, text);
}

QCoro::Task<QString> WaybillPdfService::shareOrPrintReceiptPdfFailure(HarvestReceiptInputs inputs)
{
    try {
        // Moving is fine here, as nothing below reads the inputs again.
        co_await shareOrPrintReceiptPdf(std::move(inputs));
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    // An empty text reports that sharing ended without an exception. Only std::exception types are
    // turned into text above; anything else thrown passes on to whoever awaits this.
    co_return QString();
}

PdfDocument WaybillPdfService::qrLabelDocument(const QString &id, const QString &qrText)
{
    // With 10 points off each side, 130 of the 150 remain. The code and its two gaps take 90 + 4 +
    // 4 = 98, leaving about 32 for the title and the id, so larger type or an id that wraps soon
    // runs out of room.
    PdfDocument doc(PdfPageFormat::custom(QSizeF(150, 150), 10));
    doc.setTitle(QStringLiteral("QR label ") + id);
    // The same flexible space before and after the column centres the label vertically; removing
    // one would push it to an edge.
    doc.add(Pdf::flex());
    // The printed id and the encoded text are separate arguments and are not compared, so the
    // caller must pass a pair that belongs together.
    doc.add(Pdf::column({Pdf::text(QStringLiteral("KAVENDU TRACEABILITY"), harvestDocStyle(8, true, kHarvestDocGreen, Qt::AlignHCenter)),
                         Pdf::gap(4), Pdf::qr(qrText, 90), Pdf::gap(4),
                         Pdf::text(id, harvestDocStyle(7, true, kHarvestDocInk, Qt::AlignHCenter))},
                        Qt::AlignHCenter));
    doc.add(Pdf::flex());
    return doc;
}

QCoro::Task<> WaybillPdfService::shareOrPrintQrCodePdf(QString id, QString qrText)
{
    const PdfDocument doc = qrLabelDocument(id, qrText);
    const PdfOutput out = co_await doc.renderAsync();
    const QString fileName = QStringLiteral("Kavendu_QR_") + id + QStringLiteral(".pdf");
    const QString subject = QStringLiteral("QR label ") + id;
    const QString mimeType = QStringLiteral("application/pdf");
    const QString text;
    co_await DocumentSink::current().share(out.bytes, fileName, mimeType, subject, text);
}

PdfDocument WaybillPdfService::gradeLabelsDocument(const QList<QVariantMap> &gradeOutputs, const QString &sourceLotCode,
                                                   double finalMoisture)
{
    PdfDocument doc(PdfPageFormat::a4Portrait(24));
    doc.setTitle(QStringLiteral("Final grade labels ") + sourceLotCode);
    doc.add(Pdf::text(QStringLiteral("KAVENDU COFFEE - FINAL GRADE LABELS"), harvestDocStyle(15, true, kHarvestDocGreen)));
    doc.add(Pdf::gap(4));
    // The moisture is one value for the whole sheet, repeated on each card with the same two
    // decimals, so heading and cards show the same figure.
    doc.add(Pdf::text(QStringLiteral("Source lot: ") + sourceLotCode + QStringLiteral("  |  Final moisture: ")
                          + harvestDocDecimals(finalMoisture, 2) + QLatin1Char('%'),
                      harvestDocStyle(9, false, kHarvestDocGrey)));
    doc.add(Pdf::gap(14));
    QList<PdfBlock> cards;
    // Cards follow the order of the outputs, one for each. An empty list still gives a sheet, with
    // the heading and no cards.
    for (const QVariantMap &output : gradeOutputs)
        cards.append(gradeLabelCard(output, finalMoisture));
    doc.add(Pdf::wrap(cards, 12, 12));
    return doc;
}

QCoro::Task<> WaybillPdfService::shareOrPrintProcessedGradeLabelsPdf(QList<QVariantMap> gradeOutputs, QString sourceLotCode,
                                                                    double finalMoisture)
{
    const PdfDocument doc = gradeLabelsDocument(gradeOutputs, sourceLotCode, finalMoisture);
    const PdfOutput out = co_await doc.renderAsync();
    // The file is named after the source lot, because one sheet covers several grade lots, each
    // with its own code on its card.
    const QString fileName = QStringLiteral("Kavendu_Grade_Labels_") + sourceLotCode + QStringLiteral(".pdf");
    const QString subject = QStringLiteral("Final grade labels ") + sourceLotCode;
    const QString mimeType = QStringLiteral("application/pdf");
    const QString text;
    co_await DocumentSink::current().share(out.bytes, fileName, mimeType, subject, text);
}
