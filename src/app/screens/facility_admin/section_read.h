#pragma once

#include "l10n/user_error_text.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

// The reads behind the sections of the facility floor pages (staff, access review, staff
// member, operations monitor): each section shows its own read, and a read that a newer
// reload has overtaken is dropped.
namespace SectionReads {

template <typename T>
struct SectionRead {
    bool done = false;
    std::optional<T> value; // none while loading or after a failure
    QString failure;        // what a failed read reports to the user
};

// Awaits `load`: its value, or none and the failure in the classification's words with
// `what` as the developer's context.
template <typename T>
QCoro::Task<SectionRead<T>> read(QCoro::Task<T> load, QString what)
{
    SectionRead<T> result;
    try {
        result.value = co_await std::move(load);
    } catch (...) {
        result.value.reset();
        result.failure = UserErrorText::loadMessage(std::current_exception(), what);
    }
    result.done = true;
    co_return result;
}

// Awaits `load` for `page` and hands the read to `onRead`, unless the page has gone
// meanwhile or `current()` says a newer reload has started.
template <typename T, typename Page, typename Current, typename OnRead>
QCoro::Task<> settle(Page *page, QCoro::Task<T> load, QString what, Current current, OnRead onRead)
{
    QPointer<Page> self(page);
    SectionRead<T> result = co_await read(std::move(load), std::move(what));
    if (!self || !current())
        co_return;
    onRead(std::move(result));
}

} // namespace SectionReads
