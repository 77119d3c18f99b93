#pragma once

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// A line offered for a draft's reservation: an available inventory line (`line_kind`
// "inventory") or a staging blend shaped with the inventory field names (`line_kind`
// "staging").
using AllocatableLine = QVariantMap;

// The key of a stock line or a consignment allocation: "staging:<id>" when it names a
// staging lot (an id neither empty nor "null"), else "inventory:<id>" ("inventory:null"
// without an id). A reserved allocation and its stock line have equal keys.
QString exporterAllocLineKey(const QVariantMap &line);

// One element of a draft's reservation: both ids present (the other one null), the
// reserved kilograms and whole bags.
QVariantMap exporterAllocationLine(const QVariantMap &line, double weightKg, qint64 bags);

// The contract terms of a draft as the screen collected them; the operations trim the
// texts, upper-case the currency and write the dates as YYYY-MM-DD.
struct ExporterDraftContract
{
    QString buyer;
    QString grade;
    double quantityKg = 0;
    double price = 0;
    QString currency;
    QDate delivery;
    double variancePercent = 0;
    QString taxes;
    QDate paymentDeadline;
    QString disagreements;
    QList<QVariantMap> lines; // exporterAllocationLine rows
};
