#include "widgets/processing/processing_list_states.h"

#include "widgets/app_icon.h"
#include "widgets/page_state_stack.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace ProcessingListStates {

QLabel *lineLabel(const QString &text, const QString &objectName, int px, int weight, const char *colour,
                  QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(QLatin1String(colour)));
    return label;
}

QLabel *label(const QString &text, const QString &objectName, int px, int weight, const char *colour, QWidget *parent)
{
    QLabel *label = lineLabel(text, objectName, px, weight, colour, parent);
    label->setWordWrap(true);
    return label;
}

QWidget *statePage(const StatePage &spec, QLabel **title, QPushButton **button, QWidget *parent)
{
    QWidget *page = buildEmptyStatePage({spec.icon, spec.title, spec.line, spec.buttonText, {}}, spec.prefix, parent,
                                        title, button);
    page->setObjectName(spec.objectName);
    if (button)
        (*button)->setObjectName(spec.prefix + QStringLiteral("ClearSearch"));
    return page;
}

PageStateStack *loadPages(const QString &objectName, const QString &prefix, int errorMargin, QWidget *parent)
{
    auto *pages = new PageStateStack(prefix, parent);
    pages->setObjectName(objectName);
    pages->failureColumn()->setContentsMargins(errorMargin, errorMargin, errorMargin, errorMargin);
    return pages;
}

QScrollArea *addContentScroll(PageStateStack *pages, const QString &objectName)
{
    auto *scroll = new QScrollArea(pages);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    pages->setContent(scroll);
    return scroll;
}

QToolButton *refreshButton(const QString &objectName, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setIcon(AppIcon::icon(QStringLiteral("refresh"), 22, QColor(0x1E, 0x29, 0x3B)));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *headerCard(const QString &objectName, QWidget *parent, QVBoxLayout **column)
{
    auto *header = new QFrame(parent);
    header->setObjectName(objectName);
    header->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E2E8F0;"
                                         " border-radius: 18px; }")
                              .arg(objectName));
    *column = new QVBoxLayout(header);
    (*column)->setContentsMargins(18, 14, 18, 16);
    (*column)->setSpacing(12);
    return header;
}

} // namespace ProcessingListStates
