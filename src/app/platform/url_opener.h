#pragma once

#include <QtCore/QUrl>

// Opens an address or a local file with the system's handler (browser, PDF viewer).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // False when nothing could open it.
    virtual bool openUrl(const QUrl &url) = 0;

    static UrlOpener &current();
};

// QDesktopServices::openUrl.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
