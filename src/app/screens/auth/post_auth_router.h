#pragma once

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;

// The waiting page behind "/post_auth_router": once its first frame is drawn it gathers
// what the decision needs and replaces itself with the one next route.
class PostAuthRouter : public QWidget
{
    Q_OBJECT
public:
    explicit PostAuthRouter(AppState &state, QWidget *parent = nullptr);

    // The route it replaced itself with ("" while it waits).
    QString chosenRoute() const { return m_route; }

Q_SIGNALS:
    void routed(const QString &route);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> evaluateAndRoute();

    AppState &m_state;
    bool m_started = false;
    QString m_route;
    std::optional<QCoro::Task<>> m_task;
};
