// Arguments handed to named routes: any JSON value (and the same bytes as a text and as a
// number) through every route's argument rule.
#include "fuzz_support.h"

#include "navigation/route_table.h"
#include "navigation/route_values.h"

#include <QtCore/QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    QJsonValue json;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject())
        json = doc.object();
    else if (doc.isArray())
        json = doc.array();
    const QVariant arguments[] = {json.toVariant(), QVariant(json.toObject()), QVariant(QString::fromUtf8(bytes)),
                                  QVariant(bytes.toLongLong()), QVariant(bytes.toDouble()), QVariant()};
    for (const QVariant &argument : arguments) {
        (void)RouteValues::asMap(argument);
        (void)RouteValues::isInteger(argument);
        for (const RouteTable::RouteEntry &entry : RouteTable::entries())
            (void)RouteTable::buildArguments(entry, argument);
    }
    return 0;
}
