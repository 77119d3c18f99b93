// A filled 5,000-farmer roster workbook (the template's columns, phones partly stored as
// numbers) read back into normalised roster rows: unpacking, shared strings, styles, the
// sheet and every row's renames and phone rules.
#include "services/imports/farmer_roster_template.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

namespace {

// The workbook is written to a temporary file and read back as bytes, since the reader under test
// takes bytes. The folder is removed on return, after the file object is closed.
QByteArray rosterBenchWorkbook(int farmers)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("roster.xlsx")));
    lxw_workbook *workbook = workbook_new(path.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Roster");
    const QList<FarmerRosterTemplate::Column> &columns = FarmerRosterTemplate::columns();
    // The column keys go into the third sheet row (index 2) and the first two stay empty. Farmer r
    // goes into row index 3 + r, so the data begins directly below the keys.
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 2, lxw_col_t(c), columns.at(c).key, nullptr);
    for (int r = 0; r < farmers; ++r) {
        const lxw_row_t row = lxw_row_t(3 + r);
        for (int c = 0; c < columns.size(); ++c) {
            const QByteArray key(columns.at(c).key);
            // Odd farmers get a numeric phone without prefix, such as 712000001 for farmer 1; even
            // ones get text, such as +254711000002 for farmer 2. The reader thus has to handle
            // both forms equally often.
            if (key == "phone" && r % 2)
                worksheet_write_number(sheet, row, lxw_col_t(c), 712000000 + r, nullptr);
            else if (key == "phone")
                worksheet_write_string(sheet, row, lxw_col_t(c), QByteArray("+2547") + QByteArray::number(11000000 + r), nullptr);
            else if (key == "national_id")
                worksheet_write_number(sheet, row, lxw_col_t(c), 30000000 + r, nullptr);
            else if (key == "farmer_number")
                worksheet_write_string(sheet, row, lxw_col_t(c), QByteArray("FARM-") + QByteArray::number(r), nullptr);
            else if (key == "external_row_id")
                worksheet_write_string(sheet, row, lxw_col_t(c), QByteArray("ROW-") + QByteArray::number(r), nullptr);
            else
                worksheet_write_string(sheet, row, lxw_col_t(c), columns.at(c).example, nullptr);
        }
    }
    // This call writes the file and frees the workbook, so it must come before the file is opened
    // for reading, and sheet may not be used after it.
    workbook_close(workbook);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_ReadRoster5000(benchmark::State &state)
{
    // Built once outside the loop, so only the reading is timed.
    const QByteArray bytes = rosterBenchWorkbook(5'000);
    for (auto _ : state) {
        const auto rows = FarmerRosterTemplate::parseWorkbookBytes(bytes);
        // The key row and the empty rows above it must not be counted as farmers, so exactly 5,000
        // are expected.
        if (rows.size() != 5'000)
            state.SkipWithError("rows were lost");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["xlsx_kib"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_ReadRoster5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
