/*
 * Shows a notice over the pages of a window and takes it away when its time ends, it is closed,
 * its condition is met or its owner page goes. The constructor collects the pages it may belong
 * to; showFor() lays it out, starts the timer and queues settleOwner(), which picks the owner.
 * From then on eventFilter() watches the application and gathers changes into one queued
 * refresh(), which tests the condition and lays out again. These ways out meet in dismiss(), which
 * gives back the room taken from a scroll view, emits dismissed() and deletes the notice later.
 */
#include "widgets/toast_widget.h"

#include "platform/clock.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/notice_space.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QTextLayout>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QApplication>

namespace {

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 12;
constexpr int kSpacing = 12;
constexpr int kCloseSize = 24;
// A title wraps onto a second line before it is cut.
constexpr int kTitleLines = 2;

constexpr const char *kModalOpenerProperty = "kvModalOpener";

// A page of its own: a page of a stacked widget, a modal, a marked page, or a screen
// standing directly in its window.
bool toastIsPage(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    return w->property(NoticeSpace::kPageProperty).toBool() || w->property(NoticeSpace::kModalLayerProperty).toBool()
           || (parent && (qobject_cast<const QStackedWidget *>(parent) || parent->isWindow()));
}

QString rgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

QRect placeNotice(const QSize &window, int height, const NoticePlacement &placement)
{
    const QMargins &m = placement.margins;
    int width = 0;
    int x = 0;
    // A fixed width is capped by the window and centred, without regard to the side margins. In a
    // window of 400 x 800 a width of 320, a height of 60 and a bottom margin of 16 give x 40 and y
    // 724.
    if (placement.fixedWidth) {
        width = std::min(*placement.fixedWidth, window.width());
        x = (window.width() - width) / 2;
    } else {
        width = std::max(0, window.width() - m.left() - m.right());
        x = m.left();
    }
    return QRect(x, window.height() - m.bottom() - height, width, height);
}

// The notice becomes a child of the window, not of `context`: it lies over the pages, and the
// static functions find it among the window's direct children. `context` must not be null, since
// its window is read first.
ToastWidget::ToastWidget(QWidget *context, const ToastStyle &style, const QString &title, const QString &message,
                         PlacementRule placement)
    : QFrame(context->window())
    , m_message(message)
    , m_title(title)
    , m_maxLines(std::max(1, style.maxMessageLines))
    , m_placement(placement)
    , m_window(context->window())
    , m_context(context)
{
    setAttribute(Qt::WA_StyledBackground);
    setProperty(NoticeSpace::kNoticeProperty, true);
    const QString border = style.border.isValid() ? QStringLiteral("1px solid ") + rgba(style.border)
                                                  : QStringLiteral("none");
    setStyleSheet(QStringLiteral("ToastWidget { background: %1; border: %2; border-radius: 12px; }"
                                 "QLabel { background: transparent; border: none; }")
                      .arg(style.background.name(), border));

    auto *row = Kit::row(this, {kPaddingH, kPaddingV, kPaddingH, kPaddingV}, kSpacing);
    if (style.showIcon) {
        auto *icon = new ToastIcon(style.glyph, style.glyphColour, style.circleColour, style.glyphSize,
                                   style.circleSize, this);
        icon->setObjectName(QStringLiteral("toastIcon"));
        row->addWidget(icon, 0, Qt::AlignTop);
    }

    auto *column = Kit::column(nullptr, 2);
    if (!title.isEmpty()) {
        auto *titleLabel = new QLabel(title, this);
        titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel = titleLabel;
        titleLabel->setObjectName(QStringLiteral("toastTitle"));
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(style.titleColour)));
        column->addWidget(titleLabel);
    }
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("toastMessage"));
    m_messageLabel->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(style.messageColour)));
    m_messageLabel->setTextFormat(Qt::PlainText);
    column->addWidget(m_messageLabel);
    row->addLayout(column, 1);

    if (style.closeButton) {
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("toastClose"));
        // The bundled cross, not a font's: every machine draws it.
        close->setIcon(AppIcon::icon(QStringLiteral("close"), 14, QColor(255, 255, 255, 190)));
        close->setIconSize(QSize(14, 14));
        close->setToolTip(QStringLiteral("Close"));
        close->setFixedSize(kCloseSize, kCloseSize);
        close->setAutoRaise(true);
        close->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 6px; }"
                                             "QToolButton:hover { background: rgba(255,255,255,0.12); }"));
        connect(close, &QToolButton::clicked, this, &ToastWidget::dismiss);
        row->addWidget(close, 0, Qt::AlignTop);
    }

    // The pages the notice may belong to, innermost first; past a modal, the pages of the
    // widget it was opened from.
    QWidget *w = context;
    // Each page is kept with the stack holding it, if any, for settleOwner(). For a modal opened
    // from a button on a page the list runs from the pages inside the modal to the modal, the
    // pages around the button and last the window. An opener in another window is not followed;
    // the walk then goes on to the modal's own parent.
    while (w && w != m_window) {
        if (toastIsPage(w))
            m_pages.append({w, qobject_cast<QStackedWidget *>(w->parentWidget())});
        if (w->property(NoticeSpace::kModalLayerProperty).toBool()) {
            if (auto *opener = qobject_cast<QWidget *>(w->property(kModalOpenerProperty).value<QObject *>());
                opener && opener->window() == m_window) {
                w = opener;
                continue;
            }
        }
        w = w->parentWidget();
    }
    m_pages.append({m_window, nullptr});

    m_window->installEventFilter(this);
    hide();
}

ToastWidget::~ToastWidget()
{
    // A notice destroyed without dismiss() still gives back the room it took from a view.
    yieldView(nullptr, 0);
}

// m_yielding and m_yield record which view is shortened and by how much, so that the same amount
// is given back later. Going from 40 to 60 on one view shortens it by 20 more; moving to another
// view first gives the old one its 40 back. A null area returns everything.
void ToastWidget::yieldView(QAbstractScrollArea *area, int px)
{
    if (area == m_yielding && px == m_yield)
        return;
    if (m_yielding != area) {
        NoticeSpace::shortenView(m_yielding, -m_yield);
        m_yield = 0;
    }
    m_yielding = area;
    NoticeSpace::shortenView(area, px - m_yield);
    m_yield = area ? px : 0;
}

// Breaks the text into at most maxLines lines and joins them with line breaks; the labels do no
// wrapping of their own.
QString ToastWidget::elideToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    width = std::max(width, 1);
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        QTextLayout layout(paragraph, font);
        // A word longer than the line (a link, a code) breaks inside it rather than running
        // past the notice's edge.
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With maxLines 2 the first line is kept as laid out, and the second takes all that is
            // left, later paragraphs included, joined by spaces. elidedText() cuts only what does
            // not fit. maxLines must be at least 1 for this test to be met.
            if (lines.size() == maxLines - 1) {
                // The last allowed line takes the rest of the text, cut with an ellipsis.
                QString rest = paragraph.mid(line.textStart());
                for (qsizetype q = p + 1; q < paragraphs.size(); ++q)
                    rest += QLatin1Char(' ') + paragraphs.at(q);
                const QString last = metrics.elidedText(rest, Qt::ElideRight, width);
                lines.append(last);
                layout.endLayout();
                return lines.join(QLatin1Char('\n'));
            }
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (paragraph.isEmpty() && lines.size() < maxLines)
            lines.append(QString());
    }
    return lines.join(QLatin1Char('\n'));
}

void ToastWidget::setAction(const QString &label, std::function<void()> onPressed)
{
    auto *action = new QPushButton(label, this);
    action->setObjectName(QStringLiteral("toastAction"));
    action->setCursor(Qt::PointingHandCursor);
    action->setFlat(true);
    action->setStyleSheet(QStringLiteral("QPushButton#toastAction { color: white; background: rgba(255,255,255,0.16);"
                                         " border: none; border-radius: 8px; padding: 6px 10px; font-size: 13px;"
                                         " font-weight: 800; letter-spacing: 0.4px; min-height: 0; }"
                                         "QPushButton#toastAction:hover { background: rgba(255,255,255,0.28); }"));
    connect(action, &QPushButton::clicked, this, [this, onPressed = std::move(onPressed)] {
        // The notice closes first: what the action opens is the person's next page.
        const std::function<void()> run = onPressed;
        // A slot on dismissed() may delete the notice and this closure with it; `run` is a copy on
        // the stack and is still there for the call.
        dismiss();
        if (run)
            run();
    });
    // The cast is unchecked and relies on the constructor building a horizontal row.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Before the close button when there is one.
    const int at = findChild<QToolButton *>(QStringLiteral("toastClose")) ? row->count() - 1 : row->count();
    row->insertWidget(at, action, 0, Qt::AlignVCenter);
}

void ToastWidget::relayout()
{
    if (!m_window)
        return;
    const NoticePlacement placement = m_placement(m_window->width());
    const int width = placeNotice(m_window->size(), 0, placement).width();
    // The text takes what the icon, buttons, padding and spacing leave of the width, as the
    // layout measures them with no text in it.
    m_messageLabel->clear();
    if (m_titleLabel)
        m_titleLabel->clear();
    layout()->invalidate();
    layout()->activate();
    // A notice 360 px wide whose layout needs 120 without text leaves 240 for the text.
    const int textWidth = std::max(1, width - layout()->minimumSize().width());
    // The label measures a line a pixel or two wider than the layout of its words does: the
    // text is laid out narrower until the label fits, so no line is cut at the edge.
    for (int narrower = 0; narrower <= 8; narrower += 2) {
        // There are up to five tries, 0 to 8 px narrower; the last one stays even if the label
        // still asks for more.
        m_messageLabel->setText(elideToLines(m_message, m_messageLabel->font(), textWidth - narrower, m_maxLines));
        if (m_messageLabel->sizeHint().width() <= textWidth)
            break;
    }
    if (m_titleLabel)
        m_titleLabel->setText(elideToLines(m_title, m_titleLabel->font(), textWidth - 2, kTitleLines));
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    const QRect preferred = placeNotice(m_window->size(), height, placement);
    const NoticeSpace::Place place = NoticeSpace::placeFor(m_window, preferred, m_yielding, m_yield);
    yieldView(place.yielding, place.yield);
    setGeometry(place.rect);
    raise();
}

void ToastWidget::showFor(std::chrono::milliseconds duration)
{
    relayout();
    show();
    raise();
    // Zero or less sets no timer: the notice stays until something else dismisses it.
    if (duration > std::chrono::milliseconds::zero()) {
        m_timer = TimerFactory::current().createTimer();
        m_timer->setSingleShot(true);
        connect(m_timer.get(), &Timer::timeout, this, &ToastWidget::dismiss);
        m_timer->start(duration);
    }
    qApp->installEventFilter(this);
    // The page is settled once the step that raised the notice is over.
    QMetaObject::invokeMethod(this, &ToastWidget::settleOwner, Qt::QueuedConnection);
}

void ToastWidget::settleOwner()
{
    if (m_dismissed)
        return;
    // The pages run from the innermost outwards, so the first match is the nearest to the context.
    // If page 1 of a stack raised the notice and page 2 is shown by now, page 2 becomes the owner.
    for (const PageSlot &slot : std::as_const(m_pages)) {
        if (slot.page && slot.page->isVisible()) {
            m_owner = slot.page;
            break;
        }
        // A step left (or closed) in the step that raised the notice: the notice stays with
        // the page that took its place.
        if (slot.stack && slot.stack->isVisible() && slot.stack->currentWidget()
            && slot.stack->currentWidget()->isVisible()) {
            m_owner = slot.stack->currentWidget();
            break;
        }
    }
    if (!m_owner)
        m_owner = m_window;
    // A notice owned by the window is not ended by a page that hides; windowPageChanged() ends it
    // instead.
    m_windowOwned = m_owner == m_window;
    if (!m_windowOwned)
        connect(m_owner, &QObject::destroyed, this, &ToastWidget::dismiss);
    scheduleRefresh();
}

void ToastWidget::dismiss()
{
    if (m_dismissed)
        return;
    // Set first, because giving back room and hiding send events that can come back to this
    // object.
    m_dismissed = true;
    if (m_timer)
        m_timer->stop();
    yieldView(nullptr, 0);
    if (m_window)
        m_window->removeEventFilter(this);
    qApp->removeEventFilter(this);
    hide();
    // Sent while the notice still exists; deletion waits for the event loop, because the call may
    // come from the notice's own button or timer.
    Q_EMIT dismissed();
    deleteLater();
}

void ToastWidget::setDismissWhen(std::function<bool()> met)
{
    m_dismissWhen = std::move(met);
    scheduleRefresh();
}

void ToastWidget::dismissWhen(QWidget *notice, std::function<bool()> met)
{
    if (auto *toast = qobject_cast<ToastWidget *>(notice))
        toast->setDismissWhen(std::move(met));
}

void ToastWidget::scheduleRefresh(bool relayoutToo)
{
    // A wish for a new layout is kept until refresh() runs, even if later calls only ask for the
    // condition. Many events in a row thus cost one refresh.
    m_relayoutQueued = m_relayoutQueued || relayoutToo;
    if (m_refreshQueued || m_dismissed)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, &ToastWidget::refresh, Qt::QueuedConnection);
}

void ToastWidget::refresh()
{
    // Cleared first, so that events raised by the work below can queue another refresh.
    m_refreshQueued = false;
    if (m_dismissed)
        return;
    if (m_dismissWhen && m_dismissWhen()) {
        dismiss();
        return;
    }
    if (m_relayoutQueued) {
        m_relayoutQueued = false;
        relayout();
    }
}

bool ToastWidget::raisedFrom(const QWidget *page) const
{
    // The page itself counts as well as anything inside it. Context and owner are both asked, as
    // settleOwner() may have chosen a page the context does not lie in.
    const auto within = [page](const QWidget *w) { return w && (w == page || page->isAncestorOf(w)); };
    return within(m_context.data()) || within(m_owner.data());
}

void ToastWidget::dismissAll(QWidget *window)
{
    if (!window)
        return;
    const QList<ToastWidget *> shown = window->findChildren<ToastWidget *>(Qt::FindDirectChildrenOnly);
    for (ToastWidget *notice : shown)
        notice->dismiss();
}

void ToastWidget::dismissFor(QWidget *page)
{
    if (!page)
        return;
    const QList<ToastWidget *> shown = page->window()->findChildren<ToastWidget *>(Qt::FindDirectChildrenOnly);
    for (ToastWidget *notice : shown) {
        if (notice->raisedFrom(page))
            notice->dismiss();
    }
}

void ToastWidget::windowPageChanged(QWidget *window)
{
    if (!window)
        return;
    const QList<ToastWidget *> shown = window->findChildren<ToastWidget *>(Qt::FindDirectChildrenOnly);
    for (ToastWidget *notice : shown) {
        // Notices owned by a page are left alone here: they go when that page hides.
        if (notice->m_windowOwned)
            notice->dismiss();
    }
}

void ToastWidget::markPage(QWidget *page)
{
    if (page)
        page->setProperty(NoticeSpace::kPageProperty, true);
}

void ToastWidget::markModalLayer(QWidget *layer, QWidget *card, QWidget *opener)
{
    if (layer) {
        layer->setProperty(NoticeSpace::kModalLayerProperty, true);
        if (opener) {
            layer->setProperty(kModalOpenerProperty, QVariant::fromValue<QObject *>(opener));
            // The property holds a bare pointer, so it is emptied when the opener goes; otherwise
            // the constructor's walk could follow a dead one. With the layer as context the
            // connection ends when the layer does.
            QObject::connect(opener, &QObject::destroyed, layer,
                             [layer] { layer->setProperty(kModalOpenerProperty, QVariant()); });
        }
    }
    if (card)
        card->setProperty(NoticeSpace::kModalCardProperty, true);
}

void ToastWidget::keepClear(QWidget *area)
{
    if (area)
        area->setProperty(NoticeSpace::kKeepClearProperty, true);
}

bool ToastWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dismissed)
        return QFrame::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // Anything redrawn may have met the condition (a box ticked in code, a load that ended).
    if (type == QEvent::UpdateRequest && watched == m_window && m_dismissWhen)
        scheduleRefresh(false);
    // A spontaneous Hide comes from the window system, as when the window is minimised; the page
    // has not been left then.
    if (watched == m_owner && type == QEvent::Hide && !event->spontaneous() && !m_windowOwned) {
        // The person left the page (another page or step took its place, or it closed).
        dismiss();
        return QFrame::eventFilter(watched, event);
    }
    // These may change the room, the stacking or the condition; key and button releases are here
    // because input can meet the condition. Frequent events such as painting and mouse moves are
    // passed over.
    switch (type) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::ZOrderChange:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::EnabledChange:
        break;
    default:
        return QFrame::eventFilter(watched, event);
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    // relayout() resizes and raises the notice and rewrites its labels; events from the notice and
    // its children are left out, or each layout would queue the next.
    if (!widget || widget == this || isAncestorOf(widget) || widget->window() != m_window)
        return QFrame::eventFilter(watched, event);
    if (widget == m_window && type == QEvent::Resize)
        relayout();
    else
        scheduleRefresh();
    return QFrame::eventFilter(watched, event);
}
