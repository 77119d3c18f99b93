#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace Kit {

// A page's first load, asked for from its showEvent: `start` runs once, from the event loop
// after that show (`started` keeps that it ran); a page closed in between starts nothing.
inline void startFirstLoad(QWidget *page, bool &started, const std::function<void()> &start)
{
    if (started)
        return;
    started = true;
    QPointer<QWidget> self(page);
    QMetaObject::invokeMethod(
        page,
        [self, start] {
            if (self)
                start();
        },
        Qt::QueuedConnection);
}

} // namespace Kit
