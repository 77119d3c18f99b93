#pragma once

#include <QtCore/QString>

// The system clipboard (plain text): the custody certificate, lot GeoJSON, references.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;

    static Clipboard &current();
};

// QGuiApplication's clipboard.
class SystemClipboard final : public Clipboard
{
public:
    void setText(const QString &text) override;
    QString text() const override;
};
