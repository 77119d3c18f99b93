#pragma once

#include "services/farmer/activity_ledger_rules.h"
#include "utils/row_list_model.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtCore/QSet>
#include <QtGui/QPixmap>
#include <QtWidgets/QStyledItemDelegate>

#include <memory>

class HttpClient;

// The ledger's flattened rows (date labels and entries) of the visible activities.
class ActivityLedgerModel : public RowListModel<ActivityLedger::Row>
{
    Q_OBJECT
public:
    using RowListModel::RowListModel;
    enum Role { EntryIdRole = Qt::UserRole + 1, IsHeaderRole };

    void setEntries(QList<ActivityEntry> visible, const QDateTime &now);
    const QList<ActivityEntry> &visible() const { return m_visible; }
    const ActivityLedger::Row &row(int index) const { return m_rows.at(index); }
    const ActivityEntry &entryAt(int row) const { return m_visible.at(m_rows.at(row).entryIndex); }
    int rowOfEntry(const QString &id) const;

    void setWide(bool wide);
    bool wide() const { return m_wide; }
    void setSelectedId(const std::optional<QString> &id);
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    bool isExpanded(const QString &id) const { return m_expanded.contains(id); }
    // How far the card is open, from 0 (collapsed) to 1 (expanded): a toggled card opens or
    // closes over 250 ms.
    double openness(const QString &id) const;
    static constexpr int kExpandMs = 250;
    void toggleExpanded(const QString &id);
    const QSet<QString> &expandedIds() const { return m_expanded; }

protected:
    QVariant rowData(const ActivityLedger::Row &r, int role) const override;

private:
    QList<ActivityEntry> m_visible;
    QSet<QString> m_expanded;
    QHash<QString, double> m_opening; // cards on their way open or closed
    QHash<QString, QPointer<QVariantAnimation>> m_openings;
    std::optional<QString> m_selectedId;
    bool m_wide = false;
};

// The pictures of evidence photos painted in the list: local files at once, signed
// addresses once downloaded (then `loaded` asks for a repaint).
class ActivityPhotoCache : public QObject
{
    Q_OBJECT
public:
    static ActivityPhotoCache &instance();
    // The picture, or a null pixmap while it loads or when it cannot be had.
    QPixmap picture(const QString &path);

Q_SIGNALS:
    void loaded();

private:
    ActivityPhotoCache();
    ~ActivityPhotoCache() override;
    QHash<QString, QPixmap> m_pictures;
    QSet<QString> m_pending;
    std::unique_ptr<HttpClient> m_network; // made with the first download
};

// Paints date labels, the narrow layout's expandable cards and the wide layout's cards.
class ActivityLedgerDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kHeaderHeight = 40;
    static constexpr int kCardHeight = 76;
    static constexpr int kPhotoHeight = 150;

    // Where an expanded card draws its photo (to open it on a press).
    static QRect photoRect(const QRect &rowRect, const ActivityEntry &entry);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static int expandedHeight(const ActivityEntry &entry, int width);
};
