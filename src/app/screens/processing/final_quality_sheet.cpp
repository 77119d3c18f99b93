/*
 * Records the final quality check of one processing lot (moisture, graded outputs by storage
 * location, rejected coffee, notes), completes the release and shows a QR label for each resulting
 * record. The inputs write into m_form as the user types; each line editor writes through a raw
 * pointer into m_form.lines, so m_editors[i] must stay paired with m_form.lines[i]. Changes to
 * lines or rejected weight go on to refresh(), which renews those pointers and redraws the
 * reconciliation. open() puts the form in a modal; submit() checks it, awaits the backend, shows
 * the labels and closes the modal with true.
 */
#include "screens/processing/final_quality_sheet.h"

#include "domain/processing_checkpoint.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "services/coffee_product_form.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/affix_line_edit.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/qr_view.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtGui/QDoubleValidator>
#include <QtGui/QIntValidator>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace {

// Compared with the editor's own width, not the window's: at 459 px the four fields stand in one
// column, at 460 px in two.
constexpr int kGradeEditorTwoColumnWidth = 460;

// Plain text is forced because captions also carry lot codes and messages; QLabel would otherwise
// guess the format and could render a value that looks like markup. Wrapping is on by default, so
// callers that need one line, such as the reconciliation rows, turn it off again.
QLabel *fqsLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// A labelled field: the caption above the widget and, when asked for, the line under it
// that shows the field's message once the form is checked (hidden until then).
QWidget *fqsField(const QString &caption, QWidget *input, QWidget *parent, QLabel **captionOut = nullptr,
                  QLabel **errorOut = nullptr)
{
    // The box takes over the input's parent, so deleting the box deletes the input too. Callers
    // keep plain pointers to both.
    auto *box = new QWidget(parent);
    auto *column = Kit::column(box, {0, 0, 0, 0}, 4);
    QLabel *label = fqsLabel(caption, AppTheme::sheet(QStringLiteral("color: %slate700; font-size: 12px; font-weight: 600;")), box);
    column->addWidget(label);
    input->setParent(box);
    column->addWidget(input);
    if (captionOut)
        *captionOut = label;
    if (errorOut) {
        QLabel *error = fqsLabel(QString(), AppTheme::sheet(QStringLiteral("color: %red700; font-size: 12px;")), box);
        // The name is derived from the input's, so the input must be named before it comes here:
        // "finalMoisture" gives "finalMoistureError".
        error->setObjectName(input->objectName() + QStringLiteral("Error"));
        error->hide();
        column->addWidget(error);
        *errorOut = error;
    }
    return box;
}

// Shows a field's message under it, or hides the line when there is none.
void fqsShowFieldError(QLabel *error, const std::optional<QString> &message)
{
    // Fields built without an error line have no label to fill, so null is accepted. What decides
    // visibility is whether a message is present, not its text: an empty but present string would
    // still show the line.
    if (!error)
        return;
    error->setText(message.value_or(QString()));
    error->setVisible(message.has_value());
}

// A message about a value stays only until the value changes.
void fqsHideFieldError(QLabel *error)
{
    // isHidden() tests the label's own hidden flag, while isVisible() would also be false whenever
    // a parent is not on screen. The old text stays in the label until the next check replaces it.
    if (error && !error->isHidden())
        error->hide();
}

// A number field; a unit, when given, stands inside it after what is typed.
QLineEdit *fqsNumberEdit(const char *name, const QString &suffix, QWidget *parent)
{
    // No validator is set here, so the text reaches the form exactly as typed and has to be parsed
    // there; a caller that wants to restrict typing adds its own, as the bags field does.
    auto *edit = new AffixLineEdit(QString(), suffix, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumHeight(36);
    return edit;
}

// Rounds to one decimal for display only: 1234.56 becomes "1234.6 kg". Sums are made from the
// unrounded values, so displayed rows can differ from their displayed total by a tenth.
QString fqsKg(double kg)
{
    return QString::number(kg, 'f', 1) + QStringLiteral(" kg");
}

// Every storage method other than "bulk", a missing one included, is captioned as bagged: code
// "A1" with no method reads "A1 (Bagged)".
QString fqsLocationCaption(const QVariantMap &location)
{
    const bool bulk = location.value(QStringLiteral("storage_method")).toString() == QLatin1String("bulk");
    return location.value(QStringLiteral("location_code")).toString() + QStringLiteral(" (")
           + (bulk ? QStringLiteral("Bulk") : QStringLiteral("Bagged")) + QStringLiteral(")");
}

} // namespace

// ---- GradeOutputEditor ----

GradeOutputEditor::GradeOutputEditor(GradeOutputLine *line, const QList<QVariantMap> &locations, bool removable,
                                     std::function<void()> onChanged, std::function<void()> onRemove, QWidget *parent)
    : QFrame(parent)
    , m_line(line)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("gradeOutputEditor"));
    // The rule is tied to the object name so that the border and background stay on the card; a
    // bare rule would be inherited by the labels inside it, which are frames too.
    setStyleSheet(AppTheme::sheet(QStringLiteral("#gradeOutputEditor { background: %slate50; border: 1px solid %slate200;"
                                 " border-radius: 12px; }")));
    auto *column = Kit::column(this, {14, 12, 14, 12}, 8);
    auto *head = new QHBoxLayout;
    head->addWidget(fqsLabel(QStringLiteral("Grade Allocation"), AppTheme::sheet(QStringLiteral("color: %slate900; font-weight: 700;")), this), 1);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setObjectName(QStringLiteral("gradeLineRemove"));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { color: %red700; background: transparent; border: none;"
                                           " font-weight: 600; padding: 4px 8px; }")));
    // FinalQualitySheet passes an empty onRemove and replaces this connection in rebuildLines(),
    // because the editor does not know its position in the list.
    connect(m_remove, &QPushButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    head->addWidget(m_remove);
    column->addLayout(head);

    m_grade = new QComboBox(this);
    m_grade->setObjectName(QStringLiteral("gradeLineGrade"));
    m_grade->setPlaceholderText(QStringLiteral("Select"));
    m_grade->addItems(FinalQualityForm::greenGradeCodes());
    // Nothing is preselected, so a grade has to be chosen on purpose. This runs before the signals
    // are connected and therefore does not reach the line.
    m_grade->setCurrentIndex(-1);
    m_weight = fqsNumberEdit("gradeLineWeight", QStringLiteral("kg"), this);
    m_location = new QComboBox(this);
    m_location->setObjectName(QStringLiteral("gradeLineLocation"));
    m_location->setPlaceholderText(QStringLiteral("Select"));
    // Sizes the box by a minimum number of characters instead of its longest entry, so a long
    // location code cannot force the card wider than a narrow sheet.
    m_location->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_location->setMinimumContentsLength(8);
    for (const QVariantMap &location : locations)
        m_location->addItem(fqsLocationCaption(location), location.value(QStringLiteral("location_id")).toString());
    m_location->setCurrentIndex(-1);
    m_bags = fqsNumberEdit("gradeLineBags", QStringLiteral("bags"), this);
    // Limits typing to whole numbers up to a million. An empty field is still possible, so whether
    // a count is required is left to the form's check.
    m_bags->setValidator(new QIntValidator(0, 1000000, m_bags));

    // The order matters: arrange() places the cells by index, giving grade and weight the first
    // row and location and bags the second when there are two columns.
    m_cells = {fqsField(QStringLiteral("Final grade"), m_grade, this, nullptr, &m_gradeError),
               fqsField(QStringLiteral("Weight (kg)"), m_weight, this, nullptr, &m_weightError),
               fqsField(QStringLiteral("Storage location"), m_location, this, nullptr, &m_locationError),
               fqsField(QStringLiteral("Bags/packages"), m_bags, this, &m_bagsLabel, &m_bagsError)};
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(8);
    column->addLayout(m_grid);
    // Starts in one column, which also sets m_twoColumn before the first resize event compares
    // against it.
    arrange(false);

    m_conformance = new QCheckBox(QStringLiteral("Sample meets the 95% grade rule"), this);
    m_conformance->setObjectName(QStringLiteral("gradeLineConformance"));
    column->addWidget(m_conformance);
    m_release = new QCheckBox(QStringLiteral("Release for dispatch"), this);
    m_release->setObjectName(QStringLiteral("gradeLineRelease"));
    column->addWidget(m_release);
    m_releaseNote = fqsLabel(QString(), AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;")), this);
    column->addWidget(m_releaseNote);

    connect(m_grade, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // The empty text of an unselected box is stored as no grade, so the form can tell "not
        // chosen" from a value.
        m_line->grade = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        fqsHideFieldError(m_gradeError);
        m_onChanged();
    });
    connect(m_weight, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_line->weightText = text;
        fqsHideFieldError(m_weightError);
        m_onChanged();
    });
    connect(m_location, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The item's data holds the location id, its text only the caption. Index -1 means nothing
        // is selected and is stored as no location.
        m_line->storageLocationId = index < 0 ? std::nullopt : std::optional<QString>(m_location->itemData(index).toString());
        fqsHideFieldError(m_locationError);
        // Whether bags are optional depends on the location being bulk, so a message about the bag
        // count may no longer hold once the location changes.
        fqsHideFieldError(m_bagsError);
        m_onChanged();
    });
    connect(m_bags, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_line->bagsText = text;
        fqsHideFieldError(m_bagsError);
        m_onChanged();
    });
    connect(m_conformance, &QCheckBox::toggled, this, [this](bool on) {
        m_line->conformanceConfirmed = on;
        m_onChanged();
    });
    connect(m_release, &QCheckBox::toggled, this, [this](bool on) {
        m_line->release = on;
        m_onChanged();
    });
    // Sets the remove button and the hold note from the starting line. It does not call
    // m_onChanged, which matters because the sheet has not yet added this editor to m_editors.
    rebind(line, removable);
}

// Points the editor at the line's current address and updates what depends on it. The line's
// values are not copied into the inputs, so the caller must pass the line these inputs already
// show; another line would be overwritten by the next edit. Ticking the release box reaches the
// note through here: m_onChanged leads to refresh(), which rebinds.
void GradeOutputEditor::rebind(GradeOutputLine *line, bool removable)
{
    m_line = line;
    m_remove->setVisible(removable);
    m_releaseNote->setText(line->release ? QStringLiteral("This grade becomes dispatchable immediately.")
                                         : QStringLiteral("This grade stays locked on hold."));
}

// Sets all four messages at once, so a field that has become valid loses its old message in the
// same pass.
void GradeOutputEditor::showFieldErrors(const GradeLineFieldErrors &errors)
{
    fqsShowFieldError(m_gradeError, errors.grade);
    fqsShowFieldError(m_weightError, errors.weight);
    fqsShowFieldError(m_locationError, errors.location);
    fqsShowFieldError(m_bagsError, errors.bags);
}

// Changes the caption only. The rule that bags may be left out for bulk storage is applied by the
// form, and refresh() passes in the form's own answer so that the two agree.
void GradeOutputEditor::setBulk(bool bulk)
{
    m_bagsLabel->setText(bulk ? QStringLiteral("Bags/packages (optional for bulk)") : QStringLiteral("Bags/packages"));
}

// Takes the cells out of the grid and puts the same widgets back, so typed values, selections and
// connections survive the change of layout.
void GradeOutputEditor::arrange(bool twoColumn)
{
    m_twoColumn = twoColumn;
    for (QWidget *cell : std::as_const(m_cells))
        m_grid->removeWidget(cell);
    // With two columns the cell index gives row i / 2 and column i % 2: cell 3 (bags) lands in row
    // 1, column 1. With one column it lands in row 3, column 0.
    for (int i = 0; i < m_cells.size(); ++i) {
        if (twoColumn)
            m_grid->addWidget(m_cells.at(i), i / 2, i % 2);
        else
            m_grid->addWidget(m_cells.at(i), i, 0);
    }
    m_grid->setColumnStretch(0, 1);
    // The grid remembers stretch for a column that has become empty. Without the reset to 0, a
    // single-column card would leave half its width blank.
    m_grid->setColumnStretch(1, twoColumn ? 1 : 0);
}

void GradeOutputEditor::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const bool wide = event->size().width() >= kGradeEditorTwoColumnWidth;
    // Rearranging only when the threshold is crossed keeps ordinary resizes cheap, and stops the
    // layout pass started below from rearranging again at the same width.
    if (wide != m_twoColumn) {
        arrange(wide);
        // Place the fields now rather than on the next layout pass, so that the card
        // never shows a frame of the other arrangement.
        layout()->activate();
        // Four rows become two or the reverse, so the card's wanted height changes and the
        // surrounding layout has to ask for it again.
        updateGeometry();
    }
}

// ---- FinalQualitySheet ----

FinalQualitySheet::FinalQualitySheet(AppState &state, QVariantMap lot, QList<QVariantMap> locations, QVariantMap progress,
                                     ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_form(std::move(lot), std::move(locations), std::move(progress))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("finalQualitySheet"));
    auto *outer = Kit::column(this, {0, 0, 0, 0});
    auto *scroll = Kit::scrollArea(this, {}, Kit::Scrolling::vertical);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("finalQualityContent"));
    content->setStyleSheet(QStringLiteral("#finalQualityContent { background: white; }"));
    scroll->setWidget(content);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    // The scroll area may not squeeze the form below what its fields need.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    // The dialog names the lot in the modal's header; the sheet heads its scrolling list.
    const bool dialog = modal && modal->form() == ResponsiveModal::Form::dialog;
    // A sheet has no header naming the lot, so the headings are built into the form. open() sets
    // the matching modal title from the same lot fields; a change to one should be carried to the
    // other.
    if (!dialog) {
        const QString lotCode = m_form.lot().value(QStringLiteral("lot_code")).toString();
        auto *title = fqsLabel(lotCode.isEmpty() ? QStringLiteral("Processing lot") : lotCode,
                               AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 18px; font-weight: 700;")), content);
        title->setObjectName(QStringLiteral("finalQualityLotCode"));
        column->addWidget(title);
        const QVariant productForm = m_form.lot().value(QStringLiteral("product_form"));
        if (isCoffeeProductForm(productForm)) {
            column->addWidget(fqsLabel(QStringLiteral("Source form: ") + localizedCoffeeProductFormLabel(L10n::current(), productForm),
                                       AppTheme::sheet(QStringLiteral("color: %teal700; font-size: 13px;")), content));
        }
        column->addWidget(fqsLabel(QStringLiteral("Final Quality & Release"), AppTheme::sheet(QStringLiteral("color: %slate700; font-size: 15px; font-weight: 600;")),
                                   content));
        column->addWidget(fqsLabel(QStringLiteral("Record the physically sorted grade outputs. Every line starts on hold; "
                                                  "explicitly release only grades that pass."),
                                   AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 13px;")), content));
    }

    m_moisture = fqsNumberEdit("finalMoisture", QStringLiteral("%"), content);
    column->addWidget(fqsField(QStringLiteral("Final moisture %"), m_moisture, content, nullptr, &m_moistureError));
    // Unlike the handler of the rejected weight, this one does not call refresh(): moisture is a
    // percentage and has no row on the reconciliation card.
    connect(m_moisture, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.moistureText = text;
        fqsHideFieldError(m_moistureError);
        keepTypedValues();
    });

    m_lineColumn = Kit::column(nullptr, 10);
    column->addLayout(m_lineColumn);
    m_addLine = new QPushButton(QStringLiteral("Add another grade or storage line"), content);
    m_addLine->setObjectName(QStringLiteral("finalQualityAddLine"));
    AppTheme::setRole(m_addLine, AppTheme::Role::secondaryButton);
    connect(m_addLine, &QPushButton::clicked, this, [this] { addLine(); });
    column->addWidget(m_addLine);

    m_rejected = fqsNumberEdit("rejectedCoffee", QString(), content);
    // The starting value is set before the signal is connected. Otherwise opening the form would
    // count as typing, and refresh() would run before the card and the submit button exist.
    m_rejected->setText(m_form.rejectedText);
    column->addWidget(fqsField(QStringLiteral("Rejected coffee to quarantine (kg)"), m_rejected, content));
    connect(m_rejected, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_form.rejectedText = text;
        keepTypedValues();
        refresh();
    });

    m_notes = new QPlainTextEdit(content);
    m_notes->setObjectName(QStringLiteral("finalQualityNotes"));
    m_notes->setTabChangesFocus(true);
    // Room for three lines of the current font plus 16 px: a line spacing of 17 px gives 67 px. It
    // is worked out once, so a later font change does not alter it.
    m_notes->setFixedHeight(3 * m_notes->fontMetrics().lineSpacing() + 16);
    column->addWidget(fqsField(QStringLiteral("Final quality notes (optional)"), m_notes, content));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        m_form.notesText = m_notes->toPlainText();
        keepTypedValues();
    });

    m_reconciliation = new QFrame(content);
    m_reconciliation->setObjectName(QStringLiteral("reconciliationCard"));
    auto *card = Kit::column(m_reconciliation, {14, 12, 14, 12});
    card->addWidget(fqsLabel(QStringLiteral("Reconciliation Summary"), AppTheme::sheet(QStringLiteral("font-weight: 700; color: %slate900;")), m_reconciliation));
    m_reconciliationRows = new QGridLayout;
    m_reconciliationRows->setColumnStretch(0, 1);
    card->addLayout(m_reconciliationRows);
    m_reconciliationNote = fqsLabel(QString(), "font-size: 12px;", m_reconciliation);
    m_reconciliationNote->setObjectName(QStringLiteral("reconciliationNote"));
    card->addWidget(m_reconciliationNote);
    column->addWidget(m_reconciliation);

    m_submit = new QPushButton(content);
    m_submit->setObjectName(QStringLiteral("finalQualitySubmit"));
    AppTheme::setRole(m_submit, AppTheme::Role::primaryButton);
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    column->addStretch(1);
    // The submit button stays in view under the scrolling form.
    auto *footer = new QWidget(this);
    // sizeHint() looks the footer up by this name among the direct children, so name and parent
    // must stay as they are.
    footer->setObjectName(QStringLiteral("finalQualityFooter"));
    auto *footerRow = Kit::column(footer, {20, 12, 20, 20});
    m_submit->setParent(footer);
    footerRow->addWidget(m_submit);
    outer->addWidget(footer);

    // Has to come last: it creates the first editors and ends in refresh(), which uses the card,
    // its rows and note, and both buttons.
    rebuildLines();
}

// Gives true only when the modal closes with a true value, which submit() sends after a completed
// release. A form dismissed while the release is still running does not get that far, so false is
// no proof that nothing was released.
QCoro::Task<bool> FinalQualitySheet::open(QWidget *context, AppState &state, QVariantMap lot, QList<QVariantMap> locations,
                                          QVariantMap progress, bool onWorkstation)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 680;
    options.desktopMaxHeight = 0.9;
    options.alwaysDialog = onWorkstation;
    options.sheetExtent = SheetExtent{0.9, 0.55, 0.96};
    // The header texts are set only where a dialog is expected; a sheet shows the same information
    // in its own scrolling content.
    if (onWorkstation || DesktopModalHelper::isDesktop(context)) {
        const QString lotCode = lot.value(QStringLiteral("lot_code")).toString();
        const QVariant productForm = lot.value(QStringLiteral("product_form"));
        options.title = lotCode.isEmpty() ? QStringLiteral("Processing Lot") : lotCode;
        if (isCoffeeProductForm(productForm))
            options.title += QStringLiteral("  • ") + localizedCoffeeProductFormLabel(L10n::current(), productForm);
        options.subtitle = QStringLiteral("Final Quality & Release Inspection");
    }
    // The body builder holds copies of the maps but only a pointer to the state, so the AppState
    // must outlive the modal.
    AppState *statePtr = &state;
    const ResponsiveModal::BodyBuilder body = [statePtr, lot, locations, progress](ResponsiveModal *modal) -> QWidget * {
        return new FinalQualitySheet(*statePtr, lot, locations, progress, modal);
    };
    const std::optional<QVariant> result = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    co_return result && result->toBool();
}

// Built from the content's hint, because a scroll area's own hint need not follow the full height
// of what it scrolls. For content of 600 x 900 and a footer 76 px high it gives 616 x 980.
QSize FinalQualitySheet::sizeHint() const
{
    // Open as tall as the form and its footer (the modal caps it to the window).
    const QSize content = m_content->sizeHint();
    const QWidget *footer = findChild<QWidget *>(QStringLiteral("finalQualityFooter"), Qt::FindDirectChildrenOnly);
    return QSize(content.width() + 16, content.height() + 4 + (footer ? footer->sizeHint().height() : 0));
}

// Appending may move the whole list in memory and leave every editor with an old pointer, so
// rebuildLines() must follow before anything else can edit a line.
void FinalQualitySheet::addLine()
{
    m_form.lines.append(GradeOutputLine{});
    rebuildLines();
}

void FinalQualitySheet::removeLine(int index)
{
    // The last line cannot be removed, so the form keeps at least one. The index test also covers
    // -1, which indexOf() returns for an editor already taken out of m_editors.
    if (m_form.lines.size() <= 1 || index < 0 || index >= m_form.lines.size())
        return;
    // Line and editor leave their lists at the same index. Removing just one would bind later
    // editors to the wrong lines: with three lines, removing index 1 must turn editor 2 into
    // editor 1.
    m_form.lines.removeAt(index);
    GradeOutputEditor *editor = m_editors.takeAt(index);
    // This runs inside the click signal of a button that belongs to the editor, so deleting the
    // editor at once would destroy the sender while it is still emitting.
    editor->deleteLater();
    rebuildLines();
}

// Only adds missing editors and never drops surplus ones; whoever shortens m_form.lines must take
// the matching editor out first, as removeLine() does.
void FinalQualitySheet::rebuildLines()
{
    // Editors stay with their lines: existing ones are re-pointed, new lines get one.
    const bool removable = m_form.lines.size() > 1;
    for (int i = 0; i < m_form.lines.size(); ++i) {
        if (i < m_editors.size()) {
            m_editors[i]->rebind(&m_form.lines[i], removable);
            continue;
        }
        // A new editor always goes to the end of both m_editors and the layout, which keeps the
        // order on screen equal to the order of the lines.
        auto *editor = new GradeOutputEditor(
            &m_form.lines[i], m_form.storageLocations(), removable,
            [this] {
                keepTypedValues();
                refresh();
            },
            [] {}, this);
        m_editors.append(editor);
        m_lineColumn->addWidget(editor);
    }
    // The remove actions follow the editors' current positions.
    for (GradeOutputEditor *editor : std::as_const(m_editors)) {
        QPushButton *remove = editor->findChild<QPushButton *>(QStringLiteral("gradeLineRemove"));
        // Drops the connection from the constructor and those from earlier passes. Without this,
        // connections would pile up and one click would call removeLine() several times.
        remove->disconnect();
        // The position is looked up at the moment of the click; an index captured here would be
        // out of date after an earlier line is removed.
        connect(remove, &QPushButton::clicked, this, [this, editor] { removeLine(m_editors.indexOf(editor)); });
    }
    refresh();
}

// Brings everything derived from m_form up to date, and is safe to repeat because it writes to no
// input and so sets off no change handler. Call it after any change to the lines, the rejected
// weight or m_saving.
void FinalQualitySheet::refresh()
{
    for (int i = 0; i < m_editors.size() && i < m_form.lines.size(); ++i) {
        // The pointers are taken afresh each time, since non-const access to a shared QList can
        // detach it and move its elements.
        m_editors[i]->rebind(&m_form.lines[i], m_form.lines.size() > 1);
        m_editors[i]->setBulk(m_form.isBulk(m_form.lines.at(i)));
    }
    const bool exceeded = m_form.toleranceExceeded();
    m_reconciliation->setStyleSheet(exceeded ? AppTheme::sheet(QStringLiteral("#reconciliationCard { background: %red50; border: 1px solid %red300; border-radius: 12px; }"))
                                             : AppTheme::sheet(QStringLiteral("#reconciliationCard { background: %green50; border: 1px solid %green300; border-radius: 12px; }")));
    m_reconciliation->setProperty("toleranceExceeded", exceeded);
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted;
    // otherwise the old labels would stay on the card beneath the new ones.
    while (QLayoutItem *item = m_reconciliationRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The stage chooses the captions of the checkpoint rows, while their numbers come from the
    // same calls at every stage. With an input of 1000 kg and a checkpoint of 820 kg the loss row
    // shows 180.0 kg.
    const std::optional<QString> stage = m_form.checkpointStage();
    const double input = m_form.processingInput();
    const double checkpoint = m_form.checkpointOutput();
    QList<std::tuple<QString, QString, bool>> rows = {
        {QStringLiteral("Processing input"), fqsKg(input), false},
        {ProcessingCheckpoint::outputLabel(stage), fqsKg(checkpoint), false},
        {ProcessingCheckpoint::lossLabel(stage), fqsKg(input - checkpoint), false},
        {QStringLiteral("Final grade outputs"), fqsKg(m_form.gradeOutput()), false},
    };
    // This optional row shifts those after it: reconciliationValue4 is the rejected weight when
    // there is one and the sorting loss otherwise.
    if (m_form.rejectedWeight() > 0)
        rows.append({QStringLiteral("Quarantined / rejected"), fqsKg(m_form.rejectedWeight()), false});
    // Losses are held at zero for display, so an excess appears as 0.0 kg here and is reported by
    // the card's colour and note. With 100 kg in, 90 kg graded and 12 kg rejected, the total would
    // be -2 and shows 0.0 kg.
    rows.append({QStringLiteral("Final sorting loss"), fqsKg(std::max(0.0, m_form.sortingLoss())), false});
    rows.append({QStringLiteral("Total calculated loss"),
                 fqsKg(std::max(0.0, input - m_form.gradeOutput() - m_form.rejectedWeight())), true});
    for (int r = 0; r < rows.size(); ++r) {
        const auto &[label, value, bold] = rows.at(r);
        const QString style = bold ? AppTheme::sheet(QStringLiteral("font-weight: 700; color: %slate900;")) : AppTheme::sheet(QStringLiteral("color: %slate700;"));
        auto *name = fqsLabel(label, style, m_reconciliation);
        name->setWordWrap(false);
        auto *number = fqsLabel(value, style, m_reconciliation);
        number->setWordWrap(false);
        number->setObjectName(QStringLiteral("reconciliationValue%1").arg(r));
        number->setAlignment(Qt::AlignRight);
        m_reconciliationRows->addWidget(name, r, 0);
        m_reconciliationRows->addWidget(number, r, 1);
    }
    m_reconciliationNote->setText(exceeded ? QStringLiteral("Grade outputs and rejected coffee exceed the allowed 0.5% tolerance.")
                                           : QStringLiteral("Loss is calculated automatically when you save. A variance within 0.5% needs no reason."));
    m_reconciliationNote->setStyleSheet(exceeded ? AppTheme::sheet(QStringLiteral("color: %red700; font-size: 12px;"))
                                                 : AppTheme::sheet(QStringLiteral("color: %green800; font-size: 12px;")));
    // Both buttons follow m_saving, so each change of that flag needs a refresh() to be seen. The
    // inputs stay editable during a save, which is why submit() works from copies.
    m_addLine->setEnabled(!m_saving);
    m_submit->setEnabled(!m_saving);
    m_submit->setText(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Confirm grade outputs and release"));
}

void FinalQualitySheet::keepTypedValues()
{
    // Once something is entered, a press beside the dialog (or Escape) no longer throws the
    // form away; the close button and dragging the sheet down still close it.
    if (m_modal)
        m_modal->setDismissible(false);
}

// Refreshes the message of every field, clearing those that now pass. It only displays; it returns
// no verdict, and submit() asks firstProblem() for that.
void FinalQualitySheet::showFieldChecks()
{
    fqsShowFieldError(m_moistureError, m_form.moistureFieldError());
    for (int i = 0; i < m_editors.size() && i < m_form.lines.size(); ++i)
        m_editors[i]->showFieldErrors(m_form.lineFieldErrors(m_form.lines.at(i)));
}

void FinalQualitySheet::showError(const QString &message)
{
    QString text = message;
    // Drops the 11-character prefix from wherever it first occurs: "Bad state: Lot is closed"
    // becomes "Lot is closed". Text without it is shown unchanged.
    const qsizetype prefix = text.indexOf(QLatin1String("Bad state: "));
    if (prefix >= 0)
        text.remove(prefix, 11);
    AppSnackBar::showToned(this, text, AppSnackBar::Tone::error, AppSnackBar::kErrorDuration,
                           QStringLiteral("finalQualityError"));
}

QCoro::Task<> FinalQualitySheet::submit()
{
    // A second call during a running save ends here, so one lot is not released twice from this
    // form even if the call does not come through the disabled button.
    if (m_saving)
        co_return;
    // The messages under the fields; what stops a release is decided below.
    showFieldChecks();
    const std::optional<QString> problem = m_form.firstProblem();
    if (problem) {
        showError(*problem);
        co_return;
    }
    // Everything sent is read before the wait. The same lines are later matched with the returned
    // rows for the labels, so edits made meanwhile cannot mix into them.
    const QVariantList lines = m_form.outputLines();
    const QString lotId = m_form.lotId();
    const QString notes = m_form.notesText;
    const double moisture = m_form.moisturePercent();
    const double rejected = m_form.rejectedWeight();
    m_saving = true;
    refresh();
    QPointer<FinalQualitySheet> self(this);
    QList<QVariantMap> rows;
    // A failure comes back as a value instead of being thrown, so the code after the wait runs
    // either way and can unlock the form; on success the results are in rows.
    std::exception_ptr failure = co_await Awaited::failureOf(
        m_state.completeFinalQualityAndRelease(lotId, notes, lines, moisture, rejected), rows);
    // Closed while the release ran: the release stands, nothing more is shown.
    if (!self || !isVisible())
        co_return;
    // Unlocks the form before the outcome is looked at, so after a failure the user can correct
    // the entries and try again with everything still in place.
    m_saving = false;
    refresh();
    if (failure) {
        showError(UserErrorText::actionMessage(failure, QStringLiteral("Processing")));
        co_return;
    }
    // Waits until the labels dialog is closed; only then does the form's own modal close, so the
    // dialog keeps its parent while it is open.
    co_await showSuccess(m_form.labelRecords(rows, lines));
    if (self && m_modal)
        m_modal->closeWith(true);
}

QCoro::Task<> FinalQualitySheet::showSuccess(QList<QVariantMap> records)
{
    const bool atDryMill = m_state.activePrimaryFacilityType == QLatin1String("dry_mill");
    QPointer<FinalQualitySheet> self(this);
    // The builder holds a guarded pointer and its own copy of the records, so it and the button
    // handlers inside do not depend on this sheet still existing.
    const ResponsiveModal::BodyBuilder body = [self, records, atDryMill](ResponsiveModal *modal) -> QWidget * {
        auto *dialog = new QWidget(modal);
        dialog->setObjectName(QStringLiteral("gradeLabelsDialog"));
        auto *column = new QVBoxLayout(dialog);
        // Headed by the modal itself (its icon, title and close button).
        column->setContentsMargins(20, 4, 20, 16);
        auto *scroll = Kit::scrollArea(dialog);
        auto *list = new QWidget(scroll);
        auto *rows = new QVBoxLayout(list);
        for (const QVariantMap &record : records) {
            auto *entry = new QHBoxLayout;
            const QString code = record.value(QStringLiteral("output_lot_code")).toString();
            auto *qr = new QrView(code, list);
            qr->setObjectName(QStringLiteral("gradeLabelQr"));
            qr->setFixedSize(144, 144);
            entry->addWidget(qr);
            auto *texts = new QVBoxLayout;
            texts->addWidget(fqsLabel(code, AppTheme::sheet(QStringLiteral("font-weight: 700; color: %slate900;")), list));
            // The release's status as the backend set it ("on_hold", "released_for_dispatch"):
            // what the label printer and the held-grades desk read.
            QLabel *status = fqsLabel(QStringLiteral("Grade ") + record.value(QStringLiteral("grade")).toString()
                                          + QStringLiteral(" • ") + record.value(QStringLiteral("quality_status")).toString(),
                                      AppTheme::sheet(QStringLiteral("color: %slate600;")), list);
            status->setObjectName(QStringLiteral("gradeLabelStatus"));
            AppTheme::setVerbatim(status);
            texts->addWidget(status);
            texts->addStretch(1);
            entry->addLayout(texts, 1);
            rows->addLayout(entry);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
        QList<QPushButton *> actions;
        auto *print = new QPushButton(QStringLiteral("Print Labels"), dialog);
        print->setObjectName(QStringLiteral("gradeLabelsPrint"));
        AppTheme::setRole(print, AppTheme::Role::secondaryButton);
        // Printing leaves the dialog open, so labels can be printed again; the other actions close
        // it with a word that tells them apart.
        QObject::connect(print, &QPushButton::clicked, dialog, [self, dialog, records] {
            if (self)
                self->printLabels(dialog, records);
        });
        actions.append(print);
        if (atDryMill) {
            auto *outturn = new QPushButton(QStringLiteral("Outturn Statement"), dialog);
            outturn->setObjectName(QStringLiteral("gradeLabelsOutturn"));
            AppTheme::setRole(outturn, AppTheme::Role::secondaryButton);
            QObject::connect(outturn, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("outturn")); });
            actions.append(outturn);
        }
        auto *done = new QPushButton(QStringLiteral("Done"), dialog);
        done->setObjectName(QStringLiteral("gradeLabelsDone"));
        AppTheme::setRole(done, AppTheme::Role::primaryButton);
        QObject::connect(done, &QPushButton::clicked, modal, [modal] { modal->closeWith(QStringLiteral("done")); });
        actions.append(done);
        // The buttons share one row at the right when their captions fit the card's width;
        // otherwise they stand one under the other, each at the right, in the same order.
        constexpr int kSpacing = 8;
        // Starts one gap below zero because the loop adds a gap for each button, one more than
        // there are between them. Three buttons of 100 px give -8 + 3 * 108 = 316.
        int needed = -kSpacing;
        for (QPushButton *button : actions) {
            // Applies the style sheet before measuring; without it the size hint could miss the
            // role's padding and font, and the row might be judged to fit when it does not.
            button->ensurePolished();
            needed += button->sizeHint().width() + kSpacing;
        }
        const QWidget *window = modal->parentWidget();
        // Estimates the card's width, as the dialog is not laid out yet: the window less 48 px, at
        // least 200 and at most the modal's maximum. A 400 px window gives 352, less 40 px of
        // margins leaves 312, so the 316 px from the example above would be stacked.
        const int cardWidth = qMin(modal->options().desktopMaxWidth, qMax(200, (window ? window->width() : 0) - 48));
        const int room = cardWidth - column->contentsMargins().left() - column->contentsMargins().right();
        if (needed <= room) {
            auto *buttons = Kit::row(nullptr, kSpacing);
            buttons->addStretch(1);
            for (QPushButton *button : actions)
                buttons->addWidget(button);
            column->addLayout(buttons);
        } else {
            auto *buttons = Kit::column(nullptr, kSpacing);
            for (QPushButton *button : actions)
                buttons->addWidget(button, 0, Qt::AlignRight);
            column->addLayout(buttons);
        }
        if (self)
            Q_EMIT self->successShown(dialog);
        return dialog;
    };
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Grade labels created");
    options.titleIcon = QStringLiteral("qr_code");
    options.desktopMaxWidth = 480;
    options.desktopMaxHeightPx = 600;
    options.alwaysDialog = true;
    // Its own buttons close it.
    options.closeButton = false;
    // Only "outturn" leads on to the statement; "done" and a close without a result simply return
    // to submit(). The sheet is checked first because it may have gone while the dialog was open.
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (self && closed && closed->toString() == QLatin1String("outturn"))
        openOutturnStatement();
}

QCoro::Task<> FinalQualitySheet::printLabels(QWidget *dialog, QList<QVariantMap> records)
{
    // The dialog can be closed while the PDF is being made or shared, and the error message needs
    // it as its parent, so it is tracked by a guarded pointer.
    QPointer<QWidget> guard(dialog);
    QString lotCode = m_form.lot().value(QStringLiteral("lot_code")).toString();
    if (lotCode.isEmpty())
        lotCode = QStringLiteral("LOT");
    // Read before the wait, like the lot code. Nothing after the wait touches this sheet, so the
    // coroutine may finish after the sheet is gone.
    const double moisture = m_form.moisturePercent();
    std::exception_ptr failure = co_await Awaited::failureOf(
        WaybillPdfService::shareOrPrintProcessedGradeLabelsPdf(records, lotCode, moisture));
    if (failure && guard) {
        AppSnackBar::showToned(guard, UserErrorText::actionMessage(failure, QStringLiteral("Processing")), AppSnackBar::Tone::error,
                               AppSnackBar::kErrorDuration, QStringLiteral("gradeLabelsError"));
    }
}

// Runs from showSuccess() before submit() closes the modal, so m_modal can still tell how the form
// was shown. In a dialog the desktop view is switched through the state; otherwise a route is
// pushed. Both receive the same arguments.
void FinalQualitySheet::openOutturnStatement()
{
    const QVariantMap args = {{QStringLiteral("aggregate_lot_id"), m_form.lotId()}, {QStringLiteral("open_detail"), true}};
    const bool desktop = m_modal && m_modal->form() == ResponsiveModal::Form::dialog;
    if (desktop) {
        m_state.setAggregatorDesktopView(AggregatorDesktopView::outturnStatements, args);
        return;
    }
    // Without a navigator above this widget nothing opens. The release is already complete by
    // then, so only the jump to the statement is lost.
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (navigator)
        navigator->pushNamed(QStringLiteral("/aggregator/outturn-statements"), args);
}
