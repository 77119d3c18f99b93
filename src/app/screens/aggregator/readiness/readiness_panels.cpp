/*
 * Draws the readiness screen's building blocks: status pills, round badges, the switch, the
 * folding panels and the hero card. Values flow downwards, as setters store them and ask for a
 * repaint, and ReadinessHeroCard::showValues passes one set of checks on to its ring and chips.
 * Taps flow upwards: a panel's header only runs the callback it was given, and a panel opens or
 * closes only when setExpanded is called. The ring, the chips and the switch are painted by hand,
 * so their setters must call update() or rely on the button base class to do so.
 */
#include "screens/aggregator/readiness/readiness_panels.h"

#include "screens/aggregator/readiness/readiness_panel_blocks.h"
#include "theme/palette.h"

#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit.h"
#include "widgets/notice_space.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace ReadinessPanelBlocks;

namespace ReadinessUi {

// Leaves the text and colours to setPill, so a pill that already exists can be changed in place by
// the same code.
QLabel *statusPill(const ReadinessRules::Pill &pill, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("readinessPill"));
    setPill(label, pill);
    return label;
}

void setPill(QLabel *label, const ReadinessRules::Pill &pill)
{
    const QRgb colour = ReadinessRules::statusColour(pill.status);
    label->setText(pill.text);
    label->setProperty("kvStatus", int(pill.status));
    QColor fill = readinessTint(colour);
    // The alpha of 26 out of 255 is the 10% of readinessTint, rounded up from 25.5. The text
    // colour is chosen against this same translucent fill, so the two must be changed together.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 26); border-radius: 10px;"
                                        " padding: 3px 10px; font-size: 11px; font-weight: 700; }")
                             .arg(AppTheme::readableOn(QColor::fromRgba(colour), QColor(fill.red(), fill.green(), fill.blue(), 26)).name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue()));
}

void setBadge(QLabel *badge, const QString &icon, QRgb colour, int size)
{
    // The pixmap has twice the pixels and a ratio of 2, so it stays sharp on dense displays while
    // the drawing below uses logical units. For size 40 it is 80 pixels wide, the icon measures 22
    // and sits 9 from each edge.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label; a pixmap
        // should not be used while it is still being painted on.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(readinessTint(colour));
        painter.drawEllipse(QRectF(0, 0, size, size));
        const qreal iconSize = size * 0.55;
        AppIcon::paint(painter, QRectF((size - iconSize) / 2, (size - iconSize) / 2, iconSize, iconSize), icon,
                       QColor::fromRgba(colour));
    }
    badge->setPixmap(pixmap);
    badge->setFixedSize(size, size);
    // The picture itself cannot be asked what it shows, so the icon name and the colour are kept
    // as properties.
    badge->setProperty("kvIcon", icon);
    badge->setProperty("kvColour", QColor::fromRgba(colour).name());
}

QLabel *badge(const QString &icon, QRgb colour, QWidget *parent, int size)
{
    auto *label = new QLabel(parent);
    setBadge(label, icon, colour, size);
    return label;
}

QWidget *sectionHeader(const QString &title, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("readinessSection"));
    auto *column = Kit::column(box, {0, 12, 0, 4}, 6);
    QLabel *label = Kit::text(title, {12, 800, QColor::fromRgba(kPanelMuted)}, box, Kit::TextLook::plain);
    label->setObjectName(QStringLiteral("readinessSectionTitle"));
    column->addWidget(label);
    column->addWidget(readinessDivider(box));
    return box;
}

} // namespace ReadinessUi

// ---- ReadinessSwitch ----

ReadinessSwitch::ReadinessSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    // The painting below relies on this size: 24 px of height match the corner radius of 12, and
    // the 20 px knob leaves 2 px all round.
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
}

void ReadinessSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Building a QColor straight from a QRgb ignores its alpha, so the track of an unchecked
    // switch starts fully opaque.
    QColor track = isChecked() ? QColor::fromRgba(kPanelOutlineOpen) : QColor(AppTheme::Palette::slate300);
    if (!isEnabled())
        track.setAlphaF(0.4);
    painter.setBrush(track);
    painter.drawRoundedRect(rect(), 12, 12);
    painter.setBrush(Qt::white);
    // When checked, the knob starts at 44 - 22 = 22 and ends at 42, which leaves the same 2 px gap
    // as on the left.
    const int x = isChecked() ? width() - 22 : 2;
    painter.drawEllipse(QRect(x, 2, 20, 20));
}

// ---- ReadinessTapArea ----

ReadinessTapArea::ReadinessTapArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readinessPanelHeader"));
}

// Also lets code trigger the header without a mouse event; with no callback set, nothing happens.
void ReadinessTapArea::tap()
{
    if (onTap)
        onTap();
}

void ReadinessTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release and only inside the area, so dragging off the header before
    // letting go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// ---- ControlPanel ----

ControlPanel::ControlPanel(const QString &objectName, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    // The 2 px margin keeps the children clear of the outline, which is at most 1.8 px wide.
    m_column = Kit::column(this, {2, 2, 2, 2}, 0);

    m_header = new ReadinessTapArea(this);
    auto *row = Kit::row(m_header, {14, 14, 14, 14}, 0);
    m_leading = new QLabel(m_header);
    row->addWidget(m_leading, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    auto *texts = Kit::column(nullptr, 4);
    m_title = readinessText(QString(), 15, 700, kPanelText, m_header, QStringLiteral("readinessPanelTitle"));
    m_subtitle = readinessText(QString(), 13, 400, kPanelMuted, m_header, QStringLiteral("readinessPanelSubtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_trailing = Kit::row(nullptr, 6);
    row->addLayout(m_trailing);
    m_column->addWidget(m_header);

    m_divider = readinessDivider(this);
    m_divider->hide();
    m_column->addWidget(m_divider);

    // Animates the maximum height, so the panel is held to the moving limit while the layout
    // around it adjusts at each step.
    m_animation = new QPropertyAnimation(this, "maximumHeight", this);
    m_animation->setDuration(kPanelAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // The signal comes only when the animation reaches its end, not from stop(). Reopening a panel
    // that is still closing therefore never hides its body, and the body stays visible until the
    // closing movement is done.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        if (!m_expanded) {
            if (m_body)
                m_body->hide();
            m_divider->hide();
        }
        // Lifts the limit again; otherwise the panel would stay fixed at the animated height and
        // cut off a body that grows later.
        setMaximumHeight(QWIDGETSIZE_MAX);
    });
}

void ControlPanel::setLeading(const QString &icon, QRgb colour)
{
    ReadinessUi::setBadge(m_leading, icon, colour);
}

void ControlPanel::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ControlPanel::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void ControlPanel::setTrailing(const std::optional<ReadinessRules::Pill> &pill, const QString &icon, QRgb iconColour)
{
    // The trailing widgets are rebuilt on each call. m_pill is cleared along with them, so it
    // never points to an earlier pill and stays null when none is given.
    readinessClear(m_trailing);
    m_pill = nullptr;
    if (pill) {
        m_pill = ReadinessUi::statusPill(*pill, m_header);
        m_trailing->addWidget(m_pill, 0, Qt::AlignVCenter);
    }
    if (!icon.isEmpty()) {
        QLabel *mark = AppIcon::label(icon, 22, QColor::fromRgba(iconColour), m_header);
        mark->setObjectName(QStringLiteral("readinessPanelTrailingIcon"));
        m_trailing->addWidget(mark, 0, Qt::AlignVCenter);
    }
}

void ControlPanel::setBody(QWidget *body)
{
    // The old body is deleted later rather than at once, so it may be replaced from within one of
    // its own signal handlers.
    if (m_body)
        m_body->deleteLater();
    m_body = body;
    if (!m_body)
        return;
    m_body->setParent(this);
    // The new body takes on the current state, so a panel expanded before it had a body shows it
    // straight away.
    m_body->setVisible(m_expanded);
    m_divider->setVisible(m_expanded);
    m_column->addWidget(m_body);
}

// Counts only the header and the margins, even while the body is still visible during closing. A
// header hint of 72 gives 76.
int ControlPanel::collapsedHeight() const
{
    const QMargins margins = m_column->contentsMargins();
    return m_header->sizeHint().height() + margins.top() + margins.bottom();
}

void ControlPanel::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    update();
    // Without a body only the state and the outline change; setBody() uses the stored state later.
    if (!m_body)
        return;
    m_animation->stop();
    // Read before the body is shown, so the movement starts at the height on screen. If an
    // animation was interrupted, that is the height it had reached, and the panel turns round
    // without a jump.
    const int from = isVisible() ? height() : collapsedHeight();
    if (expanded) {
        m_divider->show();
        m_body->show();
    }
    // A panel that is not on screen takes its final state at once, with no animation.
    if (!isVisible()) {
        if (!expanded) {
            m_body->hide();
            m_divider->hide();
        }
        return;
    }
    // The size hint includes the body only because it was shown above; before that it would give
    // the closed height.
    const int to = expanded ? sizeHint().height() : collapsedHeight();
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}

void ControlPanel::setOnTap(std::function<void()> onTap)
{
    m_header->onTap = std::move(onTap);
    // Tests the stored callback, not the parameter, which has been moved from. An empty callback
    // brings the arrow cursor back, so the header no longer looks clickable.
    m_header->setCursor(m_header->onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ControlPanel::paintEvent(QPaintEvent *)
{
    readinessPaintOutline(this, m_expanded ? kPanelOutlineOpen : kPanelOutline, m_expanded ? 1.8 : 1.2, 16);
}

// ---- ReadinessIndicator ----

ReadinessIndicator::ReadinessIndicator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readinessIndicator"));
    setFixedSize(80, 80);
    NoticeSpace::markRead(this);
}

// Stores the score as given; it is limited to the range 0 to 1 only when the arc is drawn.
void ReadinessIndicator::setScore(double score)
{
    m_score = score;
    // The ring and its texts are only painted, so this name is what a screen reader gets.
    // setCaption() builds it in the same way, so the two setters can be called in either order.
    setAccessibleName(percentText() + QLatin1Char(' ') + m_caption);
    update();
}

void ReadinessIndicator::setCaption(const QString &caption, bool warning)
{
    m_caption = caption;
    m_captionWarns = warning;
    setAccessibleName(percentText() + QLatin1Char(' ') + m_caption);
    update();
}

void ReadinessIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 8 px pen, so the ring touches the edge of the widget without being
    // cut.
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(QColor(AppTheme::Palette::forest800), 8));
    painter.drawEllipse(ring);
    // A ring whose caption warns (the checks pass but no coffee form takes coffee in) is not
    // drawn in the green of a ready facility.
    painter.setPen(QPen(QColor::fromRgba(m_captionWarns ? ReadinessRules::kSetUpAmber : ReadinessRules::kReadyGreen), 8,
                        Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree and counts anticlockwise, so the minus sign makes
    // the ring fill clockwise from the top. A score of 0.5 gives -2880, which is half a turn, and
    // 1.3 is drawn as a full ring.
    const int span = int(-std::clamp(m_score, 0.0, 1.0) * 360 * 16);
    if (span != 0)
        painter.drawArc(ring, 90 * 16, span);
    QFont big = font();
    big.setPixelSize(18);
    big.setWeight(QFont::ExtraBold);
    painter.setFont(big);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 20, width(), 24), Qt::AlignCenter, percentText());
    QFont small = font();
    small.setPixelSize(10);
    small.setWeight(QFont::DemiBold);
    painter.setFont(small);
    painter.setPen(QColor::fromRgba(m_captionWarns ? ReadinessRules::kSetUpAmber : kPanelGrey));
    painter.drawText(QRectF(0, 44, width(), 14), Qt::AlignCenter, m_caption);
}

// ---- ReadinessCheckChip ----

ReadinessCheckChip::ReadinessCheckChip(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    setObjectName(QStringLiteral("readinessCheckChip"));
    QFont chipFont = font();
    chipFont.setPixelSize(12);
    chipFont.setWeight(QFont::DemiBold);
    // Set on the widget itself, because sizeHint() measures with this font and paintEvent() draws
    // with it; the two must agree or the label would not fit.
    setFont(chipFont);
    setAccessibleName(label);
    NoticeSpace::markRead(this);
}

void ReadinessCheckChip::setPassed(bool passed)
{
    m_passed = passed;
    update();
}

QSize ReadinessCheckChip::sizeHint() const
{
    // The sum is left padding, dot, gap and right padding. A label 40 px wide gives 78, and the
    // first three parts add up to the 26 at which paintEvent() starts the text.
    return {fontMetrics().horizontalAdvance(m_label) + 12 + 6 + 8 + 12, 28};
}

void ReadinessCheckChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRgb colour = m_passed ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber;
    QColor tint = QColor::fromRgba(colour);
    tint.setAlphaF(0.15);
    QColor border = QColor::fromRgba(colour);
    border.setAlphaF(0.6);
    painter.setPen(QPen(border, 1));
    painter.setBrush(tint);
    // Moving in by half a pixel places the 1 px border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colour));
    painter.drawEllipse(QRectF(12, height() / 2.0 - 3, 6, 6));
    painter.setPen(m_passed ? QColor(Qt::white) : QColor::fromRgba(kPanelGrey));
    painter.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---- ReadinessHeroCard ----

ReadinessHeroCard::ReadinessHeroCard(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("readinessHeroCard"));
    auto *column = Kit::column(this, {24, 20, 24, 20}, 14);
    auto *top = Kit::row(nullptr, 16);
    auto *names = Kit::column(nullptr, 6);
    m_eyebrow = Kit::text(QString(), {11, 800, QColor::fromRgba(ReadinessRules::kReadyGreen)}, this, Kit::TextLook::plain);
    m_eyebrow->setObjectName(QStringLiteral("readinessHeroEyebrow"));
    m_name = Kit::text(QString(), {22, 800, AppTheme::Palette::white}, this, Kit::TextLook::plain);
    m_name->setObjectName(QStringLiteral("readinessHeroName"));
    m_name->setWordWrap(true);
    names->addWidget(m_eyebrow);
    names->addWidget(m_name);
    names->addStretch(1);
    top->addLayout(names, 1);
    m_indicator = new ReadinessIndicator(this);
    top->addWidget(m_indicator, 0, Qt::AlignTop);
    column->addLayout(top);
    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 30); border: none;"));
    column->addWidget(rule);
    auto *chipsBox = new QWidget(this);
    auto *chips = new FlowLayout(chipsBox, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    // The order matters: showValues() addresses the chips by index, from 0 for "Scale" to 4 for
    // "Packaging".
    for (const char *label : {"Scale", "Printer", "Quality Policy", "Storage", "Packaging"}) {
        auto *chip = new ReadinessCheckChip(QLatin1String(label), chipsBox);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chipsBox);
}

void ReadinessHeroCard::showValues(const ReadinessRules::ReadinessChecks &checks, const QString &facilityName, bool dryMill,
                                   bool formsReceive)
{
    m_indicator->setCaption(ReadinessRules::readinessCaption(formsReceive), !formsReceive);
    m_eyebrow->setText(ReadinessRules::heroEyebrow(dryMill));
    // The full name is kept apart from the label, which may hold a shortened one; each new cut
    // starts from this copy.
    m_fullName = ReadinessRules::heroFacilityName(facilityName);
    elideName();
    m_indicator->setScore(checks.score());
    // One chip stands for two checks, so a scale without calibration still shows as not passed.
    m_chips.at(0)->setPassed(checks.scale && checks.calibration);
    m_chips.at(1)->setPassed(checks.printer);
    m_chips.at(2)->setPassed(checks.qualityPolicy);
    m_chips.at(3)->setPassed(checks.storage);
    m_chips.at(4)->setPassed(checks.packaging);
}

// Compares the exact label given in the constructor and returns null when no chip has it.
ReadinessCheckChip *ReadinessHeroCard::chip(const QString &label) const
{
    for (ReadinessCheckChip *chip : m_chips)
        if (chip->label() == label)
            return chip;
    return nullptr;
}

void ReadinessHeroCard::elideName()
{
    // At most two lines: a longer name is cut with an ellipsis at the end of the second.
    const QFontMetrics metrics(m_name->font());
    // The floor of 80 px keeps a label that has hardly any width yet from cutting the name down to
    // almost nothing.
    const int width = std::max(80, m_name->width());
    QString shown = m_fullName;
    const QRect twoLines(0, 0, width, metrics.lineSpacing() * 2);
    // Wraps the text at the label's width and shortens it while it is higher than two lines. Each
    // pass drops two characters, trims, adds an ellipsis and takes it off again, so the next
    // measurement is made without it. "Hillside Farm" becomes "Hillside Fa", then "Hillside". The
    // loop ends at one character at the latest.
    while (shown.size() > 1
           && metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height() > twoLines.height()) {
        shown.chop(2);
        shown = shown.trimmed() + QStringLiteral("…");
        if (shown.size() > 1)
            shown.chop(1);
    }
    // Adds the ellipsis once the length is settled, so "Hillside" is shown as "Hillside…". The
    // second test avoids a double one when the loop ended with nothing but the ellipsis.
    if (shown != m_fullName && !shown.endsWith(QStringLiteral("…")))
        shown += QStringLiteral("…");
    m_name->setText(shown);
    // The tooltip gives the full name only when it was cut; otherwise it is cleared, which also
    // removes one left from a narrower width.
    m_name->setToolTip(shown == m_fullName ? QString() : m_fullName);
}

void ReadinessHeroCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Cuts again from the full name, so a card that becomes wider gets back the words it had lost.
    elideName();
}

void ReadinessHeroCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(AppTheme::Palette::forest950));
    gradient.setColorAt(1, QColor(AppTheme::Palette::forest900));
    QPainterPath path;
    const QRectF box = rect();
    const qreal radius = 24;
    // The path runs clockwise from the top left with square upper corners, and only the two lower
    // ones are rounded. Each curve starts and ends 24 px from its corner and uses the corner
    // itself as the control point.
    path.moveTo(box.topLeft());
    path.lineTo(box.topRight());
    path.lineTo(box.right(), box.bottom() - radius);
    path.quadTo(box.bottomRight(), QPointF(box.right() - radius, box.bottom()));
    path.lineTo(box.left() + radius, box.bottom());
    path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - radius));
    path.closeSubpath();
    painter.fillPath(path, gradient);
}
