/*
 * Creates the portal's widgets and keeps them in step with its state. The build methods make the
 * lasting frames once, mostly with empty texts, and render() later fills them from the mode, the
 * selected tab, the window width and the pending counts. The denial page and the queue lists are
 * made only when first needed, so they are reached through deniedPage() and queuePages(). Sidebar
 * entries and metric cards are instead replaced whole when a snapshot of what they show differs
 * from the last one. buildQueueContent() has to run before filter() or queuePages(), which use the
 * search field, the models and the stack it creates.
 */
#include "screens/admin/admin_portal_screen.h"

#include "screens/admin/admin_portal_blocks.h"
#include "theme/palette.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/navigator_results.h"
#include "navigation/safe_navigation.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/aggregator_review_screen.h"
#include "screens/admin/agrovet_review_screen.h"
#include "screens/admin/exporter_review_screen.h"
#include "screens/admin/farmer_kyc_review_screen.h"
#include "screens/admin/processor_review_screen.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/measured_label.h"
#include "widgets/scroll_slack.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>

using namespace AdminPortalBlocks;

// ---- Building ----

QWidget *AdminPortalScreen::buildDeniedPage()
{
    // Heading and text start empty because the cause of the denial can change from one render to
    // the next; render() fills them from deniedTexts() each time.
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("portalDenied"));
    auto *column = Kit::column(page, {0, 0, 0, 0}, 0);
    auto *bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("portalDeniedBar"));
    bar->setFixedHeight(56);
    auto *barRow = Kit::row(bar, {20, 0, 20, 0});
    barRow->addWidget(ReviewUi::label(QStringLiteral("Admin & Compliance Portal"), 18, 700, ReviewUi::kValue, bar,
                                      QStringLiteral("portalDeniedTitle")));
    column->addWidget(bar);

    // The window may be shorter than the page: the page then scrolls rather than squeezing
    // its texts and buttons into what is left.
    auto *area = Kit::scrollArea(page, QStringLiteral("portalDeniedScroll"), Kit::Scrolling::vertical);
    area->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto *centre = new QWidget;
    centre->setObjectName(QStringLiteral("portalDeniedCentre"));
    centre->setAutoFillBackground(false);
    auto *c = Kit::column(centre, {24, 24, 24, 24}, 14);
    // Spare height is shared 1 to 2 with the stretch after the buttons, so 300 px to spare leaves
    // 100 above and 200 below, and the block sits a little above the middle.
    c->addStretch(1);
    c->addWidget(AppIcon::label(QStringLiteral("gavel"), 56, QColor(AppTheme::Palette::amber700), centre), 0, Qt::AlignHCenter);
    m_deniedHeading = ReviewUi::label(QString(), 20, 700, ReviewUi::kValue, centre, QStringLiteral("portalDeniedHeading"));
    m_deniedHeading->setAlignment(Qt::AlignCenter);
    c->addWidget(m_deniedHeading);
    // The text wraps inside a centred column at most 560 px wide.
    auto *textColumn = new QWidget(centre);
    textColumn->setMaximumWidth(560);
    auto *textLayout = Kit::column(textColumn, {0, 0, 0, 0});
    m_deniedText = ReviewUi::label(QString(), 14, 500, AppTheme::Palette::slate600, textColumn, QStringLiteral("portalDeniedText"));
    m_deniedText->setAlignment(Qt::AlignCenter);
    textLayout->addWidget(m_deniedText);
    auto *textRow = new QHBoxLayout;
    textRow->addStretch(1);
    // The stretch of 100 against 1 on each side gives the column nearly all of the row until it
    // reaches its maximum: about 400 px of a 408 px row. In a wider row the side stretches share
    // what is left over 560. With equal stretches the text would be squeezed to a third on narrow
    // windows.
    textRow->addWidget(textColumn, 100);
    textRow->addStretch(1);
    c->addLayout(textRow);
    auto *buttons = new QWidget(centre);
    buttons->setObjectName(QStringLiteral("portalDeniedButtons"));
    // Holds only until the page is first rendered as denied, when setFixedWidth() replaces both
    // the minimum and the maximum.
    buttons->setMaximumWidth(620);
    auto *flow = new FlowLayout(buttons, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    // Wrapped lines stand centred under the centred texts.
    flow->setLineAlignment(Qt::AlignHCenter);
    QPushButton *recheck = ReviewUi::button(QStringLiteral("Re-check Permissions"), ReviewUi::ButtonLook::filledGreen,
                                            QStringLiteral("refresh"), buttons, QStringLiteral("portalRecheck"), AppTheme::Palette::green700);
    QPushButton *back = ReviewUi::button(QStringLiteral("Return to Workspace"), ReviewUi::ButtonLook::outlined, QString(),
                                         buttons, QStringLiteral("portalReturn"));
    QPushButton *signOut = ReviewUi::button(QStringLiteral("Sign Out"), ReviewUi::ButtonLook::textRed,
                                            QStringLiteral("logout"), buttons, QStringLiteral("portalDeniedSignOut"));
    connect(recheck, &QPushButton::clicked, this, [this] { recheckPermissions(); });
    connect(back, &QPushButton::clicked, this, [this] { leaveTo(QStringLiteral("/dashboard")); });
    // The `this->` is needed, since the local button of the same name hides the method.
    connect(signOut, &QPushButton::clicked, this, [this] { this->signOut(); });
    flow->addWidget(recheck);
    flow->addWidget(back);
    flow->addWidget(signOut);
    // Side by side while they fit on one line (the flow wraps them on narrower windows).
    m_deniedButtonsLine = recheck->sizeHint().width() + back->sizeHint().width() + signOut->sizeHint().width() + 2 * 10;
    // Kept with the length of one full line, which is the three size hints plus two gaps of 10:
    // hints of 180, 170 and 100 make 470. render() derives the width of the button row from it, so
    // a button added here must be added to that sum as well.
    m_deniedButtons = buttons;
    c->addWidget(buttons, 0, Qt::AlignHCenter);
    c->addStretch(2);
    area->setWidget(centre);
    column->addWidget(area, 1);
    ScrollSlack::absorb(area, c);
    return page;
}

// The narrow window's counterpart of the sidebar: render() shows one or the other and writes the
// title.
QWidget *AdminPortalScreen::buildTopBar()
{
    m_topBar = new QFrame(this);
    m_topBar->setObjectName(QStringLiteral("portalTopBar"));
    m_topBar->setFixedHeight(56);
    auto *row = Kit::row(m_topBar, {16, 0, 8, 0});
    m_topTitle = ReviewUi::label(QString(), 17, 700, AppTheme::Palette::white, m_topBar, QStringLiteral("portalTopTitle"));
    m_topTitle->setWordWrap(false);
    // With wrapping off, a long facility name would make the title demand its full width and hold
    // the window open. An ignored width policy lets the label shrink, and the text is cut instead.
    m_topTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_topTitle, 1);
    QToolButton *refresh = ReviewUi::iconButton(QStringLiteral("refresh"), 20, Qt::white, QStringLiteral("Reload Queues"),
                                                QStringLiteral("portalTopRefresh"), m_topBar, false);
    connect(refresh, &QToolButton::clicked, this, [this] { reloadAllQueues(); });
    row->addWidget(refresh);
    return m_topBar;
}

// Makes the parts that stay for the life of the screen. The titles, the identity and the scope
// note get their texts in renderSidebar(), which also makes the queue entries.
QWidget *AdminPortalScreen::buildSidebar()
{
    m_sidebar = new QFrame(this);
    m_sidebar->setObjectName(QStringLiteral("portalSidebar"));
    // renderMetricCards() subtracts the same constant when it works out the room beside the
    // sidebar, so the two must stay equal.
    m_sidebar->setFixedWidth(kSidebarWidth);
    auto *column = Kit::column(m_sidebar, {16, 20, 16, 16}, 10);

    // Layouts made with no parent belong to the column once they are added to it, but they create
    // no widget, so the labels in them name the sidebar as their parent themselves.
    auto *brand = Kit::row(nullptr, 10);
    brand->addWidget(AppIcon::label(QStringLiteral("shield"), 26, QColor(AppTheme::Palette::green400), m_sidebar), 0, Qt::AlignTop);
    auto *brandTexts = Kit::column(nullptr, 2);
    m_sidebarTitle = ReviewUi::label(QString(), 16, 700, AppTheme::Palette::white, m_sidebar, QStringLiteral("portalSidebarTitle"));
    m_sidebarSubtitle = ReviewUi::label(QString(), 12, 500, AppTheme::Palette::slate400, m_sidebar, QStringLiteral("portalSidebarSubtitle"));
    brandTexts->addWidget(m_sidebarTitle);
    brandTexts->addWidget(m_sidebarSubtitle);
    brand->addLayout(brandTexts, 1);
    column->addLayout(brand);

    auto *identity = new QFrame(m_sidebar);
    identity->setObjectName(QStringLiteral("portalIdentity"));
    auto *idRow = Kit::row(identity, {10, 10, 10, 10}, 10);
    auto *avatar = new QFrame(identity);
    avatar->setObjectName(QStringLiteral("portalAvatar"));
    avatar->setFixedSize(34, 34);
    auto *avatarLayout = Kit::column(avatar, {0, 0, 0, 0});
    avatarLayout->addWidget(AppIcon::label(QStringLiteral("person"), 18, QColor(AppTheme::Palette::slate200), avatar), 0, Qt::AlignCenter);
    idRow->addWidget(avatar);
    auto *idTexts = Kit::column(nullptr, 1);
    m_identityPhone = ReviewUi::label(QString(), 13, 700, AppTheme::Palette::white, identity, QStringLiteral("portalIdentityPhone"));
    m_identityRole = ReviewUi::label(QString(), 11, 500, AppTheme::Palette::slate400, identity, QStringLiteral("portalIdentityRole"));
    idTexts->addWidget(m_identityPhone);
    idTexts->addWidget(m_identityRole);
    idRow->addLayout(idTexts, 1);
    column->addWidget(identity);
    column->addSpacing(6);

    auto *items = new QWidget(m_sidebar);
    // The queue entries have a layout to themselves so that renderSidebar() can clear it without
    // touching the brand, the identity or the buttons around it.
    m_sidebarItems = Kit::column(items, {0, 0, 0, 0}, 4);
    column->addWidget(items);

    m_scopeNote = new QFrame(m_sidebar);
    m_scopeNote->setObjectName(QStringLiteral("portalScopeNote"));
    auto *note = Kit::column(m_scopeNote, {12, 10, 12, 10}, 4);
    auto *noteHead = Kit::row(nullptr, 6);
    noteHead->addWidget(AppIcon::label(QStringLiteral("verified_user"), 16, QColor(AppTheme::Palette::green400), m_scopeNote));
    noteHead->addWidget(ReviewUi::label(QStringLiteral("Scoped Jurisdiction"), 12, 700, AppTheme::Palette::white, m_scopeNote), 1);
    note->addLayout(noteHead);
    m_scopeNoteText = ReviewUi::label(QString(), 12, 500, AppTheme::Palette::slate300, m_scopeNote, QStringLiteral("portalScopeNoteText"));
    note->addWidget(m_scopeNoteText);
    column->addWidget(m_scopeNote);
    // Takes the spare height, which keeps the two buttons at the bottom.
    column->addStretch(1);

    QPushButton *back = portalDarkButton(QStringLiteral("Back to App"), QStringLiteral("arrow_back"), AppTheme::Palette::slate200, m_sidebar,
                                         QStringLiteral("portalBackToApp"));
    QPushButton *signOut = portalDarkButton(QStringLiteral("Sign Out"), QStringLiteral("logout"), AppTheme::Palette::red400, m_sidebar,
                                            QStringLiteral("portalSignOut"));
    connect(back, &QPushButton::clicked, this, [this] { leaveTo(QStringLiteral("/dashboard")); });
    connect(signOut, &QPushButton::clicked, this, [this] { this->signOut(); });
    column->addWidget(back);
    column->addWidget(signOut);
    return m_sidebar;
}

// The order of building counts here: signals are connected only after their widget has been
// filled, because the first item or tab added already changes the current index.
QWidget *AdminPortalScreen::buildQueueContent()
{
    m_queueContent = new QWidget(this);
    m_queueContent->setObjectName(QStringLiteral("portalQueueContent"));
    auto *column = Kit::column(m_queueContent, {0, 0, 0, 0}, 12);

    m_desktopHeader = new QFrame(m_queueContent);
    m_desktopHeader->setObjectName(QStringLiteral("portalDesktopHeader"));
    auto *header = Kit::row(m_desktopHeader, {20, 14, 20, 14});
    auto *headerTexts = Kit::column(nullptr, 2);
    m_headerTitle = ReviewUi::label(QString(), 20, 700, ReviewUi::kValue, m_desktopHeader, QStringLiteral("portalHeaderTitle"));
    m_headerSubtitle = ReviewUi::label(QString(), 13, 500, AppTheme::Palette::slate500, m_desktopHeader, QStringLiteral("portalHeaderSubtitle"));
    headerTexts->addWidget(m_headerTitle);
    headerTexts->addWidget(m_headerSubtitle);
    header->addLayout(headerTexts, 1);
    QPushButton *reload = ReviewUi::button(QStringLiteral("Reload Queues"), ReviewUi::ButtonLook::outlined,
                                           QStringLiteral("refresh"), m_desktopHeader, QStringLiteral("portalReload"));
    connect(reload, &QPushButton::clicked, this, [this] { reloadAllQueues(); });
    header->addWidget(reload, 0, Qt::AlignVCenter);
    column->addWidget(m_desktopHeader);

    m_cards = new QWidget(m_queueContent);
    m_cards->setObjectName(QStringLiteral("portalMetricCards"));
    // renderMetricCards() casts this widget's layout to FlowLayout without a check, so the type
    // must change in both places.
    auto *cards = new FlowLayout(m_cards, 12, 12);
    cards->setContentsMargins(20, 12, 20, 0);
    column->addWidget(m_cards);

    auto *bar = Kit::row(nullptr, {20, 0, 20, 0}, 10);
    m_search = new QLineEdit(m_queueContent);
    m_search->setObjectName(QStringLiteral("portalSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search by name, phone, town or licence..."));
    m_search->addAction(AppIcon::icon(QStringLiteral("search"), 18, QColor(AppTheme::Palette::slate500)), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Queues whose tab has not been opened have no filter yet and are passed over; filter()
        // gives them the current search text when it makes theirs.
        for (ReviewSearchFilter *filter : m_filters)
            if (filter)
                filter->setSearchText(text);
        // The new text may leave a queue without matches, or bring matches back, so the choice
        // between list and empty page is made again.
        renderLists();
    });
    bar->addWidget(m_search, 1);
    m_filter = new QComboBox(m_queueContent);
    m_filter->setObjectName(QStringLiteral("portalStatusFilter"));
    // The wording is what the box shows; the status value travels as item data and is what the
    // change handler reads back.
    for (const auto &choice : portalStatusChoices())
        m_filter->addItem(choice.second, choice.first);
    m_filter->setMinimumHeight(40);
    // As wide as its longest choice needs (in its 13 px type, inside its padding and arrow),
    // and no wider: the rest of the bar is the search field's.
    QFont filterFont = m_filter->font();
    filterFont.setPixelSize(13);
    int longest = 0;
    for (const auto &choice : portalStatusChoices())
        longest = qMax(longest, QFontMetrics(filterFont).horizontalAdvance(choice.second));
    m_filter->setMinimumWidth(170);
    // A longest text of 130 px gives 130 + 16 + 40 + 8 = 194, while one of 100 gives 164 and is
    // raised to 170. That floor keeps the maximum from falling below the minimum set above.
    m_filter->setMaximumWidth(qMax(170, longest + 16 + 40 + 8));
    // Connected after the box is filled, since adding the first item selects it and would
    // otherwise call setStatusFilter() in the middle of building.
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected, and there is then no status to apply.
        if (index >= 0)
            setStatusFilter(m_filter->itemData(index).toString());
    });
    bar->addWidget(m_filter);
    column->addLayout(bar);

    m_tabBar = new QTabBar(m_queueContent);
    m_tabBar->setObjectName(QStringLiteral("portalTabBar"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    // Tabs are added in queue order, so a tab's index is its queue number and setTab() can take it
    // unchanged.
    for (int q = 0; q < queueCount; ++q)
        m_tabBar->addTab(portalText(portalQueue(q).tab));
    // Adding the first tab makes it current and emits this signal. Connected any earlier, it would
    // reach setTab() before the list area and its stack exist.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { setTab(index); });
    auto *tabs = Kit::row(nullptr, {12, 0, 12, 0});
    tabs->addWidget(m_tabBar);
    tabs->addStretch(1);
    column->addLayout(tabs);

    m_listArea = new QStackedWidget(m_queueContent);
    m_listArea->setObjectName(QStringLiteral("portalListArea"));
    auto *loading = new QWidget(m_listArea);
    loading->setObjectName(QStringLiteral("portalLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusySpinner(32, QColor::fromRgba(ReviewUi::kBrandGreen), loading), 0, Qt::AlignCenter);
    // The spinner has to be page 0 and the stack of queues page 1, because renderLists() picks
    // them by number.
    m_listArea->addWidget(loading);
    // Every queue holds its cards from the start; the search over them and the list that
    // shows them are made when its tab is first shown.
    for (int q = 0; q < queueCount; ++q)
        m_models[q] = new ReviewCardModel(this);
    // Starts with no pages; queuePages() adds one for each queue as it is first shown, so a page's
    // position here follows the order of opening, not the queue number.
    m_lists = new QStackedWidget(m_listArea);
    m_listArea->addWidget(m_lists);
    column->addWidget(m_listArea, 1);
    return m_queueContent;
}

// Makes a stack of two pages for one queue, the list as page 0 and the empty notice as page 1.
// renderLists() switches between them by the number of rows that pass the filter.
QWidget *AdminPortalScreen::buildQueueList(Queue queue, QWidget *parent)
{
    auto *pages = new QStackedWidget(parent);
    pages->setObjectName(QStringLiteral("portalQueue:") + QString::fromLatin1(portalQueue(queue).countKey));
    auto *listPage = new QWidget(pages);
    auto *margins = Kit::column(listPage, {20, 0, 20, 0});
    auto *list = new QListView(listPage);
    list->setObjectName(QStringLiteral("portalList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Without tracking, the view gets mouse moves only while a button is held, which is too late
    // for anything that depends on hovering.
    list->setMouseTracking(true);
    // Cards differ in height with their wrapped lines, so the view must ask for the size of each
    // one instead of reusing the first.
    list->setUniformItemSizes(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not take ownership in setItemDelegate(), so it is made the delegate's parent
    // to have it deleted along with the list.
    auto *delegate = new ReviewCardDelegate(list);
    list->setItemDelegate(delegate);
    // The view is given the filter, not the card model, so its indexes belong to the filter. This
    // call also makes the filter, which renderLists() counts on for every queue that has pages.
    list->setModel(filter(queue));
    // Cards whose lines wrap beside a bar are taller there: no bar stays once they fit.
    ScrollSlack::dropIdleBar(list);
    connect(delegate, &ReviewCardDelegate::buttonClicked, this, [this, queue](const QModelIndex &index, int) {
        // The row is read through the clicked index, which needs no mapping back to the card
        // model. It is taken by its content, not its number, since the number changes with the
        // search.
        reviewRow(queue, index.data(ReviewCardModel::RowRole).toMap());
    });
    // A scrolling view receives its mouse and wheel events on the viewport, so the screen watches
    // that and not the list itself.
    list->viewport()->installEventFilter(this);
    margins->addWidget(list);
    pages->addWidget(listPage);

    auto *empty = new QWidget(pages);
    empty->setObjectName(QStringLiteral("portalEmpty"));
    auto *e = new QVBoxLayout(empty);
    e->addStretch(1);
    e->addWidget(AppIcon::label(QStringLiteral("inbox"), 44, QColor(AppTheme::Palette::slate400), empty), 0, Qt::AlignHCenter);
    QLabel *text = ReviewUi::label(portalText(portalQueue(queue).emptyText), 14, 500, AppTheme::Palette::slate500, empty,
                                   QStringLiteral("portalEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    e->addWidget(text);
    e->addStretch(2);
    empty->installEventFilter(this);
    pages->addWidget(empty);
    // Stored here rather than by the caller: queuePages() reads it back straight after this
    // returns, and a set entry is what stops a second build.
    m_queuePages[queue] = pages;
    return pages;
}

ReviewSearchFilter *AdminPortalScreen::filter(Queue queue) const
{
    // Made at first use, even though the method is const; the const_cast only serves to name the
    // screen as the owner. The text already typed is applied at once, so a tab opened during a
    // search starts out filtered.
    if (!m_filters[queue]) {
        m_filters[queue] = new ReviewSearchFilter(const_cast<AdminPortalScreen *>(this));
        m_filters[queue]->setSourceModel(m_models[queue]);
        m_filters[queue]->setSearchText(m_search->text());
    }
    return m_filters[queue];
}

QStackedWidget *AdminPortalScreen::queuePages(Queue queue)
{
    // buildQueueList() records the pages itself, so the return below finds them even on the first
    // call.
    if (!m_queuePages[queue])
        m_lists->addWidget(buildQueueList(queue, m_lists));
    return m_queuePages[queue];
}

// The first cause that holds wins, so the order matters: a phone that is offline and also lacks a
// session is told about the connection, since a new sign-in could not help before that. Only when
// all three checks pass does the denial mean that the account really lacks the role.
AdminPortalScreen::DeniedCause AdminPortalScreen::deniedCause(const AppState &state)
{
    // The compliance context is only read from the backend with the phone's own session;
    // without one of those the flags were cleared, not checked.
    if (!state.isSupabaseActive())
        return DeniedCause::noBackend;
    if (!state.isOnline)
        return DeniedCause::offline;
    if (!state.hasCurrentSupabasePhoneSession())
        return DeniedCause::noSession;
    return DeniedCause::notRegistered;
}

AdminPortalScreen::DeniedTexts AdminPortalScreen::deniedTexts(DeniedCause cause, const QString &phone)
{
    const QString account = QStringLiteral("your signed-in account (") + phone + QLatin1Char(')');
    switch (cause) {
    // Leaves the switch for the text at the end, which thus also serves any value without a case.
    // With no default label, the compiler can warn when a new cause is added and not handled.
    case DeniedCause::notRegistered: break;
    case DeniedCause::noBackend:
        return {QStringLiteral("Permissions Cannot Be Checked Offline"),
                QStringLiteral("Compliance officer and platform administrator permissions are checked with the Kavendu "
                               "backend. This copy of Kavendu is not connected to one, so the permissions of ")
                    + account + QStringLiteral(" cannot be checked.")};
    case DeniedCause::offline:
        return {QStringLiteral("Permissions Cannot Be Checked Offline"),
                QStringLiteral("Compliance officer and platform administrator permissions are checked with the Kavendu "
                               "backend, which cannot be reached now. Connect to the internet, then re-check the permissions of ")
                    + account + QLatin1Char('.')};
    case DeniedCause::noSession:
        return {QStringLiteral("Permissions Cannot Be Checked"),
                QStringLiteral("Compliance officer and platform administrator permissions are checked with an SMS sign-in "
                               "session, which this device does not hold now. Sign out, then sign in with an SMS code to "
                               "check the permissions of ")
                    + account + QLatin1Char('.')};
    }
    return {QStringLiteral("Compliance Officer Authorization Required"),
            QStringLiteral("Your signed-in account (") + phone
                + QStringLiteral(") is not registered with compliance officer or platform administrator permissions in "
                                 "Supabase.")};
}

QWidget *AdminPortalScreen::deniedPage()
{
    if (!m_deniedPage) {
        m_deniedPage = buildDeniedPage();
        // Inserting at 0 moves the workspace up by one, so positions in this stack depend on
        // whether the denial page has been made. render() therefore selects by widget, not by
        // index.
        m_modes->insertWidget(0, m_deniedPage);
    }
    return m_deniedPage;
}

// The card is never updated after it is made: the selection, count and width are fixed at
// creation, and any change to them leads renderMetricCards() to make a new one.
QWidget *AdminPortalScreen::metricCard(int tab, const QString &label, int count, const QString &icon, int width)
{
    const bool selected = tab == m_tab;
    auto *card = new PortalClickFrame([this, tab] { setTab(tab); }, m_cards);
    card->setObjectName(QStringLiteral("portalMetricCard"));
    card->setProperty("tab", tab);
    card->setProperty("selected", selected);
    card->setFixedWidth(width);
    const QRgb accent = selected ? AppTheme::Palette::green700 : AppTheme::Palette::slate600;
    auto *column = Kit::column(card, {12, 10, 12, 10}, 4);
    auto *top = new QHBoxLayout;
    top->addWidget(AppIcon::label(icon, 20, QColor::fromRgba(accent), card));
    top->addStretch(1);
    // A count of zero still shows as the large figure but gets no pill.
    if (count > 0)
        top->addWidget(portalPill(count, card));
    column->addLayout(top);
    QLabel *figure = ReviewUi::label(QString::number(count), 24, 800, selected ? AppTheme::Palette::green700 : ReviewUi::kValue, card,
                                     QStringLiteral("portalMetricCount"));
    figure->setWordWrap(false);
    column->addWidget(figure);
    // Made empty first because the shortening below needs the metrics of the label's own font.
    QLabel *name = ReviewUi::label(QString(), 12, 600, AppTheme::Palette::slate500, card, QStringLiteral("portalMetricLabel"));
    name->setWordWrap(false);
    // The 24 stands for the card's side margins of 12 each, so a 160 px card leaves 136 px for the
    // name. The tooltip keeps the full label for when it is cut.
    name->setText(name->fontMetrics().elidedText(label, Qt::ElideRight, width - 24));
    name->setToolTip(label);
    column->addWidget(name);
    return card;
}

QWidget *AdminPortalScreen::sidebarItem(int tab, const QString &label, const QString &icon, int count)
{
    const bool selected = tab == m_tab;
    auto *item = new PortalClickFrame(
        [this, tab] {
            setTab(tab);
            // While a review pane is open, render() keeps it in front of the queues, so a change
            // of tab alone would not bring the chosen queue into view.
            if (m_pane)
                closeReviewPane(false);
        },
        m_sidebar);
    item->setObjectName(QStringLiteral("portalSidebarItem"));
    item->setProperty("tab", tab);
    item->setProperty("selected", selected);
    auto *row = Kit::row(item, {10, 8, 10, 8}, 10);
    row->addWidget(AppIcon::label(icon, 18, selected ? QColor(AppTheme::Palette::green400) : QColor(AppTheme::Palette::slate400), item));
    row->addWidget(ReviewUi::label(label, 13, selected ? 700 : 500, selected ? AppTheme::Palette::white : AppTheme::Palette::slate300, item,
                                   QStringLiteral("portalSidebarLabel")),
                   1);
    if (count > 0)
        row->addWidget(portalPill(count, item));
    return item;
}

// ---- Rendering ----

void AdminPortalScreen::render()
{
    // Takes the mode once, so that every decision below rests on the same answer. It may be called
    // again at any time, as it sets the widgets from the current state instead of adding to them.
    const Mode current = mode();
    // A facility officer has this one queue only. The tab is corrected before the header, the
    // sidebar or the lists read it.
    if (current == Mode::facility)
        m_tab = duvevor;
    if (current == Mode::denied) {
        // Has to come before the page is selected below, since m_deniedPage is null until this
        // call makes it.
        deniedPage();
        const DeniedTexts texts = deniedTexts(deniedCause(m_state), m_state.userPhone());
        m_deniedHeading->setText(texts.heading);
        m_deniedText->setText(texts.text);
    }
    m_modes->setCurrentWidget(current == Mode::denied ? m_deniedPage : m_workspace);
    // Only the page shown holds the window to a size: the workspace's columns do not keep a
    // window that shows the denial from narrowing.
    for (int i = 0; i < m_modes->count(); ++i) {
        // A stacked layout leaves out the size of a page whose policy is Ignored. The loop runs
        // after the current page has been set, because it compares with the new index.
        const QSizePolicy::Policy policy = i == m_modes->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        m_modes->widget(i)->setSizePolicy(policy, policy);
    }
    if (current == Mode::denied) {
        // The 48 is the page's side margins of 24 each. With a button line of 470, a 1000 px
        // window keeps 470 and a 400 px window gives 352, so the buttons wrap. The lower limit of
        // 1 keeps the width positive in a very small window.
        m_deniedButtons->setFixedWidth(qMax(1, qMin(m_deniedButtonsLine, width() - 48)));
        // The workspace is not touched while denied; it keeps its last contents until a render in
        // another mode.
        return;
    }
    const bool national = current == Mode::national;
    const bool wide = isWide();
    const QString label = facilityLabel();

    m_topBar->setVisible(!wide);
    m_topTitle->setText(national ? QStringLiteral("Regulatory Approvals") : QStringLiteral("Facility KYC Approvals · ") + label);
    // True only when the sidebar's state is the opposite of the one wanted. isHidden() reads the
    // sidebar's own flag, whereas isVisible() would also be false while the window itself is not
    // yet shown.
    if (m_sidebar->isHidden() == wide) {
        m_sidebar->setVisible(wide);
        // Showing or hiding the sidebar drops the sizes the workspace has measured, but not
        // those of the row that holds it: a row measured with the sidebar would hold a
        // narrow window out to the sidebar's width beside the content.
        m_workspaceRow->invalidate();
    }
    m_desktopHeader->setVisible(wide);
    m_headerTitle->setText(national ? portalText(portalQueue(m_tab).headerTitle) : QStringLiteral("Farmer KYC Verifications"));
    m_headerSubtitle->setText(national ? QStringLiteral("National Regulatory & Platform Administration")
                                       : QStringLiteral("Facility Compliance Workstation · ") + label);
    // In a wide window the sidebar changes queues, and a facility officer has no second queue to
    // change to.
    m_tabBar->setVisible(!wide && national);
    if (m_tabBar->currentIndex() != m_tab) {
        // Without the blocker, moving the tab bar to match m_tab would emit currentChanged and
        // call setTab() from inside the render.
        const QSignalBlocker block(m_tabBar);
        m_tabBar->setCurrentIndex(m_tab);
    }
    // Skipped while narrow, so the entries may be out of date until the next wide render, when the
    // snapshot shows the difference.
    if (wide)
        renderSidebar();
    renderMetricCards();
    renderLists();
    // Comes after the queues are brought up to date, so they are current behind an open review
    // pane and ready when it closes.
    m_content->setCurrentWidget(m_pane ? m_paneHost : m_queueContent);
}

void AdminPortalScreen::renderSidebar()
{
    const bool national = mode() == Mode::national;
    const QString label = facilityLabel();
    m_sidebarTitle->setText(national ? QStringLiteral("Kavendu Admin") : QStringLiteral("Facility Compliance"));
    m_sidebarSubtitle->setText(national ? QStringLiteral("Platform Regulatory Portal") : label);
    m_identityPhone->setText(m_state.userPhone());
    m_identityRole->setText(national ? QStringLiteral("Platform Administrator") : QStringLiteral("Facility Compliance Officer"));
    m_scopeNote->setVisible(!national);
    m_scopeNoteText->setText(QStringLiteral("Approvals are restricted to farmers affiliated with ") + label + QLatin1Char('.'));
    // Holds just what the entries depend on. The facility label is left out because it appears
    // only in the texts above, which are written on every call.
    QVariantList shown{national, m_tab};
    for (int q = 0; q < queueCount; ++q)
        shown << pendingCount(Queue(q));
    // Leaving the entries alone when nothing changed avoids replacing widgets, perhaps under the
    // pointer, at each render.
    if (shown == m_sidebarShown)
        return;
    m_sidebarShown = shown;
    Kit::clearLayoutItems(m_sidebarItems);
    for (int q = 0; q < queueCount; ++q) {
        if (!national && q != duvevor)
            continue;
        const PortalQueueInfo &info = portalQueue(q);
        QWidget *item = sidebarItem(q, portalText(info.cardLabel), QString::fromLatin1(info.icon), pendingCount(Queue(q)));
        m_sidebarItems->addWidget(item);
        item->show(); // at once, in place of the item it replaces
    }
}

void AdminPortalScreen::renderMetricCards()
{
    const int width = ReviewRules::metricCardWidth(windowWidth());
    const bool national = mode() == Mode::national;
    // The cards are made again only when what they show changes, not at every resize.
    QVariantList shown{national, m_tab, width, isWide(), windowWidth(), facilityLabel()};
    for (int q = 0; q < queueCount; ++q)
        shown << pendingCount(Queue(q));
    // The window width and the wide flag are compared as well as the card width, because the scope
    // card below is sized from them and could change while the count card does not.
    if (shown == m_cardsShown)
        return;
    m_cardsShown = shown;
    auto *flow = static_cast<FlowLayout *>(m_cards->layout());
    Kit::clearLayoutItems(flow);
    for (int q = 0; q < queueCount; ++q) {
        if (!national && q != duvevor)
            continue;
        const PortalQueueInfo &info = portalQueue(q);
        QWidget *card = metricCard(q, portalText(info.cardLabel), pendingCount(Queue(q)), QString::fromLatin1(info.icon),
                                   width);
        flow->addWidget(card);
        card->show(); // at once, in place of the card it replaces
    }
    // The scope card is for facility officers alone; a platform administrator's view has no single
    // facility to name.
    if (national)
        return;
    auto *scope = new QFrame(m_cards);
    scope->setObjectName(QStringLiteral("portalScopeCard"));
    // Beside the count card when there is room, else on a line of its own.
    const int room = windowWidth() - (isWide() ? kSidebarWidth : 0) - 40;
    // The 40 above is the flow's side margins and the 12 is the gap between cards. In a narrow
    // layout 700 px wide with a 160 px count card, the room is 660 and 488 is left beside it, so
    // the card takes 488. At 400 px the room is 360 and only 188 is left, under 260, so it takes
    // all 360 on the next line. The result is kept between 200 and 520.
    scope->setFixedWidth(qMax(200, qMin(room - width - 12 >= 260 ? room - width - 12 : room, 520)));
    auto *row = Kit::row(scope, {12, 10, 12, 10}, 10);
    row->addWidget(AppIcon::label(QStringLiteral("verified_user"), 22, QColor(AppTheme::Palette::green700), scope), 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 3);
    texts->addWidget(ReviewUi::label(QStringLiteral("Assigned Facility Scope: ") + facilityLabel(), 13, 700, ReviewUi::kValue,
                                     scope, QStringLiteral("portalScopeTitle")));
    texts->addWidget(ReviewUi::label(QStringLiteral("Showing only farmer KYC registrations linked to your facility."), 12,
                                     500, AppTheme::Palette::slate500, scope));
    // Keeps both texts at the top if the row is taller than they need.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    flow->addWidget(scope);
    scope->show();
}

void AdminPortalScreen::renderLists()
{
    m_listArea->setCurrentIndex(m_loading ? 0 : 1);
    // Makes the selected queue's pages if this is its first showing, even while the spinner covers
    // them, so they are in place when loading ends.
    m_lists->setCurrentWidget(queuePages(Queue(m_tab)));
    // Goes over every queue already opened, not just the selected one, since one search text
    // applies to all. Queues never opened have no pages and are skipped. Where pages exist the
    // filter does too, because building the list made it. A search that matches no card turns the
    // queue to page 1, and clearing it brings back page 0 if there are cards.
    for (int q = 0; q < queueCount; ++q)
        if (m_queuePages[q])
            m_queuePages[q]->setCurrentIndex(m_filters[q]->rowCount() == 0 ? 1 : 0);
}
