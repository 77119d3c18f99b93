/*
 * Loads a settlement statement and shows it as painted cards, or as a loading, empty or failure
 * page. The constructor builds those pages and then calls reload, which asks AppState for rows,
 * turns them into SettlementCard values and hands them to the model. The delegate measures and
 * paints the cards straight from that model, so its size and paint code have to agree on fonts and
 * padding. Loads may overlap, and a request counter lets the newest one alone touch the widgets
 * after its wait.
 */
#include "screens/farmer/duvevo_rettlements_screen.h"

#include "l10n/user_error_text.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_list_view.h"
#include "widgets/page_state_stack.h"
#include "widgets/pull_to_refresh.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kSettlementPad = 16;
constexpr int kSettlementIcon = 40;

} // namespace

// The list is replaced as a whole inside a model reset, so an attached view drops its old indexes
// and asks for row sizes again. Changing m_rows outside the begin and end pair would leave the
// view with a stale row count.
void SettlementStatementModel::setCards(QList<SettlementCard> cards)
{
    beginResetModel();
    m_rows = std::move(cards);
    endResetModel();
}

// Only text for display and tooltip goes through roles; the delegate reads the whole card through
// card() instead.
QVariant SettlementStatementModel::rowData(const SettlementCard &c, int role) const
{
    if (role == Qt::DisplayRole)
        return c.title;
    if (role == Qt::ToolTipRole)
        return c.body;
    return {};
}

QSize SettlementCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The index must come directly from a SettlementStatementModel. With a proxy model in between,
    // the cast would give null and the next line would dereference it; paint relies on the same
    // rule.
    const auto *model = qobject_cast<const SettlementStatementModel *>(index.model());
    const SettlementCard &c = model->card(index.row());
    // The body height follows its explicit line breaks: a body with two newlines counts as three
    // lines, an empty one as one.
    const int lines = int(c.body.count(QLatin1Char('\n'))) + 1;
    const QFontMetrics body(Kit::bodyFont(13, 400));
    const QFontMetrics title(Kit::bodyFont(15, 700));
    int height = kSettlementPad * 2 + title.height() + 4 + lines * body.lineSpacing();
    // Reserves room for at least two body lines. A one-line body is raised to that height, while
    // two or more lines already reach it.
    if (c.threeLine)
        height = qMax(height, kSettlementPad * 2 + title.height() + 4 + 2 * body.lineSpacing());
    // The extra 10 pixels are the gap between cards: paint insets the card by 4 at the top and 6
    // at the bottom. Change the two places together.
    return QSize(option.rect.width(), height + 10);
}

void SettlementCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SettlementStatementModel *>(index.model());
    const SettlementCard &c = model->card(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(2, 4, -2, -6);
    QPainterPath path;
    path.addRoundedRect(card, 14, 14);
    painter->fillPath(path, Qt::white);
    painter->setPen(QPen(QColor(AppTheme::Palette::mist100), 1));
    painter->drawPath(path);

    // Whether the card is paid picks both the accent and the icon; the circle behind the icon is
    // the same accent at 12 percent opacity.
    const QColor accent = c.paid ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::blue600);
    const QRectF icon(card.left() + kSettlementPad, card.top() + kSettlementPad, kSettlementIcon, kSettlementIcon);
    QColor tint = accent;
    tint.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawEllipse(icon);
    AppIcon::paint(*painter, icon.adjusted(9, 9, -9, -9), c.paid ? QStringLiteral("payments") : QStringLiteral("receipt"), accent);

    const QFont amountFont = Kit::bodyFont(15, 800);
    // The amount is measured in its own font before the text is laid out, because the title and
    // body get what it leaves. The 8 pixels are the gap between them; without an amount the text
    // runs to the right padding.
    const int amountWidth = c.amount.isEmpty() ? 0 : QFontMetrics(amountFont).horizontalAdvance(c.amount) + 8;
    const qreal textLeft = icon.right() + 12;
    // With the card's left edge at 0, its right edge at 400 and an amount width of 88, the icon
    // ends at 56, the text starts at 68 and its width is 400 - 16 - 88 - 68 = 228.
    const QRectF textRect(textLeft, card.top() + kSettlementPad, card.right() - kSettlementPad - amountWidth - textLeft,
                          card.height() - 2 * kSettlementPad);
    painter->setPen(QColor(AppTheme::Palette::slate900));
    painter->setFont(Kit::bodyFont(15, 700));
    const QFontMetrics titleMetrics(painter->font());
    painter->drawText(QRectF(textRect.left(), textRect.top(), textRect.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(c.title, Qt::ElideRight, int(textRect.width())));
    painter->setFont(Kit::bodyFont(13, 400));
    painter->setPen(QColor(AppTheme::Palette::slate600));
    painter->drawText(QRectF(textRect.left(), textRect.top() + titleMetrics.height() + 4, textRect.width(),
                             textRect.height() - titleMetrics.height() - 4),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, c.body);
    if (!c.amount.isEmpty()) {
        painter->setFont(amountFont);
        painter->setPen(QColor(AppTheme::Palette::slate900));
        // The amount is centred on the full card height, not aligned with the title.
        painter->drawText(QRectF(card.right() - kSettlementPad - amountWidth, card.top(), amountWidth, card.height()),
                          Qt::AlignRight | Qt::AlignVCenter, c.amount);
    }
    painter->restore();
}

DuvevoRettlementsScreen::DuvevoRettlementsScreen(AppState &state, bool embedded, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("DuvevoRettlementsScreen"));
    auto *outer = Kit::row(this, {16, 16, 16, 16});
    auto *content = new QWidget(this);
    content->setMaximumWidth(1040);
    outer->addWidget(content, 1);
    auto *column = Kit::column(content, {0, 0, 0, 0});
    // The statement's load on the shared page states: the busy indicator, the error view with
    // Retry, the empty state and the cards.
    m_pages = new PageStateStack(QStringLiteral("settlements"), content);
    m_pages->setObjectName(QStringLiteral("settlementsPages"));
    column->addWidget(m_pages, 1);

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("settlementsList"));
    auto *listColumn = Kit::column(m_list, {0, 0, 0, 0});
    m_model = new SettlementStatementModel(this);
    m_view = new QListView(m_list);
    m_view->setObjectName(QStringLiteral("settlementsView"));
    // Pulling the list down reads the statement again; the busy page stands in for the list.
    PullToRefresh::attachInstant(m_view, [this] { reload(); });
    Kit::setUpCardList(m_view, m_model, new SettlementCardDelegate(m_view));
    listColumn->addWidget(m_view, 1);
    // What could not be read, and on the next line the failure in words; nothing to press:
    // opening the screen again reads again.
    m_failure = new QWidget;
    m_failure->setObjectName(QStringLiteral("settlementsFailure"));
    auto *failureColumn = Kit::column(m_failure, {24, 24, 24, 24}, 8);
    failureColumn->addStretch(1);
    QLabel *heading = Kit::text(QStringLiteral("Could not load your statement."), {16, 700, QColor(AppTheme::Palette::slate900)}, m_failure,
                                Kit::TextLook::bodyRich);
    heading->setObjectName(QStringLiteral("settlementsFailureTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    failureColumn->addWidget(heading);
    m_failureText = Kit::text(QString(), {13, 400, QColor(AppTheme::Palette::slate500)}, m_failure, Kit::TextLook::bodyRich);
    m_failureText->setObjectName(QStringLiteral("settlementsFailureText"));
    m_failureText->setAlignment(Qt::AlignCenter);
    m_failureText->setWordWrap(true);
    failureColumn->addWidget(m_failureText);
    failureColumn->addStretch(2);
    // A failed load is shown as content of the page stack, next to the list, so reload has to
    // choose the inner page before it calls showContent.
    m_content = new QStackedWidget;
    m_content->addWidget(m_list);
    m_content->addWidget(m_failure);
    m_pages->setContent(m_content);

    // Runs last because reload uses m_pages at once, before its first wait. The returned task is
    // dropped, but a QCoro task starts eagerly and carries on without its handle.
    reload();
}

QCoro::Task<> DuvevoRettlementsScreen::reload()
{
    // Numbers this load. If a second pull starts request 2 while request 1 still waits, request 1
    // finds m_request at 2 when it resumes and leaves without touching the page.
    const int request = ++m_request;
    QPointer<DuvevoRettlementsScreen> guard(this);
    m_shown = Shown::loading;
    m_pages->showLoading();
    QList<QVariantMap> rows;
    const std::exception_ptr failure = co_await Awaited::failureOf(m_state.loadDuvevoRettlementStatement(), rows);
    // The guard is tested first: the screen may have been destroyed during the wait, and reading
    // m_request would then touch freed memory.
    if (!guard || request != m_request)
        co_return;
    if (failure) {
        m_shown = Shown::failed;
        // The failure in words, never its internal text.
        m_failureText->setText(UserErrorText::classifyLoad(failure, QStringLiteral("Could not load your statement.")).getMessage());
        m_content->setCurrentWidget(m_failure);
        m_pages->showContent();
        co_return;
    }
    // Here and on failure the model keeps whatever cards it had, so shown() tells what is on
    // screen, not the model's row count.
    if (rows.isEmpty()) {
        m_shown = Shown::empty;
        PageEmptyState empty;
        empty.icon = QStringLiteral("payments");
        empty.title = QStringLiteral("No settlement records yet. Accepted produce will appear here.");
        m_pages->showEmpty(empty);
        co_return;
    }
    QList<SettlementCard> cards;
    cards.reserve(rows.size());
    for (const QVariantMap &row : rows)
        cards.append(SettlementCard::fromRow(row));
    // The model is filled before the list page is raised, so the old cards do not flash up.
    m_model->setCards(cards);
    m_shown = Shown::cards;
    m_content->setCurrentWidget(m_list);
    m_pages->showContent();
}
