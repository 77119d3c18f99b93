#pragma once

#include "services/dispatch/dispatch_records.h"
#include "widgets/card_click_delegate.h"

#include <QtCore/QList>
#include <QtCore/QRect>

// Paints one dispatch of the history as a card: waybill heading and status pill,
// destination, truck and driver, the load box with the time and the manifest labels, and
// the two buttons "Download Waybill (PDF)" (disabled, reading "Generating PDF...", while
// that dispatch's PDF is made) and "QR Pass".
class DispatchCardDelegate : public CardClickDelegate
{
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 920;

    // Where the parts of a card lie inside an item rectangle.
    struct Geometry {
        QRect card;
        QRect header;
        QRect download;
        QRect qrPass;
        QList<QRect> chips;
        int height = 0;
    };
    static Geometry geometry(const QRect &itemRect, const DispatchRecord &record, const QFont &baseFont);
    // The text a chip at `chip` shows for `label`: the whole label unless the chip had to be
    // narrower than the card (then cut with an ellipsis).
    static QString shownChipText(const QRect &chip, const QString &label, const QFont &baseFont);

    // The card's texts from the top: heading, destination, truck, driver, load and time (the
    // driver and the time stand beside their icons, without a label).
    static QStringList cardTexts(const DispatchRecord &record);

    using CardClickDelegate::CardClickDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void downloadRequested(const DispatchRecord &record);
    void qrPassRequested(const DispatchRecord &record);

protected:
    bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                      const QModelIndex &index) override;
};
