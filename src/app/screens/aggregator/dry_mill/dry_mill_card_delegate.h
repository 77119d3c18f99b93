#pragma once

#include "widgets/card_click_delegate.h"
#include "widgets/pull_to_refresh.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QVariantMap>

class QAbstractItemModel;
class QAbstractItemView;
class QListView;
class QStandardItem;
class QTimer;

// Paints the rows of the dry-mill and warehouse lists as cards: an optional square lead
// badge (a grade), the title with an optional copy control, a status pill at the right,
// one line per detail (each elided, in its own tone) and a row of buttons at the bottom
// right. A row marked as a section header is painted as a heading with a summary line.
// Presses on the copy control and on enabled buttons are reported; any other press falls
// through to the view (clicked, current row).
class DryMillCardDelegate : public CardClickDelegate
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 40,
        BadgeRole,         // QString, "" for none
        BadgeToneRole,     // QColor
        LeadRole,          // QString: the square badge's text, "" for none
        LeadToneRole,      // QColor
        LinesRole,         // QStringList
        LineTonesRole,     // QVariantList of QColor, one per line (missing: muted)
        ButtonsRole,       // QStringList; the last one is filled unless FilledButtonRole says otherwise
        DisabledButtonsRole, // QVariantList of the indexes of disabled buttons
        CopyRole,          // bool: a copy control beside the title
        ActiveRole,        // bool: the card is the one being worked on
        HeaderRole,        // bool: a section heading (title and one summary line)
        RowRole,           // QVariantMap: the backend row the card shows
        ChipRole,          // QString: a location chip beside the title, "" for none
        BorderToneRole,    // QColor: the card's border when it signals a state (pending)
        ButtonTonesRole,   // QVariantList of QColor, one per button (missing: the accent)
        BusyButtonRole,    // int: the button that shows a small turning arc, -1 for none
        FilledButtonRole,  // int: the filled button (missing: the last one), -1 for none
    };
    static constexpr int kMaxCardWidth = 960;

    struct Geometry
    {
        QRect card;
        QRect lead;
        QRect title;
        QRect copy;
        QRect chip;
        QRect badge;
        QList<QRect> lines;
        QList<QRect> buttons;
        int height = 0;
    };
    static Geometry geometry(const QRect &itemRect, const QModelIndex &index);

    // A card item with its texts; the row travels in RowRole.
    static QStandardItem *cardItem(const QVariantMap &row, const QString &title, const QStringList &lines);
    // A frameless list of these cards over `model`, named `objectName`: its rows follow its
    // width, it scrolls smoothly and only up and down, on a transparent background, without
    // editing; pulling it down runs `refresh`. The caller gives it its delegate.
    static QListView *cardList(const QString &objectName, QAbstractItemModel *model,
                               PullToRefresh::AwaitedRefresh refresh);

    explicit DryMillCardDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    // The row of the pressed card. Connect queued when the handler rebuilds the model.
    void buttonClicked(const QVariantMap &row, int button);
    void copyClicked(const QVariantMap &row);

protected:
    bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                      const QModelIndex &index) override;

private:
    QAbstractItemView *m_view;
    // Turns the arcs of busy buttons while one is painted.
    QTimer *m_busyTick;
    mutable bool m_busyPainted = false;
};
