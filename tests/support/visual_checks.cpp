#include "support/visual_checks.h"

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

namespace {

QString visualName(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return name;
}

// A widget's name, with the nearest named parent when it has none of its own.
QString visualPath(const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return visualName(w) + QStringLiteral(" in ") + p->objectName();
    }
    return visualName(w);
}

template <typename T>
QList<T *> visibleChildren(QWidget *root)
{
    QList<T *> out;
    if (!root)
        return out;
    if (auto *self = qobject_cast<T *>(root); self && root->isVisible())
        out.append(self);
    for (T *w : root->findChildren<T *>())
        if (w->isVisible() && w->width() > 0 && w->height() > 0)
            out.append(w);
    return out;
}

bool visualIsRich(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

QString visualPlain(const QLabel *label)
{
    if (!visualIsRich(label))
        return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

QString visualCaption(const QAbstractButton *button)
{
    QString text = button->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The label's text box: its contents less margin and indent.
int visualTextWidth(const QLabel *label)
{
    int width = label->contentsRect().width() - 2 * label->margin();
    if (label->indent() > 0)
        width -= label->indent();
    return width;
}

void visualCheckLabel(QLabel *label, QStringList &out)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const QString plain = visualPlain(label);
    if (plain.trimmed().isEmpty())
        return;
    const QString name = visualName(label) + QStringLiteral(" \"") + plain.left(60) + QLatin1Char('"');
    if (plain.trimmed().endsWith(QChar(0x2026)))
        out.append(name + QStringLiteral(" is cut with an ellipsis"));
    const int available = visualTextWidth(label);
    if (label->wordWrap()) {
        if (label->heightForWidth(label->width()) > label->height() + 1)
            out.append(name + QStringLiteral(" needs %1 px but has %2 px")
                                  .arg(label->heightForWidth(label->width()))
                                  .arg(label->height()));
    } else {
        int needed = 0;
        if (visualIsRich(label)) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            doc.setHtml(label->text());
            needed = int(std::ceil(doc.idealWidth()));
        } else {
            const QFontMetrics metrics(label->font());
            for (const QString &line : plain.split(QLatin1Char('\n')))
                needed = std::max(needed, metrics.horizontalAdvance(line));
        }
        if (needed > available + 1)
            out.append(name + QStringLiteral(" needs %1 px wide but has %2 px").arg(needed).arg(available));
        const int lines = int(plain.count(QLatin1Char('\n'))) + 1;
        const int height = QFontMetrics(label->font()).height() * lines;
        if (!visualIsRich(label) && height > label->contentsRect().height() + 2)
            out.append(name + QStringLiteral(" needs %1 px high but has %2 px").arg(height).arg(label->contentsRect().height()));
    }
    // Sticking out of a parent at the side is cut by that parent.
    const QRect own(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    for (QWidget *parent = label->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
        const QRect box(parent->mapTo(parent->window(), QPoint(0, 0)), parent->size());
        if (own.left() < box.left() - 1 || own.right() > box.right() + 1) {
            out.append(name + QStringLiteral(" sticks out of ") + visualName(parent));
            break;
        }
    }
}

QRawFont &visualBundledFont()
{
    static QRawFont font = [] {
        AppTheme::fontFamily(); // registers the resources
        QFile file(AppTheme::bundledFontFiles().value(0));
        QRawFont raw;
        if (file.open(QIODevice::ReadOnly))
            raw.loadFromData(file.readAll(), 14, QFont::PreferDefaultHinting);
        return raw;
    }();
    return font;
}

void visualCheckGlyphs(const QWidget *owner, const QString &text, QStringList &out)
{
    QRawFont &font = visualBundledFont();
    if (!font.isValid()) {
        out.append(QStringLiteral("the bundled font could not be loaded"));
        return;
    }
    const QList<uint> points = text.toUcs4();
    for (uint point : points) {
        // U+FFFC stands for a picture inside a rich text (the app's own drawing, not a glyph).
        if (point < 0x20 || point == 0x2028 || point == 0x2029 || point == 0xFFFC || QChar::isSpace(char32_t(point)))
            continue;
        if (!font.supportsCharacter(point)) {
            out.append(visualName(owner) + QStringLiteral(": U+%1 in \"%2\"")
                                               .arg(point, 4, 16, QLatin1Char('0'))
                                               .arg(text.left(60)));
        }
    }
}

// The first raw piece of `text`, or an empty text when it reads as words.
QString visualRawPiece(const QString &text)
{
    // A snake-case key, not part of an address, a file name or a path.
    static const QRegularExpression key(
        QStringLiteral(R"((?<![\w@./\\:-])[a-z][a-z0-9]*(?:_[a-z0-9]+)+(?![\w@/\\]|\.[A-Za-z0-9]))"));
    static const QRegularExpression isoTime(QStringLiteral(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2})"));
    static const QRegularExpression className(QStringLiteral(R"(\b[A-Z][a-z]+(?:[A-Z][a-z]+)+\s*\([A-Z_]+\))"));
    for (const QRegularExpression *pattern : {&isoTime, &key, &className}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (match.hasMatch())
            return match.captured(0);
    }
    return {};
}

void visualCheckRaw(const QWidget *owner, const QString &text, QStringList &out)
{
    // Codes the person types or reads as they are (a file's column keys) are marked so.
    for (const QWidget *w = owner; w; w = w->parentWidget()) {
        if (w->property(AppTheme::verbatimProperty).toBool())
            return;
    }
    const QString piece = visualRawPiece(text);
    if (!piece.isEmpty())
        out.append(visualName(owner) + QStringLiteral(" shows \"") + piece + QStringLiteral("\" in \"")
                   + text.left(80) + QLatin1Char('"'));
}

// The first amount of `text` written as a currency code and four or more digits in a row;
// an empty text when every amount is grouped or compact.
QString visualUngroupedAmount(const QString &text)
{
    // The codes a facility operates in and those of the export trade; the code may stand
    // after a sign, the digits after a sign (a compact loss) and the locale's blanks.
    static const QRegularExpression amount(QStringLiteral(
        "(?<![A-Za-z0-9])(?:KES|UGX|TZS|RWF|ETB|USD|EUR|GBP)[ \\x{00A0}\\x{202F}]*[-\\x{2212}]?"
        "\\d{4,}+(?:\\.\\d++)?+(?![\\dKkMm])"));
    const QRegularExpressionMatch match = amount.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

void visualCheckAmounts(const QWidget *owner, const QString &text, QStringList &out)
{
    // Amounts shown as the backend sent them, on purpose, are marked verbatim too.
    for (const QWidget *w = owner; w; w = w->parentWidget()) {
        if (w->property(AppTheme::verbatimProperty).toBool())
            return;
    }
    const QString piece = visualUngroupedAmount(text);
    if (!piece.isEmpty())
        out.append(visualName(owner) + QStringLiteral(" writes \"") + piece + QStringLiteral("\" without grouping in \"")
                   + text.left(80) + QLatin1Char('"'));
}

// Calls `check(owner, text)` for every text a person reads on the shown widgets under `root`:
// labels, button captions, tab texts, group box titles and the items of combo boxes.
template <typename Check>
void visitShownTexts(QWidget *root, Check check)
{
    for (QLabel *label : visibleChildren<QLabel>(root))
        check(label, visualPlain(label));
    for (QAbstractButton *button : visibleChildren<QAbstractButton>(root))
        check(button, visualCaption(button));
    for (QTabBar *bar : visibleChildren<QTabBar>(root))
        for (int i = 0; i < bar->count(); ++i)
            check(bar, bar->tabText(i));
    for (QGroupBox *box : visibleChildren<QGroupBox>(root))
        check(box, box->title());
    for (QComboBox *combo : visibleChildren<QComboBox>(root))
        for (int i = 0; i < combo->count(); ++i)
            check(combo, combo->itemText(i));
}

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

// The part of `widget` that is read, in device pixels of `picture` (a picture of `window`):
// its visible part less `inset` on each side; empty when it stands under something else (a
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

// The layer of `window` a person reads and acts on: the modal shown on top, else the window.
QWidget *visualFrontLayer(QWidget *window)
{
    QWidget *front = NoticeSpace::topModalLayer(window);
    return front ? front : window;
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

// Whether `w` is part of a floating notice of `window`.
bool visualInNotice(const QWidget *w, const QWidget *window)
{
    for (; w && w != window; w = w->parentWidget()) {
        if (qobject_cast<const ToastWidget *>(w))
            return true;
    }
    return false;
}

} // namespace

namespace VisualChecks {

QStringList clippedTexts(QWidget *root)
{
    QStringList out;
    for (QLabel *label : visibleChildren<QLabel>(root))
        visualCheckLabel(label, out);
    for (QAbstractButton *button : visibleChildren<QAbstractButton>(root)) {
        if (button->text().isEmpty())
            continue;
        if (button->width() + 1 < button->sizeHint().width())
            out.append(visualName(button) + QStringLiteral(" \"") + visualCaption(button)
                       + QStringLiteral("\" needs %1 px but has %2 px").arg(button->sizeHint().width()).arg(button->width()));
    }
    return out;
}

QStringList mnemonicCaptions(QWidget *root)
{
    QStringList out;
    for (QAbstractButton *button : visibleChildren<QAbstractButton>(root)) {
        QString text = button->text();
        text.remove(QStringLiteral("&&"));
        if (text.contains(QLatin1Char('&')))
            out.append(visualName(button) + QStringLiteral(" \"") + button->text() + QLatin1Char('"'));
    }
    return out;
}

QStringList oversizedButtons(QWidget *root)
{
    QStringList out;
    for (QPushButton *button : visibleChildren<QPushButton>(root)) {
        const QString text = button->text();
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            continue;
        // One line of text in the theme's height; a few pixels of border or margin pass.
        if (button->height() > AppTheme::Metric::buttonMinHeight + 8)
            out.append(visualName(button) + QStringLiteral(" \"") + text + QStringLiteral("\" ")
                       + QString::number(button->height()) + QStringLiteral(" px high"));
    }
    return out;
}

QStringList internalErrorTexts(QWidget *root)
{
    static const char *const markers[] = {"Bad state", "StateError", ", code: ", ", details: ",
                                          "permission denied", "violates", "XX000", "42501", "PGRST", "Stack trace",
                                          "(message: "};
    // An exception's type or prefix ("PostgrestException", "Exception: …"); the word alone is
    // the trade's as well ("Exception submitted for cooperative finance approval.").
    static const QRegularExpression exceptionType(QStringLiteral(R"([A-Za-z]Exception\b|\bException\s*[:(])"));
    QStringList texts;
    QList<QWidget *> owners;
    for (QLabel *label : visibleChildren<QLabel>(root)) {
        texts.append(label->text());
        owners.append(label);
    }
    for (QAbstractButton *button : visibleChildren<QAbstractButton>(root)) {
        texts.append(button->text());
        owners.append(button);
    }
    QStringList out;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        bool internal = exceptionType.match(texts.at(i)).hasMatch();
        for (const char *marker : markers)
            internal = internal || texts.at(i).contains(QLatin1String(marker));
        if (internal)
            out.append(visualName(owners.at(i)) + QStringLiteral(" \"") + texts.at(i) + QLatin1Char('"'));
    }
    return out;
}

QStringList combosWithoutChevron(QWidget *root)
{
    QStringList out;
    for (QComboBox *combo : visibleChildren<QComboBox>(root)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.subControls = QStyle::SC_All;
        QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        if (!arrow.isValid() || arrow.width() < 4)
            arrow = QRect(combo->width() - 40, 0, 40, combo->height());
        arrow = arrow.intersected(combo->rect());
        const QImage image = combo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal ratio = image.devicePixelRatio();
        const QRect area(QPoint(int(arrow.left() * ratio), int(arrow.top() * ratio)), arrow.size() * ratio);
        // The fill is the colour at the area's left edge, half way down; ink is what differs.
        const QColor fill = image.pixelColor(area.left(), area.center().y());
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 90)
                    ++ink;
            }
        }
        if (ink < 6)
            out.append(visualName(combo) + QStringLiteral(" shows no drop-down arrow"));
    }
    return out;
}

QStringList noticesCovering(QWidget *window, const QList<QWidget *> &keepClear)
{
    QStringList out;
    if (!window)
        return out;
    for (ToastWidget *notice : window->findChildren<ToastWidget *>()) {
        if (!notice->isVisible())
            continue;
        const QRect box(notice->mapTo(window, QPoint(0, 0)), notice->size());
        for (QWidget *target : keepClear) {
            if (!target || !target->isVisible())
                continue;
            const QRect other(target->mapTo(window, QPoint(0, 0)), target->size());
            if (box.intersects(other))
                out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers ") + visualName(target));
        }
    }
    return out;
}

QStringList noticesOverActions(QWidget *window)
{
    QStringList out;
    if (!window)
        return out;
    QWidget *front = visualFrontLayer(window);
    const auto acted = [](const QWidget *w) {
        return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
               || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
               || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
               || qobject_cast<const QTabBar *>(w);
    };
    for (ToastWidget *notice : window->findChildren<ToastWidget *>()) {
        if (!notice->isVisible())
            continue;
        const QRect box = NoticeSpace::visibleRect(notice, window);
        for (QWidget *target : front->findChildren<QWidget *>()) {
            if (!target->isVisible() || !acted(target) || visualInNotice(target, window))
                continue;
            if (box.intersects(NoticeSpace::visibleRect(target, window)))
                out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers ") + visualName(target));
        }
    }
    return out;
}

QStringList noticesOverReading(QWidget *window)
{
    QStringList out;
    if (!window)
        return out;
    QWidget *front = visualFrontLayer(window);
    for (ToastWidget *notice : window->findChildren<ToastWidget *>()) {
        if (!notice->isVisible())
            continue;
        const QRect box = NoticeSpace::visibleRect(notice, window);
        for (QLabel *label : front->findChildren<QLabel *>()) {
            if (!label->isVisible() || visualInNotice(label, window))
                continue;
            if (box.intersects(NoticeSpace::readRect(label, window)))
                out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers ") + visualName(label)
                           + QStringLiteral(" \"") + visualPlain(label).left(60) + QLatin1Char('"'));
        }
        // Chips and pills that paint their own words are read like labels.
        for (QWidget *painted : front->findChildren<QWidget *>()) {
            if (!painted->isVisible() || !painted->property(NoticeSpace::kReadProperty).toBool()
                || visualInNotice(painted, window))
                continue;
            if (box.intersects(NoticeSpace::visibleRect(painted, window)))
                out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers ") + visualName(painted)
                           + QStringLiteral(" \"") + painted->accessibleName().left(60) + QLatin1Char('"'));
        }
        for (QAbstractItemView *view : front->findChildren<QAbstractItemView *>()) {
            if (!view->isVisible() || visualInNotice(view, window) || !view->model())
                continue;
            const QRect viewport = NoticeSpace::visibleRect(view->viewport(), window);
            const int rows = view->model()->rowCount(view->rootIndex());
            for (int row = 0; row < rows; ++row) {
                const QRect item = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
                if (item.top() > view->viewport()->height())
                    break;
                const QRect shown = QRect(view->viewport()->mapTo(window, item.topLeft()), item.size()) & viewport;
                if (shown.intersects(box)) {
                    out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers row %1 of ").arg(row)
                               + visualPath(view));
                    break;
                }
            }
        }
    }
    return out;
}

QStringList misplacedNotices(QWidget *window)
{
    QStringList out;
    if (!window)
        return out;
    QWidget *modal = NoticeSpace::topModalLayer(window);
    for (ToastWidget *notice : window->findChildren<ToastWidget *>()) {
        if (!notice->isVisible())
            continue;
        const QString name = QStringLiteral("\"") + notice->fullMessage() + QLatin1Char('"');
        // Siblings are drawn in the order of their parent's children: one before the modal
        // lies under its scrim.
        if (modal && !modal->isAncestorOf(notice) && notice->parentWidget() == modal->parentWidget()) {
            const QObjectList &order = modal->parentWidget()->children();
            if (order.indexOf(notice) < order.indexOf(modal))
                out.append(name + QStringLiteral(" is drawn under the scrim of ") + visualName(modal));
        }
        if (QWidget *page = notice->ownerPage(); page && !page->isVisible())
            out.append(name + QStringLiteral(" stays after its page ") + visualName(page) + QStringLiteral(" went"));
    }
    return out;
}

bool isStrayDialog(const QWidget *widget)
{
    if (!widget || !widget->isWindow() || qobject_cast<const QFileDialog *>(widget))
        return false;
    const Qt::WindowType type = widget->windowType();
    return qobject_cast<const QDialog *>(widget) || type == Qt::Dialog || type == Qt::Sheet;
}

QString strayDialogFault(const QWidget *widget)
{
    return QStringLiteral("the window ") + visualName(widget) + QStringLiteral(" (")
           + QString::fromLatin1(widget->metaObject()->className())
           + QStringLiteral(") is a dialog of its own, not the shared modal over its page");
}

QStringList strayDialogs()
{
    QStringList out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && isStrayDialog(top))
            out.append(strayDialogFault(top));
    }
    return out;
}

QStringList modalFaults(QWidget *window)
{
    QStringList out;
    if (!window)
        return out;
    // Every dialog stands in the shared modal over its window; only the platform's file
    // picker is a window of its own.
    out += strayDialogs();
    for (ResponsiveModal *modal : window->findChildren<ResponsiveModal *>()) {
        if (!modal->isVisible())
            continue;
        QFrame *card = modal->card();
        const QString name = visualName(modal->body());
        // The main action is shown whole: a button that stands outside the scrolling body (an
        // action row or the body's own footer) is never cut at the card's edge; without one,
        // the body's lowest button (its main action at the end) is not scrolled away either.
        const auto scrolled = [card](const QWidget *w) {
            for (const QWidget *p = w->parentWidget(); p && p != card; p = p->parentWidget()) {
                if (auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
                    return true;
            }
            return false;
        };
        QList<QPushButton *> standing;
        QPushButton *lowest = nullptr;
        int lowestBottom = -1;
        for (QPushButton *button : card->findChildren<QPushButton *>()) {
            if (!button->isVisible())
                continue;
            if (!scrolled(button)) {
                standing.append(button);
                continue;
            }
            const int bottom = button->mapTo(card, QPoint(0, button->height())).y();
            if (bottom > lowestBottom) {
                lowestBottom = bottom;
                lowest = button;
            }
        }
        const QList<QPushButton *> judged = !standing.isEmpty() ? standing
                                            : lowest            ? QList<QPushButton *>{lowest}
                                                                : QList<QPushButton *>{};
        for (QPushButton *button : judged) {
            if (NoticeSpace::visibleRect(button, window).size() != button->size())
                out.append(name + QStringLiteral(": its button ") + visualName(button) + QStringLiteral(" \"") + button->text()
                           + QStringLiteral("\" is not shown whole (scrolled away or cut at the card's edge)"));
        }
        // As tall as its content up to the cap: a card below its cap whose body still
        // scrolls was held too short.
        const int windowHeight = window->height();
        const double share = modal->form() == ResponsiveModal::Form::dialog ? modal->options().desktopMaxHeight
                                                                               : modal->options().sheetMaxHeight;
        int cap = int(windowHeight * share);
        if (modal->form() == ResponsiveModal::Form::dialog && modal->options().desktopMaxHeightPx > 0)
            cap = std::min(cap, modal->options().desktopMaxHeightPx);
        const bool capped = card->height() >= cap - 2;
        if (!capped && !modal->options().sheetExtent) {
            for (QAbstractScrollArea *area : card->findChildren<QAbstractScrollArea *>()) {
                if (!area->isVisible() || qobject_cast<QAbstractItemView *>(area) || qobject_cast<QTextEdit *>(area)
                    || qobject_cast<QPlainTextEdit *>(area))
                    continue;
                const int range = area->verticalScrollBar()->maximum();
                if (range > 0 && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                    out.append(name + QStringLiteral(": %1 px tall below its cap of %2 px while ")
                                          .arg(card->height())
                                          .arg(cap)
                               + visualName(area) + QStringLiteral(" scrolls %1 px").arg(range));
            }
        }
    }
    return out;
}

QStringList glyphsOutsideBundledFonts(QWidget *root)
{
    QStringList out;
    for (QLabel *label : visibleChildren<QLabel>(root))
        visualCheckGlyphs(label, visualPlain(label), out);
    for (QAbstractButton *button : visibleChildren<QAbstractButton>(root))
        visualCheckGlyphs(button, visualCaption(button), out);
    for (QLineEdit *edit : visibleChildren<QLineEdit>(root)) {
        if (edit->echoMode() == QLineEdit::Normal)
            visualCheckGlyphs(edit, edit->text(), out);
        visualCheckGlyphs(edit, edit->placeholderText(), out);
    }
    for (QComboBox *combo : visibleChildren<QComboBox>(root)) {
        for (int i = 0; i < combo->count(); ++i)
            visualCheckGlyphs(combo, combo->itemText(i), out);
        visualCheckGlyphs(combo, combo->placeholderText(), out);
    }
    out.removeDuplicates();
    return out;
}

QStringList clippedHints(QWidget *root)
{
    QStringList out;
    for (QLineEdit *edit : visibleChildren<QLineEdit>(root)) {
        if (!edit->text().isEmpty() || edit->placeholderText().isEmpty())
            continue;
        // The room inside the frame and its padding, less the text margins and the icons the
        // field shows at either side (its action buttons).
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        option.features = QStyleOptionFrame::None;
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
        for (QToolButton *icon : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            if (!icon->isVisibleTo(edit))
                continue;
            if (icon->geometry().center().x() < edit->width() / 2)
                room.setLeft(std::max(room.left(), icon->geometry().right() + 1));
            else
                room.setRight(std::min(room.right(), icon->geometry().left() - 1));
        }
        const int needed = QFontMetrics(edit->font()).horizontalAdvance(edit->placeholderText());
        if (needed > room.width())
            out.append(visualPath(edit) + QStringLiteral(" cuts its hint \"%1\": %2 px in %3 px")
                                              .arg(edit->placeholderText())
                                              .arg(needed)
                                              .arg(room.width()));
    }
    return out;
}

QStringList hintsNotInHintColour(QWidget *root)
{
    QStringList out;
    const QColor hint = AppTheme::color(AppTheme::Color::hintText);
    for (QLineEdit *edit : visibleChildren<QLineEdit>(root)) {
        if (edit->placeholderText().isEmpty())
            continue;
        const QColor drawn = edit->palette().color(QPalette::Active, QPalette::PlaceholderText);
        if (drawn.rgb() != hint.rgb())
            out.append(visualName(edit) + QStringLiteral(" hint drawn in ") + drawn.name(QColor::HexArgb));
    }
    return out;
}

QList<QPair<QString, int>> fieldHeights(QWidget *root)
{
    QList<QPair<QString, int>> out;
    for (QWidget *w : visibleChildren<QWidget>(root)) {
        bool insideBox = false;
        for (QWidget *p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget())
            insideBox = insideBox || p->property("kvFieldBox").toBool();
        if (insideBox)
            continue;
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || w->property("kvFieldBox").toBool())
            out.append({visualName(w), w->height()});
    }
    return out;
}

QStringList rawTexts(QWidget *root)
{
    QStringList out;
    visitShownTexts(root, [&out](const QWidget *owner, const QString &text) { visualCheckRaw(owner, text, out); });
    out.removeDuplicates();
    return out;
}

QStringList ungroupedAmounts(QWidget *root)
{
    QStringList out;
    visitShownTexts(root, [&out](const QWidget *owner, const QString &text) { visualCheckAmounts(owner, text, out); });
    for (QAbstractItemView *view : visibleChildren<QAbstractItemView>(root)) {
        const QAbstractItemModel *model = view->model();
        if (!model)
            continue;
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
                visualCheckAmounts(view, model->index(row, column, view->rootIndex()).data(Qt::DisplayRole).toString(), out);
    }
    out.removeDuplicates();
    return out;
}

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

namespace {

// Blank below the last thing a container holds that makes it a stretched column rather
// than a card with padding.
constexpr int kVisualStretchedBlank = 48;

// The lowest point of what `widget` shows, in its own coordinates: its own bottom, unless
// what it holds ends well above that (a column with a stretch under its last card), where
// it is the bottom of what it holds.
int visualShownBottom(const QWidget *widget)
{
    int lowest = -1;
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisibleTo(widget) || child->height() <= 0)
            continue;
        lowest = qMax(lowest, child->y() + visualShownBottom(child));
    }
    if (lowest < 0)
        return widget->height();
    return widget->height() - lowest > kVisualStretchedBlank ? lowest : widget->height();
}

} // namespace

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

QStringList needlessScrollBars(QWidget *root)
{
    QStringList out;
    // A page whose content ends inside its view, yet whose scroll bar shows: the page is
    // measured taller than what it lays out (a part that asks for more height than it
    // takes), and the bar scrolls over blank space.
    for (QScrollArea *area : visibleChildren<QScrollArea>(root)) {
        QScrollBar *bar = area->verticalScrollBar();
        QWidget *content = area->widget();
        if (!bar || !bar->isVisible() || !content || bar->maximum() <= 24)
            continue;
        const int shown = visualShownBottom(content);
        if (shown <= area->viewport()->height())
            out.append(visualPath(area) + QStringLiteral(" shows a vertical scroll bar for %1 px of blank: its content ends at %2 px "
                                                         "of a %3 px view")
                                              .arg(bar->maximum())
                                              .arg(shown)
                                              .arg(area->viewport()->height()));
    }
    for (QAbstractScrollArea *area : visibleChildren<QAbstractScrollArea>(root)) {
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            if (!bar || !bar->isVisible())
                continue;
            int range = bar->maximum() - bar->minimum();
            // A plain-text view scrolls its text by lines, not by pixels.
            if (auto *plain = qobject_cast<QPlainTextEdit *>(area); plain && bar->orientation() == Qt::Vertical)
                range *= plain->fontMetrics().lineSpacing();
            // A bar that scrolls only the strip a shown notice took from the view is wanted:
            // what the notice stands over scrolls instead of lying under it.
            const int noticeStrip = bar->orientation() == Qt::Vertical ? NoticeSpace::viewMargins(area).bottom() : 0;
            if (range <= 24 && range > noticeStrip)
                out.append(visualPath(area) + (bar->orientation() == Qt::Vertical ? QStringLiteral(" shows a vertical")
                                                                                   : QStringLiteral(" shows a horizontal"))
                           + QStringLiteral(" scroll bar for %1 px").arg(range));
        }
    }
    return out;
}

QStringList tabsUnderScrollButtons(QWidget *root)
{
    QStringList out;
    for (QTabBar *bar : visibleChildren<QTabBar>(root)) {
        QRegion buttons;
        // The bar's own arrows (Qt names them); a tab's close or badge widget lies inside
        // its tab on purpose.
        for (QAbstractButton *button : bar->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
            if (button->isVisible()
                && (button->objectName() == QLatin1String("ScrollLeftButton")
                    || button->objectName() == QLatin1String("ScrollRightButton")))
                buttons += button->geometry();
        for (int i = 0; i < bar->count(); ++i) {
            // Partly hidden: under the arrows and yet partly in view beside them.
            const QRect tab = bar->tabRect(i);
            if (bar->isTabVisible(i) && buttons.intersects(tab) && !(QRegion(tab & bar->rect()) - buttons).isEmpty())
                out.append(visualPath(bar) + QStringLiteral(" hides part of the tab \"%1\" under its scroll buttons")
                                                 .arg(bar->tabText(i)));
        }
    }
    return out;
}

namespace {

// The least width a widget takes in a layout: its minimum width when one is set, else its
// least size hint where it may shrink and its size hint where it may not.
int visualLeastWidth(const QWidget *w)
{
    if (w->minimumWidth() > 0)
        return w->minimumWidth();
    const QSizePolicy::Policy policy = w->sizePolicy().horizontalPolicy();
    if (policy == QSizePolicy::Ignored)
        return 0;
    const int hint = (policy & QSizePolicy::ShrinkFlag) ? w->minimumSizeHint().width() : w->sizeHint().width();
    return std::max(0, hint);
}

// The children of `w` that take part in its least width: the shown ones, and every page of
// a stack (a stack needs the width of its widest page, shown or not).
QList<QWidget *> visualWidthParts(QWidget *w)
{
    QList<QWidget *> parts;
    const bool stack = qobject_cast<QStackedLayout *>(w->layout()) != nullptr;
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && (!child->isHidden() || stack))
            parts.append(child);
    return parts;
}

// What holds `window` to its least width: down the widgets that need most of the width (at
// each level the part of the greatest least width, while it alone needs nearly all of its
// parent's), then the parts of the last one, whose sum it is (a row that does not wrap).
QString visualWidthHolders(QWidget *window, int askedWidth)
{
    QStringList chain{QStringLiteral("%1 (%2)").arg(visualName(window)).arg(visualLeastWidth(window))};
    QWidget *holder = window;
    for (int depth = 0; depth < 40; ++depth) {
        QWidget *widest = nullptr;
        int widestWidth = 0;
        for (QWidget *child : visualWidthParts(holder)) {
            if (const int least = visualLeastWidth(child); least > widestWidth) {
                widest = child;
                widestWidth = least;
            }
        }
        if (!widest || widestWidth <= askedWidth - 64 || widestWidth < visualLeastWidth(holder) - 64)
            break;
        holder = widest;
        chain.append(QStringLiteral("%1 (%2)").arg(visualPath(holder)).arg(widestWidth));
    }
    QList<QPair<int, QString>> parts;
    for (QWidget *child : visualWidthParts(holder))
        if (const int least = visualLeastWidth(child); least > 0)
            parts.append({least, visualPath(child)});
    std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList named;
    for (const auto &part : parts.mid(0, 8))
        named.append(QStringLiteral("%1 (%2)").arg(part.second).arg(part.first));
    return chain.join(QStringLiteral(" > "))
           + (named.isEmpty() ? QString() : QStringLiteral(", whose parts need ") + named.join(QStringLiteral(", ")));
}

const char *const kAskedWidth = "kvAskedWidth";
const char *const kPushedOutBy = "kvPushedOutBy";

// Remembers on each window the width it was given, and what pushed it wider when a layout
// did (see recordAskedWidths).
class AskedWidthRecorder : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::Resize)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !w->isWindow() || !w->testAttribute(Qt::WA_Resized))
            return false;
        // Polish comes before a window's first layout pass: its width is still the one
        // asked. After that a resize is the one asked unless the layout pushed it out.
        if (type == QEvent::Polish || w->width() > w->minimumWidth()) {
            w->setProperty(kAskedWidth, w->width());
            w->setProperty(kPushedOutBy, QVariant());
        } else if (const int asked = w->property(kAskedWidth).toInt();
                   asked > 0 && w->width() > asked && !w->property(kPushedOutBy).isValid()) {
            // The page may let go of the width later, but the window stays as wide: what
            // held it first is named as it was then.
            w->setProperty(kPushedOutBy, visualWidthHolders(w, asked));
        }
        return false;
    }
};

} // namespace

QStringList windowWiderThanAsked(QWidget *window, int askedWidth)
{
    QStringList out;
    if (!window || askedWidth <= 0)
        return out;
    for (int pass = 0; pass < 6; ++pass)
        QCoreApplication::sendPostedEvents();
    window = window->window();
    if (window->width() <= askedWidth)
        return out;
    QString holders;
    if (visualLeastWidth(window) > askedWidth)
        holders = QStringLiteral("its least width is held by ") + visualWidthHolders(window, askedWidth);
    else if (const QString pushed = window->property(kPushedOutBy).toString(); !pushed.isEmpty())
        holders = QStringLiteral("its page let go of the width later; it was pushed out by ") + pushed;
    else
        holders = QStringLiteral("its least width is now %1 px").arg(visualLeastWidth(window));
    out.append(QStringLiteral("the window was given %1 px and stands %2 px wide; %3")
                   .arg(askedWidth)
                   .arg(window->width())
                   .arg(holders));
    return out;
}

void recordAskedWidths()
{
    static AskedWidthRecorder *recorder = nullptr;
    if (recorder || !QCoreApplication::instance())
        return;
    recorder = new AskedWidthRecorder(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(recorder);
}

int askedWidth(const QWidget *window)
{
    return window ? window->window()->property(kAskedWidth).toInt() : 0;
}

QStringList squaredCorners(QWidget *root)
{
    static const QRegularExpression radius(QStringLiteral("(?:^|[;{\\s])border-radius\\s*:\\s*(\\d+(?:\\.\\d+)?)px"));
    QStringList out;
    for (QWidget *widget : visibleChildren<QWidget>(root)) {
        const QString sheet = widget->styleSheet();
        if (!sheet.contains(QLatin1String("border-radius")))
            continue;
        // The first rule of the widget's own sheet, when it is the widget's own (no selector,
        // its class or its object name, no pseudo-state or descendant).
        QString body = sheet;
        const int open = sheet.indexOf(QLatin1Char('{'));
        if (open >= 0) {
            const QString selector = sheet.left(open).trimmed();
            const int close = sheet.indexOf(QLatin1Char('}'), open);
            body = sheet.mid(open + 1, close < 0 ? -1 : close - open - 1);
            if (selector.contains(QLatin1Char(':')) || selector.contains(QLatin1Char(' '))
                || selector.contains(QLatin1Char(',')) || selector.contains(QLatin1Char('>')))
                continue;
            const QString type = selector.section(QLatin1Char('#'), 0, 0);
            const QString id = selector.section(QLatin1Char('#'), 1);
            if (!type.isEmpty() && !widget->inherits(type.toLatin1().constData()))
                continue;
            if (!id.isEmpty() && id != widget->objectName())
                continue;
        }
        if (body.contains(QLatin1String("margin")))
            continue; // the border box is not the widget's rectangle
        const QRegularExpressionMatch m = radius.match(body);
        if (!m.hasMatch())
            continue;
        const double r = m.captured(1).toDouble();
        if (r <= 0 || (2 * r <= widget->height() && 2 * r <= widget->width()))
            continue;
        out.append(visualPath(widget) + QStringLiteral(" rounds its corners by %1 px but is only %2 x %3 px: drawn square")
                                            .arg(r)
                                            .arg(widget->width())
                                            .arg(widget->height()));
    }
    return out;
}

QStringList pageFaults(QWidget *root)
{
    // Pending shows and layout passes run first (each can post the next), so the page is
    // measured as it will be drawn, not between two passes on a busy machine.
    for (int pass = 0; pass < 6; ++pass)
        QCoreApplication::sendPostedEvents();
    QStringList out = clippedTexts(root);
    out += mnemonicCaptions(root);
    out += combosWithoutChevron(root);
    out += glyphsOutsideBundledFonts(root);
    out += hintsNotInHintColour(root);
    return out;
}

QStringList settledPageFaults(QWidget *root, int deadlineMs)
{
    QStringList faults = pageFaults(root);
    if (!faults.isEmpty() && QTest::qWaitFor([&] { return (faults = pageFaults(root)).isEmpty(); }, deadlineMs))
        return {};
    return faults;
}

QStringList readingFaults(QWidget *root)
{
    QCoreApplication::sendPostedEvents();
    // An item view lays its items out on a timer of its own: the page is read as it will be
    // drawn, with its views laid out and their scroll ranges set.
    for (QAbstractItemView *view : visibleChildren<QAbstractItemView>(root))
        view->doItemsLayout();
    QCoreApplication::sendPostedEvents();
    return rawTexts(root) + internalErrorTexts(root) + glyphsOutsideBundledFonts(root) + ungroupedAmounts(root)
           + lowContrastTextsThroughout(root) + needlessScrollBars(root) + tabsUnderScrollButtons(root)
           + squaredCorners(root);
}

} // namespace VisualChecks
