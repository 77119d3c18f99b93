/*
 * Writes the roster template workbook and reads filled-in roster workbooks back. One column table
 * drives the header rows, the example row, the field guide and the wording of row checks, so
 * template and reader share the same keys. Writing goes through libxlsxwriter, loaded at run time,
 * into a temporary file whose bytes are returned. Reading goes through XlsxWorkbook: it finds the
 * row of column keys, turns the cells below into text, and leaves header checks, phone repair and
 * renaming to FarmerImportService.
 */
#include "services/imports/farmer_roster_template.h"

#include "platform/system_library.h"
#include "utils/key_table.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cmath>
#include <optional>
#include <stdexcept>

// The category is defined in farmer_import_service.cpp; defining it here as well would clash when
// linking.
Q_DECLARE_LOGGING_CATEGORY(lcRosterImport)

namespace {

using Column = FarmerRosterTemplate::Column;

// The columns of the template, made on first use.
const QList<Column> &rosterColumns()
{
    // Each entry holds key, label, step band, example and format hint, and the order here is the
    // column order of the Roster sheet. A label ending in " *" marks the column as required. The
    // example texts for full_name, farmer_number and external_row_id are also compared in
    // rowLooksLikeTemplateExample, so change them in both places or the example row will be
    // imported as a farmer.
    static const QList<Column> columns = {
    {"full_name", "Full name *", "0 Personal", "Tandu Miroba", "As on national ID"},
    {"national_id", "National ID *", "0 Personal", "34567890", "Digits only"},
    {"id_type", "ID type", "0 Personal", "National ID", "National ID (default)"},
    {"gender", "Gender *", "0 Personal", "Male", "Male or Female"},
    {"dob", "Date of birth *", "0 Personal", "15/03/1985", "DD/MM/YYYY or YYYY-MM-DD"},
    {"phone", "Mobile phone (+E.164) *", "Reception", "+254712345678",
     "Required: + then country code and number (E.164). No local 07… format."},
    {"farmer_number", "Farmer number *", "Reception", "FARM-9876", "Unique within your aggregator (facility/org)"},
    {"county", "County / region *", "1 Farm", "Nyeri County", "e.g. Nyeri County"},
    {"aggregator_name", "Aggregator name", "1 Farm", "Tarovi Duvevor Aggregator", "Informational; hub is set by import context"},
    {"soil_type", "Soil type *", "1 Farm", "Volcanic", "Volcanic, Clay Loam, Sandy, Silt, Peaty, Saline"},
    {"water_source", "Water source *", "1 Farm", "River", "River, Rainwater, Borehole, Piped Water, Well, Lake / Pond"},
    {"water_quality", "Water quality *", "1 Farm", "Treated", "Must match KYC rules for selected water source"},
    {"plot_external_code", "Plot external code", "3 Plot", "PLOT-001", ""},
    {"plot_name", "Plot name", "3 Plot", "Main Block", "Required if any plot column is filled"},
    {"area_ha", "Area (ha)", "3 Plot", "1.25", "Decimal hectares"},
    {"tenure_type", "Tenure type", "3 Plot", "Freehold", "Freehold, Leasehold, …"},
    {"lat", "Latitude", "3 Plot", "-0.4200", "Decimal degrees"},
    {"lng", "Longitude", "3 Plot", "36.9500", "Decimal degrees"},
    {"commodities", "Plot commodities", "3 Plot", "Coffee", "Comma-separated; defaults to primary crop"},
    {"primary_commodity", "Primary crop *", "4 EUDR", "Coffee", "Coffee, Cocoa, Soy, Palm Oil"},
    {"is_deforestation_free", "Deforestation-free (Y/N) *", "4 EUDR", "Y", "Y or N"},
    {"is_legality_compliant", "Legality compliant (Y/N) *", "4 EUDR", "Y", "Y or N"},
    {"legacy_kyc_status", "Legacy KYC status", "Import", "Draft", "Draft, Verified, …"},
    {"legacy_plot_verified", "Legacy plot EUDR verified (Y/N)", "Import", "Y", "Y if manager pre-approved EUDR for this plot"},
    {"external_row_id", "External row ID", "Import", "EXAMPLE-DELETE-ROW", "Your spreadsheet row key; optional"},
    };
    return columns;
}

// libxlsxwriter, loaded the first time a template is written.
struct RosterXlsxFunctions {
    // Each function named here needs its matching resolve line in xlsx() below, which fills the
    // table.
    KAVENDU_SYSTEM_FUNCTION(format_set_align);
    KAVENDU_SYSTEM_FUNCTION(format_set_bg_color);
    KAVENDU_SYSTEM_FUNCTION(format_set_bold);
    KAVENDU_SYSTEM_FUNCTION(format_set_font_color);
    KAVENDU_SYSTEM_FUNCTION(format_set_font_size);
    KAVENDU_SYSTEM_FUNCTION(format_set_italic);
    KAVENDU_SYSTEM_FUNCTION(format_set_text_wrap);
    KAVENDU_SYSTEM_FUNCTION(lxw_strerror);
    KAVENDU_SYSTEM_FUNCTION(workbook_add_format);
    KAVENDU_SYSTEM_FUNCTION(workbook_add_worksheet);
    KAVENDU_SYSTEM_FUNCTION(workbook_close);
    KAVENDU_SYSTEM_FUNCTION(workbook_new_opt);
    KAVENDU_SYSTEM_FUNCTION(worksheet_set_column);
    KAVENDU_SYSTEM_FUNCTION(worksheet_set_row);
    KAVENDU_SYSTEM_FUNCTION(worksheet_write_string);
};

// Gives the function table, or throws when the library cannot be loaded. The load runs once, in
// the initialiser of a static, so a failed load is remembered too: later calls throw again without
// another try until the program restarts. The detailed reason goes to the log, and the exception
// carries the general sentence.
const RosterXlsxFunctions &xlsx()
{
    static const std::optional<RosterXlsxFunctions> loaded = SystemLibrary::loadTable<RosterXlsxFunctions>(
        SystemLibraryNames::xlsxwriter,
        [](SystemLibrary &library, RosterXlsxFunctions &f) {
            KAVENDU_RESOLVE(library, f, format_set_align);
            KAVENDU_RESOLVE(library, f, format_set_bg_color);
            KAVENDU_RESOLVE(library, f, format_set_bold);
            KAVENDU_RESOLVE(library, f, format_set_font_color);
            KAVENDU_RESOLVE(library, f, format_set_font_size);
            KAVENDU_RESOLVE(library, f, format_set_italic);
            KAVENDU_RESOLVE(library, f, format_set_text_wrap);
            KAVENDU_RESOLVE(library, f, lxw_strerror);
            KAVENDU_RESOLVE(library, f, workbook_add_format);
            KAVENDU_RESOLVE(library, f, workbook_add_worksheet);
            KAVENDU_RESOLVE(library, f, workbook_close);
            KAVENDU_RESOLVE(library, f, workbook_new_opt);
            KAVENDU_RESOLVE(library, f, worksheet_set_column);
            KAVENDU_RESOLVE(library, f, worksheet_set_row);
            KAVENDU_RESOLVE(library, f, worksheet_write_string);
        },
        [](const QString &failure) { qCWarning(lcRosterImport).noquote() << QStringLiteral("[RosterImport] Workbooks cannot be written: ") + failure; });
    if (!loaded)
        throw std::runtime_error("The roster template could not be written: the workbook writer is missing on this computer.");
    return *loaded;
}

constexpr lxw_color_t kRosterDarkGreen = 0x1B4332;
constexpr lxw_color_t kRosterWhite = 0xFFFFFF;

// Turns the library's error codes into exceptions, so the sheet builders can stop at the first
// failure and buildTemplateBytes can clean up in one place.
void throwOnXlsxError(lxw_error error)
{
    if (error != LXW_NO_ERROR)
        throw std::runtime_error(std::string("The roster template could not be written: ") + xlsx().lxw_strerror(error));
}

lxw_worksheet *addRosterSheet(lxw_workbook *workbook, const char *name)
{
    lxw_worksheet *sheet = xlsx().workbook_add_worksheet(workbook, name);
    // A refused sheet comes back as a null pointer and not as an error code, so throwOnXlsxError
    // cannot catch it.
    if (!sheet)
        throw std::runtime_error("The roster template could not be written: a sheet was refused.");
    return sheet;
}

// The format belongs to the workbook and is freed when that is closed, so callers must neither
// free it nor use it in another workbook.
lxw_format *headerStyle(lxw_workbook *workbook)
{
    lxw_format *format = xlsx().workbook_add_format(workbook);
    xlsx().format_set_bold(format);
    xlsx().format_set_font_color(format, kRosterWhite);
    xlsx().format_set_bg_color(format, kRosterDarkGreen);
    xlsx().format_set_align(format, LXW_ALIGN_CENTER);
    // Horizontal and vertical alignment are kept apart in a format, so this second call adds to
    // the first and does not replace it.
    xlsx().format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    xlsx().format_set_text_wrap(format);
    return format;
}

// Rows and columns count from 0. A null format means the default look, and an empty text without a
// format writes no cell at all. The UTF-8 copy lives until the call has returned.
void writeRosterText(lxw_worksheet *sheet, int row, int column, const QString &text, lxw_format *format)
{
    throwOnXlsxError(xlsx().worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), format));
}

// Uses the same trimming as the CSV reader, so a header is recognised alike in both kinds of file.
QString trimmedLower(const QString &text)
{
    return FarmerImportService::trimRosterText(text).toLower();
}

// Shortest text of a double that reads back as the same value, with ".0" on a whole one.
QString shortestRealText(double value)
{
    // 1.25 stays "1.25" and 3 becomes "3.0". Texts with an exponent, and inf or nan, get no
    // suffix, since ".0" after them would not read as a number.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// The mark in the label is the only source of this answer. The reader does not use it: the columns
// it insists on are listed in assertImportHeaders and parseWorkbookBytes.
bool FarmerRosterTemplate::Column::required() const
{
    return QByteArrayView(label).endsWith(" *");
}

const QList<Column> &FarmerRosterTemplate::columns()
{
    return rosterColumns();
}

// Rewrites a row check in the words the template shows. In "missing national_id" the key is found,
// its label "National ID *" loses the mark, and the result is "Missing National ID". Text between
// keys is copied as it is.
QString FarmerRosterTemplate::describeRowCheck(const QString &check)
{
    // Matches lower-case names with at least one underscore, plus dob. Other one-word keys such as
    // phone or gender already read as words and are left alone.
    static const QRegularExpression key(QStringLiteral("\\b[a-z][a-z0-9]*(?:_[a-z0-9]+)+\\b|\\bdob\\b"));
    QString text;
    qsizetype from = 0;
    const QString trimmed = check.trimmed();
    for (QRegularExpressionMatchIterator it = key.globalMatch(trimmed); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString found = match.captured();
        // The older name of the farmer number column reads as the column does today.
        const QString lookup = found == QLatin1String("coop_member_no") ? QStringLiteral("farmer_number") : found;
        // A key the template does not hold still reads as words.
        QString word = QString(found).replace(QLatin1Char('_'), QLatin1Char(' '));
        for (const Column &column : rosterColumns()) {
            if (lookup == QLatin1String(column.key)) {
                word = QString::fromUtf8(column.label);
                if (word.endsWith(QLatin1String(" *")))
                    word.chop(2);
                break;
            }
        }
        text += trimmed.mid(from, match.capturedStart() - from) + word;
        from = match.capturedEnd();
    }
    // Adds what follows the last key, or the whole text when no key was found.
    text += trimmed.mid(from);
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// The instructions describe behaviour found elsewhere: the labels on row 2 and the entries from
// row 4 come from buildRoster, and the EXAMPLE- rule from parseWorkbookBytes. Keep them in step
// when either changes.
QStringList FarmerRosterTemplate::readMeLines()
{
    return {
        QStringLiteral("Kavendu — Aggregator farmer roster import template"),
        QString(),
        QStringLiteral("This workbook mirrors the in-app KYC onboarding steps:"),
        QStringLiteral("  0 Personal — legal identity (name, ID, gender, date of birth)"),
        QStringLiteral("  1 Farm — county, farmer number, soil & water (same dropdowns as KYC)"),
        QStringLiteral("  2 Documents — not in this file; farmers upload ID front/back and title deed in the app"),
        QStringLiteral("  3 Plot — optional plot stub (name, area, GPS point); boundaries are mapped in-app"),
        QStringLiteral("  4 EUDR — primary crop and compliance declarations (Y/N)"),
        QString(),
        QStringLiteral("How to use:"),
        QStringLiteral("  1. Fill the \"Roster\" sheet starting at row 4 (delete the grey example row when done)."),
        QStringLiteral("  2. Required fields are marked * on row 2 and listed on \"Field guide\"."),
        QStringLiteral("  3. Upload the saved .xlsx from Facility Duvevor → Import roster."),
        QString(),
        QStringLiteral("Notes:"),
        QStringLiteral("  • Phone must be international E.164 starting with + (e.g. +254712345678, +256772123456)."),
        QStringLiteral("  • legacy_plot_verified=Y marks plots manager-approved for reception (same as bulk legacy EUDR)."),
        QStringLiteral("  • Rows with external_row_id starting with EXAMPLE- are ignored on upload."),
    };
}

// Bands without an entry of their own, such as Reception and Import, get the fallback colour. The
// keys must match the band texts of the column table exactly.
QString FarmerRosterTemplate::stepBandColor(const QString &band)
{
    // The header fill of each step band.
    static constexpr struct {
        const char *key; // the band
        const char *colour;
    } fills[] = {{"0 Personal", "#DBEAFE"}, {"1 Farm", "#DCFCE7"}, {"3 Plot", "#FEF3C7"}, {"4 EUDR", "#EDE9FE"}};
    const auto *fill = KeyTable::find(fills, band);
    return fill ? QString::fromLatin1(fill->colour) : QStringLiteral("#E2E8F0");
}

lxw_format *FarmerRosterTemplate::stepBandStyle(lxw_workbook *workbook, const QString &band)
{
    lxw_format *format = xlsx().workbook_add_format(workbook);
    xlsx().format_set_bold(format);
    xlsx().format_set_align(format, LXW_ALIGN_CENTER);
    // Drops the "#" and reads the rest as hexadecimal: "#DBEAFE" becomes 0xDBEAFE, the
    // red-green-blue number the writer takes.
    xlsx().format_set_bg_color(format, lxw_color_t(stepBandColor(band).mid(1).toUInt(nullptr, 16)));
    return format;
}

// One line goes to each row of the first column, which is made wide enough for long sentences. The
// empty lines leave gaps between the sections.
void FarmerRosterTemplate::buildReadMe(lxw_workbook *workbook)
{
    lxw_worksheet *sheet = addRosterSheet(workbook, "Read me");
    throwOnXlsxError(xlsx().worksheet_set_column(sheet, 0, 0, 92, nullptr));
    const QStringList lines = readMeLines();
    for (int i = 0; i < lines.size(); ++i)
        writeRosterText(sheet, i, 0, lines.at(i), nullptr);
}

// Lists the column table downwards, one column to a row under the headings, so a new table entry
// appears here without further work.
void FarmerRosterTemplate::buildFieldGuide(lxw_workbook *workbook)
{
    lxw_worksheet *sheet = addRosterSheet(workbook, "Field guide");
    lxw_format *header = headerStyle(workbook);
    const QStringList headings = {QStringLiteral("KYC step"), QStringLiteral("Column key"), QStringLiteral("Display label"),
                                  QStringLiteral("Required"), QStringLiteral("Format / allowed values")};
    for (int c = 0; c < headings.size(); ++c)
        writeRosterText(sheet, 0, c, headings.at(c), header);
    for (int i = 0; i < rosterColumns().size(); ++i) {
        const Column &column = rosterColumns().at(i);
        QString label = QString::fromUtf8(column.label);
        // The mark is cut from the label because this sheet has a column of its own for
        // "Required".
        if (label.endsWith(QLatin1String(" *")))
            label.chop(2);
        writeRosterText(sheet, i + 1, 0, QString::fromUtf8(column.band), nullptr);
        writeRosterText(sheet, i + 1, 1, QString::fromUtf8(column.key), nullptr);
        writeRosterText(sheet, i + 1, 2, label, nullptr);
        writeRosterText(sheet, i + 1, 3, column.required() ? QStringLiteral("Yes") : QStringLiteral("No"), nullptr);
        writeRosterText(sheet, i + 1, 4, QString::fromUtf8(column.format), nullptr);
    }
    // One width for each heading, in the same order. The loop below runs to a fixed 5, so a
    // further heading needs a change here and there.
    const double widths[] = {14, 22, 28, 10, 48};
    for (int c = 0; c < 5; ++c)
        throwOnXlsxError(xlsx().worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr));
}

// Lays the table out in four rows: band, label, key and example. The key row, index 2, is the one
// findKeyHeaderRow looks for when the file comes back, so the keys must be written exactly as in
// the table; what the user types starts at index 3, row 4 on screen.
void FarmerRosterTemplate::buildRoster(lxw_workbook *workbook)
{
    lxw_worksheet *sheet = addRosterSheet(workbook, "Roster");
    lxw_format *label = headerStyle(workbook);
    lxw_format *key = xlsx().workbook_add_format(workbook);
    xlsx().format_set_italic(key);
    xlsx().format_set_font_size(key, 9);
    xlsx().format_set_font_color(key, 0x475569);
    xlsx().format_set_bg_color(key, 0xF1F5F9);
    lxw_format *example = xlsx().workbook_add_format(workbook);
    xlsx().format_set_italic(example);
    xlsx().format_set_font_color(example, 0x92400E);
    xlsx().format_set_bg_color(example, 0xFFFBEB);

    for (int c = 0; c < rosterColumns().size(); ++c) {
        const Column &column = rosterColumns().at(c);
        const QString band = QString::fromUtf8(column.band);
        writeRosterText(sheet, 0, c, band, stepBandStyle(workbook, band));
        writeRosterText(sheet, 1, c, QString::fromUtf8(column.label), label);
        writeRosterText(sheet, 2, c, QString::fromUtf8(column.key), key);
        writeRosterText(sheet, 3, c, QString::fromUtf8(column.example), example);
    }
    throwOnXlsxError(xlsx().worksheet_set_row(sheet, 0, 18, nullptr));
    throwOnXlsxError(xlsx().worksheet_set_row(sheet, 1, 22, nullptr));
    throwOnXlsxError(xlsx().worksheet_set_row(sheet, 2, 16, nullptr));
    // The last column is included in the range, hence the minus one: 25 columns give 0 to 24.
    throwOnXlsxError(xlsx().worksheet_set_column(sheet, 0, lxw_col_t(rosterColumns().size() - 1), 16, nullptr));
}

// Builds the three sheets in the order the user sees them, closes the workbook and reads the file
// back. Any failure leaves as an exception, so a caller never gets the bytes of a half-written
// workbook.
QByteArray FarmerRosterTemplate::buildTemplateBytes()
{
    // The writer works on a file: it goes to a private temporary folder and its bytes come
    // back; the folder is removed whatever happens.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("The roster template could not be written: no temporary folder.");
    const QString path = folder.filePath(QStringLiteral("roster_template.xlsx"));
    // Zeroed options keep the whole workbook in memory until it is closed. buildRoster depends on
    // that: it fills column by column and goes back to the first row each time, which the
    // library's constant-memory mode does not allow. A null tmpdir leaves the library to its
    // default.
    lxw_workbook_options options{};
    options.tmpdir = nullptr;
    const QByteArray nativePath = QFile::encodeName(path);
    lxw_workbook *workbook = xlsx().workbook_new_opt(nativePath.constData(), &options);
    if (!workbook)
        throw std::runtime_error("The roster template could not be written: the workbook was refused.");
    try {
        buildReadMe(workbook);
        buildFieldGuide(workbook);
        buildRoster(workbook);
    } catch (...) {
        // Closing is also what frees the workbook, so it is needed on failure as well. Its result
        // is ignored so that the first error is the one reported.
        xlsx().workbook_close(workbook);
        throw;
    }
    // Sheets are only ever the three above, so there is no default "Sheet1" to remove.
    throwOnXlsxError(xlsx().workbook_close(workbook));
    // The library writes the file only when the workbook is closed, so it cannot be read any
    // earlier. Being declared after the folder, this object is destroyed and closed before the
    // folder is removed, which matters on systems that do not delete open files.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The roster template could not be read back after writing.");
    return file.readAll();
}

// Looks through the first 20 rows at most for one holding the same keys that assertImportHeaders
// asks for. The label row above is not mistaken for it, since "Full name *" is not "full_name".
// Gives none when no row fits.
std::optional<int> FarmerRosterTemplate::findKeyHeaderRow(const XlsxSheet &sheet)
{
    const int limit = qMin(20, int(sheet.rows.size()));
    for (int row = 0; row < limit; ++row) {
        QStringList texts;
        for (const QString &text : rowAsStrings(sheet, row))
            texts.append(trimmedLower(text));
        const bool hasNumber = texts.contains(QLatin1String("farmer_number")) || texts.contains(QLatin1String("coop_member_no"));
        if (hasNumber && texts.contains(QLatin1String("full_name")) && texts.contains(QLatin1String("phone"))
            && texts.contains(QLatin1String("national_id")))
            return row;
    }
    return std::nullopt;
}

QStringList FarmerRosterTemplate::rowAsStrings(const XlsxSheet &sheet, int row)
{
    QStringList texts;
    // Past the row's own width every text is empty, and trailing empty texts go anyway:
    // one wide row does not make every row as wide.
    const int width = row >= 0 && row < sheet.rows.size() ? qMin(sheet.rows.at(row).width(), sheet.columnCount) : 0;
    for (int column = 0; column < width; ++column) {
        const XlsxCell *cell = sheet.cell(row, column);
        // A missing cell still adds an empty text, so a position in the list stays equal to the
        // column number.
        texts.append(cellToString(cell ? &cell->value : nullptr));
    }
    while (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    return texts;
}

// Gives every kind of cell one text form, so the rest of the reader deals with strings only. A
// missing or empty cell gives an empty text.
QString FarmerRosterTemplate::cellToString(const XlsxCellValue *value)
{
    if (!value)
        return {};
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, QString>) {
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                // The template's yes/no columns are filled with Y or N, so a true/false cell is
                // turned into the same letters.
                return v ? QStringLiteral("Y") : QStringLiteral("N");
            } else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, double>) {
                return formatSpreadsheetNumeric(XlsxCellValue::Value(v));
            } else if constexpr (std::is_same_v<T, QDate>) {
                return QStringLiteral("%1-%2-%3").arg(v.year()).arg(v.month()).arg(v.day());
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                // Converted to UTC first, because the "Z" added at the end states that the time is
                // UTC.
                return v.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
            } else if constexpr (std::is_same_v<T, QTime>) {
                return v.toString(QStringLiteral("HH:mm:ss"));
            } else {
                // Takes whichever kind is left and needs it to have a text member; a new kind
                // without one stops the build here.
                return v.text;
            }
        },
        value->value);
}

// Keeps long numbers free of exponents and fractions. The real number 254712345678 is whole and at
// least 1.0e9, so it gives "254712345678". Smaller whole ones keep ".0", which the phone reader
// cuts off again, and 1.25 gives "1.25". Anything that is not a number gives an empty text.
QString FarmerRosterTemplate::formatSpreadsheetNumeric(const XlsxCellValue::Value &number)
{
    if (const auto *whole = std::get_if<qint64>(&number))
        return QString::number(*whole);
    const double *real = std::get_if<double>(&number);
    if (!real)
        return {};
    if (std::isfinite(*real) && *real == std::floor(*real) && std::fabs(*real) >= 1.0e9)
        return QString::number(*real, 'f', 0);
    return shortestRealText(*real);
}

// Recognises the example row by its row id, or by name and number together when the id was
// deleted; the name alone is not enough, so a farmer who shares it is kept. It runs before columns
// are renamed and therefore looks under both number keys.
bool FarmerRosterTemplate::rowLooksLikeTemplateExample(const FarmerImportService::RosterRow &row)
{
    const QString fullName = row.value(QStringLiteral("full_name")).toString();
    if (row.value(QStringLiteral("external_row_id")).toString() == QLatin1String("EXAMPLE-DELETE-ROW"))
        return true;
    if (fullName != QLatin1String("Tandu Miroba"))
        return false;
    return row.value(QStringLiteral("farmer_number")).toString() == QLatin1String("FARM-9876")
           || row.value(QStringLiteral("coop_member_no")).toString() == QLatin1String("MEM-9876");
}

// Picks the sheet, finds the key row, checks the headers and then reads the rows below. Blank,
// example and incomplete rows are left out, but a phone that cannot be repaired ends the whole
// parse. Failures of the workbook reader are turned into RosterFormatError, the type parseUpload
// logs.
QList<FarmerImportService::RosterRow> FarmerRosterTemplate::parseWorkbookBytes(const QByteArray &bytes)
{
    QList<XlsxSheet> sheets;
    try {
        sheets = XlsxWorkbook::read(bytes);
    } catch (const XlsxReadError &error) {
        throw RosterFormatError(QString::fromUtf8(error.what()));
    }
    if (sheets.isEmpty())
        throw RosterFormatError(QStringLiteral("Workbook has no sheets"));
    // The first sheet stands in when none is named exactly "Roster", so a workbook made without
    // the template can still be read. The pointer refers into the list, which must not change
    // while it is in use.
    const XlsxSheet *sheet = &sheets.first();
    for (const XlsxSheet &candidate : sheets) {
        if (candidate.name == QLatin1String("Roster")) {
            sheet = &candidate;
            break;
        }
    }
    const std::optional<int> keyRow = findKeyHeaderRow(*sheet);
    if (!keyRow)
        throw RosterFormatError(QStringLiteral(
            "Could not find column key row (expected row with farmer_number, full_name, phone, national_id)."));
    // Counts every row below the key row, blank and example rows included, and does so before any
    // of them is read.
    FarmerImportService::checkRowCount(sheet->rows.size() - *keyRow - 1);

    QStringList headers;
    // Empty headers between filled ones stay in the list so that positions keep matching columns;
    // the row loop passes over them.
    for (const QString &text : rowAsStrings(*sheet, *keyRow))
        headers.append(trimmedLower(text));
    FarmerImportService::assertImportHeaders(headers);

    QList<FarmerImportService::RosterRow> rows;
    for (int index = *keyRow + 1; index < sheet->rows.size(); ++index) {
        // The row's texts are read from the cells it holds, and only under a header: a
        // cell far to the right costs what one under the headers does.
        const XlsxRow &held = sheet->rows.at(index);
        bool blank = true;
        // Looks at all the cells the row holds, not only those under a header. A row with just a
        // stray note at the side is not blank here, but it drops out below as incomplete.
        for (const XlsxCell &cell : held.cells)
            blank = blank && FarmerImportService::trimRosterText(cellToString(&cell.value)).isEmpty();
        if (blank)
            continue;
        FarmerImportService::RosterRow row;
        // The number the user sees in the spreadsheet: index 3, the first row under the template's
        // key row, is reported as row 4.
        row.insert(QStringLiteral("row_number"), qint64(index + 1));
        for (int j = 0; j < headers.size(); ++j) {
            const QString &key = headers.at(j);
            if (key.isEmpty())
                continue;
            const XlsxCell *cell = held.at(j);
            const QString value = cell ? FarmerImportService::trimRosterText(cellToString(&cell->value)) : QString();
            if (!value.isEmpty())
                row.insert(key, value);
        }
        // Upper-cased first, so an id such as "example-2" is skipped too. Both example checks must
        // come before the phone is normalised, or a leftover example with a spoilt phone would
        // fail the import.
        if (row.value(QStringLiteral("external_row_id")).toString().toUpper().startsWith(QLatin1String("EXAMPLE-")))
            continue;
        if (rowLooksLikeTemplateExample(row))
            continue;
        FarmerImportService::RosterRow normalised;
        try {
            normalised = FarmerImportService::normalizeImportRow(row, true);
        } catch (const RosterFormatError &failure) {
            // Taken from the row as read, because normalising failed and gave nothing back. The
            // number may stand under either column name.
            QVariant number = row.value(QStringLiteral("farmer_number"));
            if (!number.isValid())
                number = row.value(QStringLiteral("coop_member_no"));
            FarmerImportService::logRosterImportFailure(QStringLiteral("parseWorkbook row"),
                                                        {{QStringLiteral("sheet_row"), row.value(QStringLiteral("row_number"))},
                                                         {QStringLiteral("phone"), row.value(QStringLiteral("phone"))},
                                                         {QStringLiteral("farmer_number"), number}},
                                                        failure);
            throw;
        }
        // Checked after normalising, when the farmer number is under coop_member_no whichever
        // column it came from. A row lacking one of the four is left out and reading goes on.
        bool complete = true;
        for (const char *required : {"coop_member_no", "full_name", "phone", "national_id"})
            complete = complete && normalised.contains(QLatin1String(required));
        if (complete)
            rows.append(normalised);
    }
    // Also reached when the sheet had rows but each one was blank, an example or incomplete.
    if (rows.isEmpty())
        throw RosterFormatError(QStringLiteral("No data rows found in workbook"));
    qCInfo(lcRosterImport).noquote() << QStringLiteral("[FarmerRosterImport] parseWorkbook ok rows=%1").arg(rows.size());
    return rows;
}
