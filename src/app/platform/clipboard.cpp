/*
 * Reaches the registered clipboard through PlatformRegistry and implements the system one on
 * QGuiApplication, which must exist before text is read or set.
 */
#include "platform/clipboard.h"

#include "platform/platform_registry.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

Clipboard &Clipboard::current()
{
    return PlatformRegistry::get<Clipboard>();
}

void SystemClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString SystemClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}
