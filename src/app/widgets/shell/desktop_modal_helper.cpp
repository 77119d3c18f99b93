#include "widgets/shell/desktop_modal_helper.h"

#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/category_feature_tile.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace {

constexpr int kSheetDismissDistance = 80;
constexpr int kModalRadius = 24;
constexpr int kDesktopSheetWidth = 640;
constexpr const char *kModalActionsProperty = "kvModalActions";

// The card's shape: all four corners rounded for the dialog, the top two for the sheet.
// The children are clipped to it a little outside the painted edge, so the edge keeps its
// smoothing while no child's corner shows past it.
QRegion modalCardShape(const QSize &size, bool sheet)
{
    const qreal r = kModalRadius - 1.5;
    QPainterPath path;
    const QRectF box(0, 0, size.width(), size.height());
    if (sheet) {
        path.moveTo(0, box.bottom());
        path.lineTo(0, r);
        path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
        path.lineTo(box.right() - r, 0);
        path.arcTo(QRectF(box.right() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
    } else {
        path.addRoundedRect(box, r, r);
    }
    return QRegion(path.toFillPolygon().toPolygon());
}

// How tall `w` wants to be at `width`, counting what its scroll areas would need to show
// all of their content (a scroll area on its own asks for a guess, often stale).
int modalWidgetHeight(const QWidget *w, int width)
{
    // A widget's minimum height (a button's fixed 54 px) may exceed what its hint says.
    const int least = w->minimumSizeHint().height();
    const QLayout *layout = w->layout();
    if (layout && layout->hasHeightForWidth())
        return std::max(layout->totalHeightForWidth(width), std::max(least, layout->totalMinimumSize().height()));
    if (w->hasHeightForWidth())
        return std::max(w->heightForWidth(width), least);
    return std::max({w->sizeHint().height(), least, w->minimumHeight()});
}

int modalScrollExtra(const QWidget *root, int width)
{
    int extra = 0;
    QList<const QScrollArea *> areas;
    if (auto *self = qobject_cast<const QScrollArea *>(root))
        areas.append(self);
    for (const QScrollArea *area : root->findChildren<QScrollArea *>()) {
        if (area->isHidden())
            continue;
        // Only the outermost: an inner one is part of its outer one's content.
        bool nested = false;
        for (const QWidget *p = area->parentWidget(); p && p != root; p = p->parentWidget()) {
            if (qobject_cast<const QScrollArea *>(p)) {
                nested = true;
                break;
            }
        }
        if (!nested)
            areas.append(area);
    }
    for (const QScrollArea *area : std::as_const(areas)) {
        const QWidget *content = area->widget();
        if (!content || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            continue;
        const int frame = 2 * area->frameWidth();
        const int contentWidth = std::max(1, std::min(width, area->width() > 0 ? area->width() : width) - frame);
        const int wanted = modalWidgetHeight(content, contentWidth) + modalScrollExtra(content, contentWidth) + frame;
        extra += std::max(0, wanted - area->sizeHint().height());
    }
    return extra;
}


QString tintCss(const QColor &color)
{
    const QColor tint = lightTint(color);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue())
        .arg(QString::number(tint.alphaF(), 'f', 2));
}

QLabel *titleIconLabel(QWidget *parent, const ResponsiveModalOptions &options, int box)
{
    return ModalLook::titleIcon(options.titleIcon, ResponsiveModal::iconColorOf(options), box, parent);
}

QLabel *titleLabel(QWidget *parent, const QString &text)
{
    return ModalLook::title(text, parent);
}

// Hands the modal's outcome to the waiting coroutine through a queued call, so the
// coroutine never resumes inside the modal's own close.
class ModalMailbox : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void arrived(bool hasValue, const QVariant &value);
};

} // namespace

ResponsiveModal::ResponsiveModal(QWidget *window, const BodyBuilder &body, ResponsiveModalOptions options)
    : QWidget(window),
      m_form(formFor(window, options)),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("responsiveModal"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    m_card = new QFrame(this);
    m_card->setObjectName(m_form == Form::dialog ? QStringLiteral("modalDialogCard") : QStringLiteral("modalSheetCard"));
    const QString surface = m_options.surface.value_or(QColor(Qt::white)).name();
    m_card->setStyleSheet(m_form == Form::dialog
                              ? QStringLiteral("QFrame#modalDialogCard { background: %1; border-radius: %2px; }")
                                    .arg(surface)
                                    .arg(m_options.fullWindow ? 0 : 24)
                              : QStringLiteral("QFrame#modalSheetCard { background: %1; border-top-left-radius: 24px;"
                                               " border-top-right-radius: 24px; }")
                                    .arg(surface));
    // Notices raised while the modal is open are drawn above its scrim.
    ToastWidget::markModalLayer(this, m_card);

    auto *column = Kit::column(m_card, 0);
    if (m_form == Form::dialog) {
        column->setContentsMargins(0, 0, 0, 0);
        if (!m_options.title.isEmpty())
            buildDialogHeader(m_card);
    } else {
        column->setContentsMargins(0, 10, 0, 0);
        buildSheetHeader(m_card);
    }
    m_body = body ? body(this) : nullptr;
    if (!m_body)
        m_body = new QWidget;
    m_body->setObjectName(m_body->objectName().isEmpty() ? QStringLiteral("modalBody") : m_body->objectName());
    placeBody(m_body);

    window->installEventFilter(this);
    setGeometry(window->rect());
    relayout();
    show();
    raise();
    setFocus();
}

ResponsiveModal::Form ResponsiveModal::formFor(const QWidget *window, const ResponsiveModalOptions &options)
{
    return options.fullWindow
                   || (!options.alwaysSheet && (options.alwaysDialog || (window && window->width() >= options.desktopMinWindowWidth)))
               ? Form::dialog
               : Form::sheet;
}

ResponsiveModal *ResponsiveModal::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *modal = qobject_cast<ResponsiveModal *>(w))
            return modal;
    }
    return nullptr;
}

void ResponsiveModal::markActions(QWidget *row)
{
    if (row)
        row->setProperty(kModalActionsProperty, true);
}

void ResponsiveModal::placeBody(QWidget *body)
{
    auto *column = static_cast<QVBoxLayout *>(m_card->layout());
    // The body's action row stands under the scrolling body, always in view.
    QWidget *actions = nullptr;
    for (QWidget *w : body->findChildren<QWidget *>()) {
        if (w->property(kModalActionsProperty).toBool()) {
            actions = w;
            break;
        }
    }
    // Scroll areas fill their content with the page colour; in the card the card's white
    // shows through instead, rounded corners included.
    QList<QScrollArea *> ownAreas = body->findChildren<QScrollArea *>();
    if (auto *self = qobject_cast<QScrollArea *>(body))
        ownAreas.append(self);
    for (QScrollArea *area : std::as_const(ownAreas)) {
        area->viewport()->setAutoFillBackground(false);
        if (area->widget())
            area->widget()->setAutoFillBackground(false);
    }
    // A body that scrolls on its own (it is a scroll area, or stands one in its layout beside
    // its own header or footer) is fitted as it is; any other body scrolls in the modal's.
    bool scrollsOnItsOwn = qobject_cast<QScrollArea *>(body) != nullptr;
    for (QScrollArea *area : body->findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly))
        scrollsOnItsOwn = scrollsOnItsOwn || (!area->isHidden() && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    if (scrollsOnItsOwn) {
        body->setParent(m_card);
        m_scroll = body;
    } else {
        auto *scroll = Kit::scrollArea(m_card, QStringLiteral("modalBodyScroll"), Kit::Scrolling::vertical);
        // The card's white shows through, rounded corners included.
        scroll->setStyleSheet(QStringLiteral("QScrollArea#modalBodyScroll { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(body);
        // setWidget fills the body with the page colour; the body keeps its own look.
        body->setAutoFillBackground(false);
        m_scroll = scroll;
    }
    // The card is as tall as its content up to its cap, so the scrolling body fills what the
    // header and the action row leave: a body held to its own size hint would stand as a
    // strip in a capped card (a scroll area hints at most 24 lines).
    column->addWidget(m_scroll, 1);
    if (actions) {
        m_actions = new QWidget(m_card);
        m_actions->setObjectName(QStringLiteral("modalActionRow"));
        auto *row = new QVBoxLayout(m_actions);
        row->setContentsMargins(m_form == Form::dialog ? 24 : 20, 12, m_form == Form::dialog ? 24 : 20,
                                m_form == Form::dialog ? 20 : 16);
        row->setSpacing(0);
        actions->setParent(m_actions);
        row->addWidget(actions);
        actions->show();
        column->addWidget(m_actions, 0);
        // Its buttons take their theme height as they are polished on show: the card fits
        // the row again then.
        m_actions->installEventFilter(this);
        actions->installEventFilter(this);
    }

    // The card follows its content: a body that grows or shrinks after it opened (a list
    // that loaded) is fitted again.
    m_body->installEventFilter(this);
    QList<QScrollArea *> areas = m_body->findChildren<QScrollArea *>();
    if (auto *ownScroll = qobject_cast<QScrollArea *>(m_body))
        areas.append(ownScroll);
    for (QScrollArea *area : std::as_const(areas)) {
        if (area->widget())
            area->widget()->installEventFilter(this);
    }
}

ResponsiveModal::~ResponsiveModal()
{
    finish(std::nullopt);
}

QColor ResponsiveModal::iconColorOf(const ResponsiveModalOptions &options)
{
    return options.iconColor.value_or(AppTheme::color(AppTheme::Color::primary));
}

void ResponsiveModal::buildDialogHeader(QWidget *card)
{
    m_header = new QWidget(card);
    m_header->setObjectName(QStringLiteral("modalHeader"));
    auto *row = Kit::row(m_header, {24, 20, 16, 12}, 12);
    if (!m_options.titleIcon.isEmpty())
        row->addWidget(titleIconLabel(m_header, m_options, 40), 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(titleLabel(m_header, m_options.title));
    if (!m_options.subtitle.isEmpty()) {
        auto *subtitle = new QLabel(m_options.subtitle, m_header);
        subtitle->setObjectName(QStringLiteral("modalSubtitle"));
        subtitle->setWordWrap(true);
        AppTheme::setRole(subtitle, AppTheme::Role::secondaryText);
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    if (m_options.closeButton) {
        QToolButton *close = ModalLook::closeButton(QStringLiteral("Close"), m_header);
        close->setObjectName(QStringLiteral("modalCloseButton"));
        connect(close, &QToolButton::clicked, this, &ResponsiveModal::dismiss);
        row->addWidget(close, 0, Qt::AlignTop);
    }
    static_cast<QVBoxLayout *>(card->layout())->addWidget(m_header);
}

void ResponsiveModal::buildSheetHeader(QWidget *card)
{
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    m_handle = new QWidget(card);
    m_handle->setObjectName(QStringLiteral("modalDragHandle"));
    m_handle->setFixedHeight(20);
    m_handle->setCursor(Qt::SizeVerCursor);
    m_handle->installEventFilter(this);
    auto *handleRow = Kit::row(m_handle, {0, 0, 0, 12});
    auto *bar = new QFrame(m_handle);
    bar->setFixedSize(44, 5);
    bar->setStyleSheet(QStringLiteral("background: #CBD5E1; border-radius: 2px;"));
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    handleRow->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(m_handle);
    if (m_options.title.isEmpty())
        return;
    m_header = new QWidget(card);
    m_header->setObjectName(QStringLiteral("modalHeader"));
    auto *row = Kit::row(m_header, {20, 0, 20, 12}, 12);
    if (!m_options.titleIcon.isEmpty())
        row->addWidget(titleIconLabel(m_header, m_options, 36));
    row->addWidget(titleLabel(m_header, m_options.title), 1);
    layout->addWidget(m_header);
}

int ResponsiveModal::naturalHeight(int width) const
{
    int height = m_card->layout()->contentsMargins().top() + m_card->layout()->contentsMargins().bottom();
    if (m_handle)
        height += modalWidgetHeight(m_handle, width);
    if (m_header)
        height += modalWidgetHeight(m_header, width);
    if (m_actions)
        height += modalWidgetHeight(m_actions, width);
    // A short body still gets its scroll area's least height from the layout: counting less
    // would squeeze the action row under it.
    const int body = modalWidgetHeight(m_body, width) + modalScrollExtra(m_body, width);
    return height + std::max(body, m_scroll ? m_scroll->minimumSizeHint().height() : 0);
}

void ResponsiveModal::scheduleRefit()
{
    if (m_refitQueued)
        return;
    m_refitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refitQueued = false;
            relayout();
        },
        Qt::QueuedConnection);
}

void ResponsiveModal::relayout()
{
    QWidget *window = parentWidget();
    // A body may ask for a refit while it is being built, before it stands in the card.
    if (!window || !m_scroll)
        return;
    setGeometry(window->rect());
    const int w = window->width();
    const int h = window->height();
    if (m_options.fullWindow) {
        if (m_card->size() != QSize(w, h))
            m_card->setFixedSize(w, h);
        m_card->move(0, 0);
        m_card->setMask(QRegion(0, 0, w, h));
        update();
        return;
    }
    if (m_form == Form::dialog) {
        const int width = qMin(m_options.desktopMaxWidth, qMax(m_options.dialogMinWidth, w - m_options.dialogWindowMargin));
        int maxHeight = int(h * m_options.desktopMaxHeight);
        if (m_options.desktopMaxHeightPx > 0)
            maxHeight = qMin(maxHeight, m_options.desktopMaxHeightPx);
        const int height = m_options.dialogFullHeight ? maxHeight : qMin(maxHeight, naturalHeight(width));
        if (m_card->size() != QSize(width, height))
            m_card->setFixedSize(width, height);
        m_card->move((w - width) / 2, (h - height) / 2);
    } else {
        // On a desktop window a sheet stands centred at the width of a sheet.
        int width = DesktopModalHelper::isDesktopWidth(w) ? qMin(w, kDesktopSheetWidth) : w;
        if (m_options.sheetMaxWidth)
            width = qMin(width, *m_options.sheetMaxWidth);
        const int x = (w - width) / 2;
        int height = 0;
        int y = 0;
        if (m_options.sheetExtent) {
            const SheetExtent &extent = *m_options.sheetExtent;
            const int lowest = int(h * extent.min);
            const int highest = int(h * extent.max);
            if (m_sheetHeight <= 0)
                m_sheetHeight = int(h * extent.initial);
            m_sheetHeight = std::clamp(m_sheetHeight, lowest, highest);
            // While dragged the sheet follows the pointer between its two heights, and
            // below the lower one it slides down.
            const int dragged = m_sheetHeight - m_dragOffset;
            height = std::clamp(dragged, lowest, highest);
            y = h - height + std::max(0, lowest - dragged);
        } else {
            height = qMin(int(h * m_options.sheetMaxHeight), qMax(naturalHeight(width), 120));
            y = h - height + qMax(0, m_dragOffset);
        }
        if (m_card->size() != QSize(width, height))
            m_card->setFixedSize(width, height);
        m_card->move(x, y);
    }
    m_card->setMask(modalCardShape(m_card->size(), m_form == Form::sheet));
    update();
}

void ResponsiveModal::closeWith(const QVariant &value)
{
    finish(value);
    close();
}

void ResponsiveModal::dismiss()
{
    if (m_locked)
        return;
    if (m_dismissHandler) {
        m_dismissHandler();
        return;
    }
    closeDismissed();
}

void ResponsiveModal::closeDismissed()
{
    finish(std::nullopt);
    close();
}

void ResponsiveModal::setLocked(bool locked)
{
    m_locked = locked;
    if (m_header) {
        if (auto *close = m_header->findChild<QToolButton *>(QStringLiteral("modalCloseButton")))
            close->setEnabled(!locked);
    }
}

void ResponsiveModal::pressBarrier()
{
    if (m_options.isDismissible)
        dismiss();
}

void ResponsiveModal::moveDrag(int distance)
{
    if (m_form != Form::sheet)
        return;
    m_dragOffset = distance;
    relayout();
}

void ResponsiveModal::releaseDrag(int distance)
{
    if (m_form != Form::sheet)
        return;
    m_dragOffset = 0;
    if (m_options.sheetExtent) {
        QWidget *window = parentWidget();
        const int lowest = window ? int(window->height() * m_options.sheetExtent->min) : 0;
        const int dragged = m_sheetHeight - distance;
        if (!m_locked && dragged <= lowest - kSheetDismissDistance) {
            dismiss();
            return;
        }
        // The sheet stays where it was let go, between its two heights.
        m_sheetHeight = dragged;
        relayout();
        return;
    }
    if (!m_locked && (distance >= kSheetDismissDistance || distance >= m_card->height() / 3)) {
        dismiss();
        return;
    }
    relayout();
}

void ResponsiveModal::finish(std::optional<QVariant> value)
{
    if (m_finished)
        return;
    m_finished = true;
    if (QWidget *window = parentWidget())
        window->removeEventFilter(this);
    Q_EMIT finished(value);
}

bool ResponsiveModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        relayout();
    } else if (event->type() == QEvent::LayoutRequest && watched != m_handle) {
        scheduleRefit();
    } else if (watched == m_handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            m_dragStartY = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            moveDrag(int(static_cast<QMouseEvent *>(event)->globalPosition().y()) - m_dragStartY);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
            m_dragging = false;
            releaseDrag(int(static_cast<QMouseEvent *>(event)->globalPosition().y()) - m_dragStartY);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResponsiveModal::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint()))
        pressBarrier();
    event->accept();
}

void ResponsiveModal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        pressBarrier();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ResponsiveModal::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The dialog dims its window; the sheet's surround stays light.
    painter.fillRect(rect(), m_form == Form::dialog ? QColor(15, 23, 42, 110) : QColor(15, 23, 42, 60));
    if (m_form != Form::dialog)
        return;
    // A soft shadow under the card, a few pixels down.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(m_card->geometry()).translated(0, 4);
    for (int spread = 10; spread > 0; spread -= 2) {
        painter.setBrush(QColor(0, 0, 0, 4));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), kModalRadius + spread, kModalRadius + spread);
    }
}

namespace ModalLook {

QLabel *title(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("modalTitle"));
    QFont font = AppTheme::font(AppTheme::titleLarge());
    font.setPixelSize(18);
    font.setBold(true);
    title->setFont(font);
    title->setWordWrap(true);
    return title;
}

QLabel *titleIcon(const QString &icon, const QColor &colour, int box, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("modalTitleIcon"));
    label->setFixedSize(box, box);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(ShellIcon::pixmap(icon, box >= 40 ? 22 : 20, colour));
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(tintCss(colour)).arg(box / 3));
    return label;
}

QToolButton *closeButton(const QString &toolTip, QWidget *parent)
{
    auto *close = new QToolButton(parent);
    close->setToolTip(toolTip);
    close->setAutoRaise(true);
    close->setIcon(ShellIcon::icon(QStringLiteral("close"), 18, AppTheme::color(AppTheme::Color::secondaryText)));
    close->setIconSize(QSize(18, 18));
    close->setCursor(Qt::PointingHandCursor);
    return close;
}

QWidget *actionRow(const QList<QPushButton *> &buttons, const ResponsiveModal *modal, QWidget *parent)
{
    return actionRow(buttons, modal ? modal->form() : ResponsiveModal::Form::dialog,
                     modal ? modal->options().desktopMaxWidth : ResponsiveModalOptions().desktopMaxWidth, parent);
}

QWidget *actionRow(const QList<QPushButton *> &buttons, ResponsiveModal::Form form, int desktopMaxWidth, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("modalActions"));
    auto *layout = Kit::row(row, {0, 0, 0, 0}, 12);
    const bool sheet = form == ResponsiveModal::Form::sheet;
    int width = kActionMinWidth;
    for (QPushButton *button : buttons) {
        button->ensurePolished();
        width = std::max(width, button->sizeHint().width());
    }
    // The dialog's row is its width less the action row's margins; buttons too long to
    // share one width there keep their own.
    const int room = desktopMaxWidth - 48;
    const bool shared = int(buttons.size()) * width + 12 * (int(buttons.size()) - 1) <= room;
    if (!sheet)
        layout->addStretch(1);
    for (QPushButton *button : buttons) {
        button->setParent(row);
        if (sheet) {
            // Equal shares of the sheet's width, never narrower than the caption.
            button->setMinimumWidth(button->sizeHint().width());
            button->setSizePolicy(QSizePolicy::Ignored, button->sizePolicy().verticalPolicy());
        } else {
            button->setMinimumWidth(shared ? width : std::max(kActionMinWidth, button->sizeHint().width()));
        }
        layout->addWidget(button, sheet ? 1 : 0);
    }
    ResponsiveModal::markActions(row);
    return row;
}

} // namespace ModalLook

namespace DesktopModalHelper {

bool isDesktopWidth(int windowWidth)
{
    return windowWidth >= kDesktopWidth;
}

bool isDesktop(const QWidget *context)
{
    return context && isDesktopWidth(context->window()->width());
}

ResponsiveModal *open(QWidget *context, const ResponsiveModal::BodyBuilder &body, const ResponsiveModalOptions &options)
{
    if (!context)
        return nullptr;
    auto *modal = new ResponsiveModal(context->window(), body, options);
    ToastWidget::markModalLayer(modal, modal->card(), context);
    return modal;
}

QCoro::Task<std::optional<QVariant>> showResponsiveModal(QWidget *context, ResponsiveModal::BodyBuilder body,
                                                         ResponsiveModalOptions options)
{
    QPointer<QWidget> screen(context);
    if (!screen)
        co_return std::nullopt;
    ModalMailbox mailbox;
    ResponsiveModal *modal = open(screen, body, options);
    QObject::connect(modal, &ResponsiveModal::finished, &mailbox, [&mailbox](const std::optional<QVariant> &value) {
        const bool hasValue = value.has_value();
        const QVariant carried = value.value_or(QVariant());
        QMetaObject::invokeMethod(
            &mailbox, [&mailbox, hasValue, carried]() { Q_EMIT mailbox.arrived(hasValue, carried); },
            Qt::QueuedConnection);
    });
    const auto [hasValue, value] = co_await qCoro(&mailbox, &ModalMailbox::arrived);
    if (!screen || !hasValue)
        co_return std::nullopt;
    co_return value;
}

} // namespace DesktopModalHelper

#include "desktop_modal_helper.moc"
