#include "screens/farmer/duvevo_rettlements_screen.h"

#include "screens/farmer/farmer_ui.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "utils/user_error_text.h"
#include "widgets/app_icon.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kSettlementPad = 16;
constexpr int kSettlementIcon = 40;

QFont settlementFont(int px, int weight)
{
    QFont f = AppTheme::font(AppTheme::bodyMedium());
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QWidget *settlementCentredText(const QString &first, const QString &second, const char *name, QLabel **secondLabel)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    QLabel *a = FarmerUi::text(first, 15, 600, QColor(0x334155), page);
    a->setAlignment(Qt::AlignCenter);
    a->setWordWrap(true);
    column->addWidget(a);
    if (secondLabel) {
        QLabel *b = FarmerUi::text(second, 13, 400, QColor(0xB91C1C), page);
        b->setAlignment(Qt::AlignCenter);
        b->setWordWrap(true);
        b->setObjectName(QStringLiteral("settlementsErrorText"));
        column->addWidget(b);
        *secondLabel = b;
    }
    column->addStretch(2);
    return page;
}

} // namespace

void SettlementStatementModel::setCards(QList<SettlementCard> cards)
{
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
}

int SettlementStatementModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant SettlementStatementModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const SettlementCard &c = m_cards.at(index.row());
    if (role == Qt::DisplayRole)
        return c.title;
    if (role == Qt::ToolTipRole)
        return c.body;
    return {};
}

QSize SettlementCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SettlementStatementModel *>(index.model());
    const SettlementCard &c = model->card(index.row());
    const int lines = int(c.body.count(QLatin1Char('\n'))) + 1;
    const QFontMetrics body(settlementFont(13, 400));
    const QFontMetrics title(settlementFont(15, 700));
    int height = kSettlementPad * 2 + title.height() + 4 + lines * body.lineSpacing();
    if (c.threeLine)
        height = qMax(height, kSettlementPad * 2 + title.height() + 4 + 2 * body.lineSpacing());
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
    painter->setPen(QPen(QColor(0xE8EEF3), 1));
    painter->drawPath(path);

    const QColor accent = c.paid ? QColor(0x16A34A) : QColor(0x2563EB);
    const QRectF icon(card.left() + kSettlementPad, card.top() + kSettlementPad, kSettlementIcon, kSettlementIcon);
    QColor tint = accent;
    tint.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawEllipse(icon);
    AppIcon::paint(*painter, icon.adjusted(9, 9, -9, -9), c.paid ? QStringLiteral("payments") : QStringLiteral("description"), accent);

    const QFont amountFont = settlementFont(15, 800);
    const int amountWidth = c.amount.isEmpty() ? 0 : QFontMetrics(amountFont).horizontalAdvance(c.amount) + 8;
    const qreal textLeft = icon.right() + 12;
    const QRectF textRect(textLeft, card.top() + kSettlementPad, card.right() - kSettlementPad - amountWidth - textLeft,
                          card.height() - 2 * kSettlementPad);
    painter->setPen(QColor(0x0F172A));
    painter->setFont(settlementFont(15, 700));
    const QFontMetrics titleMetrics(painter->font());
    painter->drawText(QRectF(textRect.left(), textRect.top(), textRect.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(c.title, Qt::ElideRight, int(textRect.width())));
    painter->setFont(settlementFont(13, 400));
    painter->setPen(QColor(0x475569));
    painter->drawText(QRectF(textRect.left(), textRect.top() + titleMetrics.height() + 4, textRect.width(),
                             textRect.height() - titleMetrics.height() - 4),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, c.body);
    if (!c.amount.isEmpty()) {
        painter->setFont(amountFont);
        painter->setPen(QColor(0x0F172A));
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
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *content = new QWidget(this);
    content->setMaximumWidth(1040);
    outer->addWidget(content, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(content);
    column->addWidget(m_pages, 1);

    m_loading = new QWidget;
    m_loading->setObjectName(QStringLiteral("settlementsLoading"));
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addStretch(1);
    auto *progress = new QProgressBar(m_loading);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(160, 6);
    loadingColumn->addWidget(progress, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(2);
    m_pages->addWidget(m_loading);

    m_failed = settlementCentredText(QStringLiteral("Could not load your statement."), QString(), "settlementsFailed", &m_errorText);
    m_pages->addWidget(m_failed);
    m_empty = settlementCentredText(QStringLiteral("No settlement records yet. Accepted produce will appear here."), QString(),
                                    "settlementsEmpty", nullptr);
    m_pages->addWidget(m_empty);

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("settlementsList"));
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addStretch(1);
    QPushButton *refresh = FarmerUi::button(QStringLiteral("Refresh"), AppTheme::Role::textButton, m_list, QStringLiteral("refresh"));
    refresh->setObjectName(QStringLiteral("settlementsRefresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    head->addWidget(refresh);
    listColumn->addLayout(head);
    m_model = new SettlementStatementModel(this);
    m_view = new QListView(m_list);
    m_view->setObjectName(QStringLiteral("settlementsView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new SettlementCardDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    listColumn->addWidget(m_view, 1);
    m_pages->addWidget(m_list);

    reload();
}

QCoro::Task<> DuvevoRettlementsScreen::reload()
{
    const int request = ++m_request;
    QPointer<DuvevoRettlementsScreen> guard(this);
    m_shown = Shown::loading;
    m_pages->setCurrentWidget(m_loading);
    QList<QVariantMap> rows;
    QString failure;
    bool failed = false;
    try {
        rows = co_await m_state.loadDuvevoRettlementStatement();
    } catch (...) {
        failed = true;
        failure = UserErrorText::loadMessage(std::current_exception(), QStringLiteral("Settlement statement"));
    }
    if (!guard || request != m_request)
        co_return;
    if (failed) {
        m_errorText->setText(failure);
        m_shown = Shown::failed;
        m_pages->setCurrentWidget(m_failed);
        co_return;
    }
    if (rows.isEmpty()) {
        m_shown = Shown::empty;
        m_pages->setCurrentWidget(m_empty);
        co_return;
    }
    QList<SettlementCard> cards;
    cards.reserve(rows.size());
    const QString currency = AppState::normalizeCurrencyCode(m_state.operatingCurrency);
    for (const QVariantMap &row : rows)
        cards.append(SettlementCard::fromRow(row, currency));
    m_model->setCards(cards);
    m_shown = Shown::cards;
    m_pages->setCurrentWidget(m_list);
}
