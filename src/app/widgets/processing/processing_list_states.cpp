#include "widgets/processing/processing_list_states.h"

#include "screens/kyc/kyc_ui.h"
#include "widgets/app_icon.h"
#include "widgets/busy_indicator.h"
#include "widgets/processing/processing_error_card.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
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
    auto *page = new QWidget(parent);
    page->setObjectName(spec.objectName);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 32, 16, 32);
    column->setSpacing(10);
    column->addWidget(AppIcon::label(spec.icon, 52, QColor(0x94, 0xA3, 0xB8), page), 0, Qt::AlignHCenter);
    QLabel *heading = label(spec.title, spec.prefix + QStringLiteral("StateTitle"), 17, 700, "#0F172A", page);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    if (title)
        *title = heading;
    QLabel *line = label(spec.line, spec.prefix + QStringLiteral("StateLine"), 13, 400, "#64748B", page);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    if (button) {
        *button = new QPushButton(spec.buttonText, page);
        (*button)->setObjectName(spec.prefix + QStringLiteral("ClearSearch"));
        (*button)->setCursor(Qt::PointingHandCursor);
        (*button)->setMinimumWidth(180);
        column->addWidget(*button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

QWidget *addLoadPages(QStackedWidget *pages, const QString &prefix, int errorMargin, QVBoxLayout **errorColumn)
{
    auto *loading = new QWidget(pages);
    loading->setObjectName(prefix + QStringLiteral("Loading"));
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(2);
    pages->addWidget(loading);
    auto *errorPage = new QWidget(pages);
    errorPage->setObjectName(prefix + QStringLiteral("Error"));
    *errorColumn = new QVBoxLayout(errorPage);
    (*errorColumn)->setContentsMargins(errorMargin, errorMargin, errorMargin, errorMargin);
    pages->addWidget(errorPage);
    return errorPage;
}

QScrollArea *addContentScroll(QStackedWidget *pages, const QString &objectName)
{
    auto *scroll = new QScrollArea(pages);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    pages->addWidget(scroll);
    return scroll;
}

void showLoadError(QStackedWidget *pages, QWidget *errorPage, QVBoxLayout *errorColumn, const QString &heading,
                   const std::exception_ptr &error, const QString &retryCaption, std::function<void()> onRetry)
{
    KycUi::clearLayout(errorColumn);
    errorColumn->addWidget(new ProcessingErrorCard(heading, ProcessingErrorCard::errorText(error), retryCaption,
                                                   std::move(onRetry), errorPage));
    errorColumn->addStretch(1);
    pages->setCurrentWidget(errorPage);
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
