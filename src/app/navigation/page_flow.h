#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>

class QFrame;
class QLabel;
class QWidget;

// Pages opened over the screen that asked for them and left with a value: the forms and
// details of records that have no route of their own.
namespace PageFlow {

// Opens a page on the window's navigator over `opener`; `onResult` runs with the value
// the page closes with, only while `opener` still exists.
void push(QWidget *opener, const QString &name, std::function<QWidget *(QWidget *parent)> builder,
          std::function<void(const QVariant &result)> onResult = {});
// Leaves `page` with `result` (nothing when it is no longer the top page); a page opened
// as the only route gives way to the dashboard.
void close(QWidget *page, const QVariant &result = {});

// The page's top bar ("policyTopBar"): a back arrow (shown while a page lies below, it
// leaves the page without a result), the title and, under it, an optional second line.
QFrame *topBar(QWidget *page, const QString &title, QLabel **titleLabel = nullptr, QLabel **subtitle = nullptr);

} // namespace PageFlow
