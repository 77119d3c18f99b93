#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

class AppLocalizations;

// Counts written with the count's own form, in English and Swahili: "1 bag", "3 bags";
// "mfuko 1", "mifuko 3". Both languages have two forms, one for exactly 1 and one for every
// other count (0 included). Swahili writes the noun before the number.
namespace L10n {

enum class Noun {
    bag,
    batch,
    lot,
    order,
    item,
    record,
    gap,
    plot,
    photo,
    evidenceFile,
    device,
    truck,
    unit,
    day,
    line,
    event,
    delivery,
    partnerStore,
    memberLimitRow,
    gradeLine,
    pendingEvent,
    invitation,
    entry,
    shipment,
    change,
    point,
    source,
};

// The noun alone in the form `count` takes: "bag" / "bags".
QString nounFor(Noun noun, qint64 count);
QString nounFor(const AppLocalizations *localizations, Noun noun, qint64 count);

// The count and the noun: "1 bag", "3 bags"; in Swahili "mfuko 1", "mifuko 3".
QString countOf(qint64 count, Noun noun);
QString countOf(const AppLocalizations *localizations, qint64 count, Noun noun);

// A count given as text ("12", "2.5", "—") with the noun in the form its number takes: one
// form for exactly 1, the other for every other number and for a text that is no number.
QString countOfText(const QString &count, Noun noun);
QString countOfText(const AppLocalizations *localizations, const QString &count, Noun noun);

// The same for tags and badges written in title case: every English word begins in
// capitals ("1 Record", "3 Evidence Files"); Swahili capitalises its first word ("Rekodi 1").
QString titledCountOf(qint64 count, Noun noun);
QString titledCountOf(const AppLocalizations *localizations, qint64 count, Noun noun);

} // namespace L10n
