/*
 * Keeps a list of cards and spreads them over vertical stacks standing side by side. Both setCards
 * and a resize that changes the column count end in deal, which tears the stacks down and rebuilds
 * them from m_cards. The cards are held by guarded pointers, so one destroyed elsewhere is
 * skipped.
 */
#include "widgets/imports/column_stack_grid.h"
#include "widgets/kit/kit_layout.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

ColumnStackGrid::ColumnStackGrid(ColumnRule columnsForWidth, int spacing, QWidget *parent)
    : QWidget(parent)
    , m_rule(std::move(columnsForWidth))
    , m_spacing(spacing)
{
    m_row = Kit::row(this, {0, 0, 0, 0}, spacing);
    // Any width is fine: the columns share what the page gives, so the grid never decides
    // how wide the page is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ColumnStackGrid::setCards(const QList<QWidget *> &cards)
{
    for (const QPointer<QWidget> &old : std::as_const(m_cards)) {
        // A card passed again is kept and reused; the others are destroyed.
        if (old && !cards.contains(old.data()))
            old->deleteLater();
    }
    m_cards.clear();
    for (QWidget *card : cards) {
        card->setParent(this);
        m_cards.append(card);
    }
    deal(std::max(1, m_rule(width())));
}

int ColumnStackGrid::columnOf(const QWidget *card) const
{
    for (int column = 0; column < m_stacks.size(); ++column) {
        if (m_stacks[column]->indexOf(const_cast<QWidget *>(card)) >= 0)
            return column;
    }
    return -1;
}

void ColumnStackGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At least one column whatever the rule returns, because deal takes a remainder by this
    // number.
    const int columns = std::max(1, m_rule(event->size().width()));
    if (columns != m_columns)
        deal(columns);
}

void ColumnStackGrid::deal(int columns)
{
    for (QVBoxLayout *stack : std::as_const(m_stacks)) {
        // Deletes the layout items, the closing stretch included, but not the cards.
        while (stack->count() > 0)
            delete stack->takeAt(0);
        m_row->removeItem(stack);
        delete stack;
    }
    m_stacks.clear();
    m_columns = columns;
    for (int column = 0; column < columns; ++column) {
        auto *stack = Kit::column(nullptr, {0, 0, 0, 0}, m_spacing);
        m_row->addLayout(stack, 1);
        m_stacks.append(stack);
    }
    int index = 0;
    for (const QPointer<QWidget> &card : std::as_const(m_cards)) {
        if (!card)
            continue;
        // Five cards in two columns land as 0, 2, 4 and 1, 3. The index counts living cards only,
        // so a destroyed one leaves no gap.
        m_stacks[index % columns]->addWidget(card);
        // setParent in setCards hides a widget, so it has to be shown again.
        card->show();
        ++index;
    }
    for (QVBoxLayout *stack : std::as_const(m_stacks))
        stack->addStretch(1);
}
