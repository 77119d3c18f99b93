#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;
class QRectF;

// The drawing steps the painted exporter cards share, so a card's measured height and what
// it paints come from the same text layout.
namespace CardPainting {

// The body font at a pixel size.
QFont font(int pixelSize, bool bold);
// The bold label font of the small grade pills.
QFont pillFont();
// The height of text wrapped at word boundaries, or anywhere inside a word longer than
// the width.
int wrappedHeight(const QFont &font, int width, const QString &text);
// Paints text wrapped as wrappedHeight measures it, from the rectangle's top left.
void paintWrapped(QPainter *painter, const QRect &rect, const QFont &font, const QColor &colour, const QString &text);
int textWidth(const QFont &font, const QString &text);
// The width of the widest word of `text` (words split at blanks).
int widestWordWidth(const QFont &font, const QString &text);

// The top row of a consignment card: a square tile, the buyer (bold 16 px, wrapped) over the
// number (12 px) beside it, and the status badge (22 px high) at the right. When a word of
// the buyer is wider than the room beside the badge, the names take the row's whole width
// and the badge stands under the number, so a long name breaks between its words.
struct HeadRow
{
    QRect tile;
    QRect buyer;
    QRect number;
    QRect badge;
    int height = 0;
};
HeadRow headRow(const QRect &inner, int tileSize, const QString &buyer, const QString &badgeLabel);

// Where the parts a consignment or shipment card opens with lie: the card, its head row and,
// under it, the grade pill beside the quantity.
struct CardTop
{
    QRect card;
    QRect tile;
    QRect buyer;
    QRect number;
    QRect badge;
    QRect grade;
    QRect quantity;
};
// Lays out `top` for a card drawn in `card`, `pad` px inside its edges and `gap` px between
// its rows (the grade pill's label is `grade`); returns where the next row starts, a gap
// under the quantity.
int layOutCardTop(CardTop &top, const QRect &card, int pad, int gap, int tileSize, const QString &buyer,
                  const QString &badgeLabel, const QString &grade);
// What a card top paints, beside the rectangles of its CardTop.
struct CardTopLook
{
    QColor tileFill;
    QString tileIcon;
    QColor tileIconColour;
    QString buyer;
    QString number;
    QString badgeIcon;
    QString badgeLabel;
    QColor badgeColour;
    QString grade;
    QString quantity;
};
// Paints the tile with its icon, the buyer over the number, the badge tinted in its colour,
// the green grade pill and the quantity.
void paintCardTop(QPainter *painter, const CardTop &top, const CardTopLook &look);
// The size of a card's action pill: its label in bold 12 px and the forward arrow after it.
QSize actionPillSize(const QString &label);
// Paints such a pill: `fill`, and the label and arrow in `ink`.
void paintActionPill(QPainter *painter, const QRect &pill, const QColor &fill, const QColor &ink, const QString &label);
// A rounded rectangle filled, with a border when `border` is valid.
void fillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border = QColor(),
                 qreal borderWidth = 1);
QColor atOpacity(QColor colour, double opacity);

} // namespace CardPainting
