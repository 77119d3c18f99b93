#pragma once

#include "screens/aggregator/lots/processing_handover_form.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ResponsiveModal;

// "Dispatch to Processing": hands a lot from Reception to the facility's Processing floor
// with optional notes and, when a manager covers Reception, an override reason with a
// signed handover note (a typed reference, or a file picked and uploaded on each attempt
// that has none). Closes with true on success.
class SendToProcessingDialog : public ProcessingHandoverForm
{
    Q_OBJECT
public:
    SendToProcessingDialog(AppState &state, const QVariantMap &lot, ResponsiveModal *modal);
    QCoro::Task<> submit() override;

private:
    void setSubmitting(bool submitting);

    AppState &m_state;
    QVariantMap m_lot;
};
