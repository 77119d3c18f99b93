#include "widgets/toast_widget.h"

#include "platform/clock.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QTextLayout>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace {

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 12;
constexpr int kSpacing = 12;
constexpr int kCloseSize = 24;
constexpr int kClearGap = 8;
constexpr const char *kKeepClearProperty = "kvKeepClearOfNotices";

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
    if (placement.fixedWidth) {
        width = std::min(*placement.fixedWidth, window.width());
        x = (window.width() - width) / 2;
    } else {
        width = std::max(0, window.width() - m.left() - m.right());
        x = m.left();
    }
    return QRect(x, window.height() - m.bottom() - height, width, height);
}

ToastWidget::ToastWidget(QWidget *window, const ToastStyle &style, const QString &title, const QString &message,
                         PlacementRule placement)
    : QFrame(window)
    , m_message(message)
    , m_maxLines(std::max(1, style.maxMessageLines))
    , m_placement(placement)
    , m_window(window)
{
    setAttribute(Qt::WA_StyledBackground);
    const QString border = style.border.isValid() ? QStringLiteral("1px solid ") + rgba(style.border)
                                                  : QStringLiteral("none");
    setStyleSheet(QStringLiteral("ToastWidget { background: %1; border: %2; border-radius: 12px; }"
                                 "QLabel { background: transparent; border: none; }")
                      .arg(style.background.name(), border));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    row->setSpacing(kSpacing);
    if (style.showIcon) {
        auto *icon = new ToastIcon(style.glyph, style.glyphColour, style.circleColour, style.glyphSize,
                                   style.circleSize, this);
        icon->setObjectName(QStringLiteral("toastIcon"));
        row->addWidget(icon, 0, Qt::AlignTop);
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    if (!title.isEmpty()) {
        auto *titleLabel = new QLabel(title, this);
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
        close->setText(QStringLiteral("\u2715"));
        close->setToolTip(QStringLiteral("Close"));
        close->setFixedSize(kCloseSize, kCloseSize);
        close->setAutoRaise(true);
        close->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255,255,255,0.7); background: transparent; border: none; }"
                                             "QToolButton:hover { color: white; }"));
        connect(close, &QToolButton::clicked, this, &ToastWidget::dismiss);
        row->addWidget(close, 0, Qt::AlignTop);
    }

    m_window->installEventFilter(this);
    hide();
}

ToastWidget::~ToastWidget() = default;

QString ToastWidget::elideToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    width = std::max(width, 1);
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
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

void ToastWidget::relayout()
{
    if (!m_window)
        return;
    const NoticePlacement placement = m_placement(m_window->width());
    const int width = placeNotice(m_window->size(), 0, placement).width();
    int textWidth = width - 2 * kPaddingH - kSpacing;
    if (auto *icon = findChild<ToastIcon *>(QStringLiteral("toastIcon")))
        textWidth -= icon->width();
    if (findChild<QToolButton *>(QStringLiteral("toastClose")))
        textWidth -= kCloseSize + kSpacing;
    m_messageLabel->setText(elideToLines(m_message, m_messageLabel->font(), textWidth, m_maxLines));
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    QRect box = placeNotice(m_window->size(), height, placement);
    // A page's primary actions stay visible and pressable: the notice goes above them.
    for (QWidget *area : m_window->findChildren<QWidget *>()) {
        if (!area->property(kKeepClearProperty).toBool() || !area->isVisible())
            continue;
        const QRect other(area->mapTo(m_window, QPoint(0, 0)), area->size());
        if (other.left() < box.right() && other.right() > box.left() && other.top() < box.bottom())
            box.moveBottom(std::min(box.bottom(), other.top() - kClearGap));
    }
    setGeometry(box);
    raise();
}

void ToastWidget::showFor(std::chrono::milliseconds duration)
{
    relayout();
    show();
    raise();
    m_timer = TimerFactory::current().createTimer();
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &ToastWidget::dismiss);
    m_timer->start(duration);
}

void ToastWidget::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (m_timer)
        m_timer->stop();
    if (m_window)
        m_window->removeEventFilter(this);
    hide();
    Q_EMIT dismissed();
    deleteLater();
}

void ToastWidget::dismissAll(QWidget *window)
{
    if (!window)
        return;
    const QList<ToastWidget *> shown = window->findChildren<ToastWidget *>(Qt::FindDirectChildrenOnly);
    for (ToastWidget *notice : shown)
        notice->dismiss();
}

void ToastWidget::keepClear(QWidget *area)
{
    if (area)
        area->setProperty(kKeepClearProperty, true);
}

bool ToastWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize && !m_dismissed)
        relayout();
    return QFrame::eventFilter(watched, event);
}
