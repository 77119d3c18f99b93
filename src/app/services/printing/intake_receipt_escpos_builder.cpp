/*
 * Lays out an intake receipt from top to bottom as styled lines and returns the finished bytes.
 * encode does the work with an encoder of its own, so calls share no state; the two coroutines
 * wrap it for real and test receipts. A text the encoder rejects ends the build with an exception,
 * and no partial receipt is returned.
 */
#include "services/printing/intake_receipt_escpos_builder.h"

#include "platform/clock.h"
#include "services/printing/escpos_encoder.h"

namespace {

bool receiptHasText(const std::optional<QString> &text)
{
    // Blank counts as missing, so a row with a label and nothing after it is not printed for an
    // optional text.
    return text && !text->trimmed().isEmpty();
}

} // namespace

int IntakeReceiptEscPosBuilder::charactersPerLine() const
{
    // 58 gives 32 and 80 gives 48; any width from 59 up also gives 48.
    return m_paperWidthMm > 58 ? 48 : 32;
}

QString IntakeReceiptEscPosBuilder::formatDate(const QDateTime &time)
{
    // Converted first, so a time held in UTC prints as the wall clock of this device. The padding
    // arguments give 9:05 as 09:05.
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(local.date().year(), 4, 10, QLatin1Char('0'))
        .arg(local.date().month(), 2, 10, QLatin1Char('0'))
        .arg(local.date().day(), 2, 10, QLatin1Char('0'))
        .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

QByteArray IntakeReceiptEscPosBuilder::encode(const IntakeReceiptDocument &d) const
{
    using Style = EscPosEncoder::Style;
    const Style plain;
    const Style banner{.centred = true, .emphasised = true};
    const Style title{.centred = true, .emphasised = true, .height = 2};
    const Style heading{.emphasised = true};
    const Style weight{.emphasised = true, .height = 2};
    const Style centred{.centred = true};
    const Style caption{.centred = true, .fontB = true};
    // One dash per font A character, so the rule fills the line without wrapping.
    const QString rule(charactersPerLine(), QLatin1Char('-'));

    EscPosEncoder out;
    // Must come first: it resets the printer, and the encoder's style tracking starts from that
    // reset.
    out.initialize();
    out.textLine(QStringLiteral("KAVENDU TRACEABILITY"), banner);
    out.textLine(QStringLiteral("HARVEST INTAKE RECEIPT"), title);
    out.textLine(rule, plain);
    out.textLine(QStringLiteral("Date: ") + formatDate(d.receivedAt), plain);
    out.textLine(QStringLiteral("Batch: ") + d.batchId, heading);
    // This name is not optional, yet its row is dropped when blank; rows such as Farmer and Plot
    // print their label even with an empty value.
    if (!d.facilityName.trimmed().isEmpty())
        out.textLine(QStringLiteral("Facility: ") + d.facilityName.trimmed(), plain);

    out.textLine(QStringLiteral("--- PRODUCER ---"), heading);
    out.textLine(QStringLiteral("Farmer: ") + d.farmerName, plain);
    if (receiptHasText(d.farmerPhone))
        out.textLine(QStringLiteral("Member: ") + d.farmerPhone->trimmed(), plain);
    out.textLine(QStringLiteral("Plot: ") + d.plot, plain);

    out.textLine(QStringLiteral("--- DELIVERY ---"), heading);
    out.textLine(QStringLiteral("Commodity: ") + d.commodity, plain);
    if (receiptHasText(d.productForm))
        out.textLine(QStringLiteral("Form: ") + d.productForm->trimmed(), plain);
    out.textLine(QStringLiteral("Variety: ") + d.variety, plain);
    if (receiptHasText(d.grade))
        out.textLine(QStringLiteral("Grade: ") + d.grade->trimmed(), plain);
    // Two fixed decimals with a point, whatever the locale: 125.5 prints as "125.50 kg".
    out.textLine(QStringLiteral("Net weight: ") + QString::number(d.netWeightKg, 'f', 2) + QStringLiteral(" kg"), weight);
    // The test receipt's 3 bags print as "Bags: 3 (Standard Sisal (50 kg))".
    out.textLine(QStringLiteral("Bags: ") + QString::number(d.bagCount) + QStringLiteral(" (") + d.bagType
                     + QLatin1Char(')'),
                 plain);
    out.textLine(QStringLiteral("Storage: ") + d.storage, plain);
    // The label comes from the document too, so the row can name another measurement than
    // moisture. The value alone decides whether it prints.
    if (receiptHasText(d.measurementValue))
        out.textLine(d.measurementLabel + QStringLiteral(": ") + d.measurementValue->trimmed(), plain);
    if (receiptHasText(d.lotCode))
        out.textLine(QStringLiteral("Lot: ") + d.lotCode->trimmed(), plain);
    if (receiptHasText(d.footer))
        out.textLine(d.footer->trimmed(), plain);
    out.textLine(rule, plain);

    out.textLine(QStringLiteral("Scan for traceability"), centred);
    // Trimmed once, so the symbol and the caption below it start from the same text. Without a
    // code the symbol is skipped and the caption becomes an empty line.
    const QString qr = d.qrText.trimmed();
    if (!qr.isEmpty())
        out.qrCode(qr);
    // The code in readable form, in the small font. It also supplies the line feed that qrCode
    // leaves out.
    out.textLine(qr, caption);
    // The paper has to move on before the cut, so that the last printed lines clear the blade.
    out.printAndFeed(2);
    out.lineFeeds(5);
    out.fullCut();
    return out.bytes();
}

QCoro::Task<QByteArray> IntakeReceiptEscPosBuilder::buildBytes(IntakeReceiptDocument document) const
{
    // There is nothing to wait for; an encoding error reaches the caller when it awaits the task.
    co_return encode(document);
}

// Fills each optional field, so a test print exercises every conditional row and the QR code.
IntakeReceiptDocument IntakeReceiptEscPosBuilder::testDocument(const QDateTime &receivedAt)
{
    IntakeReceiptDocument d;
    d.batchId = QStringLiteral("TEST-RECEIPT");
    d.qrText = QStringLiteral("KV1:H:test-print-token");
    d.facilityName = QStringLiteral("Test Facility");
    d.farmerName = QStringLiteral("Test Farmer");
    d.farmerPhone = QStringLiteral("+254700000000");
    d.plot = QStringLiteral("Demo Plot");
    d.commodity = QStringLiteral("Coffee");
    d.productForm = QStringLiteral("coffee_cherry");
    d.variety = QStringLiteral("SL28");
    d.grade = QStringLiteral("CH_A");
    d.netWeightKg = 125.5;
    d.bagCount = 3;
    d.bagType = QStringLiteral("Standard Sisal (50 kg)");
    d.storage = QStringLiteral("WH-A");
    d.measurementLabel = QStringLiteral("Moisture");
    d.measurementValue = QStringLiteral("12.5%");
    d.lotCode = QStringLiteral("LOT-DEMO");
    d.receivedAt = receivedAt;
    d.footer = QStringLiteral("Payment pending online settlement.");
    return d;
}

QCoro::Task<QByteArray> IntakeReceiptEscPosBuilder::buildTestPattern() const
{
    // The time comes from Clock, as in the coordinator, so both follow the same time source.
    const IntakeReceiptDocument document = testDocument(Clock::current().now());
    co_return encode(document);
}
