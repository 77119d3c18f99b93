/*
 * Turns the text of a batch resolution form into a request the backend can take, and supplies the
 * wording shown around it. A form starts from the batch's own values, is edited as plain text, and
 * is converted only when prepare runs. An unreadable number travels as NaN from decimal to
 * prepare, which then yields no request. The functions keep no state, so they can be called in any
 * order.
 */
#include "services/custody/batch_resolution.h"

#include "services/custody/custody_events.h"
#include "services/dispatch/dispatch_evidence.h"
#include "services/farmer/batch_item.h"
#include "utils/number_text.h"

#include <QtCore/QFileInfo>

#include <cmath>

namespace BatchResolution {

BatchResolutionForm initialForm(const BatchItem &batch)
{
    BatchResolutionForm form;
    form.batchId = batch.batchId;
    form.grade = batch.grade;
    form.variety = batch.variety;
    form.moisture = CustodyText::shortestDecimal(batch.moisture);
    // Zero is written as text so that an untouched field still converts to a number in prepare;
    // reason and evidence start empty.
    form.foreignMatter = QStringLiteral("0");
    form.grossWeight = CustodyText::shortestDecimal(batch.weight);
    form.tareWeight = QStringLiteral("0");
    return form;
}

double decimal(const QString &typed)
{
    // NaN never compares equal, even to itself, so callers must test the result with std::isnan.
    return NumberText::finiteReal(typed).value_or(std::nan("")); // C form: "12,5" is not a number
}

std::optional<BatchExceptionResolution> prepare(const BatchResolutionForm &form)
{
    BatchExceptionResolution r;
    r.batchId = form.batchId.trimmed();
    r.grade = form.grade.trimmed();
    r.variety = form.variety.trimmed();
    r.resolutionReason = form.reason.trimmed();
    r.moisturePercent = decimal(form.moisture);
    r.foreignMatterPercent = decimal(form.foreignMatter);
    r.grossWeightKg = decimal(form.grossWeight);
    r.tareWeightKg = decimal(form.tareWeight);
    // Only what is no number is stopped here; the backend judges the values themselves.
    if (std::isnan(r.moisturePercent) || std::isnan(r.foreignMatterPercent) || std::isnan(r.grossWeightKg)
        || std::isnan(r.tareWeightKg))
        return std::nullopt;
    r.evidence = DispatchEvidence::evidenceList(form.evidenceText, form.uploadedEvidence);
    // Evidence is checked after merging, so either typed references or uploaded paths are enough
    // alone.
    if (r.evidence.isEmpty())
        return std::nullopt;
    return r;
}

QString evidenceContentType(const QString &path)
{
    // The folder is removed first so that a dot in its name is not taken for the extension:
    // "/a.b/scan" gives "image/scan" and "x.y.PNG" gives "image/PNG".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("image/") + (dot < 0 ? name : name.mid(dot + 1));
}

QString uploadedText(qsizetype uploaded)
{
    return QString::number(uploaded) + QStringLiteral(" evidence file(s) uploaded.");
}

QString successText(const QVariantMap &reply)
{
    // The match is exact and case-sensitive; a missing or different status gets the second
    // message.
    return reply.value(QStringLiteral("batch_status")).toString() == QLatin1String("allocated")
               ? QStringLiteral("Lotting details completed and the batch was assigned automatically.")
               : QStringLiteral("Batch resolution recorded; it can now be received.");
}

} // namespace BatchResolution
