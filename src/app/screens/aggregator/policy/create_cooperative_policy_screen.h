#pragma once

#include "services/finance/policy_draft_figures.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QListWidget;
class SlidingStackedWidget;
namespace Kit {
class BusyButton;
}

// The four-step page in which a finance user drafts a new season credit policy: season
// and settlement schedule; credit and guarantee limits; approvals, the deduction
// waterfall (reordered by dragging) and payment defaults; a review. "Create draft" sends
// one create_cooperative_season_policy_draft and closes the page with true; "Cancel" on
// the first step leaves without a result. Figures that cannot be read stop the creation
// with a message naming the field and nothing is sent.
class CreateCooperativePolicyScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CreateCooperativePolicyScreen(QWidget *parent = nullptr);

    int currentStep() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    const QStringList &waterfallOrder() const { return m_waterfall; }

    void nextStep();
    void previousStep();
    // Keeps the default assigned limit on the ceiling while the switch is on.
    void onMaxCreditChanged(const QString &text);
    // Moves the waterfall entry at `from` to `to` as a reorder list reports it (`to`
    // counted before the removal).
    void moveWaterfallStep(int from, int to);

private:
    QWidget *buildSeasonStep();
    QWidget *buildLimitsStep();
    QWidget *buildApprovalsStep();
    QWidget *buildReviewStep();
    QWidget *stepPanel(const QString &title, const QString &subtitle, QWidget *body, const QString &objectName);
    void showStep(int step);
    void refreshReview();
    void refreshWaterfallList();
    void setSubmitting(bool submitting);
    void markRefusedField(PolicyDraftField field);
    QCoro::Task<> createDraft();

    int m_step = 0;
    bool m_submitting = false;
    QStringList m_waterfall;
    QList<QFrame *> m_segments;
    SlidingStackedWidget *m_pages = nullptr;
    QLineEdit *m_season = nullptr;
    QComboBox *m_schedule = nullptr;
    QLineEdit *m_cap = nullptr;
    QLineEdit *m_ceiling = nullptr;
    QLineEdit *m_base = nullptr;
    QWidget *m_baseBox = nullptr;
    QAbstractButton *m_matchesCeiling = nullptr;
    QLineEdit *m_guarantee = nullptr;
    QListWidget *m_waterfallList = nullptr;
    QComboBox *m_mode = nullptr;
    QLineEdit *m_threshold = nullptr;
    QWidget *m_thresholdBox = nullptr;
    QComboBox *m_method = nullptr;
    QComboBox *m_channel = nullptr;
    QLineEdit *m_cash = nullptr;
    QLineEdit *m_sla = nullptr;
    QVBoxLayout *m_reviewRows = nullptr;
    QPushButton *m_back = nullptr;
    Kit::BusyButton *m_next = nullptr;
};
