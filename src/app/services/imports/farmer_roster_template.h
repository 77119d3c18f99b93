#pragma once

#include "services/imports/farmer_import_service.h"
#include "services/imports/xlsx_workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The farmer roster workbook: the blank template a facility fills in outside the app ("Read
// me", "Field guide" and "Roster" sheets, columns banded by onboarding step) and the reader
// that turns a filled workbook into normalised roster rows.
class FarmerRosterTemplate
{
public:
    struct Column
    {
        const char *key;
        const char *label; // with " *" on required columns
        const char *band;
        const char *example;
        const char *format;
        bool required() const;
    };
    static const QList<Column> &columns();
    static QStringList readMeLines();
    // A check the backend reports on a staged row ("national_id missing"), as a person reads
    // it: the column keys it names become their template labels ("National ID missing") and
    // the sentence starts with a capital.
    static QString describeRowCheck(const QString &check);

    // The encoded template workbook. A failure of the XLSX writer is thrown as it is.
    static QByteArray buildTemplateBytes();
    // The roster rows of a filled workbook, in sheet order; never empty.
    static QList<FarmerImportService::RosterRow> parseWorkbookBytes(const QByteArray &bytes);

    static std::optional<int> findKeyHeaderRow(const XlsxSheet &sheet);
    static QStringList rowAsStrings(const XlsxSheet &sheet, int row);
    static QString cellToString(const XlsxCellValue *value);
    static QString formatSpreadsheetNumeric(const XlsxCellValue::Value &number);
    static bool rowLooksLikeTemplateExample(const FarmerImportService::RosterRow &row);
    // The fill of a step band cell: one colour per step, slate for any other band.
    static QString stepBandColor(const QString &band);

private:
    static void buildReadMe(lxw_workbook *workbook);
    static void buildFieldGuide(lxw_workbook *workbook);
    static void buildRoster(lxw_workbook *workbook);
    static lxw_format *stepBandStyle(lxw_workbook *workbook, const QString &band);
};
