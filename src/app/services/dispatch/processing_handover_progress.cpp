/*
 * Works out which lots still have to go by taking the recorded ids away from the given rows,
 * afresh on each call. The caller reports each answered lot through recordIssued; the pending
 * list, the refusal and the messages all rest on that record, so a lot left unreported would be
 * offered again.
 */
#include "services/dispatch/processing_handover_progress.h"
#include "l10n/counted_nouns.h"

ProcessingHandoverProgress::ProcessingHandoverProgress(QList<QVariantMap> lots)
    : m_lots(std::move(lots))
{
}

QStringList ProcessingHandoverProgress::pending() const
{
    QStringList ids;
    for (const QVariantMap &lot : m_lots) {
        const QVariant value = lot.value(QStringLiteral("aggregate_lot_id"));
        const QString id = value.isNull() ? QString() : value.toString();
        // The last test drops a lot given twice, which would otherwise be issued twice in one run.
        if (!id.isEmpty() && !m_issued.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

std::optional<QString> ProcessingHandoverProgress::emptyRefusal() const
{
    if (!pending().isEmpty() || anyIssued())
        return std::nullopt;
    return QStringLiteral("None of the selected lots can be sent: refresh the lot list and select them again.");
}

void ProcessingHandoverProgress::recordIssued(const QString &lotId, const QString &status)
{
    // A repeated answer is ignored, so the two counters together equal the number of distinct ids
    // recorded.
    if (m_issued.contains(lotId))
        return;
    m_issued.insert(lotId);
    // Any other status, an empty one included, counts as sent to Processing.
    if (status == QLatin1String("parchment_ready_for_dispatch"))
        ++m_ready;
    else
        ++m_sent;
}

QString ProcessingHandoverProgress::successMessage() const
{
    const int r = m_ready;
    const int s = m_sent;
    if (r == 1 && s == 0)
        return QStringLiteral("This facility does not hull dry parchment. The lot is ready for mill dispatch.");
    if (r >= 2 && s == 0)
        return QStringLiteral("%1 dry parchment lots are ready for mill dispatch.").arg(r);
    if (r == 0 && s == 1)
        return QStringLiteral("Lot sent to Processing for acceptance.");
    if (r == 0)
        return QStringLiteral("%1 lots sent to Processing for acceptance.").arg(s);
    return QStringLiteral("%1 lot(s) sent to processing. %2 dry parchment lot(s) are ready for mill dispatch.").arg(s).arg(r);
}

QString ProcessingHandoverProgress::partialNote() const
{
    const int went = m_ready + m_sent;
    if (went == 0)
        return {};
    // With 2 lots gone and 3 pending this reads "2 of 5 lots".
    return QStringLiteral("%1 of %2 lots already went to Processing; a retry sends only the rest.")
        .arg(went)
        .arg(went + pending().size());
}
