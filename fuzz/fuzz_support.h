#pragma once

// Small helpers shared by the fuzz targets: reading the fuzzer's bytes as the inputs the
// parsers get, and a check that stops the run (a crash the fuzzer records) when a
// property of the code under test does not hold.

#include <QtCore/QByteArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define KV_FUZZ_CHECK(condition)                                                                                       \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// UTF-16 code units straight from the bytes, so unpaired surrogates reach the code too.
inline QString fuzzUtf16(const uint8_t *data, size_t size)
{
    return QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
}

// The bytes as a JSON object when they parse as one; else an object holding them as text
// under `key`, so every input reaches the reader.
inline QJsonObject fuzzObject(const QByteArray &bytes, const char *key = "value")
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isObject())
        return doc.object();
    return QJsonObject{{QLatin1String(key), QString::fromUtf8(bytes)}};
}
