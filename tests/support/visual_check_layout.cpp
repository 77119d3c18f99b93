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

namespace VisualChecks {

QStringList needlessScrollBars(QWidget *root)
{
    QStringList out;
    // A page whose content ends inside its view, yet whose scroll bar shows: the page is
    // measured taller than what it lays out (a child that asks for more height than it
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

// The children of `w` that count towards its least width: the shown ones, and every page of
// a stack (a stack needs the width of its widest page, shown or not).
QList<QWidget *> visualWidthMembers(QWidget *w)
{
    QList<QWidget *> members;
    const bool stack = qobject_cast<QStackedLayout *>(w->layout()) != nullptr;
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && (!child->isHidden() || stack))
            members.append(child);
    return members;
}

// What holds `window` to its least width: down the widgets that need most of the width (at
// each level the child of the greatest least width, while it alone needs nearly all of its
// parent's), then the children of the last one, whose sum it is (a row that does not wrap).
QString visualWidthHolders(QWidget *window, int askedWidth)
{
    QStringList chain{QStringLiteral("%1 (%2)").arg(visualName(window)).arg(visualLeastWidth(window))};
    QWidget *holder = window;
    for (int depth = 0; depth < 40; ++depth) {
        QWidget *widest = nullptr;
        int widestWidth = 0;
        for (QWidget *child : visualWidthMembers(holder)) {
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
    QList<QPair<int, QString>> needs;
    for (QWidget *child : visualWidthMembers(holder))
        if (const int least = visualLeastWidth(child); least > 0)
            needs.append({least, visualPath(child)});
    std::sort(needs.begin(), needs.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList named;
    for (const auto &need : needs.mid(0, 8))
        named.append(QStringLiteral("%1 (%2)").arg(need.second).arg(need.first));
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

} // namespace VisualChecks
