/*
 * Supplies the building blocks of list-like screens: a card that stacks rows, a section header,
 * tiles for values and settings, chips, styled labels and a switch. Colours come from AppTheme and
 * MoreColors, and text on tinted chips is first adjusted to stay readable on its background. The
 * interactive widgets hold no application logic: they emit a signal on a left click and leave the
 * reaction to the receiver. Widgets handed in as trailing parts are reparented to the tile or
 * header that shows them.
 */
#include "screens/more/more_components.h"

#include "theme/palette.h"
#include "widgets/pictograms.h"

#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace MoreIcon {

QPixmap pixmap(const QString &name, int size, const QColor &color)
{
    return AppIcon::pixmap(name, size, color);
}

QLabel *label(const QString &name, int size, const QColor &color, QWidget *parent)
{
    return AppIcon::label(name, size, color, parent);
}

} // namespace MoreIcon

MoreSectionCard::MoreSectionCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("moreSectionCard"));
    // The selector names the class, so the border and rounding apply to the card and not to the
    // frames and labels inside it.
    setStyleSheet(AppTheme::sheet(QStringLiteral("MoreSectionCard { background: white; border: 1px solid %slate100; border-radius: 20px; }")));
    AppTheme::applyShadow(this, AppTheme::softShadow());
    m_rows = Kit::column(this, {16, 14, 16, 10}, 0);
}

void MoreSectionCard::addRow(QWidget *row, bool divider)
{
    // The count is taken before the row is added, so the first two rows get no line above them.
    // With a header as the first row, the tile under it has a count of 1 and no line, and the next
    // one, at 2, is the first to be divided off.
    if (divider && m_rows->count() > 1) {
        auto *line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate100; border: none;")));
        m_rows->addWidget(line);
    }
    m_rows->addWidget(row);
}

MoreSectionHeader::MoreSectionHeader(const QString &icon, const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("moreSectionHeader"));
    auto *row = Kit::row(this, {0, 0, 0, 8}, 10);
    auto *badge = new QLabel(this);
    badge->setFixedSize(34, 34);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(MoreIcon::pixmap(icon, 18, MoreColors::green));
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green100; border-radius: 10px;")));
    row->addWidget(badge);
    auto *text = new QLabel(title, this);
    text->setObjectName(QStringLiteral("moreSectionTitle"));
    text->setStyleSheet(AppTheme::sheet(QStringLiteral("font-weight: 700; font-size: 16px; color: %slate900;")));
    // The title takes all the spare width, which pushes a trailing widget to the right edge.
    row->addWidget(text, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
}

InfoTile::InfoTile(const QString &icon, const QString &label, const QString &value, std::optional<QColor> valueColor,
                   bool isLast, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value)
{
    setObjectName(QStringLiteral("infoTile"));
    // The last tile gets 14 pixels below it instead of 10, leaving more room at the end of a card.
    auto *row = Kit::row(this, {0, 10, 0, isLast ? 14 : 10}, 12);
    row->addWidget(MoreIcon::label(icon, 18, MoreColors::grey, this));
    auto *name = new QLabel(label, this);
    name->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 14px;")));
    row->addWidget(name);
    m_valueLabel = new QLabel(Pictograms::withoutPictures(value), this);
    m_valueLabel->setObjectName(QStringLiteral("infoTileValue"));
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_valueLabel->setMinimumWidth(40);
    // Ignoring the size hint lets the label shrink below the width of its text. Otherwise a long
    // value would force the tile wider and elide() would never have anything to shorten.
    m_valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A status colour (amber for items waiting) is deepened where it would not read at 4.5:1.
    m_valueLabel->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 14px; color: %1;")
                                    .arg(AppTheme::readableOn(valueColor.value_or(MoreColors::text), Qt::white).name()));
    row->addWidget(m_valueLabel, 1);
    // A symbol of the value ("Declared ✓") is drawn as its picture after the words.
    m_shownValue = Pictograms::withoutPictures(value);
    // A difference here means that a symbol was taken out of the value. The comparison uses the
    // trimmed value so that outer blanks alone do not count as one.
    if (m_shownValue != value.trimmed()) {
        row->setSpacing(6);
        // Each listed symbol is drawn once, however often it occurs in the value, and always after
        // the words.
        for (const QString &symbol : {QStringLiteral("\u2713")}) {
            if (value.contains(symbol)) {
                auto *picture = new QLabel(this);
                picture->setObjectName(QStringLiteral("infoTilePicture"));
                picture->setPixmap(Pictograms::pixmap(symbol, 16));
                // The picture has no text of its own, so screen readers are given the symbol as
                // its name.
                picture->setAccessibleName(symbol);
                row->addWidget(picture, 0, Qt::AlignVCenter);
            }
        }
    } else {
        m_shownValue = value;
    }
}

void InfoTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The room for the value is known only after layout, so the text is cut anew on every size
    // change.
    elide();
}

void InfoTile::elide()
{
    const QFontMetrics metrics(m_valueLabel->font());
    // Starts from the full m_shownValue, not from the label's current text, so words cut off in a
    // narrow tile return when it widens. The floor of 20 pixels keeps the width usable before the
    // label has been laid out.
    m_valueLabel->setText(metrics.elidedText(m_shownValue, Qt::ElideRight, qMax(20, m_valueLabel->width())));
}

SettingsTile::SettingsTile(const QString &icon, const QString &label, QWidget *trailing, bool chevron, bool isLast,
                           QWidget *parent)
    : QFrame(parent), m_label(label), m_trailing(trailing)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("settingsTile"));
    // The rounding is filled in after AppTheme::sheet() has replaced the named colours. The last
    // tile rounds its lower corners by 16 pixels so that its hover background follows the end of
    // the card.
    setStyleSheet(AppTheme::sheet(QStringLiteral("SettingsTile { border-radius: %1; } SettingsTile[hovered=\"true\"] { background: %slate50; }"))
                      .arg(isLast ? QStringLiteral("0px 0px 16px 16px") : QStringLiteral("0px")));
    auto *row = Kit::row(this, {0, 12, 0, 12}, 12);
    row->addWidget(MoreIcon::label(icon, 18, MoreColors::grey, this));
    auto *name = new QLabel(label, this);
    name->setObjectName(QStringLiteral("settingsTileLabel"));
    name->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 15px; font-weight: 500;")));
    row->addWidget(name, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
    if (chevron)
        row->addWidget(MoreIcon::label(QStringLiteral("chevron_right"), 18, QColor(AppTheme::Palette::slate400), this));
}

// Emits the same signal as a click, so code can trigger the tile without making up a mouse event.
void SettingsTile::tap()
{
    Q_EMIT tapped();
}

void SettingsTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the tile, so a user can press, drag away and let go to
    // cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void SettingsTile::enterEvent(QEnterEvent *)
{
    setProperty("hovered", true);
    // Changing a property does not by itself make Qt evaluate style sheet selectors again.
    // Polishing does, which is what lets the [hovered="true"] rule take effect here and lapse in
    // leaveEvent().
    style()->polish(this);
}

void SettingsTile::leaveEvent(QEvent *)
{
    setProperty("hovered", false);
    style()->polish(this);
}

QLabel *moreChip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent)
{
    auto *chip = new QLabel(text, parent);
    // QColor::name() gives #rrggbb without alpha, so a translucent background is drawn opaque.
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 11px; padding: 3px 10px; "
                                       "font-size: 12px; font-weight: 700;")
                            .arg(AppTheme::readableOn(foreground, background).name(), background.name()));
    return chip;
}

QWidget *morePictureChip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("morePictureChip"));
    // The chip's content is a row of words and pictures, so the full text is put on the frame for
    // assistive tools.
    chip->setAccessibleName(text);
    // The id selector keeps the background and rounding on the frame itself, and the texts inside
    // are transparent so that it shows through.
    chip->setStyleSheet(QStringLiteral("#morePictureChip { background: %1; border-radius: 11px; }").arg(background.name()));
    auto *layout = Kit::row(chip, {8, 3, 10, 3});
    layout->addWidget(Pictograms::row(text, 14,
                                      QStringLiteral("color: %1; background: transparent; font-size: 12px; font-weight: 700;")
                                          .arg(AppTheme::readableOn(foreground, background).name()),
                                      chip));
    return chip;
}

QWidget *morePictureValue(const QString &text, const QColor &color, QWidget *parent)
{
    // Uses the colour as given, unlike the chips, so the caller must choose one that reads well on
    // the surface behind it.
    return Pictograms::row(text, 14, QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(color.name()), parent);
}

QLabel *moreValueText(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(color.name()));
    return label;
}

// The name becomes the object name, by which style sheets and findChild() can reach the label. It
// is read as Latin-1, so it should be plain ASCII.
QLabel *moreWrappedText(const QString &text, const char *name, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

MoreSwitch::MoreSwitch(bool on, QWidget *parent) : QWidget(parent), m_on(on)
{
    setObjectName(QStringLiteral("moreSwitch"));
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
}

void MoreSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? MoreColors::green : QColor(AppTheme::Palette::slate300));
    p.drawRoundedRect(rect(), 12, 12);
    p.setBrush(Qt::white);
    // The knob is 20 pixels wide with a margin of 2. In the 44 pixel track it starts at 22 when
    // on, ending 2 pixels before the right edge, and at 2 when off.
    const int x = m_on ? width() - 22 : 2;
    p.drawEllipse(QRect(x, 2, 20, 20));
}

void MoreSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT toggled();
}
