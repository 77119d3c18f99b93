#pragma once

#include <QtCore/QString>

// Builders of the public links the application hands out. The base addresses are
// settings of the build (BuildSettings); the overloads with a base take it explicitly.
class SupabaseConfig
{
public:
    // The document viewer's address ("<inspection base>/inspect-doc/") followed by
    // "?ticket=" and the ticket encoded as a query component.
    static QString documentInspectionViewerUrl(const QString &ticket);
    static QString documentInspectionViewerUrl(const QString &ticket, const QString &inspectionBase);

    // "<passport origin>/?token=" followed by the token encoded as a query component.
    static QString publicConsignmentPassportUrl(const QString &token);
    static QString publicConsignmentPassportUrl(const QString &token, const QString &passportBase);

    // Percent-encodes everything except the unreserved characters (A-Z a-z 0-9 - . _ ~),
    // UTF-8 first, so "&", "=", "+", "#", "/", "?" and blanks never split the parameter.
    static QString encodeQueryComponent(const QString &value);
};
