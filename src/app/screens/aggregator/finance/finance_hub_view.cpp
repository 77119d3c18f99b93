/*
 * Builds the finance dashboard once, from a loaded summary, as a scrolled column of sections with
 * a hero header laid over its top. The hub* helpers each make one piece of the page, taking texts
 * and thresholds from FinanceHubRules and colours from the theme. Taps on chips, tiles and rows,
 * like the hero's refresh, end in one handler that passes a FinanceHubRules action to the owner.
 * After construction just the hero changes: scrolling and resizing both go through placeHero,
 * which derives its height from the scroll offset. Figures are read at build time, so a new
 * summary needs a new view.
 */
#include "screens/aggregator/finance/finance_hub_view.h"

#include "screens/aggregator/finance/finance_hub_hero.h"
#include "screens/aggregator/pressable_frame.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

using HubAction = FinanceHubRules::Action;

// Accents shared by the sections: brand green for "Pay farmers", brown for "Input credit" and blue
// for the treasury. Amber marks things waiting, red open disputes, slate secondary text and grey
// idle marks.
const QColor kHubAmber(AppTheme::Palette::goldenrod700);
const QColor kHubRed(AppTheme::Palette::red500);
const QColor kHubBlue(AppTheme::Palette::blue500);
const QColor kHubBrown(AppTheme::Palette::coffee600);
const QColor kHubGreen(AppTheme::Palette::green600);
const QColor kHubBrandGreen(AppTheme::Palette::green700);
const QColor kHubSlate(AppTheme::Palette::slate500);
const QColor kHubGrey(AppTheme::Palette::slate400);

// Writes a colour for a style sheet, where the alpha is a number from 0 to 255. The percentage is
// scaled with integer division, so 15 becomes 3825 / 100 = 38 and 10 becomes 25. Any alpha already
// in the colour is ignored.
QString hubRgba(const QColor &colour, int alphaPercent)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(alphaPercent * 255 / 100);
}

// The colour at `alphaPercent` opacity, as a tint seen over the card.
QColor hubTint(QColor colour, int alphaPercent)
{
    // Rounds exactly as hubRgba does, so a text colour checked against this tint is checked
    // against what the style sheet paints: 10 percent is 25 in both.
    colour.setAlpha(alphaPercent * 255 / 100);
    return colour;
}

// A text label that lets the mouse through. An empty name leaves the object name unset; the named
// labels can be found by it from outside.
QLabel *hubText(const QString &text, int pixelSize, int weight, const QColor &colour, QWidget *parent,
                const QString &name = QString())
{
    auto *label = new QLabel(text, parent);
    if (!name.isEmpty())
        label->setObjectName(name);
    // QColor::name() gives #rrggbb without alpha, so a translucent colour passed here would come
    // out opaque. The transparent background lets the tinted or gradient card show behind the
    // text.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
                             .arg(colour.name())
                             .arg(pixelSize)
                             .arg(weight));
    // Without this the label would be the target of a press on it, and the card underneath would
    // have to rely on the event being passed up.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A square icon label, mouse-transparent like hubText. The icon's name is kept as a property
// because the pixmap itself no longer tells which icon it came from.
QLabel *hubIcon(const QString &icon, int size, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("hubIcon"));
    label->setProperty("icon", icon);
    label->setPixmap(ShellIcon::pixmap(icon, size, colour));
    label->setFixedSize(size, size);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A pill with a short text (badges, the policy card's attention mark).
QLabel *hubPill(const QString &text, const QColor &foreground, const QString &background, QWidget *parent,
                const QString &name)
{
    auto *pill = new QLabel(text, parent);
    pill->setObjectName(name);
    pill->setAlignment(Qt::AlignCenter);
    // The background goes in as a string because callers pass either an rgba() tint or a solid
    // colour name. With 8 px of padding on both sides, the pill grows with its text.
    pill->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 1px 8px;"
                                       " font-size: 12px; font-weight: 700; }")
                            .arg(foreground.name(), background));
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    return pill;
}

// A card that is wholly tappable: a press and release inside it runs its action.
class FinanceHubTapFrame : public PressableFrame
{
public:
    FinanceHubTapFrame(const QString &name, std::function<void()> onTap, QWidget *parent)
        : PressableFrame(std::move(onTap), parent)
    {
        // The name has to be set before setCardStyle runs, since that method builds its selector
        // from objectName(). A later rename would leave the card without its border and
        // background.
        setObjectName(name);
        setAttribute(Qt::WA_StyledBackground);
    }
    // Paints the card through an id selector. QLabel is itself a QFrame, so a plain QFrame rule
    // would also draw the border and rounding around the labels inside. Calling it again replaces
    // the whole sheet.
    void setCardStyle(const QString &background, const QString &border, int radius = 14)
    {
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                          .arg(objectName(), background, border)
                          .arg(radius));
    }
};

// Two strokes of an open arrow head after a line along the middle; blue while active.
class FinanceFlowArrow : public QWidget
{
public:
    // The state is fixed at construction; the property repeats it for code that looks at the
    // widget from outside, while painting reads m_active.
    FinanceFlowArrow(bool active, QWidget *parent)
        : QWidget(parent)
        , m_active(active)
    {
        setObjectName(QStringLiteral("flowArrow"));
        setProperty("active", active);
        setFixedSize(36, 12);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_active ? kHubBlue : kHubGrey, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // At the fixed size of 36 by 12 the middle is y = 6: the line runs from x = 0 to 28, and
        // the strokes run from (26, 1) and (26, 11) to the tip at (36, 6). The line stops 8 px
        // short so that the head stays open.
        const qreal mid = height() / 2.0;
        const qreal right = width();
        painter.drawLine(QPointF(0, mid), QPointF(right - 8, mid));
        painter.drawLine(QPointF(right - 10, mid - 5), QPointF(right, mid));
        painter.drawLine(QPointF(right - 10, mid + 5), QPointF(right, mid));
    }

private:
    bool m_active;
};

// A section heading: a short accent bar, the icon and the title, pushed left by the closing
// stretch. The title is kept as a property on the box as well as in its label.
QWidget *hubSectionLabel(const QString &icon, const QString &title, const QColor &colour, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("financeSectionLabel"));
    box->setProperty("title", title);
    auto *row = Kit::row(box, {0, 10, 0, 2}, 8);
    auto *bar = new QFrame(box);
    bar->setFixedSize(4, 18);
    bar->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 2px; }").arg(colour.name()));
    row->addWidget(bar);
    row->addWidget(hubIcon(icon, 18, colour, box));
    // The section's accent, deep enough to read as text on the page.
    row->addWidget(hubText(title, 16, 700, AppTheme::readableOn(colour, QColor(AppTheme::Palette::slate50)), box,
                           QStringLiteral("sectionTitle")));
    row->addStretch(1);
    return box;
}

// The row of priority actions under a header that is worded from the same list. Chips keep the
// list's order, and the strip scrolls sideways when they don't fit. The caller leaves the rail out
// for an empty list, so there is no empty state here.
QWidget *hubAttentionRail(const QList<FinanceHubRules::AttentionItem> &items, const FinanceHubView::ActionHandler &run,
                          QWidget *parent)
{
    auto *rail = new QWidget(parent);
    rail->setObjectName(QStringLiteral("attentionRail"));
    auto *column = Kit::column(rail, {0, 0, 0, 0}, 8);
    auto *header = Kit::row(nullptr, 8);
    auto *badge = new QLabel(rail);
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ShellIcon::pixmap(QStringLiteral("bolt"), 14, kHubAmber));
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 11px; }").arg(hubRgba(kHubAmber, 15)));
    header->addWidget(badge);
    header->addWidget(hubText(FinanceHubRules::attentionHeader(items), 14, 700, QColor(AppTheme::Palette::slate900), rail,
                              QStringLiteral("attentionHeader")));
    header->addStretch(1);
    column->addLayout(header);

    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it. Its layout is filled before that call, as QScrollArea requires of a widget that has
    // a layout.
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("attentionStrip"));
    auto *row = Kit::row(strip, {0, 0, 0, 0}, 8);
    for (const FinanceHubRules::AttentionItem &item : items) {
        auto *chip = new QPushButton(item.label, strip);
        chip->setObjectName(QStringLiteral("attentionChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setIcon(ShellIcon::icon(item.icon, 16, item.accent));
        chip->setIconSize(QSize(16, 16));
        // 42 px with its border: the theme's taller button height would let the row's scroll
        // bar cover the chips' lower edge.
        chip->setFixedHeight(42);
        // The sheet repeats the height because its min and max override the theme's: 40 px of
        // content plus a 1 px border above and below makes the 42 set on the widget. The label is
        // a darkened accent, adjusted to be readable on the same 10 percent tint that fills the
        // chip.
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 20px;"
                                           " padding: 0 14px; min-height: 40px; max-height: 40px; font-size: 13px;"
                                           " font-weight: 600; }")
                                .arg(AppTheme::readableOn(FinanceHubRules::darken(item.accent), hubTint(item.accent, 10)).name(),
                                     hubRgba(item.accent, 10),
                                     hubRgba(item.accent, 25)));
        // Copied out of the item because the click comes long after the loop and the list are
        // gone. The handler is captured by value for the same reason: run is a reference to the
        // constructor's local.
        const HubAction action = item.action;
        QObject::connect(chip, &QPushButton::clicked, chip, [run, action] { run(action); });
        row->addWidget(chip, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    auto *scroll = Kit::scrollArea(rail, QStringLiteral("attentionScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Height is the chips' 42 px, the scroll bar's preferred height and 2 px spare. With a bar of
    // 10 px that is 54. The room is reserved even when no bar shows, so the sections below don't
    // shift when one appears.
    scroll->setWidget(strip);
    // The chips' row is 42 px high; the scroll bar, when there is one, lies below it.
    scroll->setFixedHeight(42 + scroll->horizontalScrollBar()->sizeHint().height() + 2);
    column->addWidget(scroll);
    return rail;
}

// A small white tile: icon, optional count and an outward arrow on top, title and subtitle pushed
// to the bottom by the stretch between them. A badge below 1 is not drawn, which is how a tile
// without a count passes 0.
QWidget *hubCompactLinkTile(const QString &name, const QString &icon, const QString &title, const QString &subtitle,
                            const QColor &colour, qint64 badge, std::function<void()> onTap, QWidget *parent)
{
    auto *tile = new FinanceHubTapFrame(name, std::move(onTap), parent);
    tile->setCardStyle(QStringLiteral("white"), AppTheme::sheet(QStringLiteral("%slate200")));
    auto *column = Kit::column(tile, {14, 12, 14, 12}, 4);
    auto *top = Kit::row(nullptr, 6);
    top->addWidget(hubIcon(icon, 22, colour, tile));
    // The number's colour is made readable against the tint that the pill really gets: 12 * 255 /
    // 100 is 30, the same alpha hubRgba works out for 12 percent. Change both percentages
    // together.
    if (badge >= 1)
        top->addWidget(hubPill(QString::number(badge), AppTheme::readableOn(colour, QColor(colour.red(), colour.green(), colour.blue(), 12 * 255 / 100)),
                               hubRgba(colour, 12), tile, QStringLiteral("tileBadge")));
    top->addStretch(1);
    top->addWidget(hubIcon(QStringLiteral("north_east"), 16, kHubSlate, tile));
    column->addLayout(top);
    column->addStretch(1);
    QLabel *heading = hubText(title, 15, 700, QColor(AppTheme::Palette::slate900), tile, QStringLiteral("tileTitle"));
    column->addWidget(heading);
    QLabel *detail = hubText(subtitle, 12, 500, kHubSlate, tile, QStringLiteral("tileSubtitle"));
    detail->setWordWrap(true);
    // Caps the wrapped subtitle at two line spacings plus 4 px, for example 34 px at a spacing of
    // 15. A longer text is cut off instead of pushing the title up in a panel of fixed height.
    detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(detail);
    return tile;
}

// The settlements card at the left, taking three fifths of the stretch, beside two stacked link
// tiles with the other two fifths. Each lambda copies run, because the reference passed in ends
// with the view's constructor.
QWidget *hubPayFarmersPanel(const FinanceHubSummary &summary, const FinanceHubView::ActionHandler &run, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("payFarmersPanel"));
    panel->setFixedHeight(220);
    auto *row = Kit::row(panel, {0, 0, 0, 0}, 12);

    auto *card = new FinanceHubTapFrame(QStringLiteral("settlementsCard"), [run] { run(HubAction::settlements); }, panel);
    // Sets its own sheet in place of setCardStyle because the card has a gradient, no border and a
    // larger radius. The selector must spell the same name as the one given to the constructor
    // above.
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#settlementsCard { border-radius: 18px; background: qlineargradient(x1:0, y1:0,"
                                       " x2:1, y2:1, stop:0 %green900, stop:1 %green700); }")));
    auto *column = Kit::column(card, {18, 12, 18, 12}, 4);
    column->addWidget(hubIcon(QStringLiteral("payments"), 26, Qt::white, card));
    column->addStretch(1);
    column->addWidget(hubText(QString::number(summary.settlementsDueCount), 40, 800, Qt::white, card,
                              QStringLiteral("settlementsCount")));
    column->addWidget(hubText(QStringLiteral("Settlements in queue"), 15, 700, Qt::white, card));
    // Left out when the card's content is less than 190 px high (the panel less the margins).
    constexpr int settlementsContentHeight = 220 - 2 * 12;
    // The content height is 220 - 2 * 12 = 196, so the line is shown. Both numbers repeat values
    // set above, the panel's fixed height and the card's vertical margins, and have to be changed
    // along with them; at a height of 213 the result would be 189 and the line would go.
    if (settlementsContentHeight >= 190)
        column->addWidget(hubText(QStringLiteral("Review deductions, approve & pay"), 13, 500, Qt::white,
                                  card, QStringLiteral("settlementsDetail")));
    auto *open = Kit::row(nullptr, 4);
    open->addWidget(hubText(QStringLiteral("Open queue"), 13, 700, Qt::white, card));
    open->addWidget(hubIcon(QStringLiteral("arrow_forward"), 16, Qt::white, card));
    open->addStretch(1);
    column->addSpacing(6);
    column->addLayout(open);
    row->addWidget(card, 3);

    auto *side = Kit::column(nullptr, 12);
    side->addWidget(hubCompactLinkTile(QStringLiteral("contractsTile"), QStringLiteral("request_quote"),
                                       QStringLiteral("Contracts"), FinanceHubRules::contractsSubtitle(summary),
                                       kHubBrandGreen, 0, [run] { run(HubAction::purchaseContracts); }, panel),
                    1);
    // Unlike the contracts tile, which passes 0, this one shows a badge as soon as an adjustment
    // is pending.
    side->addWidget(hubCompactLinkTile(QStringLiteral("adjustmentsTile"), QStringLiteral("price_check"),
                                       QStringLiteral("Adjustments"), FinanceHubRules::adjustmentsSubtitle(summary),
                                       kHubAmber, summary.pendingAdjustmentCount,
                                       [run] { run(HubAction::settlementAdjustments); }, panel),
                    1);
    row->addLayout(side, 2);
    return panel;
}

// A small centred tile with an icon and a label, plus a pill over the icon's corner when the badge
// text is not empty.
QWidget *hubPolicyShortcut(const QString &name, const QString &icon, const QString &label, const QString &badge,
                           std::function<void()> onTap, QWidget *parent)
{
    auto *tile = new FinanceHubTapFrame(name, std::move(onTap), parent);
    tile->setCardStyle(QStringLiteral("white"), AppTheme::sheet(QStringLiteral("%slate200")));
    tile->setMinimumHeight(92);
    auto *column = Kit::column(tile, {8, 12, 8, 10}, 6);
    auto *iconBox = new QWidget(tile);
    iconBox->setFixedSize(44, 30);
    iconBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel *glyph = hubIcon(icon, 24, kHubBrown, iconBox);
    // The icon box has no layout, so that the pill may overlap the icon. Positions are therefore
    // set by hand: (44 - 24) / 2 = 10 centres the icon, and a top of 4 leaves space for the pill
    // to stand a little higher.
    glyph->move(10, 4);
    if (!badge.isEmpty()) {
        QLabel *pill = hubPill(badge, Qt::white, AppTheme::color(AppTheme::Color::warningBar).name(), iconBox, QStringLiteral("shortcutBadge"));
        // With no layout to size it, the pill must take its text's size before its width is used
        // to align it with the box's right edge. A pill 20 px wide lands at x = 44 - 20 = 24.
        pill->adjustSize();
        pill->move(iconBox->width() - pill->width(), 0);
        pill->setMaximumWidth(iconBox->width());
    }
    column->addWidget(iconBox, 0, Qt::AlignHCenter);
    QLabel *text = hubText(label, 13, 600, QColor(AppTheme::Palette::slate700), tile, QStringLiteral("shortcutLabel"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return tile;
}

// The policy status card above three shortcuts. The card and the "Season policies" shortcut run
// the same action. The currency code is needed just for the amounts in the card's detail text.
QWidget *hubPolicySection(const PolicyHubSnapshot &snapshot, const QString &currencyCode,
                          const FinanceHubView::ActionHandler &run, QWidget *parent)
{
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("inputCreditPolicySection"));
    auto *column = Kit::column(section, {0, 0, 0, 0}, 10);

    const bool attention = FinanceHubRules::policyNeedsAttention(snapshot);
    auto *card = new FinanceHubTapFrame(QStringLiteral("policyStatusCard"), [run] { run(HubAction::seasonPolicies); },
                                        section);
    card->setProperty("attention", attention);
    // Attention changes two things together: the border turns to amber at 45 percent, and the pill
    // further down takes the place of the chevron. Both read the one flag, so they can't disagree.
    card->setCardStyle(QStringLiteral("white"), attention ? hubRgba(kHubAmber, 45) : AppTheme::sheet(QStringLiteral("%slate200")));
    auto *row = Kit::row(card, {14, 12, 14, 12}, 12);
    row->addWidget(hubIcon(QStringLiteral("assignment"), 24, kHubBrown, card));
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(hubText(FinanceHubRules::policyHeadline(snapshot), 15, 700, QColor(AppTheme::Palette::slate900), card,
                             QStringLiteral("policyHeadline")));
    QLabel *detail = hubText(FinanceHubRules::policyDetail(snapshot, currencyCode), 12, 500, kHubSlate, card,
                             QStringLiteral("policyDetail"));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    if (attention)
        row->addWidget(hubPill(FinanceHubRules::policyAttentionPill(snapshot), Qt::white, AppTheme::color(AppTheme::Color::warningBar).name(), card,
                               QStringLiteral("policyAttentionPill")));
    else
        row->addWidget(hubIcon(QStringLiteral("chevron_right"), 18, kHubGrey, card));
    column->addWidget(card);

    auto *tiles = Kit::row(nullptr, 10);
    tiles->addWidget(hubPolicyShortcut(QStringLiteral("seasonPoliciesTile"), QStringLiteral("assignment"),
                                       QStringLiteral("Season policies"), FinanceHubRules::seasonPoliciesBadge(snapshot),
                                       [run] { run(HubAction::seasonPolicies); }, section),
                     1);
    tiles->addWidget(hubPolicyShortcut(QStringLiteral("partnerAgrovetsTile"), QStringLiteral("handshake"),
                                       QStringLiteral("Partner agrovets"), FinanceHubRules::partnerAgrovetsBadge(snapshot),
                                       [run] { run(HubAction::partnerAgrovets); }, section),
                     1);
    // An empty badge text means this shortcut is drawn without a pill, whatever the snapshot
    // holds.
    tiles->addWidget(hubPolicyShortcut(QStringLiteral("memberLimitsTile"), QStringLiteral("people"),
                                       QStringLiteral("Member limits"), QString(),
                                       [run] { run(HubAction::memberLimits); }, section),
                     1);
    column->addLayout(tiles);
    return section;
}

// A full-width row with a coloured bar at its left edge. An empty badge leaves the count out, and
// badgeColour is then not used.
QWidget *hubAccentRow(const QString &name, const QColor &accent, const QString &icon, const QString &title,
                      const QString &subtitle, const QString &badge, const QColor &badgeColour, std::function<void()> onTap,
                      QWidget *parent)
{
    auto *card = new FinanceHubTapFrame(name, std::move(onTap), parent);
    card->setCardStyle(QStringLiteral("white"), AppTheme::sheet(QStringLiteral("%slate200")));
    card->setProperty("accent", accent.name());
    // The row has no top, bottom or left margin, so the bar touches the card's edge over its full
    // height. The vertical padding sits on the text column instead. The bar's 14 px corners follow
    // setCardStyle's default radius and must change with it.
    auto *row = Kit::row(card, {0, 0, 14, 0}, 12);
    auto *bar = new QFrame(card);
    bar->setFixedWidth(5);
    bar->setStyleSheet(QStringLiteral("QFrame { background: %1; border-top-left-radius: 14px;"
                                      " border-bottom-left-radius: 14px; }")
                           .arg(accent.name()));
    row->addWidget(bar);
    row->addWidget(hubIcon(icon, 22, accent, card));
    auto *texts = Kit::column(nullptr, {0, 12, 0, 12}, 2);
    texts->addWidget(hubText(title, 15, 700, QColor(AppTheme::Palette::slate900), card, QStringLiteral("rowTitle")));
    QLabel *detail = hubText(subtitle, 12, 500, kHubSlate, card, QStringLiteral("rowSubtitle"));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    if (!badge.isEmpty())
        row->addWidget(hubText(badge, 22, 800, AppTheme::readableOn(badgeColour, Qt::white, 3.0), card,
                               QStringLiteral("rowBadge")));
    row->addWidget(hubIcon(QStringLiteral("chevron_right"), 18, kHubGrey, card));
    return card;
}

// Credit approvals above deduction disputes. Counts below 1 give an empty badge, so a zero is
// never printed: 3 pending shows "3", while 0 leaves just the subtitle to describe the state.
QWidget *hubCreditStack(const FinanceHubSummary &summary, const FinanceHubView::ActionHandler &run, QWidget *parent)
{
    auto *stack = new QWidget(parent);
    stack->setObjectName(QStringLiteral("inputCreditStack"));
    auto *column = Kit::column(stack, {0, 0, 0, 0}, 8);
    const qint64 pending = summary.pendingCreditCount;
    const qint64 disputes = summary.openDisputeCount;
    column->addWidget(hubAccentRow(QStringLiteral("creditApprovalsRow"), kHubGreen, QStringLiteral("credit_card"),
                                   QStringLiteral("Credit approvals"), FinanceHubRules::creditApprovalsSubtitle(pending),
                                   pending >= 1 ? QString::number(pending) : QString(), kHubAmber,
                                   [run] { run(HubAction::creditApprovals); }, stack));
    // The disputes row changes its accent too, from grey to red at the first open dispute, whereas
    // the approvals row stays green and signals waiting work through its amber badge.
    column->addWidget(hubAccentRow(QStringLiteral("deductionDisputesRow"), disputes >= 1 ? kHubRed : kHubGrey,
                                   QStringLiteral("gavel"), QStringLiteral("Deduction disputes"),
                                   FinanceHubRules::deductionDisputesSubtitle(disputes),
                                   disputes >= 1 ? QString::number(disputes) : QString(), kHubRed,
                                   [run] { run(HubAction::deductionDisputes); }, stack));
    return stack;
}

// One end of the treasury flow. Being active turns the icon from slate to blue and the value from
// green to blue; the border is the same either way.
QWidget *hubFlowNode(const QString &name, const QString &icon, const QString &label, const QString &value, bool active,
                     std::function<void()> onTap, QWidget *parent)
{
    auto *node = new FinanceHubTapFrame(name, std::move(onTap), parent);
    node->setProperty("active", active);
    node->setCardStyle(QStringLiteral("white"), AppTheme::sheet(QStringLiteral("%blue100")), 12);
    auto *row = Kit::row(node, {12, 10, 12, 10}, 10);
    row->addWidget(hubIcon(icon, 22, active ? kHubBlue : kHubSlate, node));
    auto *texts = Kit::column(nullptr, 0);
    texts->addWidget(hubText(label, 13, 600, QColor(AppTheme::Palette::slate700), node, QStringLiteral("flowLabel")));
    texts->addWidget(hubText(value, 15, 800, AppTheme::readableOn(active ? kHubBlue : kHubBrandGreen, Qt::white), node,
                             QStringLiteral("flowValue")));
    row->addLayout(texts, 1);
    return node;
}

// Shows remittance and guarantee reserve as two nodes joined by an arrow. A node is active when
// its own count is above zero, while the arrow's state comes from a rule that looks at both
// counts.
QWidget *hubTreasuryFlow(const FinanceHubSummary &summary, const FinanceHubView::ActionHandler &run, QWidget *parent)
{
    auto *panel = Kit::styledFrame(parent, QStringLiteral("agrovertFlow"), AppTheme::sheet(QStringLiteral("QFrame#agrovertFlow { background: %blue50; border: 1px solid %blue100;"
                                        " border-radius: 16px; }")));
    auto *column = Kit::column(panel, {14, 14, 14, 14}, 10);
    const qint64 drafts = summary.draftRemittanceBatchCount;
    const qint64 shortfalls = summary.guaranteeShortfallCount;
    auto *row = Kit::row(nullptr, 8);
    row->addWidget(hubFlowNode(QStringLiteral("remittanceNode"), QStringLiteral("account_balance"),
                               QStringLiteral("Remittance"), FinanceHubRules::remittanceNodeValue(drafts), drafts > 0,
                               [run] { run(HubAction::remittanceBatches); }, panel),
                   1);
    // No stretch, so the arrow keeps its 36 px and the two nodes share the remaining width
    // equally.
    row->addWidget(new FinanceFlowArrow(FinanceHubRules::flowArrowActive(drafts, shortfalls), panel), 0, Qt::AlignVCenter);
    row->addWidget(hubFlowNode(QStringLiteral("guaranteeNode"), QStringLiteral("savings"),
                               QStringLiteral("Guarantee reserve"), FinanceHubRules::guaranteeNodeValue(shortfalls),
                               shortfalls > 0, [run] { run(HubAction::guaranteeShortfalls); }, panel),
                   1);
    column->addLayout(row);
    // The caption lies directly on the panel, so its slate is adjusted against the panel's pale
    // blue and not against white as on the cards.
    QLabel *caption = hubText(QStringLiteral("Bundle settlement deductions into agrovert payouts, then approve reserve "
                                             "draws when recovery falls short."),
                              12, 500, AppTheme::readableOn(kHubSlate, QColor(AppTheme::Palette::blue50)), panel,
                              QStringLiteral("flowCaption"));
    caption->setWordWrap(true);
    column->addWidget(caption);
    return panel;
}

} // namespace

// Builds the scrolled sections first and the hero last. The attention rail is added when there is
// at least one priority action; the other sections are present for every summary, with their own
// texts for zero counts.
FinanceHubView::FinanceHubView(const FinanceHubSummary &summary, const QString &currencyCode, ActionHandler onAction,
                               QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("financeHubView"));
    // Calling an empty std::function throws, so the check lets a view built without a handler
    // ignore taps. The wrapper holds its own copy of the handler, and the tiles hold copies of the
    // wrapper, so none depends on the constructor's arguments.
    const ActionHandler run = [onAction](FinanceHubRules::Action action) {
        if (onAction)
            onAction(action);
    };
    m_scroll = Kit::scrollArea(this, QStringLiteral("financeHubScroll"), Kit::Scrolling::vertical);
    // Has no parent yet; setWidget below gives it to the scroll area once the column is filled.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("financeHubContent"));
    content->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#financeHubContent { background: %slate50; }")));
    auto *column = new QVBoxLayout(content);
    // The hero lies over the first 228 px; the sections start below it.
    column->setContentsMargins(16, kExpandedHeight + 14, 16, 16);
    column->setSpacing(12);
    const QList<FinanceHubRules::AttentionItem> attention = FinanceHubRules::priorityActions(summary);
    if (!attention.isEmpty())
        column->addWidget(hubAttentionRail(attention, run, content));
    column->addWidget(hubSectionLabel(QStringLiteral("payments"), QStringLiteral("Pay farmers"), kHubBrandGreen, content));
    column->addWidget(hubPayFarmersPanel(summary, run, content));
    column->addWidget(hubSectionLabel(QStringLiteral("credit_card"), QStringLiteral("Input credit"), kHubBrown, content));
    column->addWidget(hubPolicySection(summary.policySnapshot, currencyCode, run, content));
    column->addWidget(hubCreditStack(summary, run, content));
    column->addWidget(hubSectionLabel(QStringLiteral("account_balance"), QStringLiteral("Agrovert treasury"), kHubBlue,
                                      content));
    column->addWidget(hubTreasuryFlow(summary, run, content));
    column->addStretch(1);
    m_scroll->setWidget(content);

    // The hero is a child of the view and a sibling of the scroll area, not part of the content,
    // so it stays in place while the sections move beneath it. It gets its first geometry from
    // resizeEvent.
    m_hero = new FinanceHero(summary, currencyCode, [run] { run(FinanceHubRules::Action::refresh); }, this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeHero(); });
}

// Reads the widget's real height instead of a stored copy, so the value is the one set by the
// latest placeHero.
int FinanceHubView::heroHeight() const
{
    return m_hero->height();
}

// Gives the hero the height that is left at the current scroll offset. It runs on each scroll step
// and each resize, and works from the offset alone, so repeated calls give the same result.
void FinanceHubView::placeHero()
{
    const int offset = m_scroll->verticalScrollBar()->value();
    // One pixel scrolled takes one pixel off the hero until the toolbar height is reached: an
    // offset of 0 gives 228, 100 gives 128, and 172 or more gives 56. At 61 the height is 167, the
    // first one that counts as compact. std::clamp requires kToolbarHeight not to exceed
    // kExpandedHeight.
    const int height = std::clamp(kExpandedHeight - offset, kToolbarHeight, kExpandedHeight);
    // The hero would otherwise cover the upper part of the vertical scroll bar. In a view 800 px
    // wide with a visible 12 px bar it becomes 788 px wide.
    const int scrollBar = m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0;
    m_hero->setGeometry(0, 0, width() - scrollBar, height);
    m_hero->raise();
}

void FinanceHubView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll area takes its new size before placeHero reads the bar's offset, visibility and
    // width, since a new size can change all three. Nothing else sizes these two children, because
    // the view has no layout.
    m_scroll->setGeometry(rect());
    placeHero();
}
