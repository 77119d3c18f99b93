#pragma once

#include "domain/user_role.h"
#include "widgets/shell/sidebar_identity_content.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class QLabel;
class QTimer;

// A rounded green square with the monogram, or a small spinner while loading.
class MonogramTile : public QWidget
{
    Q_OBJECT
public:
    MonogramTile(const QString &text, int size, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_loading = false;
    QTimer *m_spin = nullptr;
};

// Verified or pending, then online or offline.
class DesktopSidebarStatusStrip : public QFrame
{
    Q_OBJECT
public:
    DesktopSidebarStatusStrip(bool verified, bool online, QWidget *parent = nullptr);

    void setFlags(bool verified, bool online);
    QString verificationText() const;
    QString connectionText() const;

private:
    // Sets the part's "good" property (green, else amber) and restyles it when it changed.
    static void markGood(QWidget *part, bool good);

    QLabel *m_verifiedIcon = nullptr;
    QLabel *m_verifiedText = nullptr;
    QLabel *m_dot = nullptr;
    QLabel *m_connectionText = nullptr;
};

namespace SidebarIdentityCard {

// The inputs of the card for `role` from the application state and the loaded context.
SidebarIdentityInputs inputsFor(const AppState &state, UserRole role, const std::optional<QVariantMap> &context);

} // namespace SidebarIdentityCard

// The identity card at the top of the desktop sidebar: expanded, the monogram beside the
// greeting and the title, the status strip and the detail line; collapsed (the rail), the
// monogram alone. It loads the role's context when created, when its role changes and,
// for the exporter, on every exporter workflow refresh; it follows every change of the
// application state.
class DesktopSidebarIdentity : public QFrame
{
    Q_OBJECT
public:
    DesktopSidebarIdentity(AppState &state, UserRole role, bool expanded, QWidget *parent = nullptr);
    ~DesktopSidebarIdentity() override;

    void setRole(UserRole role);
    UserRole role() const { return m_role; }
    bool isExpanded() const { return m_expanded; }
    bool isLoading() const { return m_loading; }
    const std::optional<QVariantMap> &roleContext() const { return m_context; }
    SidebarIdentityContent content() const;

    QString greetingText() const;
    QString titleText() const;
    QString detailText() const;
    QString monogramText() const;

Q_SIGNALS:
    void contextLoaded();

private:
    void refresh();
    void startLoad();
    QCoro::Task<> loadContext(int generation);

    AppState &m_state;
    UserRole m_role;
    bool m_expanded;
    bool m_loading = true;
    std::optional<QVariantMap> m_context;
    int m_generation = 0;
    std::unique_ptr<QCoro::Task<>> m_loadTask;

    MonogramTile *m_monogram = nullptr;
    QLabel *m_greeting = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    DesktopSidebarStatusStrip *m_strip = nullptr;
};
