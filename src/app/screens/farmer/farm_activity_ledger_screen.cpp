/*
 * Shows logged farm activities as a list that can be searched and filtered, with a detail pane
 * beside it when there is room. User input changes the filter, query or selection held here, and
 * changes in AppState arrive through a listener; render then recomputes the visible entries, hands
 * them to the model and refreshes the pane. Two widths steer the layout: the window's picks the
 * wide or narrow controls, the screen's own decides whether the pane is shown. The model has to be
 * filled before the pane is drawn, because the pane looks up its entry there.
 */
#include "screens/farmer/farm_activity_ledger_screen.h"

#include "navigation/screen_navigation.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "screens/farmer/activity_ledger_list.h"
#include "screens/farmer/activity_visuals.h"
#include "screens/farmer/add_activity_sheet.h"
#include "services/app_state.h"
#include "services/farmer/activity_ledger_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/scroll_slack.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The three colours of a chip state travel together so that renderChips can blend one state into
// the other field by field.
struct LedgerChipColours
{
    QColor background;
    QColor text;
    QColor border;
};

LedgerChipColours ledgerChipColours(bool selected)
{
    return selected ? LedgerChipColours{QColor(AppTheme::Palette::green700), QColor(Qt::white), QColor(AppTheme::Palette::green700)}
                    : LedgerChipColours{QColor(AppTheme::Palette::slate50), QColor(AppTheme::Palette::slate700), QColor(AppTheme::Palette::slate200)};
}

QColor ledgerBlend(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t), float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The colours are passed separately from `selected` because they may be halfway through a fade,
// whereas the flag only sets the font weight, which has no steps in between.
QString ledgerChipStyle(const LedgerChipColours &c, bool selected)
{
    // A chip is as tall as its text and padding: the application's button height is for
    // actions, not for filters.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px; "
                          "min-height: 0; padding: 6px 14px; font-size: 13px; font-weight: %4; }")
        .arg(c.background.name(), c.text.name(), c.border.name(), selected ? QStringLiteral("700") : QStringLiteral("600"));
}

QToolButton *ledgerChipCue(const QString &icon, const QString &name, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(AppIcon::icon(icon, 20, QColor(AppTheme::Palette::green700)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    // The button has an icon and no text, so the tooltip doubles as the name that assistive tools
    // read out.
    button->setAccessibleName(tip);
    return button;
}

QLabel *dossierHeading(const QString &text, QWidget *parent)
{
    return Kit::text(text, {14, 800, QColor(AppTheme::Palette::slate900)}, parent, Kit::TextLook::bodyRich);
}

} // namespace

// Builds the widgets once; later changes go through render, applyWidth and renderDossier, which
// only show, hide or refill them. The listener and the two first passes come last because they
// touch nearly every widget made here.
FarmActivityLedgerScreen::FarmActivityLedgerScreen(AppState &state, bool isTabRoot, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_isTabRoot(isTabRoot)
{
    setObjectName(QStringLiteral("FarmActivityLedgerScreen"));
    AppIcon::ensureResources();
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);

    // A tab root has nothing to go back to, so no back button is requested there and the pointer
    // is checked before use.
    QPushButton *back = nullptr;
    const Kit::TopBar top = Kit::topBar(
        QStringLiteral("Farm Activity Logs"), this,
        {.objectName = QStringLiteral("kycTopBar"), .back = !isTabRoot ? Kit::BackButton::icon : Kit::BackButton::none});
    QFrame *bar = top.bar;
    back = top.back;
    bar->setObjectName(QStringLiteral("ledgerAppBar"));
    if (back) {
        back->setObjectName(QStringLiteral("ledgerBackButton"));
        connect(back, &QPushButton::clicked, this, [this] { ScreenNavigation::popIfPossible(this); });
    }
    // The app bar button and the floating one made further down do the same thing; applyWidth
    // shows one of them at a time.
    m_wideLog = Kit::iconCaptionButton(QStringLiteral("Log Activity"), AppTheme::Role::primaryButton, QStringLiteral("add"), bar);
    m_wideLog->setObjectName(QStringLiteral("ledgerLogActivityButton"));
    // An action of the app bar: a compact button centred in the bar's height, beside the
    // pending chip, not a page's full-height main button pressing on the bar's edges.
    m_wideLog->setStyleSheet(QStringLiteral("QPushButton#ledgerLogActivityButton { min-height: 40px; max-height: 40px;"
                                            " padding: 0 16px; font-size: 14px; border-radius: 10px; }"));
    connect(m_wideLog, &QPushButton::clicked, this, [this] { openCategoryScreen(); });
    bar->layout()->addWidget(m_wideLog);
    bar->layout()->setAlignment(m_wideLog, Qt::AlignVCenter);
    m_pendingChip = Kit::chip(QString(), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100), bar, Kit::ChipLook::softTag);
    m_pendingChip->setObjectName(QStringLiteral("ledgerPendingChip"));
    bar->layout()->addWidget(m_pendingChip);
    column->addWidget(bar);

    m_body = Kit::row(nullptr, {0, 0, 0, 0}, 0);
    column->addLayout(m_body, 1);

    // The master list.
    m_master = new QWidget(this);
    m_master->setObjectName(QStringLiteral("ledgerMaster"));
    auto *master = Kit::column(m_master, {12, 12, 12, 0}, 10);
    m_searchRow = new QWidget(m_master);
    auto *searchRow = Kit::row(m_searchRow, {0, 0, 0, 0});
    m_search = new QLineEdit(m_searchRow);
    m_search->setObjectName(QStringLiteral("ledgerSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search activities, notes..."));
    m_search->setMinimumHeight(42);
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor(AppTheme::Palette::slate400)), QLineEdit::LeadingPosition);
    // Typing and the clear button both arrive here through textChanged, so the clear button needs
    // no render call of its own.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { setSearchQuery(text); });
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(m_searchRow);
    m_clear->setObjectName(QStringLiteral("ledgerSearchClear"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(AppIcon::icon(QStringLiteral("close"), 18, QColor(AppTheme::Palette::slate600)));
    m_clear->setToolTip(QStringLiteral("Clear"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_search->clear(); });
    searchRow->addWidget(m_clear);
    master->addWidget(m_searchRow);

    auto *chips = new QWidget;
    auto *chipRow = Kit::row(chips, {0, 0, 0, 0}, 8);
    const QStringList names = filters();
    for (int i = 0; i < names.size(); ++i) {
        // The chips are appended in the order of filters(), so the captured index i is also the
        // chip's place in m_chips, as scrollToFilterIndex expects.
        auto *chip = new QPushButton(names.at(i), chips);
        chip->setObjectName(QStringLiteral("ledgerFilterChip"));
        // renderChips compares this property with m_filter to find the chosen chip.
        chip->setProperty("filter", names.at(i));
        chip->setCursor(Qt::PointingHandCursor);
        const QString filter = names.at(i);
        connect(chip, &QPushButton::clicked, this, [this, filter, i] {
            setFilter(filter);
            scrollToFilterIndex(i);
        });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    // The chips scroll sideways; an arrow at either end shows that more lie beyond it.
    auto *chipLine = Kit::row(nullptr, 2);
    m_chipsBack = ledgerChipCue(QStringLiteral("chevron_left"), QStringLiteral("ledgerChipsBack"), QStringLiteral("Earlier filters"),
                                m_master);
    connect(m_chipsBack, &QToolButton::clicked, this, [this] { scrollChipsBy(-1); });
    chipLine->addWidget(m_chipsBack);
    m_chipScroll = new QScrollArea(m_master);
    m_chipScroll->setObjectName(QStringLiteral("ledgerChipRow"));
    m_chipScroll->setWidget(chips);
    // The chip container may grow to the viewport's width, where the trailing stretch takes the
    // spare room and keeps the chips at the left.
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll value and range, which the animation drives and
    // the arrows read.
    m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipLine->addWidget(m_chipScroll, 1);
    m_chipsMore = ledgerChipCue(QStringLiteral("chevron_right"), QStringLiteral("ledgerChipsMore"), QStringLiteral("More filters"),
                                m_master);
    connect(m_chipsMore, &QToolButton::clicked, this, [this] { scrollChipsBy(1); });
    chipLine->addWidget(m_chipsMore);
    master->addLayout(chipLine);
    QScrollBar *chipBar = m_chipScroll->horizontalScrollBar();
    connect(chipBar, &QScrollBar::valueChanged, this, [this] { renderChipCues(); });
    // The range changes while the row is being laid out: showing an arrow then would be
    // lost to that layout pass, so the arrows follow once it is done.
    connect(chipBar, &QScrollBar::rangeChanged, this, [this] { renderChipCues(); }, Qt::QueuedConnection);

    // Holds the list and the empty state; render raises one or the other depending on whether any
    // entry is visible.
    m_listStack = new QStackedWidget(m_master);
    m_model = new ActivityLedgerModel(this);
    m_view = new QListView;
    m_view->setObjectName(QStringLiteral("ledgerList"));
    Kit::setUpCardList(m_view, m_model, new ActivityLedgerDelegate(m_view));
    // Rows are exactly as wide as the viewport (re-laid out when it changes, as when the
    // vertical bar comes and goes), so nothing scrolls sideways.
    m_view->setResizeMode(QListView::Adjust);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Taps are handled in eventFilter. The filter sits on the viewport because that is where an
    // item view receives its mouse events.
    m_view->viewport()->installEventFilter(this);
    // Rows whose lines wrap beside a bar are taller there: no bar stays once they fit.
    ScrollSlack::dropIdleBar(m_view);
    m_listStack->addWidget(m_view);
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("ledgerEmptyState"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(Kit::iconTile(QStringLiteral("article"), 56, QColor(AppTheme::Palette::slate400), QColor(AppTheme::Palette::slate100), m_empty, true), 0,
                           Qt::AlignHCenter);
    m_emptyTitle = Kit::text(QString(), {16, 700, QColor(AppTheme::Palette::slate900)}, m_empty, Kit::TextLook::bodyRich);
    m_emptyTitle->setObjectName(QStringLiteral("ledgerEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyLine = Kit::text(QString(), {13, 400, QColor(AppTheme::Palette::slate500)}, m_empty, Kit::TextLook::bodyRich);
    m_emptyLine->setObjectName(QStringLiteral("ledgerEmptyLine"));
    m_emptyLine->setAlignment(Qt::AlignCenter);
    m_emptyLine->setWordWrap(true);
    emptyColumn->addWidget(m_emptyLine);
    emptyColumn->addStretch(2);
    m_listStack->addWidget(m_empty);
    master->addWidget(m_listStack, 1);
    m_body->addWidget(m_master);

    m_divider = new QFrame(this);
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate200;")));
    m_body->addWidget(m_divider);
    m_dossierHost = new QWidget(this);
    m_dossierHost->setObjectName(QStringLiteral("ledgerDossier"));
    m_dossierLayout = Kit::column(m_dossierHost, {0, 0, 0, 0});
    m_body->addWidget(m_dossierHost, 1);

    // The floating button belongs to no layout. applyWidth places it by hand and raises it above
    // the list, so it has to run again whenever the size changes.
    m_fab = Kit::iconCaptionButton(QStringLiteral("Log Activity"), AppTheme::Role::primaryButton, QStringLiteral("add"), this);
    m_fab->setObjectName(QStringLiteral("ledgerLogActivityFab"));
    connect(m_fab, &QPushButton::clicked, this, [this] { openCategoryScreen(); });

    // Photos can arrive after their rows were painted, so a finished load repaints the viewport.
    // The viewport is the receiver, which ends the connection when the list is destroyed;
    // qOverload picks the update() without arguments.
    connect(&ActivityPhotoCache::instance(), &ActivityPhotoCache::loaded, m_view->viewport(), qOverload<>(&QWidget::update));
    m_listener = state.addListener([this] { render(); });
    // Goes before render, because renderDossier does nothing until applyWidth has set m_split.
    applyWidth();
    render();
}

FarmActivityLedgerScreen::~FarmActivityLedgerScreen()
{
    // The listener's lambda holds a bare `this`, so it must be gone before the screen is; a later
    // state change would otherwise call into a destroyed object.
    m_state.removeListener(m_listener);
}

QStringList FarmActivityLedgerScreen::filters()
{
    return ActivityLedger::filters();
}

// The name is stored as given, without a check against filters(); a name that matches no chip
// leaves them all unselected.
void FarmActivityLedgerScreen::setFilter(const QString &filter)
{
    m_filter = filter;
    render();
}

void FarmActivityLedgerScreen::setSearchQuery(const QString &query)
{
    // Stored before the field is touched, because setText emits textChanged at once and calls back
    // into this method. For a query set from code, the inner call finds the field already equal,
    // skips setText and renders; then the outer call renders too. The comparison is what ends the
    // loop.
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    render();
}

// A selection changes neither the entries nor the chips, so this skips render and updates just the
// highlight and the pane. Choosing the same entry again keeps the pane as it is, since its key is
// unchanged.
void FarmActivityLedgerScreen::selectActivity(const QString &id)
{
    m_selectedId = id;
    m_model->setSelectedId(id);
    renderDossier();
}

// Expansion is kept in the model by id, separate from the selection; eventFilter uses it for
// narrow windows.
void FarmActivityLedgerScreen::toggleExpanded(const QString &id)
{
    m_model->toggleExpanded(id);
}

// Centres the chip in the visible strip. A chip centred at 300 in a viewport 320 wide gives a
// scroll value of 300 - 160 = 140; chips near either end give values out of range, which
// animateChipsTo clamps. An index outside the chips is ignored.
void FarmActivityLedgerScreen::scrollToFilterIndex(int index)
{
    if (index < 0 || index >= m_chips.size())
        return;
    QPushButton *chip = m_chips.at(index);
    animateChipsTo(chip->geometry().center().x() - m_chipScroll->viewport()->width() / 2);
}

// Moves by one viewport less the width of the first chip, so part of what was visible stays in
// sight. With a viewport of 300 and a first chip of 60 the step is 240; in a viewport of 100 it
// would be 40, so qMax raises it to 60. The sign of `direction` matters, not its size.
void FarmActivityLedgerScreen::scrollChipsBy(int direction)
{
    const int chip = m_chips.isEmpty() ? 0 : m_chips.first()->width();
    const int step = qMax(chip, m_chipScroll->viewport()->width() - chip);
    animateChipsTo(m_chipScroll->horizontalScrollBar()->value() + (direction < 0 ? -step : step));
}

void FarmActivityLedgerScreen::animateChipsTo(int value)
{
    QScrollBar *bar = m_chipScroll->horizontalScrollBar();
    // Clamped before the animation starts, so that its 350 ms cover a distance the bar can really
    // travel instead of stalling at the end.
    const int target = qBound(bar->minimum(), value, bar->maximum());
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(350);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    // The animation deletes itself when it stops; the bar as parent covers the case where the row
    // is destroyed first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FarmActivityLedgerScreen::renderChipCues()
{
    const QScrollBar *bar = m_chipScroll->horizontalScrollBar();
    // Strict comparisons hide both arrows when the chips fit, since minimum and maximum are then
    // equal.
    m_chipsBack->setVisible(bar->value() > bar->minimum());
    m_chipsMore->setVisible(bar->value() < bar->maximum());
}

void FarmActivityLedgerScreen::openCategoryScreen()
{
    ScreenNavigation::pushRegistered(this, QStringLiteral("FarmActivitiesCategoryScreen"), {{QStringLiteral("embedded"), false}});
}

// Runs on each render, including those caused by state changes that have nothing to do with
// filters. The "selected" property on each chip remembers the state last drawn, so only a chip
// whose state flips starts a fade.
void FarmActivityLedgerScreen::renderChips()
{
    for (QPushButton *chip : std::as_const(m_chips)) {
        const bool selected = chip->property("filter").toString() == m_filter;
        const QVariant was = chip->property("selected");
        // Written before any fade starts, because running fades compare this property with their
        // own target to learn that they are outdated.
        chip->setProperty("selected", selected);
        // A property that was never set means the first pass: the chip gets its final look
        // directly, with no fade on opening.
        if (!was.isValid()) {
            chip->setStyleSheet(ledgerChipStyle(ledgerChipColours(selected), selected));
            continue;
        }
        // An unchanged chip is left alone, which also lets a fade already under way reach its end.
        if (was.toBool() == selected)
            continue;
        // A chip that is chosen or left changes colour over 200 ms.
        const LedgerChipColours from = ledgerChipColours(!selected);
        const LedgerChipColours to = ledgerChipColours(selected);
        // The fade is a child of the chip, so the two raw pointers captured below do not outlive
        // the chip.
        auto *fade = new QVariantAnimation(chip);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        connect(fade, &QVariantAnimation::valueChanged, chip, [chip, fade, from, to, selected](const QVariant &value) {
            if (chip->property("selected").toBool() != selected) {
                fade->stop(); // chosen or left again meanwhile: the newer fade takes over
                return;
            }
            const double t = value.toDouble();
            chip->setStyleSheet(ledgerChipStyle({ledgerBlend(from.background, to.background, t), ledgerBlend(from.text, to.text, t),
                                                 ledgerBlend(from.border, to.border, t)},
                                                selected));
        });
        // Sets the starting look without waiting for the first tick. The font weight is already
        // the target's; only the colours move.
        chip->setStyleSheet(ledgerChipStyle(from, selected));
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The row is as tall as its chips once they carry their style, so none is cut.
    int height = 0;
    for (QPushButton *chip : std::as_const(m_chips))
        height = qMax(height, chip->sizeHint().height());
    m_chipScroll->setFixedHeight(height);
    m_chipsBack->setFixedHeight(height);
    m_chipsMore->setFixedHeight(height);
    renderChipCues();
}

// Redraws everything that depends on the state, filter, query or selection. It is safe to repeat:
// it derives its output afresh and keeps only the selected id and the chips' last state between
// calls.
void FarmActivityLedgerScreen::render()
{
    const int pending = m_state.totalUnsyncedCount();
    m_pendingChip->setText(QString::number(pending) + QStringLiteral(" Pending"));
    m_pendingChip->setVisible(pending > 0);
    renderChips();
    m_clear->setVisible(!m_query.isEmpty());

    const QList<ActivityEntry> visible = ActivityLedger::visibleEntries(m_state.activities(), m_filter, m_query);
    m_model->setEntries(visible, Clock::current().now());
    // The chosen entry may have left the visible list, so the selection is resolved again on every
    // pass. If an index comes back, m_selectedId takes the id found there; if none does, the model
    // is told that nothing is selected while m_selectedId stays as it was.
    const std::optional<int> selected = ActivityLedger::selectedIndex(visible, m_selectedId);
    if (selected)
        m_selectedId = visible.at(*selected).id;
    m_model->setSelectedId(selected ? m_selectedId : std::nullopt);
    if (visible.isEmpty()) {
        m_emptyTitle->setText(ActivityLedger::emptyTitle(m_filter, m_query));
        m_emptyLine->setText(ActivityLedger::emptyLine(m_query));
        m_listStack->setCurrentWidget(m_empty);
    } else {
        m_listStack->setCurrentWidget(m_view);
    }
    // Forces the pane to be rebuilt. Its key holds just the id and the sync flag, so changed
    // notes, a new title or an updated plot would otherwise go unnoticed.
    m_dossierFor.clear();
    renderDossier();
}

void FarmActivityLedgerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void FarmActivityLedgerScreen::applyWidth()
{
    // The window decides the layout (the app bar's button or the floating one, the search,
    // the kind of card); the room the body has decides whether the dossier stands beside
    // the list (inside the workstation the body is narrower than the window).
    const int windowWidth = window() ? window()->width() : width();
    // The two flags can differ: in a wide window whose side areas leave this screen less than
    // kWideWidth, `wide` is true and `split` is false.
    const bool wide = windowWidth >= kWideWidth;
    const bool split = width() >= kWideWidth;
    const bool changed = wide != m_wide || split != m_split;
    m_wide = wide;
    m_split = split;
    m_model->setWide(wide);
    m_searchRow->setVisible(wide);
    m_wideLog->setVisible(wide);
    m_divider->setVisible(split);
    m_dossierHost->setVisible(split);
    // Beside the pane the list has a fixed width: in a body of 1300 it takes 440 and leaves about
    // 860, in one of 1100 it takes 380.
    if (split)
        m_master->setFixedWidth(width() >= 1200 ? 440 : 380);
    else {
        // setFixedWidth set both the minimum and the maximum, so both must be released for the
        // list to fill the body again.
        m_master->setMinimumWidth(0);
        m_master->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_fab->setVisible(!wide);
    if (!wide) {
        // The size has to be settled first, since the position is counted from the right and
        // bottom edges. On a tab root of 400 by 700 with a button of 150 by 48, it lands at x =
        // 400 - 150 - 16 = 234 and y = 700 - 48 - 16 - 16 = 620. The list's bottom margin below is
        // then 48 + 16 + 16 + 8 = 88, so a change to the lift or the gap has to be made in both
        // places.
        m_fab->adjustSize();
        const int lift = m_isTabRoot ? 16 : 0;
        m_fab->move(width() - m_fab->width() - 16, height() - m_fab->height() - 16 - lift);
        m_fab->raise();
    }
    // The list ends above the floating button, so the button never sits on a card.
    m_master->layout()->setContentsMargins(12, 12, 12, wide ? 0 : m_fab->height() + 16 + (m_isTabRoot ? 16 : 0) + 8);
    // Rebuilds the pane only when a layout flag flips; doing it for each pixel of a window drag
    // would throw away its scroll position every time.
    if (changed) {
        m_dossierFor.clear();
        renderDossier();
    }
}

// Turns a released tap on the list into an action: in a wide window it selects the entry for the
// pane, in a narrow one it expands or folds the card, or opens its photo.
bool FarmActivityLedgerScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_view->indexAt(pos);
        // Date headings and the space below the last row do nothing, yet their release is still
        // consumed.
        if (index.isValid() && !m_model->row(index.row()).isHeader) {
            const ActivityEntry entry = m_model->entryAt(index.row());
            if (m_wide) {
                selectActivity(entry.id);
            } else {
                // The photo's place is computed from the same row rectangle the view uses, in
                // viewport coordinates like the tap itself.
                const QRect photo = ActivityLedgerDelegate::photoRect(m_view->visualRect(index), entry);
                // The photo opens only on an expanded card, when the tap falls inside its
                // rectangle and a path exists; the path is dereferenced only after that last test.
                // Any other tap on the card toggles it.
                if (m_model->isExpanded(entry.id) && photo.contains(pos) && entry.photoPath)
                    new PhotoViewerOverlay(window(), ActivityPhotoCache::instance().picture(*entry.photoPath));
                else
                    toggleExpanded(entry.id);
            }
        }
        // The view never sees the release, so its own click handling does not run on top of this.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The dossier ---------------------------------------------------------------------------------

void FarmActivityLedgerScreen::renderDossier()
{
    // Nothing is built while the pane is hidden. applyWidth clears the key and calls again when
    // the pane returns, so skipping here loses no update.
    if (!m_split)
        return;
    std::optional<ActivityEntry> entry;
    // Looks only among the entries the model shows, so a selected activity that the filter hides
    // leaves `entry` empty and the pane falls back to its hint.
    if (m_selectedId) {
        for (const ActivityEntry &e : m_model->visible()) {
            if (e.id == *m_selectedId)
                entry = e;
        }
    }
    // Names what the pane shows: an entry "a1" gives "a1|0" while unsynced and "a1|1" afterwards,
    // so a finished sync rebuilds the badge. A lone dash stands for the hint.
    const QString key = entry ? entry->id + QLatin1Char('|') + QString::number(entry->isSynced) : QStringLiteral("-");
    // The count covers a pane that has not been filled yet, which must be built whatever the key
    // says.
    if (key == m_dossierFor && m_dossierLayout->count() > 0)
        return;
    m_dossierFor = key;
    Kit::clearLayout(m_dossierLayout);
    m_dossierLayout->addWidget(buildDossier(entry));
}

// Shows the linked plot, or a neutral note when there is none; both forms keep the same frame, so
// the pane's layout does not shift.
QWidget *FarmActivityLedgerScreen::buildDossierPlotCard(const std::optional<PlotItem> &plot, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("dossierPlotCard"), Kit::CardLooks::misty(), Kit::CardScope::objectName);
    auto *row = Kit::row(card, {14, 12, 14, 12});
    if (!plot) {
        row->addWidget(Kit::iconTile(QStringLiteral("map"), 36, QColor(AppTheme::Palette::slate500), QColor(AppTheme::Palette::slate100), card));
        QLabel *general = Kit::text(QStringLiteral("General farm record (no specific plot polygon linked)"),
                                    {13, 500, QColor(AppTheme::Palette::slate600)}, card, Kit::TextLook::bodyRich);
        general->setObjectName(QStringLiteral("dossierGeneralRecord"));
        general->setWordWrap(true);
        row->addWidget(general, 1);
        return card;
    }
    row->addWidget(Kit::iconTile(QStringLiteral("landscape"), 40, QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), card));
    auto *texts = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    QLabel *name = Kit::text(plot->name, {15, 800, QColor(AppTheme::Palette::slate900)}, card, Kit::TextLook::bodyRich);
    name->setObjectName(QStringLiteral("dossierPlotName"));
    nameRow->addWidget(name);
    const bool verified = plot->isVerified();
    QLabel *badge = Kit::chip(verified ? QStringLiteral("Deforestation-Free") : QStringLiteral("Audit Pending"),
                              verified ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700), verified ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::amber100),
                              card, Kit::ChipLook::softTag);
    badge->setObjectName(QStringLiteral("dossierPlotBadge"));
    nameRow->addWidget(badge);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    // The area is rounded to one decimal, so 2.46 reads "2.5 Hectares".
    texts->addWidget(Kit::text(QString::number(plot->area, 'f', 1) + QStringLiteral(" Hectares • ") + plot->tenureType,
                               {12, 500, QColor(AppTheme::Palette::slate500)}, card, Kit::TextLook::bodyRich));
    row->addLayout(texts, 1);
    QPushButton *view = Kit::iconCaptionButton(QStringLiteral("View Plot"), AppTheme::Role::secondaryButton, QStringLiteral("map"), card);
    view->setObjectName(QStringLiteral("dossierViewPlot"));
    // Goes through the tab index in AppState; no page is pushed on top of this screen.
    connect(view, &QPushButton::clicked, this, [this] { m_state.setTabIndex(2); });
    row->addWidget(view);
    return card;
}

// Returns a page without a parent, which the caller's layout takes over. With no entry it is a
// centred hint; otherwise the type, title and date stay fixed at the top and the rest scrolls
// beneath them.
QWidget *FarmActivityLedgerScreen::buildDossier(const std::optional<ActivityEntry> &entry)
{
    auto *page = new QWidget;
    auto *column = Kit::column(page, {20, 16, 20, 16}, 12);
    if (!entry) {
        column->addStretch(1);
        column->addWidget(Kit::iconTile(QStringLiteral("touch_app"), 56, QColor(AppTheme::Palette::slate400), QColor(AppTheme::Palette::slate100), page, true), 0,
                          Qt::AlignHCenter);
        QLabel *title = Kit::text(QStringLiteral("Select an Activity to Inspect"), {16, 800, QColor(AppTheme::Palette::slate900)}, page,
                                  Kit::TextLook::bodyRich);
        title->setObjectName(QStringLiteral("dossierEmptyTitle"));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel *line =
            Kit::text(QStringLiteral("Click any activity record on the left to view the complete\nfield dossier, photo "
                                     "evidence, and plot boundary details."),
                      {13, 400, QColor(AppTheme::Palette::slate500)}, page, Kit::TextLook::bodyRich);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
        column->addStretch(2);
        return page;
    }
    // This reference is valid only while the page is being built, so the click handlers below
    // capture their own copies of the id and the type.
    const ActivityEntry &e = *entry;
    const QColor typeColor = QColor::fromRgba(ActivityLedger::typeColor(e.type));
    auto *head = new QHBoxLayout;
    head->addWidget(Kit::iconTile(getActivityIcon(e.type), 48, typeColor, Kit::tint(typeColor, 0.14), page));
    QLabel *typeBadge = Kit::chip(e.type.toUpper(), typeColor, Kit::tint(typeColor, 0.14), page, Kit::ChipLook::softTag);
    typeBadge->setObjectName(QStringLiteral("dossierTypeBadge"));
    head->addWidget(typeBadge);
    // Only the label is shortened: an id of 36 characters shows its first 16, a shorter one
    // appears whole. The clipboard receives the full id.
    const QString shortId = e.id.left(16);
    QPushButton *idChip = Kit::iconCaptionButton(QStringLiteral("#") + shortId, AppTheme::Role::textButton, QStringLiteral("content_copy"), page);
    idChip->setObjectName(QStringLiteral("dossierIdChip"));
    idChip->setToolTip(QStringLiteral("Copy Activity ID"));
    const QString fullId = e.id;
    connect(idChip, &QPushButton::clicked, this, [this, fullId] {
        Clipboard::current().setText(fullId);
        Kit::notice(this, QStringLiteral("Activity ID copied to clipboard"), AppSnackBar::Tone::neutral,
                    QStringLiteral("farmerSnackBar"), std::chrono::milliseconds(2000));
    });
    head->addWidget(idChip);
    head->addStretch(1);
    QLabel *sync = Kit::chip(e.isSynced ? QStringLiteral("Synced to Cloud") : QStringLiteral("Offline / Pending"),
                             e.isSynced ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700), e.isSynced ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::amber100),
                             page, Kit::ChipLook::softTag);
    sync->setObjectName(QStringLiteral("dossierSyncBadge"));
    head->addWidget(sync);
    column->addLayout(head);
    QLabel *title = Kit::text(e.title, {20, 800, QColor(AppTheme::Palette::slate900)}, page, Kit::TextLook::bodyRich);
    title->setObjectName(QStringLiteral("dossierTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(
        Kit::text(ActivityLedger::formatFullDate(e.timestamp), {12, 500, QColor(AppTheme::Palette::slate500)}, page, Kit::TextLook::bodyRich));

    auto *body = new QWidget;
    auto *bodyColumn = Kit::column(body, {0, 4, 8, 8}, 12);
    // Stays empty for an activity without a plot id, and the card then describes a general farm
    // record.
    std::optional<PlotItem> plot;
    if (e.plotId)
        plot = m_state.plotById(*e.plotId);
    bodyColumn->addWidget(buildDossierPlotCard(plot, body));
    bodyColumn->addWidget(dossierHeading(QStringLiteral("Field Notes & Parameters"), body));
    QLabel *notes = Kit::text(e.details.isEmpty() ? QStringLiteral("No additional field notes logged.") : e.details,
                              {13, 400, QColor(AppTheme::Palette::slate700)}, body, Kit::TextLook::bodyRich);
    notes->setObjectName(QStringLiteral("dossierNotes"));
    notes->setWordWrap(true);
    bodyColumn->addWidget(notes);
    bodyColumn->addWidget(dossierHeading(QStringLiteral("Verification & Photo Evidence"), body));
    if (e.photoPath) {
        bodyColumn->addWidget(buildActivityImagePreview(body, *e.photoPath, 14, 240));
    } else {
        QLabel *none = Kit::text(QStringLiteral("No photo evidence attached to this log"), {13, 600, QColor(AppTheme::Palette::slate600)}, body,
                                 Kit::TextLook::bodyRich);
        none->setObjectName(QStringLiteral("dossierNoPhoto"));
        bodyColumn->addWidget(none);
        QLabel *hint =
            Kit::text(QStringLiteral("Photos can be captured when recording activities in the field to support EUDR audits."),
                      {12, 400, QColor(AppTheme::Palette::slate500)}, body, Kit::TextLook::bodyRich);
        hint->setWordWrap(true);
        bodyColumn->addWidget(hint);
    }
    // Tests whether a verdict was recorded, not whether it is positive: isEuCompliant is an
    // optional, so a stored false opens this section too. Without a verdict, at least one detail
    // line is needed.
    if (e.isEuCompliant || (e.complianceDetails && !e.complianceDetails->isEmpty())) {
        bodyColumn->addWidget(dossierHeading(QStringLiteral("EUDR & Regulatory Compliance Audit"), body));
        // A missing verdict counts as not compliant. Two detail lines without a verdict give the
        // amber box with both lines; a verdict of true without details gives the green box with
        // its heading alone.
        const bool ok = e.isEuCompliant.value_or(false);
        auto *box = Kit::styledFrame(body, QStringLiteral("dossierComplianceBox"), ok ? AppTheme::sheet(QStringLiteral("QFrame#dossierComplianceBox { background: %green50; border: 1px solid %green200; border-radius: 12px; }"))
                              : AppTheme::sheet(QStringLiteral("QFrame#dossierComplianceBox { background: %amber50; border: 1px solid %amber200; border-radius: 12px; }")));
        auto *boxColumn = Kit::column(box, {12, 10, 12, 10});
        QLabel *verdict =
            Kit::text(ok ? QStringLiteral("EUDR Compliant Record") : QStringLiteral("Regulatory Action Items Pending"),
                      {14, 800, ok ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber700)}, box, Kit::TextLook::bodyRich);
        verdict->setObjectName(QStringLiteral("dossierComplianceVerdict"));
        boxColumn->addWidget(verdict);
        // value_or returns a temporary list, which the range-based loop keeps alive until it ends;
        // an absent list simply yields no lines.
        for (const QString &item : e.complianceDetails.value_or(QStringList{})) {
            auto *line = new QHBoxLayout;
            line->addWidget(Kit::iconTile(QStringLiteral("check"), 18, QColor(AppTheme::Palette::green700), Qt::transparent, box));
            QLabel *text = Kit::text(item, {13, 500, QColor(AppTheme::Palette::slate700)}, box, Kit::TextLook::bodyRich);
            text->setWordWrap(true);
            line->addWidget(text, 1);
            boxColumn->addLayout(line);
        }
        bodyColumn->addWidget(box);
    }
    QPushButton *again = Kit::iconCaptionButton(QStringLiteral("Log Another ") + e.type + QStringLiteral(" Entry"), AppTheme::Role::primaryButton, QStringLiteral("add"),
                                                body);
    again->setObjectName(QStringLiteral("dossierLogAnother"));
    const QString type = e.type;
    // The entry's type is handed to the sheet, so the next record starts from the same kind of
    // activity.
    connect(again, &QPushButton::clicked, this, [this, type] { showAddActivityModal(this, m_state, type); });
    bodyColumn->addWidget(again);
    bodyColumn->addStretch(1);
    // The scroll area gets all the spare height, so long notes or a photo scroll inside it and do
    // not push the header away.
    column->addWidget(Kit::scroll(body, page), 1);
    return page;
}
