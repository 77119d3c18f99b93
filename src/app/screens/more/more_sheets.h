#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class QWidget;

// One language the app offers.
struct MoreLanguageOption {
    QString code;
    QString name;
    QString flag; // the flag emoji, drawn as its picture

    static QList<MoreLanguageOption> all();
    // The option of that name; English when none has it.
    static MoreLanguageOption byName(const QString &name);
};

// The More screen's sheets and dialogs (responsive: a dialog on wide windows, a bottom
// sheet on narrow ones).
namespace MoreSheets {

void showLockNotice(QWidget *context, const QString &title, const QString &body, bool approved);
void showLegal(QWidget *context, const QString &title, const QString &text);
void showLanguagePicker(QWidget *context, const QString &current, std::function<void(const QString &name)> onPick);

enum class LogoutChoice { cancel, signOut, lock };
// "Secure this device": calls `onChoice` once with the action taken (cancel when the
// dialog is dismissed). The fingerprint is named only when `fingerprintCheck`.
void showLogoutDialog(QWidget *context, bool fingerprintCheck, std::function<void(LogoutChoice)> onChoice);

} // namespace MoreSheets
