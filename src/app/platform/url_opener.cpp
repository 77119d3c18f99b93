/*
 * Decides which links may reach the desktop's handler and passes on those it accepts. openSafely()
 * asks isSafeToOpen() before it touches the registered UrlOpener.
 */
#include "platform/url_opener.h"

#include "platform/backend/backend_init.h"
#include "platform/platform_registry.h"
#include "platform/private_files.h"

#include <QtGui/QDesktopServices>

UrlOpener &UrlOpener::current()
{
    return PlatformRegistry::get<UrlOpener>();
}

namespace {

// The backend the app signs in to: its signed links may use its own scheme (plain http
// only for a backend on this machine, as in development).
bool isBackendAddress(const QUrl &url)
{
    QString configured;
    try {
        configured = Backend::configuredUrl();
    } catch (...) {
        // Without a readable backend address nothing matches it; https links were already accepted
        // before this test.
        return false;
    }
    const QUrl backend(configured.trimmed());
    if (!backend.isValid() || backend.host().isEmpty())
        return false;
    // An omitted port compares as -1, so an address with an explicit :80 does not match the same
    // one without it.
    return url.scheme().compare(backend.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(backend.host(), Qt::CaseInsensitive) == 0 && url.port(-1) == backend.port(-1);
}

} // namespace

bool UrlOpener::isSafeToOpen(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // Local files are settled here. A host means a file on another machine, which is refused.
    if (url.isLocalFile())
        return url.host().isEmpty() && PrivateFiles::isScratchFile(url.toLocalFile());
    // A user name before the host can make a link look as if it led elsewhere.
    if (url.host().isEmpty() || !url.userName().isEmpty())
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    return isBackendAddress(url);
}

UrlOpener::Outcome UrlOpener::openSafely(const QUrl &url)
{
    if (!isSafeToOpen(url))
        return Outcome::refused;
    return current().openUrl(url) ? Outcome::opened : Outcome::failed;
}

QString UrlOpener::refusalText()
{
    return QStringLiteral("This document link cannot be opened here: only secure (https) links are opened.");
}

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
