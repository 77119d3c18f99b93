// The four step pages of the cooperative intake wizard and the photo upload.
#include "screens/aggregator/coop_intake_screen.h"

#include "l10n/l10n.h"
#include "platform/files/file_picker.h"
#include "screens/aggregator/intake_step_page.h"
#include "services/app_state.h"
#include "services/coffee_product_form.h"
#include "services/intake/coffee_intake_grading.h"
#include "services/intake/intake_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/app_toast.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

// Builds the thin busy bar that steps 3 and 4 show while their lists load. It carries no progress
// value; refreshStep3() and refreshStep4() only show or hide it.
QProgressBar *coopProgress(QWidget *parent, const QString &objectName)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // An equal minimum and maximum of 0 puts a QProgressBar into its busy state, which animates
    // without a percentage. Any other range would show a bar standing still, because nothing here
    // calls setValue().
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    return bar;
}

// "image/" and what follows the last dot of the file's name (the whole name without a
// dot), letter case kept: "bags.JPG" is "image/JPG".
QString inspectionPhotoContentType(const QString &path)
{
    // Only the last path component is searched, so a dot in a folder name does not count:
    // "/farm.a/photo" gives "photo" and the type "image/photo".
    const QString name = QFileInfo(path).fileName();
    // lastIndexOf() gives -1 without a dot, which is why the next line tests for a negative value.
    // With several dots the last one decides: "lot.4.png" has its last dot at 5, and mid(6) yields
    // "png".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return QStringLiteral("image/") + (dot < 0 ? name : name.mid(dot + 1));
}

} // namespace

// ---- Step 1: batch ----

QWidget *CoopIntakeScreen::buildIntakeStep1(QWidget *parent)
{
    // Each page builder receives its column from IntakeSteps::page() through this out pointer and
    // then appends widgets from top to bottom. The builders create controls and connect them;
    // values, visibility and locks that depend on the form are set afterwards by the matching
    // refresh function.
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("coopIntakeStep1"), &column);
    column->addWidget(IntakeSteps::heading(page, QStringLiteral("Step 1 of 4: Batch Identification"),
                                           QStringLiteral("Scan or enter the sealed farmer batch ID to fetch compliance "
                                                          "details and declared weight.")));
    auto *batchRow = Kit::row(nullptr, 8);
    // Created here and handed to Kit::entryField() so that the field wraps this scanner-aware
    // edit. The separate pointer is kept because the submitted signal belongs to WedgeEntryField.
    m_batchEdit = new WedgeEntryField;
    m_batchField = Kit::entryField(page, QStringLiteral("coopBatchIdInput"), QStringLiteral("Sealed batch ID"), {},
                                   QStringLiteral("qr_code"), m_batchEdit);
    batchRow->addWidget(m_batchField.box, 1);
    m_lookupButton = new Kit::BusyButton(QString(), page);
    m_lookupButton->setObjectName(QStringLiteral("coopLookupBatch"));
    m_lookupButton->setToolTip(QStringLiteral("Look up batch details"));
    m_lookupButton->setIcon(AppIcon::icon(QStringLiteral("search"), 20, Qt::white));
    m_lookupButton->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton#coopLookupBatch { background: %1; border: none;"
                                                 " border-radius: 10px; } QPushButton#coopLookupBatch:disabled {"
                                                 " background: %slate400; }"))
                                      .arg(AppTheme::cssColor(AppTheme::Color::filledButton)));
    // Beside the text box, as tall as it; the field's label and check text span both.
    m_lookupButton->setFixedWidth(48);
    // The Preferred vertical policy lets the row set the button's height, while the fixed width of
    // 48 keeps it from taking space from the text box, which has the stretch factor.
    m_lookupButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The cast relies on Kit::entryField() giving its box a vertical layout. If that layout type
    // changes, this regrouping has to change with it, as a static_cast does no check at run time.
    auto *fieldColumn = static_cast<QVBoxLayout *>(m_batchField.box->layout());
    // The position must be read before the edit is removed, since indexOf() would give -1
    // afterwards. If the edit stands at 1, removing it moves the later items up by one, and
    // inserting the new row at 1 puts it back between the same neighbours.
    const int editAt = fieldColumn->indexOf(m_batchEdit);
    // removeWidget() only takes the edit out of the layout; the widget lives on and is placed
    // again in the row below.
    fieldColumn->removeWidget(m_batchEdit);
    auto *editRow = Kit::row(nullptr, 8);
    editRow->addWidget(m_batchEdit, 1);
    editRow->addWidget(m_lookupButton);
    fieldColumn->insertLayout(editAt, editRow);
    column->addLayout(batchRow);
    // The crop type belongs to the batch that was looked up, so typing another ID drops it. That
    // makes refreshStep1() show the look-up prompt again and refreshStep3() hide the bag section
    // until a commodity is loaded. textEdited fires for user edits only, so writing the ID from
    // refresh() does not clear the commodity.
    connect(m_batchEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.batchId = text;
        if (m_form.commodity && !m_form.commodity->isEmpty())
            m_form.commodity.reset();
        refresh();
    });
    // A submit from the edit can arrive while the batch is locked or while a look-up is already
    // running, so both are ruled out here. The button needs no such test, because refreshStep1()
    // hides it in the first case and disables it in the second.
    connect(m_batchEdit, &WedgeEntryField::submitted, this, [this] {
        if (!m_batchEdit->isReadOnly() && !m_lookingUp)
            loadBatchDetails();
    });
    connect(m_lookupButton, &QPushButton::clicked, this, [this] { loadBatchDetails(); });

    auto *commodityBox = new QWidget(page);
    auto *commodityColumn = Kit::column(commodityBox, {0, 0, 0, 0}, 6);
    commodityColumn->addWidget(Kit::text(QStringLiteral("Commodity / crop type"), {13, 600}, commodityBox));
    m_commodityValue = Kit::text(QString(), {14, 500}, commodityBox);
    m_commodityValue->setObjectName(QStringLiteral("coopCommodityValue"));
    // The start margin of 40 is made up of the icon's offset of 12, its width of 18 and a gap of
    // 10 before the text.
    m_commodityValue->setMinimumHeight(40);
    // Room at the start for the crop's icon, which stands over the value's box.
    m_commodityValue->setContentsMargins(40, 0, 12, 0);
    commodityColumn->addWidget(m_commodityValue);
    // The icon is a child of the value label and sits in no layout, so its size and place are set
    // by hand. At the minimum height of 40, a top offset of 11 and a height of 18 leave 11 below,
    // which centres it. Changing one of these numbers means changing the others.
    QLabel *grass =
        AppIcon::label(QStringLiteral("grass"), 18, QColor::fromRgba(AppTheme::Palette::slate500), m_commodityValue);
    grass->setObjectName(QStringLiteral("coopCommodityIcon"));
    grass->setFixedSize(18, 18);
    grass->move(12, 11);
    column->addWidget(commodityBox);

    m_declaredField = Kit::entryField(page, QStringLiteral("coopDeclaredWeightInput"),
                                      QStringLiteral("Farmer-declared weight (kg)"), {}, QStringLiteral("assignment"));
    // The hint only suggests a numeric layout to on-screen keyboards and rejects nothing. The form
    // therefore stores the raw text, which may be empty or not a number.
    m_declaredField.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(m_declaredField.edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.declaredWeight = text;
        refresh();
    });
    column->addWidget(m_declaredField.box);

    // Kit::tintedNote() returns the frame and hands its label back through the last argument. Both
    // are kept, since refreshStep1() recolours frame and label together. The red given here is
    // only the starting look.
    m_readinessBox = Kit::tintedNote(page, QStringLiteral("coopReadinessBox"), AppTheme::Palette::red600,
                                     AppTheme::Palette::red100, &m_readinessText);
    column->addWidget(m_readinessBox);
    column->addStretch(1);
    return page;
}

// Copies the form's batch data into the step 1 controls and decides what may still be edited. It
// reads m_lookingUp and m_checkingReadiness, so code that changes either flag has to call
// refresh() for the change to show.
void CoopIntakeScreen::refreshStep1()
{
    const bool hasCommodity = m_form.commodity && !m_form.commodity->trimmed().isEmpty();
    // The batch is fixed only when the screen was opened with an argument and the commodity is
    // known. An argument that holds just a batch_id leaves the field open and the button visible,
    // so the operator can still start the look-up.
    const bool locked = m_argument.has_value() && hasCommodity;
    IntakeSteps::setText(m_batchEdit, m_form.batchId);
    m_batchEdit->setReadOnly(locked);
    m_lookupButton->setVisible(!locked);
    m_lookupButton->setBusy(m_lookingUp);
    m_lookupButton->setEnabled(!m_lookingUp);
    if (hasCommodity) {
        m_commodityValue->setText(*m_form.commodity);
        m_commodityValue->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; background: %slate50; border-radius: 8px;")));
    } else {
        m_commodityValue->setText(QStringLiteral("Look up or scan the sealed batch to load the crop type."));
        m_commodityValue->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; background: %slate50; border-radius: 8px;")));
    }
    IntakeSteps::setText(m_declaredField.edit, m_form.declaredWeight);
    // This lock depends on the argument alone, not on the commodity, so it can differ from the
    // lock on the batch field.
    m_declaredField.edit->setReadOnly(m_argument.has_value());
    const bool issues = !m_form.readinessIssues.isEmpty();
    m_readinessBox->setVisible(m_checkingReadiness || issues);
    // A running check wins over issues already in the form: the note turns grey and says it is
    // checking, and the red list comes back only once the flag is off and issues remain.
    if (m_checkingReadiness) {
        m_readinessText->setText(QStringLiteral("Checking facility readiness..."));
        Kit::setTintedNoteColours(m_readinessBox, m_readinessText, AppTheme::Palette::slate500,
                                  AppTheme::Palette::slate100);
    } else if (issues) {
        QString text = QStringLiteral("<b>Complete facility setup before receiving</b>");
        // The note is built as rich text with bold and line-break tags, so each issue is escaped.
        // Without that, a character such as an ampersand or an angle bracket in an issue would be
        // read as markup.
        for (const QString &issue : m_form.readinessIssues)
            text += QStringLiteral("<br>- ") + issue.toHtmlEscaped();
        m_readinessText->setText(text);
        Kit::setTintedNoteColours(m_readinessBox, m_readinessText, AppTheme::Palette::red600,
                                  AppTheme::Palette::red100);
    }
}

// ---- Step 2: quality ----

QWidget *CoopIntakeScreen::buildIntakeStep2(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("coopIntakeStep2"), &column);
    // This page's subtitle depends on the batch, so it starts empty and its label is returned
    // through the last argument for refreshStep2() to fill.
    column->addWidget(IntakeSteps::heading(page, QStringLiteral("Step 2 of 4: Quality Inspection"), QString(), nullptr,
                                           &m_qualitySubtitle));

    m_existingCard = Kit::styledFrame(page, QStringLiteral("coopExistingInspection"), AppTheme::sheet(QStringLiteral("QFrame#coopExistingInspection { background: %green50; border: 1px solid %green200; border-radius: 12px; }")));
    auto *existing = Kit::column(m_existingCard, {14, 12, 14, 12});
    existing->addWidget(Kit::text(QStringLiteral("Accepted quality check found"),
                                  {14, 700, QColor::fromRgba(AppTheme::Palette::green700)}, m_existingCard));
    m_existingSummary = Kit::text(QString(), {13, 500}, m_existingCard);
    m_existingSummary->setObjectName(QStringLiteral("coopExistingSummary"));
    existing->addWidget(m_existingSummary);
    m_existingTimestamp =
        Kit::text(QString(), {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, m_existingCard);
    m_existingTimestamp->setObjectName(QStringLiteral("coopExistingTimestamp"));
    existing->addWidget(m_existingTimestamp);
    m_reuseCheck =
        Kit::checkRow(m_existingCard, QStringLiteral("coopReuseInspection"), QStringLiteral("Reuse this quality check"),
                      QStringLiteral("Turn off only when the batch needs re-inspection."));
    // Kit::checkRow() returns the check box itself, while its parent is the row that also holds
    // the caption. The row is what goes into the layout; the same holds for the other check rows
    // in these pages.
    existing->addWidget(m_reuseCheck->parentWidget());
    // Reusing an accepted check also sets the decision to accept, and refreshStep4() keeps the
    // decision box disabled while reuse is on, so the two cannot drift apart through the controls.
    // Turning reuse off leaves the decision at accept until the operator picks another. clicked
    // does not fire for setChecked(), so refreshing does not run this.
    connect(m_reuseCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_form.reuseExistingInspection = on;
        if (on)
            m_form.decision = AggregatorDecision::accept;
        refresh();
    });
    column->addWidget(m_existingCard);

    m_coffeeFormLine = Kit::text(QString(), {14, 700}, page);
    m_coffeeFormLine->setObjectName(QStringLiteral("coopCoffeeFormLine"));
    column->addWidget(m_coffeeFormLine);

    // Makes one percentage field bound to a string member of the form. The member pointer is
    // copied into the inner handler, because the handler outlives this builder. Passing
    // &CoopIntakeForm::ripe, for example, makes each keystroke write m_form.ripe and then refresh
    // the pages.
    const auto percentField = [this](QWidget *box, const char *name, const QString &text, const QString &icon,
                                     QString CoopIntakeForm::*target) {
        Kit::EntryField field = Kit::entryField(box, QLatin1String(name), text, {}, icon);
        field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(field.edit, &QLineEdit::textEdited, this, [this, target](const QString &typed) {
            m_form.*target = typed;
            refresh();
        });
        return field;
    };

    m_cherryBox = new QWidget(page);
    auto *cherry = Kit::column(m_cherryBox, {0, 0, 0, 0});
    m_ripeField = percentField(m_cherryBox, "coopRipeInput", QStringLiteral("Ripe cherries %"), {}, &CoopIntakeForm::ripe);
    m_underRipeField = percentField(m_cherryBox, "coopUnderRipeInput", QStringLiteral("Under-ripe cherries %"), {},
                                    &CoopIntakeForm::underRipe);
    m_overRipeField = percentField(m_cherryBox, "coopOverRipeInput", QStringLiteral("Over-ripe cherries %"), {},
                                   &CoopIntakeForm::overRipe);
    cherry->addWidget(m_ripeField.box);
    cherry->addWidget(m_underRipeField.box);
    cherry->addWidget(m_overRipeField.box);
    column->addWidget(m_cherryBox);

    m_readingsBox = new QWidget(page);
    auto *readings = Kit::column(m_readingsBox, {0, 0, 0, 0});
    m_moistureField = percentField(m_readingsBox, "coopMoistureInput", QStringLiteral("Reception-measured moisture %"),
                                   QStringLiteral("water_drop"), &CoopIntakeForm::moisture);
    m_foreignField = percentField(m_readingsBox, "coopForeignMatterInput",
                                  QStringLiteral("Reception-measured foreign matter %"), QStringLiteral("category"),
                                  &CoopIntakeForm::foreignMatter);
    readings->addWidget(m_moistureField.box);
    readings->addWidget(m_foreignField.box);
    m_mouldCheck = Kit::checkRow(m_readingsBox, QStringLiteral("coopMouldFlag"),
                                 QStringLiteral("Mould or off-odour detected"), QString());
    readings->addWidget(m_mouldCheck->parentWidget());
    // Stores the flag without a refresh; the check box already shows the new state.
    connect(m_mouldCheck, &QCheckBox::clicked, this, [this](bool on) { m_form.mouldOrOffOdour = on; });
    column->addWidget(m_readingsBox);

    m_observationBox = new QWidget(page);
    auto *observation = Kit::column(m_observationBox, {0, 0, 0, 0});
    m_processChoice = Kit::entryChoice(m_observationBox, QStringLiteral("coopProcessCondition"),
                                       QStringLiteral("Freshness / process condition"), {}, QStringLiteral("settings"));
    m_fermentationChoice = Kit::entryChoice(m_observationBox, QStringLiteral("coopFermentationState"),
                                            QStringLiteral("Fermentation state"), {}, QStringLiteral("science"));
    // These two lists are filled once, here, because their codes do not depend on the batch. The
    // grade list does, so refreshStep2() fills it again each time.
    Kit::setComboItems(m_processChoice.combo,
                       IntakeSteps::optionItems(coffeePolicyOptionCodes(QStringLiteral("process_condition"))),
                       m_form.processCondition);
    Kit::setComboItems(m_fermentationChoice.combo,
                       IntakeSteps::optionItems(coffeePolicyOptionCodes(QStringLiteral("fermentation_state"))),
                       m_form.fermentationState);
    // An empty choice is stored as "fresh", so this handler never puts an empty code into the
    // form. activated fires only for the user's choice, not when refreshStep2() sets the index.
    connect(m_processChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_processChoice.combo);
        m_form.processCondition = code.isEmpty() ? QStringLiteral("fresh") : code;
    });
    // Works like the process condition above, with "optimal" as the fallback code.
    connect(m_fermentationChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_fermentationChoice.combo);
        m_form.fermentationState = code.isEmpty() ? QStringLiteral("optimal") : code;
    });
    observation->addWidget(m_processChoice.box);
    observation->addWidget(m_fermentationChoice.box);
    column->addWidget(m_observationBox);

    m_gradeChoice = Kit::entryChoice(
        page, QStringLiteral("coopAssessmentGrade"), L10n::tr(QStringLiteral("reception_intake_grade")),
        QStringLiteral("Used for incoming-quality traceability and lot matching."), QStringLiteral("label"));
    // No grade is kept as an empty optional rather than an empty string. refreshStep2() turns it
    // back into an empty string when it selects the item, so the two forms must stay matched.
    connect(m_gradeChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_gradeChoice.combo);
        if (code.isEmpty())
            m_form.assessmentGrade.reset();
        else
            m_form.assessmentGrade = code;
    });
    column->addWidget(m_gradeChoice.box);

    m_photoButton = Kit::formButton(QStringLiteral("Upload inspection photo"), page, QStringLiteral("coopUploadPhoto"),
                                    AppTheme::Role::secondaryButton);
    m_photoButton->setIcon(AppIcon::icon(QStringLiteral("camera"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    // The returned task is dropped on purpose: a QCoro task starts at once and carries on without
    // its task object. The coroutine therefore has to report its own errors and check that the
    // screen still exists.
    connect(m_photoButton, &QPushButton::clicked, this, [this] { uploadInspectionEvidence(); });
    column->addWidget(m_photoButton, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

// Shows the inputs that fit the batch's kind and locks them while an existing inspection is
// reused. Reuse makes the number fields read-only, which keeps their text selectable, and disables
// the check box and combo boxes.
void CoopIntakeScreen::refreshStep2()
{
    m_qualitySubtitle->setText(m_form.qualityStepSubtitle());
    const bool reuse = m_form.reuseExistingInspection;
    m_existingCard->setVisible(m_form.existingInspection.has_value());
    // The summary and timestamp dereference the optional, so they are written only when an
    // inspection exists. The card is hidden otherwise, and old text in it does no harm.
    if (m_form.existingInspection) {
        m_existingSummary->setText(CoopIntakeForm::existingInspectionSummary(
            *m_form.existingInspection, m_form.isFreshCherryInspection(), L10n::current()));
        m_existingTimestamp->setText(CoopIntakeForm::inspectionTimestampLabel(*m_form.existingInspection));
    }
    m_reuseCheck->setChecked(reuse);
    m_reuseCheck->setEnabled(!m_submitting);

    m_coffeeFormLine->setVisible(m_form.isCoffee());
    // A missing product form is passed on as an invalid QVariant, which leaves the wording for
    // that case to the label function.
    if (m_form.isCoffee())
        m_coffeeFormLine->setText(QStringLiteral("Coffee form: ")
                                  + localizedCoffeeProductFormLabel(L10n::current(), m_form.productForm
                                                                                         ? QVariant(*m_form.productForm)
                                                                                         : QVariant()));
    // The three visibility lines below leave exactly one group on screen. Fresh cherry shows the
    // ripeness fields; otherwise a non-coffee batch, or coffee judged by moisture, shows the
    // readings; the remaining coffee forms show the observation choices.
    const bool cherry = m_form.isFreshCherryInspection();
    const bool readings = !m_form.isCoffee() || m_form.coffeeUsesMoisture();
    m_cherryBox->setVisible(cherry);
    m_readingsBox->setVisible(!cherry && readings);
    m_observationBox->setVisible(!cherry && !readings);
    // This row sits inside the readings box, so it appears only when the batch is coffee and that
    // box is shown as well.
    m_mouldCheck->parentWidget()->setVisible(m_form.isCoffee());
    for (const Kit::EntryField *field :
         {&m_ripeField, &m_underRipeField, &m_overRipeField, &m_moistureField, &m_foreignField})
        field->edit->setReadOnly(reuse);
    IntakeSteps::setText(m_ripeField.edit, m_form.ripe);
    IntakeSteps::setText(m_underRipeField.edit, m_form.underRipe);
    IntakeSteps::setText(m_overRipeField.edit, m_form.overRipe);
    IntakeSteps::setText(m_moistureField.edit, m_form.moisture);
    IntakeSteps::setText(m_foreignField.edit, m_form.foreignMatter);
    m_mouldCheck->setChecked(m_form.mouldOrOffOdour);
    m_mouldCheck->setEnabled(!reuse);
    // findData() gives -1 for a code that is not in the list, and index -1 leaves the box without
    // a selection. The form keeps its code in that case.
    m_processChoice.combo->setCurrentIndex(m_processChoice.combo->findData(m_form.processCondition));
    m_fermentationChoice.combo->setCurrentIndex(m_fermentationChoice.combo->findData(m_form.fermentationState));
    m_processChoice.combo->setEnabled(!reuse);
    m_fermentationChoice.combo->setEnabled(!reuse);

    // Without policy grades there is nothing to choose, so the box is disabled and its help text
    // says where to set them up. The normal help text is put back here too, since the state can
    // change between refreshes.
    const bool noGrades = m_form.noPolicyGrades();
    Kit::setComboItems(m_gradeChoice.combo, m_form.assessmentGradeItems(L10n::current()),
                       m_form.assessmentGrade.value_or(QString()));
    m_gradeChoice.combo->setEnabled(!m_submitting && !reuse && !noGrades);
    m_gradeChoice.help->setText(noGrades ? QStringLiteral("Activate a Coffee form policy in Facility setup.")
                                         : QStringLiteral("Used for incoming-quality traceability and lot matching."));

    const qsizetype photos = m_form.evidencePaths.size();
    m_photoButton->setText(photos == 0 ? QStringLiteral("Upload inspection photo")
                                       : QString::number(photos) + QStringLiteral(" inspection photo(s) uploaded"));
    m_photoButton->setEnabled(!m_submitting);
}

// Lets the operator pick photos and uploads them one after another for the current batch, adding
// each stored path to the form. It can be run again to add more, as paths are appended and not
// replaced.
QCoro::Task<> CoopIntakeScreen::uploadInspectionEvidence()
{
    // A trimmed copy is taken before the first wait, so all uploads of this run use the same ID
    // even if the field is edited meanwhile.
    const QString batchId = m_form.batchId.trimmed();
    if (batchId.isEmpty()) {
        notice(QStringLiteral("Enter or scan the batch ID before uploading evidence."));
        co_return;
    }
    // The screen can be destroyed while the picker or an upload is pending. The pointer then
    // becomes null, so it is tested after each wait before a member is touched. A new co_await in
    // here needs the same test.
    QPointer<CoopIntakeScreen> self(this);
    const QStringList picked =
        co_await FilePicker::current().pickImages(QStringLiteral("Inspection photos"), PickedImages::kMaxDimension);
    if (!self || picked.isEmpty())
        co_return;
    std::exception_ptr failure;
    for (const QString &path : picked) {
        const QString type = inspectionPhotoContentType(path);
        QString stored;
        // failureOf() turns a thrown error into a returned pointer, null on success, and puts the
        // upload's result into `stored`. This lets the loop stop and the error be shown after the
        // refresh.
        failure = co_await Awaited::failureOf(
            m_state.uploadTraceEvidence(path, type, batchId, QStringLiteral("inspection")), stored);
        if (!self)
            co_return;
        // The first failure ends the run but keeps what was stored before it. With three photos
        // and an error on the second, the first path stays in the form and the third is not tried.
        if (failure)
            break;
        m_form.evidencePaths.append(stored);
    }
    // Runs before the error is shown, so the button already counts the photos that did get
    // through.
    refresh();
    if (failure) {
        showReceptionError(QStringLiteral("CooperativeIntake evidence upload"), failure);
        co_return;
    }
    // The number is the form's total, not this run's: two photos from before and three now are
    // reported as 5.
    noticeGreen(QString::number(m_form.evidencePaths.size()) + QStringLiteral(" inspection evidence file(s) uploaded."));
}

// ---- Step 3: weights and bags ----

QWidget *CoopIntakeScreen::buildIntakeStep3(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("coopIntakeStep3"), &column);
    column->addWidget(IntakeSteps::heading(page, QStringLiteral("Step 3 of 4: Scale Weights & Bag Count"),
                                           QStringLiteral("Record calibrated scale details and standard packaging "
                                                          "configuration.")));
    m_grossField = Kit::entryField(page, QStringLiteral("coopGrossInput"), QStringLiteral("Gross scale weight (kg)"),
                                   {}, QStringLiteral("scale"));
    m_tareField = Kit::entryField(page, QStringLiteral("coopTareInput"), QStringLiteral("Tare weight (kg)"), {},
                                  QStringLiteral("remove"));
    for (Kit::EntryField *field : {&m_grossField, &m_tareField})
        field->edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(m_grossField.edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.grossWeight = text;
        refresh();
    });
    connect(m_tareField.edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.tareWeight = text;
        refresh();
    });
    column->addWidget(m_grossField.box);
    column->addWidget(m_tareField.box);
    // Only the label is kept as a member, since refreshStep3() changes the text while the frame
    // stays visible with fixed colours.
    QFrame *summary = Kit::tintedNote(page, QStringLiteral("coopWeightSummary"), AppTheme::Palette::slate900,
                                      AppTheme::Palette::slate100, &m_weightSummary);
    column->addWidget(summary);

    m_declarationBox = Kit::styledFrame(page, QStringLiteral("coopFarmerDeclaration"), AppTheme::sheet(QStringLiteral("QFrame#coopFarmerDeclaration { background: %slate50; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *declaration = Kit::column(m_declarationBox, {14, 12, 14, 12});
    declaration->addWidget(Kit::text(QStringLiteral("Farmer sealed bag declaration"), {14, 700}, m_declarationBox));
    m_declarationLine = Kit::text(QString(), {13, 400}, m_declarationBox);
    m_declarationLine->setObjectName(QStringLiteral("coopDeclarationLine"));
    m_comparisonLine = Kit::text(QString(), {13, 600, QColor::fromRgba(AppTheme::Palette::green700)}, m_declarationBox);
    m_comparisonLine->setObjectName(QStringLiteral("coopBagComparison"));
    m_scaleLine = Kit::text(QString(), {13, 600, QColor::fromRgba(AppTheme::Palette::green700)}, m_declarationBox);
    m_scaleLine->setObjectName(QStringLiteral("coopScaleCalculation"));
    declaration->addWidget(m_declarationLine);
    declaration->addWidget(m_comparisonLine);
    declaration->addWidget(m_scaleLine);
    column->addWidget(m_declarationBox);

    m_bagHint = Kit::text(QStringLiteral("Look up the sealed batch before selecting a bag type."),
                          {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, page);
    m_bagHint->setObjectName(QStringLiteral("coopBagTypeHint"));
    column->addWidget(m_bagHint);
    m_bagProgress = coopProgress(page, QStringLiteral("coopBagTypeProgress"));
    column->addWidget(m_bagProgress);
    m_bagEmpty = Kit::text(QStringLiteral("No active bag types are configured for this facility."),
                           {13, 600, QColor::fromRgba(AppTheme::Palette::red600)}, page);
    m_bagEmpty->setObjectName(QStringLiteral("coopBagTypeEmpty"));
    column->addWidget(m_bagEmpty);

    m_bagSection = new QWidget(page);
    auto *bags = Kit::column(m_bagSection, {0, 0, 0, 0}, 12);
    m_bagTypeChoice = Kit::entryChoice(m_bagSection, QStringLiteral("coopBagType"), QStringLiteral("Bag type"), {},
                                       QStringLiteral("inventory_box"));
    // The form holds a copy of the whole bag type, not just its id. The selection is cleared
    // first, so an id that matches no loaded type leaves none selected instead of the previous
    // one.
    connect(m_bagTypeChoice.combo, &QComboBox::activated, this, [this] {
        const QString id = Kit::comboValue(m_bagTypeChoice.combo);
        m_form.selectedBagType.reset();
        for (const BagTypeOption &type : std::as_const(m_bagTypes)) {
            if (type.id == id)
                m_form.selectedBagType = type;
        }
        refresh();
    });
    bags->addWidget(m_bagTypeChoice.box);
    QFrame *calculation = Kit::tintedNote(m_bagSection, QStringLiteral("coopBagCalculation"),
                                          AppTheme::Palette::slate900, AppTheme::Palette::blue100, &m_bagCalculation);
    bags->addWidget(calculation);
    m_differsCheck =
        Kit::checkRow(m_bagSection, QStringLiteral("coopBagCountDiffers"), QStringLiteral("Physical bag count differs"),
                      QStringLiteral("Record the counted bags and explain the difference."));
    // Clearing the tick hides the count field through refreshStep3() but leaves the typed count in
    // the form, so it is there again if the box is ticked once more.
    connect(m_differsCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_form.bagCountDiffers = on;
        refresh();
    });
    bags->addWidget(m_differsCheck->parentWidget());
    m_countedField = Kit::entryField(m_bagSection, QStringLiteral("coopCountedBagsInput"),
                                     QStringLiteral("Actual physical bag count"), {}, QStringLiteral("inventory_box"));
    connect(m_countedField.edit, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.countedBags = text; });
    bags->addWidget(m_countedField.box);
    m_reasonField = Kit::entryLines(m_bagSection, QStringLiteral("coopReasonInput"),
                                    QStringLiteral("Variance or decision reason"), 2, QStringLiteral("edit_note"));
    // Unlike textEdited, textChanged also fires when refresh() writes the text. The handler only
    // stores the text and starts no refresh, so that round trip ends here.
    connect(m_reasonField.edit, &QPlainTextEdit::textChanged, this,
            [this] { m_form.reason = m_reasonField.edit->toPlainText(); });
    bags->addWidget(m_reasonField.box);
    // A chip replaces the whole reason, including text already typed. It writes to the form first,
    // and the refresh then brings the text into the edit.
    m_reasonChips =
        Kit::quickChips(m_bagSection, QStringLiteral("coopReasonChips"), IntakeSteps::bagVarianceReasons(),
                        [this](const QString &chip) {
                            m_form.reason = chip;
                            refresh();
                        });
    bags->addWidget(m_reasonChips);
    column->addWidget(m_bagSection);
    column->addStretch(1);
    return page;
}

// Shows the form's weights, its comparison with the farmer's declaration, and the bag controls.
// The sentences and warning flags come from the form, so the arithmetic is not repeated here.
void CoopIntakeScreen::refreshStep3()
{
    IntakeSteps::setText(m_grossField.edit, m_form.grossWeight);
    IntakeSteps::setText(m_tareField.edit, m_form.tareWeight);
    m_weightSummary->setText(m_form.weightSummaryText());

    m_declarationBox->setVisible(m_form.showsFarmerBagDeclaration());
    m_declarationLine->setText(m_form.farmerBagDeclarationLine());
    // The form returns the sentence together with a flag that selects amber instead of green. An
    // empty sentence means there is nothing to compare, and the line is hidden so it leaves no
    // gap.
    const auto [comparison, comparisonWarns] = m_form.bagTypeComparison();
    m_comparisonLine->setVisible(!comparison.isEmpty());
    m_comparisonLine->setText(comparison);
    // setStyleSheet() replaces the label's whole sheet, so the transparent background has to be
    // given again with each colour.
    m_comparisonLine->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                        .arg(comparisonWarns ? AppTheme::sheet(QStringLiteral("%amber700")) : AppTheme::sheet(QStringLiteral("%green700"))));
    const auto [scale, scaleWarns] = m_form.scaleCalculationLine();
    m_scaleLine->setVisible(!scale.isEmpty());
    m_scaleLine->setText(scale);
    m_scaleLine->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(scaleWarns ? AppTheme::sheet(QStringLiteral("%amber700")) : AppTheme::sheet(QStringLiteral("%green700"))));

    // Exactly one of hint, progress bar, empty message and bag section is visible. No commodity
    // gives the hint; with one, loading gives the bar; after that the list being empty or not
    // decides between the last two. A new state must keep these conditions exclusive.
    const bool hasCommodity = m_form.commodity && !m_form.commodity->trimmed().isEmpty();
    const bool loading = hasCommodity && m_bagTypeState == ListState::loading;
    const bool empty = hasCommodity && !loading && m_bagTypes.isEmpty();
    m_bagHint->setVisible(!hasCommodity);
    m_bagProgress->setVisible(loading);
    m_bagEmpty->setVisible(empty);
    m_bagSection->setVisible(hasCommodity && !loading && !empty);
    // The id is the item's value and the text is for display only. The weight is rounded to whole
    // kilograms there: a type named "Jute" with 59.6 kg reads "Jute (60 kg)", while the selected
    // type keeps 59.6.
    QList<QPair<QString, QString>> items;
    for (const BagTypeOption &type : std::as_const(m_bagTypes))
        items.append({type.id, type.displayName + QStringLiteral(" (") + QString::number(type.standardWeightKg, 'f', 0)
                                   + QStringLiteral(" kg)")});
    // The list is rebuilt on each refresh, so the selected id is passed along to keep the
    // operator's choice. An empty string stands for no selection.
    Kit::setComboItems(m_bagTypeChoice.combo, items, m_form.selectedBagType ? m_form.selectedBagType->id : QString());
    m_bagTypeChoice.combo->setEnabled(!m_submitting);
    m_bagCalculation->setText(m_form.bagCalculationText());
    m_differsCheck->setChecked(m_form.bagCountDiffers);
    m_differsCheck->setEnabled(!m_submitting);
    m_countedField.box->setVisible(m_form.bagCountDiffers);
    IntakeSteps::setText(m_countedField.edit, m_form.countedBags);
    m_reasonField.label->setText(m_form.needsVarianceReason() ? QStringLiteral("Variance reason (required)")
                                                              : QStringLiteral("Variance or decision reason"));
    Kit::setEntryText(m_reasonField, m_form.reason);
    // Only the chips' container is kept as a member, so the buttons are found through it. They are
    // disabled during submission because a click would overwrite the reason.
    for (QPushButton *chip : m_reasonChips->findChildren<QPushButton *>())
        chip->setEnabled(!m_submitting);
}

// ---- Step 4: custody ----

QWidget *CoopIntakeScreen::buildIntakeStep4(QWidget *parent)
{
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("coopIntakeStep4"), &column);
    column->addWidget(IntakeSteps::heading(page, QStringLiteral("Step 4 of 4: Custody & Allocation"),
                                           QStringLiteral("Assign custody placement and explain any material scaling "
                                                          "variance.")));
    m_decisionChoice = Kit::entryChoice(page, QStringLiteral("coopCustodyDecision"), QStringLiteral("Custody decision"),
                                        {}, QStringLiteral("checklist"));
    // Each item pairs the backend code as its value with the text shown to the operator. The
    // handler below and refreshStep4() both find items by that code, so the codes have to be
    // distinct.
    QList<QPair<QString, QString>> decisions;
    for (AggregatorDecision decision : AggregatorDecisions::all())
        decisions.append({AggregatorDecisions::backendCode(decision), AggregatorDecisions::displayText(decision)});
    // "accept" is only the selection the box starts with; refreshStep4() then selects whatever
    // decision the form holds.
    Kit::setComboItems(m_decisionChoice.combo, decisions, QStringLiteral("accept"));
    // Maps the chosen code back to the enum by searching the same list that filled the box. If no
    // code matched, the decision would stay as it was.
    connect(m_decisionChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_decisionChoice.combo);
        for (AggregatorDecision decision : AggregatorDecisions::all()) {
            if (AggregatorDecisions::backendCode(decision) == code)
                m_form.decision = decision;
        }
        refresh();
    });
    column->addWidget(m_decisionChoice.box);
    m_storageProgress = coopProgress(page, QStringLiteral("coopStorageProgress"));
    column->addWidget(m_storageProgress);
    m_storageEmpty = Kit::text(QStringLiteral("No active storage location. A facility manager must add one in "
                                              "Facility setup."),
                               {13, 600, QColor::fromRgba(AppTheme::Palette::red600)}, page);
    m_storageEmpty->setObjectName(QStringLiteral("coopStorageEmpty"));
    column->addWidget(m_storageEmpty);
    m_storageChoice = Kit::entryChoice(page, QStringLiteral("coopStorageLocation"), QStringLiteral("Storage location"),
                                       {}, QStringLiteral("warehouse"));
    // An empty code clears the location, so the form tells "none chosen" apart from a real code.
    // refreshStep4() maps the empty optional back to an empty string.
    connect(m_storageChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_storageChoice.combo);
        if (code.isEmpty())
            m_form.storageLocation.reset();
        else
            m_form.storageLocation = code;
        refresh();
    });
    column->addWidget(m_storageChoice.box);
    column->addStretch(1);
    return page;
}

void CoopIntakeScreen::refreshStep4()
{
    m_decisionChoice.combo->setCurrentIndex(
        m_decisionChoice.combo->findData(AggregatorDecisions::backendCode(m_form.decision)));
    // Reusing an accepted inspection fixes the decision at accept, so the box opens again only
    // when reuse is turned off in step 2.
    m_decisionChoice.combo->setEnabled(!m_submitting && !m_form.reuseExistingInspection);
    // Idle counts as loading, so the message about missing storage does not appear before the
    // first load has started. From then on, exactly one of bar, message and choice is visible.
    const bool loading = m_storageState == ListState::loading || m_storageState == ListState::idle;
    m_storageProgress->setVisible(loading);
    m_storageEmpty->setVisible(!loading && m_storageLocations.isEmpty());
    m_storageChoice.box->setVisible(!loading && !m_storageLocations.isEmpty());
    QList<QPair<QString, QString>> items;
    QStringList unfit;
    // The net weight feeds each location's text and fit, so an edit to gross or tare in step 3 has
    // to reach this page. It does, because those handlers refresh all four steps.
    const double net = m_form.net();
    for (const QVariantMap &row : std::as_const(m_storageLocations)) {
        // Reset to true for each row, so a result from the previous location cannot carry over to
        // this one.
        bool fits = true;
        const QString text = CoopIntakeForm::storageItemText(row, net, &fits);
        const QString code = row.value(QStringLiteral("location_code")).toString();
        items.append({code, text});
        if (!fits)
            unfit.append(code);
    }
    // Locations that do not fit stay in the list and are named separately by code, so the operator
    // can still see them. The form's current location is passed as the selection even if it is
    // among them.
    Kit::setComboItems(m_storageChoice.combo, items, m_form.storageLocation.value_or(QString()), unfit);
    m_storageChoice.combo->setEnabled(!m_submitting);
}

// Handlers change the form first and then call this, which makes the form the one source for what
// the controls show. All four pages are updated whatever step is open, because inputs affect later
// pages: a new batch ID changes step 3 and a new weight changes step 4. All four pages and both
// navigation buttons must have been built before the first call.
void CoopIntakeScreen::refresh()
{
    // Writing to controls can emit signals whose handlers might call refresh() again. The flag
    // makes such a nested call return at once instead of recursing.
    if (m_refreshing)
        return;
    m_refreshing = true;
    refreshStep1();
    refreshStep2();
    refreshStep3();
    refreshStep4();
    // Steps count from 0, so 3 is the last of the four and m_step is compared on the same scale.
    // Adding a page means raising this number and the "of 4" in the headings.
    IntakeSteps::showNavigation(m_back, m_next, m_step, 3, m_submitting, QStringLiteral("Confirm cooperative intake"),
                                QStringLiteral("Recording intake..."));
    // Has to be reached whenever the flag was set. An early return added above it would leave the
    // flag on, and each later refresh would do nothing.
    m_refreshing = false;
}
