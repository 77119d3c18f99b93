/*
 * Finds the symbols in a text that have a bundled SVG and draws them as pictures. The table in
 * pictureFiles() decides what counts as such a symbol: has() and pixmap() look it up directly,
 * while row() and withoutPictures() first cut the text with pieces(), which asks has(). Nothing
 * but the table is kept, so each pixmap() call renders its SVG again.
 */
#include "widgets/kit/kit_layout.h"
#include "widgets/pictograms.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

// Resources of a static library are registered by hand (the linker would drop them).
static void pictogramsRegisterResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so the function around it stands outside
    // Pictograms.
    Q_INIT_RESOURCE(pictograms);
}

namespace Pictograms {

namespace {

// The regional indicators for A to Z are 26 code points in a row from here, so a letter is its
// offset from 'A' added to this: K is offset 10 and gives U+1F1F0.
constexpr char32_t kRegionalA = 0x1F1E6;

const QHash<QString, QString> &pictureFiles()
{
    // Built once, on the first lookup. The resources are registered in the same step, and pixmap()
    // comes through here before it opens a file, so the paths can be read by then.
    static const QHash<QString, QString> files = [] {
        pictogramsRegisterResources();
        QHash<QString, QString> out;
        // The keys are made by flagEmoji() itself, so a flag built from a country code matches its
        // entry: "KE" leads to flag_ke.svg.
        for (const char *code : {"GB", "KE", "UG", "TZ", "RW", "BI", "SS", "CD", "SO"})
            out.insert(flagEmoji(QString::fromLatin1(code)),
                       QStringLiteral(":/pictograms/flag_") + QString::fromLatin1(code).toLower() + QStringLiteral(".svg"));
        out.insert(QStringLiteral("\U0001F331"), QStringLiteral(":/pictograms/seedling.svg")); // seedling
        out.insert(QStringLiteral("\U0001F4E6"), QStringLiteral(":/pictograms/package.svg"));  // package
        out.insert(QStringLiteral("\U0001F3EA"), QStringLiteral(":/pictograms/shop.svg"));     // convenience store
        out.insert(QStringLiteral("\U0001F6A2"), QStringLiteral(":/pictograms/ship.svg"));     // ship
        out.insert(QStringLiteral("\u2713"), QStringLiteral(":/pictograms/check.svg"));        // check mark
        return out;
    }();
    return files;
}

bool isFlag(const QString &symbol)
{
    const QList<uint> points = symbol.toUcs4();
    // Looks at the range of the first code point only. That is enough for pixmap(), which asks
    // after the symbol was found in the table, where the flags are the only keys of two code
    // points.
    return points.size() == 2 && points.at(0) >= kRegionalA && points.at(0) < kRegionalA + 26;
}

// The text cut into symbols with a picture and the runs of text between them.
QStringList pieces(const QString &text)
{
    QStringList out;
    QString run;
    // Counted in code points, because an emoji beyond U+FFFF takes two QChars and would be cut in
    // half. The KE flag followed by " Kenya" gives two pieces, the flag and " Kenya"; blanks stay
    // in the runs, and the callers trim them.
    const QList<uint> points = text.toUcs4();
    const auto text1 = [](uint point) {
        const char32_t c = char32_t(point);
        return QString::fromUcs4(&c, 1);
    };
    for (qsizetype i = 0; i < points.size(); ++i) {
        const bool regional = points.at(i) >= kRegionalA && points.at(i) < kRegionalA + 26;
        const QString pair = regional && i + 1 < points.size() ? text1(points.at(i)) + text1(points.at(i + 1)) : QString();
        // A pair is tried before a single code point. When the pair has no picture, its first code
        // point is taken alone and, having none either, joins the run of text.
        const QString one = !pair.isEmpty() && has(pair) ? pair : text1(points.at(i));
        if (has(one)) {
            if (!run.isEmpty())
                out.append(run);
            run.clear();
            out.append(one);
            // The flag used up two code points, so the second one is skipped.
            if (one == pair)
                ++i;
            continue;
        }
        run += one;
    }
    if (!run.isEmpty())
        out.append(run);
    return out;
}

} // namespace

QString flagEmoji(const QString &isoCode)
{
    const QString code = isoCode.trimmed().toUpper();
    // Blanks around the code and its case do not matter, but anything other than two letters gives
    // an empty string, for which has() is false.
    if (code.size() != 2 || !code.at(0).isLetter() || !code.at(1).isLetter())
        return {};
    const char32_t pair[2] = {char32_t(kRegionalA + (code.at(0).unicode() - 'A')),
                              char32_t(kRegionalA + (code.at(1).unicode() - 'A'))};
    return QString::fromUcs4(pair, 2);
}

bool has(const QString &symbol)
{
    return pictureFiles().contains(symbol);
}

QPixmap pixmap(const QString &symbol, int height)
{
    const QString file = pictureFiles().value(symbol);
    if (file.isEmpty() || height <= 0)
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    // Whole-number arithmetic, multiplied first: a flag 20 px high is 30 wide, one 15 px high is
    // 22 wide.
    const QSize size(isFlag(symbol) ? height * 3 / 2 : height, height);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap holds device pixels while the painting below uses logical ones: at a ratio of 2 a
    // 30 by 20 flag gets 60 by 40 pixels. The ratio has to be set before the painter is opened.
    QPixmap out(size * ratio);
    out.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, so it is cleared before the SVG is drawn over it.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    if (isFlag(symbol)) {
        // A hairline round the flag keeps a white field apart from a white card.
        painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
        painter.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
    }
    return out;
}

QIcon icon(const QString &symbol, int height)
{
    return QIcon(pixmap(symbol, height));
}

QWidget *row(const QString &text, int pictureHeight, const QString &labelStyle, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setAccessibleName(text);
    auto *layout = Kit::row(holder, {0, 0, 0, 0});
    // The blank between a picture and its words is the row's spacing.
    layout->setSpacing(5);
    for (const QString &piece : pieces(text)) {
        // A run of blanks alone, as between two flags, would become an empty label with the row's
        // spacing on both sides.
        if (!has(piece) && piece.trimmed().isEmpty())
            continue;
        auto *label = new QLabel(holder);
        if (has(piece)) {
            label->setObjectName(QStringLiteral("pictogram"));
            label->setPixmap(pixmap(piece, pictureHeight));
            // A label that holds only a pixmap has no text to be read out, so the symbol itself is
            // its accessible name.
            label->setAccessibleName(piece);
            label->setStyleSheet(QStringLiteral("background: transparent;"));
        } else {
            label->setText(piece.trimmed());
            label->setStyleSheet(labelStyle);
        }
        layout->addWidget(label, 0, Qt::AlignVCenter);
    }
    return holder;
}

QString withoutPictures(const QString &text)
{
    QString out;
    for (const QString &piece : pieces(text)) {
        if (!has(piece))
            out += piece;
    }
    // The blank a picture leaves at either end goes here: "✓ Paid" is cut into "✓" and " Paid" and
    // gives "Paid".
    return out.trimmed();
}

} // namespace Pictograms
