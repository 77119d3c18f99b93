#include "platform/url_opener.h"

#include "platform/platform_registry.h"

#include <QtGui/QDesktopServices>

UrlOpener &UrlOpener::current()
{
    return PlatformRegistry::get<UrlOpener>();
}

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
