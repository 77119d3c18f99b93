#pragma once

#include "widgets/busy_indicator.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QStackedWidget>

// The page a screen's stack shows while it loads, named `objectName`: the 36 px busy ring,
// centred across and a third of the way down. It is added to `pages` as their next page.
inline QWidget *addBusyPage(QStackedWidget *pages, const QString &objectName)
{
    auto *loading = new QWidget(pages);
    loading->setObjectName(objectName);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new BusyIndicator(36, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(2);
    pages->addWidget(loading);
    return loading;
}
