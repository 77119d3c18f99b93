/*
 * Builds and paints the small controls of the sign-in views, from the logo and the feedback bar to
 * the layer that blocks a window during a call. StepIndicator and RegistrationProgressChip fix
 * their content in the constructor, so a new state needs a new widget, while AuthErrorAlert takes
 * a new message at any time. AuthSpinner ties its animation to its own visibility, so
 * BlockingProgressDialog, which holds one, starts it by being shown and stops it by being hidden.
 * That dialog is opened with openOver and ended with closeIfOpen.
 */
#include "widgets/auth/auth_controls.h"

#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_spinner.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtCore/QtMath>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace AuthControls {

QWidget *brandLogo(bool isWhite, QWidget *parent)
{
    auto *logo = new QWidget(parent);
    logo->setObjectName(QStringLiteral("brandLogo"));
    auto *row = Kit::row(logo, {0, 0, 0, 0}, 4);
    auto *word = new AuthWordMark(isWhite ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x0F, 0x17, 0x2A),
                                  QColor(0x22, 0xC5, 0x5E), logo);
    word->setObjectName(QStringLiteral("brandWord"));
    AppTheme::setLogotype(word);
    QFont font = AppTheme::font(AppTheme::headlineLarge());
    font.setPixelSize(34);
    font.setWeight(QFont::Black);
    word->setFont(font);
    // The word is painted rather than held as label text, so assistive tools get it from this
    // name.
    word->setAccessibleName(QStringLiteral("Kavendu"));
    row->addWidget(word);
    row->addWidget(new AuthGlyphIcon(AuthGlyph::leaf, AppTheme::color(0xFF22C55E), 22, logo), 0, Qt::AlignTop);
    return logo;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 700; color: #334155; background: transparent;"));
    return label;
}

// The step is at exactly 600 px: a 600 px window gives a 400 px bar, a 599 px window gives 0,
// which means spanning.
NoticePlacementInfo feedbackPlacement(int windowWidth)
{
    return {windowWidth >= 600 ? 400 : 0};
}

namespace {
// Turns the plain width into the placement the toast takes. A width of 0 is not copied, so
// fixedWidth then keeps the default of NoticePlacement.
NoticePlacement feedbackNoticePlacement(int windowWidth)
{
    NoticePlacement placement;
    if (const int width = feedbackPlacement(windowWidth).fixedWidth)
        placement.fixedWidth = width;
    placement.margins = QMargins(12, 0, 12, 16);
    return placement;
}
} // namespace

// Only picks the icon, a check or an info sign, and leaves the rest to the overload that takes a
// glyph.
void showFeedbackSnackBar(QWidget *context, const QString &message, QRgb colour, bool successIcon,
                          std::chrono::milliseconds duration)
{
    showFeedbackSnackBar(context, message, colour, successIcon ? ToastGlyph::checkCircle : ToastGlyph::infoOutline, duration);
}

void showFeedbackSnackBar(QWidget *context, const QString &message, QRgb colour, ToastGlyph glyph,
                          std::chrono::milliseconds duration)
{
    // Without a context there is no window to place the bar in, so the message is dropped.
    if (!context)
        return;
    // Deepened when needed, so that the white text reads at 4.5:1.
    ToastStyle style = AppSnackBar::replacingBar(context, AppTheme::readableOn(AppTheme::color(colour), Qt::white));
    style.glyph = glyph;
    style.glyphColour = Qt::white;
    style.circleColour = QColor(255, 255, 255, 40);
    style.maxMessageLines = 3;
    // The placement goes in as a function of the window width, not as a finished value, so the
    // toast can work it out for the window it is in.
    auto *bar = new ToastWidget(context, style, {}, message, &feedbackNoticePlacement);
    bar->setObjectName(QStringLiteral("authFeedbackSnackBar"));
    // Records the colour that was asked for, not the deepened one that is painted. The name leaves
    // out the alpha: 0xFF15803D is stored as "#15803d".
    bar->setProperty("kvColour", QColor::fromRgba(colour).name());
    bar->showFor(duration);
}

} // namespace AuthControls

AuthWordMark::AuthWordMark(QColor first, QColor second, QWidget *parent)
    : QWidget(parent)
    , m_first(std::move(first))
    , m_second(std::move(second))
{
    // Sized like a label.
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::Label));
}

// Fills `layout` with exactly one finished line. sizeHint and paintEvent both go through here, so
// the measured word and the painted word cannot drift apart.
void AuthWordMark::layOut(QTextLayout &layout) const
{
    static const QString word = QStringLiteral("Kavendu");
    constexpr int firstPart = 4; // "Kave"
    layout.setText(word);
    layout.setFont(font());
    QTextCharFormat first;
    first.setForeground(m_first);
    QTextCharFormat second;
    second.setForeground(m_second);
    // Each range is start, length and format: the seven letters split into {0, 4} and {4, 3}.
    layout.setFormats({{0, firstPart, first}, {firstPart, int(word.size()) - firstPart, second}});
    layout.beginLayout();
    // A text document counts the font's leading into the height of its lines; the line
    // takes the whole word (endLayout lays it out without a width limit).
    layout.createLine().setLeadingIncluded(true);
    layout.endLayout();
}

QSize AuthWordMark::sizeHint() const
{
    // A font set by a style sheet arrives only with polishing; measuring before that would use the
    // wrong font.
    ensurePolished();
    QTextLayout layout;
    layOut(layout);
    const QTextLine line = layout.lineAt(0);
    const QMargins margins = contentsMargins();
    // Rounded up, since a width of 120.2 cut to 120 would let the clip in paintEvent shave the
    // last letter.
    return QSize(qCeil(line.naturalTextWidth()) + margins.left() + margins.right(),
                 qCeil(line.height()) + margins.top() + margins.bottom())
        .expandedTo(minimumSize());
}

// The same as the preferred size, so a layout has no reason to squeeze the word, which can neither
// wrap nor elide.
QSize AuthWordMark::minimumSizeHint() const
{
    return sizeHint();
}

// Draws from the left edge of the contents. With 50 px of height and a 41 px line the offset is
// 4.5, floored to 4; a line taller than the area gets offset 0 and loses its lower part to the
// clip.
void AuthWordMark::paintEvent(QPaintEvent *)
{
    QTextLayout layout;
    layOut(layout);
    const QRect area = contentsRect();
    // Centred in the height as a label centres its text: never above the top, on a whole
    // pixel (the label paints its document from the top left of its aligned rectangle).
    const qreal top = area.y() + qFloor(std::max((area.height() - layout.lineAt(0).height()) / 2, qreal(0)));
    QPainter painter(this);
    painter.setClipRect(area);
    layout.draw(&painter, QPointF(area.x(), top));
}

AuthErrorAlert::AuthErrorAlert(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("errorAlert"));
    setStyleSheet(QStringLiteral("QFrame#errorAlert { background: #FEF2F2; border: 1px solid #FECACA; border-radius: 12px; }"
                                 "QFrame#errorAlert QLabel { color: #B91C1C; background: transparent; font-size: 13px; }"));
    auto *row = Kit::row(this, {12, 10, 12, 10}, 10);
    row->addWidget(new AuthGlyphIcon(AuthGlyph::errorOutline, AppTheme::color(0xFFDC2626), 20, this), 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorAlertText"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    hide();
}

void AuthErrorAlert::setMessage(const QString &message)
{
    m_text->setText(message);
    setVisible(!message.isEmpty());
}

// Asks isHidden, not isVisible, so a message set while the page around the alert is not on screen
// yet is still returned.
QString AuthErrorAlert::message() const
{
    return isHidden() ? QString() : m_text->text();
}

// The animation gets the address of m_angle, the value paintEvent reads. m_angle is declared
// before m_animation and so is already initialised here.
AuthSpinner::AuthSpinner(QColor colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_colour(std::move(colour))
    , m_animation(Kit::turnLoop(this, &m_angle))
{
    setObjectName(QStringLiteral("progressSpinner"));
    setFixedSize(size, size);
}

// Running only between show and hide keeps an unseen spinner from using timer ticks; hiding an
// ancestor also sends the hide event.
void AuthSpinner::showEvent(QShowEvent *event)
{
    m_animation->start();
    QWidget::showEvent(event);
}

void AuthSpinner::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void AuthSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the width but at least 2 px: a 22 px spinner gets 2.2, a 40 px one gets 4.
    const double stroke = std::max(2.0, width() / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    p.setPen(QPen(m_colour, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The negated start makes a
    // growing m_angle turn clockwise, so 90 becomes -1440, and the 270 degree span leaves a
    // quarter open.
    p.drawArc(box, int(-m_angle * 16), 270 * 16);
}

namespace {
class ProgressRing : public QWidget
{
public:
    ProgressRing(QString text, double progress, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_progress(progress)
    {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen reaches 2.25 px to either side of the ring, so an inset of 2.5 keeps it inside
        // the widget.
        const QRectF ring = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        p.setPen(QPen(QColor(0xDB, 0xEA, 0xFE), 4.5));
        p.drawEllipse(ring);
        p.setPen(QPen(AppTheme::color(AuthControls::kBlue), 4.5, Qt::SolidLine, Qt::RoundCap));
        // Starts at twelve o'clock and runs clockwise because the span is negative. A progress of
        // 0.25 gives -1440, a quarter turn; anything above 1 is held at the full circle, -5760.
        p.drawArc(ring, 90 * 16, -int(std::clamp(m_progress, 0.0, 1.0) * 360 * 16));
        QFont font = AppTheme::font(AppTheme::labelLarge());
        font.setPixelSize(14);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(QColor(0x1E, 0x3A, 0x8A));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    double m_progress;
};
} // namespace

// Keeps the progress as given, so progress() can return a value outside 0 to 1 that the ring
// clamps when it paints.
StepIndicator::StepIndicator(const QString &step, const QString &subtitle, const QString &title, double progress,
                             QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
{
    setObjectName(QStringLiteral("stepIndicator"));
    setProperty("stepText", step);
    auto *row = Kit::row(this, {0, 0, 0, 0}, 14);
    row->addWidget(new ProgressRing(step, progress, this));
    auto *texts = Kit::column(nullptr, 2);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("stepTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: #1E3A8A; background: transparent;"));
    auto *subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setObjectName(QStringLiteral("stepSubtitle"));
    subtitleLabel->setWordWrap(true);
    subtitleLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #64748B; background: transparent;"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
}

namespace {
// Paints the round mark of a checklist line. Done wins when both flags are set; otherwise current
// and pending share one shape, a ring with a dot, and differ only in colour.
class ChipMarker : public QWidget
{
public:
    ChipMarker(bool current, bool done, QWidget *parent) : QWidget(parent), m_current(current), m_done(done)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_done) {
            p.setPen(QPen(AppTheme::color(AuthControls::kBrandGreen), 1.5));
            p.setBrush(QColor(0xDC, 0xFC, 0xE7));
            p.drawEllipse(circle);
            // The 20 px circle less 4 px on each side leaves a 12 px box for the check.
            AuthGlyphIcon::paint(p, circle.adjusted(4, 4, -4, -4), AuthGlyph::check,
                                 AppTheme::color(AuthControls::kBrandGreen));
            return;
        }
        const QColor ring = m_current ? AppTheme::color(AuthControls::kBlue) : QColor(0x94, 0xA3, 0xB8);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(circle.center(), 3, 3);
    }

private:
    bool m_current;
    bool m_done;
};
} // namespace

RegistrationProgressChip::RegistrationProgressChip(bool isCurrent, bool isDone, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_current(isCurrent)
    , m_done(isDone)
{
    setObjectName(QStringLiteral("registrationProgressChip"));
    // Copied once from the flags initialised above, which do not change afterwards, so the
    // property stays in step with state().
    setProperty("chipState", state());
    auto *row = Kit::row(this, {0, 0, 0, 0}, 8);
    row->addWidget(new ChipMarker(isCurrent, isDone, this));
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("chipText"));
    const bool strong = isDone || isCurrent;
    label->setStyleSheet(strong ? QStringLiteral("font-size: 12px; font-weight: 700; color: #0F172A; background: transparent;")
                                : QStringLiteral("font-size: 12px; font-weight: 400; color: #64748B; background: transparent;"));
    row->addWidget(label, 1);
}

// Tests done before current, the same order as ChipMarker, so the name and the drawn mark agree.
QString RegistrationProgressChip::state() const
{
    if (m_done)
        return QStringLiteral("done");
    return m_current ? QStringLiteral("current") : QStringLiteral("pending");
}

BlockingProgressDialog::BlockingProgressDialog(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("blockingProgressDialog"));
    // Needed for the setFocus in openOver to take hold; without the focus, keys would keep going
    // to the field under the scrim.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = Kit::column(this, {24, 24, 24, 24});
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("blockingProgressCard"));
    card->setFixedSize(88, 88);
    card->setStyleSheet(QStringLiteral("QFrame#blockingProgressCard { background: white; border-radius: 24px; }"));
    auto *inside = Kit::column(card, {0, 0, 0, 0});
    inside->addWidget(new AuthSpinner(AppTheme::color(AuthControls::kBlue), 40, card), 0, Qt::AlignCenter);
    layout->addWidget(card, 0, Qt::AlignCenter);
    // Messages raised while it stands are drawn above its scrim.
    ToastWidget::markModalLayer(this, card);
    // A child is not resized with its parent unless a layout does it, so the dialog watches the
    // window and takes its size now and on each resize. With no window it gets neither.
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
}

// Returns at once. The new dialog is raised because siblings in the window could otherwise lie
// above it, and the window owns it from then on. A null context gives a dialog without a parent.
BlockingProgressDialog *BlockingProgressDialog::openOver(QWidget *context)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new BlockingProgressDialog(window);
    dialog->show();
    dialog->raise();
    dialog->setFocus();
    return dialog;
}

bool BlockingProgressDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed and is passed on, so the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void BlockingProgressDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(15, 23, 42, 110));
}

// QWidget ignores a key press by default, which hands it on to the parent; accepting it ends it
// here. mousePressEvent does the same for presses.
void BlockingProgressDialog::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

void BlockingProgressDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

// Takes null or a live dialog. A QPointer suits the caller, as it turns null when the window
// deletes its child first.
void BlockingProgressDialog::closeIfOpen(BlockingProgressDialog *dialog)
{
    if (!dialog)
        return;
    // Hiding lifts the scrim immediately, while the deletion waits for the event loop, so handlers
    // of the dialog still on the stack can finish.
    dialog->hide();
    dialog->deleteLater();
}
