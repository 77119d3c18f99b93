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

// What both cargo lists share: the loaded rows their filter lets through (by index into
// what was loaded, in order) and the selection, by cargo id, that they read from the screen.
class CoopCargoListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The selection changed: every card repaints its state.
    void refreshSelection();
    // True when at least one row is shown and every shown row is selected.
    bool allVisibleSelected() const;

    int rowCount(const QModelIndex &parent = {}) const override;

protected:
    CoopCargoListModel(const QSet<QString> *selection, QObject *parent);

    // How many rows were loaded; whether loaded row `loaded` passes the filter; its cargo id.
    virtual int loadedCount() const = 0;
    virtual bool passesFilter(int loaded) const = 0;
    virtual QString cargoId(int loaded) const = 0;
    void refilter();
    // The shown rows of `loaded`, in order.
    template <typename Row>
    QList<Row> shownOf(const QList<Row> &loaded) const
    {
        QList<Row> out;
        out.reserve(m_visible.size());
        for (int i : m_visible)
            out.append(loaded[i]);
        return out;
    }

    const QSet<QString> *m_selection;
    QList<int> m_visible;
};

class CoopBatchListModel : public CoopCargoListModel
{
    Q_OBJECT
public:
    CoopBatchListModel(const QSet<QString> *selection, QObject *parent = nullptr);

    void setBatches(const QList<BatchItem> &received);
    void setFilter(const QString &search, const QString &commodity);

    const QList<BatchItem> &received() const { return m_received; }
    QList<BatchItem> visibleBatches() const;
    QStringList visibleIds() const;

    QVariant data(const QModelIndex &index, int role) const override;

private:
    int loadedCount() const override { return int(m_received.size()); }
    bool passesFilter(int loaded) const override;
    QString cargoId(int loaded) const override { return m_received[loaded].batchId; }

    QList<BatchItem> m_received;
    QString m_search;
    QString m_commodity = QStringLiteral("All");
};

class CoopLotListModel : public CoopCargoListModel
{
    Q_OBJECT
public:
    CoopLotListModel(const QSet<QString> *selection, QObject *parent = nullptr);

    void setLots(const QList<QVariantMap> &lots);
    void setSearch(const QString &search);
    // The lot menu's entry: "Release for mill dispatch" for dry parchment at a wet mill.
    void setAtWetMill(bool atWetMill) { m_atWetMill = atWetMill; }

    const QList<QVariantMap> &lots() const { return m_lots; }
    QList<QVariantMap> visibleLots() const;
    QVariantMap visibleLot(int row) const;
    QString menuEntry(const QVariantMap &lot) const;

    QVariant data(const QModelIndex &index, int role) const override;

private:
    int loadedCount() const override { return int(m_lots.size()); }
    bool passesFilter(int loaded) const override;
    QString cargoId(int loaded) const override;

    QList<QVariantMap> m_lots;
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
