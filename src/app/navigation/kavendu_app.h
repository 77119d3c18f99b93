#pragma once

#include <QtWidgets/QWidget>

class Navigator;

// The application root: the navigator with its routes, the theme and the language.
// It rebuilds its pages when the chosen locale changes and on nothing else.
class KavenduApp : public QWidget
{
    Q_OBJECT
public:
    explicit KavenduApp(QWidget *parent = nullptr);

    Navigator *navigator() const { return m_navigator; }
    QString locale() const { return m_locale; }

Q_SIGNALS:
    void localeRebuilt(const QString &locale);

private:
    void onStateChanged();

    Navigator *m_navigator = nullptr;
    QString m_locale;
};
