#include "widgets/shell/desktop_modal_helper.h"

#include "theme/app_theme.h"
#include "widgets/shell/category_feature_tile.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <qcoro/qcorosignal.h>

namespace {

constexpr int kSheetDismissDistance = 80;

QString tintCss(const QColor &color)
{
    const QColor tint = lightTint(color);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue())
        .arg(QString::number(tint.alphaF(), 'f', 2));
}

QLabel *titleIconLabel(QWidget *parent, const ResponsiveModalOptions &options, int box, int glyph)
{
    const QColor color = ResponsiveModal::iconColorOf(options);
    auto *icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("modalTitleIcon"));
    icon->setFixedSize(box, box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(ShellIcon::pixmap(options.titleIcon, glyph, color));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(tintCss(color)).arg(box / 3));
    return icon;
}

QLabel *titleLabel(QWidget *parent, const QString &text)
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
      m_form(DesktopModalHelper::isDesktopWidth(window->width()) ? Form::dialog : Form::sheet),
      m_options(std::move(options))
{
    setObjectName(QStringLiteral("responsiveModal"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    m_card = new QFrame(this);
    m_card->setObjectName(m_form == Form::dialog ? QStringLiteral("modalDialogCard") : QStringLiteral("modalSheetCard"));
    m_card->setStyleSheet(m_form == Form::dialog
                              ? QStringLiteral("QFrame#modalDialogCard { background: #FFFFFF; border-radius: 24px; }")
                              : QStringLiteral("QFrame#modalSheetCard { background: #FFFFFF; border-top-left-radius: 24px;"
                                               " border-top-right-radius: 24px; }"));
    if (m_form == Form::dialog)
        AppTheme::applyShadow(m_card, AppTheme::softShadow());

    auto *column = new QVBoxLayout(m_card);
    column->setSpacing(0);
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
    m_body->setParent(m_card);
    m_body->setObjectName(m_body->objectName().isEmpty() ? QStringLiteral("modalBody") : m_body->objectName());
    const bool expand = m_form == Form::sheet || m_options.expandBody;
    column->addWidget(m_body, expand ? 1 : 0);
    if (!expand)
        column->addStretch(0);

    window->installEventFilter(this);
    setGeometry(window->rect());
    relayout();
    show();
    raise();
    setFocus();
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
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(24, 20, 16, 12);
    row->setSpacing(12);
    if (!m_options.titleIcon.isEmpty())
        row->addWidget(titleIconLabel(m_header, m_options, 40, 22), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel(m_header, m_options.title));
    if (!m_options.subtitle.isEmpty()) {
        auto *subtitle = new QLabel(m_options.subtitle, m_header);
        subtitle->setObjectName(QStringLiteral("modalSubtitle"));
        subtitle->setWordWrap(true);
        AppTheme::setRole(subtitle, AppTheme::Role::secondaryText);
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    auto *close = new QToolButton(m_header);
    close->setObjectName(QStringLiteral("modalCloseButton"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(ShellIcon::icon(QStringLiteral("close"), 18, AppTheme::color(AppTheme::Color::secondaryText)));
    close->setIconSize(QSize(18, 18));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &ResponsiveModal::dismiss);
    row->addWidget(close, 0, Qt::AlignTop);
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
    auto *handleRow = new QHBoxLayout(m_handle);
    handleRow->setContentsMargins(0, 0, 0, 12);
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
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(20, 0, 20, 12);
    row->setSpacing(12);
    if (!m_options.titleIcon.isEmpty())
        row->addWidget(titleIconLabel(m_header, m_options, 36, 20));
    row->addWidget(titleLabel(m_header, m_options.title), 1);
    layout->addWidget(m_header);
}

void ResponsiveModal::relayout()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    const int w = window->width();
    const int h = window->height();
    if (m_form == Form::dialog) {
        const int width = qMin(m_options.desktopMaxWidth, qMax(200, w - 48));
        const int maxHeight = int(h * 0.85);
        int height = maxHeight;
        if (!m_options.expandBody) {
            m_card->setFixedWidth(width);
            const int hinted = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(width)
                                                                     : m_card->sizeHint().height();
            height = qMin(maxHeight, hinted);
        }
        m_card->setFixedSize(width, height);
        m_card->move((w - width) / 2, (h - height) / 2);
    } else {
        const int maxHeight = int(h * 0.88);
        m_card->setFixedWidth(w);
        const int hinted = m_card->layout()->hasHeightForWidth() ? m_card->layout()->totalHeightForWidth(w)
                                                                 : m_card->sizeHint().height();
        const int height = qMin(maxHeight, qMax(hinted, 120));
        m_card->setFixedHeight(height);
        m_card->move(0, h - height + qMax(0, m_dragOffset));
    }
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
    finish(std::nullopt);
    close();
}

void ResponsiveModal::pressBarrier()
{
    if (m_options.isDismissible)
        dismiss();
}

void ResponsiveModal::releaseDrag(int distance)
{
    if (m_form != Form::sheet)
        return;
    if (!m_locked && (distance >= kSheetDismissDistance || distance >= m_card->height() / 3)) {
        dismiss();
        return;
    }
    m_dragOffset = 0;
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
    } else if (watched == m_handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            m_dragStartY = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            m_dragOffset = int(static_cast<QMouseEvent *>(event)->globalPosition().y()) - m_dragStartY;
            relayout();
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
}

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
    return new ResponsiveModal(context->window(), body, options);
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
