/*
 * Builds a searchable card page and switches its list area between cards, an empty state and a
 * no-match state. The constructor lays out the frame without a model; a subclass then supplies one
 * through setCardModel(), which has to happen before setQuery() or showList() runs, since both use
 * m_filtered unchecked. Typing in the search field goes through setQuery() to the filter and on to
 * showList(). Refreshing by button or by pull calls the subclass's reload(). Width changes go
 * through applyWidth(), which swaps the two headers and the margins.
 */
#include "screens/processing/processing_card_list_page.h"

#include "screens/processing/processor_desk_widgets.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/header_pill.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_search_field.h"
#include "widgets/processing/round_robin_card_list.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

// reload() is pure virtual here, so the constructor only connects it to the refresh button and
// does not call it; the first load is left to the subclass.
ProcessingCardListPage::ProcessingCardListPage(const Spec &spec, QWidget *parent)
    : QWidget(parent)
    , m_prefix(spec.prefix)
    , m_noMatchLead(spec.noMatchLead)
{
    const QString &prefix = spec.prefix;
    auto *frame = Kit::screenColumn(this, spec.objectName, "slate50");
    frame->addWidget(ProcessorDesk::backBar(this, spec.barTitle, prefix + QStringLiteral("Back")).bar);

    auto *content = new QWidget(this);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 0);
    m_pages = ProcessingListStates::loadPages(prefix + QStringLiteral("Pages"), prefix, 0, content);

    // The loaded page: header card, 16 px, the list area.
    auto *loaded = new QWidget(m_pages);
    loaded->setObjectName(prefix + QStringLiteral("Loaded"));
    auto *loadedColumn = Kit::column(loaded, {0, 0, 0, 0}, 16);
    QVBoxLayout *headerColumn = nullptr;
    QWidget *header = ProcessingListStates::headerCard(prefix + QStringLiteral("Header"), loaded, &headerColumn);
    m_wideHeader = new QWidget(header);
    m_wideHeader->setObjectName(prefix + QStringLiteral("WideHeader"));
    m_wideRow = Kit::row(m_wideHeader, {0, 0, 0, 0}, 10);
    m_wideRow->addWidget(Kit::iconBadge(spec.badgeIcon, spec.badgeColour, spec.badgeFill, 40, m_wideHeader));
    QLabel *title =
        ProcessingListStates::label(spec.title, prefix + QStringLiteral("Title"), 18, 700, AppTheme::Css::slate900, m_wideHeader);
    title->setWordWrap(false);
    m_wideRow->addWidget(title);
    m_wideRow->addStretch(1);
    QToolButton *refresh =
        ProcessingListStates::refreshButton(prefix + QStringLiteral("Refresh"), spec.refreshTip, m_wideHeader);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    m_wideRow->addWidget(refresh);
    headerColumn->addWidget(m_wideHeader);
    m_narrowHeader =
        ProcessingListStates::label(spec.banner, prefix + QStringLiteral("Banner"), 13, 600, spec.bannerColour, header);
    headerColumn->addWidget(m_narrowHeader);
    m_search = new ProcessingSearchField(spec.searchHint, 42, header);
    m_search->setObjectName(prefix + QStringLiteral("Search"));
    connect(m_search, &ProcessingSearchField::queryChanged, this, [this](const QString &query) { setQuery(query); });
    headerColumn->addWidget(m_search);
    loadedColumn->addWidget(header);

    m_listArea = new QStackedWidget(loaded);
    m_listArea->setObjectName(prefix + QStringLiteral("ListArea"));
    m_emptyPage = ProcessingListStates::statePage(
        {prefix + QStringLiteral("Empty"), prefix, spec.emptyIcon, spec.emptyTitle, spec.emptyLine, QString()}, nullptr,
        nullptr, m_listArea);
    m_listArea->addWidget(m_emptyPage);
    QPushButton *clear = nullptr;
    m_noResultsPage = ProcessingListStates::statePage({prefix + QStringLiteral("NoResults"), prefix,
                                                       QStringLiteral("search_off"), QString(), spec.noResultsLine,
                                                       QStringLiteral("Clear search")},
                                                      &m_noResultsTitle, &clear, m_listArea);
    m_listArea->addWidget(m_noResultsPage);
    // Clearing goes through the search field rather than the filter, so the visible text and the
    // query stay in step.
    connect(clear, &QPushButton::clicked, this, [this] { m_search->clearQuery(); });
    loadedColumn->addWidget(m_listArea, 1);
    m_pages->setContent(loaded);
    column->addWidget(m_pages, 1);
    frame->addWidget(new ResponsiveContentWrapper(content, 1440, QMargins(16, 12, 16, 12), this), 1);
    // This comes last because applyWidth() uses both headers and looks the wrapper up among the
    // children.
    applyWidth();
}

void ProcessingCardListPage::setCardModel(RecordQueryFilterModel *filtered, QAbstractItemDelegate *delegate)
{
    // The first model and delegate stay for the life of the page; a later call is ignored.
    if (m_cards)
        return;
    m_filtered = filtered;
    m_cards = new RoundRobinCardList(filtered, delegate, m_listArea);
    m_cards->setObjectName(m_prefix + QStringLiteral("Cards"));
    PullToRefresh::attachInstant(m_cards, [this] { reload(); });
    // The empty and no-match pages are already in the stack, and inserting ahead of them leaves
    // the earlier page current, so the cards have to be selected explicitly.
    m_listArea->insertWidget(0, m_cards);
    m_listArea->setCurrentIndex(0);
}

HeaderPill *ProcessingCardListPage::addHeaderPill(const QColor &fill, const QColor &accent, const QString &icon,
                                                  const QString &name)
{
    auto *pill = new HeaderPill(fill, accent, icon, QString(), this);
    // The badge is at index 0 and the title at 1, so the first pill goes in at 2 and the second at
    // 3, pushing the stretch and the refresh button right. Another fixed widget placed before the
    // pills would need the 2 raised.
    pill->setObjectName(name);
    // After the badge, the title and the pills before it; the stretch and refresh follow.
    m_wideRow->insertWidget(2 + m_pillsAdded, pill, 0);
    ++m_pillsAdded;
    return pill;
}

void ProcessingCardListPage::setQuery(const QString &query)
{
    m_filtered->setQuery(query);
    showList();
}

// The filtered count is tested first, then the source count tells why nothing is left: 5 loaded
// rows with 0 matches give the no-match page, 0 loaded rows give the empty page even while a query
// is set. The page does not follow model changes by itself, so call this after the rows change.
void ProcessingCardListPage::showList()
{
    if (m_filtered->rowCount() > 0) {
        m_listArea->setCurrentWidget(m_cards);
    } else if (m_filtered->sourceModel()->rowCount() == 0) {
        m_listArea->setCurrentWidget(m_emptyPage);
    } else {
        m_noResultsTitle->setText(m_noMatchLead + QLatin1Char('"') + m_filtered->query() + QLatin1Char('"'));
        m_listArea->setCurrentWidget(m_noResultsPage);
    }
}

void ProcessingCardListPage::applyWidth()
{
    // The top-level window's width decides, not the page's own, so a page in a 700 wide pane of a
    // 1200 wide window still gets the wide header.
    const QWidget *w = window();
    m_wide = w && w->width() >= 800;
    m_wideHeader->setVisible(m_wide);
    m_narrowHeader->setVisible(!m_wide);
    auto *wrapper = findChild<ResponsiveContentWrapper *>(QStringLiteral("responsiveContentWrapper"));
    if (wrapper && wrapper->layout())
        wrapper->layout()->setContentsMargins(m_wide ? QMargins(24, 20, 24, 20) : QMargins(16, 12, 16, 12));
}

void ProcessingCardListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}
