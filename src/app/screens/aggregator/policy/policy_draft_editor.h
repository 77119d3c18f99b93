#pragma once

#include "services/finance/cooperative_policy_helpers.h"
#include "services/finance/cooperative_policy_service.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

// The form of "Edit policy draft": every setting of a draft at once, taken from the
// policy row when it opens. submit() reads the figures (a field that does not read as a
// number gives its default) and refuses nothing; the default assigned limit is held at
// most at the ceiling.
class PolicyDraftEditorForm : public QWidget
{
    Q_OBJECT
public:
    explicit PolicyDraftEditorForm(const SeasonPolicyRecord &policy, QWidget *parent = nullptr);

    std::optional<CooperativePolicyDraft> submit();
    const QStringList &waterfallOrder() const { return m_waterfall; }
    // Puts `step` at `position` (counted from 0) of the working order.
    void chooseWaterfallStep(int position, const QString &step);

Q_SIGNALS:
    void cancelled();
    void saved();

private:
    void renderWaterfall();

    QStringList m_waterfall;
    QComboBox *m_schedule = nullptr;
    QLineEdit *m_cap = nullptr;
    QLineEdit *m_ceiling = nullptr;
    QLineEdit *m_base = nullptr;
    QComboBox *m_method = nullptr;
    QLineEdit *m_guarantee = nullptr;
    QComboBox *m_mode = nullptr;
    QLineEdit *m_threshold = nullptr;
    QWidget *m_thresholdBox = nullptr;
    QVBoxLayout *m_waterfallRows = nullptr;
    QComboBox *m_channel = nullptr;
    QLineEdit *m_cash = nullptr;
    QLineEdit *m_sla = nullptr;
    class QScrollArea *m_scroller = nullptr;
};

struct PolicyDraftFigures;
struct PolicyDraftTexts;

// The figure fields of a policy form.
struct PolicyDraftEdits {
    const QLineEdit *deductionCap = nullptr;
    const QLineEdit *ceiling = nullptr;
    const QLineEdit *base = nullptr;
    const QLineEdit *guarantee = nullptr;
    const QLineEdit *financeThreshold = nullptr;
    const QLineEdit *offlineCashLimit = nullptr;
    const QLineEdit *disputeSlaHours = nullptr;
};
// What the figure fields hold, as typed (the switch and the kind of draft left as they are
// by default).
PolicyDraftTexts policyDraftTexts(const PolicyDraftEdits &edits);

// The four choices of a policy form, by the code each has selected.
struct PolicyDraftChoices {
    const QComboBox *schedule = nullptr;
    const QComboBox *approvalMode = nullptr;
    const QComboBox *limitMethod = nullptr;
    const QComboBox *paymentChannel = nullptr;
};
// The draft a policy form's figures, choices and waterfall make (the season left empty).
CooperativePolicyDraft policyDraftOf(const PolicyDraftFigures &figures, const PolicyDraftChoices &choices,
                                     const QStringList &waterfall);

// Opens the editor over `context` and gives the settings to save, or none when it was
// cancelled or dismissed.
QCoro::Task<std::optional<CooperativePolicyDraft>> showPolicyDraftEditor(QWidget *context, SeasonPolicyRecord policy);
