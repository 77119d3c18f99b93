/*
 * Lists the lots that await final quality as searchable cards and opens a sheet from which one of
 * them can be released. The constructor sets up the pages and starts a load; buildContent() then
 * creates the header, the grid and the empty state, and ends in applyFilter(), which deals the
 * matching lots into columns. Later changes re-enter at the cheapest point: a new layout or
 * facility kind rebuilds the content, while a new query or column count only deals the cards
 * again. A released lot causes a reload, so the list follows the stored data rather than being
 * edited in place.
 */
#include "screens/processing/quality_releases_screen.h"

#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/processing/final_quality_sheet.h"
#include "screens/processing/processing_list_pages.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/coffee_product_form.h"
#include "services/processing/processing_figures.h"
#include "services/processing/quality_releases_view.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/processing/header_pill.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/processing/processing_screen_loads.h"
#include "widgets/processing/processing_search_field.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

namespace Quality = QualityReleasesView;
namespace Figures = ProcessingFigures;

// Compared with the width of the whole window, not of this widget. An embedded screen counts as
// wide at any size.
constexpr int kQualityWide = 800;
// Used both to cap the centred content and to work out the column count in resizeEvent(), so the
// two agree on very wide windows.
constexpr int kQualityMaxContent = 1440;
const QColor kQualityAccent(AppTheme::Palette::teal700);

// `name` becomes the label's object name, by which code such as TagChip::text() finds it again.
QLabel *qualityLabel(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    return ProcessingListStates::lineLabel(text, QLatin1String(name), px, weight, colour, parent);
}

// An outlined header button tinted with `colour`.
QPushButton *qualityHeaderActionButton(const QColor &colour, const QString &icon, const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(AppIcon::icon(icon, 16, colour));
    button->setMinimumHeight(40);
    // %1 colours both the text and the border, %2 the hover background. lighter(190) multiplies
    // the HSV value by 1.9 and takes any overflow out of the saturation, which turns a dark accent
    // into a pale tint.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid %1;"
                                         " border-radius: 10px; padding: 0 12px; font-weight: 600; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(colour.name(), colour.lighter(190).name()));
    return button;
}

// 0: full header; 1: narrowed (below 1000); 2: compact (below 820).
int qualityHeaderClass(int width)
{
    // The smaller limit has to be tested first, as a width below 820 is also below 1000. The input
    // is the content width without margins: 819 gives 2, 820 and 999 give 1, 1000 gives 0.
    if (width < 820)
        return 2;
    return width < 1000 ? 1 : 0;
}

} // namespace

// The chip keeps no copy of its text; the child label named tagChipText is the one place that
// holds it.
TagChip::TagChip(const QString &text, const QString &icon, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("tagChip"));
    // The rule is tied to the object name because QLabel is itself a QFrame: a plain QFrame rule
    // would also draw the border and background around the icon and the text inside.
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#tagChip { background: %teal50; border: 1px solid %teal100; border-radius: 10px; }")));
    auto *row = Kit::row(this, {8, 3, 10, 3}, 5);
    row->addWidget(AppIcon::label(icon, 13, kQualityAccent, this));
    row->addWidget(qualityLabel(text, "tagChipText", 12, 600, AppTheme::Css::teal800, this));
}

// Reads the text back from the child label and gives an empty string when there is no such label.
QString TagChip::text() const
{
    auto *label = findChild<QLabel *>(QStringLiteral("tagChipText"));
    return label ? label->text() : QString();
}

// Takes over the callback, which may be empty; mouseReleaseEvent() checks it before the call.
PathwayAction::PathwayAction(const QString &icon, const QString &label, const QColor &colour, std::function<void()> action,
                             QWidget *parent)
    : QFrame(parent), m_action(std::move(action))
{
    setObjectName(QStringLiteral("pathwayAction"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QFrame#pathwayAction { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(colour.lighter(195).name(), colour.lighter(160).name()));
    auto *column = Kit::column(this, {6, 10, 6, 10}, 4);
    column->addWidget(AppIcon::label(icon, 22, colour, this), 0, Qt::AlignHCenter);
    QLabel *text = qualityLabel(QString(), "pathwayActionLabel", 12, 700, AppTheme::Css::slate900, this);
    text->setAlignment(Qt::AlignCenter);
    // With an ignored horizontal size hint a long label cannot widen its tile, so tiles with equal
    // stretch stay equally wide. The tooltip still gives the full words when the space is short.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setText(label);
    text->setToolTip(label);
    column->addWidget(text);
    setProperty("label", label);
}

void PathwayAction::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Acts on release and only while the pointer is still inside, so a user can cancel by dragging
    // off the tile. The call comes last, so nothing of the tile is used after an action that
    // leaves the page.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

QualityReleasesScreen::QualityReleasesScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent), m_state(state), m_embedded(embedded), m_lots(new ProcessingFloorLotsLoad(this))
{
    auto *column = Kit::screenColumn(this, QStringLiteral("QualityReleasesScreen"), "slate50");
    // An embedded screen gets no bar of its own, so the bar and its title are tested before use
    // elsewhere. The bar is added before the pages to sit above them.
    if (!embedded) {
        const Kit::TopBar top =
            ProcessorDesk::backBar(this, QString(), QStringLiteral("qualityBack"), ScreenLeave::maybePop);
        m_appBarTitle = top.title;
        QFrame *bar = top.bar;
        bar->setObjectName(QStringLiteral("qualityAppBar"));
        m_back = top.back;
        column->addWidget(bar);
        m_appBar = bar;
        // Stays hidden until resizeEvent() knows the width; the wide layout shows its title in the
        // header instead.
        bar->hide();
    }
    // Fills m_pages and m_scroll and ties the load to this screen: Retry reloads, loaded lots lead
    // to buildContent(), and the end of a load is passed on as loadFinished. buildContent() needs
    // m_scroll, so this must come before the first load.
    addProcessingListPages(column, QStringLiteral("quality"), this, &m_pages, &m_scroll, m_lots,
                           {QStringLiteral("Could not load the lots awaiting release."), QStringLiteral("Retry"),
                            [this] { reload(); }, [this] { buildContent(); }, [this] { Q_EMIT loadFinished(); }});
    // The signal covers changes of the whole application state, of which only the facility kind
    // matters here. The bar title is cheap and is set each time; the content is rebuilt only under
    // the condition below.
    connect(&m_state, &AppState::changed, this, [this] {
        if (m_appBarTitle)
            m_appBarTitle->setText(isDryMill() ? QStringLiteral("Grading & Quality Release")
                                               : QStringLiteral("Final Quality & Release"));
        // Compares with the kind the content was built for, not with the previous signal. If the
        // page was built for another kind and the facility becomes a dry mill, it is rebuilt once;
        // further signals with the same kind leave the cards and the scroll position alone.
        if (m_lots->status() == ProcessingLoadBase::Status::succeeded && isDryMill() != m_builtDryMill)
            buildContent();
    });
    // The connection above runs only at the next change, so the first title has to be set here.
    if (m_appBarTitle)
        m_appBarTitle->setText(isDryMill() ? QStringLiteral("Grading & Quality Release")
                                           : QStringLiteral("Final Quality & Release"));
    // Comes last, when the pages and callbacks that receive the result are in place.
    reload();
}

QualityReleasesScreen::~QualityReleasesScreen() = default;

bool QualityReleasesScreen::isDryMill() const
{
    // Read from the state at every call, so the answer can change while the screen is open;
    // buildContent() notes the value it used in m_builtDryMill. Any other value, an empty one
    // included, gets the general wording.
    return m_state.activePrimaryFacilityType == QLatin1String("dry_mill");
}

// Only starts the load. The content is renewed through the callbacks given in the constructor, not
// by the caller.
void QualityReleasesScreen::reload()
{
    m_lots->reload(m_state);
}

// Sorts a resize into three cases: a changed layout rebuilds everything, a changed column count
// deals the cards again, and anything else costs nothing.
void QualityReleasesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *w = window();
    // The window decides between wide and narrow, whereas the header class and the columns below
    // follow this widget's own width, which may be smaller.
    const bool wide = m_embedded || (w ? w->width() : event->size().width()) >= kQualityWide;
    if (m_appBar)
        m_appBar->setVisible(!wide);
    // 48 and 32 are the left and right margins that buildContent() sets, 24 + 24 and 16 + 16, and
    // must change with them. A wide screen of 1600 gives min(1600, 1440) - 48 = 1392.
    const int contentWidth = qMin(event->size().width(), kQualityMaxContent) - (wide ? 48 : 32);
    const int headerClass = qualityHeaderClass(contentWidth);
    const int columns = ProcessingFigures::cardColumns(contentWidth);
    // The header class counts only when wide, since the narrow header does not use it. Shrinking a
    // wide screen from 1060 to 1040 takes the content from 1012 to 992, so the class goes from 0
    // to 1 and the header is rebuilt.
    if (wide != m_wide || (wide && headerClass != m_headerClass)) {
        m_wide = wide;
        m_headerClass = headerClass;
        m_columns = columns;
        // Before the lots are loaded the new values are just stored; the first buildContent()
        // picks them up.
        if (m_lots->status() == ProcessingLoadBase::Status::succeeded)
            buildContent();
        // A rebuild ends in applyFilter(), which already uses the new column count.
        return;
    }
    // Leaves the header alone, so the search field keeps its focus and cursor while the window is
    // dragged wider.
    if (columns != m_columns) {
        m_columns = columns;
        applyFilter();
    }
}

void QualityReleasesScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Whether there is a page to go back to depends on where the screen is shown, so this is
    // settled on show and not in the constructor.
    ProcessorDesk::showBackWhenPoppable(m_back, this);
}

// Handles clicks for the lot cards, which are plain frames without a click signal. The lot travels
// in the card's "row" property, and the event is passed on afterwards.
bool QualityReleasesScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("qualityLotCard")) {
        auto *card = static_cast<QWidget *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && card->rect().contains(mouse->position().toPoint()))
            openFinalQuality(card->property("row").toMap());
    }
    return QWidget::eventFilter(watched, event);
}

void QualityReleasesScreen::push(const QString &route)
{
    // Without a navigator around the screen the request is dropped.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushNamed(route);
}

// Embedded, the screen is one view of the workstation, so it switches that view through the state
// instead of pushing a route over it.
void QualityReleasesScreen::openOutturnStatements()
{
    if (m_embedded)
        m_state.setAggregatorDesktopView(AggregatorDesktopView::outturnStatements);
    else
        push(QStringLiteral("/aggregator/outturn-statements"));
}

QWidget *QualityReleasesScreen::buildWideHeader(QWidget *parent)
{
    const bool dry = isDryMill();
    // Class 2 includes the effects of class 1: narrowed shortens the count pill and drops the
    // moisture pill, compact also shortens the button labels.
    const bool narrowed = m_headerClass >= 1;
    const bool compact = m_headerClass == 2;
    // Counts all waiting lots, whatever the search says, so the pill does not change while the
    // user types. Its text is fixed at build time and renewed by the next buildContent().
    const QList<QVariantMap> waiting = Quality::waiting(m_lots->value());
    auto *header = Kit::styledFrame(parent, QStringLiteral("qualityHeader"), AppTheme::sheet(QStringLiteral("QFrame#qualityHeader { background: white; border: 1px solid %slate200;"
                                         " border-radius: 18px; }")));
    auto *column = Kit::column(header, {20, 16, 20, 18}, 14);
    auto *top = Kit::row(nullptr, 10);
    top->addWidget(Kit::iconBadge(QStringLiteral("verified_user"), kQualityAccent, QColor(AppTheme::Palette::teal100), 40, header));
    QLabel *title = qualityLabel(dry ? QStringLiteral("Grading & Export Quality Release")
                                     : QStringLiteral("Final Quality & Release"),
                                 "qualityTitle", 18, 700, AppTheme::Css::slate900, header);
    top->addWidget(title);
    auto *count = new HeaderPill(QColor(AppTheme::Palette::teal50), kQualityAccent, QStringLiteral("inventory"),
                                 Quality::countPill(int(waiting.size()), Quality::totalKg(waiting), narrowed), header);
    count->setObjectName(QStringLiteral("qualityCountPill"));
    top->addWidget(count, 0, Qt::AlignVCenter);
    if (!narrowed) {
        auto *moisture = new HeaderPill(QColor(AppTheme::Palette::blue50), QColor(AppTheme::Palette::blue700), QStringLiteral("water_drop"),
                                        QStringLiteral("Moisture target: 8.0% - 12.5%"), header);
        moisture->setObjectName(QStringLiteral("qualityMoisturePill"));
        top->addWidget(moisture, 0, Qt::AlignVCenter);
    }
    top->addStretch(1);
    column->addLayout(top);

    auto *second = Kit::row(nullptr, 10);
    m_search = new ProcessingSearchField(QStringLiteral("Search lots by lot code, variety, commodity..."), 42, header);
    second->addWidget(m_search, 1);
    // Adds one button to the second row, in the order of the calls. It captures locals by
    // reference, so it must not be kept beyond this function; each press handler is moved into its
    // connection.
    const auto action = [&](const char *name, const QColor &colour, const char *icon, const QString &full,
                            const QString &shortLabel, std::function<void()> onPress) {
        QPushButton *button = qualityHeaderActionButton(colour, QLatin1String(icon), compact ? shortLabel : full, header);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, std::move(onPress));
        second->addWidget(button);
    };
    // The statements are offered to dry mills only, which is one reason why a change of facility
    // kind needs a rebuild.
    if (dry)
        action("qualityOutturnStatements", QColor(AppTheme::Palette::indigo600), "description", QStringLiteral("Outturn Statements"),
               QStringLiteral("Outturn"), [this] { openOutturnStatements(); });
    action("qualityLossReport", QColor(AppTheme::Palette::amber700), "analytics", QStringLiteral("Loss Report"), QStringLiteral("Loss"),
           [this] { push(QStringLiteral("/aggregator/processing-loss-report")); });
    action("qualityQuarantined", QColor(AppTheme::Palette::red600), "warning", QStringLiteral("Quarantined"),
           QStringLiteral("Quarantine"), [this] { push(QStringLiteral("/aggregator/quarantined-coffee")); });
    action("qualityHeldGrades", QColor(AppTheme::Palette::teal700), "lock_clock", QStringLiteral("Held Grades"),
           QStringLiteral("Held"), [this] { push(QStringLiteral("/aggregator/held-grade-outputs")); });
    QToolButton *refresh =
        ProcessingListStates::refreshButton(QStringLiteral("qualityRefresh"), QStringLiteral("Refresh Lots"), header);
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    second->addWidget(refresh);
    column->addLayout(second);
    return header;
}

QWidget *QualityReleasesScreen::buildNarrowHeader(QWidget *parent)
{
    auto *header = Kit::styledFrame(parent, QStringLiteral("qualityNarrowHeader"), AppTheme::sheet(QStringLiteral("QFrame#qualityNarrowHeader { background: white; border: 1px solid %slate200;"
                                         " border-radius: 16px; }")));
    auto *column = Kit::column(header, {14, 14, 14, 14}, 10);
    auto *band = Kit::styledFrame(header, QStringLiteral("qualityBand"), AppTheme::sheet(QStringLiteral("QFrame#qualityBand { background: %teal50; border: none; border-radius: 10px; }")));
    auto *bandRow = Kit::row(band, {10, 8, 10, 8});
    bandRow->addWidget(AppIcon::label(QStringLiteral("verified_user"), 18, kQualityAccent, band));
    bandRow->addWidget(qualityLabel(QStringLiteral("Quality Control & Release Pathway"), "qualityBandText", 13, 700,
                                    AppTheme::Css::teal800, band),
                       1);
    column->addWidget(band);
    QLabel *text = qualityLabel(QStringLiteral("Authorized for Quality Inspectors & Managers. Manage final sorting reports, "
                                               "quarantine holds, or release held grades."),
                                "qualityNarrowText", 12, 400, AppTheme::Css::slate600, header);
    text->setWordWrap(true);
    column->addWidget(text);
    if (isDryMill()) {
        QPushButton *outturn = qualityHeaderActionButton(QColor(AppTheme::Palette::indigo600), QStringLiteral("description"),
                                                         QStringLiteral("Milling Outturn Statements"), header);
        outturn->setObjectName(QStringLiteral("qualityOutturnStatements"));
        // Pushes the route directly: resizeEvent() treats an embedded screen as wide, so this
        // header belongs to the standalone page.
        connect(outturn, &QPushButton::clicked, this, [this] { push(QStringLiteral("/aggregator/outturn-statements")); });
        column->addWidget(outturn);
    }
    // Equal stretch together with the ignored label width in PathwayAction gives the three tiles
    // the same share of the row.
    auto *tiles = Kit::row(nullptr, 8);
    tiles->addWidget(new PathwayAction(QStringLiteral("analytics"), QStringLiteral("Loss Report"), QColor(AppTheme::Palette::amber700),
                                       [this] { push(QStringLiteral("/aggregator/processing-loss-report")); }, header),
                     1);
    tiles->addWidget(new PathwayAction(QStringLiteral("warning"), QStringLiteral("Quarantined"), QColor(AppTheme::Palette::red600),
                                       [this] { push(QStringLiteral("/aggregator/quarantined-coffee")); }, header),
                     1);
    tiles->addWidget(new PathwayAction(QStringLiteral("lock_clock"), QStringLiteral("Held Grades"), kQualityAccent,
                                       [this] { push(QStringLiteral("/aggregator/held-grade-outputs")); }, header),
                     1);
    column->addLayout(tiles);
    // Both headers store their field in the same member, so the rest of the screen works with
    // whichever header was built last.
    m_search = new ProcessingSearchField(QStringLiteral("Search lots by lot code, variety, commodity..."), 44, header);
    column->addWidget(m_search);
    return header;
}

QFrame *QualityReleasesScreen::buildQualityLotCard(const QVariantMap &row, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("qualityLotCard"));
    card->setCursor(Qt::PointingHandCursor);
    card->setProperty("lotId", Figures::text(row.value(QStringLiteral("aggregate_lot_id"))));
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#qualityLotCard { background: white; border: 1px solid %slate200;"
                                       " border-radius: 16px; }")));
    // The vertical maximum policy keeps a card at its natural height, so a column with fewer cards
    // does not stretch them.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // No side margins here, so that the accent strip reaches both edges; the inner column brings
    // its own 16 pixels.
    auto *column = Kit::column(card, {0, 0, 0, 12}, 10);
    auto *accent = new QFrame(card);
    accent->setFixedHeight(5);
    accent->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %teal500; border: none; border-top-left-radius: 16px;"
                                         " border-top-right-radius: 16px;")));
    column->addWidget(accent);
    auto *inner = Kit::column(nullptr, {16, 0, 16, 0}, 10);
    column->addLayout(inner);

    auto *chips = new QHBoxLayout();
    chips->addWidget(Kit::chip(QStringLiteral("Awaiting QA Release"), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100),
                               card));
    chips->addStretch(1);
    const bool hasWeight = Figures::present(row, QStringLiteral("total_weight_kg"));
    if (hasWeight) {
        QLabel *weight = Kit::chip(Figures::kgText(Figures::weight(row.value(QStringLiteral("total_weight_kg")))),
                                   QColor(AppTheme::Palette::slate900), QColor(AppTheme::Palette::slate100), card);
        weight->setObjectName(QStringLiteral("qualityWeightChip"));
        chips->addWidget(weight);
    }
    inner->addLayout(chips);

    auto *identity = Kit::row(nullptr, 10);
    identity->addWidget(Kit::iconBadge(QStringLiteral("inventory"), kQualityAccent, QColor(AppTheme::Palette::teal100), 36, card),
                        0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    const QString code = Figures::text(row.value(QStringLiteral("lot_code")));
    QLabel *title = qualityLabel(code.isEmpty() ? QStringLiteral("Unknown Lot") : code, "qualityLotCode", 15, 700,
                                 AppTheme::Css::slate900, card);
    // Keeps a long lot code from setting the minimum width of the card and with it of the whole
    // column.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    texts->addWidget(qualityLabel(Quality::cardSubtitle(row), "qualityLotSubtitle", 12, 400, AppTheme::Css::slate500, card));
    if (Figures::present(row, QStringLiteral("return_custody_facility_id"))) {
        QLabel *ret = qualityLabel(QStringLiteral("Owner return MW declared on parchment waybill"), "qualityOwnerReturn", 12,
                                   600, AppTheme::Css::indigo600, card);
        ret->setWordWrap(true);
        texts->addWidget(ret);
    }
    identity->addLayout(texts, 1);
    inner->addLayout(identity);

    auto *tags = new QWidget(card);
    tags->setObjectName(QStringLiteral("qualityTags"));
    auto *flow = new FlowLayout(tags, 6, 6);
    const QString commodity = Figures::text(row.value(QStringLiteral("commodity")));
    if (!commodity.isEmpty())
        flow->addWidget(new TagChip(commodity, QStringLiteral("coffee"), tags));
    const QString variety = Quality::variety(row);
    if (!variety.isEmpty())
        flow->addWidget(new TagChip(variety, QStringLiteral("eco"), tags));
    const QVariant form = row.value(QStringLiteral("product_form"));
    // The form gets a tag only when it is a known product form; other values are not shown raw.
    if (isCoffeeProductForm(form))
        flow->addWidget(new TagChip(localizedCoffeeProductFormLabel(L10n::current(), form), QStringLiteral("inventory_box"),
                                    tags));
    // The tag box is already a child of the card. Left out of the layout but not hidden, it would
    // appear with the card at its top left corner.
    if (flow->count() > 0)
        inner->addWidget(tags);
    else
        tags->hide();

    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200; border: none;")));
    inner->addWidget(divider);
    // The doubled ampersand shows as one; a single one would be taken as the mark of a keyboard
    // shortcut.
    auto *footer = new QPushButton(QStringLiteral("Inspect && Release"), card);
    footer->setObjectName(QStringLiteral("qualityInspect"));
    footer->setCursor(Qt::PointingHandCursor);
    footer->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %teal700; background: transparent; border: none;"
                                         " font-weight: 700; padding: 4px 0; }")));
    // The row is a reference into the caller's list, which is gone by the time of a click, so the
    // handler needs its own copy.
    const QVariantMap copy = row;
    connect(footer, &QPushButton::clicked, this, [this, copy] { openFinalQuality(copy); });
    auto *footerRow = Kit::row(nullptr, 6);
    footerRow->addWidget(footer);
    footerRow->addWidget(AppIcon::label(QStringLiteral("arrow_forward"), 16, kQualityAccent, card));
    footerRow->addStretch(1);
    inner->addLayout(footerRow);
    // A press anywhere on the card opens the sheet, as its footer does.
    card->installEventFilter(this);
    // This is what eventFilter() reads to learn which lot was pressed.
    card->setProperty("row", copy);
    return card;
}

ProcessingListStates::ListEmptyState *QualityReleasesScreen::buildEmptyState(QWidget *parent)
{
    QPushButton *clear = Kit::secondaryButton(QStringLiteral("Clear search"), parent);
    clear->setObjectName(QStringLiteral("qualityClearSearch"));
    // Goes through setQuery(), so the search field is emptied along with the filter.
    connect(clear, &QPushButton::clicked, this, [this] { setQuery(QString()); });
    return new ProcessingListStates::ListEmptyState(QStringLiteral("quality"), {16, 0, 180}, clear, parent);
}

void QualityReleasesScreen::buildContent()
{
    if (m_content)
        m_content->deleteLater();
    // These layouts belong to the old grid and must not be reached through cardsInColumn() once it
    // is deleted.
    m_gridColumns.clear();
    m_builtDryMill = isDryMill();
    QWidget *content = nullptr;
    // Two widgets come back: the outer one goes into the scroll area, the content inside it takes
    // the header, the grid and the empty state.
    QWidget *outer = ProcessingListStates::centredContent(
        m_wide ? QStringLiteral("qualityWide") : QStringLiteral("qualityNarrow"), kQualityMaxContent, m_scroll, &content);
    m_content = outer;
    auto *column = new QVBoxLayout(content);
    if (m_wide)
        column->setContentsMargins(24, 20, 24, 20);
    else
        column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(16);
    column->addWidget(m_wide ? buildWideHeader(content) : buildNarrowHeader(content));
    // Needs m_search, so it must follow the header. It connects the new field with m_query, which
    // outlives the rebuild and so keeps the user's search.
    ProcessingListStates::followQuery(m_search, QStringLiteral("qualitySearch"), m_query, this, [this] { applyFilter(); });
    m_gridRow = ProcessingListStates::addColumnRow(column, QStringLiteral("qualityGrid"), content, m_grid);
    m_empty = buildEmptyState(content);
    column->addWidget(m_empty);
    column->addStretch(1);
    // The scroll area deletes its former widget here, with the old cards and search field. By now
    // the members refer to the new ones.
    m_scroll->setWidget(outer);
    applyFilter();
}

void QualityReleasesScreen::applyFilter()
{
    // A resize or setQuery() can arrive before the first content exists; the query is then applied
    // by buildContent().
    if (!m_grid)
        return;
    m_shownRows.clear();
    // The count is used as a divisor below, so it must be at least 1.
    const int columns = qMax(1, m_columns);
    m_gridColumns = ProcessingListStates::openColumns(m_gridRow, columns, 14);
    const QList<QVariantMap> waiting = Quality::waiting(m_lots->value());
    for (const QVariantMap &row : waiting) {
        if (!Quality::matches(row, m_query))
            continue;
        // The position comes from the cards shown so far, not from the lot's index, so lots that
        // do not match leave no holes. With three columns, five cards go to columns 0, 1, 2, 0, 1
        // and read from left to right.
        m_gridColumns.at(m_shownRows.size() % columns)->addWidget(buildQualityLotCard(row, m_grid));
        m_shownRows.append(row);
    }
    ProcessingListStates::closeColumns(m_gridColumns);
    const bool shown = !m_shownRows.isEmpty();
    m_grid->setVisible(shown);
    m_empty->setVisible(!shown);
    if (shown)
        return;
    // Judged by the unfiltered list: four waiting lots without a match count as no results, while
    // an empty list means nothing is waiting, even with a query typed in.
    const bool noResults = !waiting.isEmpty();
    // The query is joined on rather than put in with arg(), so a typed "%1" appears as it is.
    m_empty->showState({noResults ? QStringLiteral("search_off") : QStringLiteral("check_circle"), 52,
                        noResults ? QColor(AppTheme::Palette::slate400) : QColor(AppTheme::Palette::teal500), QString(),
                        noResults ? QStringLiteral("No lots match \"") + m_query + QLatin1Char('"')
                                  : QStringLiteral("No dried lots are awaiting final quality and release."),
                        noResults ? QStringLiteral("Try checking for typos or searching by commodity, variety, or lot code.")
                                  : QStringLiteral("Lots that complete the drying stage will automatically appear here for "
                                                   "moisture verification and green coffee grading."),
                        noResults ? QStringLiteral("Clear search") : QString()});
}

QList<QFrame *> QualityReleasesScreen::cardsInColumn(int column) const
{
    return ProcessingListStates::cardsInColumn<QFrame>(m_gridColumns, column);
}

// Sets the search from code. The query has to be taken over first, because applyFilter() reads
// m_query.
void QualityReleasesScreen::setQuery(const QString &query)
{
    ProcessorDesk::takeQuery(m_search, m_query, query);
    applyFilter();
}

// The row is taken by value, so the coroutine keeps its own copy across each wait, even if the
// card it came from is deleted meanwhile.
QCoro::Task<> QualityReleasesScreen::openFinalQuality(QVariantMap row)
{
    // The screen can be closed during any wait. After each one this pointer is checked before a
    // member is touched.
    QPointer<QualityReleasesScreen> self(this);
    // Lets the second load below run without going through `this`, which may be gone after the
    // first.
    AppState &state = m_state;
    const QString lotId = Figures::text(row.value(QStringLiteral("aggregate_lot_id")));
    std::exception_ptr failure;
    QList<QVariantMap> locations;
    QVariantMap progress;
    // The loads run one after the other, and a failure of either skips the rest. The exception is
    // kept, so that the check of the screen comes first for success and failure alike.
    try {
        locations = co_await state.loadFacilityStorageLocations();
        progress = co_await state.loadPrimaryProcessingLotProgress(lotId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Nothing opens; the inspector learns why instead of tapping again in vain.
        AppSnackBar::showToned(this, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error,
                               AppSnackBar::kErrorDuration, QStringLiteral("qualityPrepareError"));
        // Reports the end on failure too, so a listener is not left waiting. Nothing is sent when
        // the screen itself is gone.
        Q_EMIT finalQualityFinished(false);
        co_return;
    }
    // Waits until the sheet is done, which can take long, so the screen is checked again
    // afterwards.
    const bool released = co_await FinalQualitySheet::open(this, state, row, locations, progress, m_embedded);
    if (!self)
        co_return;
    // Leaving the sheet without a release changes nothing in the list, so the load is saved and
    // the scroll position kept.
    if (released)
        reload();
    // Marks the end of the sheet and does not wait for the reload started above; loadFinished
    // tells when that is done.
    Q_EMIT finalQualityFinished(released);
}
