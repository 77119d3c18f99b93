#pragma once

#include "widgets/busy_indicator.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QStackedWidget>

// Lays `page` out as the page shown while something loads: the 36 px busy ring, centred
// across and a third of the way down.
inline void layOutBusyPage(QWidget *page)
{
    auto *loadingColumn = new QVBoxLayout(page);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusyIndicator(36, page), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(2);
}

// A busy page (layOutBusyPage) in `parent`, named `objectName`.
inline QWidget *busyPage(QWidget *parent, const QString &objectName)
{
    auto *loading = new QWidget(parent);
    loading->setObjectName(objectName);
    layOutBusyPage(loading);
    return loading;
}

// The page a screen's stack shows while it loads, named `objectName`: a busy page added to
// `pages` as their next page.
inline QWidget *addBusyPage(QStackedWidget *pages, const QString &objectName)
{
    QWidget *loading = busyPage(pages, objectName);
    pages->addWidget(loading);
    return loading;
}
