#pragma once

#include "services/custody/app_state_custody.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <variant>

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

inline const QString kNoEvidence = QStringLiteral("Add at least one evidence reference or upload an evidence photo.");

// The fields as the dialog opens for `batch`.
BatchResolutionForm initialForm(const BatchItem &batch);
// A typed decimal (blanks around it allowed); NaN when it is not a finite number.
double decimal(const QString &typed);
// The request to send, or the first problem as a sentence for the manager: the numbers are
// checked as an accepted intake with its quality readings required (gross above 0, tare 0
// or more and below gross, moisture and foreign matter from 0 to 100), then the evidence
// (typed lines first, then uploaded paths) must hold at least one reference.
std::variant<BatchExceptionResolution, QString> prepare(const BatchResolutionForm &form);
// The confirmation after a recorded resolution, by the reply's batch_status.
QString successText(const QVariantMap &reply);

} // namespace BatchResolution
