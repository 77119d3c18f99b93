#pragma once

#include <QtGui/QFont>
#include <QtCore/QMargins>
#include <QtCore/QVarLengthArray>
#include <QtWidgets/QLabel>

// A text label that keeps the heights it has given for each width. QLabel lays out its
// whole text again each time a layout asks its height for a width, and nested layouts ask
// the same label hundreds of times while a page is built and shown; the heights are kept
// while the text, font, alignment, wrapping, margins and style stay as they were.
// It adds no meta-object of its own: to style sheets and look-ups it is a QLabel.
class MeasuredLabel : public QLabel
{
public:
    explicit MeasuredLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Measured
    {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
        bool wordWrap = false;
        bool operator==(const Measured &) const = default;
    };
    Measured measured() const;

    mutable Measured m_for;
    mutable QVarLengthArray<QPair<int, int>, 8> m_heights;
};
