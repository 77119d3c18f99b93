/*
 * Sets up theme, language and routes, then opens the start route in a navigator that fills the
 * widget. Afterwards it reacts to two signals: AppState::changed, which matters only when the
 * locale differs, and the update notifier's stateChanged, which may open a dialog.
 */
#include "screens/shell/kavendu_app.h"

#include "navigation/navigator.h"
#include "navigation/route_table.h"
#include "screens/more/app_update_dialog.h"
#include "services/app_state.h"
#include "services/update/app_update_notifier.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>

KavenduApp::KavenduApp(QWidget *parent, AppUpdateNotifier *updates)
    : QWidget(parent)
    , m_navigator(new Navigator(this))
    , m_updates(updates ? updates : &appUpdateStateProvider())
{
    setObjectName(QStringLiteral("kavenduApp"));
    AppTheme::applyLightTheme();

    auto *layout = Kit::column(this, {0, 0, 0, 0});
    layout->addWidget(m_navigator);

    AppState &state = AppState::instance();
    m_locale = state.currentLocale();
    // The locale is set before the first route is pushed, so the first page is already built with
    // it.
    QLocale::setDefault(QLocale(m_locale));

    RouteTable::registerAll(*m_navigator);
    m_navigator->pushNamed(QStringLiteral("/"));

    connect(&state, &AppState::changed, this, &KavenduApp::onStateChanged);
    connect(m_updates, &AppUpdateNotifier::stateChanged, this, &KavenduApp::onUpdateStateChanged);
    onUpdateStateChanged(); // a result that arrived before the root existed
}

void KavenduApp::onStateChanged()
{
    const QString locale = AppState::instance().currentLocale();
    if (locale == m_locale)
        return;
    // Stored before the rebuild, so that a change reported by a page being built finds the same
    // locale and returns above.
    m_locale = locale;
    QLocale::setDefault(QLocale(locale));
    m_navigator->rebuildAll();
    Q_EMIT localeRebuilt(locale);
}

void KavenduApp::onUpdateStateChanged()
{
    const std::optional<UpdateCheckResult> &result = m_updates->result();
    if (m_updates->phase() != AppUpdateNotifier::Phase::data || !result
        || result->status != UpdateCheckStatus::criticalUpdateRequired)
        return;
    // Every critical result delivered opens its dialog, after the current frame, over the
    // page the navigator shows then.
    ++m_openUpdateDialogs;
    // The result is copied, as the notifier may hold another one when the timer fires. The counter
    // rises before the dialog shows and falls when its task ends; with two open, closing one
    // leaves 1.
    QTimer::singleShot(0, this, [this, critical = *result] {
        QWidget *page = m_navigator->currentWidget();
        QCoro::Task<> shown = AppUpdateDialog::show(page ? page : m_navigator, critical, m_updates->service());
        QPointer<KavenduApp> self(this);
        QCoro::connect(std::move(shown), this, [self] {
            if (self)
                --self->m_openUpdateDialogs;
        });
    });
}
