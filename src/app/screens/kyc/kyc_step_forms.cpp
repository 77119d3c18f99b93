// The plain form steps of the KYC wizard: personal data, farm and cooperative, the EUDR
// declarations with the primary commodity.
#include "screens/kyc/kyc_onboarding_screen.h"

#include "services/app_state.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/field_errors.h"

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/clock.h"
#include "widgets/kit/kit.h"
#include "widgets/stack_page.h"

namespace {

// The label starts hidden and empty; check() fills and shows it. The explicit hide() keeps it
// hidden when the page is shown later, since Qt does not show a child that was hidden on purpose.
QLabel *errorLabel(const char *name, QWidget *parent)
{
    QLabel *label = Kit::text(QString(), {12, 400, AppTheme::Palette::red600}, parent);
    label->setObjectName(QLatin1String(name));
    label->hide();
    return label;
}

// Shows `message` under the field when `failed` (and marks the field it belongs to);
// returns whether the value passed.
bool check(QLabel *error, bool failed, const QString &message)
{
    // The text is set whether or not the value failed, and visibility alone tells the user the
    // result, so a label may hold a message while it is hidden.
    error->setText(message);
    error->setVisible(failed);
    // The "kvField" property is set by fieldWithError. The labels of the combo boxes do not carry
    // it, so the cast gives null for them and just the message is shown, with no mark on the
    // combo.
    if (auto *field = qobject_cast<QWidget *>(error->property("kvField").value<QObject *>()))
        AppTheme::setError(field, failed);
    return !failed;
}

// Both looks come out equally tall: 36 px of content plus two 2 px borders when selected, 38 px
// plus two 1 px borders when not, 40 px each. Change a border and its height together, or the
// chips jump when the choice moves.
void styleChip(QPushButton *chip, bool selected)
{
    // The property records the look last applied. refreshPersonalStep reads it back to tell
    // whether a chip has changed, so it must be set on each restyle.
    chip->setProperty("selected", selected);
    // A chip of one line, 40 px with its border whether chosen or not (the theme's button
    // height with the chip's padding stood it 72 px tall).
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700;"
                                                  " min-height: 36px; max-height: 36px; border: 2px solid %1;"
                                                  " border-radius: 18px; padding: 0 16px; }")
                                       .arg(AppTheme::cssColor(AppTheme::Color::filledButton))
                                 : AppTheme::sheet(QStringLiteral("QPushButton { background: %slate50; color: %slate500; font-weight: 700;"
                                                  " min-height: 38px; max-height: 38px; border: 1px solid %slate200;"
                                                  " border-radius: 18px; padding: 0 16px; }")));
}

} // namespace

// Stacks the caption, an existing field and its error label into one block and returns the block.
// The field and the label both become children of the block, so they are destroyed together with
// it.
QWidget *KycOnboardingScreen::fieldWithError(QLineEdit *field, QLabel *error, const QString &label, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = Kit::column(w, {0, 0, 0, 0}, 4);
    column->addWidget(Kit::text(label, {13, 600, AppTheme::Palette::slate900}, w));
    field->setParent(w);
    field->setMinimumHeight(44);
    column->addWidget(field);
    column->addWidget(error);
    error->setParent(w);
    // This link lets check() go from the label to the field it must mark. It is a plain pointer
    // held in a property; the shared parent keeps the two lifetimes together.
    error->setProperty("kvField", QVariant::fromValue<QObject *>(field));
    FieldErrors::clearWhenChanged(field, error);
    return w;
}

// Builds page 0 around line edits that already exist as members; the error labels and chips are
// made here and kept in members for validatePersonalForm and refreshPersonalStep. The chips get no
// style here: they take it from the first refreshPersonalStep.
QWidget *KycOnboardingScreen::buildPersonalStep()
{
    auto *page = new StackPage;
    page->setObjectName(QStringLiteral("kycStepBody_0"));
    auto *column = Kit::column(page, 12);
    column->addWidget(Kit::heading(QStringLiteral("Personal Information"),
                                   QStringLiteral("Enter your details as they appear on your legal documents."),
                                   {.titleName = QStringLiteral("kycStepTitle")}, page));

    m_fullName->setPlaceholderText(QStringLiteral("e.g., Tandu Miroba"));
    m_fullNameError = errorLabel("kycFullNameFieldError", page);
    column->addWidget(fieldWithError(m_fullName, m_fullNameError, QStringLiteral("Full Name"), page));

    m_nationalId->setPlaceholderText(QStringLiteral("e.g., 34567890"));
    // A hint to input methods such as an on-screen keyboard, not a validator; validatePersonalForm
    // checks just that the field is not empty.
    m_nationalId->setInputMethodHints(Qt::ImhDigitsOnly);
    m_nationalIdError = errorLabel("kycNationalIdFieldError", page);
    column->addWidget(fieldWithError(m_nationalId, m_nationalIdError, QStringLiteral("National ID Number"), page));

    column->addWidget(Kit::text(QStringLiteral("Gender"), {13, 600, AppTheme::Palette::slate900}, page));
    auto *chips = new QHBoxLayout;
    for (const QString &label : {QStringLiteral("Male"), QStringLiteral("Female")}) {
        auto *chip = new QPushButton(label, page);
        chip->setObjectName(QStringLiteral("kycGenderChip_") + label);
        chip->setCursor(Qt::PointingHandCursor);
        // The click writes the state and saves it but does not touch the chip's look, which
        // follows the state in refreshPersonalStep. The stored value is the caption itself, so a
        // reworded caption would no longer match values already saved.
        connect(chip, &QPushButton::clicked, this, [this, label] {
            m_state.gender = label;
            m_state.saveKycStepData();
        });
        chips->addWidget(chip, 1);
        m_genderChips.append(chip);
    }
    column->addLayout(chips);

    m_dob->setPlaceholderText(QStringLiteral("Select Date"));
    // Typing is turned off, so the user's way to fill the field is the calendar button, and the
    // text keeps the form that formatBirthDate gives it.
    m_dob->setReadOnly(true);
    m_dobError = errorLabel("kycDobFieldError", page);
    QWidget *dobBlock = fieldWithError(m_dob, m_dobError, QStringLiteral("Date of Birth"), page);
    QPushButton *calendar = Kit::iconButton(QStringLiteral("calendar"), QColor::fromRgba(AppTheme::Palette::green700),
                                            QStringLiteral("Choose date"), m_dob, 36);
    calendar->setObjectName(QStringLiteral("kycDobPickerButton"));
    // A layout set on the line edit itself places the button inside the field: the stretch pushes
    // it to the right end, 6 px from the edge.
    auto *inside = Kit::row(m_dob, {0, 0, 6, 0});
    inside->addStretch(1);
    inside->addWidget(calendar);
    connect(calendar, &QPushButton::clicked, this, [this] { openDatePicker(); });
    column->addWidget(dobBlock);
    column->addStretch(1);
    return page;
}

// Starts a coroutine and returns at once; the field is filled later, when the user has picked a
// date.
void KycOnboardingScreen::openDatePicker()
{
    // The shared date picker, from 1 January 1900 to today, opened 18 years of 365 days back
    // whatever the field holds; cancelling changes nothing.
    const QDate today = Clock::current().now().date();
    DatePickerRequest request;
    request.firstDate = QDate(1900, 1, 1);
    request.lastDate = today;
    // 18 x 365 = 6570. The leap days of those years are not counted, as a rule four or five, so
    // the picker opens that many days after the date exactly 18 calendar years back.
    request.initialDate = today.addDays(-6570);
    // The lambda captures nothing on purpose. A coroutine copies its parameters into its own
    // frame, but captures live in the lambda object, which is gone once openDatePicker returns
    // while the dialog is still open.
    auto pick = [](QPointer<KycOnboardingScreen> self, QPointer<QLineEdit> field, DatePickerRequest request) -> QCoro::Task<> {
        const std::optional<QDate> picked = co_await showDatePicker(self, request);
        // The screen or the field may have been destroyed while the dialog was open; the QPointers
        // are then null and the pick is dropped. An empty `picked` means no date was chosen, and
        // the field keeps its text.
        if (self && field && picked)
            field->setText(formatBirthDate(*picked));
    };
    // The continuation is empty because the coroutine writes the result into the field itself.
    QCoro::connect(pick(QPointer<KycOnboardingScreen>(this), QPointer<QLineEdit>(m_dob), request), this, [] {});
}

// Brings the gender chips in line with m_state.gender; the text fields are not touched. With a
// gender that matches neither caption, both chips are shown unselected.
void KycOnboardingScreen::refreshPersonalStep()
{
    for (QPushButton *chip : m_genderChips) {
        const bool selected = m_state.gender == chip->text();
        // A chip that turns chosen or unchosen shows the change over 200 ms.
        const QVariant before = chip->property("selected");
        // The earlier mark has to be read before this call, because styleChip overwrites the
        // property.
        styleChip(chip, selected);
        // On the first refresh the property is not set yet, so `before` is invalid and the page
        // opens without a fade. Going from Male to Female later, both chips differ from their
        // earlier mark and both fade; a refresh with the same gender fades nothing.
        if (before.isValid() && before.toBool() != selected)
            Kit::animateChange(chip, 200);
    }
}

// Tests the three fields for emptiness and shows each result under its field.
bool KycOnboardingScreen::validatePersonalForm()
{
    bool ok = check(m_fullNameError, m_fullName->text().isEmpty(), QStringLiteral("Please enter your full name"));
    // check() stands to the left of && so that it runs even when an earlier field has failed. With
    // the name empty and the ID filled, this gives true && false = false, and the date is still
    // checked. Written as `ok && check(...)`, it would stop at the first error and leave later
    // labels out of date.
    ok = check(m_nationalIdError, m_nationalId->text().isEmpty(), QStringLiteral("Please enter your ID number")) && ok;
    ok = check(m_dobError, m_dob->text().isEmpty(), QStringLiteral("Please enter your date of birth")) && ok;
    return ok;
}

// Builds page 1. The combos are filled and given their selection from the m_selected... members by
// refreshFarmStep, so the page needs that call before it shows the right choices.
QWidget *KycOnboardingScreen::buildFarmStep()
{
    auto *page = new StackPage;
    page->setObjectName(QStringLiteral("kycStepBody_1"));
    auto *column = Kit::column(page, 12);
    column->addWidget(Kit::heading(QStringLiteral("Farm & Association Details"),
                                   QStringLiteral("Specify your farm area and cooperative details."),
                                   {.titleName = QStringLiteral("kycStepTitle")}, page));

    m_county->setPlaceholderText(QStringLiteral("e.g., Nyeri County"));
    m_countyError = errorLabel("kycCountyFieldError", page);
    // textChanged also fires when the program sets the text, not just when the user types, so
    // filling in the county from code runs onCountyChanged as well.
    connect(m_county, &QLineEdit::textChanged, this, [this](const QString &text) { onCountyChanged(text); });
    column->addWidget(fieldWithError(m_county, m_countyError, QStringLiteral("County / Region"), page));
    column->addWidget(Kit::text(QStringLiteral("Cooperatives load from verified collection hubs. Leave county blank or "
                                               "type at least 2 characters to search by county or cooperative name."),
                                {12, 400, AppTheme::Palette::slate500}, page));

    m_cooperativeProgress = new QProgressBar(page);
    m_cooperativeProgress->setObjectName(QStringLiteral("kycCooperativeProgress"));
    // A range of 0 to 0 makes Qt draw a moving busy bar, as the length of the load is not known.
    m_cooperativeProgress->setRange(0, 0);
    m_cooperativeProgress->setMaximumHeight(4);
    m_cooperativeProgress->setTextVisible(false);
    column->addWidget(m_cooperativeProgress);
    m_cooperativeErrorText = Kit::text(QString(), {12, 400, AppTheme::Palette::red600}, page);
    m_cooperativeErrorText->setObjectName(QStringLiteral("kycCooperativesError"));
    column->addWidget(m_cooperativeErrorText);

    m_cooperativeCombo = new QComboBox(page);
    m_cooperativeCombo->setObjectName(QStringLiteral("kycCooperativeCombo"));
    m_cooperativeCombo->setMinimumHeight(44);
    // activated fires when the user picks an entry and not when code sets the index, so
    // refreshCooperativeField can restore the selection without being taken for a choice.
    connect(m_cooperativeCombo, &QComboBox::activated, this, [this](int index) { chooseCooperative(index); });
    m_cooperativeError = errorLabel("kycCooperativeComboError", page);
    auto *coopBlock = new QWidget(page);
    auto *coopColumn = Kit::column(coopBlock, {0, 0, 0, 0});
    coopColumn->addWidget(
        Kit::text(QStringLiteral("Cooperative / collection society"), {13, 600, AppTheme::Palette::slate900}, coopBlock));
    // The combo has to be a direct child of this block: refreshCooperativeField finds the block
    // through the combo's parentWidget() and hides caption, combo and error together while a load
    // runs.
    m_cooperativeCombo->setParent(coopBlock);
    coopColumn->addWidget(m_cooperativeCombo);
    m_cooperativeError->setParent(coopBlock);
    coopColumn->addWidget(m_cooperativeError);
    coopBlock->setObjectName(QStringLiteral("kycCooperativeBlock"));
    column->addWidget(coopBlock);
    m_noCooperativesNote = Kit::text(
        QStringLiteral("No verified cooperatives matched this search. Try clearing the county field to see all registered "
                       "collection hubs, or ask your cooperative to complete aggregator registration."),
        {12, 400, AppTheme::Palette::amber700}, page);
    m_noCooperativesNote->setObjectName(QStringLiteral("kycNoCooperativesNote"));
    column->addWidget(m_noCooperativesNote);

    m_coopMemberNo->setPlaceholderText(QStringLiteral("e.g., MEM-9876"));
    m_coopMemberNoError = errorLabel("kycCoopMemberNoFieldError", page);
    column->addWidget(fieldWithError(m_coopMemberNo, m_coopMemberNoError, QStringLiteral("Cooperative Member Number"), page));

    // Makes one captioned combo with its error label, adds it to the page and returns the combo.
    // `error` is a reference to a member pointer, so the label created here is the one
    // validateFarmForm uses later.
    auto combo = [page, column](const char *name, const QString &label, QLabel *&error, const char *errorName) {
        auto *block = new QWidget(page);
        auto *blockColumn = Kit::column(block, {0, 0, 0, 0});
        blockColumn->addWidget(Kit::text(label, {13, 600, AppTheme::Palette::slate900}, block));
        auto *box = new QComboBox(block);
        box->setObjectName(QLatin1String(name));
        box->setMinimumHeight(44);
        blockColumn->addWidget(box);
        error = errorLabel(errorName, block);
        blockColumn->addWidget(error);
        column->addWidget(block);
        return box;
    };
    m_soilCombo = combo("kycSoilTypeCombo", QStringLiteral("Soil Type"), m_soilError, "kycSoilTypeComboError");
    // Qt selects the first entry when items go into an empty combo. That is display alone:
    // m_selectedSoilType does not change, and refreshFarmStep sets the index back to what the
    // member holds.
    m_soilCombo->addItems(soilTypes());
    connect(m_soilCombo, &QComboBox::activated, this, [this](int index) { m_selectedSoilType = m_soilCombo->itemText(index); });
    m_waterSourceCombo = combo("kycWaterSourceCombo", QStringLiteral("Water Source"), m_waterSourceError, "kycWaterSourceComboError");
    m_waterSourceCombo->addItems(waterSources());
    connect(m_waterSourceCombo, &QComboBox::activated, this,
            [this](int index) { chooseWaterSource(m_waterSourceCombo->itemText(index)); });
    // Left without entries here, because they depend on the water source; refreshFarmStep fills
    // them in.
    m_waterQualityCombo = combo("kycWaterQualityCombo", QStringLiteral("Water Quality"), m_waterQualityError, "kycWaterQualityComboError");
    connect(m_waterQualityCombo, &QComboBox::activated, this,
            [this](int index) { m_selectedWaterQuality = m_waterQualityCombo->itemText(index); });
    column->addStretch(1);
    return page;
}

// Turns the picked entry into the organization id, the facility id and the cooperative's name. The
// entry carries just the id, so the full row is looked up again in m_cooperatives; should two rows
// share an id, the first is used.
void KycOnboardingScreen::chooseCooperative(int index)
{
    const QString value = m_cooperativeCombo->itemData(index).toString();
    QVariantMap row;
    for (const QVariantMap &candidate : m_cooperatives) {
        if (candidate.value(QStringLiteral("organization_id")).toString() == value) {
            row = candidate;
            break;
        }
    }
    m_selectedOrganizationId = value;
    const QVariant facility = row.value(QStringLiteral("facility_id"));
    // A row without the key gives an invalid QVariant and a stored null gives a null one; both
    // become nullopt instead of an empty string that would look like an id.
    m_selectedPrimaryFacilityId = facility.isValid() && !facility.isNull() ? std::optional<QString>(facility.toString()) : std::nullopt;
    QString name = row.value(QStringLiteral("facility_name")).toString();
    // The facility's own name comes first; the organization's legal name stands in when it is
    // missing or empty.
    if (name.isEmpty())
        name = row.value(QStringLiteral("legal_name")).toString();
    m_coopName->setText(name);
    refreshCooperativeField();
}

// Keeps the chosen water quality if the new source still offers it, otherwise takes the first
// option. waterQualityOptions must therefore return at least one entry for each source in the
// combo, since first() needs a list that is not empty.
void KycOnboardingScreen::chooseWaterSource(const QString &source)
{
    m_selectedWaterSource = source;
    const QStringList options = waterQualityOptions(source);
    if (!options.contains(m_selectedWaterQuality))
        m_selectedWaterQuality = options.first();
    // Comes last, because it redraws the combos from the two members set above.
    refreshFarmStep();
}

// Shows one of the states of the cooperative list. While loading, just the progress bar is
// visible. After a failed load with no rows, the error and a disabled combo are shown; after an
// empty result without an error, the note and a disabled combo.
void KycOnboardingScreen::refreshCooperativeField()
{
    // Lets the method be called before buildFarmStep has made the widgets; it then does nothing.
    if (!m_cooperativeCombo)
        return;
    m_cooperativeProgress->setVisible(m_isLoadingCooperatives);
    m_cooperativeErrorText->setVisible(!m_isLoadingCooperatives && m_cooperativesError.has_value());
    m_cooperativeErrorText->setText(m_cooperativesError.value_or(QString()));
    QWidget *block = m_cooperativeCombo->parentWidget();
    block->setVisible(!m_isLoadingCooperatives);
    m_noCooperativesNote->setVisible(!m_isLoadingCooperatives && m_cooperatives.isEmpty() && !m_cooperativesError);

    // Clearing and refilling moves the current index several times; the blocker keeps these steps
    // from reaching listeners as changes. It holds to the end of the method, so it covers the
    // final setCurrentIndex too.
    const QSignalBlocker block2(m_cooperativeCombo);
    m_cooperativeCombo->clear();
    for (const QVariantMap &row : m_cooperatives)
        m_cooperativeCombo->addItem(cooperativeLabel(row), row.value(QStringLiteral("organization_id")).toString());
    m_cooperativeCombo->setPlaceholderText(m_cooperatives.isEmpty() ? QStringLiteral("No cooperatives found")
                                                                    : QStringLiteral("Select your cooperative"));
    m_cooperativeCombo->setEnabled(!m_cooperatives.isEmpty());
    // Needed even with nothing chosen: adding the first item made Qt select it, and the
    // placeholder is visible only at index -1. findData also gives -1 for an id that is not in the
    // list; the stored id is left as it is.
    m_cooperativeCombo->setCurrentIndex(m_selectedOrganizationId ? m_cooperativeCombo->findData(*m_selectedOrganizationId) : -1);
}

// Redraws the combos from the members, which hold the real choices. A value that findText does not
// find gives index -1, so the combo shows no selection.
void KycOnboardingScreen::refreshFarmStep()
{
    refreshCooperativeField();
    {
        const QSignalBlocker b(m_soilCombo);
        m_soilCombo->setCurrentIndex(m_soilCombo->findText(m_selectedSoilType));
    }
    {
        const QSignalBlocker b(m_waterSourceCombo);
        m_waterSourceCombo->setCurrentIndex(m_waterSourceCombo->findText(m_selectedWaterSource));
    }
    // The quality entries are rebuilt each time because they belong to the selected source. The
    // list must be filled before findText looks for the chosen quality.
    const QSignalBlocker b(m_waterQualityCombo);
    m_waterQualityCombo->clear();
    m_waterQualityCombo->addItems(waterQualityOptions(m_selectedWaterSource));
    m_waterQualityCombo->setCurrentIndex(m_waterQualityCombo->findText(m_selectedWaterQuality));
}

// Checks the m_selected... members and not the combos, so an entry that is merely displayed does
// not count as a choice. As in validatePersonalForm, check() runs for each field even after a
// failure.
bool KycOnboardingScreen::validateFarmForm()
{
    bool ok = check(m_countyError, m_county->text().isEmpty(), QStringLiteral("Please enter your county/region"));
    // No id and an empty id are treated alike: value_or turns the missing one into an empty
    // string.
    ok = check(m_cooperativeError, m_selectedOrganizationId.value_or(QString()).isEmpty(),
               QStringLiteral("Please select your cooperative")) && ok;
    ok = check(m_coopMemberNoError, m_coopMemberNo->text().isEmpty(), QStringLiteral("Please enter cooperative member number")) && ok;
    ok = check(m_soilError, m_selectedSoilType.isEmpty(), QStringLiteral("Please select soil type")) && ok;
    ok = check(m_waterSourceError, m_selectedWaterSource.isEmpty(), QStringLiteral("Please select water source")) && ok;
    ok = check(m_waterQualityError, m_selectedWaterQuality.isEmpty(), QStringLiteral("Please select water quality")) && ok;
    return ok;
}

// Builds page 4: two declarations in a card, then the commodity chips. User input goes straight
// into AppState and is saved at once; refreshEudrStep brings the widgets back in line with it.
QWidget *KycOnboardingScreen::buildEudrStep()
{
    auto *page = new StackPage;
    page->setObjectName(QStringLiteral("kycStepBody_4"));
    auto *column = Kit::column(page, 12);
    column->addWidget(Kit::heading(QStringLiteral("EUDR Compliance Profile"),
                                   QStringLiteral("Read and toggle statements to finalize compliance onboarding."),
                                   {.titleName = QStringLiteral("kycStepTitle")}, page));
    QFrame *card = Kit::card(page, QStringLiteral("kycCard"));
    auto *cardColumn = Kit::column(card, {16, 12, 16, 12});
    // Adds one declaration row to the card and returns its check box. `field` is a pointer to a
    // bool member of AppState, so one handler serves both declarations. Rows appear in the order
    // of the calls, which is why the divider is added between them.
    auto declaration = [this, card, cardColumn](const char *name, const QString &title, const QString &line, bool AppState::*field) {
        auto *row = new QHBoxLayout;
        auto *box = new QCheckBox(card);
        box->setObjectName(QLatin1String(name));
        row->addWidget(box, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(Kit::text(title, {14, 700, AppTheme::Palette::slate900}, card));
        texts->addWidget(Kit::text(line, {12, 400, AppTheme::Palette::slate500}, card));
        row->addLayout(texts, 1);
        cardColumn->addLayout(row);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            // While m_updating is set, a toggle counts as made by the program and is neither
            // stored nor saved.
            if (m_updating)
                return;
            m_state.*field = on;
            m_state.saveKycStepData();
        });
        return box;
    };
    m_deforestationCheck = declaration("kycDeforestationCheck", QStringLiteral("Deforestation-free since Dec 31, 2020"),
                                       QStringLiteral("I declare that no forest land was converted to agriculture after December 31, 2020."),
                                       &AppState::isDeforestationFree);
    auto *divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate100;")));
    cardColumn->addWidget(divider);
    m_legalityCheck = declaration("kycLegalityCheck", QStringLiteral("Legality Compliant"),
                                  QStringLiteral("I affirm that operations comply with land use rights and local environmental regulations."),
                                  &AppState::isLegalityCompliant);
    column->addWidget(card);

    column->addWidget(Kit::text(QStringLiteral("Primary Crop / Commodity"), {15, 700, AppTheme::Palette::slate900}, page));
    auto *chips = new QGridLayout;
    int index = 0;
    for (const QString &commodity : primaryCommodities()) {
        auto *chip = new QPushButton(commodity, page);
        // The name drops the spaces, so a caption of two words gives one joined word. remove()
        // changes the string in place, hence the copy.
        chip->setObjectName(QStringLiteral("kycCommodityChip_") + QString(commodity).remove(QLatin1Char(' ')));
        connect(chip, &QPushButton::clicked, this, [this, commodity] {
            // A second click on the chosen commodity is ignored, so it causes no further save.
            if (m_state.primaryCommodity == commodity)
                return;
            m_state.primaryCommodity = commodity;
            m_state.saveKycStepData();
        });
        // Four chips to a row: index 5 goes to row 5 / 4 = 1 and column 5 % 4 = 1.
        chips->addWidget(chip, index / 4, index % 4);
        m_commodityChips.append(chip);
        ++index;
    }
    column->addLayout(chips);
    column->addStretch(1);
    return page;
}

// Copies the state into the check boxes and chips. setChecked emits toggled just when the box
// really changes, and the handler then writes back the value read here unless m_updating is set.
// Unlike the gender chips, these change without a fade.
void KycOnboardingScreen::refreshEudrStep()
{
    m_deforestationCheck->setChecked(m_state.isDeforestationFree);
    m_legalityCheck->setChecked(m_state.isLegalityCompliant);
    for (QPushButton *chip : m_commodityChips)
        styleChip(chip, m_state.primaryCommodity == chip->text());
}
