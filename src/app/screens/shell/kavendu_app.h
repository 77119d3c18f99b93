#pragma once

#include <QtWidgets/QWidget>

class AppUpdateNotifier;
class Navigator;

// The application root: the navigator with its routes, the theme and the language.
// It rebuilds its pages when the chosen locale changes and on nothing else. It watches
// the update state and opens the update dialog by itself for a critical update.
class KavenduApp : public QWidget
{
    Q_OBJECT
public:
    // `updates` null: the process's update state.
    explicit KavenduApp(QWidget *parent = nullptr, AppUpdateNotifier *updates = nullptr);

    Navigator *navigator() const { return m_navigator; }
    QString locale() const { return m_locale; }
    bool isUpdateDialogOpen() const { return m_openUpdateDialogs > 0; }

Q_SIGNALS:
    void localeRebuilt(const QString &locale);

private:
    void onStateChanged();
    void onUpdateStateChanged();

    Navigator *m_navigator = nullptr;
    AppUpdateNotifier *m_updates = nullptr;
    QString m_locale;
    int m_openUpdateDialogs = 0;
};
