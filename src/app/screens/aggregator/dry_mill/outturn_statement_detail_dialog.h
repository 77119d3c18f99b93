#pragma once

#include "utils/money.h"

#include <QtCore/QTimeZone>
#include <QtCore/QVariantMap>
#include "widgets/modal_dialog.h"

class QVBoxLayout;

// One milling outturn statement as a document: mass balance, export grade distribution,
// service invoice and signature lines, with a control that copies a plain-text summary.
// It shows only the row it was opened with, in the shared modal headed by the statement's
// seal, title and issue date; the document scrolls under that header.
class OutturnStatementDetailDialog : public ModalDialog
{
    Q_OBJECT
public:
    OutturnStatementDetailDialog(QVariantMap statement, QWidget *context);

    // "date not recorded" for no value; a text that is not an ISO 8601 date or date-time
    // unchanged; otherwise the calendar date ("2025-01-01") of the instant in `zone` (an
    // instant written without an offset is taken as already local).
    static QString formatIssuedAt(const QVariant &value, const QTimeZone &zone = QTimeZone::systemTimeZone());
    // Seven lines: number, client, lot, input parchment, clean green, outturn and invoice
    // total, the numbers as the reply carried them.
    static QString buildPlainTextSummary(const QVariantMap &statement);
    // `net_weight_kg`, else `weight_kg`, else 0.
    static double gradeLineWeightKg(const QVariantMap &line);
    // The screen label of an export grade ("Screen 18+" for AA), "Cleaned grade" for others.
    static QString defaultScreenLabel(const QString &grade);
    // The grade lines of a statement: the map entries of `grade_breakdown` when it is a list.
    static QList<QVariantMap> gradeLines(const QVariantMap &statement);
    // A line's share of the clean green output with one decimal, "0" when there is no output.
    static QString gradeShare(const QVariantMap &line, double totalCleanGreenKg);
    // The whole 60 kg bags of a line, "—" when missing or below 1.
    static QString bagText(const QVariantMap &line);
    // The invoice's grand total: total_invoice_amount, else the sum of the four charges.
    static Money grandTotal(const QVariantMap &statement);

    const QVariantMap &statement() const { return m_statement; }

private:
    void feeRow(QVBoxLayout *box, const QString &label, Money amount, bool strong = false);
    void copySummary();

    QVariantMap m_statement;
};
