/*
 * Runs the load, display and action cycle shared by the finance queue pages. reload starts
 * runLoad, which takes a new generation number, starts the side loads beside the main one and
 * renders the outcome; render rebuilds the list from the stored state through buildCard or
 * buildEmpty. The generation number ties results to their load, so an answer overtaken by a newer
 * load is dropped. FinanceSideList keeps the rows a dialog chooses from under the same rule.
 * runAction carries out a card's action and reloads after success, and the static helpers at the
 * end build the dialogs' bodies and buttons.
 */
#include "screens/aggregator/finance/finance_queue_page.h"

#include "navigation/page_flow.h"
#include "screens/aggregator/policy/policy_page_parts.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/finance_error_views.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

// A null state is replaced by the shared AppState instance, so m_state is never null. Only the
// empty frame is built here.
FinanceQueuePage::FinanceQueuePage(const QString &objectName, const QString &title, const QString &emptyText,
                                   AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state ? state : &AppState::instance())
    , m_title(title)
    , m_emptyText(emptyText)
{
    // Room under the last card for a floating button comes with the button.
    const ListFrame frame = buildListFrame(this, objectName, title,
                                           {QStringLiteral("financeQueueList"), QStringLiteral("financeQueueScroll"),
                                            QStringLiteral("financeQueue"), QStringLiteral("financeQueuePages")},
                                           {16, 16, 16, 16}, [this] { reload(); });
    m_bar = frame.bar;
    m_listHost = frame.host;
    m_list = frame.list;
    m_pages = frame.pages;
    // The subclass's constructor starts the first load once it is complete.
}

FinanceQueuePage::ListFrame FinanceQueuePage::buildListFrame(QWidget *page, const QString &objectName, const QString &title,
                                                             const ListNames &names, QMargins margins,
                                                             std::function<void()> onPull)
{
    ListFrame frame;
    page->setObjectName(objectName);
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    page->setAttribute(Qt::WA_StyledBackground);
    // The colour name is filled in by sheet first and the object name by arg afterwards. The id
    // selector keeps the background from spreading to child widgets.
    page->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#%1 { background: %slate50; }")).arg(objectName));
    auto *column = Kit::column(page, {0, 0, 0, 0}, 0);
    frame.bar = PageFlow::topBar(page, title);
    column->addWidget(frame.bar);
    frame.host = new QWidget;
    frame.host->setObjectName(names.host);
    frame.list = new QVBoxLayout(frame.host);
    frame.list->setContentsMargins(margins);
    frame.list->setSpacing(10);
    QScrollArea *scroll = Kit::verticalScroller(frame.host, nullptr, QStringLiteral("policyScrollViewport"));
    scroll->setObjectName(names.scroll);
    PullToRefresh::attachInstant(scroll, std::move(onPull));
    frame.pages = new PageStateStack(names.states, page);
    frame.pages->setObjectName(names.pages);
    frame.pages->setContent(scroll);
    // The stretch gives the list all the height below the bar. The order, bar at index 0 and pages
    // at index 1, is what insertHeader builds on.
    column->addWidget(frame.pages, 1);
    return frame;
}

void FinanceQueuePage::reload()
{
    runLoad();
}

// Coroutine behind reload. It may be started again while an earlier run is still waiting; the
// earlier run then ends without touching the page.
QCoro::Task<> FinanceQueuePage::runLoad()
{
    QPointer<FinanceQueuePage> self(this);
    AppState *state = m_state;
    // Taking a new number makes every earlier load stale. If load 7 is waiting when a pull starts
    // load 8, load 7 comes back, finds 7 unequal to 8 and stops.
    const quint64 generation = ++m_generation;
    m_loadState = LoadState::loading;
    render();
    // The side list starts before the main wait, so both loads run together. The check captures a
    // bare page pointer, which holds because run asks it only after finding the side list, a child
    // of the page, still alive.
    if (m_sideLoad)
        m_sideList->start([this, generation] { return isCurrentLoad(generation); }, m_sideLoad);
    startSideLoads(generation);
    QList<QVariantMap> rows;
    // The failure is held as a value so that the test for a vanished page or a newer load comes
    // first, whichever way the load ended.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        rows = co_await loadRows(state);
    });
    if (!self || generation != self->m_generation)
        co_return;
    self->m_failure = failure;
    if (failure) {
        self->m_loadState = LoadState::failed;
        // Old rows are dropped on failure, so rows() does not offer data from an earlier load
        // beside the failed state.
        self->m_rows.clear();
    } else {
        self->m_loadState = LoadState::loaded;
        self->m_rows = rows;
    }
    self->render();
}

// Draws from m_loadState, m_rows and m_failure alone, so these must be set before the call. The
// cards are rebuilt each time, and a widget pointer into the list must not be kept across a
// render.
void FinanceQueuePage::render()
{
    Kit::clearLayout(m_list);
    if (m_loadState == LoadState::loading) {
        m_pages->showLoading();
        return;
    }
    if (m_loadState == LoadState::failed) {
        QPointer<FinanceQueuePage> self(this);
        m_pages->showFailure(QString(), FinanceErrors::classifyLoad(m_failure), [self] {
            if (self)
                self->reload();
        });
        return;
    }
    m_pages->showContent();
    if (m_rows.isEmpty()) {
        // Equal stretches above and below centre the empty state vertically.
        m_list->addStretch(1);
        m_list->addWidget(buildEmpty(m_listHost));
        m_list->addStretch(1);
        return;
    }
    for (const QVariantMap &row : std::as_const(m_rows))
        m_list->addWidget(buildCard(row, m_listHost));
    // The closing stretch takes up the spare height, so a few cards stay at the top instead of
    // spreading over the page.
    m_list->addStretch(1);
}

QWidget *FinanceQueuePage::buildEmpty(QWidget *parent)
{
    QLabel *empty = Kit::text(m_emptyText, {15, 500, AppTheme::Palette::slate500}, parent, Kit::TextLook::plain);
    empty->setObjectName(QStringLiteral("financeQueueEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    return empty;
}

QWidget *FinanceQueuePage::emptyState(QWidget *parent, const QString &icon, const QString &title, const QString &note)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("financeQueueEmptyState"));
    auto *column = Kit::column(box, {24, 24, 24, 24}, 8);
    auto *mark = new QLabel(box);
    mark->setPixmap(ShellIcon::pixmap(icon, 48, QColor::fromRgba(AppTheme::Palette::slate500)));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    QLabel *heading = Kit::text(title, {16, 700, AppTheme::Palette::slate900}, box, Kit::TextLook::plain);
    // Shares its object name with the label of the default buildEmpty, so the empty text is found
    // under one name on either kind of page.
    heading->setObjectName(QStringLiteral("financeQueueEmpty"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *explanation = Kit::text(note, {13, 400, AppTheme::Palette::slate500}, box, Kit::TextLook::plain);
    explanation->setObjectName(QStringLiteral("financeQueueEmptyNote"));
    explanation->setAlignment(Qt::AlignCenter);
    column->addWidget(explanation);
    return box;
}

QLabel *FinanceQueuePage::cardLine(const QString &text, const QString &name, int pixelSize, QRgb colour, QWidget *parent)
{
    // fromRgba keeps the alpha part of the colour, which QColor's constructor from a QRgb would
    // ignore.
    QLabel *line = Kit::text(text, {pixelSize, 500, QColor::fromRgba(colour)}, parent, Kit::TextLook::plain);
    line->setObjectName(name);
    line->setWordWrap(true);
    return line;
}

QToolButton *FinanceQueuePage::iconButton(const QString &name, const QString &tip, const QString &icon, QRgb colour,
                                          QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ShellIcon::icon(icon, 20, QColor::fromRgba(colour)));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(40, 40);
    return button;
}

// The default card is blank and has no button. It serves pages that override buildCard; the others
// need their own cardOf.
FinanceQueuePage::Card FinanceQueuePage::cardOf(const QVariantMap &row) const
{
    Q_UNUSED(row);
    return {};
}

// Finishes at once, so a page whose cards have no button need not override it.
QCoro::Task<> FinanceQueuePage::onCardButton(QVariantMap row, QPointer<QPushButton> button)
{
    Q_UNUSED(row);
    Q_UNUSED(button);
    co_return;
}

QWidget *FinanceQueuePage::buildCard(const QVariantMap &row, QWidget *parent)
{
    QPointer<FinanceQueuePage> self(this);
    const Card card = cardOf(row);
    QFrame *frame = Kit::card(parent, QStringLiteral("financeQueueCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *line = Kit::row(frame, {14, 12, 14, 12}, 12);
    auto *icon = new QLabel(frame);
    icon->setPixmap(ShellIcon::pixmap(card.icon, 24, card.iconColour));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    QLabel *title = Kit::text(card.title, {15, 700, AppTheme::Palette::slate900}, frame, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("queueCardTitle"));
    texts->addWidget(title);
    QLabel *subtitle = Kit::text(card.subtitle, {12, 500, AppTheme::Palette::slate500}, frame, Kit::TextLook::plain);
    subtitle->setObjectName(QStringLiteral("queueCardSubtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    // The queues show their amounts, statuses and codes as the backend returns them.
    AppTheme::setVerbatim(title);
    AppTheme::setVerbatim(subtitle);
    line->addLayout(texts, 1);
    // Without a button text no button is made, and onCardButton is not reached from this card.
    if (!card.buttonText.isEmpty()) {
        auto *button = new QPushButton(card.buttonText, frame);
        button->setObjectName(card.buttonName);
        button->setStyleSheet(Kit::compactButtonStyle(true));
        QPointer<QPushButton> guard(button);
        // The row is copied into the handler because m_rows may be replaced while the card's
        // action is running. The button goes along as a guarded pointer, since a render can delete
        // it during that time.
        connect(button, &QPushButton::clicked, this, [self, row, guard] {
            if (self && guard)
                self->onCardButton(row, guard);
        });
        line->addWidget(button, 0, Qt::AlignVCenter);
    }
    return frame;
}

void FinanceQueuePage::insertHeader(QWidget *header)
{
    // The cast is unchecked and relies on buildListFrame having given the page a vertical layout.
    // Index 1 is directly under the bar, so a second header would land above the first.
    auto *column = static_cast<QVBoxLayout *>(layout());
    header->setParent(this);
    column->insertWidget(1, header);
}

void FinanceQueuePage::addBarButton(QWidget *button)
{
    auto *row = static_cast<QHBoxLayout *>(m_bar->layout());
    button->setParent(m_bar);
    // Inserts before the bar's last item: with four items the button gets index 3 and the former
    // last one moves to 4. Further buttons follow in the order they are added.
    row->insertWidget(row->count() - 1, button);
}

void FinanceQueuePage::addFloatingButton(const QString &objectName, const QString &icon, const QString &text,
                                         std::function<void()> onPress)
{
    m_floating = policyFloatingButton(this, text, objectName, icon, std::move(onPress));
    // The bottom margin grows from 16 to 96. The button takes 52 plus a 24 gap, 76 in all, which
    // leaves 20 between it and the last card when scrolled to the end.
    m_list->setContentsMargins(16, 16, 16, 96);
    placeFloatingButton();
}

void FinanceQueuePage::placeFloatingButton()
{
    if (!m_floating)
        return;
    // The button is in no layout, so its place is worked out by hand. On a page 400 wide and 700
    // high, a button 160 wide goes to x = 400 - 160 - 24 = 216 and y = 700 - 52 - 24 = 624.
    const QSize hint = m_floating->sizeHint();
    m_floating->setGeometry(width() - hint.width() - 24, height() - 52 - 24, hint.width(), 52);
    // Keeps the button above the list, which covers the same area.
    m_floating->raise();
}

void FinanceQueuePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The position depends on the page's size, so it is worked out anew after each resize; pages
    // without a floating button return at once.
    placeFloatingButton();
}

// Static, with the page as a guarded pointer, so the wait does not rely on the page surviving. The
// call is held by value, which keeps what its closure captured alive until it has finished.
QCoro::Task<> FinanceQueuePage::runAction(QPointer<FinanceQueuePage> page, QPointer<QPushButton> button,
                                          std::function<QCoro::Task<>()> call, QString successText)
{
    // The button stays usable while the call runs: the money actions carry their
    // idempotency keys, and the backend decides an item of a queue once.
    Q_UNUSED(button);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await call();
    });
    if (!page)
        co_return;
    if (failure) {
        // A failed action leaves the list as it is, without a reload.
        showFinanceError(page, failure);
        co_return;
    }
    Kit::colouredNotice(page, successText, AppTheme::Color::successText);
    page->reload();
}

// The old result is cleared before the new load begins, so from here on settled waits for the new
// rows instead of handing out earlier ones.
void FinanceSideList::start(std::function<bool()> isCurrent, Load load)
{
    m_rows.reset();
    m_failed = false;
    m_settled = false;
    run(std::move(isCurrent), std::move(load));
}

QCoro::Task<> FinanceSideList::run(std::function<bool()> isCurrent, Load load)
{
    QPointer<FinanceSideList> self(this);
    QList<QVariantMap> rows;
    bool failed = false;
    try {
        rows = co_await load();
    } catch (...) {
        failed = true;
    }
    // The order matters: isCurrent reaches into the page and may be asked only while this object
    // exists. A stale load ends without the signal, and those waiting are served by the newer one.
    if (!self || !isCurrent())
        co_return;
    self->m_failed = failed;
    if (!failed)
        self->m_rows = rows;
    // Set before the signal, so that whoever it wakes already finds the final state.
    self->m_settled = true;
    Q_EMIT self->listSettled();
}

QCoro::Task<std::optional<QList<QVariantMap>>> FinanceSideList::settled()
{
    QPointer<FinanceSideList> self(this);
    // Waits only while the load is open. A signal already sent would not come again, so waiting
    // for it after the load would hang until the next one. The page must have given its load
    // through setSideList before reloading, or nothing settles the list.
    if (!m_settled)
        co_await qCoro(this, &FinanceSideList::listSettled);
    if (!self || self->m_failed)
        co_return std::nullopt;
    // An empty list means the load worked and found no rows, which callers can tell from the
    // nullopt of a failure.
    co_return self->m_rows.value_or(QList<QVariantMap>());
}

ResponsiveModalOptions FinanceQueuePage::dialogOptions(const QString &title, const QString &icon)
{
    return DesktopModalHelper::fittedOptions(title, icon, 480);
}

QPushButton *FinanceQueuePage::addDialogButtons(QVBoxLayout *column, QWidget *form, ResponsiveModal *modal,
                                            const QString &confirmText, const QString &confirmName)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), form);
    cancel->setObjectName(QStringLiteral("dialogCancelButton"));
    AppTheme::setRole(cancel, AppTheme::Role::textButton);
    auto *confirm = new QPushButton(confirmText, form);
    confirm->setObjectName(confirmName);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QPointer<ResponsiveModal> guard(modal);
    // The form is the connection's context, so the handler goes away with it. The guard covers a
    // modal that is destroyed first.
    QObject::connect(cancel, &QPushButton::clicked, form, [guard] {
        if (guard)
            guard->dismiss();
    });
    return confirm;
}

QWidget *FinanceQueuePage::dialogBody(ResponsiveModal *modal, const QString &bodyName, QWidget *content,
                                      const QString &confirmText, const QString &confirmName,
                                      std::function<void()> beforeClose)
{
    // The form is created without a parent, so the caller must hand it over to the modal. The
    // content widget becomes its child and is deleted with it.
    auto *form = new QWidget;
    form->setObjectName(bodyName);
    auto *column = Kit::column(form, {20, 8, 20, 16}, 12);
    content->setParent(form);
    column->addWidget(content);
    QPushButton *confirm = addDialogButtons(column, form, modal, confirmText, confirmName);
    QPointer<ResponsiveModal> guard(modal);
    QObject::connect(confirm, &QPushButton::clicked, form, [guard, beforeClose] {
        // Runs while the dialog is still open, so it can read the input fields. The modal is
        // tested only afterwards, since the callback itself may have brought it down.
        if (beforeClose)
            beforeClose();
        if (guard)
            guard->closeWith(true);
    });
    Kit::holdWhenEdited(modal, form);

    return form;
}
