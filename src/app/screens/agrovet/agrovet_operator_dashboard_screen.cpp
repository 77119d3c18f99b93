/*
 * Builds the agrovet operator's dashboard as one scrolled page, in a phone or a desktop layout,
 * out of the current AppState. A built page is not updated in place: a change of state, or a
 * resize that calls for another layout, queues a rebuild that replaces the whole page, and the
 * first build waits for the show event. The builders read the state and pass it through the
 * OperatorDashboardRules functions. Taps lead back to the state's desktop view, to a route or to a
 * dialog, many of them through gated(), which stops a store that is not verified. Work that waits,
 * such as reloading or locking, runs in coroutines that hold a QPointer to the screen, because the
 * screen may be gone when the wait ends.
 */
#include "screens/agrovet/agrovet_operator_dashboard_screen.h"
#include "services/auth/lock_texts.h"
#include "theme/palette.h"

#include "l10n/l10n.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/finance/finance_page_links.h"
#include "screens/agrovet/add_product_sheet.h"
#include "screens/agrovet/agrovet_operator_dashboard_rules.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/credit/credit_pickup_dialog.h"
#include "screens/shell/shell_gates.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/pill_label.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/quick_actions.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

namespace ODR = OperatorDashboardRules;

namespace {

// The inks shared by both layouts: ink for headings and figures, muted for secondary text, and
// green, amber and red for what is in order, what is waiting or running low, and what has run out.
const QColor kDashInk(AppTheme::Palette::slate900);
const QColor kDashMuted(AppTheme::Palette::slate500);
const QColor kDashGreen(AppTheme::Palette::green700);
const QColor kDashAmber(AppTheme::Palette::amber700);
const QColor kDashRed(AppTheme::Palette::red600);
const QColor kDashBlue(AppTheme::Palette::blue700);
// Caps the centred desktop column. It has to stay at or above the side-by-side minimum below, or
// sideBySideFits could not be true at any window width.
constexpr int kDashDesktopMaxWidth = 1280;
// The narrowest desktop column (inside the page margins) that holds the recent requests
// (three fifths) beside the store cards: below it a row's name and items would wrap and its
// status tag run into them.
constexpr int kDashSideBySideMinWidth = 1040;
// Both sides together: buildDesktop gives each side half of it, 24 pixels, and sideBySideFits
// takes the whole off the width. Keeping one constant for both keeps the test in step with the
// real margins.
constexpr int kDashDesktopSideMargins = 48;

// The sheet is bound to the object name, so the border and fill stay on this frame and are not
// taken up by the frames and labels inside it. Fill and border are put in as they stand, so
// callers resolve theme tokens with AppTheme::sheet first.
QFrame *dashCard(const QString &name, QWidget *parent, const QString &fill = QStringLiteral("white"),
                 const QString &border = AppTheme::sheet(QStringLiteral("%slate200")))
{
    auto *card = Kit::styledFrame(parent, name, QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(name, fill, border));
    return card;
}

QLabel *dashLine(const QString &text, int px, int weight, const QColor &colour, QWidget *parent,
                 const QString &name = QString())
{
    QLabel *label = Kit::text(text, {px, weight, colour}, parent, Kit::TextLook::measured);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

PillLabel *dashPill(const QString &text, const QColor &colour, QWidget *parent, const QString &name)
{
    QColor fill = colour;
    // An alpha of 28 out of 255 is about 11 percent, so the pill is a faint tint of its own text
    // colour and one colour argument settles both.
    fill.setAlpha(28);
    auto *pill = new PillLabel(text, colour, fill, 11, parent);
    pill->setObjectName(name);
    return pill;
}

QPushButton *dashTextButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %green700; background: transparent; font-weight: 700; border: none;"
                                         " padding: 4px 8px; min-height: 0px; }"
                                         "QPushButton:hover { text-decoration: underline; }")));
    return button;
}

// A heading with a button at its end.
QWidget *dashHeading(const QString &title, QPushButton *action, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = Kit::row(row, {0, 0, 0, 0});
    layout->addWidget(dashLine(title, 16, 800, kDashInk, row), 1);
    // The action may be null, which leaves a plain heading. Adding the button to the layout also
    // makes it a child of this row, whatever parent it was created with.
    if (action)
        layout->addWidget(action);
    return row;
}

// A missing key, an empty text and one of blanks alone all count as absent, so a row shows the
// fallback and not a gap.
QString dashFieldOr(const QVariantMap &map, const char *key, const QString &fallback)
{
    const QString value = map.value(QString::fromLatin1(key)).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}

Money dashTotal(const QVariantMap &request)
{
    // A cost that is missing or can't be read becomes a default Money, so the request still gets
    // its row.
    return Money::fromVariant(request.value(QStringLiteral("total_cost"))).value_or(Money());
}

// Keeps the order of the state's list and does not sort, so the "recent" rows are simply the first
// entries of it. An entry that is not a map turns into an empty one, which still takes a row and
// is shown with fallback texts.
QList<QVariantMap> dashQueue(const AppState &state)
{
    QList<QVariantMap> queue;
    for (const QVariant &row : state.operatorCreditRequests)
        queue.append(row.toMap());
    return queue;
}

// A round badge with text in it.
QLabel *dashBadge(const QString &text, int size, const QString &fill, const QString &ink, QWidget *parent)
{
    auto *badge = new QLabel(text, parent);
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    // Half the size as the radius makes the square a circle, and the letters take two fifths of
    // it: a badge of 38 gets a radius of 19 and a font of 15 pixels.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; font-weight: 800;"
                                        " font-size: %4px; }")
                             .arg(fill, ink)
                             .arg(size / 2)
                             .arg(size * 2 / 5));
    return badge;
}

// A card that answers a press and release inside it (the KPI cards, the phone's request cards).
class DashTapCard : public QFrame
{
public:
    // An empty onTap is allowed and makes a plain card: the cursor stays as it is, the hover
    // border equals the resting one, and a release does nothing.
    DashTapCard(const QString &name, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(name);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        // The theme tokens are resolved first and the numbered places are filled afterwards, so
        // the border colour that goes into the second place has to be resolved on its own.
        setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %slate200; border-radius: 14px; }"
                                     "QFrame#%1:hover { border-color: %2; }"))
                          .arg(name, m_onTap ? AppTheme::sheet(QStringLiteral("%green700")) : AppTheme::sheet(QStringLiteral("%slate200"))));
        // Makes Qt repaint the frame when the pointer enters or leaves it, which the hover rule of
        // the sheet relies on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QFrame::mouseReleaseEvent(event);
        // The release is delivered here even after the pointer was dragged off with the button
        // held, so the rect test lets the user cancel a tap by moving away. The handler is called
        // last because it may cause the page, and this card with it, to be replaced.
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The waving hand after a name, where the interface font can draw it.
// The desktop greeting: it asks for the width of its text on one line and wraps only when
// the header cannot give it that (a wrapping label alone asks for a narrow guess and wraps
// the store's name however wide the window is).
class DashGreetingLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // The height is asked for at the same width that is returned; pairing the one-line width with
    // the base class's own height could reserve room for several lines. A text 400 pixels wide
    // without margins asks for 401, or for the base width where that is larger.
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        const int line = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2 * margin() + 1;
        const int width = qMax(QLabel::sizeHint().width(), line);
        return {width, heightForWidth(width)};
    }
};

// Returns the hand with its leading blank, or an empty string, so callers can append the result
// without a test. The character lies above the 16-bit range, so the check needs the UCS-4 call and
// not one that takes a QChar.
QString dashWave(const QFont &font)
{
    return QFontMetrics(font).inFontUcs4(0x1F44B) ? QStringLiteral(" 👋") : QString();
}

} // namespace

AgrovetOperatorDashboardScreen::AgrovetOperatorDashboardScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("agrovetOperatorDashboard"));
    auto *layout = Kit::column(this, {0, 0, 0, 0});
    m_scroll = Kit::scrollArea(this, QStringLiteral("operatorDashboardScroll"), Kit::Scrolling::vertical);
    m_scroll->setStyleSheet(AppTheme::sheet(QStringLiteral("QScrollArea { background: %slate50; }")));
    layout->addWidget(m_scroll);
    // Pulling down has no desktop gesture here: F5 reloads the store as the header's button does.
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // owner. The header's refresh button takes the same path.
    connect(reload, &QShortcut::activated, this, [this] { refreshStore(this, &m_state); });
    // Connected before there is a page. Changes that arrive until the first show are ignored by
    // scheduleRebuild, and nothing is lost, since the builders read the state afresh.
    connect(&m_state, &AppState::changed, this, &AgrovetOperatorDashboardScreen::scheduleRebuild);
    m_desktop = DesktopModalHelper::isDesktop(this);
    // Built when first shown, at the width it is shown at: built here, at a new widget's
    // width, it would be built again for the real one (and a hidden tab would build it for
    // nothing).
}

void AgrovetOperatorDashboardScreen::scheduleRebuild()
{
    // Several changes in one turn of the event loop, say five signals from one load, end in a
    // single rebuild. Without a page there is nothing to refresh, as showEvent will build it.
    if (m_rebuildQueued || !m_content)
        return;
    m_rebuildQueued = true;
    // The zero timer lets the handler that raised the change finish before its page is replaced.
    // With the screen as context the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change raised while the page is being built queues
        // another one and is not swallowed.
        m_rebuildQueued = false;
        rebuild();
    });
}

bool AgrovetOperatorDashboardScreen::sideBySideFits() const
{
    // A screen 1088 pixels wide leaves 1040 after the margins and just fits; at 1087 the cards go
    // below the requests. Beyond 1328 the capped column no longer grows and the answer stays true.
    return qMin(width() - kDashDesktopSideMargins, kDashDesktopMaxWidth) >= kDashSideBySideMinWidth;
}

void AgrovetOperatorDashboardScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layouts stretch by themselves, so a resize costs a rebuild only when it crosses a
    // threshold: phone to desktop or back, or, on the desktop, one column to two. Dragging the
    // window edge between thresholds leaves the page alone.
    if (m_content && (DesktopModalHelper::isDesktop(this) != m_desktop || (m_desktop && sideBySideFits() != m_sideBySide)))
        scheduleRebuild();
}

void AgrovetOperatorDashboardScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Builds the first page, and builds again when the window crossed a threshold while this
    // screen was hidden. It calls rebuild directly and not through the queue, so that the right
    // layout is in place before the screen is painted.
    if (!m_content || DesktopModalHelper::isDesktop(this) != m_desktop || (m_desktop && sideBySideFits() != m_sideBySide))
        rebuild();
}

void AgrovetOperatorDashboardScreen::rebuild()
{
    // Both flags are set before any builder runs, because buildDesktop and buildQuickActions
    // choose by them, and the resize and show handlers later compare the window with the values
    // stored here.
    m_desktop = DesktopModalHelper::isDesktop(this);
    m_sideBySide = m_desktop && sideBySideFits();
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // takeWidget hands the old page over to this function, which must therefore dispose of it; on
    // the first build it returns null.
    if (QWidget *old = m_scroll->takeWidget()) {
        // A press handler may be what caused this rebuild: its button goes later.
        old->hide();
        old->deleteLater();
    }
    m_content = m_desktop ? buildDesktop() : buildPhone();
    m_scroll->setWidget(m_content);
    // Puts the reader back where they were, so that a background change does not jump to the top.
    // The scroll bar cuts a value beyond its range, so a shorter new page ends at its bottom.
    m_scroll->verticalScrollBar()->setValue(scroll);
}

// ---- Phone layout ----

QWidget *AgrovetOperatorDashboardScreen::buildPhoneHeader()
{
    auto *band = Kit::styledFrame(nullptr, QStringLiteral("operatorPhoneHeader"), AppTheme::sheet(QStringLiteral("QFrame#operatorPhoneHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                       " stop:0 %green800, stop:1 %green700); border-bottom-left-radius: 22px;"
                                       " border-bottom-right-radius: 22px; }")));
    auto *row = Kit::row(band, {16, 18, 16, 18}, 12);

    auto *avatar = new QToolButton(band);
    avatar->setObjectName(QStringLiteral("operatorAvatar"));
    avatar->setText(ODR::initials(m_state.sessionName));
    avatar->setToolTip(QStringLiteral("Lock App"));
    avatar->setFixedSize(46, 46);
    avatar->setCursor(Qt::PointingHandCursor);
    avatar->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { background: white; color: %green800; border-radius: 23px;"
                                         " font-weight: 800; font-size: 16px; border: none; }")));
    auto *dot = new QLabel(avatar);
    dot->setObjectName(QStringLiteral("operatorOnlineDot"));
    dot->setProperty("online", m_state.isBackendOnline());
    dot->setFixedSize(12, 12);
    // The dot is a child of the avatar and sits flush in its lower right corner: 34 plus its own
    // 12 makes the avatar's 46.
    dot->move(34, 34);
    dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 2px solid white; border-radius: 6px; }")
                           .arg(AppTheme::cssColor(m_state.isBackendOnline() ? AppTheme::Color::online : AppTheme::Color::error)));
    connect(avatar, &QToolButton::clicked, this, &AgrovetOperatorDashboardScreen::openLockDialog);
    row->addWidget(avatar);

    auto *texts = Kit::column(nullptr, 2);
    // The hour is read when the page is built, so the greeting moves from morning to afternoon
    // with the next rebuild and not by itself.
    texts->addWidget(dashLine(ODR::greeting(Clock::current().now().time()), 13, 500, QColor(AppTheme::Palette::green100), band,
                              QStringLiteral("operatorGreeting")));
    auto *nameRow = Kit::row(nullptr, 6);
    const QString name = m_state.sessionName.trimmed().isEmpty() ? QStringLiteral("Agrovet Operator") : m_state.sessionName.trimmed();
    QLabel *nameLabel = Kit::text(name, {17, 800, Qt::white}, band, Kit::TextLook::measured);
    // The text is set a second time because the hand depends on the font of the finished label,
    // which does not exist until the label has been made with the bare name.
    nameLabel->setText(name + dashWave(nameLabel->font()));
    nameLabel->setObjectName(QStringLiteral("operatorName"));
    nameRow->addWidget(nameLabel);
    if (m_state.agrovetAccessState() == AgrovetAccessState::verified) {
        auto *mark = new QLabel(band);
        mark->setObjectName(QStringLiteral("operatorVerifiedMark"));
        mark->setPixmap(ShellIcon::pixmap(QStringLiteral("verified_user"), 16, Qt::white));
        nameRow->addWidget(mark);
    }
    // Takes the spare width, so the verified mark stays next to the name and does not drift to the
    // far end.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    row->addLayout(texts, 1);

    row->addWidget(new HeaderAlertButton(m_state, HeaderIconButton::Colors{}, {}, band));
    // White words on the band's deepest green: a pale fill over the gradient would not read.
    auto *pill = new PillLabel(m_state.isBackendOnline() ? QStringLiteral("Online") : QStringLiteral("Offline"), Qt::white,
                               QColor(AppTheme::Palette::green900), 11, band);
    pill->setObjectName(QStringLiteral("operatorConnectivity"));
    row->addWidget(pill);
    return band;
}

QWidget *AgrovetOperatorDashboardScreen::scrolledPage(const QString &objectName)
{
    // Made where it is shown: a page made without a parent has every widget in it styled
    // again when the scroll area takes it.
    auto *page = new QWidget(m_scroll->viewport());
    page->setObjectName(objectName);
    // Bound to the page's own name, so the grey background is not inherited by the cards and
    // labels on it.
    page->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#%1 { background: %slate50; }").arg(objectName)));
    return page;
}

QWidget *AgrovetOperatorDashboardScreen::buildPhone()
{
    QWidget *page = scrolledPage(QStringLiteral("operatorPhoneLayout"));
    auto *column = Kit::column(page, {0, 0, 0, 24}, 16);
    // The header goes straight into the page column, which has no side margins, so its band
    // reaches both edges; everything else goes into the body with 16 pixels on each side.
    column->addWidget(buildPhoneHeader());

    auto *body = Kit::column(nullptr, {16, 0, 16, 0}, 16);
    // Shown for every access state but verified, and it disappears with the rebuild that follows
    // the change of state.
    if (m_state.agrovetAccessState() != AgrovetAccessState::verified)
        body->addWidget(buildRegistrationCard());

    QFrame *overview = dashCard(QStringLiteral("operatorStoreOverview"), page);
    auto *overviewColumn = Kit::column(overview, {16, 14, 16, 14}, 8);
    overviewColumn->addWidget(dashLine(QStringLiteral("Store Overview"), 12, 700, kDashMuted, overview));
    auto *storeRow = new QHBoxLayout;
    const QString store = m_state.operatorStoreName.trimmed().isEmpty() ? QStringLiteral("Kavendu Agrovet Store")
                                                                         : m_state.operatorStoreName.trimmed();
    QLabel *storeName = Kit::elidedText(store, {16, 800, kDashInk}, overview);
    storeName->setObjectName(QStringLiteral("operatorOverviewStore"));
    storeRow->addWidget(storeName, 1);
    storeRow->addWidget(dashPill(QStringLiteral("Merchant"), kDashGreen, overview, QStringLiteral("operatorMerchantBadge")));
    overviewColumn->addLayout(storeRow);
    auto *figures = Kit::row(nullptr, 8);
    const struct {
        const char *label;
        QString value;
        const char *name;
    } cells[] = {
        {"Catalog Items", QString::number(m_state.operatorProducts().size()), "operatorFigureCatalog"},
        {"Credit Req.", QString::number(m_state.pendingCreditRequestCount()), "operatorFigureCredit"},
        {"Outstanding", ODR::compactAmount(m_state.totalOutstandingStoreCredit()), "operatorFigureOutstanding"},
    };
    for (const auto &cell : cells) {
        // Each figure is one text, with the value in brackets: an outstanding credit of 12500
        // reads "Outstanding (12.5K)". The short form is used because the three cells share a
        // phone's width equally.
        QLabel *figure = dashLine(QString::fromLatin1(cell.label) + QStringLiteral(" (") + cell.value + QLatin1Char(')'), 12,
                                  700, kDashInk, overview, QString::fromLatin1(cell.name));
        figure->setAlignment(Qt::AlignCenter);
        figures->addWidget(figure, 1);
    }
    overviewColumn->addLayout(figures);
    body->addWidget(overview);

    body->addWidget(dashLine(QStringLiteral("Quick Action"), 16, 800, kDashInk, page));
    body->addWidget(buildQuickActions());

    QPushButton *viewAll = dashTextButton(QStringLiteral("View All"), QStringLiteral("operatorRecentViewAll"), page);
    // The access check happens at the tap, not when the button is made, so it goes by the state of
    // that moment.
    connect(viewAll, &QPushButton::clicked, this, [this] { gated([this] { openRoute(QStringLiteral("/agrovet/credits")); }); });
    body->addWidget(dashHeading(QStringLiteral("Recent Credit Requests"), viewAll, page));
    body->addWidget(buildPhoneRecent());
    column->addLayout(body);
    column->addStretch(1);
    return page;
}

QWidget *AgrovetOperatorDashboardScreen::buildPhoneRecent()
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("operatorRecentPhone"));
    auto *column = Kit::column(area, {0, 0, 0, 0}, 8);
    const QList<QVariantMap> queue = dashQueue(m_state);
    // The spinner stands in only while there is nothing to show. During a reload with entries
    // already present the old rows stay visible, and an empty queue that is not loading gets the
    // empty card.
    if (queue.isEmpty() && m_state.isLoadingOperatorCreditRequests) {
        auto *spinner = new BusySpinner(24, kDashGreen, area);
        spinner->setObjectName(QStringLiteral("operatorRecentLoading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        return area;
    }
    if (queue.isEmpty()) {
        QFrame *empty = dashCard(QStringLiteral("operatorRecentEmpty"), area);
        auto *emptyColumn = Kit::column(empty, {16, 18, 16, 18});
        QLabel *text = dashLine(QStringLiteral("No credit requests yet"), 13, 600, kDashMuted, empty,
                                QStringLiteral("operatorRecentEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(text);
        column->addWidget(empty);
        return area;
    }
    for (qsizetype i = 0; i < queue.size() && i < 4; ++i) {
        const QVariantMap request = queue.at(i);
        // The handler keeps its own copy of the request, because the local list ends with this
        // function and the state's list may be replaced before the card is tapped.
        auto *card = new DashTapCard(QStringLiteral("operatorRecentCard%1").arg(i), [this, request] { openReview(request); }, area);
        auto *texts = Kit::column(card, {14, 10, 14, 10}, 2);
        QLabel *first = Kit::text(dashFieldOr(request, "farmer_name", QStringLiteral("Oren Kasuvi")) + QStringLiteral(" • ")
                                      + dashFieldOr(request, "item_name", QStringLiteral("Farm Inputs")),
                                  {14, 700, kDashInk}, card, Kit::TextLook::measured);
        first->setObjectName(QStringLiteral("operatorRecentTitle"));
        texts->addWidget(first);
        QLabel *second =
            Kit::text(ODR::phoneStatusLabel(request) + QStringLiteral(" • ") + ODR::wholeShillings(dashTotal(request)),
                      {12, 600, ODR::statusColour(request)}, card, Kit::TextLook::measured);
        second->setObjectName(QStringLiteral("operatorRecentStatus"));
        texts->addWidget(second);
        column->addWidget(card);
    }
    return area;
}

// ---- Desktop layout ----

QWidget *AgrovetOperatorDashboardScreen::buildDesktopHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("operatorDesktopHeader"));
    auto *row = Kit::row(header, {0, 0, 0, 0}, 12);
    auto *texts = Kit::column(nullptr, 4);
    auto *titleRow = Kit::row(nullptr, 10);
    // The store's name comes first, then the operator's session name, then a fixed title. Each is
    // trimmed before the test, so a name made of blanks falls through to the next.
    QString who = m_state.operatorStoreName.trimmed();
    if (who.isEmpty())
        who = m_state.sessionName.trimmed();
    if (who.isEmpty())
        who = QStringLiteral("Agrovet Merchant");
    auto *title = new DashGreetingLabel(header);
    title->setWordWrap(true);
    title->setStyleSheet(Kit::textSheet({24, 800, kDashInk}));
    title->setText(ODR::greeting(Clock::current().now().time()) + QLatin1Char(' ') + who + dashWave(title->font()));
    title->setObjectName(QStringLiteral("operatorDesktopGreeting"));
    titleRow->addWidget(title);
    if (m_state.agrovetAccessState() == AgrovetAccessState::verified)
        titleRow->addWidget(dashPill(QStringLiteral("Verified Partner"), kDashGreen, header, QStringLiteral("operatorVerifiedBadge")));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(dashLine(QStringLiteral("Commercial Input Financing & Store Operations • Season 2026/2027"), 13, 500,
                              kDashMuted, header));
    row->addLayout(texts, 1);
    // "Online Synced" only while nothing waits to be sent; with records queued the pill says
    // no more than that the device is online (the sidebar and the header give the count).
    PillLabel *pill = !m_state.isBackendOnline() ? dashPill(QStringLiteral("Offline Mode"), kDashAmber, header, QStringLiteral("operatorConnectivity"))
                    : m_state.totalUnsyncedCount() == 0
                        ? dashPill(QStringLiteral("Online Synced"), kDashGreen, header, QStringLiteral("operatorConnectivity"))
                        : dashPill(QStringLiteral("Online"), kDashGreen, header, QStringLiteral("operatorConnectivity"));
    row->addWidget(pill, 0, Qt::AlignVCenter);
    auto *refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("operatorRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh Store Data"));
    refresh->setIcon(ShellIcon::icon(QStringLiteral("refresh"), 20, QColor(AppTheme::Palette::slate700)));
    refresh->setIconSize(QSize(20, 20));
    refresh->setFixedSize(38, 38);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setStyleSheet(AppTheme::sheet(QStringLiteral("QToolButton { background: white; border: 1px solid %slate200; border-radius: 10px; }")));
    connect(refresh, &QToolButton::clicked, this, [this] { refreshStore(this, &m_state); });
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    return header;
}

QWidget *AgrovetOperatorDashboardScreen::buildKpiRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("operatorKpiRow"));
    auto *layout = Kit::row(row, {0, 0, 0, 0}, 14);
    const struct {
        QString title;
        QString value;
        QString caption;
        // A card without a view is for reading only: it gets neither a tap handler nor the arrow
        // in its corner.
        std::optional<AgrovetDesktopView> view;
        const char *name;
    } cards[] = {
        {QStringLiteral("Total Credit Outstanding"), ODR::wholeShillings(m_state.totalOutstandingStoreCredit()),
         QStringLiteral("Across active credit accounts"), std::nullopt, "operatorKpiOutstanding"},
        {QStringLiteral("Pending Approvals"), QString::number(m_state.pendingCreditRequestCount()),
         QStringLiteral("Awaiting operator review"), AgrovetDesktopView::creditRequests, "operatorKpiPending"},
        {QStringLiteral("Catalog Items"), QString::number(m_state.operatorProducts().size()),
         QStringLiteral("Active inventory items"), AgrovetDesktopView::catalog, "operatorKpiCatalog"},
        {QStringLiteral("Approved / Ready"), QString::number(ODR::approvedReadyCount(dashQueue(m_state))),
         QStringLiteral("Pickup OTP sent or disbursed"), AgrovetDesktopView::creditRequests, "operatorKpiReady"},
    };
    for (const auto &kpi : cards) {
        std::function<void()> onTap;
        if (kpi.view) {
            // Copied out of the table because the handler outlives it: the table is a local of
            // this function, while the card lives as long as the page.
            const AgrovetDesktopView view = *kpi.view;
            onTap = [this, view] { m_state.setAgrovetDesktopView(view); };
        }
        auto *card = new DashTapCard(QString::fromLatin1(kpi.name), std::move(onTap), row);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *column = Kit::column(card, {16, 12, 16, 12}, 2);
        auto *top = new QHBoxLayout;
        QLabel *value = Kit::text(kpi.value, {22, 800, kDashInk}, card, Kit::TextLook::measured);
        value->setObjectName(QStringLiteral("operatorKpiValue"));
        top->addWidget(value, 1);
        if (kpi.view) {
            auto *arrow = new QLabel(card);
            arrow->setPixmap(ShellIcon::pixmap(QStringLiteral("arrow_forward"), 16, kDashGreen));
            top->addWidget(arrow, 0, Qt::AlignTop);
        }
        column->addLayout(top);
        column->addWidget(Kit::text(kpi.title, {13, 700, kDashInk}, card, Kit::TextLook::measured));
        column->addWidget(Kit::text(kpi.caption, {12, 500, kDashMuted}, card, Kit::TextLook::measured));
        // The cards of the row share one height; the stretch keeps the texts at the top when a
        // neighbour's caption wraps and makes the row taller.
        column->addStretch(1);
        layout->addWidget(card, 1);
    }
    return row;
}

QWidget *AgrovetOperatorDashboardScreen::buildDesktopRecent()
{
    // Made without a parent; buildDesktop puts the card into a layout, which gives it one.
    QFrame *card = dashCard(QStringLiteral("operatorRecentDesktop"), nullptr);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 10);
    auto *head = new QHBoxLayout;
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(dashLine(QStringLiteral("Recent Credit Requests"), 16, 800, kDashInk, card));
    titles->addWidget(dashLine(QStringLiteral("Direct input requests from registered farmers"), 12, 500, kDashMuted, card));
    head->addLayout(titles, 1);
    QPushButton *viewAll = dashTextButton(QStringLiteral("View All"), QStringLiteral("operatorRecentViewAll"), card);
    // The desktop switches the view inside the shell where the phone opens a route; both pass
    // through gated first.
    connect(viewAll, &QPushButton::clicked, this,
            [this] { gated([this] { m_state.setAgrovetDesktopView(AgrovetDesktopView::creditRequests); }); });
    head->addWidget(viewAll, 0, Qt::AlignTop);
    column->addLayout(head);

    const QList<QVariantMap> queue = dashQueue(m_state);
    // The spinner and the empty text need no early return, since the row loop below does not run
    // for an empty queue and the card still gets its closing stretch.
    if (queue.isEmpty() && m_state.isLoadingOperatorCreditRequests) {
        auto *spinner = new BusySpinner(24, kDashGreen, card);
        spinner->setObjectName(QStringLiteral("operatorRecentLoading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (queue.isEmpty()) {
        QLabel *empty = dashLine(QStringLiteral("No credit requests received yet"), 14, 700, kDashInk, card,
                                 QStringLiteral("operatorRecentEmptyText"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        QLabel *hint = dashLine(QStringLiteral("Requests from farmers in your cooperative will appear here."), 12, 500,
                                kDashMuted, card);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
    }
    for (qsizetype i = 0; i < queue.size() && i < 6; ++i) {
        const QVariantMap request = queue.at(i);
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("operatorRecentRow%1").arg(i));
        auto *layout = Kit::row(row, {0, 6, 0, 6}, 12);
        const QString farmer = dashFieldOr(request, "farmer_name", QString());
        layout->addWidget(dashBadge(farmer.isEmpty() ? QStringLiteral("F") : farmer.left(1).toUpper(), 38,
                                    AppTheme::sheet(QStringLiteral("%green100")), AppTheme::sheet(QStringLiteral("%green800")), row));
        auto *texts = Kit::column(nullptr, 2);
        QLabel *name =
            Kit::text(farmer.isEmpty() ? QStringLiteral("Farmer") : farmer, {14, 700, kDashInk}, row, Kit::TextLook::measured);
        name->setObjectName(QStringLiteral("operatorRecentName"));
        texts->addWidget(name);
        QString detail = dashFieldOr(request, "item_name", QStringLiteral("Farm Inputs"));
        const QString phone = request.value(QStringLiteral("farmer_phone")).toString();
        // The separator is added together with the number, so a request without a phone number
        // does not end in a dangling dot.
        if (!phone.isEmpty())
            detail += QStringLiteral(" • ") + phone;
        texts->addWidget(Kit::text(detail, {12, 500, kDashMuted}, row, Kit::TextLook::measured));
        layout->addLayout(texts, 1);
        auto *right = Kit::column(nullptr, 4);
        QLabel *amount = dashLine(ODR::wholeShillings(dashTotal(request)), 14, 800, kDashInk, row);
        // Keeps the amount on one line; the name and item texts, which have the stretch, give way
        // when the row gets narrow.
        amount->setWordWrap(false);
        amount->setAlignment(Qt::AlignRight);
        right->addWidget(amount);
        PillLabel *tag = dashPill(ODR::desktopStatusTag(request), ODR::statusColour(request), row,
                                  QStringLiteral("operatorRecentTag"));
        right->addWidget(tag, 0, Qt::AlignRight);
        layout->addLayout(right);
        // Verifying the code is the step that releases goods, so it gets the solid button and the
        // pickup dialog with this request. Review and Details differ in their wording alone and
        // open the same page.
        const ODR::RowAction action = ODR::rowAction(request);
        QPushButton *button = action == ODR::RowAction::verifyOtp
                                  ? Kit::solidButton(ODR::rowActionLabel(action), row)
                                  : Kit::outlineButton(ODR::rowActionLabel(action), kDashGreen, row);
        button->setObjectName(QStringLiteral("operatorRecentAction"));
        if (action == ODR::RowAction::verifyOtp)
            connect(button, &QPushButton::clicked, this, [this, request] { openPickup(request); });
        else
            connect(button, &QPushButton::clicked, this, [this, request] { openReview(request); });
        layout->addWidget(button);
        column->addWidget(row);
    }
    column->addStretch(1);
    return card;
}

QWidget *AgrovetOperatorDashboardScreen::buildStoreStatus()
{
    QFrame *card = dashCard(QStringLiteral("operatorStoreStatus"), nullptr);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 8);
    // Verified is the one state with the green badge; every other access state is shown with the
    // amber one. The registration card above gives the finer distinction.
    const bool verified = m_state.agrovetAccessState() == AgrovetAccessState::verified;
    auto *head = new QHBoxLayout;
    head->addWidget(dashLine(QStringLiteral("Store Status"), 16, 800, kDashInk, card), 1);
    head->addWidget(verified ? dashPill(QStringLiteral("Active Merchant"), kDashGreen, card, QStringLiteral("operatorStoreBadge"))
                             : dashPill(QStringLiteral("Pending Review"), kDashAmber, card, QStringLiteral("operatorStoreBadge")));
    column->addLayout(head);
    const QString store = m_state.operatorStoreName.trimmed().isEmpty() ? QStringLiteral("Store Registration Pending")
                                                                         : m_state.operatorStoreName.trimmed();
    column->addWidget(Kit::text(store, {15, 700, kDashInk}, card, Kit::TextLook::measured));
    const QString session = m_state.sessionName.trimmed().isEmpty() ? QStringLiteral("Operator Account")
                                                                     : m_state.sessionName.trimmed();
    column->addWidget(Kit::text(QStringLiteral("Partner Cooperative Merchant • ") + session, {12, 500, kDashMuted}, card,
                                Kit::TextLook::measured));
    // The doubled ampersand paints a single one; a lone ampersand in a button text would be taken
    // as the mark of a keyboard shortcut.
    QPushButton *profile = Kit::outlineButton(QStringLiteral("Store Profile && License"), kDashGreen, card);
    profile->setObjectName(QStringLiteral("operatorStoreProfile"));
    connect(profile, &QPushButton::clicked, this, [this] { m_state.setAgrovetDesktopView(AgrovetDesktopView::storeProfile); });
    column->addWidget(profile);
    return card;
}

QWidget *AgrovetOperatorDashboardScreen::buildInventoryHealth()
{
    QFrame *card = dashCard(QStringLiteral("operatorInventoryHealth"), nullptr);
    auto *column = Kit::column(card, {18, 16, 18, 16}, 10);
    // One copy of the list serves both the total in the heading and the counts below, so the three
    // tiles add up to the total shown.
    const QList<QVariantMap> products = m_state.operatorProducts();
    auto *head = new QHBoxLayout;
    head->addWidget(dashLine(QStringLiteral("Inventory Health"), 16, 800, kDashInk, card), 1);
    head->addWidget(dashLine(QString::number(products.size()) + QStringLiteral(" Total SKUs"), 12, 600, kDashMuted, card,
                             QStringLiteral("operatorSkuCount")));
    column->addLayout(head);
    const ODR::StockCounts counts = ODR::stockCounts(products);
    auto *boxes = Kit::row(nullptr, 8);
    // Low and out of stock take their warning colours from a count of one upwards; at zero they
    // are grey with plain ink, so a healthy store shows no alarm. The in-stock tile is green
    // whatever its count.
    const struct {
        const char *label;
        int count;
        QString fill;
        QString border;
        QColor ink;
        const char *name;
    } cells[] = {
        {"In Stock", counts.inStock, AppTheme::sheet(QStringLiteral("%green50")), AppTheme::sheet(QStringLiteral("%green200")), kDashGreen, "operatorInStock"},
        {"Low Stock", counts.low, counts.low > 0 ? AppTheme::sheet(QStringLiteral("%amber50")) : AppTheme::sheet(QStringLiteral("%slate50")),
         counts.low > 0 ? AppTheme::sheet(QStringLiteral("%amber200")) : AppTheme::sheet(QStringLiteral("%slate200")), counts.low > 0 ? kDashAmber : kDashInk,
         "operatorLowStock"},
        {"Out of Stock", counts.out, counts.out > 0 ? AppTheme::sheet(QStringLiteral("%red50")) : AppTheme::sheet(QStringLiteral("%slate50")),
         counts.out > 0 ? AppTheme::sheet(QStringLiteral("%red200")) : AppTheme::sheet(QStringLiteral("%slate200")), counts.out > 0 ? kDashRed : kDashInk,
         "operatorOutOfStock"},
    };
    for (const auto &cell : cells) {
        // The tile's fill is used twice, as style sheet text here and parsed into a QColor for
        // readableOn, so it has to be a plain colour that QColor can read; a gradient would break
        // the second use.
        QFrame *box = dashCard(QString::fromLatin1(cell.name), card, cell.fill, cell.border);
        auto *boxColumn = Kit::column(box, {10, 8, 10, 8}, 0);
        // A tile's accent reads on its own tint (the red of "Out of Stock" is a shade deeper).
        QLabel *count = dashLine(QString::number(cell.count), 20, 800, AppTheme::readableOn(cell.ink, QColor(cell.fill)), box,
                                 QStringLiteral("operatorStockCount"));
        count->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(count);
        QLabel *label = Kit::text(QString::fromLatin1(cell.label), {12, 600, AppTheme::readableOn(kDashMuted, QColor(cell.fill))},
                                  box, Kit::TextLook::measured);
        label->setAlignment(Qt::AlignCenter);
        boxColumn->addWidget(label);
        boxes->addWidget(box, 1);
    }
    column->addLayout(boxes);
    QPushButton *manage = Kit::outlineButton(QStringLiteral("Manage Catalog && Restock"), kDashGreen, card);
    manage->setObjectName(QStringLiteral("operatorManageCatalog"));
    connect(manage, &QPushButton::clicked, this, [this] { m_state.setAgrovetDesktopView(AgrovetDesktopView::catalog); });
    column->addWidget(manage);
    return card;
}

QWidget *AgrovetOperatorDashboardScreen::buildDesktop()
{
    QWidget *page = scrolledPage(QStringLiteral("operatorDesktopLayout"));
    auto *outer = Kit::row(page, {kDashDesktopSideMargins / 2, 20, kDashDesktopSideMargins / 2, 28});
    auto *centre = new QWidget(page);
    // A maximum and not a fixed width, so the column still shrinks with a narrower window.
    centre->setMaximumWidth(kDashDesktopMaxWidth);
    auto *column = Kit::column(centre, {0, 0, 0, 0}, 18);
    column->addWidget(buildDesktopHeader());
    if (m_state.agrovetAccessState() != AgrovetAccessState::verified)
        column->addWidget(buildRegistrationCard());
    column->addWidget(buildKpiRow());
    column->addWidget(buildQuickActions());
    // The flag was settled by rebuild for the present width. At the narrowest fit, 1040 less the
    // gap of 18 leaves 1022, which the stretches of 3 and 2 divide into about 613 for the requests
    // and 409 for the store cards.
    if (m_sideBySide) {
        auto *columns = Kit::row(nullptr, 18);
        columns->addWidget(buildDesktopRecent(), 3);
        auto *side = Kit::column(nullptr, 18);
        side->addWidget(buildStoreStatus());
        side->addWidget(buildInventoryHealth());
        side->addStretch(1);
        columns->addLayout(side, 2);
        column->addLayout(columns);
    } else {
        column->addWidget(buildDesktopRecent());
        auto *cards = Kit::row(nullptr, 18);
        // Aligned to the top so that each card keeps its own height; without it the shorter one
        // would be stretched to match its neighbour.
        cards->addWidget(buildStoreStatus(), 1, Qt::AlignTop);
        cards->addWidget(buildInventoryHealth(), 1, Qt::AlignTop);
        column->addLayout(cards);
    }
    column->addStretch(1);
    // Centred: the column takes the width up to its maximum, the margins the rest.
    outer->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its cap, and the
    // two small ones then share the rest. On a screen 1600 wide, 1552 remain inside the margins,
    // the column takes 1280, and 136 go to each side.
    outer->addWidget(centre, 1000);
    outer->addStretch(1);
    return page;
}

// ---- Shared parts ----

QWidget *AgrovetOperatorDashboardScreen::buildRegistrationCard()
{
    const AgrovetAccessState access = m_state.agrovetAccessState();
    const ODR::RegistrationCard content = ODR::registrationCard(access);
    // Amber marks an application that is waiting on the cooperative; the cards that ask the
    // operator to act are green. The icon and button below follow the same flag.
    QFrame *card = content.underReview
        ? dashCard(QStringLiteral("operatorRegistrationCard"), nullptr, AppTheme::sheet(QStringLiteral("%amber50")), AppTheme::sheet(QStringLiteral("%amber200")))
        : dashCard(QStringLiteral("operatorRegistrationCard"), nullptr, AppTheme::sheet(QStringLiteral("%green50")), AppTheme::sheet(QStringLiteral("%green200")));
    auto *row = Kit::row(card, {16, 14, 16, 14}, 12);
    auto *icon = new QLabel(card);
    icon->setPixmap(ShellIcon::pixmap(content.underReview ? QStringLiteral("hourglass") : QStringLiteral("store"), 26,
                                      content.underReview ? kDashAmber : kDashGreen));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 4);
    texts->addWidget(dashLine(content.title, 15, 800, kDashInk, card, QStringLiteral("operatorRegistrationTitle")));
    texts->addWidget(dashLine(content.text, 12, 500, QColor(AppTheme::Palette::slate600), card));
    QPushButton *button = Kit::solidButton(content.button, card);
    button->setObjectName(QStringLiteral("operatorRegistrationAction"));
    // Recolours the ready-made button by swapping the colour inside its own sheet. This works as
    // long as Kit::solidButton writes the resolved green700 there; if it did not, the replacement
    // would find nothing and the button would keep its colour.
    if (content.underReview)
        button->setStyleSheet(button->styleSheet().replace(AppTheme::sheet(QStringLiteral("%green700")), AppTheme::sheet(QStringLiteral("%amber700"))));
    // The flag is copied out so that the handler does not have to carry the whole card with its
    // texts.
    const bool checksStatus = content.checksStatus;
    connect(button, &QPushButton::clicked, this, [this, checksStatus] {
        if (checksStatus)
            checkRegistrationStatus(this, &m_state);
        else
            openRoute(QStringLiteral("/agrovet/register"));
    });
    texts->addWidget(button, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    return card;
}

QWidget *AgrovetOperatorDashboardScreen::buildQuickActions()
{
    // Fixed for the life of this page: when the window changes between phone and desktop the page
    // is rebuilt, and the handlers with it.
    const bool desktop = m_desktop;
    // Gathers what a tile needs in one call. The colours come as QRgb values, and QColor made from
    // one ignores its alpha, so accents and fills are opaque.
    auto item = [](const char *title, const char *subtitle, const char *icon, QRgb accent, QRgb fill,
                   std::function<void()> onTap) {
        RoleQuickActionItem entry;
        entry.title = QString::fromUtf8(title);
        entry.subtitle = QString::fromUtf8(subtitle);
        entry.icon = QString::fromLatin1(icon);
        entry.accentColor = QColor(accent);
        entry.backgroundColor = QColor(fill);
        entry.onTap = std::move(onTap);
        return entry;
    };
    // For a verified store: the desktop's `view`, or the page at `route` on a phone.
    auto openGated = [this, desktop](AgrovetDesktopView view, const char *route) {
        // Two functions are nested here: the outer one is the tap handler, the inner one is the
        // action that gated runs if the store is verified. All is captured by value because
        // openGated has returned by then, and of route just the pointer is kept, so it has to be a
        // string literal.
        return [this, desktop, view, route] {
            gated([this, desktop, view, route] {
                if (desktop)
                    m_state.setAgrovetDesktopView(view);
                else
                    openRoute(QString::fromLatin1(route));
            });
        };
    };
    QuickActionGroup sales{QStringLiteral("Store Sales & Credit POS"),
                           QStringLiteral("Verify pickup OTPs, disburse inputs & manage credit requests"),
                           {}};
    sales.items = {
        item("Verify OTP", "Release inputs", "password", AppTheme::Palette::green700, AppTheme::Palette::green100,
             [this] { gated([this] { openPickup(std::nullopt); }); }),
        item("Credit Requests", "Review inputs", "request_quote", AppTheme::Palette::blue700, AppTheme::Palette::blue100,
             openGated(AgrovetDesktopView::creditRequests, "/agrovet/credits")),
        item("Repayments Log", "Deductions & ledgers", "payments", AppTheme::Palette::violet600, AppTheme::Palette::violet100,
             openGated(AgrovetDesktopView::creditRequests, "/agrovet/credits")),
    };
    QuickActionGroup store{QStringLiteral("Inventory & Store Operations"),
                           QStringLiteral("Register fertilizers, manage catalog pricing & sync offline records"),
                           {}};
    // Sync Center is the one tile here without gated, so it answers in every access state; adding
    // a product and opening the catalogue need a verified store.
    store.items = {
        item("Add Product", "Fertilizer & seeds", "add_circle", AppTheme::Palette::amber700, AppTheme::Palette::amber100,
             [this] { gated([this] { AddProductSheet::open(this, m_state, std::nullopt); }); }),
        item("Stock & Catalog", "Prices & reorders", "inventory", AppTheme::Palette::teal700, AppTheme::Palette::teal100,
             openGated(AgrovetDesktopView::catalog, "/agrovet/catalog")),
        item("Sync Center", "Offline sync", "cloud_sync", AppTheme::Palette::slate700, AppTheme::Palette::slate200, [this, desktop] {
            // The desktop starts the sync on the spot and stays on the dashboard, while the phone
            // opens the page for it. The empty callback says that nothing here waits for the end,
            // and it is tied to this screen's lifetime.
            if (desktop)
                QCoro::connect(m_state.syncPendingActivities(), this, [] {});
            else
                openRoute(QStringLiteral("/sync_center"));
        }),
    };
    auto *actions = new ResponsiveRoleQuickActions(sales, store);
    actions->setObjectName(QStringLiteral("operatorQuickActions"));
    return actions;
}

void AgrovetOperatorDashboardScreen::gated(const std::function<void()> &action)
{
    // Reads the access state at the moment of the call, so a page built before an approval or a
    // suspension does not act on old knowledge. An action that is refused is dropped, not kept for
    // later.
    if (m_state.agrovetAccessState() != AgrovetAccessState::verified) {
        ShellGates::showAgrovetGate(this, m_state);
        return;
    }
    action();
}

void AgrovetOperatorDashboardScreen::openRoute(const QString &route)
{
    // Does nothing when the screen has no navigator around it, so callers need not check.
    if (Navigator *navigator = SafeNavigation::navigatorOf(this))
        navigator->pushNamed(route);
}

void AgrovetOperatorDashboardScreen::openReview(const QVariantMap &request)
{
    // Phone cards and the desktop's Review and Details buttons all end here. The whole request
    // travels with the page, and its approval step is not opened by itself.
    FinancePageLinks::pushRegistered(this, ODR::kReviewPage, ODR::kReviewPage, ODR::reviewPageValues(request));
}

void AgrovetOperatorDashboardScreen::openPickup(const std::optional<QVariantMap> &request)
{
    // A row passes its own request; the quick action passes none, so the dialog opens without one
    // chosen. The dialog's answer is not used here.
    QCoro::connect(showCreditPickupVerificationDialog(this, m_state, request), this, [](bool) {});
}

void AgrovetOperatorDashboardScreen::openLockDialog()
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("Lock App"), QStringLiteral("lock"), 420);
    // The dialog's handlers may run when the screen is already gone, so they hold a QPointer to
    // it. The state is held by a pointer of its own because it could not be reached through a
    // screen that is gone; it must outlive the dialog.
    QPointer<AgrovetOperatorDashboardScreen> self(this);
    AppState *state = &m_state;
    DesktopModalHelper::open(
        this,
        [self, state](ResponsiveModal *modal) -> QWidget * {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("operatorLockDialog"));
            auto *column = Kit::column(body, {24, 4, 24, 20}, 16);
            column->addWidget(dashLine(LockTexts::lockAppReturn(state->isBiometricCheckAvailable()), 14, 500,
                                       QColor(AppTheme::Palette::slate600), body));
            auto *buttons = new QHBoxLayout;
            buttons->addStretch(1);
            QPushButton *cancel = Kit::outlineButton(L10n::tr(QStringLiteral("cancel")), kDashMuted, body);
            cancel->setObjectName(QStringLiteral("operatorLockCancel"));
            QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->closeWith(false); });
            QPushButton *lock = Kit::solidButton(QStringLiteral("Lock App"), body);
            lock->setObjectName(QStringLiteral("operatorLockConfirm"));
            QObject::connect(lock, &QPushButton::clicked, modal, [modal, self, state] {
                // The dialog is closed before the locking starts, so it is not left standing over
                // the page that lockAndLeave moves to.
                modal->closeWith(true);
                lockAndLeave(self, state);
            });
            buttons->addWidget(cancel);
            buttons->addWidget(lock);
            column->addLayout(buttons);
            return body;
        },
        options);
}

QCoro::Task<> AgrovetOperatorDashboardScreen::refreshStore(QPointer<AgrovetOperatorDashboardScreen> self, AppState *state)
{
    // The task begins at once, so this test covers the moment of the call. Nothing follows the
    // wait: the page picks up new data through the state's changed signal, and the screen may be
    // destroyed meanwhile without harm to this function.
    if (self)
        co_await state->loadOperatorStore();
}

QCoro::Task<> AgrovetOperatorDashboardScreen::checkRegistrationStatus(QPointer<AgrovetOperatorDashboardScreen> self,
                                                                      AppState *state)
{
    // The order matters: the access state is read after the load, so that the message tells the
    // refreshed state and not the one the card was built from. The screen is tested after the wait
    // because it may have been closed in the meantime, and the message needs it as its place.
    co_await state->loadUserEnrollments();
    if (!self)
        co_return;
    AppSnackBar::showMessage(self, ODR::statusCheckMessage(state->agrovetAccessState()));
}

QCoro::Task<> AgrovetOperatorDashboardScreen::lockAndLeave(QPointer<AgrovetOperatorDashboardScreen> self, AppState *state)
{
    // Locking does not depend on the screen and runs even if it is gone; just the move to the
    // start route needs it. The lock is awaited first, so that the start page is reached with the
    // app already locked.
    co_await state->lockApp();
    if (!self)
        co_return;
    if (Navigator *navigator = SafeNavigation::navigatorOf(self))
        navigator->resetTo(QStringLiteral("/"));
}
