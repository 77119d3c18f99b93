#include "services/imports/farmer_import_service.h"

QString FarmerImportService::normalizePhone(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    QString digits;
    for (const QChar c : trimmed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    if (digits.isEmpty())
        return QString();
    if (trimmed.startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + digits;
    if (digits.startsWith(QLatin1String("00")) && digits.size() > 2)
        return QLatin1Char('+') + digits.mid(2);
    for (const char *code : {"254", "256", "255", "250", "257", "211", "243", "252"}) {
        if (digits.startsWith(QLatin1String(code)))
            return QLatin1Char('+') + digits;
    }
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return QStringLiteral("+254") + digits;
}
