#pragma once

#include <QtWidgets/QWidget>

class QLineEdit;
class QToolButton;

// A quantity stepper of a cart line: minus, a four-digit field and plus. It reports a new
// quantity through quantityChanged and never changes its own quantity: the owner sets it
// back with setQuantity. Minus reports quantity - 1 (0 means removal), plus reports
// quantity + 1 held to the bounds; typing reports a valid number at once; leaving the
// field or pressing Enter commits the text (anything unreadable shows the quantity again).
class CartQuantityControl : public QWidget
{
    Q_OBJECT
public:
    CartQuantityControl(qint64 quantity, qint64 minQuantity = 0, qint64 maxQuantity = 9999, QWidget *parent = nullptr);

    qint64 quantity() const { return m_quantity; }
    // The field shows the new quantity, unless it has focus and already reads as it.
    void setQuantity(qint64 quantity);
    // While false the buttons and the field change nothing.
    void setInteractive(bool interactive);

    QLineEdit *field() const { return m_field; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }

    // Commits what the field holds (what leaving it does).
    void commitText();

Q_SIGNALS:
    void quantityChanged(qint64 quantity);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(qint64 quantity);
    void onTextEdited(const QString &text);

    qint64 m_quantity = 0;
    qint64 m_min = 0;
    qint64 m_max = 9999;
    bool m_interactive = true;
    QToolButton *m_minus = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_plus = nullptr;
};
