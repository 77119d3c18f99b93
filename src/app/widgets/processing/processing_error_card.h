#pragma once

#include <QtWidgets/QFrame>

#include <exception>
#include <functional>

// A failed load of a processing list in place of the list: a red error icon, a heading,
// the error's text and a retry button. An empty list and a list that could not be read
// never look alike.
class ProcessingErrorCard : public QFrame
{
    Q_OBJECT
public:
    ProcessingErrorCard(const QString &heading, const QString &text, const QString &retryCaption,
                        std::function<void()> onRetry, QWidget *parent = nullptr);

    // The text a processing screen shows for a failure: a state error's sentence alone (no
    // "Bad state: "), a backend error's text.
    static QString errorText(const std::exception_ptr &error);
};
