#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>

// One code read from a picture: its text and its symbology ("QRCode", "Code128", …).
struct ScannedCode
{
    QString text;
    QString format;

    bool operator==(const ScannedCode &other) const = default;
};

Q_DECLARE_METATYPE(ScannedCode)
