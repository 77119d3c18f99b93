/*
 * Lets an operator pick a facility through an inline search box with result tiles or a button that
 * opens a modal sheet, and shows the choice as a chip in both forms. Parent inputs, search results
 * and operator actions change a few members (inputs, selection, value, cleared id, validation
 * message), and render() then redraws the widgets from them. The search runner holds the results,
 * loading state and error. Choices go out through the parent's callbacks and come back through
 * setInputs(). buildView() has to run before render(), because it creates the widgets render()
 * writes to.
 */
#include "widgets/dispatch_destination_search_field.h"

#include "services/app_state.h"
#include "services/dispatch/destination_search_runner.h"
#include "services/dispatch/dispatch_destination_rules.h"
#include "widgets/busy_indicator.h"
#include "widgets/destination_result_tile.h"
#include "widgets/dispatch_destination_picker_sheet.h"
#include "widgets/dispatch_label.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/line_icons.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

// The value is read from m_inputs, not from the moved-from parameter. This works because m_inputs
// is declared before m_value and so is initialised first.
DispatchDestinationSearchField::DispatchDestinationSearchField(AppState &state, DispatchDestinationFieldInputs inputs,
                                                               QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_inputs(std::move(inputs))
    , m_runner(new DestinationSearchRunner(state, kSearchLimit, std::chrono::milliseconds(kDebounceMs), this))
    , m_value(m_inputs.selectedFacilityId)
{
    setObjectName(QStringLiteral("dispatchDestinationSearchField"));
    m_runner->setFilter(m_inputs.excludedFacilityId, m_inputs.allowedFacilityTypes);
    connect(m_runner, &DestinationSearchRunner::searchStarted, this, [this] { render(); });
    // The selection is synced before the redraw, so the chip and the skipped tile match the new
    // results. The signal goes out last, when listeners can already read the finished view.
    connect(m_runner, &DestinationSearchRunner::searchFinished, this, [this] {
        syncSelectedFromWidget();
        render();
        Q_EMIT searchFinished();
    });
    m_column = Kit::column(this, {0, 0, 0, 0}, 8);
    // The order matters: buildView() fills m_column, and render() dereferences the labels and the
    // chip without null checks.
    buildView();
    syncSelectedFromWidget();
    render();
}

DispatchDestinationSearchField::~DispatchDestinationSearchField() = default;

QString DispatchDestinationSearchField::labelText() const
{
    return m_inputs.label.value_or(QStringLiteral("Destination facility"));
}

QString DispatchDestinationSearchField::hintText() const
{
    return m_inputs.hint.value_or(QStringLiteral("Search by name, county, or legal name"));
}

// Creates the widgets for the current presentation and can run again when that changes. Selection,
// value and validation message live in members, not in widgets, so they survive a rebuild; a new
// search box starts empty.
void DispatchDestinationSearchField::buildView()
{
    Kit::clearLayout(m_column);
    // Widgets that exist in just one presentation are reset here, so that a null pointer tells
    // render() and showEvent() which form is built. The others are assigned again below in both
    // forms.
    m_search = nullptr;
    m_busy = nullptr;
    m_dropdown = nullptr;
    m_dropdownText = nullptr;
    m_noMatch = nullptr;
    m_tiles = nullptr;
    m_tileColumn = nullptr;
    m_error = nullptr;

    m_definitionTitle = dispatchLabel(QString(), "destinationDefinitionTitle", 14, true, "#0F172A", this, true);
    m_definitionBody = dispatchLabel(QString(), "destinationDefinitionBody", 13, false, "#475569", this, true);
    m_column->addWidget(m_definitionTitle);
    m_column->addWidget(m_definitionBody);
    m_label = dispatchLabel(labelText(), "destinationFieldLabel", 13, true, "#1E293B", this, true);
    m_column->addWidget(m_label);

    if (m_inputs.presentation == DispatchDestinationFieldPresentation::inlineSearch) {
        auto *row = Kit::row(nullptr, 8);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("destinationSearchInput"));
        m_search->setPlaceholderText(hintText());
        m_search->setMinimumHeight(44);
        m_search->addAction(LineIcons::search(18, QColor(0x64, 0x74, 0x8B)),
                            QLineEdit::LeadingPosition);
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_runner->scheduleSearch(text); });
        row->addWidget(m_search, 1);
        m_busy = new BusyIndicator(18, this);
        m_busy->setObjectName(QStringLiteral("destinationSearchBusy"));
        row->addWidget(m_busy);
        m_column->addLayout(row);
    } else {
        m_dropdown = new QPushButton(this);
        m_dropdown->setObjectName(QStringLiteral("destinationDropdown"));
        m_dropdown->setCursor(Qt::PointingHandCursor);
        m_dropdown->setMinimumHeight(48);
        m_dropdown->setStyleSheet(QStringLiteral("QPushButton#destinationDropdown { background: #F8FAFC; border: 1.2px solid #E2E8F0;"
                                                 " border-radius: 14px; text-align: left; padding: 0; }"
                                                 "QPushButton#destinationDropdown:hover { border-color: #22C55E; }"));
        auto *inner = Kit::row(m_dropdown, {14, 8, 12, 8}, 10);
        auto *icon = new QLabel(m_dropdown);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("store"), 18, QColor(0x15, 0x80, 0x3D)));
        // The labels lie on top of the button, so they let mouse events through; otherwise a click
        // on the icon, text or arrow might not reach the button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(icon);
        m_dropdownText = dispatchLabel(QString(), "destinationDropdownText", 14, false, "#0F172A", m_dropdown, true);
        m_dropdownText->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(m_dropdownText, 1);
        auto *arrow = new QLabel(m_dropdown);
        arrow->setPixmap(ShellIcon::pixmap(QStringLiteral("arrow_drop_down"), 18, QColor(0x47, 0x55, 0x69)));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(arrow);
        // The returned task is dropped on purpose: a QCoro coroutine starts at once and goes on
        // after its task object is gone.
        connect(m_dropdown, &QPushButton::clicked, this, [this] { openDropdownPicker(); });
        m_column->addWidget(m_dropdown);
    }
    m_validation = dispatchLabel(QString(), "destinationValidation", 12, false, "#DC2626", this, true);
    m_column->addWidget(m_validation);
    if (m_inputs.presentation == DispatchDestinationFieldPresentation::inlineSearch) {
        m_error = dispatchLabel(QString(), "destinationSearchError", 12, false, "#DC2626", this, true);
        m_column->addWidget(m_error);
    }
    m_chip = new DestinationChip(this);
    connect(m_chip, &DestinationChip::clearRequested, this, [this] { clearSelection(); });
    m_column->addWidget(m_chip);
    if (m_inputs.presentation == DispatchDestinationFieldPresentation::inlineSearch) {
        m_noMatch = dispatchLabel(QStringLiteral("No registered destinations matched. Try another search."),
                               "destinationNoMatch", 13, false, "#64748B", this, true);
        m_column->addWidget(m_noMatch);
        m_tiles = new QWidget(this);
        m_tiles->setObjectName(QStringLiteral("destinationResults"));
        m_tileColumn = Kit::column(m_tiles, {0, 0, 0, 0}, 6);
        m_column->addWidget(m_tiles);
    }
}

// Takes over the parent's new inputs while keeping the operator's own state where it still
// applies. The comparisons come first because m_inputs is overwritten by the move, and buildView()
// comes after it because it reads the new presentation.
void DispatchDestinationSearchField::setInputs(DispatchDestinationFieldInputs inputs)
{
    const bool idChanged = inputs.selectedFacilityId != m_inputs.selectedFacilityId;
    const bool choiceChanged = idChanged || inputs.selectedFacilityName != m_inputs.selectedFacilityName;
    const bool presentationChanged = inputs.presentation != m_inputs.presentation;
    // Just a different id lifts the operator's clear. With "F7" cleared, passing "F7" again under
    // a new name syncs the selection but keeps the mark; passing "F8" drops it.
    if (idChanged)
        m_clearedFacilityId.reset();
    m_inputs = std::move(inputs);
    m_runner->setFilter(m_inputs.excludedFacilityId, m_inputs.allowedFacilityTypes);
    if (presentationChanged)
        buildView();
    m_label->setText(labelText());
    if (m_search)
        m_search->setPlaceholderText(hintText());
    if (choiceChanged)
        syncSelectedFromWidget();
    render();
}

const QList<DispatchDestinationRecord> &DispatchDestinationSearchField::results() const
{
    return m_runner->results();
}

bool DispatchDestinationSearchField::isLoading() const
{
    return m_runner->isLoading();
}

std::optional<QString> DispatchDestinationSearchField::errorText() const
{
    return m_runner->errorText();
}

// The message is set and reset here alone, so one that is shown stays through later selections
// until the parent validates again. Without a validator any value passes, an empty one included.
bool DispatchDestinationSearchField::validate()
{
    m_validationMessage.reset();
    if (m_inputs.validator)
        m_validationMessage = m_inputs.validator(m_value);
    render();
    return !m_validationMessage;
}

// Works out the record behind the chip from the previous selection, the runner's current results
// and the parent's id and name. It has to run again whenever one of these changes: at
// construction, after a search and when setInputs() brings another id or name. The cleared id goes
// along so that the rules can tell a choice the operator has removed.
void DispatchDestinationSearchField::syncSelectedFromWidget()
{
    DispatchDestinationRules::SelectionInputs inputs;
    inputs.parentFacilityId = m_inputs.selectedFacilityId;
    inputs.parentFacilityName = m_inputs.selectedFacilityName;
    inputs.allowedFacilityTypes = m_inputs.allowedFacilityTypes;
    inputs.clearedFacilityId = m_clearedFacilityId;
    m_selection = DispatchDestinationRules::syncedSelection(m_selection, m_runner->results(), inputs);
}

// Used by both the tiles and the picker sheet. The members and the view are updated before the
// callback, so a parent that calls setInputs() or reads value() from it finds the new choice in
// place.
void DispatchDestinationSearchField::selectDestination(const DispatchDestinationRecord &row)
{
    m_selection = row;
    m_clearedFacilityId.reset();
    m_value = DispatchFields::text(row, QStringLiteral("facility_id"));
    render();
    if (m_inputs.onSelected)
        m_inputs.onSelected(row);
}

// Drops selection and value, then tells the parent. The parent may still pass the old id for a
// while: if it holds "F7", that id is remembered here, and a search that finishes next syncs with
// "F7" marked as cleared.
void DispatchDestinationSearchField::clearSelection()
{
    m_selection.reset();
    m_value.reset();
    // Until the parent passes another id, its current one is not chosen again.
    m_clearedFacilityId = m_inputs.selectedFacilityId;
    render();
    if (m_inputs.onCleared)
        m_inputs.onCleared();
}

// Opens the sheet and waits for it without blocking the event loop. m_pickerOpen makes a second
// call return at once while a sheet is open.
QCoro::Task<> DispatchDestinationSearchField::openDropdownPicker()
{
    if (m_pickerOpen)
        co_return;
    m_pickerOpen = true;
    // The field can be destroyed while the sheet is open, so this guard is checked after the wait
    // before a member is touched.
    QPointer<DispatchDestinationSearchField> self(this);
    AppState &state = m_state;
    // The sheet has its own fallback title, not the one labelText() gives. These copies also keep
    // the body builder independent of the field, and a setInputs() call during the wait does not
    // alter them.
    const QString title = m_inputs.label.value_or(QStringLiteral("Select facility"));
    const QString hint = hintText();
    const std::optional<QString> excluded = m_inputs.excludedFacilityId;
    const QStringList types = m_inputs.allowedFacilityTypes;
    ResponsiveModalOptions options;
    options.title = title;
    options.titleIcon = QStringLiteral("store");
    // A bottom sheet at any width, a panel of 72 % of the window's height, that is dragged
    // down to close.
    options.alwaysSheet = true;
    options.sheetMaxHeight = 0.72;
    options.sheetExtent = SheetExtent{0.72, 0.72, 0.72};
    // A pointer is captured because capturing the reference by value would copy the AppState
    // itself.
    AppState *statePointer = &state;
    const ResponsiveModal::BodyBuilder body = [statePointer, hint, excluded, types, title](ResponsiveModal *modal) {
        auto *sheet = new DispatchDestinationPickerSheet(*statePointer, title, hint, excluded, types, modal);
        QObject::connect(sheet, &DispatchDestinationPickerSheet::destinationChosen, modal,
                         [modal](const DispatchDestinationRecord &row) { modal->closeWith(QVariant(row)); });
        return static_cast<QWidget *>(sheet);
    };
    const std::optional<QVariant> chosen = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self)
        co_return;
    m_pickerOpen = false;
    // Closing the sheet without a choice yields no map, and the present selection then stays as it
    // is.
    if (chosen && chosen->metaType().id() == QMetaType::QVariantMap)
        selectDestination(chosen->toMap());
}

// Starts the first search when the field is first shown, and not on later shows. The queued call
// lets the current show finish first; as the field is its context, it is dropped if the field is
// destroyed before then. The dropdown has no search box and searches with an empty text, which
// gives syncSelectedFromWidget() results to work with.
void DispatchDestinationSearchField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    m_firstShown = true;
    QMetaObject::invokeMethod(
        this, [this] { m_runner->searchNow(m_search ? m_search->text() : QString()); }, Qt::QueuedConnection);
}

// Redraws everything from the members and the runner's state, so it may be called at any time
// after buildView(). It starts no search and calls no parent callback.
void DispatchDestinationSearchField::render()
{
    // An empty title or body counts as none, so its label takes no room in the column.
    const bool hasTitle = m_inputs.definitionTitle && !m_inputs.definitionTitle->isEmpty();
    const bool hasBody = m_inputs.definitionBody && !m_inputs.definitionBody->isEmpty();
    m_definitionTitle->setText(m_inputs.definitionTitle.value_or(QString()));
    m_definitionTitle->setVisible(hasTitle);
    m_definitionBody->setText(m_inputs.definitionBody.value_or(QString()));
    m_definitionBody->setVisible(hasBody);

    m_validation->setText(m_validationMessage.value_or(QString()));
    m_validation->setVisible(m_validationMessage.has_value());
    if (m_selection)
        m_chip->setRow(*m_selection);
    m_chip->setVisible(m_selection.has_value());

    if (m_dropdown) {
        const DispatchDestinationRules::DropdownText shown = DispatchDestinationRules::dropdownText(
            m_inputs.selectedFacilityId, m_inputs.selectedFacilityName, m_selection, m_inputs.hint);
        m_dropdownText->setText(shown.text);
        m_dropdownText->setProperty("prompt", shown.prompt);
        QFont font = m_dropdownText->font();
        // A prompt is shown grey and in normal weight, a chosen facility dark and bold.
        font.setBold(!shown.prompt);
        m_dropdownText->setFont(font);
        m_dropdownText->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(shown.prompt ? QStringLiteral("#94A3B8") : QStringLiteral("#0F172A")));
        // The dropdown form ends here: the busy indicator, error label and tile column used below
        // are null in it.
        return;
    }

    const bool loading = m_runner->isLoading();
    const std::optional<QString> &error = m_runner->errorText();
    m_busy->setVisible(loading);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const QList<DispatchDestinationRecord> &rows = m_runner->results();
    // An empty list means "no match" just when no search is running and the last one did not fail.
    m_noMatch->setVisible(rows.isEmpty() && !loading && !error);
    // The tiles are built anew on each redraw, so no pointer to a tile should be kept across a
    // render().
    Kit::clearLayout(m_tileColumn);
    const QString selectedId = m_selection ? DispatchFields::text(*m_selection, QStringLiteral("facility_id")) : QString();
    for (const DispatchDestinationRecord &row : rows) {
        // The chosen facility shows as the chip, not again among the results.
        if (m_selection && DispatchFields::text(row, QStringLiteral("facility_id")) == selectedId)
            continue;
        auto *tile = new DestinationResultTile(row, m_tiles);
        connect(tile, &DestinationResultTile::chosen, this, [this](const DispatchDestinationRecord &chosen) {
            selectDestination(chosen);
        });
        m_tileColumn->addWidget(tile);
        tile->show(); // now, not on the layout's posted show: the rows and the tiles agree
    }
}
