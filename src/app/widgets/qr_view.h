#pragma once

#include "platform/qr/qr_encoder.h"

#include <QtWidgets/QWidget>

// A QR code on screen: the text's symbol (level L) drawn square and centred on white,
// with a quiet zone of `quietZone` modules so phone cameras and scanners read it. Module
// edges fall on whole pixels wherever the size allows, so the code stays sharp.
class QrView : public QWidget
{
    Q_OBJECT
public:
    explicit QrView(QWidget *parent = nullptr);
    explicit QrView(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // A text too long for a QR code shows an empty white square and logs the failure.
    void setText(const QString &text);
    void setQuietZone(int modules);
    void setDarkColor(const QColor &color);
    const QrMatrix &matrix() const { return m_matrix; }

    QSize sizeHint() const override { return QSize(200, 200); }
    QSize minimumSizeHint() const override { return QSize(64, 64); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QrMatrix m_matrix;
    int m_quietZone = 2;
    QColor m_dark = Qt::black;
};
