#pragma once

#include "widgets/page_state_stack.h"
#include "widgets/processing/processing_list_states.h"
#include "widgets/pull_to_refresh.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QScrollArea>

// The page states of a processing list screen, stretched into `column`: the stack named
// `prefix` + "Pages" (its pages named after `prefix`, the error card 24 px in) with a
// scroll area named `prefix` + "Content" as its content, which a pull refreshes through
// `view.retry`. The stack follows `load` as `view` says.
inline void addProcessingListPages(QVBoxLayout *column, const QString &prefix, QWidget *parent, PageStateStack **pages,
                                   QScrollArea **scroll, PageLoadBase *load, PageLoadView view)
{
    *pages = ProcessingListStates::loadPages(prefix + QStringLiteral("Pages"), prefix, 24, parent);
    *scroll = ProcessingListStates::addContentScroll(*pages, prefix + QStringLiteral("Content"));
    PullToRefresh::attachInstant(*scroll, view.retry);
    column->addWidget(*pages, 1);

    (*pages)->follow(load, std::move(view));
}
