/*
 * Paints four PIN boxes from the text of a one-pixel line edit that takes the keys. Each change of
 * that text repaints the row and emits textChanged(); when the change came from typing and the
 * text is then four characters long, completed() follows. m_typed carries that distinction from
 * one signal of the input to the next. boxText() and markedBox() decide from the typed text alone
 * what a box shows and which one is outlined.
 */
#include "widgets/auth/pin_boxes.h"

#include "theme/app_theme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include <utility>

namespace {
constexpr QRgb kMarkBlue = 0xFF2563EB;
constexpr int kBoxHeight = 60;
constexpr int kBoxWidth = 56;
} // namespace

PinBoxes::PinBoxes(bool obscure, QWidget *parent)
    : QWidget(parent)
    , m_input(new QLineEdit(this))
    , m_obscure(obscure)
{
    // Connected before the first setObjectName() below, so the input's name follows this widget's
    // name from the start and after any later renaming.
    connect(this, &QObject::objectNameChanged, this,
            [this](const QString &name) { m_input->setObjectName(name + QStringLiteral("Input")); });
    setObjectName(QStringLiteral("pinBoxes"));
    // The row itself refuses the focus; a press on it is handed on to the input by
    // mousePressEvent().
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(kBoxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_input->setObjectName(QStringLiteral("pinBoxesInput"));
    m_input->setMaxLength(kLength);
    m_input->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_input->setContextMenuPolicy(Qt::NoContextMenu);
    // Invisible but still holding focus and keys: no frame, no text, no caret colour.
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: transparent;"
                                          " selection-background-color: transparent; min-height: 0; padding: 0; }"));
    m_input->setGeometry(0, 0, 1, 1);
    // Only typing completes: a PIN put back into the boxes when a view is redrawn does not
    // submit it again. The input reports the edit before the change, so the listeners of
    // textChanged() have the new text when completed() follows.
    connect(m_input, &QLineEdit::textEdited, this, [this] { m_typed = true; });
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Reading the flag also clears it, so a later setText() cannot pass for typing.
        const bool typed = std::exchange(m_typed, false);
        update();
        Q_EMIT textChanged(text);
        if (typed && text.size() == kLength)
            Q_EMIT completed(text);
    });
}

QString PinBoxes::text() const
{
    return m_input->text();
}

void PinBoxes::setText(const QString &text)
{
    // Equal text is skipped, which avoids a needless signal. Longer text is cut to its first four
    // characters: "12345" becomes "1234".
    if (m_input->text() != text)
        m_input->setText(text.left(kLength));
}

void PinBoxes::setObscure(bool obscure)
{
    m_obscure = obscure;
    update();
}

void PinBoxes::focusInput()
{
    m_input->setFocus(Qt::OtherFocusReason);
}

QString PinBoxes::boxText(const QString &typed, int index, bool obscure)
{
    if (index < 0 || index >= typed.size())
        return {};
    return obscure ? QStringLiteral("\u2022") : typed.mid(index, 1);
}

int PinBoxes::markedBox(const QString &typed)
{
    // The index equals the count typed so far: two characters mark box 2, the third one, and four
    // leave nothing to mark.
    return typed.size() < kLength ? int(typed.size()) : -1;
}

QSize PinBoxes::sizeHint() const
{
    // Four boxes of 56 px and three gaps of 16 px: 224 + 48 = 272 px wide, 60 px high.
    return {kLength * kBoxWidth + (kLength - 1) * 16, kBoxHeight};
}

void PinBoxes::mousePressEvent(QMouseEvent *event)
{
    focusInput();
    QWidget::mousePressEvent(event);
}

void PinBoxes::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QString typed = m_input->text();
    const int marked = markedBox(typed);
    // The spare width is split into five equal gaps, one before each box and one after the last.
    // At 272 px that is (272 - 224) / 5 = 9.6 px; at 224 px or less the gap is 0.
    const double gap = std::max(0.0, (width() - kLength * double(kBoxWidth)) / (kLength + 1));
    QFont digitFont = AppTheme::font(AppTheme::headlineMedium());
    digitFont.setPixelSize(26);
    p.setFont(digitFont);
    for (int i = 0; i < kLength; ++i) {
        const QRectF box(gap + i * (kBoxWidth + gap), 1, kBoxWidth, kBoxHeight - 2);
        const bool isMarked = i == marked && isEnabled();
        p.setPen(QPen(isMarked ? AppTheme::color(kMarkBlue) : AppTheme::color(AppTheme::Color::inputBorder),
                      isMarked ? 2.0 : 1.2));
        p.setBrush(AppTheme::color(i < typed.size() ? AppTheme::Color::surfaceContainerLowest
                                                    : AppTheme::Color::inputFill));
        // The stroke is centred on the outline, so the inset of 1 px keeps even the 2 px marked
        // border within the box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 14, 14);
        p.setPen(AppTheme::color(AppTheme::Color::headlineText));
        p.drawText(box, Qt::AlignCenter, boxText(typed, i, m_obscure));
    }
}
