#pragma once

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include "widgets/shell/desktop_modal_helper.h"

// Finding and driving widgets by object name.
namespace Ui {

// The shared modal a dialog stands in, its header and action row included; the widget
// itself outside one.
inline QWidget *modalOf(QWidget *body)
{
    ResponsiveModal *modal = ResponsiveModal::of(body);
    return modal ? modal : body;
}

template <typename T = QWidget>
T *find(QWidget *root, const QString &name)
{
    if (!root)
        return nullptr;
    // The visible one wins: pages being replaced linger until deleted.
    for (T *w : root->findChildren<T *>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

template <typename T = QWidget>
T *waitFor(QWidget *root, const QString &name, int timeoutMs = 5000)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = find<T>(root, name)) != nullptr; }, timeoutMs);
    return found;
}

// Runs what is already queued (pending shows, layout passes, each of which can post the
// next, and due timers) without waiting for anything to arrive, so geometry is read as it
// will be drawn.
inline void settle()
{
    for (int pass = 0; pass < 6; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline bool click(QWidget *root, const QString &name)
{
    auto *button = waitFor<QAbstractButton>(root, name);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    QCoreApplication::processEvents();
    return true;
}

inline bool type(QWidget *root, const QString &name, const QString &text)
{
    auto *edit = waitFor<QLineEdit>(root, name);
    if (!edit)
        return false;
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();
    return true;
}

} // namespace Ui
