/*
 * Paints each grade lot as a card and opens two entry fields in the lower part of a selected one.
 * A tap on the upper part writes SelectedRole to the model; the model's selection signals, once
 * connected by followSelection, reach moveSelection, which runs one animation per lot and asks the
 * view to repaint. paint() records the lots it has drawn in m_known, and that record decides which
 * changes are animated. Size, tap area and editor position rest on the same computed upper height,
 * so they have to agree with what paint() draws. The fields write each edit into the model, and
 * setEditorData brings the model's texts back.
 */
#include "screens/aggregator/truck_dispatch/released_grade_output_card.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "screens/aggregator/truck_dispatch/grade_stock_model.h"
#include "services/coffee_product_form.h"
#include "services/dispatch/dispatch_records.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

constexpr QRgb kCardTeal = AppTheme::Palette::teal600;
constexpr QRgb kCardGrey = AppTheme::Palette::slate200;
constexpr QRgb kCardInk = AppTheme::Palette::slate900;
constexpr QRgb kCardMuted = AppTheme::Palette::slate500;
constexpr int kCardMargin = ReleasedGradeOutputCardDelegate::kCardMargin;
// These sizes are fixed pixels used by both cardUpperHeight() and paint(), so the height of a card
// does not depend on the font.
constexpr int kCardPadding = 16;
constexpr int kCardCodeHeight = 22;
constexpr int kCardLineHeight = 18;
constexpr int kCardChipHeight = 26;

QString cardText(const QVariantMap &row, const char *key, const QString &fallback)
{
    // The fallback is chosen by present(), not by testing the resulting text.
    return DispatchFields::present(row, QLatin1String(key)) ? DispatchFields::text(row, QLatin1String(key)) : fallback;
}

// A rounded pill of `text` ending at `right`; gives its left edge.
int cardPill(QPainter *p, int right, int top, const QString &text, QColor ink, QColor fill)
{
    const QFont font = Kit::paintedFont(p->font(), 11, true);
    p->setFont(font);
    // The 20 px are 10 on either side of the text. A 58 px text with `right` at 380 gives a pill
    // 78 wide and returns 302. The painter keeps the pill's font, pen and brush afterwards, so the
    // caller sets its own before drawing on.
    const int width = p->fontMetrics().horizontalAdvance(text) + 20;
    const QRect pill(right - width, top, width, 22);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(pill, 11, 11);
    p->setPen(ink);
    p->drawText(pill, Qt::AlignCenter, text);
    return pill.left();
}

int cardUpperHeight(const QVariantMap &row)
{
    const int lines = static_cast<int>(ReleasedGradeOutputCardDelegate::detailLines(row).size());
    // The sum follows paint() from top to bottom: strip, padding, code, detail lines, gap, chips,
    // padding. Two lines give 4 + 16 + 22 + 36 + 10 + 26 + 16 = 130; one to four lines range from
    // 112 to 166. A change to the vertical layout in paint() has to be made here too.
    return 4 + kCardPadding + kCardCodeHeight + lines * kCardLineHeight + 10 + kCardChipHeight + kCardPadding;
}

QLineEdit *quantityField(const QString &caption, const QString &suffix, const char *name, QWidget *panel,
                         QBoxLayout *row)
{
    // The column starts without a widget, so the label and the box get their parents explicitly;
    // addLayout() at the end hands the column to the row.
    auto *column = Kit::column(nullptr, 4);
    auto *label = new QLabel(caption, panel);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate700; font-size: 12px; font-weight: 600; background: transparent;")));
    column->addWidget(label);
    // The selector names the box because QLabel is itself a QFrame: a bare QFrame rule would put
    // the border around the unit label too.
    auto *box = Kit::styledFrame(panel, QStringLiteral("quantityBox"), AppTheme::sheet(QStringLiteral("QFrame#quantityBox { background: white; border: 1px solid %slate300; border-radius: 10px; }")));
    auto *inner = Kit::row(box, {10, 0, 10, 0});
    auto *field = new QLineEdit(box);
    field->setObjectName(QLatin1String(name));
    field->setFrame(false);
    field->setFixedHeight(36);
    field->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit { background: transparent; color: %slate900; font-size: 14px; border: none;"
                                        " padding: 0px; margin: 0px; min-height: 36px; max-height: 36px; }")));
    inner->addWidget(field, 1);
    auto *unit = new QLabel(suffix, box);
    unit->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px; background: transparent;")));
    inner->addWidget(unit);
    column->addWidget(box);
    row->addLayout(column, 1);
    return field;
}

} // namespace

// The persistent index follows its row when others are inserted or removed, and turns invalid when
// the row itself goes. The edit handlers test for that before writing.
GradeQuantityPanel::GradeQuantityPanel(const QPersistentModelIndex &index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
    setObjectName(QStringLiteral("gradeQuantityPanel"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::sheet(QStringLiteral("#gradeQuantityPanel { background: %teal50; border-radius: 12px; }")));
    auto *column = Kit::column(this, {12, 10, 12, 12}, 8);
    auto *title = new QLabel(QStringLiteral("Dispatch Quantity for Loading"), this);
    title->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %teal700; font-size: 12px; font-weight: 700; background: transparent;")));
    column->addWidget(title);
    auto *row = Kit::row(nullptr, 10);
    m_weight = quantityField(QStringLiteral("Dispatch Net Weight (kg)"), QStringLiteral("kg"), "gradeWeightField", this, row);
    m_bags = quantityField(QStringLiteral("Loaded Package / Bag Count"), QStringLiteral("bags"), "gradeBagField", this, row);
    column->addLayout(row);

    const QVariantMap lot = index.data(GradeStockModel::RowRole).toMap();
    // The available amount is only a placeholder, so an untouched field stays empty and puts
    // nothing into the model.
    m_weight->setPlaceholderText(QString::number(DispatchFields::real(lot, QStringLiteral("available_weight_kg")), 'f', 1));
    // The hint steers on-screen keyboards but does not restrict the text, which reaches the model
    // as typed.
    m_weight->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    const bool hasBags = DispatchFields::number(lot, QStringLiteral("available_bag_count")).has_value();
    m_bags->setPlaceholderText(hasBags ? QString::number(DispatchFields::whole(lot, QStringLiteral("available_bag_count")))
                                       : QStringLiteral("0"));
    m_bags->setInputMethodHints(Qt::ImhDigitsOnly);
    // textEdited fires for the user's edits but not for setText(), so showTexts() does not write
    // back into the model. The cast is needed because an index hands out its model as const while
    // setData() is not const.
    connect(m_weight, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_index.isValid())
            const_cast<QAbstractItemModel *>(m_index.model())->setData(m_index, text, GradeStockModel::WeightTextRole);
    });
    connect(m_bags, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_index.isValid())
            const_cast<QAbstractItemModel *>(m_index.model())->setData(m_index, text, GradeStockModel::BagTextRole);
    });
}

void GradeQuantityPanel::showTexts(const QString &weight, const QString &bags)
{
    // setText() would move the cursor to the end. When a keystroke comes back through
    // setEditorData with the same text, the comparison leaves the field alone.
    if (m_weight->text() != weight)
        m_weight->setText(weight);
    if (m_bags->text() != bags)
        m_bags->setText(bags);
}

QStringList ReleasedGradeOutputCardDelegate::detailLines(const QVariantMap &row)
{
    // The source line is there for each lot, with "-" when no code is present; the other lines are
    // left out when they have nothing to say. The number of lines sets the card's height.
    QStringList lines{QStringLiteral("Source: ") + cardText(row, "source_lot_code", QStringLiteral("-"))};
    const QString owner = DispatchFields::text(row, QStringLiteral("custody_origin_facility_name"));
    if (!owner.isEmpty())
        lines.append(QStringLiteral("Owner hub: ") + owner);
    const QString returnTo = DispatchFields::text(row, QStringLiteral("return_custody_facility_name"));
    if (!returnTo.isEmpty())
        lines.append(QStringLiteral("Return MW: ") + returnTo);
    const QVariant form = row.value(QStringLiteral("product_form"));
    if (isCoffeeProductForm(form))
        lines.append(QStringLiteral("Form: ") + localizedCoffeeProductFormLabel(L10n::current(), form));
    return lines;
}

QStringList ReleasedGradeOutputCardDelegate::chipLabels(const QVariantMap &row)
{
    const bool hasBags = DispatchFields::number(row, QStringLiteral("available_bag_count")).has_value();
    // A lot weighing 1250.5 without a bag count or a location reads "1250.5 kg available", "Bulk"
    // and "-".
    return {QString::number(DispatchFields::real(row, QStringLiteral("available_weight_kg")), 'f', 1)
                + QStringLiteral(" kg available"),
            hasBags ? L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")),
                                    DispatchFields::whole(row, QStringLiteral("available_bag_count")), L10n::Noun::bag)
                    : QStringLiteral("Bulk"),
            cardText(row, "location_code", QStringLiteral("-"))};
}

void ReleasedGradeOutputCardDelegate::followSelection(GradeStockModel *stock)
{
    // Call this once per stock, as a second call would connect the handlers again. With `this` as
    // context, the connections end with the delegate.
    connect(stock, &GradeStockModel::selectionChanged, this,
            [this](const QString &lotId, bool selected) { moveSelection(lotId, selected); });
    // This signal names no lot, so each row is compared with m_known to find what changed. Lots
    // not yet known are skipped; their first paint records their state without a motion.
    connect(stock, &GradeStockModel::selectionReplaced, this, [this, stock] {
        for (const QVariantMap &row : stock->rows()) {
            const QString lotId = GradeDispatch::lotId(row);
            const bool selected = stock->isSelected(lotId);
            if (m_known.contains(lotId) && m_known.value(lotId) != selected)
                moveSelection(lotId, selected);
        }
    });
}

void ReleasedGradeOutputCardDelegate::moveSelection(const QString &lotId, bool selected)
{
    // A lot that was never drawn, or already has this state, is only recorded, as there is no
    // earlier look to move from. If its motion is still running, the code goes on and restarts it
    // from where it stands.
    if (!m_known.contains(lotId) || m_known.value(lotId) == selected) {
        QVariantAnimation *running = m_motions.value(lotId);
        if (!running || running->state() != QAbstractAnimation::Running) {
            m_known.insert(lotId, selected);
            return;
        }
    }
    // Read before stop() and before m_known is updated, since both change the answer. A card
    // deselected when it is 0.6 of the way to teal starts back from 0.6 instead of jumping to 1.
    const qreal from = selectionProgress(lotId, m_known.value(lotId));
    QVariantAnimation *motion = m_motions.value(lotId);
    // Each lot gets one animation, owned by the delegate and reused for later changes. The
    // finished signal asks for one more repaint, when selectionProgress() no longer reads the
    // animation but returns exactly 0 or 1.
    if (!motion) {
        motion = new QVariantAnimation(this);
        connect(motion, &QVariantAnimation::valueChanged, this, &ReleasedGradeOutputCardDelegate::selectionMotionChanged);
        connect(motion, &QVariantAnimation::finished, this, &ReleasedGradeOutputCardDelegate::selectionMotionChanged);
        m_motions.insert(lotId, motion);
    }
    motion->stop();
    motion->setDuration(kSelectionMs);
    motion->setStartValue(from);
    motion->setEndValue(selected ? 1.0 : 0.0);
    m_known.insert(lotId, selected);
    motion->start();
}

qreal ReleasedGradeOutputCardDelegate::selectionProgress(const QString &lotId, bool selected) const
{
    const QVariantAnimation *motion = m_motions.value(lotId);
    // A running motion wins over the `selected` passed in; that value counts only when the card is
    // at rest.
    if (motion && motion->state() == QAbstractAnimation::Running)
        return motion->currentValue().toReal();
    return selected ? 1.0 : 0.0;
}

QRect ReleasedGradeOutputCardDelegate::tapArea(const QRect &itemRect, const QModelIndex &index, const QFont &)
{
    const QRect card = itemRect.adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    // Stopping at the upper part keeps taps around the entry fields from toggling the card. For an
    // item 400 wide at the origin with two detail lines, the area starts at (6, 6) and measures
    // 388 x 130.
    return QRect(card.left(), card.top(), card.width(), cardUpperHeight(index.data(GradeStockModel::RowRole).toMap()));
}

QSize ReleasedGradeOutputCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap row = index.data(GradeStockModel::RowRole).toMap();
    // Two detail lines give 130 + 12 = 142, and 276 when selected. The height jumps with
    // SelectedRole and is not animated, so the view has to lay out its items again when the
    // selection changes.
    int height = cardUpperHeight(row) + 2 * kCardMargin;
    if (index.data(GradeStockModel::SelectedRole).toBool())
        height += kPanelHeight;
    return QSize(m_itemWidth > 0 ? m_itemWidth : option.rect.width(), height);
}

void ReleasedGradeOutputCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap row = index.data(GradeStockModel::RowRole).toMap();
    const bool selected = index.data(GradeStockModel::SelectedRole).toBool();
    const QString lotId = index.data(GradeStockModel::LotIdRole).toString();
    // Only the first drawing records the state. Overwriting it on each paint could hide a change
    // from moveSelection(), which would then find nothing to animate.
    if (!m_known.contains(lotId))
        m_known.insert(lotId, selected);
    // The strip and the border move between grey and teal with the selection.
    const qreal shown = selectionProgress(lotId, selected);
    const QColor grey(kCardGrey);
    const QColor teal(kCardTeal);
    // Each channel is blended on its own: at 0.25 the colour has gone a quarter of the way from
    // grey to teal.
    const QColor edge = QColor::fromRgbF(grey.redF() + (teal.redF() - grey.redF()) * shown,
                                         grey.greenF() + (teal.greenF() - grey.greenF()) * shown,
                                         grey.blueF() + (teal.blueF() - grey.blueF()) * shown);
    const QRect card = option.rect.adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The half pixel inset centres a 1 px border on whole pixels, so its straight edges stay
    // sharp.
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p->fillPath(outline, Qt::white);
    // The strip across the top, inside the rounded outline.
    p->save();
    // The clip cuts the strip to the rounded corners. It is undone before the border is drawn,
    // because half of the pen's width lies outside the outline and would be cut away.
    p->setClipPath(outline);
    p->fillRect(QRect(card.left(), card.top(), card.width(), 4), edge);
    p->restore();
    p->setPen(QPen(edge, 1 + shown));
    p->setBrush(Qt::NoBrush);
    p->drawPath(outline);

    const int left = card.left() + kCardPadding;
    int top = card.top() + 4 + kCardPadding;
    // The check box.
    const QRect box(left, top + 1, 20, 20);
    // The check box follows the selection at once; only the strip and the border use the blended
    // value.
    p->setPen(QPen(QColor(selected ? kCardTeal : AppTheme::Palette::slate400), 2));
    p->setBrush(selected ? QColor(kCardTeal) : QColor(Qt::white));
    p->drawRoundedRect(box, 4, 4);
    if (selected) {
        p->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->drawPolyline(QPolygonF({QPointF(box.left() + 5, box.center().y() + 1), QPointF(box.left() + 9, box.bottom() - 5),
                                   QPointF(box.right() - 4, box.top() + 6)}));
    }
    // The pills at the right.
    int pillsLeft = cardPill(p, card.right() - kCardPadding, top, QStringLiteral("RELEASED"), QColor(AppTheme::Palette::green700),
                             QColor(AppTheme::Palette::green100));
    // The pills are placed from right to left, each 6 px before the last. They come before the lot
    // code because their left edge limits its width.
    pillsLeft = cardPill(p, pillsLeft - 6, top, QStringLiteral("Grade ") + cardText(row, "produced_grade", QStringLiteral("-")),
                         QColor(AppTheme::Palette::teal700), QColor(AppTheme::Palette::teal100));
    // The lot code and the lines under it.
    const int textLeft = box.right() + 12;
    const QFont codeFont = Kit::paintedFont(option.font, 15, true);
    p->setFont(codeFont);
    p->setPen(QColor(kCardInk));
    const QString code = cardText(row, "output_lot_code", QStringLiteral("Grade Lot"));
    // With the text starting at 53 and the pills at 200, the code gets 200 - 8 - 53 = 139 px. On a
    // narrow card it keeps at least 40, even if that runs under the pills.
    const QRect codeRect(textLeft, top, std::max(40, pillsLeft - 8 - textLeft), kCardCodeHeight);
    p->drawText(codeRect, Qt::AlignLeft | Qt::AlignVCenter, p->fontMetrics().elidedText(code, Qt::ElideRight, codeRect.width()));
    top += kCardCodeHeight;
    const QFont lineFont = Kit::paintedFont(option.font, 12, false);
    p->setFont(lineFont);
    p->setPen(QColor(kCardMuted));
    // The pills are no higher than the code line, so the lines below can use the full width up to
    // the padding.
    const int lineWidth = card.right() - kCardPadding - textLeft;
    for (const QString &line : detailLines(row)) {
        p->drawText(QRect(textLeft, top, lineWidth, kCardLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(line, Qt::ElideRight, lineWidth));
        top += kCardLineHeight;
    }
    top += 10;
    // The three chips.
    const QFont chipFont = Kit::paintedFont(option.font, 12, true);
    p->setFont(chipFont);
    int chipLeft = left;
    for (const QString &label : chipLabels(row)) {
        const int width = std::min(p->fontMetrics().horizontalAdvance(label) + 26, card.right() - kCardPadding - chipLeft);
        // The text has 10 px of padding on either side, so a chip of 20 or less has no room for
        // it. The loop ends there and the remaining chips are dropped.
        if (width <= 20)
            break;
        const QRect chip(chipLeft, top, width, kCardChipHeight);
        p->setPen(QColor(AppTheme::Palette::slate200));
        p->setBrush(QColor(AppTheme::Palette::slate50));
        p->drawRoundedRect(chip, 8, 8);
        p->setPen(QColor(AppTheme::Palette::slate700));
        p->drawText(chip.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(label, Qt::ElideRight, chip.width() - 20));
        // QRect::right() is the last pixel inside the chip: one starting at 22 and 100 wide has
        // its right at 121, so the next starts at 129.
        chipLeft = chip.right() + 8;
    }
    p->restore();
}

QWidget *ReleasedGradeOutputCardDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                       const QModelIndex &index) const
{
    // The panel starts with empty fields; the view fills them through setEditorData().
    return new GradeQuantityPanel(QPersistentModelIndex(index), parent);
}

void ReleasedGradeOutputCardDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *panel = qobject_cast<GradeQuantityPanel *>(editor))
        panel->showTexts(index.data(GradeStockModel::WeightTextRole).toString(),
                         index.data(GradeStockModel::BagTextRole).toString());
}

// The override keeps the base class from writing an editor property into the model when the view
// commits.
void ReleasedGradeOutputCardDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // Each keystroke is already in the model.
}

void ReleasedGradeOutputCardDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                           const QModelIndex &index) const
{
    const QRect upper = tapArea(option.rect, index, option.font);
    // The panel begins on the pixel row below the tap area and is 134 - 16 = 118 high, which
    // leaves the usual padding at the card's foot. In the 276 high item it covers 136 to 253, and
    // the card ends at 269.
    editor->setGeometry(QRect(upper.left() + kCardPadding, upper.bottom() + 1, upper.width() - 2 * kCardPadding,
                              kPanelHeight - kCardPadding));
}

bool ReleasedGradeOutputCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                                  const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && tapArea(option.rect, index, option.font).contains(mouse->position().toPoint())) {
            // Only the model is changed here; the new look follows from its selection signals.
            model->setData(index, !index.data(GradeStockModel::SelectedRole).toBool(), GradeStockModel::SelectedRole);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return true; // no item selection or editing by click: the card handles its own taps
    // Releases outside the tap area or with another button also end up here.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
