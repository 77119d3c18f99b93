/*
 * Builds public links from a base address and one encoded parameter. The short overloads read the
 * base from BuildSettings and pass it to the explicit ones, which first strip blanks and trailing
 * slashes so that joining never doubles a slash.
 */
#include "utils/supabase_config.h"

#include "platform/build_settings.h"

#include <QtCore/QUrl>

namespace {

QString withoutTrailingSlashes(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QString SupabaseConfig::encodeQueryComponent(const QString &value)
{
    // The encoded bytes are pure ASCII, so Latin-1 loses nothing: "a b&c" becomes "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString SupabaseConfig::documentInspectionViewerUrl(const QString &ticket)
{
    return documentInspectionViewerUrl(ticket, BuildSettings::inspectionBaseUrl());
}

QString SupabaseConfig::documentInspectionViewerUrl(const QString &ticket, const QString &inspectionBase)
{
    // The setting may be the viewer's host or the viewer's full address.
    QString viewer = withoutTrailingSlashes(inspectionBase);
    // Slashes are already gone here, so "host/" and "host/inspect-doc/" both end up as
    // "host/inspect-doc".
    if (!viewer.endsWith(QLatin1String("/inspect-doc")))
        viewer += QStringLiteral("/inspect-doc");
    return viewer + QStringLiteral("/?ticket=") + encodeQueryComponent(ticket);
}

QString SupabaseConfig::publicConsignmentPassportUrl(const QString &token)
{
    return publicConsignmentPassportUrl(token, BuildSettings::passportBaseUrl());
}

QString SupabaseConfig::publicConsignmentPassportUrl(const QString &token, const QString &passportBase)
{
    return withoutTrailingSlashes(passportBase) + QStringLiteral("/?token=") + encodeQueryComponent(token);
}
