#pragma once

#include <QtWidgets/QLabel>

// A one-line label that cuts its text with an ellipsis at the right when the label is too
// narrow; fullText() keeps the whole text (also the tool tip while it is cut).
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
