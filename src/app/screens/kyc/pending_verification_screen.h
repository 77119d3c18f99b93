#pragma once

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QVBoxLayout;

// What an applicant for a business role sees while the compliance officers review the
// application: under review or sent back for revision, the officer's note, a four-stage
// checklist, a status check and the way to role switching.
class PendingVerificationScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PendingVerificationScreen(AppState &state, QWidget *parent = nullptr);
    ~PendingVerificationScreen() override;

    // "Agrovet Store", "Aggregator Facility" or "Commercial Account".
    static QString roleLabel(const AppState &state);

    // Where the current role's application stands. The status word is read without regard
    // to case or blanks; a row still in draft is an application not submitted, and no row at
    // all counts as under review.
    enum class Look { underReview, needsRevision, notSubmitted };
    static Look look(const AppState &state);
    static bool isRejected(const AppState &state) { return look(state) == Look::needsRevision; }

    QCoro::Task<> checkVerificationStatus();

    // One checklist line (marker, title, description, connector unless last).
    static QWidget *buildTimelineItem(const QString &title, const QString &description, bool completed,
                                      bool isCurrent = false, bool isLast = false, QWidget *parent = nullptr);

private:
    void render();
    void switchRole();

    AppState &m_state;
    quint64 m_listener = 0;
    class QLabel *m_title = nullptr;
    QVBoxLayout *m_body = nullptr;
};
