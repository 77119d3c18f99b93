/*
 * Takes a farmer roster from a spreadsheet to a committed import, in steps the user starts one by
 * one. A template can be saved, then a picked file is parsed, staged, validated and previewed
 * through the app state, and finally committed under a board resolution reference. Staging stores
 * the batch id, rows, file name and preview in members, and build() redraws the lower part of the
 * page from them; commit() works only once a batch id is there. The three actions are coroutines
 * that show the busy page while they wait and check that the screen still exists before touching
 * it again.
 */
#include "screens/imports/farmer_roster_import_screen.h"

#include "navigation/page_flow.h"
#include "platform/files/file_picker.h"
#include "screens/imports/roster_screen_parts.h"
#include "services/app_state.h"
#include "services/imports/farmer_import_service.h"
#include "services/imports/farmer_roster_template.h"
#include "services/intake/intake_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "utils/reception_api_error.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/elided_label.h"
#include "widgets/flow_layout.h"
#include "widgets/imports/column_stack_grid.h"
#include "widgets/kit/kit.h"

#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <stdexcept>

namespace {

using namespace RosterScreenParts;

constexpr int kRosterImportMaxWidth = 1000;

// Makes a wrapping label from a palette colour. The colour arrives as a QRgb number with alpha,
// which is why it goes through fromRgba().
QLabel *rosterImportWrapped(const QString &text, int size, int weight, QRgb colour, QWidget *parent, const char *name)
{
    QLabel *label = Kit::text(text, {size, weight, QColor::fromRgba(colour)}, parent, Kit::TextLook::plain);
    label->setWordWrap(true);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Writes `bytes` to `path`; the sentence saying why it could not, or none.
std::optional<QString> rosterImportWriteFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening,
    // writing or committing fails, an existing file at the path keeps its old content. A write
    // shorter than the data counts as a failure too.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace

// Uses the application's shared state; the other constructor lets the caller supply one.
FarmerRosterImportScreen::FarmerRosterImportScreen(QWidget *parent)
    : FarmerRosterImportScreen(AppState::instance(), parent)
{
}

// Builds the fixed parts and then calls build() for the changing ones. Both the sections layout
// and the commit card must exist by then, because build() moves the card into that layout.
FarmerRosterImportScreen::FarmerRosterImportScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("farmerRosterImportScreen"));
    m_page = buildPage(this, QStringLiteral("Import Farmer Roster"), kRosterImportMaxWidth, QStringLiteral("rosterImport"));
    const Page &page = m_page;
    // page.content is a layout, so its parent widget is what new cards need as a parent.
    QWidget *content = page.content->parentWidget();
    page.content->addWidget(buildUploadCard(content));
    auto *sections = new QWidget(content);
    m_sections = Kit::column(sections, {0, 0, 0, 0}, 16);
    page.content->addWidget(sections);
    // The stretch takes the spare height, so the cards stay together at the top of a tall window.
    page.content->addStretch(1);
    m_commitCard = buildCommitCard(content);
    build();
}

// Adds the ending only where it is missing, ignoring case: "Roster.XLSX" stays as it is, "roster"
// becomes "roster.xlsx", and "roster.xls" becomes "roster.xls.xlsx".
QString FarmerRosterImportScreen::ensureXlsxExtension(const QString &path)
{
    if (path.toLower().endsWith(QLatin1String(".xlsx")))
        return path;
    return path + QStringLiteral(".xlsx");
}

// Handed to the preview grid as a function, so the grid can ask again for the column count at
// another width.
int FarmerRosterImportScreen::previewColumnsForWidth(int width)
{
    return width >= kTwoColumnWidth ? 2 : 1;
}

// The margins follow the width of the whole window, not of this widget.
void FarmerRosterImportScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitMargins(m_page, window()->width());
}

// Page 0 holds the content and page 1 the busy display. The actions call this with true before
// their first wait and must undo it on each path where the screen still exists.
void FarmerRosterImportScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_page.pages->setCurrentIndex(busy ? 1 : 0);
}

// ---- Actions ----

QCoro::Task<> FarmerRosterImportScreen::downloadTemplate()
{
    // The user may leave the page while the file dialog is open. The guard turns null when the
    // screen is destroyed, which a plain this could not tell.
    QPointer<FarmerRosterImportScreen> self(this);
    setBusy(true);
    std::exception_ptr failure;
    std::optional<QString> saved;
    std::optional<QString> unwritten;
    bool cancelled = false;
    try {
        const QByteArray bytes = FarmerRosterTemplate::buildTemplateBytes();
        FileSaveRequest request;
        request.title = QStringLiteral("Save farmer roster template");
        request.suggestedName = QStringLiteral("kavendu_farmer_roster_template.xlsx");
        request.filter = QStringLiteral("Excel workbook (*.xlsx)");
        request.startFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const std::optional<QString> chosen = co_await FilePicker::current().pickSaveFile(request);
        // No path means the user closed the dialog, which is reported as a cancelled save and not
        // as a failure.
        if (!chosen) {
            cancelled = true;
        } else {
            const QString path = ensureXlsxExtension(*chosen);
            // The write uses only local values, so the file is saved even if the screen was closed
            // while the dialog was open; just the notice is left out then.
            unwritten = rosterImportWriteFile(path, bytes);
            if (!unwritten)
                saved = path;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on members are used, so a destroyed screen ends the coroutine. An exception caught
    // above is dropped in that case.
    if (!self)
        co_return;
    // A run ends as cancelled, not written, failed or saved, and only one of these is set, so a
    // single notice appears.
    if (cancelled)
        Kit::colouredNotice(this, QStringLiteral("Save cancelled."), AppTheme::Palette::gray800);
    else if (unwritten)
        Kit::colouredNotice(this, *unwritten, AppTheme::Color::dangerText);
    else if (failure)
        Kit::colouredNotice(this, shownFailure(failure), AppTheme::Color::dangerText);
    else if (saved)
        Kit::colouredNotice(this, QStringLiteral("Template saved to ") + *saved, AppTheme::Color::successText);
    setBusy(false);
}

// Runs a picked file through load, create, stage, validate and preview. Each step after creation
// needs the batch id, and the first exception skips the rest. Results stay in locals until all
// steps are done, so a failed run leaves the batch shown before untouched.
QCoro::Task<> FarmerRosterImportScreen::pickAndStage()
{
    QPointer<FarmerRosterImportScreen> self(this);
    // Taken before the first wait because reading m_state later would go through this, which may
    // be gone by then. With the pointer in the coroutine's frame, the remaining steps can finish
    // without the screen.
    AppState *state = &m_state;
    setBusy(true);
    std::exception_ptr failure;
    bool picked = false;
    FarmerImportService::LoadedRoster roster;
    QString batchId;
    QVariantMap validation;
    QVariantMap preview;
    try {
        const QStringList extensions{QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("xlsx"),
                                     QStringLiteral("xlsm")};
        const std::optional<QString> path = co_await FilePicker::current().pickFile(QStringLiteral("Select farmer roster"),
                                                                                     extensions);
        // A missing or empty path leaves picked false. The busy page then closes with no notice,
        // and earlier results stay on view.
        if (path && !path->isEmpty()) {
            picked = true;
            roster = co_await FarmerImportService::loadRosterFile(*path);
            batchId = co_await state->createFarmerImportBatch(roster.fileHash, roster.fileName);
            co_await state->stageFarmerImportRows(batchId, roster.rows);
            validation = co_await state->validateFarmerImportBatch(batchId);
            preview = co_await state->previewFarmerImportBatch(batchId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The failure is logged even when the screen has been closed; only the notice and the busy
        // state depend on it.
        const QString text = failureText(failure);
        qCWarning(lcRosterImport).noquote() << QStringLiteral("[FarmerRosterImport] pickAndStage failed: ") + text;
        qCWarning(lcRosterImport).noquote() << QStringLiteral("[FarmerRosterImport] pickAndStage");
        if (self) {
            Kit::colouredNotice(this, shownFailure(failure), AppTheme::Color::dangerText);
            setBusy(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    // The members are replaced together and before build(), which reads them. Changing only some
    // would show one file's name above another file's preview.
    if (picked) {
        m_batchId = batchId;
        m_rows = roster.rows;
        m_fileName = roster.fileName;
        m_preview = preview;
        build();
        // These figures come from the validation result, not the preview: 48 valid and 2 error
        // rows read "Validated 48 rows (2 errors)."
        Kit::colouredNotice(this,
                            QStringLiteral("Validated %1 rows (%2 errors).")
                                .arg(count(validation, "valid_rows"))
                                .arg(count(validation, "error_rows")),
                            AppTheme::Palette::gray800);
    }
    setBusy(false);
}

// Commits the batch staged by pickAndStage() under the typed reference. Without a batch it does
// nothing, and a reference that is too short stops it before the page turns busy.
QCoro::Task<> FarmerRosterImportScreen::commit()
{
    if (!m_batchId)
        co_return;
    // Trimmed before its length is checked, so blanks don't count: " BR " has two characters left
    // and is refused, while "BR1" passes.
    const QString reference = m_reference->text().trimmed();
    if (reference.size() < 3) {
        Kit::colouredNotice(this, QStringLiteral("Enter a board resolution reference (min 3 characters)."),
                            AppTheme::Color::dangerText);
        co_return;
    }
    QPointer<FarmerRosterImportScreen> self(this);
    AppState *state = &m_state;
    // Copied into the coroutine's frame, since it is needed for the log after the wait, when the
    // member may no longer exist.
    const QString batchId = *m_batchId;
    setBusy(true);
    QVariantMap result;
    // A failure comes back as a value and not as an exception, so it can be handled in plain code
    // below; on success the answer is in result.
    const std::exception_ptr failure = co_await Awaited::failureOf(state->commitFarmerImportBatch(batchId, reference), result);
    if (failure) {
        // Batch id and reference are logged from locals before the screen is checked, so a failed
        // commit leaves a trace even after the page was closed.
        qCWarning(lcRosterImport).noquote()
            << QStringLiteral("[FARMER ROSTER IMPORT COMMIT] batchId=") + batchId + QStringLiteral(" resolution=") + reference;
        ReceptionApiError::log(QStringLiteral("FARMER ROSTER IMPORT COMMIT"), failure);
        if (self) {
            Kit::colouredNotice(this, IntakeErrors::userMessage(failure), AppTheme::Color::dangerText);
            // The page stays open after a failure with its batch and reference kept, so the user
            // can try again.
            setBusy(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    // The notice belongs to the window, so it stays while the page closes.
    Kit::colouredNotice(window(), QStringLiteral("Committed %1 roster rows.").arg(count(result, "committed_rows")),
                        AppTheme::Color::successText);
    // The busy state is lifted before closing, as the screen should not be touched after
    // PageFlow::close().
    setBusy(false);
    PageFlow::close(this, QVariant(true));
}

// ---- Builders ----

QWidget *FarmerRosterImportScreen::buildUploadCard(QWidget *parent)
{
    // This card doesn't depend on a picked file. It is made once by the constructor and stays
    // outside the sections that build() clears.
    QFrame *frame = Kit::card(parent, QStringLiteral("rosterUploadCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *column = Kit::column(frame, {20, 18, 20, 18}, 10);
    column->addWidget(rosterImportWrapped(QStringLiteral("Upload Roster Spreadsheet"), 17, 700, AppTheme::Palette::slate900,
                                          frame, "rosterUploadTitle"));
    column->addWidget(rosterImportWrapped(QStringLiteral("Supported formats: Excel (.xlsx) or CSV aligned with KYC onboarding"),
                                          13, 400, AppTheme::Palette::slate500, frame, "rosterUploadSubtitle"));

    QFrame *columnsBox = card(frame, QStringLiteral("rosterRequiredColumns"), AppTheme::Palette::slate200, 1, AppTheme::Palette::slate50);
    auto *boxColumn = Kit::column(columnsBox, {14, 12, 14, 12}, 8);
    boxColumn->addWidget(rosterImportWrapped(QStringLiteral("Required columns:"), 13, 700, AppTheme::Palette::slate600,
                                             columnsBox, "rosterRequiredTitle"));
    boxColumn->addWidget(rosterImportWrapped(
        QStringLiteral("phone must be international E.164 format starting with + (e.g. +254712345678, +256772123456)"), 12, 400,
        AppTheme::Palette::slate500, columnsBox, "rosterPhoneRule"));
    auto *chips = new QWidget(columnsBox);
    auto *flow = new FlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // Shown as plain chips in a flow layout, which breaks them onto further lines when the card is
    // narrow.
    for (const char *key : {"farmer_number", "full_name", "phone", "national_id"}) {
        auto *keyChip = new QLabel(QString::fromLatin1(key), chips);
        keyChip->setObjectName(QStringLiteral("rosterColumnChip"));
        AppTheme::setVerbatim(keyChip); // the column key as the file must hold it
        keyChip->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { font-family: monospace; font-size: 12px; color: %slate700;"
                                              " background: %slate200; border-radius: 6px; padding: 2px 8px; }")));
        flow->addWidget(keyChip);
    }
    boxColumn->addWidget(chips);
    column->addWidget(columnsBox);

    auto *buttons = new QWidget(frame);
    auto *buttonFlow = new FlowLayout(buttons, 10, 10);
    buttonFlow->setContentsMargins(0, 4, 0, 0);
    auto *save = new QPushButton(buttonCaption(QStringLiteral("Save template")), buttons);
    save->setObjectName(QStringLiteral("rosterSaveTemplate"));
    save->setProperty("kvRole", QStringLiteral("secondary"));
    save->setIcon(AppIcon::pixmap(QStringLiteral("download"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    // The click only starts the coroutine. Its result is not awaited, which is why the coroutine
    // reports its own failures.
    connect(save, &QPushButton::clicked, this, [this] { downloadTemplate(); });
    buttonFlow->addWidget(save);
    auto *pick = new QPushButton(buttonCaption(QStringLiteral("Pick file & validate")), buttons);
    pick->setObjectName(QStringLiteral("rosterPickFile"));
    pick->setIcon(AppIcon::pixmap(QStringLiteral("upload"), 18, Qt::white));
    connect(pick, &QPushButton::clicked, this, [this] { pickAndStage(); });
    buttonFlow->addWidget(pick);
    column->addWidget(buttons);
    return frame;
}

// Sums up the staged file. It is made anew by each build(), so its texts are never updated in
// place.
QWidget *FarmerRosterImportScreen::buildFileCard(QWidget *parent)
{
    QFrame *frame = Kit::card(parent, QStringLiteral("rosterFileCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *column = Kit::column(frame, {20, 14, 20, 14}, 10);
    auto *line = new ElidedLabel(QStringLiteral("File: %1 (%2 rows parsed)").arg(m_fileName.value_or(QString())).arg(m_rows.size()),
                                 frame);
    line->setObjectName(QStringLiteral("rosterFileLine"));
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 14px; font-weight: 600; color: %slate900;")));
    column->addWidget(line);
    // The counts exist only after a preview was fetched; before that the card holds just the file
    // line.
    if (m_preview) {
        auto *pills = new QWidget(frame);
        pills->setObjectName(QStringLiteral("rosterSummaryPills"));
        auto *flow = new FlowLayout(pills, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        const qint64 errors = count(*m_preview, "error_count");
        const qint64 ready = count(*m_preview, "reception_ready_count");
        flow->addWidget(buildSummaryPill(QStringLiteral("add_circle"),
                                         QStringLiteral("Insert: %1").arg(count(*m_preview, "insert_count")), kGreen, pills));
        flow->addWidget(buildSummaryPill(QStringLiteral("sync"),
                                         QStringLiteral("Update: %1").arg(count(*m_preview, "update_count")), AppTheme::Palette::blue600,
                                         pills));
        // The error pill is red only when there is something to mend; at zero it turns grey and
        // stays visible.
        flow->addWidget(buildSummaryPill(QStringLiteral("error"), QStringLiteral("Errors: %1").arg(errors),
                                         errors > 0 ? kRed : kGrey, pills));
        flow->addWidget(buildSummaryPill(QStringLiteral("verified_user"), QStringLiteral("Reception-Ready: %1").arg(ready),
                                         AppTheme::Palette::teal600, pills));
        column->addWidget(pills);
    }
    return frame;
}

// Built once and then reused, because it holds what the user types. m_reference points to its edit
// field, so commit() depends on the card staying alive.
QWidget *FarmerRosterImportScreen::buildCommitCard(QWidget *parent)
{
    QFrame *frame = Kit::card(parent, QStringLiteral("rosterCommitCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *column = Kit::column(frame, {20, 18, 20, 18}, 10);
    column->addWidget(rosterImportWrapped(QStringLiteral("Board Resolution & Attestation"), 16, 700, AppTheme::Palette::slate900,
                                          frame, "rosterCommitTitle"));
    column->addWidget(rosterImportWrapped(
        QStringLiteral("Enter official resolution reference to commit validated rows into the aggregator roster."), 13, 400,
        AppTheme::Palette::slate500, frame, "rosterCommitSubtitle"));
    Kit::LabelledEdit field = Kit::labelledEdit(frame, QStringLiteral("rosterResolutionReference"),
                                              QStringLiteral("Board resolution reference"), QString(),
                                              QStringLiteral("Required to commit the import (minimum 3 characters)."));
    field.edit->setPlaceholderText(QStringLiteral("e.g. BR-2026-Q3-014"));
    field.box->setMaximumWidth(520);
    m_reference = field.edit;
    column->addWidget(field.box);
    auto *commitButton = new QPushButton(buttonCaption(QStringLiteral("Commit Import to Roster")), frame);
    commitButton->setObjectName(QStringLiteral("rosterCommit"));
    commitButton->setIcon(AppIcon::pixmap(QStringLiteral("gavel"), 18, Qt::white));
    connect(commitButton, &QPushButton::clicked, this, [this] { commit(); });
    column->addWidget(commitButton, 0, Qt::AlignLeft);
    // Hidden at first; build() shows it as soon as there is a batch to commit.
    frame->hide();
    return frame;
}

// Rebuilds the sections below the upload card from the stored results. It runs once at the start,
// with nothing stored, and again after each successful staging.
void FarmerRosterImportScreen::build()
{
    // The commit card is kept (with what was typed into it) and only moved.
    m_sections->removeWidget(m_commitCard);
    // On the first call this moves the card from the page content to the sections widget. Qt hides
    // a widget that gets a new parent, so its visibility is set again below.
    m_commitCard->setParent(m_sections->parentWidget());
    // Clears what is left in the layout. The commit card must be out of it by now, or it would be
    // cleared along with the old cards and preview.
    Kit::clearLayout(m_sections);
    QWidget *parent = m_sections->parentWidget();
    if (m_fileName)
        m_sections->addWidget(buildFileCard(parent));
    // Tied to the batch id, the same condition commit() checks first.
    m_commitCard->setVisible(m_batchId.has_value());
    m_sections->addWidget(m_commitCard);
    // With no preview, or a preview without "rows", the list is empty and both the heading and the
    // grid are left out.
    const QVariantList previewRows = m_preview ? m_preview->value(QStringLiteral("rows")).toList() : QVariantList();
    if (!previewRows.isEmpty()) {
        auto *head = new QWidget(parent);
        auto *headRow = Kit::row(head, {0, 8, 0, 0});
        QLabel *title = Kit::text(QStringLiteral("Validation Preview (%1 rows)").arg(previewRows.size()),
                                  {16, 700, AppTheme::Palette::slate900}, head, Kit::TextLook::plain);
        title->setObjectName(QStringLiteral("rosterPreviewTitle"));
        title->setWordWrap(false);
        headRow->addWidget(title, 1);
        QLabel *showing = Kit::text(QStringLiteral("Showing first %1").arg(previewRows.size()),
                                    {12, 500, AppTheme::Palette::slate500}, head, Kit::TextLook::plain);
        showing->setObjectName(QStringLiteral("rosterPreviewShowing"));
        headRow->addWidget(showing);
        m_sections->addWidget(head);
        m_sections->addWidget(buildPreviewGrid(previewRows, parent));
    }
}

// Makes one card per preview row, in the order received, and leaves the arrangement to the grid.
QWidget *FarmerRosterImportScreen::buildPreviewGrid(const QVariantList &rows, QWidget *parent)
{
    auto *grid = new ColumnStackGrid(&FarmerRosterImportScreen::previewColumnsForWidth, 12, parent);
    grid->setObjectName(QStringLiteral("rosterPreviewGrid"));
    QList<QWidget *> cards;
    for (const QVariant &row : rows)
        cards.append(buildPreviewCard(row.toMap(), grid));
    grid->setCards(cards);
    return grid;
}

QWidget *FarmerRosterImportScreen::buildPreviewCard(const QVariantMap &row, QWidget *parent)
{
    const QString status = text(row.value(QStringLiteral("validation_status")));
    const bool isError = status == QLatin1String("error");
    // Red for "error" and amber for "warning"; any other status, an empty one included, is green.
    // Only an error also turns the card's border red.
    const QRgb statusColour = isError ? kRed : status == QLatin1String("warning") ? kAmber : kGreen;
    QFrame *frame = card(parent, QStringLiteral("rosterPreviewCard"), isError ? kRed : AppTheme::Palette::slate200);
    // Keeps the row number on the widget, as the cards share one object name.
    frame->setProperty("rowNumber", row.value(QStringLiteral("row_number")));
    auto *column = Kit::column(frame, {14, 12, 14, 12}, 8);

    auto *headRow = Kit::row(nullptr, 8);
    QString name = text(row.value(QStringLiteral("full_name")));
    if (name.isEmpty())
        name = QStringLiteral("Unknown");
    // Both values go into a single arg() call, so a name that happens to contain "%1" is shown as
    // it is and not replaced.
    auto *head = new ElidedLabel(QStringLiteral("Row %1: %2").arg(text(row.value(QStringLiteral("row_number"))), name), frame);
    head->setObjectName(QStringLiteral("rosterPreviewHead"));
    head->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 14px; font-weight: 700; color: %slate900;")));
    headRow->addWidget(head, 1);
    headRow->addWidget(chip(QString(), status.toUpper(), statusColour, statusColour, frame, QStringLiteral("rosterPreviewStatus")));
    column->addLayout(headRow);

    // Example: a row with no member number and a phone reads "Farmer number: —  •  Phone:
    // +254712345678". Without a phone, the part from the dot on is dropped.
    QString facts = QStringLiteral("Farmer number: ");
    const QString memberNo = text(row.value(QStringLiteral("coop_member_no")));
    facts += memberNo.isEmpty() ? QStringLiteral("—") : memberNo;
    const QString phone = text(row.value(QStringLiteral("phone")));
    if (!phone.isEmpty())
        facts += QStringLiteral("  •  Phone: ") + phone;
    column->addWidget(rosterImportWrapped(facts, 12, 500, AppTheme::Palette::slate600, frame, "rosterPreviewFacts"));

    QStringList errors;
    // The row carries check results in raw form; describeRowCheck() turns each into a sentence for
    // the user.
    for (const QVariant &error : row.value(QStringLiteral("validation_errors")).toList())
        errors.append(FarmerRosterTemplate::describeRowCheck(text(error)));
    // Checks without a description are dropped before the test below, so neither an empty red box
    // nor stray semicolons can appear.
    errors.removeAll(QString());
    if (!errors.isEmpty()) {
        QFrame *box = card(frame, QStringLiteral("rosterPreviewErrors"), AppTheme::Palette::red200, 1, AppTheme::Palette::red50);
        auto *boxRow = Kit::row(box, {10, 8, 10, 8}, 8);
        auto *icon = new QLabel(box);
        icon->setPixmap(AppIcon::pixmap(QStringLiteral("error"), 16, QColor::fromRgba(kRed)));
        boxRow->addWidget(icon, 0, Qt::AlignTop);
        QLabel *reasonText = rosterImportWrapped(errors.join(QStringLiteral("; ")), 12, 500, AppTheme::Palette::red700, box,
                                                 "rosterPreviewErrorText");
        boxRow->addWidget(reasonText, 1);
        column->addWidget(box);
    }

    // A missing value reads as false, so the row is then shown as needing KYC completion. This
    // flag is separate from the status chip above and may differ from it.
    const bool ready = row.value(QStringLiteral("reception_ready")).toBool();
    auto *readyRow = Kit::row(nullptr, 6);
    auto *readyIcon = new QLabel(frame);
    readyIcon->setPixmap(AppIcon::pixmap(ready ? QStringLiteral("check_circle") : QStringLiteral("info"), 16,
                                         QColor::fromRgba(ready ? kGreen : kGrey)));
    readyRow->addWidget(readyIcon);
    QLabel *readyText = Kit::text(ready ? QStringLiteral("Reception intake ready") : QStringLiteral("Needs KYC completion"),
                                  {12, 600, QColor::fromRgba(ready ? kGreen : kGrey)}, frame, Kit::TextLook::plain);
    readyText->setObjectName(QStringLiteral("rosterPreviewReady"));
    readyRow->addWidget(readyText);
    readyRow->addStretch(1);
    column->addLayout(readyRow);
    return frame;
}

// The same colour is passed for both of the chip's colours and is also stored as a property, so it
// can be read back from the widget without parsing its style.
QWidget *FarmerRosterImportScreen::buildSummaryPill(const QString &icon, const QString &text, QRgb colour, QWidget *parent)
{
    QFrame *pill = chip(icon, text, colour, colour, parent, QStringLiteral("rosterSummaryPill"));
    pill->setProperty("colour", QColor::fromRgba(colour));
    return pill;
}
