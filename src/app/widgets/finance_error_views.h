#pragma once

#include <QtCore/QString>
#include <exception>
#include <functional>

class AppErrorStateView;

class QWidget;

// How finance pages show a failure (the wording is FinanceErrors::classify's).

// A failed action: the classified error in the error snack bar. `context` is any widget
// of a page that is still shown.
void showFinanceError(QWidget *context, const std::exception_ptr &error);
// A text the page composed itself (a validation sentence): shown under the generic title.
void showFinanceError(QWidget *context, const QString &plainText);

// The end of a dialog's call: its failure shown over `dialog`, which stays open, or on
// success `dialog`, when it is a ResponsiveModal, closed with true. Returns whether the
// call went through; a dialog that went away meanwhile (null) is left alone.
bool finishFinanceDialog(QWidget *dialog, const std::exception_ptr &failure);

// A failed load: the full-area view of the classified error (its title, message and
// guidance) with a Retry button that runs `reload`; a failure of the connection shows the
// finance network error.
AppErrorStateView *financeErrorWidget(const std::exception_ptr &error, std::function<void()> reload,
                                      QWidget *parent = nullptr);
