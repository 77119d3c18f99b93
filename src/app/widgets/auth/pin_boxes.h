#pragma once

#include <QtWidgets/QWidget>

class QLineEdit;

// Four PIN boxes over one hidden text input (at most 4 characters). Box i shows the i-th
// typed character (a dot when obscured); the next box to fill is outlined in blue. A tap
// on the row gives the input the focus. completed() follows every typed change that
// leaves exactly 4 characters.
class PinBoxes : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLength = 4;

    explicit PinBoxes(bool obscure, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setObscure(bool obscure);
    bool obscure() const { return m_obscure; }
    // The hidden input (object name: this widget's name followed by "Input").
    QLineEdit *input() const { return m_input; }
    void focusInput();

    // What box `index` shows for `typed`, and which box is marked (-1: none).
    static QString boxText(const QString &typed, int index, bool obscure);
    static int markedBox(const QString &typed);

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void completed(const QString &pin);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLineEdit *m_input = nullptr;
    bool m_obscure = true;
    bool m_typed = false;
};
