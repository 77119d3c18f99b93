/*
 * Prepares the inputs of a destination receipt and reads its reply. The functions are independent
 * of each other and keep no state; the dispatch and the reply are read through DispatchFields.
 */
#include "services/dispatch/dispatch_evidence.h"

#include "services/dispatch/dispatch_records.h"
#include "utils/number_text.h"

#include <QtCore/QFileInfo>

#include <cmath>

namespace DispatchEvidence {

std::optional<double> receivedWeight(const QString &typed)
{
    const std::optional<double> value = NumberText::finiteReal(typed); // C form: "12,5" is not a number
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

QStringList evidenceList(const QString &typedReferences, const QStringList &uploadedPaths)
{
    QStringList out;
    for (const QString &line : typedReferences.split(QLatin1Char('\n'))) {
        const QString reference = line.trimmed();
        if (!reference.isEmpty())
            out.append(reference);
    }
    // Photo paths are added unchanged and duplicates are kept, so the list can be longer than the
    // number of distinct references.
    out.append(uploadedPaths);
    return out;
}

QString photoContentType(const QString &path)
{
    // Taking the file name first keeps a dot in a folder from counting: "a.b/photo" gives
    // "image/photo", and "a/photo.jpg" gives "image/jpg".
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("image/") + (dot < 0 ? name : name.mid(dot + 1));
}

bool isDisputed(const QVariantMap &reply)
{
    return DispatchFields::text(reply, QStringLiteral("status")) == DispatchStatus::disputed;
}

QString initialWeightText(const QVariantMap &dispatch)
{
    return DispatchFields::text(dispatch, QStringLiteral("total_weight_kg"));
}

} // namespace DispatchEvidence
