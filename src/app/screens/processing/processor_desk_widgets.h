#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include "navigation/leaving_top_bar.h"
#include "theme/palette.h"
#include "widgets/kit/kit_bars.h"
#include "widgets/widget_forwards.h"

#include <exception>
#include <functional>

class PageStateStack;
class ProcessingSearchField;
class QWidget;

// Pieces the manager's desk screens of the processing floor (workbench, quarantined
// coffee, processor registration, compliance documents, notifications) build from.
namespace ProcessorDesk {

// The top bar of a desk screen, titled `title` (leavingTopBar); its Back button, named
// `backName`, leaves `screen` as `leave` says.
Kit::TopBar backBar(QWidget *screen, const QString &title, const QString &backName,
                    ScreenLeave leave = ScreenLeave::popOrReplace);

// Shows `back` (when there is one) only while the navigator of `screen` has a page to go
// back to: as a tab of the shell there is none.
void showBackWhenPoppable(QWidget *back, QWidget *screen);

// A plain-text label in the given pixel size, weight and colour ("slate900").
QLabel *label(const QString &text, const char *name, int px, int weight, const char *colour, QWidget *parent);
// A white rounded card with a light border.
QFrame *card(const char *name, QWidget *parent);
// A vertical scroll area without a frame whose content resizes with it.
QScrollArea *scrollArea(const char *name, QWidget *parent);
// Lets `area` be pulled down to refresh (PullToRefresh: a drag past its top, wheeling on
// past it three notches) or F5 runs `refresh`, which ends the gesture at once. The area
// stays scrollable however short its content is.
void enablePullToRefresh(QScrollArea *area, std::function<void()> refresh);
// Lays `cards` out in `columns` columns side by side, `gap` apart, card i in column
// i mod n, each column stacked from the top; the box replaces what `host` held.
void dealColumns(QWidget *host, const QList<QWidget *> &cards, int columns, int gap);
// What dealColumns laid in `host`, column by column: the `property` of each card, counting
// only cards named `cardName` when one is given.
QList<QStringList> dealtColumns(const QWidget *host, const char *property, const QString &cardName = {});

// A query set from outside a desk list: `typed` trimmed is shown in `search` (when the
// list has one) and kept in `query`; the caller filters next.
void takeQuery(ProcessingSearchField *search, QString &query, const QString &typed);

// The page-state stack of a desk screen, named `name`: its busy, error and empty pages are
// named "deskLoading", "deskError" and "deskEmpty".
PageStateStack *loadPages(const char *name, QWidget *parent);

} // namespace ProcessorDesk
