/*
 * Builds a clickable card once, in its constructor, from a Spec that the tile keeps; nothing here
 * refreshes the labels afterwards. Colours pass through lightTint, which makes them translucent,
 * and rgba, which writes them as style sheet text. The mouse handler later runs the callback held
 * in the same Spec. lightTint stays outside the unnamed namespace because the modal code calls it
 * too.
 */
#include "widgets/shell/category_feature_tile.h"

#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

QColor lightTint(const QColor &color, double alpha)
{
    // An invalid colour falls back to the theme's primary; alpha replaces the colour's own rather
    // than scaling it.
    QColor tint = color.isValid() ? color : AppTheme::color(AppTheme::Color::primary);
    tint.setAlphaF(alpha);
    return tint;
}

namespace {

QString rgba(const QColor &color)
{
    // Alpha is written as a fraction with two decimals, so the default tint ends in 0.12.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 2));
}

} // namespace

CategoryFeatureTile::CategoryFeatureTile(Spec spec, QWidget *parent) : QFrame(parent), m_spec(std::move(spec))
{
    setObjectName(QStringLiteral("categoryFeatureTile"));
    setCursor(Qt::PointingHandCursor);
    // The selector must match the object name set above; it keeps the border and white background
    // off the child labels.
    setStyleSheet(QStringLiteral("#categoryFeatureTile { background: #FFFFFF; border: 1px solid #EEF2F6; border-radius: 18px; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *row = Kit::row(this, {16, 14, 14, 14}, 14);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("featureTileIcon"));
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(ShellIcon::pixmap(m_spec.icon, 26, m_spec.accentColor));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;").arg(rgba(lightTint(m_spec.accentColor))));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = Kit::column(nullptr, 4);
    auto *titleRow = Kit::row(nullptr, 8);
    auto *title = new QLabel(m_spec.title, this);
    title->setObjectName(QStringLiteral("featureTileTitle"));
    QFont titleFont = AppTheme::font(AppTheme::labelLarge());
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    if (!m_spec.tagText.isEmpty()) {
        auto *tag = new QLabel(this);
        tag->setObjectName(QStringLiteral("featureTileTag"));
        QFont tagFont = font();
        tagFont.setPixelSize(11);
        tagFont.setBold(true);
        tag->setFont(tagFont);
        // Measured with the tag's own bold 11 px font, so text wider than 140 px is cut with an
        // ellipsis; the tooltip keeps it whole.
        tag->setText(QFontMetrics(tagFont).elidedText(m_spec.tagText, Qt::ElideRight, 140));
        tag->setToolTip(m_spec.tagText);
        const QColor tagColor = m_spec.tagColor.isValid() ? m_spec.tagColor : m_spec.accentColor;
        tag->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                               .arg(AppTheme::readableOn(tagColor, lightTint(tagColor)).name(), rgba(lightTint(tagColor))));
        titleRow->addWidget(tag);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto *description = new QLabel(m_spec.description, this);
    description->setObjectName(QStringLiteral("featureTileDescription"));
    description->setWordWrap(true);
    AppTheme::setRole(description, AppTheme::Role::secondaryText);
    texts->addWidget(description);
    row->addLayout(texts, 1);

    auto *chevron = new QLabel(this);
    chevron->setPixmap(ShellIcon::pixmap(QStringLiteral("chevron_right"), 22, AppTheme::color(AppTheme::Color::hintText)));
    row->addWidget(chevron, 0, Qt::AlignVCenter);
}

void CategoryFeatureTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the bounds check lets a user cancel by dragging off. An empty onTap is skipped, as calling
    // it would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_spec.onTap)
        m_spec.onTap();
    QFrame::mouseReleaseEvent(event);
}
