#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QToolButton;

// The round sign-out button at the end of the workstation headers: 44 px, a logout icon,
// the tooltip "Sign Out / Lock". It shows only on windows of 800 px and more; a press
// opens showLogoutDialog.
class DesktopLogoutButton : public QWidget
{
    Q_OBJECT
public:
    struct Colors
    {
        QColor icon{0xDC, 0x26, 0x26};
        QColor fill{0xFE, 0xF2, 0xF2};
        QColor border{0xFE, 0xCA, 0xCA};
    };

    DesktopLogoutButton(AppState &state, Colors colors, QWidget *parent = nullptr);

    static constexpr int kSize = 44;
    // The button inside, or null below 800 px.
    QToolButton *button() const { return m_button; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateForWidth();

    AppState &m_state;
    Colors m_colors;
    QToolButton *m_button = nullptr;
    QObject *m_watchedWindow = nullptr;
};

// The lock-or-sign-out dialog: "Cancel", "Lock App" (locks, then opens "/" alone) and
// "Sign Out" (signs the device out, then opens "/" alone). Returns when it is closed.
QCoro::Task<> showLogoutDialog(QWidget *context, AppState &state);
