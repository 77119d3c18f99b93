#pragma once

#include "services/custody/app_state_custody.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

struct BatchItem;

// What the manager typed into the resolution of a held or rejected batch.
struct BatchResolutionForm
{
    QString batchId;
    QString grade;
    QString variety;
    QString moisture;
    QString foreignMatter;
    QString grossWeight;
    QString tareWeight;
    QString reason;
    QString evidenceText; // one reference per line
    QStringList uploadedEvidence;
};

// The rules of the batch exception resolution, apart from its dialog.
namespace BatchResolution {

// The fields as the dialog opens for `batch`.
BatchResolutionForm initialForm(const BatchItem &batch);
// A typed decimal (blanks around it allowed); NaN when it is not a finite number.
double decimal(const QString &typed);
// The request to send; none (and nothing is sent or said) when a reading or a weight is no
// number, or there is no evidence at all (typed lines first, then uploaded paths). Grade,
// variety, reason and the values of the numbers are the backend's to judge.
std::optional<BatchExceptionResolution> prepare(const BatchResolutionForm &form);
// The content type of an evidence photo by its file name: "image/" and what follows the
// name's last "." as written, the whole name when it has no ".".
QString evidenceContentType(const QString &path);
// The notice after uploads: every photo this dialog has uploaded so far.
QString uploadedText(qsizetype uploaded);
// The confirmation after a recorded resolution, by the reply's batch_status.
QString successText(const QVariantMap &reply);

} // namespace BatchResolution
