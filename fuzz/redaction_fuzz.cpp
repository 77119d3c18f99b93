// Log lines: any UTF-16 (unpaired surrogates included) with a registered secret taken from
// the same bytes. The redaction never fails and always leaves well-formed text.
#include "fuzz_support.h"

#include "platform/logging.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // As in the application: every message, a warning of the redaction itself included,
    // goes through the redaction.
    Logging::installMessageHandler();
    Logging::setSink([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t secretBytes = std::min<size_t>(size - 1, 2 * (data[0] % 12));
    const QString secret = fuzzUtf16(data + 1, secretBytes);
    const QString line = fuzzUtf16(data + 1 + secretBytes, size - 1 - secretBytes);
    Logging::registerSecret(secret);
    const QString out = Logging::redact(line);
    Logging::forgetSecrets();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate()) {
            KV_FUZZ_CHECK(i + 1 < out.size() && out.at(i + 1).isLowSurrogate());
            ++i;
        } else {
            KV_FUZZ_CHECK(!c.isLowSurrogate());
        }
    }
    return 0;
}
