/*
 * Paints the large tappable tiles of the category screens, arranges them in rows, and builds the
 * header cards and section headings around them. A tile decodes its picture once, on construction,
 * then paints itself from its Spec and runs the Spec's callback when tapped. The grid hands its
 * aspect to the tiles it holds and uses place() both to measure and to position them, so the
 * reported height and the real rows come from the same arithmetic.
 */
#include "screens/category_screens/category_tiles.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"

#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>


CategoryActionTile::CategoryActionTile(Spec spec, QWidget *parent)
    : QFrame(parent)
    , m_spec(std::move(spec))
{
    AppIcon::ensureResources();
    setObjectName(QStringLiteral("categoryActionTile"));
    setProperty("title", m_spec.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The painted title and subtitle are cut with an ellipsis when too long; the tooltip keeps the
    // full text reachable.
    setToolTip(m_spec.subtitle.isEmpty() ? m_spec.title : m_spec.title + QStringLiteral(": ") + m_spec.subtitle);
    // If the picture can't be read, m_picture stays null and paintEvent falls back to the icon,
    // just as for a Spec without a picture.
    if (!m_spec.picture.isEmpty()) {
        QImageReader reader(QStringLiteral(":/") + m_spec.picture);
        reader.setScaledSize(QSize(240, 240));
        m_picture = QPixmap::fromImage(reader.read());
    }
    // The title is painted, not held by a label, so assistive tools need it set here.
    setAccessibleName(m_spec.title);
}

int CategoryActionTile::heightForWidth(int width) const
{
    return int(width / m_aspect);
}

QSize CategoryActionTile::sizeHint() const
{
    return QSize(180, int(180 / m_aspect));
}

void CategoryActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 20, 20);
    QColor tint = m_spec.accent;
    tint.setAlphaF(0.08);
    p.fillPath(path, Qt::white);
    p.fillPath(path, tint);
    QColor border = m_spec.accent;
    border.setAlphaF(0.22);
    p.setPen(QPen(border, 1));
    p.drawPath(path);

    // The corner mark.
    const QRectF mark(r.right() - 34, r.top() + 10, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(m_spec.accent);
    p.drawEllipse(mark);
    AppIcon::paint(p, mark.adjusted(5, 5, -5, -5), m_spec.logs ? QStringLiteral("add") : QStringLiteral("arrow_forward"), Qt::white);

    const QFont titleFont = Kit::bodyFont(14, 800);
    const QFont subFont = Kit::bodyFont(12, 500);
    const int textHeight = QFontMetrics(titleFont).height() + QFontMetrics(subFont).height() + 6;
    // The 26 px are the 14 px above the picture area and the 12 px below the text.
    const qreal pictureSpace = r.height() - textHeight - 26;
    // With 136 px of free height and a tile 178 px wide inside its border, the smaller of 136 and
    // 138 is capped to 110, and the picture is centred with 13 px to spare above and below. The
    // floor of 24 keeps the side positive on tiny tiles.
    const qreal side = qMax<qreal>(24, qMin<qreal>(110, qMin(pictureSpace, r.width() - 40)));
    const QRectF picture(r.center().x() - side / 2, r.top() + 14 + (pictureSpace - side) / 2, side, side);
    if (!m_picture.isNull()) {
        p.drawPixmap(picture, m_picture, QRectF(m_picture.rect()));
    } else {
        QColor circle = m_spec.accent;
        circle.setAlphaF(0.16);
        p.setBrush(circle);
        p.drawEllipse(picture);
        AppIcon::paint(p, picture.adjusted(side * 0.25, side * 0.25, -side * 0.25, -side * 0.25), m_spec.icon, m_spec.accent);
    }
    const qreal textTop = r.bottom() - textHeight - 12;
    p.setFont(titleFont);
    p.setPen(QColor(AppTheme::Palette::slate900));
    const QRectF titleRect(r.left() + 10, textTop, r.width() - 20, QFontMetrics(titleFont).height());
    p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(m_spec.title, Qt::ElideRight, int(titleRect.width())));
    p.setFont(subFont);
    p.setPen(QColor(AppTheme::Palette::slate500));
    const QRectF subRect(r.left() + 10, titleRect.bottom() + 4, r.width() - 20, QFontMetrics(subFont).height());
    p.drawText(subRect, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(subFont).elidedText(m_spec.subtitle, Qt::ElideRight, int(subRect.width())));
}

void CategoryActionTile::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // A press that is dragged off the tile and released outside does nothing, and a tile without a
    // callback ignores taps.
    if (rect().contains(event->position().toPoint()) && m_spec.onTap)
        m_spec.onTap();
}

namespace {

constexpr int kCategoryTileGap = 14;

} // namespace

void CategoryTileGrid::addTile(CategoryActionTile *tile)
{
    tile->setParent(this);
    tile->setAspect(m_aspect);
    // setParent() hides a widget, so the tile has to be shown again.
    tile->show();
    m_tiles.append(tile);
    updateGeometry();
    place(width(), true);
}

void CategoryTileGrid::setGrid(int columns, double aspect, int maxTileWidth)
{
    columns = qMax(1, columns);
    // Screens call this on each resize; unchanged settings return early and cause no new layout
    // pass.
    if (columns == m_columns && aspect == m_aspect && maxTileWidth == m_maxTileWidth)
        return;
    m_columns = columns;
    m_aspect = aspect;
    m_maxTileWidth = maxTileWidth;
    for (CategoryActionTile *tile : std::as_const(m_tiles))
        tile->setAspect(m_aspect);
    // Two columns of at most 200 px give 2 * 200 + 14 = 414. This must be set before place(),
    // because tileWidth() reads maximumWidth().
    setMaximumWidth(maxTileWidth > 0 ? columns * maxTileWidth + kCategoryTileGap * (columns - 1) : QWIDGETSIZE_MAX);
    updateGeometry();
    place(width(), true);
}

int CategoryTileGrid::tileWidth(int width) const
{
    // A layout asks at the width of its column, which may be wider than the grid may be.
    const int usable = qMin(width, maximumWidth());
    return qMax(1, (usable - kCategoryTileGap * (m_columns - 1)) / m_columns);
}

QSize CategoryTileGrid::sizeHint() const
{
    const int width = qMin(maximumWidth(), m_columns * 180 + kCategoryTileGap * (m_columns - 1));
    return {width, heightForWidth(width)};
}

QSize CategoryTileGrid::minimumSizeHint() const
{
    return {m_columns * 24 + kCategoryTileGap * (m_columns - 1), 0};
}

// With apply false this only measures, so it can be asked about a width the grid doesn't have. An
// empty grid takes no height.
int CategoryTileGrid::place(int width, bool apply) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int side = tileWidth(width);
    const int tileHeight = int(side / m_aspect);
    if (apply) {
        for (int i = 0; i < m_tiles.size(); ++i) {
            const int row = int(i / m_columns);
            const int column = int(i % m_columns);
            m_tiles.at(i)->setGeometry(column * (side + kCategoryTileGap), row * (tileHeight + kCategoryTileGap), side, tileHeight);
        }
    }
    // Rounds up, so a partly filled last row counts: 5 tiles in 2 columns give (5 + 1) / 2 = 3
    // rows, with 2 gaps between them.
    const int rows = int((m_tiles.size() + m_columns - 1) / m_columns);
    return rows * tileHeight + (rows - 1) * kCategoryTileGap;
}

QWidget *categoryHeaderCard(const QString &title, const QString &text, QWidget *parent)
{
    // The style selector matches the frame by its object name, so the name and the selector have
    // to change together.
    auto *card = Kit::styledFrame(parent, QStringLiteral("categoryHeaderCard"), AppTheme::sheet(QStringLiteral("QFrame#categoryHeaderCard { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                       "stop:0 %green900, stop:1 %green700); border-radius: 20px; }")));
    auto *column = Kit::column(card, {20, 18, 20, 18});
    QLabel *t = Kit::text(title, {18, 800, Qt::white}, card, Kit::TextLook::bodyRich);
    t->setObjectName(QStringLiteral("categoryHeaderTitle"));
    t->setWordWrap(true);
    column->addWidget(t);
    QLabel *line = Kit::text(text, {13, 400, QColor(AppTheme::Palette::green100)}, card, Kit::TextLook::bodyRich);
    line->setWordWrap(true);
    column->addWidget(line);
    return card;
}

QWidget *categorySectionHeading(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = Kit::column(w, {2, 6, 2, 0}, 2);
    QLabel *t = Kit::text(title, {16, 800, QColor(AppTheme::Palette::slate900)}, w, Kit::TextLook::bodyRich);
    t->setObjectName(QStringLiteral("categorySectionTitle"));
    column->addWidget(t);
    if (!subtitle.isEmpty()) {
        QLabel *s = Kit::text(subtitle, {12, 400, QColor(AppTheme::Palette::slate500)}, w, Kit::TextLook::bodyRich);
        s->setWordWrap(true);
        column->addWidget(s);
    }
    return w;
}
