/*
 * Wraps a form in a frameless, vertically scrolling area whose size hints follow the content's
 * height at a given width.
 */
#include "screens/aggregator/finance/finance_form_scroll.h"

#include <QtWidgets/QLayout>

FinanceFormScroll::FinanceFormScroll(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("financeFormScroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
}

int FinanceFormScroll::heightForWidth(int width) const
{
    QWidget *content = widget();
    if (!content)
        return 0;
    // Wrapping content answers for the given width, directly or through its layout; otherwise its
    // fixed hint height is used.
    if (content->hasHeightForWidth())
        return content->heightForWidth(width);
    if (QLayout *layout = content->layout(); layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return content->sizeHint().height();
}

QSize FinanceFormScroll::sizeHint() const
{
    QWidget *content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const int width = content->sizeHint().width();
    // With a content hint 300 wide in an area already 500 wide, the hint is 300 by the height
    // needed at 500.
    return QSize(width, heightForWidth(qMax(width, this->width())));
}

QSize FinanceFormScroll::minimumSizeHint() const
{
    return QSize(120, 80);
}
