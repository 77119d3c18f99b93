#pragma once

#include "platform/pdf/pdf_document.h"
#include "services/dispatch/harvest_document_pdfs.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

// What a waybill prints, in the order generateWaybillPdf takes it.
struct WaybillInputs
{
    QString destinationName;
    QDateTime dispatchTime;
    QString driverName;
    QString driverPhone;
    QList<QVariantMap> lineItems;
    QString originFacilityName;
    QString qrText;
    bool qualityOverrideReleased = false;
    QString sealNumber;
    int totalBags = 0;
    double totalWeightKg = 0;
    QString truckNumber;
    std::optional<QString> varianceReason;
    QString waybillNumber;
};

// The named inputs of shareOrPrintWaybillPdf.
struct WaybillShareOptions
{
    std::optional<QString> qrCodeData;  // used unchanged when given, even empty
    std::optional<QString> qrToken;
    bool qualityOverrideReleased = false;
    std::optional<QString> varianceReason;
};

// A line whose weight is not a number stops the waybill.
class WaybillLineTypeError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// The transport waybill of a dispatch: an A4 PDF naming the waybill, route, truck, seal
// and driver, one table row per manifested line, the dispatch QR code and three
// signature lines; and the text its QR code carries. Static operations only: the
// service keeps nothing and catches nothing (callers show their own messages).
class WaybillPdfService
{
public:
    WaybillPdfService() = delete;

    // "KV1:D:" and the trimmed token (a token that already starts with "KV1:D:" keeps its
    // one prefix); without a token, the trimmed waybill number.
    static QString dispatchQrPayload(const QString &token, const QString &waybillNumber);

    // The PDF's bytes, built on a worker thread. Throws WaybillLineTypeError for a line
    // weight that is not a number.
    static QCoro::Task<QByteArray> generateWaybillPdf(QString destinationName, QDateTime dispatchTime,
                                                      QString driverName, QString driverPhone,
                                                      QList<QVariantMap> lineItems, QString originFacilityName,
                                                      QString qrText, bool qualityOverrideReleased,
                                                      QString sealNumber, int totalBags, double totalWeightKg,
                                                      QString truckNumber, std::optional<QString> varianceReason,
                                                      QString waybillNumber);

    // Builds the waybill and hands it to the share sheet as "Kavendu_Waybill_<number>.pdf".
    // The QR text is `qrCodeData` when given, else dispatchQrPayload(qrToken, number).
    static QCoro::Task<> shareOrPrintWaybillPdf(QString destinationName, QDateTime dispatchTime, QString driverName,
                                                QString driverPhone, QList<QVariantMap> lineItems,
                                                QString originFacilityName, QString sealNumber, int totalBags,
                                                double totalWeightKg, QString truckNumber, QString waybillNumber,
                                                WaybillShareOptions options = {});

    // The document itself (the generation above renders it).
    static PdfDocument waybillDocument(const WaybillInputs &inputs);
    // The four cells of a line: lot or batch id, commodity and grade, bags, weight.
    static QStringList lineCells(const QVariantMap &line);
    // The dispatch date as printed: "2025-03-04 09:05", in the zone the time carries.
    static QString dispatchDateText(const QDateTime &dispatchTime);

    // ---- The documents of a sealed harvest batch and of released grades
    //      (harvest_document_pdfs.cpp) ----
    // The one-page A4 harvest receipt, shared as "Kavendu_Receipt_<batch id>.pdf".
    static QCoro::Task<> shareOrPrintReceiptPdf(HarvestReceiptInputs inputs);
    // The same for a page that words the failure itself: what a failure (a std::exception)
    // says, empty when the receipt went out.
    static QCoro::Task<QString> shareOrPrintReceiptPdfFailure(HarvestReceiptInputs inputs);
    static QCoro::Task<QByteArray> generateReceiptPdf(HarvestReceiptInputs inputs);
    // The receipt as made on `madeOn` (the date it prints).
    static PdfDocument receiptDocument(const HarvestReceiptInputs &inputs, const QDate &madeOn);
    // The 150 × 150 pt QR label, shared as "Kavendu_QR_<id>.pdf".
    static QCoro::Task<> shareOrPrintQrCodePdf(QString id, QString qrText);
    static PdfDocument qrLabelDocument(const QString &id, const QString &qrText);
    // One card per released grade output, shared as "Kavendu_Grade_Labels_<lot code>.pdf".
    static QCoro::Task<> shareOrPrintProcessedGradeLabelsPdf(QList<QVariantMap> gradeOutputs, QString sourceLotCode,
                                                            double finalMoisture);
    static PdfDocument gradeLabelsDocument(const QList<QVariantMap> &gradeOutputs, const QString &sourceLotCode,
                                           double finalMoisture);
};
