/*
 * Builds the card of one lot in processing, and the small icon chips on it, from a map of the
 * lot's values. The constructor lays out the whole card once and keeps the map; the card is not
 * updated afterwards, so a changed lot needs a new card. A click on the button and a left release
 * on the card both end in the run signal, which carries that stored map. Enter and leave events go
 * through setHovered() to an animation, whose values reach applyHover(), the one place that draws
 * the border and the shadow.
 */
#include "screens/processing/processing_run_card.h"

#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processing_runs_view.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/processing/processing_list_states.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

namespace Runs = ProcessingRunsView;

QLabel *runCardLabel(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent)
{
    return ProcessingListStates::lineLabel(text, QLatin1String(name), px, weight, colour, parent);
}

QColor runCardMix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

MetaChip::MetaChip(const QString &icon, const QString &text, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("metaChip"));
    // The selector names the object, so the border and background stay on the chip's frame and do
    // not spread to the labels inside it.
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#metaChip { background: %slate100; border: 1px solid %slate200; border-radius: 10px; }")));
    auto *row = Kit::row(this, {8, 4, 10, 4}, 5);
    row->addWidget(AppIcon::label(icon, 14, QColor(AppTheme::Palette::slate600), this));
    row->addWidget(runCardLabel(text, "metaChipText", 12, 600, AppTheme::Css::slate700, this));
}

// Reads the text back from the child label, found by the object name given in the constructor. The
// two names must stay equal, or this returns an empty string.
QString MetaChip::text() const
{
    auto *label = findChild<QLabel *>(QStringLiteral("metaChipText"));
    return label ? label->text() : QString();
}

ProcessingRunCard::ProcessingRunCard(QVariantMap lot, bool enableHover, bool isDryMill,
                                     std::optional<QString> progressFacilityType, QWidget *parent)
    : QFrame(parent), m_lot(std::move(lot)), m_enableHover(enableHover)
{
    // The lot parameter was moved from in the initialiser list, so everything below has to read
    // m_lot.
    setObjectName(QStringLiteral("processingRunCard"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *column = Kit::column(this, {18, 16, 18, 16}, 12);

    auto *heading = Kit::row(nullptr, 10);
    auto *titles = Kit::column(nullptr, 2);
    const QString code = ProcessingFigures::text(m_lot.value(QStringLiteral("lot_code")));
    QLabel *title = runCardLabel(code.isEmpty() ? QStringLiteral("Unknown Lot") : code, "runCardTitle", 16, 700,
                                 AppTheme::Css::slate900, this);
    // With the Ignored policy a long lot code does not widen the card: the title takes the width
    // left beside the badge and may shrink to 40 px.
    title->setMinimumWidth(40);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(title);
    titles->addWidget(runCardLabel(QStringLiteral("ID: ") + Runs::shortId(m_lot.value(QStringLiteral("aggregate_lot_id"))),
                                   "runCardShortId", 12, 500, AppTheme::Css::slate500, this));
    heading->addLayout(titles, 1);
    QLabel *badge = runCardLabel(QStringLiteral("IN PROGRESS"), "runCardBadge", 11, 700, AppTheme::Css::amber700, this);
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %amber800; background: %amber100; border: 1px solid %amber200;"
                                        " border-radius: 9px; padding: 3px 8px; }")));
    heading->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(heading);

    auto *chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("runCardChips"));
    auto *flow = new FlowLayout(chips, 6, 6);
    flow->addWidget(new MetaChip(QStringLiteral("scale"), Runs::weightChip(m_lot), chips));
    // At a dry mill the journey is fixed to "dry_mill" and progressFacilityType is not looked at.
    // Otherwise it is passed on as it came, which may be without a value; the stage chip is left
    // out if no text comes back.
    const std::optional<QString> journeyType = isDryMill ? std::optional<QString>(QStringLiteral("dry_mill"))
                                                         : progressFacilityType;
    if (const std::optional<QString> stages = Runs::stagesChip(m_lot, journeyType))
        flow->addWidget(new MetaChip(QStringLiteral("layers"), *stages, chips));
    if (const QString grade = Runs::cardGrade(m_lot); !grade.isEmpty())
        flow->addWidget(new MetaChip(QStringLiteral("grain"), grade, chips));
    const QVariant form = m_lot.value(QStringLiteral("product_form"));
    if (isCoffeeProductForm(form))
        flow->addWidget(new MetaChip(QStringLiteral("inventory_box"), localizedCoffeeProductFormLabel(L10n::current(), form),
                                     chips));
    if (const QString variety = Runs::variety(m_lot); !variety.isEmpty())
        flow->addWidget(new MetaChip(QStringLiteral("eco"), variety, chips));
    column->addWidget(chips);

    if (const std::optional<QString> created = Runs::createdLine(m_lot))
        column->addWidget(runCardLabel(*created, "runCardCreated", 12, 400, AppTheme::Css::slate500, this));

    m_action = new QPushButton(Runs::actionText(m_lot, isDryMill), this);
    m_action->setObjectName(QStringLiteral("runCardAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setMinimumHeight(40);
    // The button consumes its own left click, so the release does not go on to the card's
    // mouseReleaseEvent() and one click emits run once.
    connect(m_action, &QPushButton::clicked, this, [this] { Q_EMIT run(m_lot); });
    column->addWidget(m_action);

    m_shadow = new QGraphicsDropShadowEffect(this);
    m_shadow->setOffset(0, 2);
    setGraphicsEffect(m_shadow);
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(180);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyHover(value.toReal()); });
    // Draws the resting look. It has to come after m_shadow is created, since applyHover() uses
    // the shadow without a null check.
    applyHover(0);
}

// Collects the chips in the order they were created: weight first, then those of stages, grade,
// product form and variety that the lot has.
QStringList ProcessingRunCard::chipTexts() const
{
    QStringList out;
    for (MetaChip *chip : findChildren<MetaChip *>())
        out.append(chip->text());
    return out;
}

// Draws the look for a hover amount from 0 (rest) to 1 (full). At 0 the shadow has blur 10, alpha
// 18 and offset 2; at 1 it has blur 24, alpha 48 and offset 6. The border width cannot fade, so it
// steps from 1 px to 2 px once the amount passes 0.5; at exactly 0.5 it is still 1 px.
void ProcessingRunCard::applyHover(qreal amount)
{
    const QColor border = runCardMix(QColor(AppTheme::Palette::slate200), QColor(AppTheme::Palette::amber500), amount);
    setStyleSheet(QStringLiteral("QFrame#processingRunCard { background: white; border: %1px solid %2;"
                                 " border-radius: 18px; }")
                      .arg(amount > 0.5 ? 2 : 1)
                      .arg(border.name()));
    m_shadow->setBlurRadius(10 + 14 * amount);
    m_shadow->setColor(QColor(15, 23, 42, int(18 + 30 * amount)));
    m_shadow->setOffset(0, 2 + 4 * amount);
}

// Does nothing when hover is off or the state is unchanged, so a repeated event does not restart
// the animation. Each animation covers the full range, 0 to 1 or 1 to 0, whatever amount the
// stopped one had reached.
void ProcessingRunCard::setHovered(bool hovered)
{
    if (!m_enableHover || hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(hovered ? 0.0 : 1.0);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void ProcessingRunCard::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    setHovered(true);
}

// Qt sends no leave event when the pointer moves from the card onto one of its own children, so
// the hover holds over the labels and the button too.
void ProcessingRunCard::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    setHovered(false);
}

void ProcessingRunCard::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // A press that is dragged off the card and released outside it does not count, as with a
    // button. Other mouse buttons are ignored.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT run(m_lot);
}
