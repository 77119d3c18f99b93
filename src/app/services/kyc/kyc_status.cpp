#include "services/kyc/kyc_status.h"

#include "services/models/farmer_profile.h"

#include <QtCore/QStringList>

namespace KycStatus {

QString canonical(const QString &word)
{
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("verified") || w == QLatin1String("approved") || w == QLatin1String("active"))
        return QString::fromLatin1(verified);
    static const QStringList pendingWords{
        QStringLiteral("pending audit"), QStringLiteral("pending"),      QStringLiteral("submitted"),
        QStringLiteral("under review"),  QStringLiteral("under_review"), QStringLiteral("pending verification"),
    };
    if (pendingWords.contains(w))
        return QString::fromLatin1(pendingAudit);
    return QString::fromLatin1(draft);
}

int rank(const QString &word)
{
    const QString c = canonical(word);
    if (c == QLatin1String(verified))
        return 3;
    if (c == QLatin1String(pendingAudit))
        return 2;
    return 0;
}

QString pickHigher(const QString &current, const QString &candidate)
{
    return rank(candidate) > rank(current) ? canonical(candidate) : canonical(current);
}

bool isRefusalWord(const QString &word)
{
    static const QStringList refusals{
        QStringLiteral("rejected"),          QStringLiteral("declined"),        QStringLiteral("suspended"),
        QStringLiteral("changes_requested"), QStringLiteral("changes requested"), QStringLiteral("action_required"),
        QStringLiteral("expired"),           QStringLiteral("inactive"),        QStringLiteral("revoked"),
    };
    return refusals.contains(word.trimmed().toLower());
}

QString resolve(const QString &sessionStatus, const KycStatusSources &sources,
                const std::optional<FarmerAccessState> &enrolment)
{
    QString local = canonical(sessionStatus);
    if (sources.existingLocal)
        local = pickHigher(local, sources.existingLocal->kycStatus.value());

    QString remote = QString::fromLatin1(draft);
    bool refused = false;
    for (const auto &word : {sources.remoteProfileStatus, sources.remoteKycStatus}) {
        if (!word || word->trimmed().isEmpty())
            continue;
        refused = refused || isRefusalWord(*word);
        remote = pickHigher(remote, *word);
    }
    if (enrolment) {
        switch (*enrolment) {
        case FarmerAccessState::verified:
            remote = pickHigher(remote, QString::fromLatin1(verified));
            break;
        case FarmerAccessState::underReview:
            remote = pickHigher(remote, QString::fromLatin1(pendingAudit));
            break;
        case FarmerAccessState::rejected:
        case FarmerAccessState::changesRequested:
        case FarmerAccessState::suspended:
            refused = true;
            break;
        default:
            break;
        }
    }

    // Without a refusal the higher of every source stands: a "Draft" or a reset in the
    // backend never lowers a status reached anywhere.
    if (!refused)
        return pickHigher(local, remote);

    // A refusal is the reviewers' answer and holds: it withdraws a verification that
    // another source still shows.
    if (refused && remote == QLatin1String(verified))
        remote = QString::fromLatin1(draft);
    // Only a local answer the backend has not seen yet can stand against its word, and
    // never as "Verified", which only the backend gives.
    QString localKept = QString::fromLatin1(draft);
    // The pending answer is the session's own; the device record only echoes an earlier one.
    if (sources.localAnswerPending)
        localKept = rank(sessionStatus) >= 2 ? QString::fromLatin1(pendingAudit) : QString::fromLatin1(draft);
    return pickHigher(remote, localKept);
}

} // namespace KycStatus
