/*
 * Builds the display texts of the exporter screens and the home header, and the operation id of a
 * receipt. The functions are independent of each other and keep no state; they work from their
 * arguments, apart from the id, which reads the clock and the system's random source.
 */
#include "services/exporter/exporter_formats.h"

#include "l10n/english_date_time.h"
#include "l10n/shown_dates.h"
#include "platform/clock.h"
#include "services/custody/home_rules.h"
#include "services/exporter/exporter_lot_display.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace ExporterFormats {

QString formatKg(double kg)
{
    // Tonnes are decided first, so a fraction no longer matters from 1000 kg up: 1234.5 reads "1.2
    // t".
    if (kg >= 1000)
        return QString::number(kg / 1000.0, 'f', 1) + QStringLiteral(" t");
    if (kg != std::trunc(kg))
        return QString::number(kg, 'f', 1) + QStringLiteral(" kg");
    return QString::number(qint64(kg)) + QStringLiteral(" kg");
}

QString formatApplicationDate(const QString &text)
{
    const std::optional<QDateTime> parsed = ExporterLotDisplay::parseDateTime(text);
    if (!parsed)
        return text;
    // The fields as written, or in UTC for a text that names its zone; never local time.
    const QDateTime fields = parsed->timeSpec() == Qt::LocalTime ? *parsed : parsed->toUTC();
    // "2024-03-05T10:00:00+03:00" reads "05/03/2024 07:00", while the same text without its offset
    // keeps 10:00.
    return formatEnglishDateTime(fields, QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString receiptClientOperationId()
{
    // The clock counts milliseconds, so the last three digits are zeros; the random draw is what
    // tells apart two ids made within the same millisecond.
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    const quint32 draw = QRandomGenerator::system()->bounded(999999u);
    return QStringLiteral("exporter-rcv-") + QString::number(micros) + QLatin1Char('-') + QString::number(draw);
}

} // namespace ExporterFormats

namespace ExporterHomeText {

QString greeting(int localHour)
{
    return HomeRules::greeting(localHour);
}

QString displayName(const QString &sessionName)
{
    return sessionName.isEmpty() ? QStringLiteral("Exporter") : sessionName;
}

QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // A run of blanks counts as one separator, so "  Ana   Maria Silva" gives "AM".
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.size() >= 2)
        return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
    if (words.size() == 1)
        return words.at(0).left(2).toUpper();
    return QStringLiteral("EX");
}

double nameFontSize(const QString &displayName)
{
    // The blank and the emoji, a surrogate pair, add 3 units: names up to 22 units get 16 and
    // names up to 32 get 14.
    const qsizetype length = (displayName + QStringLiteral(" \U0001F44B")).size();
    if (length <= 25)
        return 16;
    if (length <= 35)
        return 14;
    return 12.5;
}

} // namespace ExporterHomeText
