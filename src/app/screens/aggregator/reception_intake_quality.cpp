// The reception wizard's delivery, quality and review steps and the harvest date picker.
#include "screens/aggregator/reception_harvest_intake_screen.h"

#include "l10n/l10n.h"
#include "platform/clock.h"
#include "screens/aggregator/intake_step_page.h"
#include "services/app_state.h"
#include "services/coffee_product_form.h"
#include "services/intake/coffee_intake_grading.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Wraps a set of fields in one widget so that a single setVisible call shows or hides them
// together. The margins are zero, so a group lines up with the fields around it. The layout is
// handed back through column, which must not be null.
QWidget *receptionGroup(QWidget *parent, QVBoxLayout **column)
{
    auto *box = new QWidget(parent);
    auto *layout = Kit::column(box, {0, 0, 0, 0}, 12);
    *column = layout;
    return box;
}

} // namespace

// ---- Step 3: delivery ----

QWidget *ReceptionHarvestIntakeScreen::buildStep3DeliveryDetails(QWidget *parent)
{
    // Creates the delivery widgets once and connects them to m_form. Texts, visibility and the bag
    // type list are left to refreshDeliveryAndQuality, so nothing here has to know the form's
    // current state. Handlers that affect other widgets end in refresh.
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("receptionDeliveryStep"), &column);
    column->addWidget(Kit::sectionHeader(QStringLiteral("Delivery & Logistical Details"),
                                         QStringLiteral("local_shipping"), QStringLiteral("intakeSectionHeader"),
                                         page));
    QFrame *card =
        Kit::namedCard(page, QStringLiteral("intakeCard"), Kit::CardLooks::form(), QStringLiteral("intakeCard"));
    auto *cardColumn = Kit::column(card, {16, 14, 16, 14}, 12);

    m_representativeCheck =
        Kit::checkRow(card, QStringLiteral("receptionRepresentative"), QStringLiteral("Delivered by a representative"),
                      QStringLiteral("Record their identity; no OTP is required."));
    // clicked reports only the user's action, not setChecked. The refresh that follows can
    // therefore set the box from the form without calling this handler again.
    connect(m_representativeCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_form.deliveredByRepresentative = on;
        refresh();
    });
    // checkRow returns the check box itself, while its texts sit in the row around it. The layout
    // needs the row, which is the box's parent.
    cardColumn->addWidget(m_representativeCheck->parentWidget());
    QVBoxLayout *repColumn = nullptr;
    // Clearing the representative box only hides this group. The handler leaves the name, phone
    // and ID in the form, so ticking it again brings them back.
    m_representativeBox = receptionGroup(card, &repColumn);
    m_repNameField = wizardField(m_representativeBox, QStringLiteral("representativeName"), QStringLiteral("receptionRepName"),
                                 QStringLiteral("Representative full name"), &ReceptionIntakeForm::representativeName,
                                 QStringLiteral("person"));
    m_repPhoneField = wizardField(m_representativeBox, QStringLiteral("representativePhone"),
                                  QStringLiteral("receptionRepPhone"), QStringLiteral("Representative phone number"),
                                  &ReceptionIntakeForm::representativePhone, QStringLiteral("phone"));
    // Set after wizardField, which leaves the hints alone for a field that is not numeric. It
    // suggests a dial pad to on-screen keyboards and does not restrict what can be typed.
    m_repPhoneField.edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_repIdField = wizardField(m_representativeBox, QStringLiteral("representativeIdNumber"), QStringLiteral("receptionRepId"),
                               QStringLiteral("Representative ID number"), &ReceptionIntakeForm::representativeIdNumber,
                               QStringLiteral("badge"));
    repColumn->addWidget(m_repNameField.box);
    repColumn->addWidget(m_repPhoneField.box);
    repColumn->addWidget(m_repIdField.box);
    cardColumn->addWidget(m_representativeBox);

    m_harvestDateButton = new QPushButton(card);
    m_harvestDateButton->setObjectName(QStringLiteral("receptionHarvestDate"));
    m_harvestDateButton->setIcon(
        AppIcon::icon(QStringLiteral("calendar"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    m_harvestDateButton->setMinimumHeight(52);
    m_harvestDateButton->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 12px; background: %slate50;"
                                                      " color: %slate900; border: 1px solid %slate300; border-radius: 10px; }")));
    // The returned task is dropped: the coroutine goes on by itself and stores the chosen date
    // when the dialog closes.
    connect(m_harvestDateButton, &QPushButton::clicked, this, [this] { chooseDate(); });
    cardColumn->addWidget(m_harvestDateButton);

    m_netWeightField = wizardField(card, QStringLiteral("netWeight"), QStringLiteral("receptionNetWeight"),
                                   QStringLiteral("Net scale weight (kg)"), &ReceptionIntakeForm::netWeight,
                                   QStringLiteral("inventory"), true);
    // This is the second handler on the same signal, and Qt calls handlers in the order they were
    // connected. When 12 becomes 120, the handler from wizardField first stores "120" and
    // refreshes with the old bag count. This one then recalculates from "120" and refreshes again,
    // so the new count appears. Connecting it before wizardField's handler would calculate from
    // the previous weight.
    connect(m_netWeightField.edit, &QLineEdit::textEdited, this, [this] {
        m_form.recalculateBagCount();
        refresh();
    });
    cardColumn->addWidget(m_netWeightField.box);

    m_bagTypeChoice = Kit::entryChoice(card, QStringLiteral("receptionBagType"), QStringLiteral("Bag type"));
    addErrorTarget(QStringLiteral("bagType"), m_bagTypeChoice);
    connect(m_bagTypeChoice.combo, &QComboBox::activated, this, [this] {
        const QString id = Kit::comboValue(m_bagTypeChoice.combo);
        // Reset first, so an id that matches no entry leaves no bag type selected instead of
        // keeping the previous one.
        m_form.selectedBagType.reset();
        for (const BagTypeOption &type : std::as_const(m_form.bagTypes)) {
            if (type.id == id)
                m_form.selectedBagType = type;
        }
        // Must follow the selection, since the calculation reads the form and would otherwise
        // still see the earlier bag type.
        m_form.recalculateBagCount();
        refresh();
    });
    cardColumn->addWidget(m_bagTypeChoice.box);

    m_overrideCheck =
        Kit::checkRow(card, QStringLiteral("receptionBagOverride"), QStringLiteral("Override calculated bag count"),
                      QStringLiteral("A reason is required when the physical count differs."));
    // Turning the override on leaves bagCount untouched, so the officer starts from the calculated
    // figure. Turning it off clears the flag first and then recalculates, so the calculation
    // already sees the form without an override.
    connect(m_overrideCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_form.bagCountOverride = on;
        if (!on)
            m_form.recalculateBagCount();
        refresh();
    });
    cardColumn->addWidget(m_overrideCheck->parentWidget());
    // One field serves both cases. refreshDeliveryAndQuality keeps it read-only until the override
    // is on, and a read-only QLineEdit takes no typing, so a calculated count cannot be edited by
    // accident.
    m_bagCountField = wizardField(card, QStringLiteral("bagCount"), QStringLiteral("receptionBagCount"),
                                  QStringLiteral("Calculated bag count"), &ReceptionIntakeForm::bagCount,
                                  QStringLiteral("inventory_box"), true);
    cardColumn->addWidget(m_bagCountField.box);
    QVBoxLayout *overrideColumn = nullptr;
    m_overrideBox = receptionGroup(card, &overrideColumn);
    m_overrideReasonField = wizardLines(m_overrideBox, QStringLiteral("overrideReason"), QStringLiteral("receptionOverrideReason"),
                                        QStringLiteral("Bag-count override reason"), &ReceptionIntakeForm::overrideReason,
                                        QStringLiteral("edit"));
    overrideColumn->addWidget(m_overrideReasonField.box);
    // A chip replaces the whole reason, including text already typed. It writes to the form only;
    // refresh then puts the text into the editor, and the handler from wizardLines sees equal
    // texts and does nothing.
    m_overrideChips =
        Kit::quickChips(m_overrideBox, QStringLiteral("receptionOverrideChips"), IntakeSteps::bagVarianceReasons(),
                        [this](const QString &chip) {
                            m_form.overrideReason = chip;
                            refresh();
                        });
    overrideColumn->addWidget(m_overrideChips);
    cardColumn->addWidget(m_overrideBox);
    column->addWidget(card);
    column->addStretch(1);
    return page;
}

// Opens a dialog with a calendar and waits for its answer. Closing it without a choice, or
// destroying the screen meanwhile, leaves the form as it was.
QCoro::Task<> ReceptionHarvestIntakeScreen::chooseDate()
{
    QPointer<ReceptionHarvestIntakeScreen> self(this);
    // Taken once when the dialog opens, so the range does not move if the dialog stays open past
    // midnight.
    const QDate today = Clock::current().now().date();
    // Converted to local time first, because the same instant can fall on another calendar day in
    // another time zone.
    const QDate current = m_form.harvestDate.toLocalTime().date();
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Stated harvest date");
    options.titleIcon = QStringLiteral("calendar");
    options.desktopMaxWidth = 420;
    // Captures two copied dates and not the screen, so building the content does not touch m_form.
    const auto body = [today, current](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *calendar = new QCalendarWidget(content);
        calendar->setObjectName(QStringLiteral("receptionHarvestCalendar"));
        // Today and the seven days before it.
        calendar->setMinimumDate(today.addDays(-7));
        // With today at 10 May, the earliest choice is 3 May and the latest 10 May, which makes
        // eight selectable days.
        calendar->setMaximumDate(today);
        // Follows the range, because QCalendarWidget expects the selected date to lie between its
        // minimum and maximum.
        calendar->setSelectedDate(current);
        column->addWidget(calendar);
        QPushButton *pick =
            Kit::formButton(QStringLiteral("Choose date"), content, QStringLiteral("receptionHarvestDateChoose"));
        // Two ways lead to the same answer: this button sends the highlighted date, and the
        // calendar's activated signal, raised by Enter or a double click, sends its own. Both pass
        // a QDate. The modal is the context object, so the connections end with it.
        QObject::connect(pick, &QPushButton::clicked, modal, [modal, calendar] { modal->closeWith(calendar->selectedDate()); });
        QObject::connect(calendar, &QCalendarWidget::activated, modal, [modal](QDate date) { modal->closeWith(date); });
        column->addWidget(pick);
        return content;
    };
    // self has to be tested before m_form is used below, since the screen may have been destroyed
    // while the dialog was open. An empty answer means that no date was chosen.
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (!self || !answer)
        co_return;
    const QDate picked = answer->toDate();
    // toDate returns an invalid date when the answer does not hold one, and such an answer must
    // not overwrite the stored date.
    if (!picked.isValid())
        co_return;
    // Only the day changes. A form holding 10 May 14:35 becomes 8 May 14:35 local time when 8 May
    // is picked.
    m_form.harvestDate = QDateTime(picked, m_form.harvestDate.toLocalTime().time(), Qt::LocalTime);
    refresh();
}

// ---- Step 4: quality ----

QWidget *ReceptionHarvestIntakeScreen::buildStep4QualityStorage(QWidget *parent)
{
    // Creates the fields for every kind of produce at once, in three groups: readings, ripeness
    // and observation. No choice between them is made here, because the commodity and product form
    // can still change; refreshDeliveryAndQuality shows what applies. The grade and storage
    // choices sit outside the groups and stay visible for all of them.
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("receptionQualityStep"), &column);
    column->addWidget(Kit::sectionHeader(QStringLiteral("Quality Check & Storage"), QStringLiteral("science"),
                                         QStringLiteral("intakeSectionHeader"), page));
    QFrame *card =
        Kit::namedCard(page, QStringLiteral("intakeCard"), Kit::CardLooks::form(), QStringLiteral("intakeCard"));
    auto *cardColumn = Kit::column(card, {16, 14, 16, 14}, 12);

    QVBoxLayout *readings = nullptr;
    m_readingsBox = receptionGroup(card, &readings);
    m_moistureField = wizardField(m_readingsBox, QStringLiteral("moisture"), QStringLiteral("receptionMoisture"),
                                  L10n::tr(QStringLiteral("reception_measured_moisture")) + QStringLiteral(" %"),
                                  &ReceptionIntakeForm::moisture, QStringLiteral("water"), true);
    m_foreignField = wizardField(m_readingsBox, QStringLiteral("foreignMatter"), QStringLiteral("receptionForeignMatter"),
                                 L10n::tr(QStringLiteral("reception_measured_foreign_matter")) + QStringLiteral(" %"),
                                 &ReceptionIntakeForm::foreignMatter, QStringLiteral("category"), true);
    readings->addWidget(m_moistureField.box);
    readings->addWidget(m_foreignField.box);
    // The last argument receives the surrounding row, which refreshDeliveryAndQuality hides when
    // the produce is not coffee.
    m_mouldCheck =
        Kit::checkRow(m_readingsBox, QStringLiteral("receptionMould"), QStringLiteral("Mould or off-odour detected"),
                      QStringLiteral("Record the actual inspection observation."), &m_mouldRow);
    // The check box already shows its new state, so the handler only has to store it.
    connect(m_mouldCheck, &QCheckBox::clicked, this, [this](bool on) { m_form.mouldOrOffOdour = on; });
    readings->addWidget(m_mouldRow);
    QVBoxLayout *dry = nullptr;
    // The dry parchment, green bean and colour groups are children of m_readingsBox. Hiding the
    // readings hides them too, whatever their own visibility setting says.
    m_dryParchmentBox = receptionGroup(m_readingsBox, &dry);
    m_insectField = wizardField(m_dryParchmentBox, QStringLiteral("insectDamage"), QStringLiteral("receptionInsectDamage"),
                                QStringLiteral("Insect damage %"), &ReceptionIntakeForm::insectDamage, {}, true);
    m_defectsField = wizardField(m_dryParchmentBox, QStringLiteral("visibleDefects"), QStringLiteral("receptionVisibleDefects"),
                                 QStringLiteral("Visible defects %"), &ReceptionIntakeForm::visibleDefects, {}, true);
    dry->addWidget(m_insectField.box);
    dry->addWidget(m_defectsField.box);
    readings->addWidget(m_dryParchmentBox);
    QVBoxLayout *green = nullptr;
    m_greenBox = receptionGroup(m_readingsBox, &green);
    m_defectCountField = wizardField(m_greenBox, QStringLiteral("defectCount"), QStringLiteral("receptionDefectCount"),
                                     QStringLiteral("Defect count per sample"), &ReceptionIntakeForm::defectCount, {}, true);
    m_screenField = wizardField(m_greenBox, QStringLiteral("screen17Plus"), QStringLiteral("receptionScreen17"),
                                QStringLiteral("Screen 17+ % (if sieve available)"), &ReceptionIntakeForm::screen17Plus, {}, true);
    green->addWidget(m_defectCountField.box);
    green->addWidget(m_screenField.box);
    readings->addWidget(m_greenBox);
    QVBoxLayout *colour = nullptr;
    m_colourBox = receptionGroup(m_readingsBox, &colour);
    m_colourChoice =
        Kit::entryChoice(m_colourBox, QStringLiteral("receptionColour"), QStringLiteral("Colour / condition"));
    Kit::setComboItems(
        m_colourChoice.combo,
        IntakeSteps::optionItems({QStringLiteral("normal"), QStringLiteral("faded"), QStringLiteral("discoloured")}),
        m_form.colourCondition);
    // An empty code stands for no usable choice and is stored as "normal", so this handler never
    // leaves colourCondition empty.
    connect(m_colourChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_colourChoice.combo);
        m_form.colourCondition = code.isEmpty() ? QStringLiteral("normal") : code;
    });
    m_waterActivityField = wizardField(m_colourBox, QStringLiteral("waterActivity"), QStringLiteral("receptionWaterActivity"),
                                       QStringLiteral("Water activity (if meter available)"),
                                       &ReceptionIntakeForm::waterActivity, {}, true);
    colour->addWidget(m_colourChoice.box);
    colour->addWidget(m_waterActivityField.box);
    readings->addWidget(m_colourBox);
    cardColumn->addWidget(m_readingsBox);

    QVBoxLayout *ripeness = nullptr;
    m_ripenessBox = receptionGroup(card, &ripeness);
    m_ripeField = wizardField(m_ripenessBox, QStringLiteral("ripe"), QStringLiteral("receptionRipe"),
                              QStringLiteral("Ripe cherries %"), &ReceptionIntakeForm::ripe, {}, true);
    m_underRipeField = wizardField(m_ripenessBox, QStringLiteral("underRipe"), QStringLiteral("receptionUnderRipe"),
                                   QStringLiteral("Under-ripe cherries %"), &ReceptionIntakeForm::underRipe, {}, true);
    m_overRipeField = wizardField(m_ripenessBox, QStringLiteral("overRipe"), QStringLiteral("receptionOverRipe"),
                                  QStringLiteral("Over-ripe cherries %"), &ReceptionIntakeForm::overRipe, {}, true);
    ripeness->addWidget(m_ripeField.box);
    ripeness->addWidget(m_underRipeField.box);
    ripeness->addWidget(m_overRipeField.box);
    cardColumn->addWidget(m_ripenessBox);

    QVBoxLayout *observation = nullptr;
    m_observationBox = receptionGroup(card, &observation);
    // Builds one choice and ties it to the form member that target points to. The initial
    // selection comes from the form, and an empty code later turns into the fallback. With
    // fallback "good" for the handling condition, choosing "poor" stores "poor" and an empty value
    // stores "good".
    const auto observationChoice = [this](QWidget *box, const char *name, const QString &label,
                                          const QStringList &codes, QString ReceptionIntakeForm::*target,
                                          const QString &fallback) {
        Kit::EntryChoice choice = Kit::entryChoice(box, QLatin1String(name), label);
        Kit::setComboItems(choice.combo, IntakeSteps::optionItems(codes), m_form.*target);
        QComboBox *combo = choice.combo;
        // combo, target and fallback are captured by value because they are parameters or locals
        // of observationChoice, which has returned long before the user picks anything. Capturing
        // them by reference would leave the handler with dangling references.
        connect(combo, &QComboBox::activated, this, [this, combo, target, fallback] {
            const QString code = Kit::comboValue(combo);
            m_form.*target = code.isEmpty() ? fallback : code;
        });
        return choice;
    };
    // The codes for this choice and the next come from the coffee policy options, while the three
    // after them use lists written here. In each case the code itself is stored in the form, not
    // the text shown to the officer.
    m_processChoice = observationChoice(m_observationBox, "receptionProcessCondition", QStringLiteral("Freshness / process condition"),
                                        coffeePolicyOptionCodes(QStringLiteral("process_condition")),
                                        &ReceptionIntakeForm::processCondition, QStringLiteral("fresh"));
    // Registered after the assignment, because addErrorTarget copies the handle. An earlier call
    // would have stored an empty one.
    addErrorTarget(QStringLiteral("processCondition"), m_processChoice);
    m_fermentationChoice = observationChoice(m_observationBox, "receptionFermentation", QStringLiteral("Fermentation state"),
                                             coffeePolicyOptionCodes(QStringLiteral("fermentation_state")),
                                             &ReceptionIntakeForm::fermentationState, QStringLiteral("optimal"));
    addErrorTarget(QStringLiteral("fermentationState"), m_fermentationChoice);
    m_cleanlinessChoice = observationChoice(m_observationBox, "receptionCleanliness", QStringLiteral("Cleanliness / pulp residue"),
                                            {QStringLiteral("clean"), QStringLiteral("light_residue"), QStringLiteral("heavy_residue")},
                                            &ReceptionIntakeForm::cleanliness, QStringLiteral("clean"));
    m_odourChoice = observationChoice(m_observationBox, "receptionOdour", QStringLiteral("Odour"),
                                      {QStringLiteral("normal"), QStringLiteral("off_odour")}, &ReceptionIntakeForm::odour,
                                      QStringLiteral("normal"));
    m_handlingChoice = observationChoice(m_observationBox, "receptionHandling", QStringLiteral("Handling condition"),
                                         {QStringLiteral("good"), QStringLiteral("fair"), QStringLiteral("poor")},
                                         &ReceptionIntakeForm::handlingCondition, QStringLiteral("good"));
    // Iterating over pointers avoids copying the handles. The order of this list is the order on
    // the screen.
    for (const Kit::EntryChoice *choice :
         {&m_processChoice, &m_fermentationChoice, &m_cleanlinessChoice, &m_odourChoice, &m_handlingChoice})
        observation->addWidget(choice->box);
    m_contaminationCheck = Kit::checkRow(
        m_observationBox, QStringLiteral("receptionContamination"), QStringLiteral("Visible contamination"),
        QStringLiteral("Contaminated wet parchment is rejected by the server profile."));
    connect(m_contaminationCheck, &QCheckBox::clicked, this, [this](bool on) { m_form.visibleContamination = on; });
    observation->addWidget(m_contaminationCheck->parentWidget());
    cardColumn->addWidget(m_observationBox);

    // Created without items. The grades depend on the form and the current language, so
    // refreshDeliveryAndQuality supplies them.
    m_gradeChoice = Kit::entryChoice(card, QStringLiteral("receptionIntakeGrade"),
                                     L10n::tr(QStringLiteral("reception_intake_grade")));
    addErrorTarget(QStringLiteral("intakeGrade"), m_gradeChoice);
    connect(m_gradeChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_gradeChoice.combo);
        // An empty code clears the optional instead of storing an empty string, so a missing grade
        // has a single representation that the form's checks can test for.
        if (code.isEmpty())
            m_form.selectedIntakeGrade.reset();
        else
            m_form.selectedIntakeGrade = code;
    });
    cardColumn->addWidget(m_gradeChoice.box);
    m_storageChoice = Kit::entryChoice(card, QStringLiteral("receptionStorage"), QStringLiteral("Storage location"));
    addErrorTarget(QStringLiteral("storage"), m_storageChoice);
    connect(m_storageChoice.combo, &QComboBox::activated, this, [this] {
        const QString code = Kit::comboValue(m_storageChoice.combo);
        // Follows the same rule as the grade: no selection is an unset optional, never an empty
        // code.
        if (code.isEmpty())
            m_form.storageLocationCode.reset();
        else
            m_form.storageLocationCode = code;
    });
    cardColumn->addWidget(m_storageChoice.box);
    column->addWidget(card);
    column->addStretch(1);
    return page;
}

// Copies the form into the delivery and quality widgets, in that direction only. This does not
// loop back, because the check boxes, line edits and combos are connected through clicked,
// textEdited and activated, which Qt raises for user actions and not for changes made by code. It
// runs inside refresh, whose guard stops any remaining nested call.
void ReceptionHarvestIntakeScreen::refreshDeliveryAndQuality()
{
    m_representativeCheck->setChecked(m_form.deliveredByRepresentative);
    m_representativeBox->setVisible(m_form.deliveredByRepresentative);
    IntakeSteps::setText(m_repNameField.edit, m_form.representativeName);
    IntakeSteps::setText(m_repPhoneField.edit, m_form.representativePhone);
    IntakeSteps::setText(m_repIdField.edit, m_form.representativeIdNumber);
    m_harvestDateButton->setText(QStringLiteral("Stated harvest date\n") + ReceptionIntakeForm::dateText(m_form.harvestDate)
                                 + QStringLiteral(" (Last 7 days only)"));
    IntakeSteps::setText(m_netWeightField.edit, m_form.netWeight);
    QList<QPair<QString, QString>> bagItems;
    for (const BagTypeOption &type : std::as_const(m_form.bagTypes)) {
        // Shows one decimal unless that would drop digits. 60 stays "60.0", because the precise
        // form "60" has no decimal point. 62.5 gives "62.5" both ways. 50.125 gives "50.1" and the
        // longer "50.125", so the longer one is used. The test for a point also keeps exponent
        // notation out: 0.00001 would read "1e-05" and remains "0.0".
        QString weight = QString::number(type.standardWeightKg, 'f', 1);
        const QString precise = QString::number(type.standardWeightKg, 'g', 12);
        if (precise.contains(QLatin1Char('.')) && precise.size() > weight.size())
            weight = precise;
        bagItems.append({type.id, type.displayName + QStringLiteral(" (") + weight + QStringLiteral(" kg)")});
    }
    // The list is set again on each refresh, together with the id to select, so the choice follows
    // the form. An empty id stands for no selected bag type.
    Kit::setComboItems(m_bagTypeChoice.combo, bagItems,
                       m_form.selectedBagType ? m_form.selectedBagType->id : QString());
    // A bag type cannot be chosen before the commodity is known.
    m_bagTypeChoice.combo->setEnabled(m_form.selectedCommodity.has_value());
    m_overrideCheck->setChecked(m_form.bagCountOverride);
    // The label, the read-only state and the reason box all follow bagCountOverride, so the count
    // is presented as actual exactly when it can be edited and a reason can be entered.
    m_bagCountField.label->setText(m_form.bagCountOverride ? QStringLiteral("Actual bag count")
                                                           : QStringLiteral("Calculated bag count"));
    m_bagCountField.edit->setReadOnly(!m_form.bagCountOverride);
    IntakeSteps::setText(m_bagCountField.edit, m_form.bagCount);
    m_overrideBox->setVisible(m_form.bagCountOverride);
    Kit::setEntryText(m_overrideReasonField, m_form.overrideReason);
    // quickChips returns only the container, so the chips are found as its child buttons. Their
    // handlers do not test m_submitting; disabling them here is what keeps the reason from being
    // replaced during a submission.
    for (QPushButton *chip : m_overrideChips->findChildren<QPushButton *>())
        chip->setEnabled(!m_submitting);

    // The three group boxes compare this one value with three different constants, so at most one
    // of them is visible at a time.
    const ReceptionIntakeForm::MeasurementGroup group = m_form.measurementGroup();
    const bool coffee = m_form.isCoffee();
    m_readingsBox->setVisible(group == ReceptionIntakeForm::MeasurementGroup::readings);
    m_mouldRow->setVisible(coffee);
    // For coffee in dry parchment form this box is switched on and the green bean box off; for
    // green beans it is the reverse. Either one appears only if the group is also readings,
    // because a Qt child widget stays hidden as long as its parent is.
    m_dryParchmentBox->setVisible(coffee && m_form.productForm == QLatin1String(CoffeeProductForm::dryParchment));
    m_greenBox->setVisible(coffee && m_form.productForm == QLatin1String(CoffeeProductForm::greenBeans));
    m_colourBox->setVisible(coffee && m_form.requiresMoisture());
    m_ripenessBox->setVisible(group == ReceptionIntakeForm::MeasurementGroup::ripeness);
    m_observationBox->setVisible(group == ReceptionIntakeForm::MeasurementGroup::observation);
    // Hidden fields are written as well. They keep matching the form, so a group that becomes
    // visible later shows current values and not leftovers from an earlier intake.
    IntakeSteps::setText(m_moistureField.edit, m_form.moisture);
    IntakeSteps::setText(m_foreignField.edit, m_form.foreignMatter);
    IntakeSteps::setText(m_insectField.edit, m_form.insectDamage);
    IntakeSteps::setText(m_defectsField.edit, m_form.visibleDefects);
    IntakeSteps::setText(m_defectCountField.edit, m_form.defectCount);
    IntakeSteps::setText(m_screenField.edit, m_form.screen17Plus);
    IntakeSteps::setText(m_waterActivityField.edit, m_form.waterActivity);
    IntakeSteps::setText(m_ripeField.edit, m_form.ripe);
    IntakeSteps::setText(m_underRipeField.edit, m_form.underRipe);
    IntakeSteps::setText(m_overRipeField.edit, m_form.overRipe);
    m_mouldCheck->setChecked(m_form.mouldOrOffOdour);
    m_contaminationCheck->setChecked(m_form.visibleContamination);
    // The grades are computed anew on each refresh because they depend on the entries and the
    // language. An unset grade is passed as an empty code.
    Kit::setComboItems(m_gradeChoice.combo, m_form.intakeGrades(L10n::current()),
                       m_form.selectedIntakeGrade.value_or(QString()));
    QList<QPair<QString, QString>> storageItems;
    for (const QVariantMap &row : std::as_const(m_form.storageLocations)) {
        const QVariant code = row.value(QStringLiteral("location_code"));
        // A row without a location_code yields an invalid QVariant, which counts as null and gives
        // an empty text. The code serves both as the stored value and as the label.
        const QString text = code.isNull() ? QString() : code.toString();
        storageItems.append({text, text});
    }
    Kit::setComboItems(m_storageChoice.combo, storageItems, m_form.storageLocationCode.value_or(QString()));
}

// ---- Step 5: review ----

QWidget *ReceptionHarvestIntakeScreen::buildReviewStep(QWidget *parent)
{
    // Builds the frame of the review only. The attestation text, the summary rows and the
    // visibility of the duplicate card are set by refreshReview, since they depend on the
    // connection and on entries made in earlier steps.
    QVBoxLayout *column = nullptr;
    QWidget *page = IntakeSteps::page(parent, QStringLiteral("receptionReviewStep"), &column);
    column->addWidget(Kit::sectionHeader(QStringLiteral("Review Details"), QStringLiteral("fact_check"),
                                         QStringLiteral("intakeSectionHeader"), page));
    // tintedNote returns the frame for the layout and passes its label back through m_attestation,
    // so the text can be changed later.
    QFrame *attestation = Kit::tintedNote(page, QStringLiteral("receptionAttestation"), AppTheme::Palette::green700,
                                          AppTheme::Palette::green100, &m_attestation);
    column->addWidget(attestation);
    QFrame *summary = Kit::namedCard(page, QStringLiteral("intakeCard"), Kit::CardLooks::form(),
                                     QStringLiteral("receptionSummaryCard"));
    m_summaryRows = Kit::column(summary, {16, 12, 16, 12}, 8);
    column->addWidget(summary);

    // Created in advance and kept hidden until a submission is refused with a request for a
    // reason. The officer then explains the delivery on this page and submits again without losing
    // the other entries.
    m_duplicateCard = Kit::styledFrame(page, QStringLiteral("receptionDuplicateCard"), AppTheme::sheet(QStringLiteral("QFrame#receptionDuplicateCard { background: %amber50; border: 1px solid %amber300; border-radius: 12px; }")));
    auto *duplicate = Kit::column(m_duplicateCard, {14, 12, 14, 12});
    auto *head = new QHBoxLayout;
    head->addWidget(
        AppIcon::label(QStringLiteral("warning"), 18, QColor::fromRgba(AppTheme::Palette::amber700), m_duplicateCard));
    head->addWidget(Kit::text(QStringLiteral("Similar delivery detected"),
                              {14, 700, QColor::fromRgba(AppTheme::Palette::amber700)}, m_duplicateCard),
                    1);
    duplicate->addLayout(head);
    duplicate->addWidget(
        Kit::text(QStringLiteral("Explain why this is a separate delivery before creating the intake."), {13, 400},
                  m_duplicateCard));
    // Bound under the name "duplicateReason", so a field problem with that key appears in this
    // card.
    m_duplicateField = wizardLines(m_duplicateCard, QStringLiteral("duplicateReason"), QStringLiteral("receptionDuplicateReason"),
                                   QStringLiteral("Duplicate-delivery reason"), &ReceptionIntakeForm::duplicateReason,
                                   QStringLiteral("edit"));
    duplicate->addWidget(m_duplicateField.box);
    // As with the override chips, a chip overwrites the reason in the form and the editor follows
    // through refresh. The text can still be edited afterwards.
    m_duplicateChips = Kit::quickChips(m_duplicateCard, QStringLiteral("receptionDuplicateChips"),
                                       {QStringLiteral("Second trip"), QStringLiteral("Additional delivery"),
                                        QStringLiteral("Separate lot"), QStringLiteral("Late arrival")},
                                       [this](const QString &chip) {
                                           m_form.duplicateReason = chip;
                                           refresh();
                                       });
    duplicate->addWidget(m_duplicateChips);
    column->addWidget(m_duplicateCard);
    column->addStretch(1);
    return page;
}

void ReceptionHarvestIntakeScreen::refreshReview()
{
    // Chosen on each refresh. As AppState::changed triggers one, the wording can switch while the
    // officer is already reading this page.
    m_attestation->setText(m_state.isOnline
                               ? QStringLiteral("<b>Officer Attestation</b><br>By submitting, you confirm that you are creating "
                                                "a reception-created harvest and intake record on behalf of the registered "
                                                "farmer.")
                               : QStringLiteral("<b>Officer Attestation</b><br>Offline mode: this creates a signed weight "
                                                "receipt only. Payment and deductions remain pending until online "
                                                "settlement."));
    // Rows are rebuilt only while this step is current, which spares the work on each keystroke in
    // the other steps. They cannot be stale on arrival, because showStep sets m_step before it
    // calls refresh.
    if (m_step == ReceptionIntakeForm::reviewStep) {
        // The old rows have to go first. Otherwise each refresh would append the list again, so
        // ten rows would become twenty after the second one.
        Kit::clearLayout(m_summaryRows);
        // The layout is installed on the summary card, so its parentWidget is that card, and the
        // new labels become the card's children.
        QWidget *card = m_summaryRows->parentWidget();
        for (const auto &[name, value] : m_form.summaryRows()) {
            auto *row = new QHBoxLayout;
            row->addWidget(Kit::text(name, {13, 500, QColor::fromRgba(AppTheme::Palette::slate500)}, card));
            QLabel *shown = Kit::text(value, {13, 700}, card);
            shown->setObjectName(QStringLiteral("receptionSummaryValue"));
            // All value labels share one object name, so this property records which row a label
            // belongs to.
            shown->setProperty("rowLabel", name);
            shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(shown, 1);
            m_summaryRows->addLayout(row);
        }
    }
    // Follows the form's flag, so the card stays open after the refused submission and through
    // later refreshes for as long as the flag is set.
    m_duplicateCard->setVisible(m_form.duplicateReasonRequested);
    Kit::setEntryText(m_duplicateField, m_form.duplicateReason);
    // Locked for the same reason as the override chips: a chip pressed during a submission would
    // change the form while it is being processed.
    for (QPushButton *chip : m_duplicateChips->findChildren<QPushButton *>())
        chip->setEnabled(!m_submitting);
}
