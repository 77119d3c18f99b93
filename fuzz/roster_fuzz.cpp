// Roster files from outside: workbooks (a ZIP as given, or parts the fuzzer writes that are
// packed here, each part left out when empty) and CSV texts. A workbook read ends within its
// limits and either refuses with a message or gives sheets whose rows hold ascending columns
// within the sheet's width, up to a cell with a value; the roster reader and the CSV reader
// fail only with a roster message.
#include "fuzz_support.h"

#include "platform/logging.h"
#include "platform/zip/memory_zip.h"
#include "services/imports/farmer_import_service.h"
#include "services/imports/farmer_roster_template.h"
#include "services/imports/roster_format_error.h"
#include "services/imports/xlsx_workbook.h"

namespace {

const XlsxWorkbook::Limits &fuzzLimits()
{
    static const XlsxWorkbook::Limits limits = [] {
        XlsxWorkbook::Limits l;
        l.maxPartBytes = 1024 * 1024;
        l.maxTotalBytes = 4 * 1024 * 1024;
        l.maxRows = 2'000;
        l.maxEntries = 50'000;
        return l;
    }();
    return limits;
}

void checkSheet(const XlsxSheet &sheet)
{
    KV_FUZZ_CHECK(sheet.rows.size() <= fuzzLimits().maxRows + 64);
    KV_FUZZ_CHECK(sheet.columnCount >= 0 && sheet.columnCount <= 16'384);
    qint64 cells = 0;
    for (const XlsxRow &row : sheet.rows) {
        KV_FUZZ_CHECK(row.columns.size() == row.cells.size());
        for (qsizetype i = 1; i < row.columns.size(); ++i)
            KV_FUZZ_CHECK(row.columns.at(i - 1) < row.columns.at(i));
        if (!row.cells.isEmpty()) {
            KV_FUZZ_CHECK(row.columns.first() >= 0);
            KV_FUZZ_CHECK(!row.cells.last().value.isEmpty());
        }
        KV_FUZZ_CHECK(row.width() <= sheet.columnCount);
        cells += row.cells.size();
    }
    KV_FUZZ_CHECK(cells <= fuzzLimits().maxEntries);
    for (const XlsxColumnWidths &range : sheet.columnRanges)
        KV_FUZZ_CHECK(range.first >= 0 && range.first <= range.last && range.last < 16'384);
}

void readWorkbook(const QByteArray &bytes)
{
    QList<XlsxSheet> sheets;
    try {
        sheets = XlsxWorkbook::read(bytes, fuzzLimits());
    } catch (const XlsxReadError &error) {
        KV_FUZZ_CHECK(std::strlen(error.what()) > 0);
        return;
    }
    for (const XlsxSheet &sheet : sheets)
        checkSheet(sheet);
    // Within the fuzzing limits, so the roster reader's own (larger) limits read it quickly.
    try {
        const QList<FarmerImportService::RosterRow> rows = FarmerRosterTemplate::parseWorkbookBytes(bytes);
        KV_FUZZ_CHECK(!rows.isEmpty());
        for (const FarmerImportService::RosterRow &row : rows)
            KV_FUZZ_CHECK(row.contains(QStringLiteral("row_number")));
    } catch (const RosterFormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A failed roster row is logged with the row's texts: redacted, then dropped.
    Logging::installMessageHandler();
    Logging::setSink([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzzBytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        readWorkbook(rest);
        break;
    case 1: {
        static const char *const names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                            "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"};
        const QList<QByteArray> parts = rest.split('\x01');
        QList<MemoryZip::Entry> entries;
        for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(names)); ++i) {
            if (!parts.at(i).isEmpty())
                entries.append({QString::fromLatin1(names[i]), parts.at(i)});
        }
        if (const std::optional<QByteArray> zip = MemoryZip::pack(entries))
            readWorkbook(*zip);
        break;
    }
    default:
        try {
            const QList<FarmerImportService::RosterRow> rows = FarmerImportService::parseCsv(QString::fromUtf8(rest));
            KV_FUZZ_CHECK(!rows.isEmpty());
        } catch (const RosterFormatError &) {
        }
        break;
    }
    return 0;
}
