/*
 * Turns typed text into backend searches and publishes the filtered answer through two signals.
 * scheduleSearch stores the text and restarts the timer; its timeout calls searchNow, which
 * numbers the search and hands it to the coroutine run. Results, loading flag and error are
 * written before searchFinished is emitted, so a slot reads their final state.
 */
#include "services/dispatch/destination_search_runner.h"

#include "l10n/user_error_text.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_destination_rules.h"
#include "utils/awaited.h"

#include <QtCore/QPointer>

DestinationSearchRunner::DestinationSearchRunner(AppState &state, int limit, std::chrono::milliseconds debounce,
                                                 QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_limit(limit)
    , m_debounce(debounce)
    , m_timer(TimerFactory::current().createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, [this] { searchNow(m_pendingText); });
}

DestinationSearchRunner::~DestinationSearchRunner()
{
    m_timer->stop();
}

void DestinationSearchRunner::setFilter(std::optional<QString> excludedFacilityId, QStringList allowedFacilityTypes)
{
    // Results already held are not filtered again; the new filter takes effect with the next
    // answer.
    m_excluded = std::move(excludedFacilityId);
    m_allowedTypes = std::move(allowedFacilityTypes);
}

void DestinationSearchRunner::scheduleSearch(const QString &text)
{
    m_pendingText = text;
    m_timer->stop();
    m_timer->start(m_debounce);
}

bool DestinationSearchRunner::hasPendingSearch() const
{
    return m_timer->isActive();
}

void DestinationSearchRunner::searchNow(const QString &text)
{
    // A direct call also cancels a pending debounce, so an older scheduled text cannot start a
    // search after this one.
    m_timer->stop();
    m_loading = true;
    m_error.reset();
    // With search 4 still running, another call makes m_serial 5, and run drops the answer of 4
    // when it arrives.
    const quint64 serial = ++m_serial;
    Q_EMIT searchStarted();
    run(text, serial);
}

QCoro::Task<> DestinationSearchRunner::run(QString text, quint64 serial)
{
    // The object can be destroyed while the coroutine waits, so after the co_await no member may
    // be touched before this pointer is checked.
    QPointer<DestinationSearchRunner> self(this);
    AppState &state = m_state;
    const int limit = m_limit;
    QList<DispatchDestinationRecord> rows;
    const std::exception_ptr failure = co_await Awaited::failureOf(state.searchDispatchDestinations(limit, text), rows);
    // The control is gone, or a newer search was started: this answer is stale.
    if (!self || serial != m_serial)
        co_return;
    m_loading = false;
    if (failure) {
        // What the person reads of a failed search: the classification's words (the backend's
        // own sentence where it wrote one), never an exception's text with its codes.
        m_error = UserErrorText::loadMessage(failure, QStringLiteral("DestinationSearch"));
        m_results.clear();
    } else {
        m_results = DispatchDestinationRules::filterRows(rows, m_excluded, m_allowedTypes);
    }
    Q_EMIT searchFinished();
}
