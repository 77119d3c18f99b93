/*
 * Walks the widgets shown under a page or window and writes down what is drawn wrong, one readable
 * line per finding, so an empty list means the check found nothing. Helpers in the unnamed
 * namespace judge a single text or label and append to the caller's list; the public functions
 * gather widgets and feed them in. Most checks read geometry as it stands, so layout has to be
 * settled before they run. pageFaults and readingFaults deliver pending events first and then join
 * several checks, and settledPageFaults repeats pageFaults until it comes back empty or time runs
 * out. The bundled font is loaded once and shared by the glyph checks.
 */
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

// Appends up to one line per kind of fault, so a single label can be named several times. Text is
// measured against the label's present size, which means an unfinished layout gives false
// findings.
void visualCheckLabel(QLabel *label, QStringList &out)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const QString plain = visualPlain(label);
    // A text that comes down to blanks has nothing that could be cut.
    if (plain.trimmed().isEmpty())
        return;
    const QString name = visualName(label) + QStringLiteral(" \"") + plain.left(60) + QLatin1Char('"');
    if (plain.trimmed().endsWith(QChar(0x2026)))
        out.append(name + QStringLiteral(" is cut with an ellipsis"));
    const int available = visualTextWidth(label);
    if (label->wordWrap()) {
        // A wrapped label trades width for height, so its height at the present width is what
        // counts. One pixel of slack absorbs rounding: with 40 px of height, a need of 41 px
        // passes and 42 px is reported.
        if (label->heightForWidth(label->width()) > label->height() + 1)
            out.append(name + QStringLiteral(" needs %1 px but has %2 px")
                                  .arg(label->heightForWidth(label->width()))
                                  .arg(label->height()));
    } else {
        // Without wrapping, the widest line decides. Rich text goes through a QTextDocument,
        // because its markup can change fonts and sizes that the label's own metrics know nothing
        // of; plain text is measured line by line.
        int needed = 0;
        if (visualIsRich(label)) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            // The document's default margin would be added to idealWidth and report labels that
            // fit.
            doc.setDocumentMargin(0);
            doc.setHtml(label->text());
            // Rounded up, so that a fraction of a pixel is not lost from the need.
            needed = int(std::ceil(doc.idealWidth()));
        } else {
            const QFontMetrics metrics(label->font());
            for (const QString &line : plain.split(QLatin1Char('\n')))
                needed = std::max(needed, metrics.horizontalAdvance(line));
        }
        if (needed > available + 1)
            out.append(name + QStringLiteral(" needs %1 px wide but has %2 px").arg(needed).arg(available));
        const int lines = int(plain.count(QLatin1Char('\n'))) + 1;
        // One font height for each line. Two lines of 17 px need 34 px: a contents rectangle of 32
        // px still passes through the 2 px of slack, 31 px does not. Rich text is left out of this
        // test, since its lines need not share one height.
        const int height = QFontMetrics(label->font()).height() * lines;
        if (!visualIsRich(label) && height > label->contentsRect().height() + 2)
            out.append(name + QStringLiteral(" needs %1 px high but has %2 px").arg(height).arg(label->contentsRect().height()));
    }
    // Sticking out of a parent at the side is cut by that parent.
    const QRect own(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    // Both rectangles are in window coordinates, so they compare directly at any nesting depth.
    // The walk ends below the window and stops at the first parent that cuts the label, which
    // keeps it to one line. Top and bottom are not compared, as content longer than its view is
    // normal on a scrolling page.
    for (QWidget *parent = label->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
        const QRect box(parent->mapTo(parent->window(), QPoint(0, 0)), parent->size());
        if (own.left() < box.left() - 1 || own.right() > box.right() + 1) {
            out.append(name + QStringLiteral(" sticks out of ") + visualName(parent));
            break;
        }
    }
}

// The font is built on the first call and kept for the rest of the process, a failed load
// included. In that case the returned font is invalid, and callers have to test isValid() before
// they ask it for characters.
QRawFont &visualBundledFont()
{
    static QRawFont font = [] {
        AppTheme::fontFamily(); // registers the resources
        // value(0) gives an empty name for an empty list, where at(0) would be out of range. The
        // file then does not open and the font stays invalid.
        QFile file(AppTheme::bundledFontFiles().value(0));
        QRawFont raw;
        // The size of 14 has no bearing on the result, because the font is asked only which
        // characters it has, not how large they are.
        if (file.open(QIODevice::ReadOnly))
            raw.loadFromData(file.readAll(), 14, QFont::PreferDefaultHinting);
        return raw;
    }();
    return font;
}

// Asks the raw font itself, since ordinary text drawing would quietly take a missing character
// from another font. A character that occurs twice in a text gives two equal lines;
// glyphsOutsideBundledFonts removes the duplicates.
void visualCheckGlyphs(const QWidget *owner, const QString &text, QStringList &out)
{
    QRawFont &font = visualBundledFont();
    if (!font.isValid()) {
        out.append(QStringLiteral("the bundled font could not be loaded"));
        return;
    }
    // UCS-4 turns a surrogate pair into one code point, so characters above U+FFFF are looked up
    // whole rather than as two halves.
    const QList<uint> points = text.toUcs4();
    for (uint point : points) {
        // U+FFFC stands for a picture inside a rich text (the app's own drawing, not a glyph).
        if (point < 0x20 || point == 0x2028 || point == 0x2029 || point == 0xFFFC || QChar::isSpace(char32_t(point)))
            continue;
        if (!font.supportsCharacter(point)) {
            // The code point is written in hexadecimal, padded to at least four digits: 0x41
            // becomes U+0041.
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
    // The T and the clock time are both required, so a plain date with dashes passes.
    static const QRegularExpression isoTime(QStringLiteral(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2})"));
    // Needs a name of at least two capitalised parts and a code in capitals in brackets:
    // "SyncError (DENIED)" matches, "Payment (USD)" does not, as its name has one part.
    static const QRegularExpression className(QStringLiteral(R"(\b[A-Z][a-z]+(?:[A-Z][a-z]+)+\s*\([A-Z_]+\))"));
    // The order of this list, not the place in the text, decides which piece is named when several
    // patterns match. With the key pattern, "due_date" is returned whole, while "report_final.pdf"
    // passes because a dot and a letter follow.
    for (const QRegularExpression *pattern : {&isoTime, &key, &className}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (match.hasMatch())
            return match.captured(0);
    }
    return {};
}

// The verbatim mark is looked for on the owner and on its ancestors, so marking a container
// exempts everything inside it. At most one line is added per text.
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
    // "USD 12500" matches, and "USD 12,500" does not, as fewer than four digits stand together.
    // The possessive quantifiers matter for compact amounts: in "USD 1250.5K" the K rules the
    // match out, and the pattern may not give back ".5" and settle for "USD 1250".
    const QRegularExpressionMatch match = amount.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

// Follows the same rule as visualCheckRaw: a verbatim mark on the owner or an ancestor ends the
// check. Only the first ungrouped amount of a text is named, so a second one in the same text
// stays unmentioned.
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
    // Tabs are not widgets, so the bar stands in as the owner of each tab's text.
    for (QTabBar *bar : visibleChildren<QTabBar>(root))
        for (int i = 0; i < bar->count(); ++i)
            check(bar, bar->tabText(i));
    for (QGroupBox *box : visibleChildren<QGroupBox>(root))
        check(box, box->title());
    // Goes through all the items and not just the current one, because the others are read as soon
    // as the list is opened.
    for (QComboBox *combo : visibleChildren<QComboBox>(root))
        for (int i = 0; i < combo->count(); ++i)
            check(combo, combo->itemText(i));
}

// The layer of `window` a person reads and acts on: the modal shown on top, else the window.
QWidget *visualFrontLayer(QWidget *window)
{
    // With a modal on top, the notice checks search only its descendants, so a notice over the
    // page behind it is not counted against that page's widgets.
    QWidget *front = NoticeSpace::topModalLayer(window);
    return front ? front : window;
}

} // namespace

namespace VisualChecks {

// Labels get the full set of tests from visualCheckLabel. Buttons are compared by width alone,
// against the size hint that their style works out for caption, icon and padding.
QStringList clippedTexts(QWidget *root)
{
    QStringList out;
    for (QLabel *label : visibleChildren<QLabel>(root))
        visualCheckLabel(label, out);
    for (QAbstractButton *button : visibleChildren<QAbstractButton>(root)) {
        // A button without text has no caption to cut, however small it is.
        if (button->text().isEmpty())
            continue;
        // One pixel of slack: with a hint of 90 px, a width of 89 px passes and 88 px is reported.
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
        // Qt draws "&&" as one plain ampersand and takes a single "&" as a shortcut mark. With the
        // pairs removed, an ampersand that is left is such a mark: "Save && close" passes, "Save &
        // close" is reported.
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
        // A caption with a line break is meant to be taller than one line, so the height limit
        // does not apply to it.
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
    // These are matched as plain substrings with their case respected, so a marker counts in the
    // middle of a sentence too. A new entry should therefore be one that ordinary wording on a
    // page does not contain.
    static const char *const markers[] = {"Bad state", "StateError", ", code: ", ", details: ",
                                          "permission denied", "violates", "XX000", "42501", "PGRST", "Stack trace",
                                          "(message: "};
    // An exception's type or prefix ("PostgrestException", "Exception: …"); the word alone is
    // the trade's as well ("Exception submitted for cooperative finance approval.").
    static const QRegularExpression exceptionType(QStringLiteral(R"([A-Za-z]Exception\b|\bException\s*[:(])"));
    // texts and owners run in parallel: the owner of a text is found by its index, so each append
    // to one list needs its partner in the other.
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

// Judges the drawn picture instead of the style's settings: the combo box is rendered to an image
// and the pixels in its arrow area that stand out from the fill are counted.
QStringList combosWithoutChevron(QWidget *root)
{
    QStringList out;
    for (QComboBox *combo : visibleChildren<QComboBox>(root)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.subControls = QStyle::SC_All;
        QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        // Where the style gives no usable arrow rectangle, the last 40 px at the right are
        // searched. For a combo box 200 px wide that is x 160 to 199.
        if (!arrow.isValid() || arrow.width() < 4)
            arrow = QRect(combo->width() - 40, 0, 40, combo->height());
        // Keeps the area within the widget, as the picture holds no pixels beyond it.
        arrow = arrow.intersected(combo->rect());
        const QImage image = combo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // On a scaled screen the picture has more pixels than the widget has units. At a ratio of
        // 2, an arrow area at x 160 and 40 wide is read from x 320 and 80 wide.
        const qreal ratio = image.devicePixelRatio();
        const QRect area(QPoint(int(arrow.left() * ratio), int(arrow.top() * ratio)), arrow.size() * ratio);
        // The fill is the colour at the area's left edge, half way down; ink is what differs.
        const QColor fill = image.pixelColor(area.left(), area.center().y());
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The differences of the three channels are added up. Against a white fill, a grey
                // of 225 gives 3 x 30 = 90 and does not count, while 224 gives 93 and does. This
                // keeps faint shading from passing as an arrow.
                if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 90)
                    ++ink;
            }
        }
        if (ink < 6)
            out.append(visualName(combo) + QStringLiteral(" shows no drop-down arrow"));
    }
    return out;
}

// Compares the full rectangles of the notices with those of the given widgets. Null and hidden
// entries are skipped; the others must lie inside `window`, because mapTo needs an ancestor as its
// target.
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
    // The kinds of widget that take clicks or typing. A custom control that derives from none of
    // them is not seen by this check.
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
            // The buttons that belong to a notice are skipped, or a notice would be reported for
            // covering its own.
            if (!target->isVisible() || !acted(target) || visualInNotice(target, window))
                continue;
            if (box.intersects(NoticeSpace::visibleRect(target, window)))
                out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers ") + visualName(target));
        }
    }
    return out;
}

// For each shown notice there are three passes over the front layer: labels, widgets that paint
// their own words, and rows of item views. The words have to come from a different place in each.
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
            // Such a widget has no text to query, so its accessible name stands for the words in
            // the report.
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
                // visualRect answers in viewport coordinates, which is why the mapping to the
                // window starts from the viewport and not from the view. The rectangle of column 0
                // stands for the row.
                const QRect item = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
                // Rows run downwards, so the first one below the viewport ends the scan and a long
                // model is not walked to its end. Rows scrolled off the top stay in the loop and
                // drop out when they are clipped to the viewport.
                if (item.top() > view->viewport()->height())
                    break;
                const QRect shown = QRect(view->viewport()->mapTo(window, item.topLeft()), item.size()) & viewport;
                if (shown.intersects(box)) {
                    out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers row %1 of ").arg(row)
                               + visualPath(view));
                    // One covered row is enough to name the view, so each notice gives at most one
                    // line per view. The row number counts from 0.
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
            // The order says something only between siblings, hence the test on the parents above.
            // With the notice at index 0 and the modal at index 1, the modal is painted later and
            // covers the notice.
            const QObjectList &order = modal->parentWidget()->children();
            if (order.indexOf(notice) < order.indexOf(modal))
                out.append(name + QStringLiteral(" is drawn under the scrim of ") + visualName(modal));
        }
        // A notice without an owner page belongs to no page and cannot outlast one.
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
    // Plain widgets that were given a dialog or sheet window type count as well as QDialog
    // classes. windowType() leaves out the extra window flags, so a direct comparison is enough.
    return qobject_cast<const QDialog *>(widget) || type == Qt::Dialog || type == Qt::Sheet;
}

// Reads the class name from the widget, so it must not be null. strayDialogs calls it only after
// isStrayDialog has said yes, which rules null out.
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
        // Dialogs that exist but are hidden do not count.
        if (top->isVisible() && isStrayDialog(top))
            out.append(strayDialogFault(top));
    }
    return out;
}

// The part on stray dialogs covers the whole application, not just `window`, so checking two
// windows names the same stray dialog twice. The rest looks at the shown modals inside `window`.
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
                // A button scrolls when one of its ancestors is the viewport of a scroll area. The
                // climb ends at the card, so a scroll area around the modal itself has no say.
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
            // Measured in card coordinates, so a button scrolled out below the card still gets a
            // larger value than those in view and can be picked as the lowest.
            const int bottom = button->mapTo(card, QPoint(0, button->height())).y();
            if (bottom > lowestBottom) {
                lowestBottom = bottom;
                lowest = button;
            }
        }
        // If any button stands outside the scrolling part, those buttons are judged and the
        // scrolled ones are left alone. Otherwise the lowest scrolled one is judged, and a modal
        // without buttons gives an empty list.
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
        // In a window 800 px high, a share of 0.75 gives a cap of 600 px. A dialog with a pixel
        // limit of 560 is then capped at 560, and a card of 558 px or more counts as having
        // reached it. A limit of 0 sets none.
        int cap = int(windowHeight * share);
        if (modal->form() == ResponsiveModal::Form::dialog && modal->options().desktopMaxHeightPx > 0)
            cap = std::min(cap, modal->options().desktopMaxHeightPx);
        const bool capped = card->height() >= cap - 2;
        if (!capped && !modal->options().sheetExtent) {
            for (QAbstractScrollArea *area : card->findChildren<QAbstractScrollArea *>()) {
                // Lists and text editors scroll their own content however tall the card is, so
                // their range does not show that the card was held too short.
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
        // In the other echo modes the field does not plainly show what was typed, so its text is
        // not checked. The hint is drawn as it is in each mode.
        if (edit->echoMode() == QLineEdit::Normal)
            visualCheckGlyphs(edit, edit->text(), out);
        visualCheckGlyphs(edit, edit->placeholderText(), out);
    }
    for (QComboBox *combo : visibleChildren<QComboBox>(root)) {
        for (int i = 0; i < combo->count(); ++i)
            visualCheckGlyphs(combo, combo->itemText(i), out);
        visualCheckGlyphs(combo, combo->placeholderText(), out);
    }
    // One missing character used across a page, or a font that failed to load, would otherwise
    // repeat the same line many times.
    out.removeDuplicates();
    return out;
}

QStringList clippedHints(QWidget *root)
{
    QStringList out;
    for (QLineEdit *edit : visibleChildren<QLineEdit>(root)) {
        // The hint is drawn only while the field is empty.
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
        // The style is asked for the contents rectangle, so its frame and padding are already
        // taken off; the text margins are the field's own and come off separately.
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
        for (QToolButton *icon : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
            if (!icon->isVisibleTo(edit))
                continue;
            // The half in which an icon's centre lies decides which side it narrows. In a field
            // 200 px wide, an icon from x 170 to 189 moves the right edge of the room to 169.
            // Because max and min keep the tighter edge, several icons can come in any order.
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
        // rgb() leaves out the alpha, so a hint in the right colour but with another opacity
        // passes. The report does print the alpha.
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
        // The climb includes `root` itself. A field inside a marked box is left out because the
        // box is listed with its own height, which is the one seen on the page; listing both would
        // mix inner and outer heights.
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
        // Goes through the model instead of the screen, so rows scrolled out of view are read too.
        // It covers the rows directly under the view's root index, not their children.
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
                visualCheckAmounts(view, model->index(row, column, view->rootIndex()).data(Qt::DisplayRole).toString(), out);
    }
    out.removeDuplicates();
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

// Gives a page time to finish what posted events alone do not drive, such as timers and
// animations, since qWaitFor runs the event loop between tries. A page with no faults returns at
// once without waiting.
QStringList settledPageFaults(QWidget *root, int deadlineMs)
{
    QStringList faults = pageFaults(root);
    // Each try overwrites `faults`, so after the deadline the list describes the last state of the
    // page and not the first.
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
    // Laying out the views can post further events, and these have to arrive before the scroll
    // ranges are read by needlessScrollBars.
    QCoreApplication::sendPostedEvents();
    // The glyph check is part of pageFaults as well, so a caller that joins both results sees
    // those lines twice.
    return rawTexts(root) + internalErrorTexts(root) + glyphsOutsideBundledFonts(root) + ungroupedAmounts(root)
           + lowContrastTextsThroughout(root) + needlessScrollBars(root) + tabsUnderScrollButtons(root)
           + squaredCorners(root);
}

} // namespace VisualChecks
