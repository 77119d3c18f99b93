#pragma once

#include <QtWidgets/QLabel>

// A one-line label that, each time it is resized, shows its text cut with an ellipsis at the
// right to the label's whole width. Until the first resize it shows whatever the owner set.
class WidthElidedLabel : public QLabel
{
public:
    WidthElidedLabel(const QString &text, QWidget *parent);

    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_full;
};
