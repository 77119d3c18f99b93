#pragma once

#include "utils/row_list_model.h"

#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/qrgb.h>

// One card of a review list: what it shows and the row it came from.
struct ReviewCard {
    QString key;            // the row's identity (busy marks, tests)
    QString icon;           // an AppIcon name on a tinted tile; empty: no tile
    QString title;
    QStringList lines;      // grey detail lines
    QString badge;          // a status shown in the workspace badge colours; empty: none
    QStringList chips;      // small grey labels
    int greenChips = 0;     // the first chips drawn on light green
    QStringList buttons;    // captions, right-aligned; the last one is the main (green) one
    QStringList redButtons; // captions among `buttons` drawn in red
    QVariantMap row;
    QString searchText;     // lower-cased search fields, one per line
};

// The cards of one list. Rows may be marked busy: their buttons are drawn disabled and
// report no clicks while the row's call runs.
class ReviewCardModel : public RowListModel<ReviewCard>
{
    Q_OBJECT
public:
    enum Role { CardRole = Qt::UserRole + 1, RowRole, BusyRole, KeyRole };

    using RowListModel::RowListModel;

    void setCards(QList<ReviewCard> cards);
    const QList<ReviewCard> &cards() const { return m_rows; }
    void setBusy(const QString &key, bool busy);
    bool isBusy(const QString &key) const { return m_busy.contains(key); }

    // The search text of a row: the given fields' text forms, lower-cased, one per line.
    static QString searchTextOf(const QVariantMap &row, const QStringList &fields);

protected:
    QVariant rowData(const ReviewCard &card, int role) const override;

private:
    QSet<QString> m_busy;
};

// The cards whose search text holds the typed text (trimmed, lower-cased); every card for
// a blank text.
class ReviewSearchFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSearchText(const QString &text);
    const QString &searchText() const { return m_needle; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_needle;
};

Q_DECLARE_METATYPE(ReviewCard)
