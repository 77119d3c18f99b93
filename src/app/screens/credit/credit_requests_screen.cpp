/*
 * Shows the operator's queue of credit requests as painted cards with a search field, status
 * filters and, on wide windows, an inspector beside the list. AppState holds the queue; refresh()
 * filters it into the model, picks the page of the list area and rebuilds the inspector. The
 * delegate paints the cards and turns presses into signals, and the screen passes the chosen
 * action on as a signal of its own, so it opens no review page itself. reload() just starts a
 * fetch, and the listener registered with AppState runs refresh().
 */
#include "screens/credit/credit_requests_screen.h"

#include "screens/credit/credit_queue_rules.h"
#include "screens/credit/credit_request_detail_screen.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/pill_label.h"
#include "widgets/pull_to_refresh.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/whole_tab_strip.h"

#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

namespace CQR = CreditQueueRules;

const QColor kQueueInk(AppTheme::Palette::slate900);
const QColor kQueueMuted(AppTheme::Palette::slate500);
const QColor kQueueGreen(AppTheme::Palette::green700);
const QColor kQueuePaleGreen(AppTheme::Palette::green50);
const QColor kQueueBorder(AppTheme::Palette::slate200);
const QColor kQueueAmber(AppTheme::Palette::amber700);
// The delegate draws at fixed offsets, so this height and the offsets in paint() must change
// together. With one-line values the text rows end 184 px below the card's top, and with one
// wrapped value 202 px, while the action row starts at 210 px.
constexpr int kQueueCardHeight = 262;
constexpr int kQueueCardGap = 12;
constexpr int kQueuePad = 16;
constexpr int kQueueActionHeight = 36;

// The list area's pages.
enum QueuePage { kQueueRowsPage, kQueueLoadingPage, kQueueEmptyPage, kQueueErrorPage };

struct QueuePillColours
{
    QColor text;
    QColor fill;
};

// The label text itself selects the colours, so a label reworded in the queue rules has to be
// changed here too. A label that matches none of the three gets the red pair.
QueuePillColours queueCardPill(const QString &label)
{
    // The theme's status inks on their tints: the amber and green accents read at 4.5:1
    // there only just, and a painted pill takes no darkening of its own.
    if (label == QLatin1String("Pending Approval"))
        return {AppTheme::color(AppTheme::Color::warningInk), AppTheme::color(AppTheme::Color::warningFill)};
    if (label == QLatin1String("Approved (OTP Sent)"))
        return {AppTheme::color(AppTheme::Color::successInk), AppTheme::color(AppTheme::Color::successFill)};
    if (label == QLatin1String("Disbursed"))
        return {QColor(AppTheme::Palette::emerald800), QColor(AppTheme::Palette::emerald100)};
    return {QColor(AppTheme::Palette::red700), QColor(AppTheme::Palette::red100)};
}

QueuePillColours queueInspectorPill(const QString &label)
{
    if (label == QLatin1String("Disbursed"))
        return {QColor(AppTheme::Palette::blue700), QColor(AppTheme::Palette::blue100)};
    return queueCardPill(label);
}

QFont queueFont(int px, int weight)
{
    // A pixel size keeps the text in proportion to the fixed pixel offsets of paint(), which a
    // point size would not do at another screen resolution.
    QFont font;
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// `text` on at most two lines of `width`, the second cut with an ellipsis.
QStringList queueTwoLines(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    const QStringList words = text.split(QLatin1Char(' '));
    QString first;
    int used = 0;
    // Words are added while the line still fits. With room for 20 characters of equal width,
    // "Maize Seed 10kg, DAP Fertilizer" breaks into "Maize Seed 10kg, DAP" and "Fertilizer".
    for (; used < words.size(); ++used) {
        const QString next = first.isEmpty() ? words[used] : first + QLatin1Char(' ') + words[used];
        if (metrics.horizontalAdvance(next) > width)
            break;
        first = next;
    }
    // The first word alone is too wide. Breaking at spaces cannot help then, so the whole text
    // becomes one cut line.
    if (first.isEmpty())
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    const QString rest = words.mid(used).join(QLatin1Char(' '));
    return {first, metrics.elidedText(rest, Qt::ElideRight, width)};
}

QString queueActionCaption(CreditRequestCardDelegate::Action action)
{
    switch (action) {
    case CreditRequestCardDelegate::Action::review: return QStringLiteral("Review");
    case CreditRequestCardDelegate::Action::viewDetails: return QStringLiteral("View Details");
    // No caption: paint() draws this button as an icon and skips the text.
    case CreditRequestCardDelegate::Action::resend: return QString();
    case CreditRequestCardDelegate::Action::verifyPickup: return QStringLiteral("Verify Pickup");
    }
    return {};
}

QPushButton *queueWideButton(const QString &caption, bool primary, QWidget *parent)
{
    QPushButton *button = primary ? Kit::solidButton(buttonCaption(caption), parent)
                                  : Kit::outlineButton(buttonCaption(caption), kQueueGreen, parent);
    button->setMinimumHeight(42);
    return button;
}

} // namespace

// ---- Model ----

QVariant CreditRequestListModel::rowData(const QVariantMap &row, int role) const
{
    // RequestRole hands out the whole map, which the delegate reads for painting and for placing
    // the buttons. The display and accessible texts give assistive tools words for a card that is
    // otherwise just painted.
    switch (role) {
    case RequestRole: return row;
    // The selection is kept as an identifier and not as a row number, so it still points at the
    // same request after the rows are filtered or reordered. With no selection, no row matches.
    case SelectedRole: return m_selected.has_value() && CQR::rowIdentifier(row) == *m_selected;
    case Qt::DisplayRole: return CQR::cardFarmerName(row);
    case Qt::AccessibleTextRole:
        return CQR::cardFarmerName(row) + QStringLiteral(", ") + CQR::cardStatusLabel(row) + QStringLiteral(", ")
               + CQR::cardAmount(row);
    default: return {};
    }
}

void CreditRequestListModel::setRows(QList<QVariantMap> rows)
{
    // The reset tells the view that the indexes it holds no longer apply. m_selected is not
    // touched, so refresh() sets it separately afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CreditRequestListModel::setSelectedIdentifier(std::optional<QVariant> identifier)
{
    m_selected = std::move(identifier);
    // The full range is announced, because both the row that lost the selection and the one that
    // gained it need repainting. An empty model has no valid first and last index, hence the
    // check.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

// ---- Delegate ----

QList<QPair<CreditRequestCardDelegate::Action, QRect>> CreditRequestCardDelegate::actionRects(const QRect &card,
                                                                                               const QVariantMap &row)
{
    // QRect::bottom() is top + height - 1, which the + 1 makes up for. A card from 0 with height
    // 262 has bottom 261, so the buttons start at 210 and end at 245, leaving 16 px below.
    const int top = card.bottom() - kQueuePad - kQueueActionHeight + 1;
    const int left = card.left() + kQueuePad;
    const int width = card.width() - 2 * kQueuePad;
    // paint() and hotspots() both take their rectangles from here, so what is drawn and what
    // reacts to a press cannot drift apart.
    QList<QPair<Action, QRect>> rects;
    switch (CQR::cardActions(row)) {
    case CQR::CardActions::review: rects.append({Action::review, QRect(left, top, width, kQueueActionHeight)}); break;
    case CQR::CardActions::viewDetails:
        rects.append({Action::viewDetails, QRect(left, top, width, kQueueActionHeight)});
        break;
    case CQR::CardActions::viewDetailsWithPickup: {
        const int iconWidth = kQueueActionHeight + 4;
        // Takes off the icon button and two gaps of 8 px and halves the rest. At width 400 the
        // icon is 40, half is 172, and the buttons start at 0, 180 and 228 from the left.
        const int half = (width - iconWidth - 16) / 2;
        rects.append({Action::viewDetails, QRect(left, top, half, kQueueActionHeight)});
        rects.append({Action::resend, QRect(left + half + 8, top, iconWidth, kQueueActionHeight)});
        // The last button takes what remains instead of another half, so an odd pixel is not lost:
        // at width 401 it is 173 wide beside a first button of 172.
        rects.append({Action::verifyPickup, QRect(left + half + iconWidth + 16, top, width - half - iconWidth - 16,
                                                  kQueueActionHeight)});
        break;
    }
    }
    return rects;
}

QSize CreditRequestCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The gap below a card is part of its row, 262 + 12 = 274 px, and cardRect() takes it off
    // again. The height is the same for every row, which setUniformItemSizes() in buildChrome()
    // relies on.
    return {option.rect.width(), kQueueCardHeight + kQueueCardGap};
}

// Draws from top to bottom with y as the running position. The status pill comes before the
// farmer's name, though it sits to the right of it, because its width decides how much room the
// name has.
void CreditRequestCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap row = index.data(CreditRequestListModel::RequestRole).toMap();
    const bool selected = index.data(CreditRequestListModel::SelectedRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option);

    // Card: selected ones green with a soft shadow, the others grey on white.
    QPainterPath shape;
    // The 1 px inset keeps the 2 px outline of a selected card, half of which falls outside the
    // path, within the card.
    shape.addRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 14, 14);
    if (selected) {
        QPainterPath shadow;
        shadow.addRoundedRect(QRectF(card).adjusted(1, 3, -1, 1), 14, 14);
        painter->fillPath(shadow, QColor(21, 128, 61, 28));
    }
    painter->fillPath(shape, selected ? kQueuePaleGreen : QColor(Qt::white));
    painter->setPen(QPen(selected ? kQueueGreen : kQueueBorder, selected ? 2 : 1));
    painter->drawPath(shape);

    const int left = card.left() + kQueuePad;
    const int right = card.right() - kQueuePad;
    int y = card.top() + kQueuePad;

    // Status pill at the right edge, at most 150 px wide.
    const QString statusLabel = CQR::cardStatusLabel(row);
    const QueuePillColours pill = queueCardPill(statusLabel);
    painter->setFont(queueFont(11, 700));
    const QFontMetrics pillMetrics(painter->font());
    // The label gets 12 px on both sides. One of 100 px gives a pill of 124; one of 140 would need
    // 164 and is held to 150, with its text cut to 132.
    const int pillWidth = std::min(150, pillMetrics.horizontalAdvance(statusLabel) + 24);
    const QRect pillRect(right - pillWidth + 1, y + 2, pillWidth, 24);
    QPainterPath pillPath;
    pillPath.addRoundedRect(QRectF(pillRect), 12, 12);
    painter->fillPath(pillPath, pill.fill);
    painter->setPen(pill.text);
    painter->drawText(pillRect.adjusted(9, 0, -9, 0), Qt::AlignCenter,
                      pillMetrics.elidedText(statusLabel, Qt::ElideRight, pillWidth - 18));

    // Farmer: icon, name and the details line.
    const QRect avatar(left, y + 2, 36, 36);
    QPainterPath avatarPath;
    avatarPath.addEllipse(QRectF(avatar));
    painter->fillPath(avatarPath, QColor(AppTheme::Palette::green100));
    ShellIcon::paint(*painter, QRectF(avatar).adjusted(8, 8, -8, -8), QStringLiteral("person"), kQueueGreen);
    const int textLeft = avatar.right() + 12;
    // The text stops 12 px short of the pill, so a long name is cut instead of running under it.
    const int textWidth = pillRect.left() - 12 - textLeft;
    painter->setFont(queueFont(15, 700));
    painter->setPen(kQueueInk);
    painter->drawText(QRect(textLeft, y, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(painter->font()).elidedText(CQR::cardFarmerName(row), Qt::ElideRight, textWidth));
    painter->setFont(queueFont(12, 400));
    painter->setPen(kQueueMuted);
    painter->drawText(QRect(textLeft, y + 22, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(painter->font()).elidedText(CQR::cardFarmerDetails(row), Qt::ElideRight, textWidth));
    // Moves past the avatar, which ends at 38 px, and the two text lines beside it, which end at
    // 40 px.
    y += 50;

    // KYC chip and the submission date.
    painter->setFont(queueFont(11, 600));
    const QFontMetrics chipMetrics(painter->font());
    const QString kyc = CQR::kycChipText(row);
    // The 38 px are 26 before the text for the icon, 10 after it and 2 spare. The cap keeps 140 px
    // of the row for the gap and the date, so a long KYC text is cut before it pushes the date
    // out.
    const int chipWidth = std::min(right - left - 140, chipMetrics.horizontalAdvance(kyc) + 38);
    const QRect chipRect(left, y, chipWidth, 24);
    QPainterPath chipPath;
    chipPath.addRoundedRect(QRectF(chipRect), 12, 12);
    painter->fillPath(chipPath, QColor(AppTheme::Palette::slate100));
    // One look for every status: the check mark and the same colours.
    ShellIcon::paint(*painter, QRectF(chipRect.left() + 8, chipRect.top() + 5, 14, 14), QStringLiteral("check"),
                     kQueueGreen);
    painter->setPen(QColor(AppTheme::Palette::slate700));
    painter->drawText(chipRect.adjusted(26, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      chipMetrics.elidedText(kyc, Qt::ElideRight, chipWidth - 36));
    painter->setFont(queueFont(12, 400));
    painter->setPen(kQueueMuted);
    painter->drawText(QRect(chipRect.right() + 12, y, right - chipRect.right() - 12, 24), Qt::AlignLeft | Qt::AlignVCenter,
                      CQR::submittedDate(row));
    y += 36;

    // Label and value lines; the values right-aligned on at most two lines.
    painter->setPen(QPen(kQueueBorder, 1));
    painter->drawLine(left, y, right, y);
    y += 10;
    const struct {
        const char *label;
        QString value;
        bool strong;
    } lines[] = {{"Crop Type:", CQR::cropText(row), false},
                 {"Item Breakdown:", CQR::itemBreakdown(row), false},
                 {"Total Amount:", CQR::cardAmount(row), true}};
    for (const auto &line : lines) {
        painter->setFont(queueFont(12, 500));
        painter->setPen(kQueueMuted);
        const QString label = QString::fromLatin1(line.label);
        // Measured in the label's own font, before the value's font is set; the 12 px are the
        // least gap between label and value.
        const int labelWidth = QFontMetrics(painter->font()).horizontalAdvance(label) + 12;
        painter->drawText(QRect(left, y, labelWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter->setFont(queueFont(line.strong ? 14 : 12, line.strong ? 800 : 600));
        painter->setPen(line.strong ? kQueueGreen : kQueueInk);
        const int valueWidth = right - left - labelWidth;
        // The metrics must come from the value's font set just above, since the amount is drawn at
        // 14 px and wraps earlier than the 12 px lines.
        const QStringList valueLines = queueTwoLines(line.value, QFontMetrics(painter->font()), valueWidth);
        for (int i = 0; i < valueLines.size(); ++i)
            painter->drawText(QRect(left + labelWidth, y + i * 18, valueWidth, 20), Qt::AlignRight | Qt::AlignVCenter,
                              valueLines.at(i));
        // Advances by what was drawn, 24 px for one line and 42 for two, so the next label does
        // not land on a wrapped value.
        y += 24 + 18 * (int(valueLines.size()) - 1);
    }

    // Actions.
    for (const auto &[action, rect] : actionRects(card, row)) {
        QPainterPath button;
        button.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const bool filled = action == Action::review || action == Action::verifyPickup;
        if (filled)
            painter->fillPath(button, kQueueGreen);
        else {
            painter->fillPath(button, Qt::white);
            painter->setPen(QPen(kQueueGreen, 1.2));
            painter->drawPath(button);
        }
        if (action == Action::resend) {
            ShellIcon::paint(*painter, QRectF(rect.center().x() - 10, rect.center().y() - 10, 20, 20), QStringLiteral("sms"),
                             kQueueGreen);
            continue;
        }
        painter->setFont(queueFont(13, 700));
        painter->setPen(filled ? QColor(Qt::white) : kQueueGreen);
        painter->drawText(rect, Qt::AlignCenter, queueActionCaption(action));
    }
    // Puts back the pen, font and hints saved at the top, as the view goes on to use the same
    // painter.
    painter->restore();
}

QRect CreditRequestCardDelegate::cardRect(const QStyleOptionViewItem &option) const
{
    // Undoes the gap added in sizeHint() and keeps 2 px free at the sides.
    return option.rect.adjusted(2, 0, -2, -kQueueCardGap);
}

QList<ActionCardDelegate::Hotspot> CreditRequestCardDelegate::hotspots(const QRect &card, const QModelIndex &index) const
{
    QList<Hotspot> spots;
    // The action travels as an int and is cast back in triggerAction(), so both must use the same
    // enumeration. The resend button gets a description since it bears no caption.
    for (const auto &[action, rect] : actionRects(card, index.data(CreditRequestListModel::RequestRole).toMap()))
        spots.append({int(action), rect, action == Action::resend ? QStringLiteral("Resend Pickup OTP via SMS") : QString()});
    return spots;
}

void CreditRequestCardDelegate::triggerAction(int row, int action)
{
    Q_EMIT actionTriggered(row, Action(action));
}

bool CreditRequestCardDelegate::pressCard(int row)
{
    // Reported at whatever window width; the screen's handler ignores it when there is no
    // inspector to fill.
    Q_EMIT cardPressed(row);
    return true;
}

// ---- Screen ----

CreditRequestsScreen::CreditRequestsScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("creditRequestsScreen"));
    // A QWidget subclass needs this attribute to paint the background its style sheet names.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#creditRequestsScreen { background: %slate50; }")));
    // The widgets must exist before the listener is added, since refresh() uses them without
    // checks.
    buildChrome();
    // The handle is kept for the destructor, because the lambda holds a bare this.
    m_listener = m_state.addListener([this] { refresh(); });
    auto *shortcut = new QShortcut(QKeySequence::Refresh, this);
    connect(shortcut, &QShortcut::activated, this, &CreditRequestsScreen::reload);
    // Shows what the state already holds, so the screen need not wait for the fetch below to have
    // content.
    refresh();
    // After the first frame the queue is loaded again.
    QPointer<CreditRequestsScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->reload();
    }, Qt::QueuedConnection);
}

CreditRequestsScreen::~CreditRequestsScreen()
{
    // Without this the state would go on holding a lambda whose this is gone.
    m_state.removeListener(m_listener);
}

QList<QVariantMap> CreditRequestsScreen::queue() const
{
    QList<QVariantMap> rows;
    rows.reserve(m_state.operatorCreditRequests.size());
    for (const QVariant &row : m_state.operatorCreditRequests)
        rows.append(row.toMap());
    return rows;
}

bool CreditRequestsScreen::isWide() const
{
    return DesktopModalHelper::isDesktop(this);
}

void CreditRequestsScreen::reload()
{
    m_state.fetchOperatorCreditRequests();
}

QStringList CreditRequestsScreen::filterTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_filterBar->count(); ++i)
        titles.append(m_filterBar->tabText(i));
    return titles;
}

void CreditRequestsScreen::setStatusFilter(const QString &key)
{
    // refresh() also moves the tab to this key, so the filter can be set from code as well as by a
    // click. A key that matches no tab leaves the current tab where it is.
    m_statusFilter = key;
    refresh();
}

// The parts for narrow and wide windows are both made here, once; refresh() later shows or hides
// them. The empty and error labels start blank and get their text there too.
void CreditRequestsScreen::buildChrome()
{
    auto *root = Kit::column(this, {0, 0, 0, 0}, 0);

    // Narrow: a top bar with the refresh action.
    m_narrowBar = Kit::styledFrame(this, QStringLiteral("creditQueueTopBar"), AppTheme::sheet(QStringLiteral("QFrame#creditQueueTopBar { background: %green700; }")));
    auto *bar = Kit::row(m_narrowBar, {16, 10, 8, 10});
    QLabel *title =
        Kit::text(QStringLiteral("Farmer Credit Requests"), {19, 800, Qt::white}, m_narrowBar, Kit::TextLook::measured);
    title->setObjectName(QStringLiteral("creditQueueTitle"));
    bar->addWidget(title, 1);
    m_refreshButton = new QToolButton(m_narrowBar);
    m_refreshButton->setObjectName(QStringLiteral("creditQueueRefresh"));
    m_refreshButton->setToolTip(QStringLiteral("Refresh credit requests"));
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setIconSize(QSize(22, 22));
    m_refreshButton->setFixedSize(40, 40);
    m_refreshButton->setCursor(Qt::PointingHandCursor);
    auto *refreshLayout = Kit::row(m_refreshButton, {0, 0, 0, 0});
    // The spinner lies inside the button, in the place of the icon. refresh() finds it by type
    // with findChild() and uses the result unchecked, so it must stay a child of the button.
    auto *refreshSpinner = new BusySpinner(18, Qt::white, m_refreshButton);
    refreshSpinner->setObjectName(QStringLiteral("creditQueueRefreshSpinner"));
    refreshLayout->addWidget(refreshSpinner, 0, Qt::AlignCenter);
    connect(m_refreshButton, &QToolButton::clicked, this, &CreditRequestsScreen::reload);
    bar->addWidget(m_refreshButton);
    root->addWidget(m_narrowBar);

    auto *body = Kit::row(nullptr, {16, 16, 16, 16}, 16);
    root->addLayout(body, 1);

    // The requests column: search, filters, list area.
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("creditQueueColumn"));
    auto *columnLayout = Kit::column(column, {0, 0, 0, 0}, 10);
    m_search = Kit::lineField(QStringLiteral("Search by farmer name or ID"), QStringLiteral("creditQueueSearch"), column);
    m_search->addAction(ShellIcon::icon(QStringLiteral("search"), 18, kQueueMuted), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchQuery = text;
        refresh();
    });
    columnLayout->addWidget(m_search);

    // The five filters on one line that scrolls sideways when it does not fit; the
    // current one bold and green with a green underline.
    // Titles that do not all fit show whole, with arrows that move the line by one.
    auto *filterStrip = new WholeTabStrip(column);
    filterStrip->setObjectName(QStringLiteral("creditQueueFilterStrip"));
    m_filterBar = filterStrip->tabBar();
    m_filterBar->setObjectName(QStringLiteral("creditQueueFilters"));
    m_filterBar->setDrawBase(false);
    // An empty list is enough to get titles and keys. The tabs made here are kept, and refresh()
    // renames them by position, so the entries must come in the same order whatever the requests
    // are.
    for (const CQR::FilterEntry &entry : CQR::filterEntries({}))
        m_filterBar->setTabData(m_filterBar->addTab(entry.title), entry.key);
    m_filterBar->setStyleSheet(AppTheme::sheet(QStringLiteral("QTabBar::tab { padding: 8px 10px; color: %slate500; font-size: 14px; font-weight: 500;"
                                              " background: transparent; border: none; border-bottom: 2px solid transparent; }"
                                              "QTabBar::tab:selected { color: %green700; font-weight: 700;"
                                              " border-bottom: 2px solid %green700; }")));
    // Connected after the tabs are added, since QTabBar reports a current tab as soon as the first
    // one goes in. The key check ignores a tab that is already the active filter.
    connect(m_filterBar, &QTabBar::currentChanged, this, [this](int index) {
        const QString key = m_filterBar->tabData(index).toString();
        if (!key.isEmpty() && key != m_statusFilter)
            setStatusFilter(key);
    });
    columnLayout->addWidget(filterStrip);

    m_listArea = new QStackedWidget(column);
    m_listArea->setObjectName(QStringLiteral("creditQueueListArea"));
    m_model = new CreditRequestListModel(this);
    m_delegate = new CreditRequestCardDelegate(this);
    m_list = new QListView(m_listArea);
    m_list->setObjectName(QStringLiteral("creditQueueList"));
    PullToRefresh::attach(m_list, [this] { return m_state.fetchOperatorCreditRequests(); });
    Kit::setUpCardList(m_list, m_model, m_delegate);
    // Valid because sizeHint() gives the same height to each row; the view can then skip measuring
    // the rows one by one, which helps with long queues.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    connect(m_delegate, &CreditRequestCardDelegate::actionTriggered, this, &CreditRequestsScreen::handleCardAction);
    // The delegate reports a press by row number. A narrow window has no inspector, so the press
    // is dropped there. Otherwise the row is copied, marked in the model and shown in the
    // inspector without a full refresh().
    connect(m_delegate, &CreditRequestCardDelegate::cardPressed, this, [this](int row) {
        if (!isWide() || row >= m_model->rows().size())
            return;
        m_selectedRequest = m_model->rows().at(row);
        m_model->setSelectedIdentifier(CQR::rowIdentifier(*m_selectedRequest));
        rebuildInspector();
    });
    // The pages go in by the order of QueuePage: rows, loading, empty, error. insertWidget()
    // appends when the index is past the end, so a different order can leave pages under the wrong
    // numbers.
    m_listArea->insertWidget(kQueueRowsPage, m_list);

    // The loading, empty and error pages can be pulled down like the list.
    const auto pullable = [this](QWidget *page) {
        // The scroll area's name comes from the page's, so a page has to be named before it is
        // passed in: creditQueueLoadingPage gives creditQueueLoadingPageScroll.
        auto *scroll = Kit::scrollArea(m_listArea, page->objectName() + QStringLiteral("Scroll"), Kit::Scrolling::vertical);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        page->setAttribute(Qt::WA_TranslucentBackground);
        scroll->setWidget(page);
        // The scroll area fills the pages it is given; a translucent page that is also filled
        // counts as opaque, so the screen leaves its area unpainted while the page paints no
        // background either. Unfilled, the screen's own background shows behind it.
        page->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        PullToRefresh::attach(scroll, [this] { return m_state.fetchOperatorCreditRequests(); });
        return scroll;
    };
    // Makes the top part of a message page: stretch, icon and label. The caller gets the layout
    // back to add what follows and the closing stretch that centres it, and the text pointer lets
    // refresh() fill the label later.
    const auto centred = [this](const QString &icon, const QColor &colour, QLabel **text, const QString &name) {
        auto *page = new QWidget(m_listArea);
        auto *layout = new QVBoxLayout(page);
        layout->addStretch(1);
        auto *iconLabel = new QLabel(page);
        iconLabel->setPixmap(ShellIcon::pixmap(icon, 48, colour));
        iconLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(iconLabel);
        *text = Kit::text(QString(), {14, 600, kQueueMuted}, page, Kit::TextLook::measured);
        (*text)->setObjectName(name);
        (*text)->setAlignment(Qt::AlignCenter);
        layout->addWidget(*text);
        return std::pair{page, layout};
    };
    auto *loading = new QWidget(m_listArea);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new BusySpinner(32, kQueueGreen, loading), 0, Qt::AlignCenter);
    QLabel *loadingText =
        Kit::text(QStringLiteral("Loading credit requests..."), {14, 600, kQueueMuted}, loading, Kit::TextLook::measured);
    loadingText->setObjectName(QStringLiteral("creditQueueLoading"));
    loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    loading->setObjectName(QStringLiteral("creditQueueLoadingPage"));
    m_listArea->insertWidget(kQueueLoadingPage, pullable(loading));

    auto [emptyPage, emptyLayout] = centred(QStringLiteral("inbox"), kQueueMuted, &m_emptyText, QStringLiteral("creditQueueEmpty"));
    emptyLayout->addStretch(1);
    emptyPage->setObjectName(QStringLiteral("creditQueueEmptyPage"));
    m_listArea->insertWidget(kQueueEmptyPage, pullable(emptyPage));

    auto [errorPage, errorLayout] = centred(QStringLiteral("warning"), QColor(AppTheme::Palette::amber600), &m_errorText, QStringLiteral("creditQueueError"));
    QPushButton *retry = Kit::solidButton(QStringLiteral("Retry"), errorPage);
    retry->setObjectName(QStringLiteral("creditQueueRetry"));
    connect(retry, &QPushButton::clicked, this, &CreditRequestsScreen::reload);
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    errorPage->setObjectName(QStringLiteral("creditQueueErrorPage"));
    m_listArea->insertWidget(kQueueErrorPage, pullable(errorPage));
    columnLayout->addWidget(m_listArea, 1);

    // The stretch factors 5 and 4 divide the width: of 900 px the list gets about 500 and the
    // inspector 400, sizes permitting. When refresh() hides the inspector, the layout gives the
    // list the full width.
    body->addWidget(column, 5);
    m_inspector = buildInspectorPane();
    body->addWidget(m_inspector, 4);
}

// The scroll area and the card are made once; rebuildInspector() swaps just the content widget
// inside the card.
QWidget *CreditRequestsScreen::buildInspectorPane()
{
    auto *scroll = Kit::scrollArea(this, QStringLiteral("creditQueueInspector"), Kit::Scrolling::vertical);
    auto *card = Kit::styledFrame(scroll, QStringLiteral("creditInspectorCard"), AppTheme::sheet(QStringLiteral("QFrame#creditInspectorCard { background: white; border: 1px solid %slate200;"
                                       " border-radius: 16px; }")));
    m_inspectorCard = card;
    m_inspectorCardLayout = Kit::column(card, {20, 20, 20, 20});
    scroll->setWidget(card);
    return scroll;
}

void CreditRequestsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // refresh() stores m_lastWide, so a resize that stays on the same side of the breakpoint leads
    // to no further work.
    if (isWide() != m_lastWide)
        refresh();
}

// Brings the screen in line with AppState, the filter, the search text and the window width. It
// reads them afresh on each call, so callers need not say what has changed.
void CreditRequestsScreen::refresh()
{
    const QList<QVariantMap> all = queue();
    const std::optional<QString> error = m_state.operatorCreditRequestsError;
    const bool loading = m_state.isLoadingOperatorCreditRequests;
    const bool wide = isWide();
    m_lastWide = wide;

    // Worked out from the full queue and not from the filtered rows, so the titles do not shift
    // with the search text.
    const QList<CQR::FilterEntry> entries = CQR::filterEntries(all);
    // Setting the current tab here would otherwise run the tab handler as if the user had picked a
    // filter. The block lasts until the function returns.
    const QSignalBlocker quiet(m_filterBar);
    for (int i = 0; i < entries.size() && i < m_filterBar->count(); ++i) {
        m_filterBar->setTabText(i, entries.at(i).title);
        if (entries.at(i).key == m_statusFilter)
            m_filterBar->setCurrentIndex(i);
    }

    const QList<QVariantMap> rows = CQR::filteredRows(all, m_statusFilter, m_searchQuery);
    // The selection is fitted to the rows that are now visible, since the chosen request may have
    // been filtered out or changed. A narrow window has no inspector, so the selection is dropped
    // there.
    if (wide)
        m_selectedRequest = CQR::settleSelection(m_selectedRequest, rows);
    else
        m_selectedRequest.reset();
    // The rows go first: setSelectedIdentifier() announces a change over the rows the model holds
    // at that moment.
    m_model->setRows(rows);
    m_model->setSelectedIdentifier(m_selectedRequest ? std::optional<QVariant>(CQR::rowIdentifier(*m_selectedRequest))
                                                     : std::nullopt);

    // The order of the tests sets what wins. The loading page needs an empty queue, so a repeat
    // fetch leaves cards in view. Rows come before an error, so a failed reload does not hide
    // cards still on hand. An error takes the place of the empty message when no row matches.
    if (loading && all.isEmpty())
        m_listArea->setCurrentIndex(kQueueLoadingPage);
    else if (!rows.isEmpty())
        m_listArea->setCurrentIndex(kQueueRowsPage);
    else if (!error) {
        m_emptyText->setText(QStringLiteral("No ") + m_statusFilter + QStringLiteral(" credit requests found"));
        m_listArea->setCurrentIndex(kQueueEmptyPage);
    } else {
        m_errorText->setText(*error);
        m_listArea->setCurrentIndex(kQueueErrorPage);
    }

    m_narrowBar->setVisible(!wide);
    m_refreshButton->setEnabled(!loading);
    // The icon is taken away while loading so that the spinner is not drawn over it.
    m_refreshButton->setIcon(loading ? QIcon() : ShellIcon::icon(QStringLiteral("refresh"), 22, Qt::white));
    m_refreshButton->findChild<BusySpinner *>()->setVisible(loading);
    m_inspector->setVisible(wide);
    if (wide)
        rebuildInspector();
}

void CreditRequestsScreen::rebuildInspector()
{
    // The pane's content is made afresh; the old content goes at once from view.
    if (m_inspectorContent) {
        // Deletion is put off because this may run while a click on one of the old buttons is
        // still being handled. Hiding and unparenting first keeps the old content from showing
        // beside the new until then.
        m_inspectorContent->hide();
        m_inspectorContent->setParent(nullptr);
        m_inspectorContent->deleteLater();
    }
    QWidget *host = new QWidget(m_inspectorCard);
    host->setObjectName(QStringLiteral("creditInspectorContent"));
    m_inspectorContent = host;
    m_inspectorCardLayout->addWidget(host);
    m_inspectorLayout = Kit::column(host, {0, 0, 0, 0}, 12);
    // With no request chosen a hint fills the pane. The stretches of 1 above and 2 below put a
    // third of the free height over it and the rest under it.
    if (!m_selectedRequest) {
        m_inspectorLayout->addStretch(1);
        auto *icon = new QLabel(host);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("assignment"), 56, QColor(AppTheme::Palette::slate400)));
        icon->setAlignment(Qt::AlignCenter);
        m_inspectorLayout->addWidget(icon);
        QLabel *title = Kit::text(QStringLiteral("Select a Credit Request"), {17, 800, kQueueInk}, host, Kit::TextLook::measured);
        title->setObjectName(QStringLiteral("creditInspectorEmptyTitle"));
        title->setAlignment(Qt::AlignCenter);
        m_inspectorLayout->addWidget(title);
        QLabel *hint = Kit::text(QStringLiteral("Click any credit request from the list on the left to inspect applicant "
                                                "credentials, check credit eligibility, and take immediate action."),
                                 {13, 400, kQueueMuted}, host, Kit::TextLook::measured);
        hint->setAlignment(Qt::AlignCenter);
        m_inspectorLayout->addWidget(hint);
        m_inspectorLayout->addStretch(2);
        // A widget made under a parent that is already visible starts hidden, so it is shown
        // explicitly.
        host->show();
        return;
    }
    // A copy, which the button handlers capture by value. They go on acting on the request drawn
    // here even if m_selectedRequest has since changed or been reset.
    const QVariantMap row = *m_selectedRequest;

    auto *header = new QHBoxLayout;
    QLabel *heading = Kit::text(QStringLiteral("Application Inspector"), {17, 800, kQueueInk}, host, Kit::TextLook::measured);
    heading->setObjectName(QStringLiteral("creditInspectorHeading"));
    header->addWidget(heading, 1);
    auto *fullScreen = new QToolButton(host);
    fullScreen->setObjectName(QStringLiteral("creditInspectorFullScreen"));
    fullScreen->setToolTip(QStringLiteral("Open in Full Screen Review"));
    fullScreen->setIcon(ShellIcon::icon(QStringLiteral("open_in_new"), 20, kQueueGreen));
    fullScreen->setAutoRaise(true);
    fullScreen->setCursor(Qt::PointingHandCursor);
    connect(fullScreen, &QToolButton::clicked, this, [this, row] { Q_EMIT reviewRequested(row, false); });
    header->addWidget(fullScreen);
    m_inspectorLayout->addLayout(header);

    // Farmer block.
    auto *farmer = Kit::row(nullptr, 12);
    auto *badge = new QLabel(CQR::inspectorInitial(row), host);
    badge->setObjectName(QStringLiteral("creditInspectorInitial"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(48, 48);
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %green700; background: %green100; border-radius: 24px;"
                                        " font-size: 20px; font-weight: 800; }")));
    farmer->addWidget(badge);
    auto *who = Kit::column(nullptr, 2);
    QLabel *name = Kit::elidedText(CQR::inspectorName(row), {16, 700, kQueueInk}, host);
    name->setObjectName(QStringLiteral("creditInspectorName"));
    who->addWidget(name);
    QLabel *phone = Kit::elidedText(CQR::inspectorPhone(row), {13, 400, kQueueMuted}, host);
    phone->setObjectName(QStringLiteral("creditInspectorPhone"));
    who->addWidget(phone);
    farmer->addLayout(who, 1);
    const QString status = CQR::inspectorStatusLabel(row);
    const QueuePillColours colours = queueInspectorPill(status);
    auto *pill = new PillLabel(status, colours.text, colours.fill, 11, host);
    pill->setObjectName(QStringLiteral("creditInspectorStatus"));
    farmer->addWidget(pill, 0, Qt::AlignTop);
    m_inspectorLayout->addLayout(farmer);

    // Amount card.
    auto *amountCard = Kit::styledFrame(host, QStringLiteral("creditInspectorAmountCard"), AppTheme::sheet(QStringLiteral("QFrame#creditInspectorAmountCard { background: %green50; border: 1px solid %green200;"
                                             " border-radius: 12px; }")));
    auto *amountLayout = Kit::column(amountCard, {16, 12, 16, 12}, 4);
    amountLayout->addWidget(
        Kit::text(QStringLiteral("Total Credit Requested"), {12, 600, kQueueMuted}, amountCard, Kit::TextLook::measured));
    QLabel *amount = Kit::text(CQR::inspectorAmount(row), {24, 800, kQueueGreen}, amountCard, Kit::TextLook::measured);
    amount->setObjectName(QStringLiteral("creditInspectorAmount"));
    amountLayout->addWidget(amount);
    QLabel *item = Kit::text(CQR::inspectorItem(row), {13, 500, kQueueInk}, amountCard, Kit::TextLook::measured);
    item->setObjectName(QStringLiteral("creditInspectorItem"));
    amountLayout->addWidget(item);
    m_inspectorLayout->addWidget(amountCard);

    // Credentials.
    m_inspectorLayout->addWidget(
        Kit::text(QStringLiteral("Farmer & Agricultural Credentials"), {14, 800, kQueueInk}, host, Kit::TextLook::measured));
    const QColor kycColour = CQR::kycVerified(row) ? kQueueGreen : QColor(AppTheme::Palette::amber600);
    // One entry per credential; name becomes the object name of the value label, by which the
    // widget can be found. A further credential needs just one more entry.
    const struct {
        const char *icon;
        QColor colour;
        const char *label;
        QString value;
        const char *name;
    } tiles[] = {{"verified_user", kycColour, "KYC Verification", CQR::inspectorKyc(row), "creditInspectorKyc"},
                 {"agriculture", kQueueGreen, "Primary Crop", CQR::inspectorCrop(row), "creditInspectorCrop"},
                 {"location", QColor(AppTheme::Palette::blue600), "Farm Location", CQR::inspectorLocation(row), "creditInspectorLocation"},
                 {"calendar", QColor(AppTheme::Palette::violet600), "Submitted Date", CQR::inspectorSubmitted(row), "creditInspectorSubmitted"}};
    for (const auto &tile : tiles) {
        auto *line = Kit::row(nullptr, 10);
        auto *icon = new QLabel(host);
        icon->setPixmap(ShellIcon::pixmap(QString::fromLatin1(tile.icon), 18, tile.colour));
        line->addWidget(icon);
        line->addWidget(Kit::text(QString::fromLatin1(tile.label), {13, 500, kQueueMuted}, host, Kit::TextLook::measured));
        line->addStretch(1);
        QLabel *value = Kit::text(tile.value, {13, 700, kQueueInk}, host, Kit::TextLook::measured);
        value->setObjectName(QString::fromLatin1(tile.name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        m_inspectorLayout->addLayout(line);
    }
    m_inspectorLayout->addSpacing(6);

    // An action of the inspector: a wide button (filled for the main one) running `pressed`.
    const auto addAction = [this, host](const QString &caption, bool primary, const char *name, auto pressed) {
        QPushButton *button = queueWideButton(caption, primary, host);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, pressed);
        m_inspectorLayout->addWidget(button);
    };
    switch (CQR::inspectorActions(row)) {
    case CQR::InspectorActions::review:
        addAction(QStringLiteral("Review Application & Approve"), true, "creditInspectorReview",
                  [this, row] { Q_EMIT reviewRequested(row, false); });
        // True asks the review page to open the approval after loading, where the button above
        // passes false.
        addAction(QStringLiteral("Quick PIN Decision"), false, "creditInspectorQuickPin",
                  [this, row] { Q_EMIT reviewRequested(row, true); });
        break;
    case CQR::InspectorActions::pickup:
        addAction(QStringLiteral("Verify Pickup OTP"), true, "creditInspectorVerifyPickup",
                  [this, row] { Q_EMIT pickupVerificationRequested(row); });
        // True marks the resend as coming from the inspector; a card sends false.
        addAction(QStringLiteral("Resend Pickup SMS OTP"), false, "creditInspectorResend",
                  [this, row] { Q_EMIT resendPickupRequested(row, true); });
        break;
    case CQR::InspectorActions::viewDetails:
        addAction(QStringLiteral("View Full Application Details"), false, "creditInspectorDetails",
                  [this, row] { Q_EMIT reviewRequested(row, false); });
        break;
    }
    m_inspectorLayout->addStretch(1);
    host->show();
}

void CreditRequestsScreen::handleCardAction(int row, CreditRequestCardDelegate::Action action)
{
    // The row number comes from a painted card and the model may have been refilled since, so it
    // is tested before use. The request is then copied, as a slot may refill the model while the
    // signal is still being handled.
    if (row < 0 || row >= m_model->rows().size())
        return;
    const QVariantMap request = m_model->rows().at(row);
    switch (action) {
    case CreditRequestCardDelegate::Action::review:
    case CreditRequestCardDelegate::Action::viewDetails: Q_EMIT reviewRequested(request, false); break;
    case CreditRequestCardDelegate::Action::resend: Q_EMIT resendPickupRequested(request, false); break;
    case CreditRequestCardDelegate::Action::verifyPickup: Q_EMIT pickupVerificationRequested(request); break;
    }
}

// A failure is shown in red with the text it came with, and nothing more follows. Otherwise the
// sentence is green, and its wording depends on whether the resend came from the inspector or from
// a card.
void CreditRequestsScreen::showResendResult(const QVariantMap &request, bool fromInspector, const std::optional<QString> &failure)
{
    if (failure) {
        AppSnackBar::showColoured(this, *failure, QColor(AppTheme::Palette::red600).rgb());
        return;
    }
    AppSnackBar::showColoured(this, fromInspector ? CreditQueueRules::inspectorResendText(request)
                                                  : CreditQueueRules::cardResendText(request),
                              QColor(AppTheme::Palette::green700).rgb());
}
