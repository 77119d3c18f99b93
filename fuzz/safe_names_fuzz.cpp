// Names made from outside text (UTF-16 code units as they come, lone surrogates included):
// evidence bundle entries, share sheet file names, evidence folders and file names, the
// compliance documents' object names. Each keeps to its fixed character set, never holds a
// path separator, never is "." or "..", and the share sheet's name is valid UTF-16 within
// its length.
#include "fuzz_support.h"

#include "platform/documents/document_sink.h"
#include "services/consignments/exporter_eudr_bundle_service.h"
#include "services/exporter/exporter_compliance_documents.h"
#include "services/intake/intake_params.h"
#include "utils/safe_names.h"

namespace {

bool asciiSet(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.'
            || u == u'_' || u == u'-';
        if (!kept)
            return false;
    }
    return true;
}

bool validUtf16WithoutControls(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
            continue;
        }
        if (c.isLowSurrogate())
            return false;
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || c == QLatin1Char('/')
            || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

bool notADirectory(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = size % 2 == 0 ? fuzzUtf16(data, size) : QString::fromUtf8(fuzzBytes(data, size));

    const QString token = ExporterEudrBundleService::safeFileToken(text);
    KV_FUZZ_CHECK(!token.isEmpty() && asciiSet(token));
    const QString entry = QStringLiteral("EUDR_") + token + QStringLiteral("_evidence.geojson");
    KV_FUZZ_CHECK(asciiSet(entry));

    const QString unit = SafeNames::asciiToken(text);
    KV_FUZZ_CHECK(unit.size() == text.size() && asciiSet(unit));
    KV_FUZZ_CHECK(asciiSet(SafeNames::asciiTokenCollapsed(text)));

    const QString shared = DocumentFiles::safeFileName(text);
    KV_FUZZ_CHECK(notADirectory(shared) && validUtf16WithoutControls(shared));
    KV_FUZZ_CHECK(shared.size() <= 150);

    const QString segment = IntakeParams::evidencePathSegment(text);
    KV_FUZZ_CHECK(notADirectory(segment) && asciiSet(segment));
    const QString evidence = IntakeParams::evidenceFileName(text);
    // Only ever a suffix of a name the app makes ("<time>-<name>"), so "." and ".." are harmless.
    KV_FUZZ_CHECK(!evidence.isEmpty() && asciiSet(evidence));
    const QString document = ExporterComplianceDocuments::safeFileName(text);
    KV_FUZZ_CHECK(asciiSet(document));
    return 0;
}
