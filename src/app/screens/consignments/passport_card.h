#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include <qcoro/qcorotask.h>

class QPushButton;
namespace Kit {
class Spinner;
} // namespace Kit

// The QR code of a passport link as the card shows and shares it: 210 × 210 px, white,
// with a 10 px margin around black square modules (level L, the smallest symbol).
class PassportQrImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSide = 210;
    static constexpr int kMargin = 10;

    explicit PassportQrImage(const QString &link, QWidget *parent = nullptr);
    QString link() const { return m_link; }
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_link;
};

// A delivered consignment's public product passport: the QR of its link to print or place
// on the final shipment, the link as selectable text, "Share QR code" and "Copy public
// link". A token that is not exactly 64 characters long gives an empty, hidden card.
class PublicPassportCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr const char *kQrFileName = "kavendu-product-passport-qr.png";

    explicit PublicPassportCard(const QString &token, QWidget *parent = nullptr);

    static bool isUsableToken(const QString &token) { return token.size() == 64; }
    bool hasPassport() const { return !m_link.isEmpty(); }
    QString link() const { return m_link; }
    bool isBusy() const { return m_busy; }

    // The QR alone as a PNG at one pixel per point; fails with "QR code is not ready
    // yet." without a QR on screen and "QR code image could not be created." when the
    // image cannot be encoded.
    QByteArray renderQrPng() const;
    // Hands the QR image to the share sheet; a failure is shown as "Could not prepare QR
    // code: " and its text. One share at a time.
    QCoro::Task<> shareQrCode(QString link);
    void copyLink();

private:
    void setBusy(bool busy);

    QString m_link;
    QPointer<PassportQrImage> m_qr;
    QPushButton *m_share = nullptr;
    Kit::Spinner *m_shareSpinner = nullptr;
    bool m_busy = false;
};
