#pragma once

#include "services/farmer/batch_item.h"
#include "widgets/card_click_delegate.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>

// The two cargo lists of the cooperative truck dispatch: the received harvest batches and
// the dispatchable aggregate lots, each filtered by its search (the batches also by their
// commodity chip). Both read the selection from the screen, which owns it, and show every
// row as one card through CoopCargoDelegate.
namespace CoopCargo {
enum Role {
    idRole = Qt::UserRole + 1,
    titleRole,
    tagRole,
    lineOneRole,
    lineTwoRole,
    rightTopRole,
    rightBottomRole,
    iconRole,
    selectedRole,
    menuRole, // true when the card has an options button
    monoLineTwoRole,
};
} // namespace CoopCargo

class CoopBatchListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    CoopBatchListModel(const QSet<QString> *selection, QObject *parent = nullptr);

    void setBatches(const QList<BatchItem> &received);
    void setFilter(const QString &search, const QString &commodity);
    // The selection changed: every card repaints its state.
    void refreshSelection();

    const QList<BatchItem> &received() const { return m_received; }
    QList<BatchItem> visibleBatches() const;
    QStringList visibleIds() const;
    bool allVisibleSelected() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void refilter();

    const QSet<QString> *m_selection;
    QList<BatchItem> m_received;
    QList<int> m_visible;
    QString m_search;
    QString m_commodity = QStringLiteral("All");
};

class CoopLotListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    CoopLotListModel(const QSet<QString> *selection, QObject *parent = nullptr);

    void setLots(const QList<QVariantMap> &lots);
    void setSearch(const QString &search);
    void refreshSelection();
    // The lot menu's entry: "Release for mill dispatch" for dry parchment at a wet mill.
    void setAtWetMill(bool atWetMill) { m_atWetMill = atWetMill; }

    const QList<QVariantMap> &lots() const { return m_lots; }
    QList<QVariantMap> visibleLots() const;
    QVariantMap visibleLot(int row) const;
    bool allVisibleSelected() const;
    QString menuEntry(const QVariantMap &lot) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void refilter();

    const QSet<QString> *m_selection;
    QList<QVariantMap> m_lots;
    QList<int> m_visible;
    QString m_search;
    bool m_atWetMill = false;
};

// One cargo card: the check ring, the icon, the title with its tag, two lines and the
// figures on the right; a lot card also has its options button. A press on the card asks
// for a toggle, a press on the options button for the menu.
class CoopCargoDelegate : public CardClickDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 84;
    static constexpr int kGap = 10;

    // An event other than a button's release goes unanswered.
    explicit CoopCargoDelegate(QObject *parent = nullptr) : CardClickDelegate(parent, false) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where a card's options button sits within `cardRect`.
    static QRect menuRect(const QRect &cardRect);

Q_SIGNALS:
    void toggleRequested(int row);
    void menuRequested(int row, const QPoint &globalPos);

protected:
    bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                      const QModelIndex &index) override;
};
