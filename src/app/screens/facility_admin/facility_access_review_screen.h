#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
namespace Kit {
class BusyButton;
}

// The periodic staff access review ("/aggregator/facility-access-review"): the staffing
// readiness, the active members, finding tags written into the notes, and "Confirm &
// Complete Review", which records the notes and closes the page with true.
class FacilityAccessReviewScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FacilityAccessReviewScreen(QWidget *parent = nullptr);
    FacilityAccessReviewScreen(AppState &state, QWidget *parent);

    void reload();
    void toggleQuickTag(const QString &tag);
    void submitAccessReview();

    const QStringList &selectedTags() const { return m_selectedTags; }
    bool isSubmitting() const { return m_submitting; }
    bool staffLoaded() const { return m_staff.has_value() || !m_staffFailure.isEmpty(); }
    bool readinessLoaded() const { return m_readiness.has_value() || !m_readinessFailure.isEmpty(); }

private:
    QCoro::Task<> loadStaff(int generation);
    QCoro::Task<> loadReadiness(int generation);
    QCoro::Task<> runSubmit(QString notes);
    void renderReadiness();
    void renderMembers();
    void renderTags();
    void setError(const std::optional<QString> &text);

    AppState &m_state;
    int m_generation = 0;
    // None while reading; the failure says why a read could not answer.
    std::optional<QList<QVariantMap>> m_staff;
    QString m_staffFailure;
    std::optional<QVariantMap> m_readiness;
    QString m_readinessFailure;
    QStringList m_selectedTags;
    bool m_submitting = false;
    QFrame *m_errorBanner = nullptr;
    QLabel *m_errorText = nullptr;
    QVBoxLayout *m_readinessBox = nullptr;
    QVBoxLayout *m_membersBox = nullptr;
    QVBoxLayout *m_tagsBox = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    Kit::BusyButton *m_confirm = nullptr;
};
