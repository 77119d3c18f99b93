/*
 * Turns raw ledger values and map entries into the labels, titles and pill colours that a credit
 * ledger shows. The functions keep no state and read only their arguments, so they can be called
 * in any order. Two local helpers carry the shared rules: one reads a map key as text, the other
 * shortens ids. Missing values end in a fixed fallback text or an empty string.
 */
#include "screens/credit/credit_ledger_rules.h"

#include "services/finance/finance_errors.h"
#include "theme/palette.h"


#include <cmath>

namespace CreditLedgerRules {

namespace {

// A missing key and a null value both give an empty string, so callers need a single isEmpty()
// test.
QString ledgerText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

// Eight characters stay whole; "123456789" becomes "12345678…".
QString ledgerShortId(const QString &id)
{
    return id.size() > 8 ? id.left(8) + QStringLiteral("…") : id;
}

} // namespace

StatusPill approvalStatusPill(const QString &approvalStatus)
{
    const QString status = approvalStatus.toLower();
    if (status == QLatin1String("approved"))
        return {QStringLiteral("Approved (SMS Sent)"), QColor(AppTheme::Palette::green100), QColor(AppTheme::Palette::green700)};
    if (status == QLatin1String("disbursed"))
        return {QStringLiteral("Disbursed"), QColor(AppTheme::Palette::emerald100), QColor(AppTheme::Palette::emerald800)};
    if (status == QLatin1String("rejected")) {
        // The fill is the text's own red at 10 % opacity, so it takes on some of the colour behind
        // the pill.
        QColor fill(AppTheme::Palette::red500);
        fill.setAlphaF(0.1f);
        return {QStringLiteral("Rejected"), fill, QColor(AppTheme::Palette::red500)};
    }
    // Empty and unknown statuses end here too.
    return {QStringLiteral("Pending Approval"), QColor(AppTheme::Palette::amber100), QColor(AppTheme::Palette::amber700)};
}

QString settlementLabel(const QString &settlementId)
{
    return settlementId.isEmpty() ? QStringLiteral("—") : ledgerShortId(settlementId);
}

QString organisationLabel(const QString &organisationId)
{
    return ledgerShortId(organisationId);
}

QString displayMessage(const QString &errorText)
{
    QString text = errorText;
    if (text.startsWith(QLatin1String("Exception:"))) {
        // 10 is the length of "Exception:". The bound stops the loop when nothing follows the
        // prefix, which gives an empty text; "Exception:  No network" gives "No network".
        qsizetype at = 10;
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        text = text.mid(at);
    }
    return text;
}

QString displayMessage(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("Unknown error");
    return displayMessage(FinanceErrors::errorText(error));
}

QString deductionStatus(const QVariantMap &line)
{
    // Only a null status counts as "applied"; an empty string stays empty and so cannot be
    // disputed.
    const QVariant status = line.value(QStringLiteral("status"));
    return status.isNull() ? QStringLiteral("applied") : status.toString();
}

QString orderCount(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" order") : QStringLiteral(" orders"));
}

QString recordCount(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" Record") : QStringLiteral(" Records"));
}

bool canDispute(const QVariantMap &line)
{
    return deductionStatus(line) == QLatin1String("applied");
}

QString deductionTitle(const QVariantMap &line)
{
    // A missing "agrovets" entry reads as an empty map, which leads to the fallback title.
    const QString name = line.value(QStringLiteral("agrovets")).toMap().value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QStringLiteral("Agrovert deduction") : name;
}

QString recordTitle(const QVariantMap &record)
{
    // "item" wins over "item_name"; an empty value passes on to the next key.
    for (const char *key : {"item", "item_name"}) {
        const QString value = ledgerText(record, key);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("Agrovet Input");
}

QString recordDate(const QVariantMap &record)
{
    // The day as the entry holds it ("05/03/2026").
    const QString stored = ledgerText(record, "date");
    // Blanks are trimmed for the test only; the date is returned as stored.
    return stored.trimmed().isEmpty() ? QStringLiteral("Recently") : stored;
}

QString recordSubtitle(const QVariantMap &record, bool showSeason)
{
    QString vendor = ledgerText(record, "vendor");
    if (vendor.isEmpty())
        vendor = QStringLiteral("Kavendu Agrovet Services");
    const QString date = recordDate(record);
    QString subtitle = vendor + QStringLiteral(" • ") + date;
    const QVariant season = record.value(QStringLiteral("season"));
    // A season stored as a number is left out, since only string values pass the type test.
    if (showSeason && season.typeId() == QMetaType::QString && !season.toString().isEmpty())
        subtitle += QStringLiteral(" • Season ") + season.toString();
    return subtitle;
}

QString recordPickupLine(const QVariantMap &record)
{
    for (const char *key : {"pickup_otp", "sms_otp"}) {
        const QVariant code = record.value(QString::fromLatin1(key));
        if (!code.isNull())
            return QStringLiteral("Pickup OTP: ") + code.toString() + QStringLiteral(" (Sent via SMS)");
    }
    return {};
}

bool showsSeasonCeiling(double ceiling, double assignedLimit)
{
    // With a limit of 5000, a ceiling of 5001 is not shown, while 5002 and 4000 are.
    return ceiling > 0 && std::abs(ceiling - assignedLimit) > 1;
}

} // namespace CreditLedgerRules
