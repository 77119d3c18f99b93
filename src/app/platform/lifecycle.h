#pragma once

#include <QtCore/QObject>

// The application's lifecycle states, as the lock and the screens see them.
enum class AppLifecycleState { resumed, inactive, paused, detached, hidden };

// Lifecycle notifications of the platform.
class Lifecycle : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Lifecycle() override = default;

    virtual AppLifecycleState state() const = 0;

Q_SIGNALS:
    void stateChanged(AppLifecycleState state);
};

// Follows QGuiApplication::applicationStateChanged.
class QtLifecycle final : public Lifecycle
{
    Q_OBJECT
public:
    QtLifecycle();
    AppLifecycleState state() const override { return m_state; }

private:
    AppLifecycleState m_state = AppLifecycleState::resumed;
};
