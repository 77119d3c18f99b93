#pragma once

#include "utils/user_facing_error.h"

#include <QtWidgets/QWidget>

#include <functional>

// A full-area error: the error's icon, title, message and guidance, and a Retry button
// that is always offered (whatever the error's suggested action).
class AppErrorStateView : public QWidget
{
    Q_OBJECT
public:
    AppErrorStateView(const UserFacingError &error, std::function<void()> onRetry, QWidget *parent = nullptr);

    const UserFacingError &error() const { return m_error; }

Q_SIGNALS:
    void retryRequested();

private:
    UserFacingError m_error;
    std::function<void()> m_onRetry;
};
