/*
 * Lets the user change a cart quantity by button or by typing, and tells the owner through
 * quantityChanged. The buttons, onTextEdited and commitText all go through report, which is silent
 * while the control isn't interactive. m_quantity changes only in setQuantity, so each step and
 * comparison starts from what the owner last set. The event filter on the field selects its text
 * on entry and commits it on leaving.
 */
#include "widgets/agrovet/cart_quantity_control.h"

#include "services/agrovet/agrovet_catalog_cart.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QEvent>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>

// Both bounds are held to 0 to kMaxQuantity, while the starting quantity is taken as given. The
// minimum must not exceed the maximum, as std::clamp requires.
CartQuantityControl::CartQuantityControl(qint64 quantity, qint64 minQuantity, qint64 maxQuantity, QWidget *parent)
    : QWidget(parent)
    , m_quantity(quantity)
    , m_min(std::clamp<qint64>(minQuantity, 0, AgrovetCatalogCart::kMaxQuantity))
    , m_max(std::clamp<qint64>(maxQuantity, 0, AgrovetCatalogCart::kMaxQuantity))
{
    setObjectName(QStringLiteral("cartQuantityControl"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#cartQuantityControl { background: #F0FDF4; border: 1px solid #BBF7D0; border-radius: 10px; }"
        "QToolButton { border: none; background: transparent; padding: 2px; }"
        "QLineEdit { border: none; background: transparent; font-weight: 700; color: #0F172A; font-size: 14px; }"));
    auto *row = Kit::row(this, {2, 2, 2, 2}, 0);
    const QColor green(AppTheme::Color::primary);
    m_minus = new QToolButton(this);
    m_minus->setObjectName(QStringLiteral("cartQuantityMinus"));
    m_minus->setIcon(ShellIcon::icon(QStringLiteral("remove"), 18, green));
    m_minus->setToolTip(QStringLiteral("Decrease quantity"));
    m_minus->setCursor(Qt::PointingHandCursor);
    m_field = new QLineEdit(QString::number(quantity), this);
    m_field->setObjectName(QStringLiteral("cartQuantityField"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setMaxLength(4);
    m_field->setFixedWidth(46);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Allows an empty field, so the user can delete the old number before typing a new one.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_field));
    m_field->installEventFilter(this);
    m_plus = new QToolButton(this);
    m_plus->setObjectName(QStringLiteral("cartQuantityPlus"));
    m_plus->setIcon(ShellIcon::icon(QStringLiteral("add"), 18, green));
    m_plus->setToolTip(QStringLiteral("Increase quantity"));
    m_plus->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_minus);
    row->addWidget(m_field);
    row->addWidget(m_plus);

    connect(m_minus, &QToolButton::clicked, this, [this] {
        // Losing focus runs commitText through the event filter, so typed text is settled before
        // the step is worked out from m_quantity.
        m_field->clearFocus();
        // Not clamped, unlike plus: going from 1 to 0 must reach the owner as a removal.
        report(m_quantity - 1);
    });
    connect(m_plus, &QToolButton::clicked, this, [this] {
        m_field->clearFocus();
        report(std::clamp<qint64>(m_quantity + 1, m_min, m_max));
    });
    // textEdited fires for user edits but not for setText, so setQuantity can't trigger another
    // report.
    connect(m_field, &QLineEdit::textEdited, this, &CartQuantityControl::onTextEdited);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        commitText();
        // Commits once more through the event filter; that pass stays silent once the owner has
        // set the reported quantity.
        m_field->clearFocus();
    });
}

void CartQuantityControl::setQuantity(qint64 quantity)
{
    m_quantity = quantity;
    // Rewriting the text during typing would move the cursor, so a field that already reads as
    // this quantity is left alone.
    if (m_field->hasFocus() && CartQuantityText::typed(m_field->text()) == std::optional<qint64>(quantity))
        return;
    m_field->setText(QString::number(quantity));
}

void CartQuantityControl::setInteractive(bool interactive)
{
    m_interactive = interactive;
    m_field->setReadOnly(!interactive);
}

void CartQuantityControl::report(qint64 quantity)
{
    if (!m_interactive)
        return;
    Q_EMIT quantityChanged(quantity);
}

void CartQuantityControl::onTextEdited(const QString &text)
{
    const std::optional<qint64> value = CartQuantityText::typed(text);
    if (!value)
        return;
    // With bounds 1 to 50, a typed 80 is reported as 50; when the owner sets 50, setQuantity
    // corrects the field.
    const qint64 held = std::clamp(*value, m_min, m_max);
    if (held != m_quantity)
        report(held);
}

void CartQuantityControl::commitText()
{
    const std::optional<qint64> value = CartQuantityText::committed(m_field->text());
    if (!value) {
        m_field->setText(QString::number(m_quantity));
        return;
    }
    const qint64 held = std::clamp(*value, m_min, m_max);
    // Shows the clamped number before reporting, so the field is tidy even when nothing changed.
    m_field->setText(QString::number(held));
    if (held != m_quantity)
        report(held);
}

bool CartQuantityControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        // Gaining focus and every tap on the field select its whole text, so that a new
        // quantity replaces the old one (the press itself places the cursor first).
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, m_field, [field = m_field] { field->selectAll(); });
        else if (event->type() == QEvent::FocusOut)
            commitText();
    }
    // The event is passed on, so the field still does its normal handling.
    return QWidget::eventFilter(watched, event);
}
