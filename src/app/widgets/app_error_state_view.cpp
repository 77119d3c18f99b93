/*
 * Builds the whole view once, in build(), which both constructors reach after storing the error
 * and the retry callback. forLoad first turns an exception into a classified error and then takes
 * the constructor with a heading. build() stacks icon, title, message, guidance box and button in
 * a column that is kept in the middle of the widget. A press on the button goes out as the
 * retryRequested signal and then through the callback.
 */
#include "widgets/app_error_state_view.h"

#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "theme/app_theme.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/toast_icon.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <utility>

namespace {

const QColor kErrorViewRed(0xEF, 0x44, 0x44);
const QColor kErrorViewPaleRed(0xFE, 0xE2, 0xE2);
const QColor kErrorViewAmber(0xF5, 0x9E, 0x0B);

// Shared look of the view's texts: wrapped and centred, in plain text, so markup inside an error's
// message shows as typed characters instead of being rendered.
QLabel *label(const QString &text, const char *name, int pixelSize, bool bold, const QString &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return l;
}

// A refresh arrow for the Retry button.
QIcon refreshIcon(const QColor &colour)
{
    // The drawing uses a 24-unit grid: 36 pixels divided by the scale of 1.5. At the button's icon
    // size of 18 that is two pixels for each one on a standard screen.
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(1.5, 1.5);
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this one
    // starts at 60 degrees and sweeps 280, leaving a gap of 80, with the arrowhead at its start.
    p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
    p.drawPolyline(QPolygonF({QPointF(13, 3.5), QPointF(16.5, 6), QPointF(13.5, 9.5)}));
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace

AppErrorStateView::AppErrorStateView(const UserFacingError &error, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_error(error)
    , m_onRetry(std::move(onRetry))
{
    build(error.getTitle(), QString());
}

AppErrorStateView::AppErrorStateView(const QString &heading, const UserFacingError &error, std::function<void()> onRetry,
                                     QWidget *parent, const QString &retryCaption)
    : QWidget(parent)
    , m_error(error)
    , m_onRetry(std::move(onRetry))
{
    build(heading.isEmpty() ? error.getTitle() : heading, retryCaption);
}

AppErrorStateView *AppErrorStateView::forLoad(const QString &heading, const std::exception_ptr &failure,
                                              std::function<void()> onRetry, QWidget *parent,
                                              const QString &retryCaption)
{
    return new AppErrorStateView(heading, UserErrorText::classifyLoad(failure, heading), std::move(onRetry), parent,
                                 retryCaption);
}

void AppErrorStateView::build(const QString &title, const QString &retryCaption)
{
    const UserFacingError &error = m_error;
    setObjectName(QStringLiteral("appErrorStateView"));
    // Without this attribute a plain QWidget subclass does not paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#appErrorStateView { background: white; }"));

    auto *outer = Kit::column(this, {24, 24, 24, 24});
    outer->addStretch(1);

    // Has no parent yet: holder takes this layout over below, and with it the widgets, which start
    // out as children of the view.
    auto *column = Kit::column(nullptr, {0, 0, 0, 0}, 12);
    auto *icon = new ToastIcon(glyphForErrorIcon(error.icon()), kErrorViewRed, kErrorViewPaleRed, 48, 96, this);
    icon->setObjectName(QStringLiteral("errorStateIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(label(title, "errorStateTitle", 18, true, QStringLiteral("#111827"), this));
    QLabel *message = label(error.getMessage(), "errorStateMessage", 14, false, QStringLiteral("#6B7280"), this);
    // A backend's own refusal stands in its words.
    if (error.detail() && !error.detail()->isEmpty())
        AppTheme::setVerbatim(message);
    column->addWidget(message);

    auto *guidance = Kit::styledFrame(this, QStringLiteral("errorStateGuidance"), QStringLiteral("#errorStateGuidance { background: #FFFBEB; border: 1px solid %1;"
                                           " border-radius: 10px; }")
                                .arg(kErrorViewAmber.name()));
    auto *guidanceRow = Kit::row(guidance, {12, 10, 12, 10}, 10);
    auto *infoIcon = new ToastIcon(ToastGlyph::infoOutline, QColor(0xB4, 0x53, 0x09), Qt::transparent, 20, 22,
                                   guidance);
    guidanceRow->addWidget(infoIcon, 0, Qt::AlignTop);
    QLabel *guidanceText =
        label(error.getGuidance(), "errorStateGuidanceText", 13, false, QStringLiteral("#92400E"), guidance);
    // Replaces the centring set by label(), since this text runs beside an icon.
    guidanceText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    guidanceRow->addWidget(guidanceText, 1);
    column->addSpacing(4);
    column->addWidget(guidance);

    auto *retry = new QPushButton(
        refreshIcon(Qt::white),
        buttonCaption(retryCaption.isEmpty() ? L10n::tr(QStringLiteral("btn_retry")) : retryCaption), this);
    retry->setObjectName(QStringLiteral("errorStateRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setIconSize(QSize(18, 18));
    // The theme's filled button, a little narrower than a form's.
    retry->setMinimumWidth(140);
    // Signal and callback both run on one press; an empty callback leaves just the signal.
    connect(retry, &QPushButton::clicked, this, [this] {
        const std::function<void()> onRetry = m_onRetry; // a retry may replace this view
        Q_EMIT retryRequested();
        if (onRetry)
            onRetry();
    });
    column->addSpacing(8);
    column->addWidget(retry, 0, Qt::AlignHCenter);

    // The texts take the width there is, up to 440 px, centred: a narrow window does not
    // squeeze them into a column of a few words.
    auto *centre = new QHBoxLayout;
    // With stretches of 1, 1000 and 1 the holder gets nearly all the width until its maximum stops
    // it, and the rest is shared by the sides: of 752 px inside the margins it takes 440 and
    // leaves 156 on each side.
    centre->addStretch(1);
    auto *holder = new QWidget(this);
    holder->setLayout(column);
    holder->setMaximumWidth(440);
    centre->addWidget(holder, 1000);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
}
