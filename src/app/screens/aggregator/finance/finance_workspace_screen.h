#pragma once

#include "services/finance/finance_hub_rules.h"
#include "services/finance/finance_hub_summary.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class QVBoxLayout;

// The cooperative finance officer's landing screen ("/aggregator/finance" and the
// workstation's finance view): it loads one FinanceHubSummary and shows it in the
// FinanceHubView, or a progress indicator while loading, or the finance error view with
// a retry. Every page or route the hub opens reloads the whole summary when it closes,
// as long as the workspace is still there.
class FinanceWorkspaceScreen : public QWidget
{
    Q_OBJECT
public:
    enum class LoadState { loading, failed, loaded };

    // `state` is the AppState the loads read (the process's instance when none).
    explicit FinanceWorkspaceScreen(QWidget *parent = nullptr, AppState *state = nullptr);
    ~FinanceWorkspaceScreen() override;

    LoadState loadState() const { return m_loadState; }
    const std::optional<FinanceHubSummary> &summary() const { return m_summary; }
    // How many loads were started (the first and every refresh).
    quint64 loadCount() const { return m_generation; }

    // Replaces the summary by a new load; returns at once.
    void refresh();
    // Runs one of the hub's actions.
    void runAction(FinanceHubRules::Action action);

    // The page class each hub action opens, and the route it is opened under.
    static QString pageClassOf(FinanceHubRules::Action action);
    static QString routeOf(FinanceHubRules::Action action);

private:
    QCoro::Task<> reload();
    void render();
    // Pushes the page of `pageClass` (the unavailable page when the registry has none) and
    // refreshes once it has closed.
    void open(const QString &route, const QString &pageClass, const QVariantMap &values);

    AppState *m_state = nullptr;
    quint64 m_listener = 0;
    LoadState m_loadState = LoadState::loading;
    quint64 m_generation = 0;
    std::optional<FinanceHubSummary> m_summary;
    std::exception_ptr m_failure;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
};
