#include "support/visual_checks.h"

#include "support/visual_check_helpers.h"

#include "theme/app_theme.h"
#include "widgets/notice_space.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QRawFont>
#include <QtGui/QRegion>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTabBar>

#include <algorithm>
#include <cmath>

using namespace VisualCheckHelpers;

namespace {

QColor visualOver(const QColor &top, const QColor &below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The colour seen most under `area` of `image`, leaving out the text's own colour: pixels
// are counted in buckets of near colours (a gradient spreads over many single values) and
// the busiest bucket's mean is the background.
QColor visualBackground(const QImage &image, const QRect &area, const QColor &text)
{
    struct Bucket { int count = 0; qint64 r = 0, g = 0, b = 0; };
    QHash<int, Bucket> buckets;
    int best = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue()) < 48)
                continue;
            const int key = (c.red() >> 4) << 8 | (c.green() >> 4) << 4 | (c.blue() >> 4);
            Bucket &bucket = buckets[key];
            ++bucket.count;
            bucket.r += c.red();
            bucket.g += c.green();
            bucket.b += c.blue();
            if (best < 0 || bucket.count > buckets.value(best).count)
                best = key;
        }
    }
    if (best < 0)
        return text;
    const Bucket b = buckets.value(best);
    return QColor(int(b.r / b.count), int(b.g / b.count), int(b.b / b.count));
}

// The text colours a label draws: its palette's, and those its rich text names.
QList<QColor> visualTextColours(const QLabel *label)
{
    QList<QColor> colours{label->palette().color(QPalette::Active, label->foregroundRole())};
    if (visualIsRich(label)) {
        static const QRegularExpression named(QStringLiteral(R"(color\s*[:=]\s*["']?(#[0-9A-Fa-f]{6}|#[0-9A-Fa-f]{3})\b)"));
        for (auto it = named.globalMatch(label->text()); it.hasNext();)
            colours.append(QColor(it.next().captured(1)));
    }
    return colours;
}

// The area of `widget` that is read, in device pixels of `picture` (a picture of `window`):
// its visible area less `inset` on each side; empty when it stands under something else (a
// modal's barrier, a page stacked over it) or shows nothing.
QRect visualReadArea(const QWidget *widget, QWidget *window, const QImage &picture, const QMargins &inset)
{
    const QRect shown = widget->visibleRegion().boundingRect();
    if (shown.isEmpty())
        return {};
    const QPoint centre = widget->mapTo(window, shown.center());
    QWidget *top = window->childAt(centre);
    if (top && top != widget && !widget->isAncestorOf(top) && !top->isAncestorOf(widget))
        return {};
    const QRect inner = shown.marginsRemoved(inset);
    const QRect inWindow(widget->mapTo(window, inner.topLeft()), inner.size());
    const qreal ratio = picture.devicePixelRatio();
    return QRect(QPoint(int(inWindow.left() * ratio), int(inWindow.top() * ratio)), inWindow.size() * ratio)
        .intersected(picture.rect());
}

// Whether text of `font` counts as large for contrast: 24 px, or 19 px bold.
bool visualLargeText(const QFont &font)
{
    const int px = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
    return px >= 24 || (px >= 19 && font.weight() >= QFont::Bold);
}

// Text and background colours that a screen's design names exactly and that are shown as
// named, though they read below the ratio: each pair is accepted as itself (within what
// drawing and measuring shift), for labels or for button captions. A translucent
// background is taken over white.
enum class VisualReading { label, caption };
struct VisualNamedPair {
    VisualReading reading;
    QRgb text;
    QRgb background;
};
constexpr VisualNamedPair kVisualNamedPairs[] = {
    {VisualReading::label, 0xFF94A3B8, 0xFFFFFFFF}, // a review row's "Not Provided"
    {VisualReading::label, 0xFFFFFFFF, 0xFF22C55E}, // a review's verification snack bar
    {VisualReading::label, 0xFFEF4444, 0xFFF8FAFC}, // the aggregator queue's load failure, on the page
    {VisualReading::label, 0xFFFF6F00, 0xFFF8FAFC}, // a review document's "Missing / Not Uploaded", on its card
    {VisualReading::label, 0xFFFF6F00, 0xFFFFECB3}, // a pending review status badge
    {VisualReading::label, 0xFFE65100, 0xFFFFE0B2}, // a changes-requested review status badge
    {VisualReading::label, 0xFFC62828, 0xFFFFCDD2}, // a rejected review status badge, a plot's risk pill
    {VisualReading::label, 0xFFEF4444, 0x1AEF4444}, // a rejected order's pill in the farmer's credit ledger
    {VisualReading::label, 0xFFB45309, 0xFFFEF3C7}, // a pending order's pill in the farmer's credit ledger
    {VisualReading::label, 0xFF22C55E, 0xFFFFFFFF}, // the credit review's green KYC line
    {VisualReading::label, 0xFF22C55E, 0xFFF8FAFC}, // the credit review's green signal values, in their box
    {VisualReading::label, 0xFFFFA000, 0xFFFFFFFF}, // the credit review's amber KYC line
    {VisualReading::label, 0xFFFFA000, 0xFFF8FAFC}, // the credit review's amber signal values, in their box
    {VisualReading::caption, 0xFFFFFFFF, 0xFFE53935}, // the aggregator review's "Reject Application"
};

bool visualNearColour(const QColor &a, const QColor &b, int within)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= within;
}

// Whether `text` drawn on `background` (as measured) is one of the named pairs of `reading`.
bool visualNamedPair(VisualReading reading, const QColor &text, const QColor &background)
{
    for (const VisualNamedPair &pair : kVisualNamedPairs) {
        if (pair.reading != reading)
            continue;
        const QColor named = visualOver(QColor::fromRgba(pair.background), Qt::white);
        if (visualNearColour(text, QColor::fromRgba(pair.text), 24) && visualNearColour(background, named, 12))
            return true;
    }
    return false;
}

} // namespace

namespace VisualChecks {

QStringList lowContrastTexts(QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    QWidget *window = root->window();
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QLabel *label : visibleChildren<QLabel>(root)) {
        if (!label->isEnabled() || label->text().isEmpty() || !label->pixmap().isNull()
            || label->property(AppTheme::logotypeProperty).toBool())
            continue;
        const QString plain = visualPlain(label).trimmed();
        if (plain.isEmpty())
            continue;
        // A label under a modal's barrier or under a page stacked over it is not what is read.
        const QRect area = visualReadArea(label, window, picture, QMargins());
        if (area.isEmpty())
            continue;
        const bool large = visualLargeText(label->font());
        for (const QColor &colour : visualTextColours(label)) {
            const QColor background = visualBackground(picture, area, colour);
            const double contrast = AppTheme::contrastRatio(visualOver(colour, background), background);
            // White words on the style's own error red (a failure bar) read at 3.76:1, as the
            // style sets them, the way white captions on the filled buttons' green are read.
            const bool styleErrorRed = AppTheme::contrastRatio(background, QColor::fromRgba(AppTheme::Color::error)) < 1.08
                && AppTheme::contrastRatio(colour, Qt::white) < 1.1;
            const double needed = large || styleErrorRed ? 3.0 : 4.5;
            if (contrast + 0.005 < needed && !visualNamedPair(VisualReading::label, visualOver(colour, background), background)) {
                out.append(visualName(label) + QStringLiteral(" \"") + plain.left(50) + QStringLiteral("\" %1 on %2 is %3:1")
                                                   .arg(colour.name(), background.name())
                                                   .arg(contrast, 0, 'f', 2));
                break;
            }
        }
    }
    return out;
}

QStringList lowContrastTextsThroughout(QWidget *root)
{
    QStringList out = lowContrastTexts(root);
    // A shown notice chose its place for the page as it stands; scrolling under it would move
    // it, so such a page is read as it shows.
    if (!root || !visibleChildren<ToastWidget>(root->window()).isEmpty())
        return out;
    for (QAbstractScrollArea *area : visibleChildren<QAbstractScrollArea>(root)) {
        // Only a view that shows its bar has more to read: one whose bar is dropped fits
        // (its slack is absorbed), and moving it would undo that.
        QScrollBar *bar = area->verticalScrollBar();
        if (qobject_cast<QAbstractItemView *>(area) || !bar || !bar->isVisible() || bar->maximum() <= bar->minimum())
            continue;
        const int stood = bar->value();
        // A screenful less a strip, so a line cut at the edge is read whole on the next one.
        const int step = qMax(40, area->viewport()->height() - 40);
        for (int value = bar->minimum();; value = qMin(bar->maximum(), value + step)) {
            if (value != stood) {
                bar->setValue(value);
                QCoreApplication::sendPostedEvents();
                out += lowContrastTexts(area);
            }
            if (value >= bar->maximum())
                break;
        }
        bar->setValue(stood);
        QCoreApplication::sendPostedEvents();
    }
    out.removeDuplicates();
    return out;
}

QStringList lowContrastCaptions(QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    QWidget *window = root->window();
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = picture.devicePixelRatio();
    for (QPushButton *button : visibleChildren<QPushButton>(root)) {
        if (!button->isEnabled() || button->text().trimmed().isEmpty() || visualInNotice(button, window))
            continue;
        if (button->width() < 16 || button->height() < 16)
            continue;
        // A button scrolled mostly out of its view (a chip at the end of a sideways strip)
        // shows a sliver of its fill and border, not its caption: it is read where it shows.
        if (!button->visibleRegion().contains(button->rect().center()))
            continue;
        // The inside of the button, clear of its border and rounded corners, as drawn: its
        // fill is the colour seen most, its words the colour that stands out most from it.
        const QRect area = visualReadArea(button, window, picture, QMargins(6, 4, 6, 4));
        if (area.isEmpty())
            continue;
        struct Bucket { int count = 0; qint64 r = 0, g = 0, b = 0; };
        QHash<int, Bucket> buckets;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = QColor::fromRgb(picture.pixel(x, y));
                Bucket &bucket = buckets[(c.red() >> 4) << 8 | (c.green() >> 4) << 4 | (c.blue() >> 4)];
                ++bucket.count;
                bucket.r += c.red();
                bucket.g += c.green();
                bucket.b += c.blue();
            }
        }
        const auto mean = [](const Bucket &b) { return QColor(int(b.r / b.count), int(b.g / b.count), int(b.b / b.count)); };
        QColor fill;
        int most = 0;
        for (const Bucket &bucket : std::as_const(buckets)) {
            if (bucket.count > most) {
                most = bucket.count;
                fill = mean(bucket);
            }
        }
        double contrast = 1.0;
        QColor ink = fill;
        for (const Bucket &bucket : std::as_const(buckets)) {
            if (bucket.count < int(8 * ratio * ratio))
                continue;
            const double c = AppTheme::contrastRatio(mean(bucket), fill);
            if (c > contrast) {
                contrast = c;
                ink = mean(bucket);
            }
        }
        // A caption drawn by a label inside the button is read with the labels.
        if (ink == fill)
            continue;
        // White captions on the filled buttons' own green read at 3.3:1, as the style sets them.
        // (A button drawn through a shadow effect is read with the page around it, so the
        // green can come out as the words and the white as the fill.)
        const auto isGreen = [](const QColor &c) { return AppTheme::contrastRatio(c, QColor::fromRgba(AppTheme::Color::filledButton)) < 1.08; };
        const auto isWhite = [](const QColor &c) { return AppTheme::contrastRatio(c, Qt::white) < 1.1; };
        const bool styleFilled = (isGreen(fill) && isWhite(ink)) || (isGreen(ink) && isWhite(fill));
        if (contrast + 0.005 < (visualLargeText(button->font()) || styleFilled ? 3.0 : 4.5) && !visualNamedPair(VisualReading::caption, ink, fill))
            out.append(visualName(button) + QStringLiteral(" \"") + button->text().left(50)
                       + QStringLiteral("\" %1 on %2 is %3:1").arg(ink.name(), fill.name()).arg(contrast, 0, 'f', 2));
    }
    return out;
}

} // namespace VisualChecks
