#pragma once

#include "domain/user_role.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/qrgb.h>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class AppState;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QVBoxLayout;

enum class RoleSelectionMode { onboarding, switching, signIn };

// "onboarding", "switching", "signIn" (the route's fixed "mode" value); others: onboarding.
RoleSelectionMode roleSelectionModeFromText(const QString &text);

// Presentation of one role on its card.
struct RolePresentation {
    QString labelKey;
    QString taglineKey;
    QRgb accent;
    QString registrationRoute;
};
RolePresentation rolePresentation(UserRole role);

// Where a user picks the workspace role to open, switches role, registers a further role,
// continues an unfinished registration or abandons a draft.
class RoleSelectionScreen : public QWidget
{
    Q_OBJECT
public:
    RoleSelectionScreen(AppState &state, RoleSelectionMode mode, QWidget *parent = nullptr);
    ~RoleSelectionScreen() override;

    RoleSelectionMode mode() const { return m_mode; }
    std::optional<UserRole> selectedRole() const { return m_selected; }
    bool isOpeningWorkspace() const { return m_opening; }

    // The roles shown in each section (recomputed on every rebuild).
    QList<UserRole> draftRoles() const;
    QList<UserRole> rolesAvailableToRegister() const;
    bool showRegisterSection() const { return m_mode != RoleSelectionMode::signIn; }

    void onRoleSelected(UserRole role);
    QCoro::Task<> onContinue();
    QCoro::Task<> confirmAndRegisterRole(UserRole role);
    QCoro::Task<> navigateToRegistration(UserRole role);
    QCoro::Task<> abandonDraftRole(UserRole role);
    void exitRoleSwitcher(std::optional<UserRole> role = std::nullopt);
    // The back gesture.
    void handleRoleSelectionBack();

    static QString titleKey(RoleSelectionMode mode);
    static QString subtitleKey(RoleSelectionMode mode);
    static QString descriptionKey(RoleSelectionMode mode);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void relayout();
    void run(QCoro::Task<> task);
    void setOpening(bool opening);
    void showFeedback(const QString &text);
    QCoro::Task<bool> showRoleActionConfirmDialog(QString confirmLabel, QString body, QString title,
                                                  bool destructive = false);
    bool stillShown() const { return !m_left; }
    void replaceRoute(const QString &route);

    AppState &m_state;
    RoleSelectionMode m_mode;
    std::optional<UserRole> m_selected;
    bool m_opening = false;
    bool m_left = false;
    quint64 m_listener = 0;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_continue = nullptr;
    QGraphicsOpacityEffect *m_continueOpacity = nullptr;
    class QPropertyAnimation *m_continueFade = nullptr; // 300 ms to full or 40 % opacity
    class QWidget *m_continueSpinner = nullptr;
    class QPropertyAnimation *m_fadeAnim = nullptr;     // the content's fade-in, 800 ms ease-out
    bool m_fadedIn = false;
    qreal m_continueTarget = 0.4;
    std::optional<UserRole> m_shownSelection; // the selection the cards last showed
    bool m_selectionShown = false;
    QHash<QString, qint64> m_cardChangedAt; // role name -> when its card last changed (ms since the epoch)
    QWidget *m_overlay = nullptr;
    QPushButton *m_close = nullptr;
    std::vector<QCoro::Task<>> m_tasks;
};
