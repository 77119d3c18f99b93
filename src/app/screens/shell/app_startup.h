#pragma once

#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// The application's start-up, in order: the window stays hidden (the splash), the error
// display is installed, the backend client is created (or the app goes offline), the
// application state is initialised once, and the root is built into `host`; then
// `firstFrameReady` is called so the window can show itself.
void startApplication(QWidget *host, QStringList arguments, std::function<void()> firstFrameReady);

// The same as a coroutine, for tests that wait for it.
QCoro::Task<> runStartup(QWidget *host, QStringList arguments, std::function<void()> firstFrameReady);
