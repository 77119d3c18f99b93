#pragma once

#include "services/printing/intake_receipt_document.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>

#include <qcoro/qcorotask.h>

// Turns an intake receipt into the ESC/POS byte stream of a 58 mm or 80 mm thermal printer,
// from initialisation to the paper cut, with the batch's traceability QR code at the bottom.
// A width above 58 uses the 80 mm profile, any other width the 58 mm profile.
class IntakeReceiptEscPosBuilder
{
public:
    explicit IntakeReceiptEscPosBuilder(int paperWidthMm = 80) : m_paperWidthMm(paperWidthMm) {}

    int paperWidthMm() const { return m_paperWidthMm; }
    // Characters per line in font A: 48 on the 80 mm profile, 32 on the 58 mm profile.
    int charactersPerLine() const;

    // Throws ReceiptEncodingError when a text holds a character outside Latin-1.
    QCoro::Task<QByteArray> buildBytes(IntakeReceiptDocument document) const;
    // The fixed test receipt with every optional row, received now.
    QCoro::Task<QByteArray> buildTestPattern() const;
    // The document of the test receipt, received at `receivedAt`.
    static IntakeReceiptDocument testDocument(const QDateTime &receivedAt);

    // Local time as yyyy-MM-dd HH:mm (2025-03-04 09:05).
    static QString formatDate(const QDateTime &time);

    // The bytes of a document, built at once (buildBytes without the wait).
    QByteArray encode(const IntakeReceiptDocument &document) const;

private:
    int m_paperWidthMm;
};
