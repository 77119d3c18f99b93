#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

// Cards dealt into columns by their position: card i goes to column i mod n, each column a
// stack of cards from the top. The number of columns follows the grid's own width through
// `columnsForWidth`, and the cards are dealt again whenever that number changes.
class ColumnStackGrid : public QWidget
{
    Q_OBJECT
public:
    using ColumnRule = std::function<int(int width)>;

    ColumnStackGrid(ColumnRule columnsForWidth, int spacing, QWidget *parent = nullptr);

    // Takes the cards (reparented to the grid) in their order.
    void setCards(const QList<QWidget *> &cards);
    int columnCount() const { return m_columns; }
    // The column a card stands in (-1 for a card not in the grid).
    int columnOf(const QWidget *card) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void deal(int columns);

    ColumnRule m_rule;
    int m_spacing;
    int m_columns = 0;
    QHBoxLayout *m_row = nullptr;
    QList<QVBoxLayout *> m_stacks;
    QList<QPointer<QWidget>> m_cards;
};
