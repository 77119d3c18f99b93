#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLabel;
class QVBoxLayout;

// The facility's open traceability disputes ("/aggregator/disputes"): one card per dispute
// with "Resolve", which asks for the resolution and its basis and records it. A failed load
// shows its text with "Retry" instead of spinning for ever.
class DisputeQueueScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DisputeQueueScreen(QWidget *parent = nullptr);
    DisputeQueueScreen(AppState &state, QWidget *parent);

    void reload();
    // Opens the resolve dialog for one row.
    void resolve(const QVariantMap &row);

    enum class Phase { loading, failed, loaded };
    Phase phase() const { return m_phase; }
    const QList<QVariantMap> &rows() const { return m_rows; }

private:
    QCoro::Task<> load(int generation);
    QCoro::Task<> runResolve(QVariantMap row);
    void render();

    AppState &m_state;
    Phase m_phase = Phase::loading;
    QList<QVariantMap> m_rows;
    QString m_failure;
    int m_generation = 0;
    QVBoxLayout *m_body = nullptr;
};
