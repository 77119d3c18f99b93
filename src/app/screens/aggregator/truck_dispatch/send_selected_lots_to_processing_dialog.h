#pragma once

#include "screens/aggregator/lots/processing_handover_form.h"
#include "services/dispatch/processing_handover_progress.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class ResponsiveModal;

// Hands the aggregate lots selected on the cooperative dispatch screen from Reception to
// the facility's own Processing, one backend call per lot, strictly one after another.
// A manager covering Reception gives an override reason and a signed hand-over note
// (a typed reference, or a file picked and uploaded once: a retry reuses the stored
// path). Lots already issued are remembered: the banner says how many went before a
// refusal, a retry issues only the rest, and lotsIssued tells the screen behind to
// reload after any lot went. Closes with true once every lot went.
class SendSelectedLotsToProcessingDialog : public ProcessingHandoverForm
{
    Q_OBJECT
public:
    SendSelectedLotsToProcessingDialog(AppState &state, QList<QVariantMap> lots, ResponsiveModal *modal);

    QCoro::Task<> submit() override;
    const ProcessingHandoverProgress &progress() const { return m_progress; }

    // "Dispatch to Processing" for one lot, else "Dispatch N Lots to Processing".
    static QString title(int lotCount);
    // The first three lot codes ("Lot" for one without), then " +N more".
    static QString summaryCodes(const QList<QVariantMap> &lots);
    // "<kg> kg (<bags> bags) · Reception → Processing".
    static QString summaryTotals(const QList<QVariantMap> &lots);

    // Opens the dialog over `context` and waits: true when every lot went. `onIssued`
    // runs after each attempt in which at least one lot went.
    static QCoro::Task<bool> show(QWidget *context, AppState &state, QList<QVariantMap> lots,
                                  std::function<void()> onIssued = {});

Q_SIGNALS:
    // Some lots went in the attempt that just ended (the cargo list is stale).
    void lotsIssued();

private:
    void setSubmitting(bool submitting);

    AppState &m_state;
    QList<QVariantMap> m_lots;
    ProcessingHandoverProgress m_progress;
    std::optional<QString> m_uploadedNotePath;
};
