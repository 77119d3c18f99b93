#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

// Opens an address or a local file with the system's handler (browser, PDF viewer).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // False when nothing could open it.
    virtual bool openUrl(const QUrl &url) = 0;

    static UrlOpener &current();

    // Whether `url` may reach the system's handler: an https address, an address of the
    // app's own backend (its signed document links), or a file the app itself wrote into
    // its private folder (PrivateFiles::scratchDirectory). Anything else (files elsewhere,
    // smb:, ssh:, plain http, custom handlers) is refused: documents come from outside,
    // and the handler of an unknown scheme may run anything.
    static bool isSafeToOpen(const QUrl &url);

    enum class Outcome { opened, refused, failed };
    // Opens `url` through current() when isSafeToOpen(); a refused address never reaches it.
    static Outcome openSafely(const QUrl &url);

    // What the user reads when an address is refused.
    static QString refusalText();
};

// QDesktopServices::openUrl.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
