#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

struct BatchItem;

// How one custody event type is shown: label, icon name (AppIcon) and colours.
struct EventStyling
{
    QString label;
    QString icon;
    QColor color;
    QColor background;

    // The type lower-cased with blanks as "_"; the first keyword group it contains wins
    // (harvest, intake, inspection, allocation, dispatch, hold, resolution); none gives the
    // type itself in upper case with "_" as blanks, on slate.
    static EventStyling fromType(const QString &eventType);
};

// One small coloured item of an event's details.
struct CustodyPayloadPill
{
    QString text;
    QColor color;
    QColor background;
    QString icon;
    friend bool operator==(const CustodyPayloadPill &, const CustodyPayloadPill &) = default;
};

// An event's details sorted for display: pills in payload order, plus the last reason
// and the last note.
struct CustodyPayloadBreakdown
{
    QList<CustodyPayloadPill> pills;
    QString reason;
    QString note;
};

// The texts of the chain-of-custody views and the audit certificate.
namespace CustodyText {

// "Authorized Custodian" for none or empty; else "_" as blanks, each word capitalised.
QString formatActorRole(const QVariant &role);
// "N/A" for none; an ISO date-time in local time as "dd MMM yyyy • HH:mm"; text that does
// not parse unchanged.
QString formatDateTime(const QVariant &value);
// The inspector's shorter form "dd MMM, HH:mm" (text that does not parse unchanged).
QString formatShortDateTime(const QString &value);
// The batch inspector's two lines of an event: the type ("Event" without one) with "_" as
// blanks in upper case; then the actor role ("System" without one) worded as above and,
// with an occurred_at, " • " and its short time.
QPair<QString, QString> inspectorEventLines(const QVariantMap &event);
// A payload value as one line of text (maps and lists as compact JSON).
QString valueText(const QVariant &value);
CustodyPayloadBreakdown payloadBreakdown(const QVariantMap &payload);
// The plain-text certificate copied to the clipboard, every line ending in "\n".
QString auditCertificate(const BatchItem &batch, const QList<QVariantMap> &events, const QDateTime &generatedAt);
// The shortest decimal text that reads back as `value`, with ".0" for a whole number.
QString shortestDecimal(double value);

} // namespace CustodyText
