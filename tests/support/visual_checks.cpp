#include "support/visual_checks.h"

#include "theme/app_theme.h"
#include "widgets/notice_space.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QRawFont>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>

#include <cmath>

namespace {

QString visualName(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return name;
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
        if (point < 0x20 || point == 0x2028 || point == 0x2029 || QChar::isSpace(char32_t(point)))
            continue;
        if (!font.supportsCharacter(point)) {
            out.append(visualName(owner) + QStringLiteral(": U+%1 in \"%2\"")
                                               .arg(point, 4, 16, QLatin1Char('0'))
                                               .arg(text.left(60)));
        }
    }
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

QStringList internalErrorTexts(QWidget *root)
{
    static const char *const markers[] = {"Exception", "Bad state", "StateError", ", code: ", ", details: ",
                                          "permission denied", "violates", "XX000", "42501", "PGRST", "Stack trace",
                                          "(message: "};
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
        for (const char *marker : markers) {
            if (texts.at(i).contains(QLatin1String(marker))) {
                out.append(visualName(owners.at(i)) + QStringLiteral(" \"") + texts.at(i) + QLatin1Char('"'));
                break;
            }
        }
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
    QWidget *front = NoticeSpace::topModalLayer(window);
    if (!front)
        front = window;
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
            if (!target->isVisible() || !acted(target) || notice->isAncestorOf(target))
                continue;
            bool inNotice = false;
            for (QWidget *p = target->parentWidget(); p && p != window; p = p->parentWidget())
                inNotice = inNotice || qobject_cast<ToastWidget *>(p);
            if (inNotice)
                continue;
            if (box.intersects(NoticeSpace::visibleRect(target, window)))
                out.append(QStringLiteral("\"") + notice->fullMessage() + QStringLiteral("\" covers ") + visualName(target));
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

} // namespace VisualChecks
