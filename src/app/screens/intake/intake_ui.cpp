/*
 * Builds the labelled fields, notes and buttons of the intake forms and paints two animated
 * widgets, a step indicator and a stack of step pages. The field builders put label, editor and a
 * hidden error line in one box and return the pointers in a small struct; the error setters take
 * that struct back, and a later edit hides the message again. The indicator and the page stack
 * each switch their state at once and use an animation as a clock, from which painting blends the
 * old look into the new one. Both skip the blend when effects are off or the widget isn't visible.
 */
#include "screens/intake/intake_ui.h"

#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/notice_space.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

namespace IntakeUi {

namespace {

// Hidden until a setter gives it a message, so an error-free field takes no room for it in the
// column.
QLabel *intakeUiErrorLine(QWidget *parent, const QString &objectName)
{
    auto *error = new QLabel(parent);
    error->setObjectName(objectName + QStringLiteral("Error"));
    AppTheme::setRole(error, "errorText");
    error->setWordWrap(true);
    error->hide();
    return error;
}

} // namespace

QLabel *label(const QString &text, int pixelSize, int weight, QRgb colour, QWidget *parent)
{
    return Kit::text(text, {pixelSize, weight, QColor::fromRgba(colour)}, parent);
}

// The base name goes to the editor itself and its neighbours derive theirs: "phone" gives
// phoneBox, phoneLabel and phoneError. A caller can pass its own editor, for instance a subclass;
// otherwise a plain one is made.
Field textField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &hint,
                const QString &icon, QLineEdit *editor)
{
    Field field;
    field.box = new QWidget(parent);
    field.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    field.label = label(labelText, 13, 600, kDark, field.box);
    field.label->setObjectName(objectName + QStringLiteral("Label"));
    column->addWidget(field.label);
    field.edit = editor ? editor : new QLineEdit(field.box);
    // An editor from the caller is moved into the box here, so the box owns it afterwards and
    // deletes it with the rest.
    field.edit->setParent(field.box);
    field.edit->setObjectName(objectName);
    field.edit->setPlaceholderText(hint);
    field.edit->setMinimumHeight(44);
    if (!icon.isEmpty())
        field.edit->addAction(AppIcon::icon(icon, 18, QColor::fromRgba(kGrey)), QLineEdit::LeadingPosition);
    column->addWidget(field.edit);
    field.error = intakeUiErrorLine(field.box, objectName);
    column->addWidget(field.error);
    QLabel *error = field.error;
    QLineEdit *edit = field.edit;
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // leaves a shown error standing. The lambda copies the two pointers because the struct is gone
    // from this scope when it runs.
    QObject::connect(edit, &QLineEdit::textEdited, error, [error, edit] {
        error->hide();
        AppTheme::setError(edit, false);
    });
    return field;
}

// An empty message clears the error: the line's visibility and the editor's error mark hang on the
// same test and so can't drift apart.
void setFieldError(const Field &field, const QString &message)
{
    field.error->setText(message);
    field.error->setVisible(!message.isEmpty());
    AppTheme::setError(field.edit, !message.isEmpty());
}

// The height is fixed from the font: with a line spacing of 17 px, three lines give 17 * 3 + 24 =
// 75 px. A count below 1 is treated as one line. Longer text scrolls inside.
Lines linesField(QWidget *parent, const QString &objectName, const QString &labelText, int lines, const QString &icon)
{
    Lines field;
    field.box = new QWidget(parent);
    field.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    field.label = label(labelText, 13, 600, kDark, field.box);
    field.label->setObjectName(objectName + QStringLiteral("Label"));
    column->addWidget(field.label);
    field.edit = new QPlainTextEdit(field.box);
    field.edit->setObjectName(objectName);
    // Tab moves on to the next field instead of entering a tab character, as it does in the
    // one-line fields.
    field.edit->setTabChangesFocus(true);
    field.edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // As tall as its lines, with the padding a one-line field has above and below.
    field.edit->setFixedHeight(field.edit->fontMetrics().lineSpacing() * std::max(1, lines) + 24);
    // A plain text editor has no leading action like QLineEdit, so the icon is a label laid over
    // it. It lets mouse events through to the editor, and the padding of 32 px clears its 12 px
    // offset and 18 px width with 2 px to spare.
    if (!icon.isEmpty()) {
        QLabel *glyph = AppIcon::label(icon, 18, QColor::fromRgba(kGrey), field.edit);
        glyph->setObjectName(objectName + QStringLiteral("Icon"));
        glyph->setFixedSize(18, 18);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph->move(12, 12);
        field.edit->setStyleSheet(QStringLiteral("QPlainTextEdit { padding-left: 32px; }"));
    }
    column->addWidget(field.edit);
    field.error = intakeUiErrorLine(field.box, objectName);
    column->addWidget(field.error);
    QLabel *error = field.error;
    QPlainTextEdit *edit = field.edit;
    // Its check text goes as soon as its text changes, typed or picked.
    QObject::connect(edit, &QPlainTextEdit::textChanged, error, [error, edit] {
        error->hide();
        AppTheme::setError(edit, false);
    });
    return field;
}

void setFieldError(const Lines &field, const QString &message)
{
    field.error->setText(message);
    field.error->setVisible(!message.isEmpty());
    AppTheme::setError(field.edit, !message.isEmpty());
}

// Setting equal text again would still put the cursor back at the start, drop the undo history and
// fire textChanged, which hides the error line; the comparison prevents that.
void setLinesText(const Lines &field, const QString &text)
{
    if (field.edit->toPlainText() != text)
        field.edit->setPlainText(text);
}

namespace {

// Keeps a drop-down's leading icon centred on its left edge whatever height it takes.
class ChoiceIconPlacer : public QObject
{
public:
    // The combo is both parent and watched object, so the placer lives exactly as long as the box
    // it listens to and needs no owner elsewhere.
    ChoiceIconPlacer(QComboBox *combo, QLabel *glyph)
        : QObject(combo)
        , m_glyph(glyph)
    {
        combo->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Show is handled besides Resize so that the glyph is placed before it is first seen. In a
        // combo 44 px high an 18 px glyph lands at y = (44 - 18) / 2 = 13.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const auto *combo = static_cast<QWidget *>(watched);
            m_glyph->move(12, (combo->height() - m_glyph->height()) / 2);
        }
        // False lets the combo handle the event itself as usual.
        return false;
    }

private:
    QLabel *m_glyph;
};

} // namespace

// Comes without entries; setChoiceItems fills the combo and choiceValue reads it back.
Choice choiceField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &helpText,
                   const QString &icon)
{
    Choice choice;
    choice.box = new QWidget(parent);
    choice.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = new QVBoxLayout(choice.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    choice.label = label(labelText, 13, 600, kDark, choice.box);
    choice.label->setObjectName(objectName + QStringLiteral("Label"));
    column->addWidget(choice.label);
    choice.combo = new QComboBox(choice.box);
    choice.combo->setObjectName(objectName);
    choice.combo->setMinimumHeight(44);
    // The width hint comes from a minimum of 8 characters and not from the longest entry, so one
    // long option can't force the whole form wider.
    choice.combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choice.combo->setMinimumContentsLength(8);
    if (!icon.isEmpty()) {
        QLabel *glyph = AppIcon::label(icon, 18, QColor::fromRgba(kGrey), choice.combo);
        glyph->setObjectName(objectName + QStringLiteral("Icon"));
        glyph->setFixedSize(18, 18);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The 38 px clear the glyph's 12 px offset and 18 px width and leave 8 px before the text.
        // Its height position is left to the placer, since a combo's height can change.
        choice.combo->setStyleSheet(QStringLiteral("QComboBox { padding-left: 38px; }"));
        new ChoiceIconPlacer(choice.combo, glyph);
    }
    column->addWidget(choice.combo);
    if (!helpText.isEmpty()) {
        choice.help = label(helpText, 12, 400, kGrey, choice.box);
        choice.help->setObjectName(objectName + QStringLiteral("Help"));
        column->addWidget(choice.help);
    }
    choice.error = intakeUiErrorLine(choice.box, objectName);
    column->addWidget(choice.error);
    QLabel *error = choice.error;
    // activated fires when the user picks an entry, even the current one, but not for
    // setCurrentIndex, so a selection made by code keeps the error visible.
    QObject::connect(choice.combo, &QComboBox::activated, error, [error] { error->hide(); });
    return choice;
}

// Just the line below changes; unlike the text fields, the combo itself gets no error mark.
void setChoiceError(const Choice &choice, const QString &message)
{
    choice.error->setText(message);
    choice.error->setVisible(!message.isEmpty());
}

// Replaces the whole list. Each pair is value first, then shown text; the value is stored as item
// data, which `disabled`, `current` and choiceValue all go by.
void setChoiceItems(QComboBox *combo, const QList<QPair<QString, QString>> &items, const QString &current,
                    const QStringList &disabled)
{
    // Clearing, adding the first entry and selecting would each announce a new index; blocked, a
    // refill isn't mistaken for a choice by the user.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto &[value, text] : items)
        combo->addItem(text, value);
    // A combo's default model is a standard item model, whose items can be disabled one by one.
    // With another kind of model the entries stay enabled.
    if (auto *model = qobject_cast<QStandardItemModel *>(combo->model())) {
        for (int i = 0; i < combo->count(); ++i) {
            if (disabled.contains(combo->itemData(i).toString()))
                model->item(i)->setEnabled(false);
        }
    }
    // An index of -1 means nothing selected. An unknown value ends there too, since findData
    // returns -1: with values a, b and c, "c" selects index 2 and "z" selects none. A disabled
    // entry can still be selected this way.
    combo->setCurrentIndex(current.isEmpty() ? -1 : combo->findData(current));
}

// A missing combo and one without a selection both give an empty string, so an entry whose own
// value is empty looks the same as no choice.
QString choiceValue(const QComboBox *combo)
{
    if (!combo || combo->currentIndex() < 0)
        return QString();
    return combo->currentData().toString();
}

// Returns the check box, but the widget to place in a layout is the row around it, handed out
// through `rowOut`; pass null when the row isn't needed.
QCheckBox *checkRow(QWidget *parent, const QString &objectName, const QString &title, const QString &subtitle,
                    QWidget **rowOut)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName + QStringLiteral("Row"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    auto *box = new QCheckBox(buttonCaption(title), row);
    box->setObjectName(objectName);
    QFont f = box->font();
    f.setWeight(QFont::DemiBold);
    box->setFont(f);
    column->addWidget(box);
    if (!subtitle.isEmpty()) {
        QLabel *sub = label(subtitle, 12, 400, kGrey, row);
        sub->setContentsMargins(26, 0, 0, 0);
        column->addWidget(sub);
    }
    if (rowOut)
        *rowOut = row;
    return box;
}

QWidget *chipRow(QWidget *parent, const QString &objectName, const QStringList &labels,
                 const std::function<void(const QString &)> &picked)
{
    return Kit::quickChips(parent, objectName, labels, picked);
}

QFrame *note(QWidget *parent, const QString &objectName, QRgb foreground, QRgb background, QLabel **textOut)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 10, 12, 10);
    QLabel *text = label(QString(), 13, 500, foreground, frame);
    text->setObjectName(objectName + QStringLiteral("Text"));
    column->addWidget(text);
    // The frame's name has to be set before this call, which builds its selector from it.
    setNoteColours(frame, text, foreground, background);
    if (textOut)
        *textOut = text;
    return frame;
}

// Can be called again to recolour a note: each call replaces both style sheets whole. The text's
// own ground stays transparent so that the frame's rounded fill shows through.
void setNoteColours(QFrame *frame, QLabel *text, QRgb foreground, QRgb background)
{
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                             .arg(frame->objectName(), Kit::rgba(QColor::fromRgba(background))));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Kit::rgba(QColor::fromRgba(foreground))));
}

QWidget *stepTitle(QWidget *parent, const QString &title, const QString &subtitle, QLabel **titleLabel,
                   QLabel **subtitleLabel)
{
    Kit::HeadingLook look;
    look.title = Kit::TextRole::stepTitle();
    look.subtitle = Kit::TextRole::stepSubtitle();
    look.gap = 4;
    look.below = 6;
    look.titleName = QStringLiteral("intakeStepTitle");
    look.subtitleName = QStringLiteral("intakeStepSubtitle");
    return Kit::heading(title, subtitle, look, parent, titleLabel, subtitleLabel);
}

QWidget *sectionHeader(QWidget *parent, const QString &title, const QString &icon)
{
    return Kit::sectionHeader(title, icon, QStringLiteral("intakeSectionHeader"), parent);
}

QFrame *card(QWidget *parent, const QString &objectName)
{
    QFrame *frame = Kit::card(parent, QStringLiteral("intakeCard"), Kit::CardLooks::form());
    // An empty name falls back to the shared one, so such cards can't be told apart by name.
    frame->setObjectName(objectName.isEmpty() ? QStringLiteral("intakeCard") : objectName);
    return frame;
}

QPushButton *primaryButton(const QString &text, QWidget *parent, const QString &objectName)
{
    return Kit::formButton(text, parent, objectName);
}

QPushButton *outlinedButton(const QString &text, QWidget *parent, const QString &objectName)
{
    return Kit::formButton(text, parent, objectName, AppTheme::Role::secondaryButton);
}

// ---- Step indicator ----

bool motionWanted()
{
    // Follows the application-wide switch for interface effects; with it off, steps change at
    // once.
    return QApplication::isEffectEnabled(Qt::UI_General);
}

namespace {

// Mixes channel by channel, from `from` at t = 0 to `to` at t = 1: a channel going from 200 to 100
// stands at 175 for t = 0.25. Alpha is mixed as well, which lets a border fade in from
// transparent.
QColor stepMix(const QColor &from, const QColor &to, qreal t)
{
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

const QColor kStepGreen = QColor::fromRgba(kGreen);
const QColor kStepPale(0xE2, 0xE8, 0xF0);
const QColor kStepLaterFill(0xF8, 0xFA, 0xFC);
const QColor kStepLaterBorder(0xCB, 0xD5, 0xE1);

} // namespace

StepIndicator::StepIndicator(QStringList labels, int compactWidth, QWidget *parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_compactWidth(compactWidth)
    , m_change(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("intakeStepIndicator"));
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The step names are painted here, not by labels: a notice keeps clear of them as of a
    // label's text.
    NoticeSpace::markRead(this);
    // The value is the blend's progress from 0 to 1 and nothing else; every change of it just asks
    // for a repaint, and the painting code reads it back.
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_change->setDuration(250);
    connect(m_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The step being left is remembered before it is overwritten, as the blend needs both. A change
// during a running blend restarts from the full look of the step just left, not from the
// half-mixed colours on screen. The index isn't range-checked here.
void StepIndicator::setCurrent(int step)
{
    if (step == m_current)
        return;
    m_previous = m_current;
    m_current = step;
    m_change->stop();
    if (motionWanted() && isVisible())
        m_change->start();
    update();
}

// Connector `index` joins circle `index` to the next one and is green once the current step lies
// beyond it. Going from step 1 to step 2, connector 1 blends from pale to green while connector 0
// stays green.
QColor StepIndicator::connectorColour(int index) const
{
    const QColor before = index < m_previous ? kStepGreen : kStepPale;
    const QColor now = index < m_current ? kStepGreen : kStepPale;
    if (m_change->state() != QAbstractAnimation::Running)
        return now;
    return stepMix(before, now, m_change->currentValue().toReal());
}

// Uses the same width limit as paintEvent and must change with it: exactly at the limit all names
// show. A current step outside the list gives an empty name.
QStringList StepIndicator::shownLabels() const
{
    if (width() >= m_compactWidth)
        return m_labels;
    return {m_labels.value(m_current)};
}

QSize StepIndicator::sizeHint() const
{
    return {400, 64};
}

// Each step gets an equal slot with its circle in the middle. At 400 px and four steps a slot is
// 100 px: the circles centre on 50, 150, 250 and 350, and the first connector runs from 50 + 13 +
// 4 = 67 to 150 - 17 = 133.
void StepIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = int(m_labels.size());
    if (n == 0)
        return;
    const bool compact = width() < m_compactWidth;
    const double slot = double(width()) / n;
    const int radius = 13;
    const int cy = 20;
    const QColor green = kStepGreen;
    const QColor grey = QColor::fromRgba(kGrey);
    const bool changing = m_change->state() == QAbstractAnimation::Running;
    // Without a running blend t is 1 and both sides of each mix are the current step, so the same
    // code paints the resting look.
    const qreal t = changing ? m_change->currentValue().toReal() : 1.0;
    for (int i = 0; i + 1 < n; ++i) {
        const double x1 = slot * (i + 0.5) + radius + 4;
        const double x2 = slot * (i + 1.5) - radius - 4;
        p.setPen(QPen(connectorColour(i), 2));
        p.drawLine(QPointF(x1, cy), QPointF(x2, cy));
    }
    // A circle's fill and border as the step `s` gives them.
    const auto fillAt = [](int i, int s) { return i <= s ? kStepGreen : kStepLaterFill; };
    const auto borderAt = [](int i, int s) { return i <= s ? QColor(Qt::transparent) : kStepLaterBorder; };
    QFont numberFont = font();
    numberFont.setPixelSize(12);
    numberFont.setBold(true);
    QFont labelFont = font();
    labelFont.setPixelSize(12);
    for (int i = 0; i < n; ++i) {
        const QPointF centre(slot * (i + 0.5), cy);
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // From step 1 to step 2, circle 2 alone differs between the two states and turns green
        // gradually. Ticks, numbers and names aren't blended; they follow the new step from the
        // first frame.
        const QColor fill = stepMix(fillAt(i, changing ? m_previous : m_current), fillAt(i, m_current), t);
        const QColor border = stepMix(borderAt(i, changing ? m_previous : m_current), borderAt(i, m_current), t);
        // A border mixed down to alpha 0 gets no pen at all, so reached circles are pure fill.
        p.setPen(border.alpha() == 0 ? QPen(Qt::NoPen) : QPen(border, 1.5));
        p.setBrush(fill);
        p.drawEllipse(circle);
        if (i < m_current) {
            AppIcon::paint(p, circle.adjusted(6, 6, -6, -6), QStringLiteral("check"), Qt::white);
        } else {
            p.setPen(i == m_current ? QColor(Qt::white) : grey);
            p.setFont(numberFont);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }
        // On a narrow widget the slots are too small for names, so the current one alone is drawn,
        // centred over the full width and not under its circle.
        if (compact && i != m_current)
            continue;
        QFont f = labelFont;
        f.setBold(i == m_current);
        p.setFont(f);
        p.setPen(i == m_current ? green : (i < m_current ? QColor::fromRgba(kDark) : grey));
        const QRectF text(slot * i, cy + radius + 4, slot, 20);
        p.drawText(compact ? QRectF(0, cy + radius + 4, width(), 20) : text, Qt::AlignHCenter | Qt::AlignTop,
                   m_labels.at(i));
    }
}

// ---- Step pages ----

// Paints the two pages' pictures over the stack while a change runs.
class StepPages::Pictures : public QWidget
{
public:
    // A plain child of the stack, not a page added to it, so it doesn't count in count() or shift
    // any index. Clicks pass through it to the live page below.
    explicit Pictures(StepPages *pages)
        : QWidget(pages)
        , m_pages(pages)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QPixmap leaving;
    QPixmap entering;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The fill covers the live page underneath, which already shows the new step and would
        // otherwise shine through the half-transparent pictures.
        p.fillRect(rect(), palette().color(QPalette::Window));
        const qreal w = width();
        p.setOpacity(1.0 - m_pages->enteringOpacity());
        p.drawPixmap(QPointF(m_pages->leavingOffset() * w, 0), leaving);
        p.setOpacity(m_pages->enteringOpacity());
        p.drawPixmap(QPointF(m_pages->enteringOffset() * w, 0), entering);
    }

private:
    StepPages *m_pages;
};

StepPages::StepPages(QWidget *parent)
    : QStackedWidget(parent)
    , m_transition(new QVariantAnimation(this))
    , m_pictures(new Pictures(this))
{
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(300);
    connect(m_transition, &QVariantAnimation::valueChanged, m_pictures, [this] { m_pictures->update(); });
    // At the end the cover goes and the live page shows; the two pictures are dropped so that
    // their memory isn't held between changes.
    connect(m_transition, &QVariantAnimation::finished, m_pictures, [this] {
        m_pictures->hide();
        m_pictures->leaving = QPixmap();
        m_pictures->entering = QPixmap();
    });
}

// An index out of range, or the current one, is ignored. The stack switches before the animation
// starts, so currentIndex() names the new step throughout, and the movement is pictures alone.
void StepPages::showStep(int index)
{
    if (index == currentIndex() || index < 0 || index >= count())
        return;
    // stop() doesn't emit finished, so a change cut short has to hide its own cover here;
    // otherwise it would also be caught in the way of an immediate switch.
    m_transition->stop();
    m_pictures->hide();
    QWidget *old = currentWidget();
    if (!old || !motionWanted() || !isVisible() || width() <= 0) {
        setCurrentIndex(index);
        return;
    }
    // The old page is pictured before the switch and the new one after it. raise follows the
    // switch too, so the cover ends up above the page just brought forward.
    m_pictures->leaving = old->grab();
    setCurrentIndex(index);
    m_pictures->entering = currentWidget()->grab();
    m_pictures->setGeometry(rect());
    m_pictures->raise();
    m_pictures->show();
    m_transition->start();
}

namespace {

// Elapsed share of the time, 150 ms of 300 giving 0.5. At rest it is 1, so the new page reads as
// fully arrived.
qreal stepPagesProgress(const QVariantAnimation *transition)
{
    if (transition->state() != QAbstractAnimation::Running)
        return 1.0;
    return std::clamp(qreal(transition->currentTime()) / transition->duration(), 0.0, 1.0);
}

// Position is eased while opacity stays linear: a quarter of the way in time gives 4 * 0.25³ =
// 0.0625 of the slide, and half gives 0.5.
qreal stepPagesSlide(const QVariantAnimation *transition)
{
    return QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(stepPagesProgress(transition));
}

} // namespace

// A fraction of the stack's width: at 1000 px the new page starts 80 px to the right, is 75 px off
// after a quarter of the time and ends at 0.
qreal StepPages::enteringOffset() const
{
    return 0.08 * (1.0 - stepPagesSlide(m_transition));
}

qreal StepPages::enteringOpacity() const
{
    return stepPagesProgress(m_transition);
}

// The old page drifts the other way, from 0 to 80 px left at that width. At rest this reads -0.08,
// which has no effect as the pictures are hidden then.
qreal StepPages::leavingOffset() const
{
    return -0.08 * stepPagesSlide(m_transition);
}

} // namespace IntakeUi
