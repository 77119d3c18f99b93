#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

// The one place where scanned or typed payloads are read: a harvest label "KV1:H:" and a
// token, a dispatch ticket "KV1:D:" and a token, or a waybill reference "WAYBILL-...".
namespace ScanPayload {

enum class Form { waybillReference, dispatchTicket, harvestLabel, unrecognised };

struct Parsed
{
    Form form = Form::unrecognised;
    QString text;  // the entry without surrounding white space
    QString token; // the text after the prefix (the whole text for a waybill reference)
};

// Tested in this order on the trimmed text: a waybill reference (its upper-cased form
// begins "WAYBILL-"), a dispatch ticket and a harvest label (exact-case prefixes with
// something behind them); anything else is unrecognised.
Parsed parse(const QString &raw);

// The scan kinds and outcomes of record_trace_scan_attempt.
namespace Kind {
inline constexpr char harvestBatch[] = "harvest_batch";
inline constexpr char dispatch[] = "dispatch";
inline constexpr char unknown[] = "unknown";
} // namespace Kind
namespace Outcome {
inline constexpr char verified[] = "verified";
inline constexpr char notFound[] = "not_found";
inline constexpr char unavailable[] = "unavailable";
inline constexpr char invalidFormat[] = "invalid_format";
} // namespace Outcome

// The kind a parsed entry is logged under.
QString kindOf(Form form);

// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
QString digest(const QString &text);

// The detail lines of a verified harvest record and of a dispatch record: values as the
// backend sent them, statuses and the coffee form with blanks for "_", times in the medium
// style, "Unknown" when absent.
QString harvestDetail(const QVariantMap &record);
QString dispatchDetail(const QVariantMap &record);

// A failure's text for the operator: the first type prefix of a backend REST error and
// the first "Exception: " removed.
QString cleanedErrorText(const QString &text);

// A record value as shown: its text, "Unknown" when absent or null.
QString shownValue(const QVariantMap &record, const char *key);

} // namespace ScanPayload
