#pragma once

#include <QtCore/QHash>
#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

class GradeStockModel;
class QLineEdit;
class QVariantAnimation;

// The loading entries of one selected grade lot, opened as the card's persistent editor:
// "Dispatch Net Weight (kg)" and "Loaded Package / Bag Count". Every edit goes straight
// into the model (the screen checks the entries before its transport step).
class GradeQuantityPanel : public QWidget
{
    Q_OBJECT
public:
    GradeQuantityPanel(const QPersistentModelIndex &index, QWidget *parent);

    QLineEdit *weightField() const { return m_weight; }
    QLineEdit *bagField() const { return m_bags; }
    // Shows the model's texts (a field being typed in keeps its cursor).
    void showTexts(const QString &weight, const QString &bags);

private:
    QPersistentModelIndex m_index;
    QLineEdit *m_weight;
    QLineEdit *m_bags;
};

// One dispatchable grade lot of a GradeStockModel, painted as a selectable card: the top
// strip and border (teal when selected), the check box, the output lot code, its source,
// owner hub, return warehouse and form lines, the grade and "RELEASED" pills, and three
// chips (available weight, bags or "Bulk", location). A tap on the card toggles the
// selection; a selected card grows by the "Dispatch Quantity for Loading" panel, which
// the view opens as the row's persistent editor. A change of selection moves the strip's
// and border's colour and the border's width over 200 ms.
class ReleasedGradeOutputCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kPanelHeight = 134;
    static constexpr int kSelectionMs = 200;
    // The space around each card inside its item: half the gap between two cards.
    static constexpr int kCardMargin = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Follows the selection of `stock`: each lot whose selection changes after its card was
    // drawn moves to its new look.
    void followSelection(GradeStockModel *stock);
    // How far a card has moved towards the selected look (0 unselected, 1 selected).
    qreal selectionProgress(const QString &lotId, bool selected) const;
    // The motion of one lot's last change, or null before its first.
    QVariantAnimation *selectionMotion(const QString &lotId) const { return m_motions.value(lotId); }

    // The width of one card (the view's column width); 0 follows the item rectangle.
    void setItemWidth(int width) { m_itemWidth = width; }
    int itemWidth() const { return m_itemWidth; }

    // The card's upper part, which a tap toggles.
    static QRect tapArea(const QRect &itemRect, const QModelIndex &index, const QFont &font);
    // The lines under the lot code, as shown.
    static QStringList detailLines(const QVariantMap &row);
    // The three chip labels.
    static QStringList chipLabels(const QVariantMap &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    // A card's look moved: the view repaints.
    void selectionMotionChanged();

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void moveSelection(const QString &lotId, bool selected);

    int m_itemWidth = 0;
    // The selection each lot was last drawn or moved with.
    mutable QHash<QString, bool> m_known;
    QHash<QString, QVariantAnimation *> m_motions;
};
