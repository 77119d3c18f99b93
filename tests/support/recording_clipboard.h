#pragma once

#include "platform/clipboard.h"
#include "platform/platform_registry.h"
#include "platform/url_opener.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

// The clipboard of the tests: remembers what was copied, in order.
class RecordingClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override { m_copies.append(text); }
    QString text() const override { return m_copies.isEmpty() ? QString() : m_copies.last(); }
    const QStringList &copies() const { return m_copies; }

    static RecordingClipboard &installed()
    {
        return static_cast<RecordingClipboard &>(PlatformRegistry::get<Clipboard>());
    }

private:
    QStringList m_copies;
};

// URL launching in the tests: records every address and answers as told (opened).
class RecordingUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        m_opened.append(url);
        return m_answer;
    }
    const QList<QUrl> &opened() const { return m_opened; }
    void answer(bool opens) { m_answer = opens; }

    static RecordingUrlOpener &installed()
    {
        return static_cast<RecordingUrlOpener &>(PlatformRegistry::get<UrlOpener>());
    }

private:
    QList<QUrl> m_opened;
    bool m_answer = true;
};
