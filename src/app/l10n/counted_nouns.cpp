/*
 * Writes a count together with its noun, or the noun alone, in English or Swahili. A noun's
 * enumerator value is the index of its row in a constant table; the count picks the singular or
 * plural pattern of that row, and the callers then fill in the number or take its placeholder out.
 * Title case is applied last, to the finished text. The overloads without localisations use those
 * of the active language.
 */
#include "l10n/counted_nouns.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"

#include <cstddef>
#include <iterator>

namespace L10n {

namespace {

// One table row. The four texts are UTF-8 literals, each holding "{n}" once.
struct NounForms
{
    // Read only by the compile-time check below; lookups go by the row's position.
    Noun noun;
    const char *englishOne;
    const char *englishOther;
    const char *swahiliOne;
    const char *swahiliOther;
};

// "{n}" stands for the count; each language places it where it belongs.
constexpr NounForms kNouns[] = {
    {Noun::bag, "{n} bag", "{n} bags", "mfuko {n}", "mifuko {n}"},
    {Noun::batch, "{n} batch", "{n} batches", "kundi {n}", "makundi {n}"},
    {Noun::lot, "{n} lot", "{n} lots", "loti {n}", "loti {n}"},
    {Noun::order, "{n} order", "{n} orders", "oda {n}", "oda {n}"},
    {Noun::item, "{n} item", "{n} items", "kipengele {n}", "vipengele {n}"},
    {Noun::record, "{n} record", "{n} records", "rekodi {n}", "rekodi {n}"},
    {Noun::gap, "{n} gap", "{n} gaps", "pengo {n}", "mapengo {n}"},
    {Noun::plot, "{n} plot", "{n} plots", "shamba {n}", "mashamba {n}"},
    {Noun::photo, "{n} photo", "{n} photos", "picha {n}", "picha {n}"},
    {Noun::evidenceFile, "{n} evidence file", "{n} evidence files", "faili ya ushahidi {n}", "faili za ushahidi {n}"},
    {Noun::device, "{n} device", "{n} devices", "kifaa {n}", "vifaa {n}"},
    {Noun::truck, "{n} truck", "{n} trucks", "lori {n}", "malori {n}"},
    {Noun::unit, "{n} unit", "{n} units", "kipande {n}", "vipande {n}"},
    {Noun::day, "{n} day", "{n} days", "siku {n}", "siku {n}"},
    {Noun::line, "{n} line", "{n} lines", "mstari {n}", "mistari {n}"},
    {Noun::event, "{n} event", "{n} events", "tukio {n}", "matukio {n}"},
    {Noun::delivery, "{n} delivery", "{n} deliveries", "uwasilishaji {n}", "uwasilishaji {n}"},
    {Noun::partnerStore, "{n} partner store", "{n} partner stores", "duka mshirika {n}", "maduka washirika {n}"},
    {Noun::memberLimitRow, "{n} member limit row", "{n} member limit rows", "safu ya kikomo {n}", "safu za kikomo {n}"},
    {Noun::gradeLine, "{n} grade line", "{n} grade lines", "mstari wa daraja {n}", "mistari ya daraja {n}"},
    {Noun::pendingEvent, "{n} pending event", "{n} pending events", "tukio linalosubiri {n}", "matukio yanayosubiri {n}"},
    {Noun::invitation, "{n} invitation", "{n} invitations", "mwaliko {n}", "mialiko {n}"},
};

// The rows stand in the order of the enumeration, one per noun.
constexpr bool rowsFollowTheNouns()
{
    // Catches rows that are swapped, or left out in the middle, since every later row would then
    // sit one place off.
    for (std::size_t i = 0; i < std::size(kNouns); ++i) {
        if (kNouns[i].noun != Noun(i))
            return false;
    }
    // Catches rows missing at the end: invitation has the value 21, so 22 rows are expected. This
    // line has to name the last enumerator, so a noun added after invitation must replace it here.
    return std::size(kNouns) == std::size_t(Noun::invitation) + 1;
}
static_assert(rowsFollowTheNouns(), "one row per Noun, in its order");

// Picks the text with "{n}" still in it. Null localisations give English, and a count of 0 or -1
// takes the plural form.
QString pattern(const AppLocalizations *localizations, Noun noun, qint64 count)
{
    // There is no range check; the index holds because the static_assert ties the rows to the
    // enumeration.
    const NounForms &forms = kNouns[std::size_t(noun)];
    const bool one = count == 1;
    const bool swahili = localizations && localizations->isSwahili();
    const char *text = swahili ? (one ? forms.swahiliOne : forms.swahiliOther) : (one ? forms.englishOne : forms.englishOther);
    return QString::fromUtf8(text);
}

} // namespace

QString countOf(const AppLocalizations *localizations, qint64 count, Noun noun)
{
    // The number is written in plain digits without grouping: 1200 bags gives "1200 bags".
    return pattern(localizations, noun, count).replace(QStringLiteral("{n}"), QString::number(count));
}

QString nounFor(const AppLocalizations *localizations, Noun noun, qint64 count)
{
    // Taking out "{n}" leaves a blank before the English noun and after the Swahili one;
    // simplified removes either.
    return pattern(localizations, noun, count).remove(QStringLiteral("{n}")).simplified();
}

QString countOf(qint64 count, Noun noun)
{
    return countOf(current(), count, noun);
}

QString titledCountOf(const AppLocalizations *localizations, qint64 count, Noun noun)
{
    QString text = countOf(localizations, count, noun);
    // Only whitespace starts a new word. In "3 evidence files" the digit clears the flag and each
    // blank sets it again, giving "3 Evidence Files".
    bool wordStart = true;
    for (QChar &c : text) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = c.isSpace();
    }
    return text;
}

QString titledCountOf(qint64 count, Noun noun)
{
    return titledCountOf(current(), count, noun);
}

QString nounFor(Noun noun, qint64 count)
{
    return nounFor(current(), noun, count);
}

} // namespace L10n
