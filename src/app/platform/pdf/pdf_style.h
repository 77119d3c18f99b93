#pragma once

#include <QtCore/QMarginsF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>

// Measures of the PDF documents are in points (1/72 inch).
namespace Pdf {
inline constexpr qreal kPointsPerMm = 72.0 / 25.4;
inline constexpr qreal mm(qreal millimetres) { return millimetres * kPointsPerMm; }
} // namespace Pdf

// How a run of text is set: size in points, weight, colour and, for a paragraph, its
// horizontal alignment (left, centre or right).
struct PdfTextStyle
{
    qreal sizePt = 10;
    bool bold = false;
    bool italic = false;
    QColor color = QColor(0x21, 0x21, 0x21);
    Qt::Alignment alignment = Qt::AlignLeft;

    PdfTextStyle withSize(qreal pt) const { PdfTextStyle s = *this; s.sizePt = pt; return s; }
    PdfTextStyle withBold(bool on = true) const { PdfTextStyle s = *this; s.bold = on; return s; }
    PdfTextStyle withColor(const QColor &c) const { PdfTextStyle s = *this; s.color = c; return s; }
    PdfTextStyle withAlignment(Qt::Alignment a) const { PdfTextStyle s = *this; s.alignment = a; return s; }
};

// A page: its size and the margins around the printable area.
struct PdfPageFormat
{
    QSizeF sizePt;
    QMarginsF marginsPt;

    // A4 portrait, 595.28 × 841.89 points.
    static PdfPageFormat a4Portrait(qreal marginPt)
    {
        return {QSizeF(595.28, 841.89), QMarginsF(marginPt, marginPt, marginPt, marginPt)};
    }
    static PdfPageFormat custom(QSizeF sizePt, qreal marginPt)
    {
        return {sizePt, QMarginsF(marginPt, marginPt, marginPt, marginPt)};
    }
};

// A box around a block: background, border and padding; corners rounded by `radiusPt`.
// A fixed width of 0 lets the box take the width it is given.
struct PdfBoxStyle
{
    QColor background;      // invalid: none
    QColor borderColor;     // invalid: no border
    qreal borderWidthPt = 0;
    qreal radiusPt = 0;
    QMarginsF paddingPt;
    qreal fixedWidthPt = 0;

    static QMarginsF even(qreal pt) { return QMarginsF(pt, pt, pt, pt); }
};

// One column of a bordered table. A weight of 0 sizes the column to its content; when
// every column has a weight the widths follow the weights.
struct PdfTableColumn
{
    QString heading;
    Qt::Alignment alignment = Qt::AlignLeft;
    qreal weight = 0;
};

struct PdfTableStyle
{
    PdfTextStyle body;
    PdfTextStyle heading = PdfTextStyle{}.withBold();
    QColor headingBackground;  // invalid: none
    QColor borderColor = QColor(0xE0, 0xE0, 0xE0);
    qreal borderWidthPt = 0.5;
    qreal paddingPt = 6;
    // The heading row is drawn again at the top of every page the table continues on.
    bool repeatHeading = true;
};
