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
};

// The noun alone in the form `count` takes: "bag" / "bags".
QString nounFor(Noun noun, qint64 count);
QString nounFor(const AppLocalizations *localizations, Noun noun, qint64 count);

// The count and the noun: "1 bag", "3 bags"; in Swahili "mfuko 1", "mifuko 3".
QString countOf(qint64 count, Noun noun);
QString countOf(const AppLocalizations *localizations, qint64 count, Noun noun);

// The same with each word of the noun capitalised, for titles and buttons written in title
// case: "1 Plot", "3 Plots"; "Shamba 1", "Mashamba 3".
QString titledCountOf(qint64 count, Noun noun);
QString titledCountOf(const AppLocalizations *localizations, qint64 count, Noun noun);

} // namespace L10n
