#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Opening a page from an intake screen and waiting, without a nested event loop, until it
// closes. The awaited value is what the page closed with (invalid when it was left
// without one, or when no navigator could open it).
namespace IntakeNavigation {

QCoro::Task<QVariant> openRoute(QWidget *context, QString route, QVariant argument = {});
QCoro::Task<QVariant> openPage(QWidget *context, QString name, std::function<QWidget *(QWidget *parent)> builder);

} // namespace IntakeNavigation
