/*
 * Draws the finance page's collapsible header: a green gradient with a wave and a wallet mark, the
 * amount due, three figure chips and the toolbar buttons. The constructor builds the child widgets
 * once from the summary, and their positions are then computed by hand on each resize. layoutBlock
 * decides what fits the current height, sizes the amount to the width and anchors the text block
 * to the bottom. Hiding and styling come before measuring there, because the block's size hint
 * depends on both.
 */
#include "screens/aggregator/finance/finance_hub_hero.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kHeroToolbar = 56;
constexpr int kHeroSide = 20;

// Mouse events pass through the label to the widget beneath it, so the text does not block clicks
// on the header.
QLabel *heroLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Replaces the label's whole style sheet, so colour, size and weight have to be given together on
// each call.
void heroSetType(QLabel *label, int pixelSize, int weight, const QString &colour)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
                             .arg(colour)
                             .arg(pixelSize)
                             .arg(weight));
}

// One figure of the hero with its caption; the disputes chip turns red while any is open.
QFrame *heroStatChip(const QString &value, const QString &caption, bool alert, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("heroStatChip"));
    // The figure, caption and alert state are also kept as dynamic properties, readable without
    // going through the labels or the style sheet.
    chip->setProperty("value", value);
    chip->setProperty("caption", caption);
    chip->setProperty("alert", alert);
    // Darker than the green under it, so that the white figures read at 4.5:1.
    const QString fill = alert ? QStringLiteral("rgba(127, 29, 29, 110)") : QStringLiteral("rgba(5, 46, 22, 90)");
    const QString border = alert ? QStringLiteral("rgba(239, 68, 68, 110)") : QStringLiteral("rgba(255, 255, 255, 60)");
    // The selector names the frame, so the border and fill do not spread to the labels inside it.
    chip->setStyleSheet(QStringLiteral("QFrame#heroStatChip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(fill, border));
    auto *column = Kit::column(chip, {12, 6, 12, 6}, 0);
    QLabel *number = heroLabel(value, QStringLiteral("heroStatValue"), chip);
    QLabel *text = heroLabel(caption, QStringLiteral("heroStatCaption"), chip);
    column->addWidget(number);
    column->addWidget(text);
    return chip;
}

// Finds the labels by the object names heroStatChip gave them; renaming one there would leave it
// unstyled without an error.
void heroStyleChip(QWidget *chip, bool compact)
{
    if (auto *number = chip->findChild<QLabel *>(QStringLiteral("heroStatValue")))
        heroSetType(number, compact ? 15 : 18, 700, QStringLiteral("white"));
    if (auto *text = chip->findChild<QLabel *>(QStringLiteral("heroStatCaption")))
        heroSetType(text, compact ? 11 : 12, 500, QStringLiteral("white"));
    chip->layout()->setContentsMargins(12, compact ? 4 : 6, 12, compact ? 4 : 6);
}

} // namespace

FinanceHero::FinanceHero(const FinanceHubSummary &summary, const QString &currencyCode, std::function<void()> onRefresh,
                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("financeHero"));
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("financeRefreshButton"));
    m_refresh->setIcon(ShellIcon::icon(QStringLiteral("refresh"), 16, Qt::white));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: transparent; border: none; font-size: 14px; font-weight: 600;"
        " padding: 6px 10px; min-height: 0; border-radius: 8px; }"
        "QPushButton:hover { background: rgba(255, 255, 255, 30); }"));
    // The callback is copied into the connection and may be empty, in which case a click does
    // nothing.
    connect(m_refresh, &QPushButton::clicked, this, [onRefresh] {
        if (onRefresh)
            onRefresh();
    });

    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("financeBackButton"));
    m_back->setIcon(ShellIcon::icon(QStringLiteral("arrow_back"), 20, Qt::white));
    m_back->setIconSize(QSize(20, 20));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 20px; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 30); }"));
    // Starts hidden, but layoutBlock positions it all the same, so it is in place whenever it is
    // shown.
    m_back->hide();

    m_block = new QWidget(this);
    m_block->setObjectName(QStringLiteral("financeHeroBlock"));
    auto *column = Kit::column(m_block, {0, 0, 0, 0}, 4);
    m_kicker = heroLabel(QStringLiteral("Finance command center"), QStringLiteral("financeHeroKicker"), m_block);
    m_amount = heroLabel(summary.settlementsDueLabel(currencyCode), QStringLiteral("financeHeroAmount"), m_block);
    m_caption = heroLabel(QStringLiteral("farmer settlements in pipeline"), QStringLiteral("financeHeroCaption"), m_block);
    column->addWidget(m_kicker);
    column->addWidget(m_amount);
    column->addWidget(m_caption);
    auto *chips = Kit::row(nullptr, 8);
    // Only the disputes chip can alert. A count of 0 gives "disputes" in green, 1 gives "dispute"
    // in red and 3 gives "disputes" in red.
    m_chips = {heroStatChip(QString::number(summary.pendingCreditCount), QStringLiteral("to approve"), false, m_block),
               heroStatChip(QString::number(summary.settlementsDueCount), QStringLiteral("in queue"), false, m_block),
               heroStatChip(QString::number(summary.openDisputeCount),
                            summary.openDisputeCount == 1 ? QStringLiteral("dispute") : QStringLiteral("disputes"),
                            summary.openDisputeCount > 0, m_block)};
    // Equal stretch factors share the row's width evenly among the chips.
    for (QWidget *chip : std::as_const(m_chips))
        chips->addWidget(chip, 1);
    column->addSpacing(6);
    column->addLayout(chips);
    resize(400, 228);
}

void FinanceHero::fitAmount(int width)
{
    // Large and bold, shrunk until the whole amount fits the width.
    int size = isCompact() ? 28 : 36;
    // Steps down by two pixels until the text fits, from 36 or, when compact, from 28. The loop
    // stops at 12 without measuring, so 12 is the floor even for an amount that is still too wide.
    for (; size > 12; size -= 2) {
        QFont font = m_amount->font();
        font.setPixelSize(size);
        font.setWeight(QFont::Bold);
        if (QFontMetrics(font).horizontalAdvance(m_amount->text()) <= width)
            break;
    }
    heroSetType(m_amount, size, 800, QStringLiteral("white"));
}

void FinanceHero::layoutBlock()
{
    const bool compact = isCompact();
    // Style sheets are rebuilt only when the compact state flips, not on each resize step.
    // m_styled forces the first pass, when there is no earlier state to compare with.
    if (!m_styled || compact != m_laidOutCompact) {
        m_styled = true;
        m_laidOutCompact = compact;
        heroSetType(m_kicker, compact ? 12 : 13, 600, QStringLiteral("rgba(255, 255, 255, 200)"));
        heroSetType(m_caption, compact ? 12 : 13, 500, QStringLiteral("rgba(255, 255, 255, 200)"));
        m_block->layout()->setSpacing(compact ? 2 : 4);
        for (QWidget *chip : std::as_const(m_chips))
            heroStyleChip(chip, compact);
    }
    // Visibility is settled before the block is measured, since a layout leaves hidden widgets out
    // of its size hint.
    m_kicker->setVisible(height() >= kKickerFrom);
    m_caption->setVisible(height() >= kCaptionFrom);
    // A width of 400 leaves 360 for the block; below 40 the result is held at 0 rather than going
    // negative.
    const int blockWidth = std::max(0, width() - 2 * kHeroSide);
    fitAmount(blockWidth);
    // The figures' row shows only whole: while the header is too low for it (half collapsed)
    // it is left out rather than cut through.
    for (QWidget *chip : std::as_const(m_chips))
        chip->setVisible(true);
    // The chips were just shown again so that this measurement includes them; otherwise a header
    // that grows back would never recover the row. Activating applies the changes now instead of
    // at the next event loop pass.
    m_block->layout()->activate();
    int blockHeight = m_block->sizeHint().height();
    // The block may start no higher than 56 + 6 = 62. In a header 228 high, a block of 160 ends at
    // 222 and keeps its chips, while one of 170 would end at 232 and loses them.
    if (kHeroToolbar + 6 + blockHeight > height()) {
        for (QWidget *chip : std::as_const(m_chips))
            chip->setVisible(false);
        m_block->layout()->activate();
        blockHeight = m_block->sizeHint().height();
    }
    // Anchored to the bottom, never above the toolbar; what does not fit is clipped.
    const int top = std::max(kHeroToolbar + 6, height() - 14 - blockHeight);
    m_block->setGeometry(kHeroSide, top, blockWidth, blockHeight);
    const QSize refresh = m_refresh->sizeHint();
    m_refresh->setGeometry(width() - refresh.width() - 12, (kHeroToolbar - refresh.height()) / 2, refresh.width(),
                           refresh.height());
    // The block was created after both buttons and so stacks above them; raising keeps them on top
    // and clickable.
    m_refresh->raise();
    m_back->move(8, (kHeroToolbar - m_back->height()) / 2);
    m_back->raise();
}

void FinanceHero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBlock();
}

void FinanceHero::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0.0, QColor(AppTheme::Palette::green900));
    gradient.setColorAt(1.0, QColor(AppTheme::Palette::fern700));
    painter.fillRect(area, gradient);

    // The wave: a white band at 6 % filled below a curve from 72 % of the height at the
    // left through 68 % in the middle to 62 % at the right.
    const qreal w = area.width();
    const qreal h = area.height();
    // The first point of each quadTo only pulls the curve and is not on it. Since y grows
    // downwards, 0.62 at the right edge lies higher than 0.72 at the left. The two bottom corners
    // close the shape into a fillable area.
    QPainterPath wave;
    wave.moveTo(0, h * 0.72);
    wave.quadTo(w * 0.25, h * 0.58, w * 0.5, h * 0.68);
    wave.quadTo(w * 0.78, h * 0.80, w, h * 0.62);
    wave.lineTo(w, h);
    wave.lineTo(0, h);
    wave.closeSubpath();
    painter.fillPath(wave, QColor(255, 255, 255, 15));

    // The faint wallet mark at the top right.
    const int mark = isCompact() ? 72 : 110;
    // The mark keeps 16 pixels from the right edge and starts at y = 48. It is painted on the hero
    // itself, so the child widgets appear over it.
    const QRectF markRect(w - mark - 16, kHeroToolbar - 8, mark, mark);
    ShellIcon::paint(painter, markRect, QStringLiteral("wallet"), QColor(255, 255, 255, 24));
}
