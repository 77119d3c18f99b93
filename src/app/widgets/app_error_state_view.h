#pragma once

#include "l10n/user_facing_error.h"

#include <QtWidgets/QWidget>

#include <exception>
#include <functional>

// A full-area error: the error's icon, title, message and guidance, and a Retry button
// that is always offered (whatever the error's suggested action). It is the one error view
// of the application: a page whose read failed shows it through PageStateStack.
//
// Object names: "appErrorStateView", "errorStateTitle", "errorStateMessage",
// "errorStateGuidanceText" and "errorStateRetry".
class AppErrorStateView : public QWidget
{
    Q_OBJECT
public:
    AppErrorStateView(const UserFacingError &error, std::function<void()> onRetry, QWidget *parent = nullptr);
    // A failed read: `heading` says in words what could not be loaded and stands where the
    // error's title would; an empty `retryCaption` is the translation of "btn_retry".
    AppErrorStateView(const QString &heading, const UserFacingError &error, std::function<void()> onRetry,
                      QWidget *parent = nullptr, const QString &retryCaption = QString());

    // The view of a failed read of `heading`'s records: the failure classified as a read
    // (UserErrorText::classifyLoad, the heading as the log line's context).
    static AppErrorStateView *forLoad(const QString &heading, const std::exception_ptr &failure,
                                      std::function<void()> onRetry, QWidget *parent = nullptr,
                                      const QString &retryCaption = QString());

    const UserFacingError &error() const { return m_error; }

Q_SIGNALS:
    void retryRequested();

private:
    void build(const QString &title, const QString &retryCaption);

    UserFacingError m_error;
    std::function<void()> m_onRetry;
};
