#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include "screens/facility_admin/staff_rows_page.h"

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLabel;
class QVBoxLayout;

// The facility's open traceability disputes ("/aggregator/disputes"): one card per dispute
// with "Resolve", which asks for the resolution and its basis and records it. A failed load
// shows its text with "Retry" instead of spinning for ever.
class DisputeQueueScreen : public StaffRowsPage
{
    Q_OBJECT
public:
    explicit DisputeQueueScreen(QWidget *parent = nullptr);
    DisputeQueueScreen(AppState &state, QWidget *parent);

    // Opens the resolve dialog for one row.
    void resolve(const QVariantMap &row);

protected:
    QCoro::Task<QList<QVariantMap>> fetchRows() override;
    void render() override;

private:
    QCoro::Task<> runResolve(QVariantMap row);
};
