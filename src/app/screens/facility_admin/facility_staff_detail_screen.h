#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QVBoxLayout;

// One member of the facility's staff, opened from the roster: who the member is, the
// department duties held and the recorded competencies, with "Add competency" (the
// "Record competency" form, whose evidence is picked through the FilePicker).
class FacilityStaffDetailScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FacilityStaffDetailScreen(QVariantMap member, QWidget *parent = nullptr);
    FacilityStaffDetailScreen(AppState &state, QVariantMap member, QWidget *parent);

    // Starts the competency and duty loads anew for the member's phone.
    void reload();
    void addCompetency();

    bool loadsSettled() const { return m_duties.has_value() && m_competencies.has_value(); }

Q_SIGNALS:
    void loadSettled();
    // A competency record ended (recorded or refused).
    void competencyFinished(bool recorded);

private:
    QCoro::Task<> loadDuties(int generation);
    QCoro::Task<> loadCompetencies(int generation);
    QCoro::Task<> runAddCompetency();
    void renderDuties();
    void renderCompetencies();
    QString memberPhone() const;

    AppState &m_state;
    const QVariantMap m_member;
    int m_generation = 0;
    std::optional<QList<QVariantMap>> m_duties;       // none while loading
    std::optional<QList<QVariantMap>> m_competencies; // none while loading
    QString m_competenciesFailure;                     // why the last read failed; empty once it answered
    QWidget *m_content = nullptr;
    QVBoxLayout *m_dutiesBox = nullptr;
    QVBoxLayout *m_competenciesBox = nullptr;
};
