/*
 * Shows the current role's alerts in two lists, those that need action and the updates, and opens
 * the one that is tapped. The controller holds the data: its changed signal leads to render, which
 * reads the whole result again and sets every part of the page from it. Refresh requests from the
 * title bar, the error cards, a pull or the first showing go to the controller and do not touch
 * the widgets themselves. A tap runs openAlert, a coroutine that navigates, marks the event as
 * read and then loads again; it can outlive the screen.
 */
#include "screens/alerts/role_alerts_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "l10n/skeleton_date_format.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/alerts/alert_destination_resolver.h"
#include "services/alerts/role_alert_sources.h"
#include "services/alerts/role_alerts_controller.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_first_load.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/role_alerts/alert_list_model.h"
#include "widgets/role_alerts/alert_tile_delegate.h"
#include "widgets/sync_list_view.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

QString alertsText(const char *key, const TranslationParams &params = {})
{
    return L10n::tr(QString::fromLatin1(key), params);
}

// The weight is a plain number cast to QFont::Weight, so 700 means bold. Word wrap is on for each
// label made here, which lets long translations grow downwards.
QLabel *alertsLabel(const QString &text, int pixelSize, int weight, const char *color, QWidget *parent,
                    const char *objectName)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(color)));
    label->setWordWrap(true);
    return label;
}

// The boxed text of a section without alerts.
QLabel *alertsEmptySection(const QString &text, QWidget *parent, const char *objectName)
{
    QLabel *label = alertsLabel(text, 13, 400, AppTheme::Css::slate500, parent, objectName);
    // setStyleSheet replaces the sheet that alertsLabel has set, so the text colour has to be
    // named again here.
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %slate500; background: %white; border: 1px solid %slate200;"
                                        " border-radius: 12px; padding: 14px 16px; }")));
    return label;
}

} // namespace

RoleAlertsScreen::RoleAlertsScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent), m_state(state), m_controller(state.roleAlertsController()), m_embedded(embedded)
{
    auto *column = Kit::screenColumn(this, QStringLiteral("roleAlertsScreen"), "slate50");
    // Embedded, the screen has no title bar and so neither of its two buttons; render tests
    // m_markAllRead before it touches them.
    if (!m_embedded)
        buildTitleBar(column);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("alertsPages"));
    // While the first load runs with nothing to show: only the spinner, 180 px down.
    auto *loading = new QWidget(m_pages);
    loading->setObjectName(QStringLiteral("alertsLoading"));
    auto *loadingColumn = Kit::column(loading, {0, 180, 0, 0});
    loadingColumn->addWidget(new BusySpinner(32, QColor(AppTheme::Palette::green700), loading), 0, Qt::AlignHCenter | Qt::AlignTop);
    loadingColumn->addStretch(1);
    m_pages->addWidget(loading);
    // The order of the pages matters: render picks the spinner as index 0 and the list as index 1.
    m_pages->addWidget(buildList());
    column->addWidget(m_pages, 1);

    connect(&m_controller, &RoleAlertsController::changed, this, &RoleAlertsScreen::render);
    // Comes last because render uses the widgets made above; the controller may already hold
    // alerts from an earlier load.
    render();
}

void RoleAlertsScreen::buildTitleBar(QVBoxLayout *column)
{
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("alertsTitleBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("#alertsTitleBar { background: %white; border-bottom: 1px solid %slate100; }")));
    auto *row = Kit::row(bar, {8, 0, 12, 0}, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("alertsBack"));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back"), 20, QColor(AppTheme::Palette::slate800)));
    back->setIconSize(QSize(20, 20));
    connect(back, &QToolButton::clicked, this, [this] { SafeNavigation::popOrReplace(this); });
    row->addWidget(back);
    row->addWidget(alertsLabel(alertsText("alerts_title"), 20, 700, AppTheme::Css::slate900, bar, "alertsTitle"), 1);

    m_markAllRead = new QPushButton(buttonCaption(alertsText("alerts_mark_all_read")), bar);
    m_markAllRead->setObjectName(QStringLiteral("alertsMarkAllRead"));
    AppTheme::setRole(m_markAllRead, AppTheme::Role::textButton);
    m_markAllRead->setCursor(Qt::PointingHandCursor);
    // Nothing is updated here; the button disappears when a later render finds no unread event.
    connect(m_markAllRead, &QPushButton::clicked, this, [this] { m_controller.markAllEventsRead(); });
    row->addWidget(m_markAllRead);

    m_refresh = new QToolButton(bar);
    m_refresh->setObjectName(QStringLiteral("alertsRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(alertsText("refresh"));
    m_refresh->setIcon(AppIcon::icon(QStringLiteral("refresh"), 20, QColor(AppTheme::Palette::slate700)));
    m_refresh->setIconSize(QSize(20, 20));
    connect(m_refresh, &QToolButton::clicked, this, &RoleAlertsScreen::refreshWithForce);
    row->addWidget(m_refresh);
    column->addWidget(bar);
}

QWidget *RoleAlertsScreen::buildList()
{
    m_scroll = Kit::scrollArea(m_pages, QStringLiteral("alertsScroll"), Kit::Scrolling::vertical);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    auto *outer = new QWidget(m_scroll);
    outer->setObjectName(QStringLiteral("alertsOuter"));
    outer->setStyleSheet(AppTheme::sheet(QStringLiteral("#alertsOuter { background: %slate50; }")));
    auto *centre = Kit::row(outer, {16, 16, 16, 24});
    auto *content = new QWidget(outer);
    content->setObjectName(QStringLiteral("alertsContent"));
    // On a wide window the content stops growing at this width and the rest stays free beside it.
    content->setMaximumWidth(kMaxContentWidth);
    centre->addWidget(content, 1);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 10);

    // The banner, the error cards and the all-clear block are built once and then only shown or
    // hidden by render.
    m_staleBanner = Kit::styledFrame(content, QStringLiteral("alertsStaleBanner"), AppTheme::sheet(QStringLiteral("#alertsStaleBanner { background: %cream50; border: 1px solid %amber300;"
                                                " border-radius: 12px; }")));
    auto *bannerRow = Kit::row(m_staleBanner, {14, 10, 14, 10}, 10);
    bannerRow->addWidget(AppIcon::label(QStringLiteral("cloud_off"), 18, QColor(AppTheme::Palette::amber700), m_staleBanner), 0,
                         Qt::AlignTop);
    m_staleText = alertsLabel(QString(), 13, 500, AppTheme::Css::amber800, m_staleBanner, "alertsStaleText");
    bannerRow->addWidget(m_staleText, 1);
    column->addWidget(m_staleBanner);

    m_errors = new QWidget(content);
    m_errors->setObjectName(QStringLiteral("alertsSourceErrors"));
    m_errorsColumn = Kit::column(m_errors, {0, 0, 0, 0}, 8);
    column->addWidget(m_errors);

    // Builds one section's list. The model comes back through the reference parameter, so the same
    // code fills both model members. Model and delegate are children of the view and are deleted
    // with it. The click handler keeps its own view pointer, so openIndex looks the row up in the
    // list that was tapped.
    auto makeList = [this, content](const char *name, AlertListModel *&model) {
        auto *view = new SyncListView(AlertTileDelegate::gap, content);
        view->setObjectName(QString::fromLatin1(name));
        model = new AlertListModel(view);
        view->setItemDelegate(new AlertTileDelegate(view));
        view->setModel(model);
        view->setCursor(Qt::PointingHandCursor);
        connect(view, &QAbstractItemView::clicked, this, [this, view](const QModelIndex &index) { openIndex(view, index); });
        return view;
    };

    column->addWidget(alertsLabel(alertsText("alerts_needs_action"), 15, 700, AppTheme::Css::slate900, content, "alertsNeedsActionTitle"));
    m_actionsView = makeList("alertsActionsList", m_actionsModel);
    column->addWidget(m_actionsView);
    m_noActions = alertsEmptySection(alertsText("alerts_no_actions"), content, "alertsNoActions");
    column->addWidget(m_noActions);
    column->addSpacing(20);
    column->addWidget(alertsLabel(alertsText("alerts_updates"), 15, 700, AppTheme::Css::slate900, content, "alertsUpdatesTitle"));
    m_updatesView = makeList("alertsUpdatesList", m_updatesModel);
    column->addWidget(m_updatesView);
    m_noUpdates = alertsEmptySection(alertsText("alerts_no_updates"), content, "alertsNoUpdates");
    column->addWidget(m_noUpdates);

    m_allClear = new QWidget(content);
    m_allClear->setObjectName(QStringLiteral("alertsAllClear"));
    auto *clearColumn = Kit::column(m_allClear, {0, 28, 0, 0}, 12);
    clearColumn->addWidget(AppIcon::label(QStringLiteral("bell"), 64, QColor(AppTheme::Palette::slate300), m_allClear), 0,
                           Qt::AlignHCenter);
    QLabel *clearText = alertsLabel(alertsText("alerts_empty"), 14, 500, AppTheme::Css::slate500, m_allClear, "alertsAllClearText");
    clearText->setAlignment(Qt::AlignHCenter);
    clearColumn->addWidget(clearText);
    column->addWidget(m_allClear);
    column->addStretch(1);

    m_scroll->setWidget(outer);
    // Pulled down past its top (by touch, mouse or wheel), the list loads again.
    PullToRefresh::attach(m_scroll, [this] { return m_controller.refresh(true); });
    return m_scroll;
}

// Can run at any time and as often as the controller changes, since it works only from the current
// result and keeps nothing from the previous call.
void RoleAlertsScreen::render()
{
    const RoleAlertsLoadResult &result = m_controller.result();
    const bool loading = m_controller.isLoading();
    // A failed source counts as something to show: with no alerts but one error, the list page
    // appears with its card, even during a reload.
    const bool nothing = result.items.isEmpty() && result.sourceErrors.isEmpty();

    if (m_markAllRead) {
        // The button is offered as soon as one item is an unread event; while a load runs it stays
        // in place but is disabled.
        bool unread = false;
        for (const RoleAlertItem &item : result.items)
            unread = unread || item.isUnreadEvent();
        m_markAllRead->setVisible(unread);
        m_markAllRead->setEnabled(!loading);
        m_refresh->setEnabled(!loading);
    }
    // Only an empty screen gives way to the spinner. A reload with alerts present keeps them
    // visible. The early return leaves the list page as it was, which does no harm because it is
    // hidden until the next render.
    if (loading && nothing) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);

    const QString locale = L10n::current()->formattingLocale();
    // The order of the tests matters: loadedAt is dereferenced only once it is known to hold a
    // value.
    const bool stale = result.isStale && result.loadedAt && result.loadedAt->isValid();
    m_staleBanner->setVisible(stale);
    if (stale) {
        // The day ("yMMMd") followed by the time of day ("jm").
        const QString time = formatSkeletonDate(*result.loadedAt, QStringLiteral("yMMMd"), locale) + QLatin1Char(' ')
            + formatSkeletonDate(*result.loadedAt, QStringLiteral("jm"), locale);
        m_staleText->setText(alertsText("alerts_stale_cache", {{QStringLiteral("time"), time}}));
    }
    renderErrors(result.sourceErrors);

    // The time is read once, so both lists are given the same moment.
    const QDateTime now = Clock::current().now();
    const QList<RoleAlertItem> actions = actionAlerts(result.items);
    const QList<RoleAlertItem> updates = updateAlerts(result.items);
    m_actionsModel->setAlerts(actions, now, locale);
    m_updatesModel->setAlerts(updates, now, locale);
    // Each section shows either its list or its boxed text. With two actions and no updates, the
    // first section shows its list and the second its text.
    m_actionsView->setVisible(!actions.isEmpty());
    m_noActions->setVisible(actions.isEmpty());
    m_updatesView->setVisible(!updates.isEmpty());
    m_noUpdates->setVisible(updates.isEmpty());
    // The large bell needs more than two empty lists: if a source has failed, both boxed texts
    // show without it, since alerts may be absent only because of the failure.
    m_allClear->setVisible(nothing && !loading);
}

void RoleAlertsScreen::renderErrors(const QList<AlertSourceError> &errors)
{
    // The cards are built anew on each render, so the earlier ones must go first or they would
    // pile up.
    Kit::clearLayoutItems(m_errorsColumn, Kit::Removed::leftShown);
    m_errors->setVisible(!errors.isEmpty());
    for (const AlertSourceError &error : errors) {
        auto *card = new QFrame(m_errors);
        card->setObjectName(QStringLiteral("alertsSourceErrorCard"));
        // The property carries the source as the error names it, while the title shows the label
        // in the user's language.
        card->setProperty("source", error.source);
        card->setStyleSheet(AppTheme::sheet(QStringLiteral("#alertsSourceErrorCard { background: %red50; border: 1px solid %red200;"
                                           " border-radius: 12px; }")));
        auto *row = Kit::row(card, {14, 10, 10, 10}, 10);
        row->addWidget(AppIcon::label(QStringLiteral("error"), 18, QColor(AppTheme::Palette::red600), card), 0, Qt::AlignTop);
        // Has no parent yet; the card's row adopts it in addLayout, and its labels already belong
        // to the card.
        auto *texts = Kit::column(nullptr, 2);
        const QString source = AlertSources::sourceLabel(error.source, L10n::current()->isSwahili());
        texts->addWidget(alertsLabel(alertsText("alerts_source_failed", {{QStringLiteral("source"), source}}), 13, 700,
                                     AppTheme::Css::red800, card, "alertsSourceErrorTitle"));
        texts->addWidget(alertsLabel(error.message, 12, 400, AppTheme::Css::red700, card, "alertsSourceErrorMessage"));
        row->addLayout(texts, 1);
        auto *retry = new QPushButton(buttonCaption(alertsText("retry")), card);
        retry->setObjectName(QStringLiteral("alertsRetry"));
        AppTheme::setRole(retry, AppTheme::Role::textButton);
        retry->setCursor(Qt::PointingHandCursor);
        // Each card's button asks for the same forced refresh; the card's own source is not passed
        // along.
        connect(retry, &QPushButton::clicked, this, &RoleAlertsScreen::refreshWithForce);
        row->addWidget(retry, 0, Qt::AlignVCenter);
        m_errorsColumn->addWidget(card);
    }
}

// Starts the load without waiting for it. The outcome reaches the screen through the controller's
// changed signal.
void RoleAlertsScreen::refreshWithForce()
{
    m_controller.refresh(true);
}

void RoleAlertsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // This load is forced, unlike the bell's own first refresh, which passes false.
    Kit::startFirstLoad(this, m_firstShown, [this] { refreshWithForce(); });
}

void RoleAlertsScreen::openIndex(QAbstractItemView *view, const QModelIndex &index)
{
    // The cast relies on buildList, which gives both views an AlertListModel. Another view
    // connected to this method would need the same model type.
    auto *model = static_cast<AlertListModel *>(view->model());
    // Guards alertAt against a row the model no longer has, as a render may have replaced its
    // alerts.
    if (!index.isValid() || index.row() >= model->rowCount())
        return;
    openAlert(model->alertAt(index.row()));
}

// The alert is taken by value, because a render during the waits can replace the model's list. The
// resolver lives in the coroutine's frame for the same reason: it must still exist when navigation
// resumes.
QCoro::Task<> RoleAlertsScreen::openAlert(RoleAlertItem item)
{
    // The screen may be closed during a wait. The pointer then turns null, and it has to be tested
    // after an await before any member is used.
    QPointer<RoleAlertsScreen> self(this);
    AlertDestinationResolver resolver(m_state);
    // Popping this page below may destroy it, so the controller is reached through a local pointer
    // and not through the member.
    RoleAlertsController *controller = &m_controller;
    if (resolver.canNavigate(item.destination)) {
        // For a named route this resumes only when the opened screen has been closed; for a tab it
        // returns without such a wait.
        const bool navigated = co_await resolver.navigate(this, item.destination);
        if (!self)
            co_return;
        // A changed tab lies behind this page, so the page has to leave to reveal it. An embedded
        // screen is already part of the workstation, and after a named route the user is simply
        // back here; neither pops.
        const bool tab = std::holds_alternative<TabDestination>(item.destination);
        if (navigated && tab && !m_embedded)
            SafeNavigation::popOrReplace(this); // the shell with the chosen tab shows
        // An event counts as read only after a successful navigation. This runs even if the pop
        // has removed the screen, as it uses nothing but locals.
        if (navigated && item.isUnreadEvent())
            co_await controller->markEventRead(item);
        if (!self)
            co_return;
    } else {
        AppSnackBar::showMessage(this, alertsText("alert_destination_unavailable"), std::chrono::milliseconds(4000));
    }
    // Reached after a refused or failed navigation too, so that alerts which no longer fit the
    // role can drop out of the list. It is skipped when the screen is gone.
    co_await controller->refresh(true);
}
