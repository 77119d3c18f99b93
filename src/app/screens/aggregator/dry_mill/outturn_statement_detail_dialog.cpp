/*
 * Builds a read-only document from one statement row and copies a short text version of it. The
 * static helpers turn raw row values into text, weights or money; the constructor uses them once
 * to lay out identity, mass balance, grade table, invoice and signature lines. Nothing is
 * refreshed afterwards, so a changed row needs a new dialog. The copy button builds its text from
 * the stored row and not from the labels, so copied figures keep the precision of the reply while
 * the labels are rounded.
 */
#include "screens/aggregator/dry_mill/outturn_statement_detail_dialog.h"

#include "l10n/shown_dates.h"
#include "platform/clipboard.h"
#include "services/custody/custody_events.h"
#include "services/dry_mill/dry_mill_rows.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/json_numbers.h"
#include "widgets/app_toast.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

using DryMillFigures::fixed;
using DryMillFigures::number;

// Only a missing or null value takes the fallback. Text that is present but empty comes back
// empty.
QString outturnTextOr(const QVariantMap &row, const char *key, const QString &fallback)
{
    const QVariant value = row.value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

// A number as the reply carried it: a whole number without a decimal point, a real one
// in its shortest form (a whole real keeps ".0"). A missing number reads 0.
QString outturnAsCarried(const QVariant &value)
{
    if (const std::optional<qint64> whole = JsonNumbers::heldInteger(value))
        return QString::number(*whole);
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return CustodyText::shortestDecimal(value.toDouble());
    default:
        break;
    }
    // A missing value holds neither real type, so it gets past the switch and is caught here. What
    // remains is passed on in its own text form.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0");
    return value.toString();
}

QLabel *outturnCaption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px; font-weight: 700;")));
    return label;
}

QLabel *outturnValue(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 14px; font-weight: 600;")));
    return label;
}

QFrame *outturnBox(const QString &objectName)
{
    // The theme call runs first and leaves %1 in place for arg, which puts the object name into
    // the selector. Without that selector the labels inside would inherit the border and
    // background of the box.
    auto *box = Kit::styledFrame(nullptr, objectName, AppTheme::sheet(QStringLiteral("#%1 { background: %slate50; border: 1px solid %slate200; border-radius: 10px; }")).arg(objectName));
    return box;
}

} // namespace

// Tries a date-time first, then a bare date, and hands unreadable text back as it came. An instant
// with an offset is moved into the zone before its day is taken: 2025-01-01T22:30:00Z reads
// 2025-01-02 in a zone three hours ahead of UTC, while the same text without Z stays 2025-01-01.
QString OutturnStatementDetailDialog::formatIssuedAt(const QVariant &value, const QTimeZone &zone)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("date not recorded");
    const QString text = value.toString();
    QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid()) {
        const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid())
            return text;
        at = QDateTime(date, QTime(0, 0));
    }
    // Converting a time that was written without an offset could shift its day when the zone
    // differs from the system's, so its date is taken directly.
    const QDate local = at.timeSpec() == Qt::LocalTime ? at.date() : at.toTimeZone(zone).date();
    return QString::number(local.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(local.month(), 2, 10, QLatin1Char('0'))
        + QLatin1Char('-') + QStringLiteral("%1").arg(local.day(), 2, 10, QLatin1Char('0'));
}

// A missing text leaves its label with nothing after it, and a missing number reads 0, as in
// "Outturn: 0%".
QString OutturnStatementDetailDialog::buildPlainTextSummary(const QVariantMap &statement)
{
    const QStringList lines{
        QStringLiteral("Milling Outturn Statement ") + outturnTextOr(statement, "statement_number", QString()),
        QStringLiteral("Client: ") + outturnTextOr(statement, "client_name", QString()),
        QStringLiteral("Lot: ") + outturnTextOr(statement, "lot_code", QString()),
        QStringLiteral("Input parchment: ") + outturnAsCarried(statement.value(QStringLiteral("input_parchment_weight_kg")))
            + QStringLiteral("kg"),
        QStringLiteral("Clean green: ") + outturnAsCarried(statement.value(QStringLiteral("total_clean_green_kg")))
            + QStringLiteral("kg"),
        QStringLiteral("Outturn: ") + outturnAsCarried(statement.value(QStringLiteral("outturn_ratio_percent")))
            + QStringLiteral("%"),
        QStringLiteral("Invoice total: KES ") + outturnAsCarried(statement.value(QStringLiteral("total_invoice_amount"))),
    };
    return lines.join(QLatin1Char('\n'));
}

// The first key that holds a value wins, even when that value is 0: a line with net_weight_kg 0
// and weight_kg 60 weighs 0.
double OutturnStatementDetailDialog::gradeLineWeightKg(const QVariantMap &line)
{
    for (const char *key : {"net_weight_kg", "weight_kg"}) {
        const QVariant value = line.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull())
            return number(value);
    }
    return 0;
}

// The code is upper-cased before it is compared, so "aa" and "AA" give the same label. Spaces are
// not trimmed, so a padded code falls through to the last label.
QString OutturnStatementDetailDialog::defaultScreenLabel(const QString &grade)
{
    const QString code = grade.toUpper();
    if (code == QLatin1String("AA"))
        return QStringLiteral("Screen 18+");
    if (code == QLatin1String("AB"))
        return QStringLiteral("Screen 16/17");
    if (code == QLatin1String("PB"))
        return QStringLiteral("Peaberry slot");
    if (code == QLatin1String("C"))
        return QStringLiteral("Screen 14/15");
    if (code == QLatin1String("E"))
        return QStringLiteral("Screen 20+");
    if (code == QLatin1String("TT") || code == QLatin1String("T"))
        return QStringLiteral("Screen <14");
    return QStringLiteral("Cleaned grade");
}

// Checks the stored type itself and not whether it could be converted, so text or a single map in
// grade_breakdown gives an empty list. Entries that are not maps are skipped and the others keep
// their order.
QList<QVariantMap> OutturnStatementDetailDialog::gradeLines(const QVariantMap &statement)
{
    QList<QVariantMap> out;
    const QVariant breakdown = statement.value(QStringLiteral("grade_breakdown"));
    if (breakdown.metaType().id() != QMetaType::QVariantList)
        return out;
    for (const QVariant &line : breakdown.toList()) {
        if (line.metaType().id() == QMetaType::QVariantMap)
            out.append(line.toMap());
    }
    return out;
}

QString OutturnStatementDetailDialog::gradeShare(const QVariantMap &line, double totalCleanGreenKg)
{
    // The negated comparison catches NaN together with zero and negative totals, before the
    // division.
    if (!(totalCleanGreenKg > 0))
        return QStringLiteral("0");
    // A line of 250 kg in 1000 kg of clean green gives 25.0. Shares are rounded one by one, so a
    // column of them may not add up to exactly 100.
    return fixed(gradeLineWeightKg(line) / totalCleanGreenKg * 100, 1);
}

QString OutturnStatementDetailDialog::bagText(const QVariantMap &line)
{
    const QVariant value = line.value(QStringLiteral("bag_count"));
    if (!value.isValid() || value.isNull())
        return QStringLiteral("—");
    // Part bags are cut off, not rounded: 12.9 gives 12, while 0.8 gives 0 and so shows as the
    // dash.
    const double bags = std::trunc(number(value));
    if (bags < 1)
        return QStringLiteral("—");
    return QString::number(qint64(bags));
}

// A recorded total wins over the parts, even when it is 0. Without one, charges of 1000, 200, 150
// and 50 give 1400.
Money OutturnStatementDetailDialog::grandTotal(const QVariantMap &statement)
{
    const QVariant total = statement.value(QStringLiteral("total_invoice_amount"));
    if (total.isValid() && !total.isNull())
        return DryMillFigures::amount(total);
    Money sum;
    for (const char *key : {"milling_charge_total", "color_sorting_surcharge", "bagging_materials_charge", "storage_demurrage_charge"})
        sum += DryMillFigures::amount(statement.value(QString::fromLatin1(key)));
    return sum;
}

namespace {

// Runs while the base class is being constructed, so it takes the row as an argument and uses no
// member. The date is given in the system time zone, the default of formatIssuedAt.
ResponsiveModalOptions outturnOptions(const QVariantMap &statement)
{
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(QStringLiteral("MILLING OUTTURN STATEMENT"),
                                                                       QStringLiteral("verified_user"), 680);
    options.subtitle = QStringLiteral("Issued ") + OutturnStatementDetailDialog::formatIssuedAt(statement.value(QStringLiteral("issued_at")));
    return options;
}

} // namespace

// The base class is initialised before the members, so the modal options read the statement before
// it is moved into m_statement. From then on the body must read the member, since the parameter
// has been moved from.
OutturnStatementDetailDialog::OutturnStatementDetailDialog(QVariantMap statement, QWidget *context)
    : ModalDialog(context, outturnOptions(statement))
    , m_statement(std::move(statement))
{
    setObjectName(QStringLiteral("outturnStatementDialog"));
    const QVariantMap &s = m_statement;
    const double cleanGreen = number(s.value(QStringLiteral("total_clean_green_kg")));

    // 1. The head is the modal's: the seal, the title and the issue date, with its close
    // button. The document scrolls in the modal's body, its copy action under it.
    auto *column = Kit::column(this, {sideMargin(), 4, sideMargin(), 8}, 16);

    // 2. Identity.
    auto *identity = new QGridLayout;
    identity->setHorizontalSpacing(24);
    identity->setVerticalSpacing(4);
    const std::pair<const char *, QString> cells[] = {
        {"STATEMENT NUMBER", outturnTextOr(s, "statement_number", QStringLiteral("MOS-PENDING"))},
        {"BATCH / LOT CODE", outturnTextOr(s, "lot_code", QStringLiteral("LOT-CODE"))},
        {"CLIENT ACCOUNT", outturnTextOr(s, "client_name", QStringLiteral("Client Society"))},
        {"ORIGIN FACILITY", outturnTextOr(s, "origin_facility_name", QStringLiteral("Cooperative Wet Mill"))},
    };
    // Two cells go side by side, each a caption with its value one grid row below. Integer
    // division picks the pair of rows: cell 3 has its caption in row 2 and its value in row 3,
    // both in column 1.
    for (int i = 0; i < 4; ++i) {
        identity->addWidget(outturnCaption(QString::fromLatin1(cells[i].first)), (i / 2) * 2, i % 2);
        identity->addWidget(outturnValue(cells[i].second, QStringLiteral("identity%1").arg(i)), (i / 2) * 2 + 1, i % 2);
    }
    column->addLayout(identity);

    // 3. Mass balance.
    column->addWidget(outturnCaption(QStringLiteral("PHYSICAL MASS BALANCE & YIELD")));
    QFrame *balance = outturnBox(QStringLiteral("massBalance"));
    auto *balanceRows = new QGridLayout(balance);
    balanceRows->setContentsMargins(14, 10, 14, 10);
    struct BalanceRow {
        const char *label;
        QString value;
        const char *colour;
    };
    // Loss and yield come from their own keys and are not worked out from the weights, so figures
    // that do not balance are shown as recorded.
    const BalanceRow rows[] = {
        {"Gross Parchment Milled:", fixed(number(s.value(QStringLiteral("input_parchment_weight_kg"))), 1) + QStringLiteral(" kg"),
         AppTheme::Css::slate900},
        {"Total Clean Green Output:",
         fixed(cleanGreen, 1) + QStringLiteral(" kg (") + fixed(number(s.value(QStringLiteral("outturn_ratio_percent"))), 2)
             + QStringLiteral("%)"),
         AppTheme::Css::teal700},
        {"Sweepings & Recoveries:", fixed(number(s.value(QStringLiteral("sweepings_kg"))), 1) + QStringLiteral(" kg"), AppTheme::Css::slate900},
        {"Hulling Loss (Husks, Chaff, Dust):",
         fixed(number(s.value(QStringLiteral("milling_loss_kg"))), 1) + QStringLiteral(" kg (")
             + fixed(number(s.value(QStringLiteral("milling_loss_percent"))), 2) + QStringLiteral("%)"),
         AppTheme::Css::red600},
    };
    for (int i = 0; i < 4; ++i) {
        // Labels and values wrap on a phone rather than widen the document past the sheet.
        auto *label = new QLabel(QString::fromLatin1(rows[i].label));
        label->setWordWrap(true);
        balanceRows->addWidget(label, i, 0);
        auto *value = new QLabel(rows[i].value);
        value->setObjectName(QStringLiteral("balance%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setWordWrap(true);
        value->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(QString::fromLatin1(rows[i].colour)));
        balanceRows->addWidget(value, i, 1);
    }
    column->addWidget(balance);

    // 4. Grade distribution.
    column->addWidget(outturnCaption(QStringLiteral("EXPORT SCREEN GRADE DISTRIBUTION")));
    auto *table = Kit::styledFrame(nullptr, QStringLiteral("gradeTable"), AppTheme::sheet(QStringLiteral("#gradeTable { border: 1px solid %slate300; border-radius: 6px; }"
                                        "QLabel[gradeHeader=\"true\"] { background: %slate100; font-weight: 700; padding: 6px; }"
                                        "QLabel[gradeCell=\"true\"] { padding: 6px; border-top: 1px solid %slate200; }")));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const QStringList headers{QStringLiteral("Grade"), QStringLiteral("Screen Size"), QStringLiteral("Net Weight"),
                              QStringLiteral("Bags (60kg)"), QStringLiteral("% Yield")};
    // One stretch factor per header, in the same order. A column added to the headers needs one
    // here too, or the loop below reads past the end.
    const int stretch[] = {12, 15, 15, 12, 12};
    for (int c = 0; c < headers.size(); ++c) {
        auto *h = new QLabel(headers[c]);
        // Must be set before the label is first styled, because Qt does not apply a property
        // selector anew when the property changes later.
        h->setProperty("gradeHeader", true);
        h->setWordWrap(true);
        grid->addWidget(h, 0, c);
        grid->setColumnStretch(c, stretch[c]);
    }
    QList<QStringList> cellsByRow;
    const QList<QVariantMap> lines = gradeLines(s);
    for (const QVariantMap &line : lines) {
        const QString grade = outturnTextOr(line, "grade", QStringLiteral("-"));
        const QVariant screen = line.value(QStringLiteral("screen_size"));
        cellsByRow.append({grade,
                           screen.isValid() && !screen.isNull() ? screen.toString() : defaultScreenLabel(grade),
                           fixed(gradeLineWeightKg(line), 1) + QStringLiteral(" kg"), bagText(line),
                           gradeShare(line, cleanGreen) + QStringLiteral("%")});
    }
    // An empty breakdown gets one row of five cells, matching the headers, so the table says that
    // the lines are missing instead of showing bare headings.
    if (lines.isEmpty())
        cellsByRow.append({QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("No grade breakdown recorded"),
                           QStringLiteral("—"), QStringLiteral("—")});
    for (int r = 0; r < cellsByRow.size(); ++r) {
        for (int c = 0; c < cellsByRow[r].size(); ++c) {
            auto *cell = new QLabel(cellsByRow[r][c]);
            cell->setObjectName(QStringLiteral("gradeCell_%1_%2").arg(r).arg(c));
            cell->setProperty("gradeCell", true);
            cell->setWordWrap(true);
            // Row 0 holds the headers, so the first grade line goes to grid row 1.
            grid->addWidget(cell, r + 1, c);
        }
    }
    column->addWidget(table);

    // 5. Invoice.
    column->addWidget(outturnCaption(QStringLiteral("COMMERCIAL SERVICE INVOICE")));
    QFrame *invoice = outturnBox(QStringLiteral("serviceInvoice"));
    auto *invoiceRows = Kit::column(invoice, {14, 10, 14, 10});
    // The rate appears in the label alone. The fee is the recorded milling charge and is not
    // recomputed as weight times rate.
    const QVariant rate = s.value(QStringLiteral("milling_rate_per_kg"));
    feeRow(invoiceRows,
           rate.isValid() && !rate.isNull()
               ? QStringLiteral("Toll Milling Fee (@ ") + DryMillFigures::kes(DryMillFigures::amount(rate), 2)
                     + QStringLiteral("/kg):")
               : QStringLiteral("Toll Milling Fee:"),
           DryMillFigures::amount(s.value(QStringLiteral("milling_charge_total"))));
    const std::pair<const char *, const char *> optional[] = {
        {"Optical Color Sorter Pass:", "color_sorting_surcharge"},
        {"Export Jute Bagging + GrainPro Liners:", "bagging_materials_charge"},
        {"Storage Demurrage:", "storage_demurrage_charge"},
    };
    // An extra charge gets a row only when its amount is above zero, while the milling fee before
    // it is listed whatever its amount.
    for (const auto &[label, key] : optional) {
        const Money amount = DryMillFigures::amount(s.value(QString::fromLatin1(key)));
        if (amount.isPositive())
            feeRow(invoiceRows, QString::fromLatin1(label), amount);
    }
    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate300;")));
    invoiceRows->addWidget(rule);
    feeRow(invoiceRows, QStringLiteral("GRAND TOTAL INVOICED:"), grandTotal(s), true);
    column->addWidget(invoice);

    // 6. Signatures.
    auto *signatures = Kit::row(nullptr, 32);
    // Both entries deduce to the same pair type, which the braced list needs to form one range.
    // The two blocks get equal stretch and so share the width evenly.
    for (const auto &[caption, note] : {std::pair{"HEAD OF MILLING", "Signature & Stamp"},
                                        std::pair{"SOCIETY REPRESENTATIVE", "Client Signature & Date"}}) {
        auto *block = new QVBoxLayout;
        block->addWidget(outturnCaption(QString::fromLatin1(caption)));
        block->addSpacing(28);
        auto *line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate400;")));
        block->addWidget(line);
        auto *noteLabel = new QLabel(QString::fromLatin1(note));
        noteLabel->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 11px;")));
        block->addWidget(noteLabel);
        signatures->addLayout(block, 1);
    }
    column->addLayout(signatures);

    // 7. Copy.
    auto *copy = new QPushButton(QStringLiteral("Copy summary"));
    copy->setObjectName(QStringLiteral("copySummary"));
    connect(copy, &QPushButton::clicked, this, [this] { copySummary(); });
    // Takes up spare height, so the copy action sits at the bottom when the document is shorter
    // than its space.
    column->addStretch(1);
    column->addWidget(actionRow({copy}));
}

// Ordinary amounts share one object name, so the feeLabel property is what tells one fee from
// another. The strong form is used for the grand total and has a name of its own.
void OutturnStatementDetailDialog::feeRow(QVBoxLayout *box, const QString &label, Money amount, bool strong)
{
    auto *row = new QHBoxLayout;
    auto *name = new QLabel(label);
    name->setWordWrap(true);
    auto *value = new QLabel(DryMillFigures::kes(amount, 0));
    value->setObjectName(strong ? QStringLiteral("grandTotal") : QStringLiteral("feeAmount"));
    value->setProperty("feeLabel", label);
    AppTheme::setVerbatim(value); // shillings ungrouped, as the statement carries them
    AppTheme::setVerbatim(name);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (strong) {
        name->setStyleSheet(QStringLiteral("font-weight: 800;"));
        value->setStyleSheet(AppTheme::sheet(QStringLiteral("font-weight: 800; color: %teal700;")));
    }
    // The label takes the spare width and wraps, while the amount keeps its natural width at the
    // right edge.
    row->addWidget(name, 1);
    row->addWidget(value);
    box->addLayout(row);
}

// Builds the text from the stored row at the moment of the click. An input weight of 1234.56 is
// copied as 1234.56, although the document shows 1234.6.
void OutturnStatementDetailDialog::copySummary()
{
    Clipboard::current().setText(buildPlainTextSummary(m_statement));
    QPointer<OutturnStatementDetailDialog> self(this);
    if (self)
        AppToast::success(this, QStringLiteral("Statement summary copied to clipboard."));
}
