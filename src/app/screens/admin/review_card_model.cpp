/*
 * Holds the cards of one review list with their busy marks, and filters them by typed text.
 * searchTextOf lower-cases the fields of a row, setSearchText does the same to the typed text, and
 * filterAcceptsRow then needs only a plain substring test.
 */
#include "screens/admin/review_card_model.h"

QVariant ReviewCardModel::rowData(const ReviewCard &card, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return card.title;
    case CardRole:
        return QVariant::fromValue(card);
    case RowRole:
        return card.row;
    case BusyRole:
        return m_busy.contains(card.key);
    case KeyRole:
        return card.key;
    default:
        return {};
    }
}

void ReviewCardModel::setCards(QList<ReviewCard> cards)
{
    beginResetModel();
    m_rows = std::move(cards);
    endResetModel();
}

// Marks go by key, not by row, and setCards keeps them, so a row still waiting for its call stays
// busy when the cards are replaced. Setting the state a key already has emits nothing.
void ReviewCardModel::setBusy(const QString &key, bool busy)
{
    if (busy == m_busy.contains(key))
        return;
    if (busy)
        m_busy.insert(key);
    else
        m_busy.remove(key);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key == key) {
            const QModelIndex at = index(i);
            Q_EMIT dataChanged(at, at, {BusyRole});
        }
    }
}

QString ReviewCardModel::searchTextOf(const QVariantMap &row, const QStringList &fields)
{
    QString text;
    for (const QString &field : fields) {
        const QVariant value = row.value(field);
        if (value.isValid() && !value.isNull())
            text += value.toString().toLower();
        // Added for a missing value too. The line break keeps a search from matching across two
        // fields: with "Ac" and "me" in neighbouring fields, "acme" finds nothing.
        text += QLatin1Char('\n');
    }
    return text;
}

void ReviewSearchFilter::setSearchText(const QString &text)
{
    const QString needle = text.trimmed().toLower();
    if (needle == m_needle)
        return;
    m_needle = needle;
    invalidateFilter();
}

bool ReviewSearchFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_needle.isEmpty())
        return true;
    // The cast is unchecked, so the source model must be a ReviewCardModel.
    const auto *model = static_cast<const ReviewCardModel *>(sourceModel());
    if (sourceParent.isValid() || sourceRow >= model->cards().size())
        return false;
    return model->cards().at(sourceRow).searchText.contains(m_needle);
}
