/*
 * Shows one screen in a real window and lets tests act on what a user would see. host_ builds the
 * window, the navigator and the screen on the fixture's state; the lookups then search that window
 * and skip hidden widgets. They need host_ to have run first. Work that finishes later is awaited
 * by polling with a time limit, while settle just runs events that are already due.
 */
#pragma once

#include "facility_admin_fixture.h"

#include "navigation/navigator.h"
#include "support/test_environment.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

class AppState;

// A window with a navigator whose root page is the screen under test, on the facility
// manager's fixture, with the lookups the staff and monitor page tests share.
class StaffFloorHostFixture : public FacilityAdminFixture
{
protected:
    // The window goes first because its screen holds a reference to the state, and pending events
    // run before the base fixture is torn down.
    void TearDown() override
    {
        host.reset();
        QCoreApplication::processEvents();
        FacilityAdminFixture::TearDown();
    }

    // The result is written through a reference to a local, so the navigator must call the builder
    // before host_ returns. The window owns the screen.
    template <typename Screen, typename... Args>
    Screen *host_(int width, int height, Args... args)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, height);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        Screen *screen = nullptr;
        AppState *s = state.get();
        navigator->pushPage(QStringLiteral("root"), [&screen, s, args...](QWidget *parent) {
            screen = new Screen(*s, args..., parent);
            return screen;
        });
        host->show();
        settle();
        return screen;
    }
    // Handling one event may post another, hence several passes.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    template <typename T = QWidget>
    T *visible(const QString &name) const
    {
        for (T *w : host->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Empty both for a blank label and for none visible.
    QString textOf(const QString &name) const
    {
        auto *label = visible<QLabel>(name);
        return label ? label->text() : QString();
    }
    QStringList textsOf(const QString &name) const
    {
        QStringList out;
        for (QLabel *label : host->findChildren<QLabel *>(name))
            if (label->isVisible())
                out.append(label->text());
        return out;
    }
    // False when no visible button has the name or the first one found is disabled.
    bool clickVisible(const QString &name)
    {
        auto *button = visible<QAbstractButton>(name);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        settle();
        return true;
    }
    ResponsiveModal *shownModal() const
    {
        for (ResponsiveModal *modal : host->findChildren<ResponsiveModal *>())
            if (modal->isVisible())
                return modal;
        return nullptr;
    }
    bool waitForModal() { return QTest::qWaitFor([this] { return shownModal() != nullptr; }, 3000); }
    bool waitForNoModal() { return QTest::qWaitFor([this] { return shownModal() == nullptr; }, 3000); }
    // The whole message must match, not a part of it.
    bool noticeShown(const QString &text) const
    {
        for (ToastWidget *notice : host->findChildren<ToastWidget *>())
            if (notice->isVisible() && notice->fullMessage() == text)
                return true;
        return false;
    }
    bool waitForNotice(const QString &text) { return QTest::qWaitFor([this, text] { return noticeShown(text); }, 5000); }
    // Saves a snapshot (with KAVENDU_SNAPSHOTS=1) and checks the page for drawing faults.
    void look(const QString &name)
    {
        settle();
        saveSnapshot(host.get(), name);
        const QStringList faults = VisualChecks::pageFaults(host.get());
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << ": " << faults.join(QStringLiteral("; ")).toStdString();
    }

    // Owns the window and, through it, the navigator below, whose pointer is valid until this is
    // reset.
    std::unique_ptr<QWidget> host;
    Navigator *navigator = nullptr;
};
