/*
 * Lays out, paints and hit-tests the cards of a list whose content comes entirely from item roles.
 * geometry turns an item rectangle and its roles into the rectangles of the parts, and sizeHint,
 * paint and leftReleased all call it, so what is drawn and what can be clicked stay in step.
 * cardItem and cardList make the items and the view to go with it. A busy button keeps a repaint
 * timer going: paint raises a flag, and the timer stops once a tick finds that no busy button was
 * painted.
 */
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"

#include "theme/app_theme.h"
#include "theme/palette.h"

#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStandardItem>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QFrame>
#include <QtWidgets/QListView>

namespace {

// Pixel sizes used by geometry. The gap is put above and below a card, so two neighbouring cards
// stand 10 px apart.
constexpr int kDryCardPad = 16;
constexpr int kDryCardGap = 5;
constexpr int kDryCardTitleHeight = 24;
constexpr int kDryCardLineHeight = 20;
constexpr int kDryCardButtonHeight = 32;
constexpr int kDryCardLeadSize = 44;

const QColor kDryCardInk(AppTheme::Palette::slate900);
const QColor kDryCardMuted(AppTheme::Palette::slate600);
const QColor kDryCardBorder(AppTheme::Palette::slate200);
const QColor kDryCardAccent(AppTheme::Palette::teal700);

QFont dryCardFont(int pixelSize, bool bold)
{
    QFont font = AppTheme::font(AppTheme::bodyMedium());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Measuring and painting must use the same fonts; a size changed in only one place would cut texts
// or leave gaps.
QFont dryCardTitleFont() { return dryCardFont(15, true); }
QFont dryCardLineFont() { return dryCardFont(13, false); }
QFont dryCardBadgeFont() { return dryCardFont(11, true); }
QFont dryCardButtonFont() { return dryCardFont(13, true); }

int dryCardPillWidth(const QString &text)
{
    // The extra 20 px leave 10 px on either side of the text.
    return QFontMetrics(dryCardBadgeFont()).horizontalAdvance(text) + 20;
}

void dryCardPill(QPainter *painter, const QRect &rect, const QString &text, const QColor &tone)
{
    QPainterPath path;
    // A radius of half the height makes the ends full half circles. The fill is the text's own
    // colour at alpha 30 of 255, about 12 percent.
    path.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    QColor fill = tone;
    fill.setAlpha(30);
    painter->fillPath(path, fill);
    painter->setPen(tone);
    painter->setFont(dryCardBadgeFont());
    painter->drawText(rect, Qt::AlignCenter, text);
}

} // namespace

DryMillCardDelegate::DryMillCardDelegate(QAbstractItemView *view)
    : CardClickDelegate(view, false)
    , m_view(view)
    , m_busyTick(new QTimer(this))
{
    m_busyTick->setInterval(80);
    // A tick lowers the flag and asks for a repaint, and a busy button raises it again while being
    // painted. When the work ends, the next repaint leaves the flag down and the following tick
    // stops the timer, so an idle list is not repainted.
    connect(m_busyTick, &QTimer::timeout, this, [this] {
        if (!m_busyPainted) {
            m_busyTick->stop();
            return;
        }
        m_busyPainted = false;
        m_view->viewport()->update();
    });
}

// Makes an item with the basic roles; badge, chip, buttons and the rest are optional and set by
// the caller. The caller owns the item until it is put into a model.
QStandardItem *DryMillCardDelegate::cardItem(const QVariantMap &row, const QString &title, const QStringList &lines)
{
    auto *item = new QStandardItem(title);
    item->setEditable(false);
    item->setData(title, TitleRole);
    item->setData(lines, LinesRole);
    // The whole row travels with the item, because copyClicked and buttonClicked hand it back to
    // their receivers.
    item->setData(row, RowRole);
    // The accessible text of the card is all its texts.
    item->setData(QStringList(title) + lines, Qt::AccessibleTextRole);
    return item;
}

// The list is made without a parent, so the caller has to place it in a layout or give it one. The
// view does not take ownership of the model, and this method sets no delegate.
QListView *DryMillCardDelegate::cardList(const QString &objectName, QAbstractItemModel *model,
                                         PullToRefresh::AwaitedRefresh refresh)
{
    auto *list = new QListView;
    list->setObjectName(objectName);
    PullToRefresh::attach(list, std::move(refresh));
    list->setModel(model);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setResizeMode(QListView::Adjust);
    // Cards are tall, so scrolling item by item would jump.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// Nothing is cached: the rectangles are worked out from the roles on each call. Parts that a card
// does not have keep a null rectangle, which paint and leftReleased test for.
DryMillCardDelegate::Geometry DryMillCardDelegate::geometry(const QRect &itemRect, const QModelIndex &index)
{
    Geometry g;
    const int width = qMin(itemRect.width(), kMaxCardWidth);
    const int lineCount = index.data(LinesRole).toStringList().size();
    if (index.data(HeaderRole).toBool()) {
        g.card = QRect(itemRect.left() + (itemRect.width() - width) / 2, itemRect.top(), width, 0);
        g.title = QRect(g.card.left() + 4, g.card.top() + 8, width - 8, kDryCardTitleHeight);
        int y = g.title.bottom() + 1;
        for (int i = 0; i < lineCount; ++i, y += kDryCardLineHeight)
            g.lines.append(QRect(g.card.left() + 4, y, width - 8, kDryCardLineHeight));
        g.height = y - itemRect.top() + 4;
        g.card.setHeight(g.height);
        return g;
    }
    const QStringList buttons = index.data(ButtonsRole).toStringList();
    // Two lines without buttons give 16 + 24 + 4 + 40 + 16 = 100 px. Buttons add 8 + 32 for 140,
    // and the gaps make the item 150 px high.
    int height = kDryCardPad + kDryCardTitleHeight + 4 + lineCount * kDryCardLineHeight + kDryCardPad;
    if (!buttons.isEmpty())
        height += 8 + kDryCardButtonHeight;
    g.card = QRect(itemRect.left() + (itemRect.width() - width) / 2, itemRect.top() + kDryCardGap, width, height);
    g.height = height + 2 * kDryCardGap;

    int left = g.card.left() + kDryCardPad;
    if (!index.data(LeadRole).toString().isEmpty()) {
        g.lead = QRect(left, g.card.top() + kDryCardPad, kDryCardLeadSize, kDryCardLeadSize);
        // QRect::right() is the last pixel inside, so adding 13 leaves a 12 px gap after the lead
        // square.
        left = g.lead.right() + 13;
    }
    const int right = g.card.right() - kDryCardPad;
    const QString badge = index.data(BadgeRole).toString();
    if (!badge.isEmpty()) {
        const int w = dryCardPillWidth(badge);
        g.badge = QRect(right - w + 1, g.card.top() + kDryCardPad + 1, w, 22);
    }
    const int titleRight = (g.badge.isNull() ? right : g.badge.left() - 10);
    const bool copy = index.data(CopyRole).toBool();
    const int copyWidth = copy ? QFontMetrics(dryCardBadgeFont()).horizontalAdvance(QStringLiteral("Copy")) + 20 : 0;
    const QString chip = index.data(ChipRole).toString();
    const int chipWidth = chip.isEmpty() ? 0 : dryCardPillWidth(chip);
    // The title gets what the badge, the copy pill and the chip leave, but at least 40 px. With
    // 300 px between left and titleRight, a 50 px copy pill and an 80 px chip, that is 300 - 58 -
    // 88 = 154.
    const int titleRoom = qMax(40, titleRight - left - (copy ? copyWidth + 8 : 0) - (chip.isEmpty() ? 0 : chipWidth + 8));
    // Never wider than its text plus 2 px, so the copy pill and the chip follow a short title
    // directly.
    const int titleWidth = qMin(titleRoom, QFontMetrics(dryCardTitleFont()).horizontalAdvance(index.data(TitleRole).toString()) + 2);
    g.title = QRect(left, g.card.top() + kDryCardPad, titleWidth, kDryCardTitleHeight);
    if (copy)
        g.copy = QRect(g.title.right() + 9, g.title.top() + 1, copyWidth, 22);
    if (!chip.isEmpty()) {
        const int chipLeft = (copy ? g.copy.right() : g.title.right()) + 9;
        // When the 40 px minimum for the title has used up the room, the chip shrinks to end
        // before the badge, and its width does not go below 0.
        g.chip = QRect(chipLeft, g.title.top() + 1, qMin(chipWidth, qMax(0, titleRight - chipLeft)), 22);
    }
    int y = g.title.bottom() + 5;
    for (int i = 0; i < lineCount; ++i, y += kDryCardLineHeight)
        g.lines.append(QRect(left, y, right - left + 1, kDryCardLineHeight));
    if (!buttons.isEmpty()) {
        const int top = g.card.bottom() - kDryCardPad - kDryCardButtonHeight + 1;
        // Buttons are placed from the right edge leftwards, and prepend keeps the list in the
        // order of ButtonsRole. With right + 1 at 400 and widths of 100 and 80, the second button
        // starts at 320 and the first at 212.
        int x = right + 1;
        QList<QRect> rects;
        const QVariant busyValue = index.data(BusyButtonRole);
        // An unset role becomes -1, which matches no button; a plain toInt would give 0 and mark
        // the first one busy.
        const int busy = busyValue.isValid() ? busyValue.toInt() : -1;
        for (int i = int(buttons.size()) - 1; i >= 0; --i) {
            // 14 px of padding on either side, and 22 px more for the turning arc while the button
            // is busy.
            const int w = QFontMetrics(dryCardButtonFont()).horizontalAdvance(buttons.at(i)) + 28 + (i == busy ? 22 : 0);
            x -= w;
            rects.prepend(QRect(x, top, w, kDryCardButtonHeight));
            x -= 8;
        }
        g.buttons = rects;
    }
    return g;
}

QSize DryMillCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The 120 px floor covers a viewport that is still very narrow or not laid out. Texts are
    // elided and not wrapped, so the height depends on the roles alone and not on the width.
    const int width = m_view->viewport()->width() - 2;
    return QSize(qMax(120, width), geometry(QRect(0, 0, qMax(120, width), 0), index).height);
}

void DryMillCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry(option.rect, index);
    const QStringList lines = index.data(LinesRole).toStringList();
    const QVariantList tones = index.data(LineTonesRole).toList();
    // The tone list may be shorter than the lines or hold invalid colours; such lines get the
    // muted colour.
    auto lineTone = [&](int i) {
        return i < tones.size() && tones.at(i).value<QColor>().isValid() ? tones.at(i).value<QColor>() : kDryCardMuted;
    };

    if (index.data(HeaderRole).toBool()) {
        painter->setFont(dryCardFont(15, true));
        painter->setPen(kDryCardInk);
        painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(painter->font()).elidedText(index.data(TitleRole).toString(), Qt::ElideRight, g.title.width()));
        painter->setFont(dryCardLineFont());
        for (int i = 0; i < g.lines.size(); ++i) {
            painter->setPen(lineTone(i));
            painter->drawText(g.lines.at(i), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(painter->font()).elidedText(lines.at(i), Qt::ElideRight, g.lines.at(i).width()));
        }
        // The header branch leaves early, so it has to undo the save itself.
        painter->restore();
        return;
    }

    const bool active = index.data(ActiveRole).toBool();
    const bool current = option.state & QStyle::State_Selected;
    QPainterPath body;
    // The half pixel inset centres a 1 px border on whole pixels, which keeps it sharp under
    // antialiasing.
    body.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter->fillPath(body, active ? QColor(AppTheme::Palette::teal50) : QColor(Qt::white));
    const QColor stateBorder = index.data(BorderToneRole).value<QColor>();
    // An active or selected card takes the accent colour ahead of its own border tone. The width
    // is decided separately: a card that is only selected keeps 1 px, while an active one or one
    // with a valid border tone gets 2 px.
    painter->setPen(QPen(active || current ? kDryCardAccent : (stateBorder.isValid() ? stateBorder : kDryCardBorder),
                         active || stateBorder.isValid() ? 2 : 1));
    painter->drawPath(body);

    const QString lead = index.data(LeadRole).toString();
    if (!g.lead.isNull()) {
        const QColor tone = index.data(LeadToneRole).value<QColor>();
        QPainterPath square;
        square.addRoundedRect(QRectF(g.lead), 10, 10);
        QColor fill = tone;
        fill.setAlpha(36);
        painter->fillPath(square, fill);
        painter->setPen(tone);
        painter->setFont(dryCardFont(14, true));
        painter->drawText(g.lead, Qt::AlignCenter, QFontMetrics(painter->font()).elidedText(lead, Qt::ElideRight, g.lead.width() - 4));
    }

    painter->setFont(dryCardTitleFont());
    painter->setPen(kDryCardInk);
    painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(dryCardTitleFont()).elidedText(index.data(TitleRole).toString(), Qt::ElideRight, g.title.width()));
    if (!g.copy.isNull())
        dryCardPill(painter, g.copy, QStringLiteral("Copy"), kDryCardAccent);
    // Leaves 6 px on either side of the text. An unshortened chip has 20 px to spare, so only one
    // that geometry cut down is elided.
    if (!g.chip.isNull())
        dryCardPill(painter, g.chip,
                    QFontMetrics(dryCardBadgeFont()).elidedText(index.data(ChipRole).toString(), Qt::ElideRight, g.chip.width() - 12),
                    kDryCardMuted);
    if (!g.badge.isNull())
        dryCardPill(painter, g.badge, index.data(BadgeRole).toString(), index.data(BadgeToneRole).value<QColor>());

    painter->setFont(dryCardLineFont());
    for (int i = 0; i < g.lines.size(); ++i) {
        painter->setPen(lineTone(i));
        painter->drawText(g.lines.at(i), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(dryCardLineFont()).elidedText(lines.at(i), Qt::ElideRight, g.lines.at(i).width()));
    }

    const QStringList buttons = index.data(ButtonsRole).toStringList();
    const QVariantList disabled = index.data(DisabledButtonsRole).toList();
    const QVariantList buttonTones = index.data(ButtonTonesRole).toList();
    const QVariant busyValue = index.data(BusyButtonRole);
    const int busy = busyValue.isValid() ? busyValue.toInt() : -1;
    const QVariant filledValue = index.data(FilledButtonRole);
    // Without FilledButtonRole the last button, the rightmost one, is filled. An index outside the
    // list leaves them all outlined.
    const int filledButton = filledValue.isValid() ? filledValue.toInt() : int(g.buttons.size()) - 1;
    painter->setFont(dryCardButtonFont());
    for (int i = 0; i < g.buttons.size(); ++i) {
        const QRect rect = g.buttons.at(i);
        const bool filled = i == filledButton;
        const bool enabled = !disabled.contains(i);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QColor ownTone = i < buttonTones.size() ? buttonTones.at(i).value<QColor>() : QColor();
        // Disabled wins over the button's own tone, and a missing or invalid tone falls back to
        // the accent colour.
        QColor tone = enabled ? (ownTone.isValid() ? ownTone : kDryCardAccent) : QColor(AppTheme::Palette::slate400);
        if (filled) {
            painter->fillPath(path, tone);
            painter->setPen(Qt::white);
        } else {
            painter->fillPath(path, Qt::white);
            painter->setPen(QPen(tone, 1.2));
            painter->drawPath(path);
            painter->setPen(tone);
        }
        // The busy caption is centred in what remains after the 22 px that geometry added for the
        // arc.
        painter->drawText(i == busy ? rect.adjusted(22, 0, 0, 0) : rect, Qt::AlignCenter, buttons.at(i));
        if (i == busy) {
            // A small turning arc in front of the caption while the button's work runs.
            const QRectF arc(rect.left() + 12, rect.center().y() - 6.5, 13, 13);
            // The angle grows one degree every 4 ms, so a turn takes 1440 ms and an 80 ms tick
            // moves the arc by 20 degrees. drawArc counts sixteenths of a degree anticlockwise, so
            // the minus sign makes it turn clockwise.
            const int angle = int((QTime::currentTime().msecsSinceStartOfDay() / 4) % 360);
            painter->setPen(QPen(filled ? QColor(Qt::white) : tone, 2, Qt::SolidLine, Qt::RoundCap));
            painter->drawArc(arc, -angle * 16, 270 * 16);
            m_busyPainted = true;
            // The queued call starts the timer from the event loop and not in the middle of
            // painting. Several busy buttons in one pass may queue it more than once, which just
            // restarts the interval.
            if (!m_busyTick->isActive())
                QMetaObject::invokeMethod(m_busyTick, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        }
    }
    painter->restore();
}

// Returns true when the release landed on the copy pill or a button, and false for the rest of the
// card. Headers have neither, so they give false.
bool DryMillCardDelegate::leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    const QPoint at = mouse.position().toPoint();
    const Geometry g = geometry(option.rect, index);
    if (!g.copy.isNull() && g.copy.contains(at)) {
        Q_EMIT copyClicked(index.data(RowRole).toMap());
        return true;
    }
    const QVariantList disabled = index.data(DisabledButtonsRole).toList();
    for (int i = 0; i < g.buttons.size(); ++i) {
        if (!g.buttons.at(i).contains(at))
            continue;
        // A disabled button still consumes the release without a signal, so it is not taken for a
        // click on the card behind it.
        if (!disabled.contains(i))
            Q_EMIT buttonClicked(index.data(RowRole).toMap(), i);
        return true;
    }
    return false;
}
