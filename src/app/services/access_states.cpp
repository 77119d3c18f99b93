/*
 * Turns the status word of an enrolment row into the state of the role asked about. The row goes
 * through statusWord, then classify sorts the word into one of seven readings. Three roles take
 * that reading by its position, while the exporter's shorter enum is mapped case by case. Nothing
 * is stored, so the result depends on the row passed in and on nothing else.
 */
#include "services/access_states.h"

namespace {

// The seven-state reading shared by the aggregator, farmer and agrovet.
enum class Word { notStarted, draft, underReview, changesRequested, rejected, verified, suspended };

Word classify(const std::optional<QVariantMap> &row)
{
    if (!row)
        return Word::notStarted;
    const QString word = AccessStates::statusWord(*row);
    if (word == QLatin1String("verified") || word == QLatin1String("active") || word == QLatin1String("approved"))
        return Word::verified;
    if (word == QLatin1String("submitted") || word == QLatin1String("pending_verification")
        || word == QLatin1String("pending") || word == QLatin1String("under_review"))
        return Word::underReview;
    if (word == QLatin1String("changes_requested") || word == QLatin1String("action_required"))
        return Word::changesRequested;
    if (word == QLatin1String("rejected") || word == QLatin1String("declined"))
        return Word::rejected;
    if (word == QLatin1String("suspended") || word == QLatin1String("expired") || word == QLatin1String("inactive"))
        return Word::suspended;
    // A row that exists without a status is a draft; notStarted is kept for having no row at all.
    if (word.isEmpty() || word == QLatin1String("draft") || word == QLatin1String("in_progress"))
        return Word::draft;
    // A word not listed above reads as suspended until it is added to one of the groups.
    return Word::suspended;
}

// Casts by position, so State must list the same seven values in the order of Word; a value
// inserted in one enum alone would shift the results.
template <typename State>
State asSeven(Word word)
{
    return static_cast<State>(static_cast<int>(word));
}

} // namespace

namespace AccessStates {

QString statusWord(const QVariantMap &row)
{
    const QVariant status = row.value(QStringLiteral("status"));
    // A JSON null counts as absent. Any other value is normalised: " Approved " becomes
    // "approved", which classify reads as verified.
    if (status.isNull() || !status.isValid())
        return {};
    return status.toString().trimmed().toLower();
}

AggregatorAccessState aggregatorFrom(const std::optional<QVariantMap> &row)
{
    return asSeven<AggregatorAccessState>(classify(row));
}

FarmerAccessState farmerFrom(const std::optional<QVariantMap> &row)
{
    return asSeven<FarmerAccessState>(classify(row));
}

AgrovetAccessState agrovetFrom(const std::optional<QVariantMap> &row)
{
    return asSeven<AgrovetAccessState>(classify(row));
}

ExporterAccessState exporterFrom(const std::optional<QVariantMap> &row)
{
    // ExporterAccessState has no changesRequested, so a cast would turn that reading, position 3,
    // into rejected. Here it joins suspended.
    switch (classify(row)) {
    case Word::notStarted:
        return ExporterAccessState::notStarted;
    case Word::draft:
        return ExporterAccessState::draft;
    case Word::underReview:
        return ExporterAccessState::underReview;
    case Word::rejected:
        return ExporterAccessState::rejected;
    case Word::verified:
        return ExporterAccessState::verified;
    case Word::changesRequested: // not a word the exporter workflow knows
    case Word::suspended:
        break;
    }
    return ExporterAccessState::suspended;
}

QString name(AggregatorAccessState state)
{
    // Indexed by the enum's value, so the names must stay in the order of the declaration.
    static const char *const names[] = {"notStarted", "draft", "underReview", "changesRequested",
                                        "rejected", "verified", "suspended"};
    return QString::fromLatin1(names[static_cast<int>(state)]);
}

QString name(ExporterAccessState state)
{
    // Six names, not seven: rejected is position 3 here and position 4 in the other enums.
    static const char *const names[] = {"notStarted", "draft", "underReview", "rejected", "verified", "suspended"};
    return QString::fromLatin1(names[static_cast<int>(state)]);
}

QString name(AgrovetAccessState state)
{
    static const char *const names[] = {"notStarted", "draft", "underReview", "changesRequested",
                                        "rejected", "verified", "suspended"};
    return QString::fromLatin1(names[static_cast<int>(state)]);
}

QString text(AgrovetAccessState state)
{
    return QStringLiteral("AgrovetAccessState.") + name(state);
}

} // namespace AccessStates
