#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QStyledItemDelegate>

// The dry parchment lots of the mill dispatch, filtered by the search, each shown as a
// card with its check box, title, product form and the chips of its dispatch weight,
// bags, grade and variety. The selection belongs to the screen.
class ParchmentLotListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, titleRole, formRole, chipsRole, selectedRole };

    explicit ParchmentLotListModel(const QStringList *selection, QObject *parent = nullptr);

    void setLots(const QList<QVariantMap> &lots);
    void setSearch(const QString &search);
    void refreshSelection();
    const QList<QVariantMap> &visibleLots() const { return m_visible; }
    QString lotIdAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const QStringList *m_selection;
    QList<QVariantMap> m_lots;
    QList<QVariantMap> m_visible;
    QString m_search;
};

class ParchmentLotDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 112;
    static constexpr int kGap = 12;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void toggleRequested(int row);
};
