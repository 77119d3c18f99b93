#include "services/phone_text.h"

#include <QtCore/QStringList>

namespace PhoneText {

QString digits(const QString &phone)
{
    QString out;
    out.reserve(phone.size());
    for (const QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

QString normalize(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    const QString d = digits(trimmed);
    if (d.isEmpty())
        return {};
    if (trimmed.startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + d;
    if (d.startsWith(QLatin1String("00")) && d.size() > 2)
        return QLatin1Char('+') + d.mid(2);
    static const QStringList countryCodes{QStringLiteral("254"), QStringLiteral("256"), QStringLiteral("255"),
                                          QStringLiteral("250"), QStringLiteral("257"), QStringLiteral("211"),
                                          QStringLiteral("243"), QStringLiteral("252")};
    for (const QString &code : countryCodes) {
        if (d.startsWith(code))
            return QLatin1Char('+') + d;
    }
    return QStringLiteral("+254") + (d.startsWith(QLatin1Char('0')) ? d.mid(1) : d);
}

} // namespace PhoneText
