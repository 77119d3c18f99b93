#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class AppState;
class Timer;

// The search behind the destination field and its picker sheet: every change of the
// typed text restarts one timer (from the timer factory); when it fires, the backend is
// searched with the text of that moment. Only the newest search applies its answer, so a
// slow earlier search never replaces newer results. A failure empties the results and
// keeps its text for the view.
class DestinationSearchRunner : public QObject
{
    Q_OBJECT
public:
    DestinationSearchRunner(AppState &state, int limit, std::chrono::milliseconds debounce, QObject *parent = nullptr);
    ~DestinationSearchRunner() override;

    // Applied to every answer: the excluded facility and the allowed types.
    void setFilter(std::optional<QString> excludedFacilityId, QStringList allowedFacilityTypes);

    // The text changed: (re)starts the timer.
    void scheduleSearch(const QString &text);
    // Searches now (the first empty search when the control is first shown).
    void searchNow(const QString &text);

    const QList<DispatchDestinationRecord> &results() const { return m_results; }
    bool isLoading() const { return m_loading; }
    // The last failure in words a person reads (UserErrorText::loadMessage); none after a success.
    const std::optional<QString> &errorText() const { return m_error; }
    bool hasPendingSearch() const;
    int limit() const { return m_limit; }

Q_SIGNALS:
    // A search started (loading on).
    void searchStarted();
    // The newest search ended: results, loading and error are up to date.
    void searchFinished();

private:
    QCoro::Task<> run(QString text, quint64 serial);

    AppState &m_state;
    int m_limit;
    std::chrono::milliseconds m_debounce;
    std::unique_ptr<Timer> m_timer;
    QString m_pendingText;
    quint64 m_serial = 0;
    std::optional<QString> m_excluded;
    QStringList m_allowedTypes;
    QList<DispatchDestinationRecord> m_results;
    bool m_loading = false;
    std::optional<QString> m_error;
};
