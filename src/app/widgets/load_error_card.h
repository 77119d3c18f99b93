#pragma once

#include <QFrame>
#include <QString>
#include <exception>
#include <functional>

class UserFacingError;

// The card a page shows where a read failed: a red error icon, a heading that says in
// words what could not be loaded, the classified message and guidance, and a Retry button
// that reads again. Its texts never hold an exception's text.
//
// Object names: "loadErrorCard", "loadErrorHeading", "loadErrorMessage",
// "loadErrorGuidance" and "loadErrorRetry".
class LoadErrorCard : public QFrame
{
    Q_OBJECT
public:
    // `error` as UserErrorText::classifyLoad gives it. An empty `retryCaption` is the
    // translation of "btn_retry".
    LoadErrorCard(const QString &heading, const UserFacingError &error, std::function<void()> onRetry,
                  QWidget *parent = nullptr, const QString &retryCaption = QString());
    // Classifies `failure` itself, with the heading as the context of the log line.
    LoadErrorCard(const QString &heading, const std::exception_ptr &failure, std::function<void()> onRetry,
                  QWidget *parent = nullptr, const QString &retryCaption = QString());

Q_SIGNALS:
    void retryRequested();

private:
    void build(const QString &heading, const UserFacingError &error, const QString &retryCaption);

    std::function<void()> m_onRetry;
};
