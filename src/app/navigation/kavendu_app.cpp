/*
 * Sets up theme, language and routes before the first page is built, then compares the locale at
 * each change of AppState and rebuilds the page stack when it differs.
 */
#include "navigation/kavendu_app.h"

#include "navigation/navigator.h"
#include "navigation/route_table.h"
#include "services/app_state.h"
#include "theme/app_theme.h"

#include <QtCore/QLocale>
#include <QtWidgets/QVBoxLayout>

KavenduApp::KavenduApp(QWidget *parent)
    : QWidget(parent)
    , m_navigator(new Navigator(this))
{
    setObjectName(QStringLiteral("kavenduApp"));
    AppTheme::applyLightTheme();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);

    AppState &state = AppState::instance();
    m_locale = state.currentLocale();
    QLocale::setDefault(QLocale(m_locale));

    RouteTable::registerAll(*m_navigator);
    // Comes after registerAll(), since pushNamed() refuses a name that has no route.
    m_navigator->pushNamed(QStringLiteral("/"));

    connect(&state, &AppState::changed, this, &KavenduApp::onStateChanged);
}

void KavenduApp::onStateChanged()
{
    const QString locale = AppState::instance().currentLocale();
    if (locale == m_locale)
        return;
    m_locale = locale;
    // Set before the rebuild, so that a default QLocale made by the new pages is already the
    // chosen one.
    QLocale::setDefault(QLocale(locale));
    m_navigator->rebuildAll();
    Q_EMIT localeRebuilt(locale);
}
