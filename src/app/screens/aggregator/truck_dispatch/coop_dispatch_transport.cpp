// Step 2 of the cooperative truck dispatch (destination, transport details, loaded
// quantities, the short-load explanation and the issue) and the issued waybill ticket.
#include "screens/aggregator/truck_dispatch/coop_dispatch_screen.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "platform/clock.h"
#include "screens/aggregator/truck_dispatch/coop_cargo_models.h"
#include "screens/aggregator/truck_dispatch/coop_dispatch_blocks.h"
#include "screens/aggregator/truck_dispatch/waybill_ticket_card.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

// Builds and runs the second half of a truck dispatch, from the transport form to the issued
// waybill. The form is built once; renderTransport then refreshes its destination, its per-lot and
// per-batch cards and the short-load card from the current selection. Submitting validates the
// fields, turns the selection and typed quantities into a plan that may be refused, and awaits the
// server-side creation through the app state. On success the reply and plan become the ticket and
// manifest, which the ticket page and the PDF share read. The transport fields stay filled behind
// the ticket because both take their texts from them, until another dispatch is started.
Q_DECLARE_LOGGING_CATEGORY(lcCoopDispatchScreen)

namespace {

QScrollArea *coopStepScroll(QWidget *content, const char *name, QWidget *parent)
{
    // Scroll frame, viewport and holder are all kept from painting a background, so whatever lies
    // behind the step shows through. One of them painting its own would cover it.
    auto *scroll = Kit::scrollArea(parent, QLatin1String(name), Kit::Scrolling::vertical);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Centred, at most as wide as the content.
    auto *holder = new QWidget(scroll);
    holder->setAutoFillBackground(false);
    coopDispatchCentre(holder, content, CoopDispatchScreen::kMaxContentWidth, {16, 4, 16, 24}, -1);
    scroll->setWidget(holder);
    return scroll;
}

// A labelled line field with its message under it.
QLineEdit *coopStepField(const QString &label, const char *name, QVBoxLayout *column, QWidget *parent, QLabel **error)
{
    // Label, field and message go into the column in this order, so the message opens directly
    // below its own field. The message label is handed back through `error` because validateForm
    // needs it later, and it is named after the field: "coopTruck" gets "coopTruckError".
    column->addWidget(dispatchLabel(label, "coopFieldLabel", 13, 600, AppTheme::Palette::slate700, parent));
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumHeight(42);
    column->addWidget(edit);
    *error = dispatchLabel(QString(), "coopFieldError", 12, 500, AppTheme::Palette::red600, parent);
    (*error)->setObjectName(QLatin1String(name) + QStringLiteral("Error"));
    (*error)->hide();
    column->addWidget(*error);
    // Ties the message to the field, so a refusal shown by validateForm goes away once the
    // operator edits the text instead of standing until the next submit.
    FieldErrors::clearWhenChanged(edit, *error);
    return edit;
}

// Returns the card and hands its column back through `column` for the caller to fill. The title is
// put in first and so sits at index 0; rebuildTransportCards counts on that when it empties a card
// from index 1 on.
QFrame *coopStepCard(const QString &title, const char *name, QVBoxLayout **column, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("kycCard"));
    card->setObjectName(QLatin1String(name));
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(18, 16, 18, 16);
    (*column)->setSpacing(8);
    (*column)->addWidget(dispatchLabel(title, "coopCardTitle", 15, 700, AppTheme::Palette::slate900, card));
    return card;
}

} // namespace

QWidget *CoopDispatchScreen::buildTransportStep()
{
    auto *content = new QWidget(this);
    auto *column = Kit::column(content, {0, 0, 0, 0}, 14);

    QPushButton *back = Kit::textButton(QStringLiteral("Back to cargo selection"), content);
    back->setObjectName(QStringLiteral("coopBackToCargo"));
    Kit::setButtonIcon(back, QStringLiteral("arrow_back"), QColor(AppTheme::Palette::emerald700));
    connect(back, &QPushButton::clicked, this, [this] { backToCargoSelection(); });
    column->addWidget(back, 0, Qt::AlignLeft);

    auto *banner = Kit::styledFrame(content, QStringLiteral("coopStepTwoBanner"), AppTheme::sheet(QStringLiteral("QFrame#coopStepTwoBanner { background: %emerald50; border: 1px solid %emerald200;"
                                         " border-radius: 12px; }")));
    {
        auto *row = Kit::row(banner, {14, 12, 14, 12}, 12);
        auto *icon = new QLabel(banner);
        icon->setPixmap(ShellIcon::pixmap(QStringLiteral("local_shipping"), 26, QColor(AppTheme::Palette::emerald700)));
        row->addWidget(icon, 0, Qt::AlignTop);
        // Layouts made without a parent, like this one, get their owner when addLayout puts them
        // into the row; the labels inside are parented to the banner directly.
        auto *texts = Kit::column(nullptr, 2);
        texts->addWidget(dispatchLabel(QStringLiteral("Step 2 of 2 — Transport & Driver Details"), "coopStepTwoTitle", 14,
                                       700, AppTheme::Palette::emerald800, banner));
        QLabel *line = dispatchLabel(QStringLiteral("Fill in the truck number, driver name and phone below before "
                                                    "issuing the waybill."),
                                     "coopStepTwoLine", 13, 400, AppTheme::Palette::emerald700, banner);
        line->setWordWrap(true);
        texts->addWidget(line);
        row->addLayout(texts, 1);
    }
    column->addWidget(banner);

    QVBoxLayout *transportColumn = nullptr;
    QFrame *transport = coopStepCard(QStringLiteral("Transport & Driver Details"), "coopTransportCard", &transportColumn,
                                     content);
    DispatchDestinationFieldInputs inputs;
    inputs.presentation = DispatchDestinationFieldPresentation::inlineSearch;
    // Id and name are taken from the same record in one go, so they describe one facility. The id
    // goes into the request and is handed back to the field by renderTransport, while the name is
    // what the ticket and the PDF print.
    inputs.onSelected = [this](const DispatchDestinationRecord &row) {
        m_destinationId = DispatchFields::optionalText(row, QStringLiteral("facility_id"));
        m_destinationName = DispatchFields::text(row, QStringLiteral("facility_name"));
    };
    // Clearing the chip empties the field's value: its validator refuses until a
    // destination is chosen again.
    inputs.validator = [](const std::optional<QString> &value) -> std::optional<QString> {
        if (!value || value->isEmpty())
            return QStringLiteral("Select destination facility");
        return std::nullopt;
    };
    m_destination = new DispatchDestinationSearchField(m_state, inputs, transport);
    m_destination->setObjectName(QStringLiteral("coopDestination"));
    transportColumn->addWidget(m_destination);
    struct FieldSpec {
        const char *label;
        const char *name;
        const char *message;
        QLineEdit **edit;
    };
    // Each entry holds the address of a member pointer, so the loop below both creates the field
    // and stores it in m_truck, m_driverName and so on. A further required text field needs a
    // member and a line here, and also a place in transportTexts and in the clearing list of
    // createAnotherTruckDispatch.
    const FieldSpec specs[] = {
        {"Truck Registration No.", "coopTruck", "Enter truck registration", &m_truck},
        {"Driver Full Name", "coopDriverName", "Enter driver name", &m_driverName},
        {"Driver Contact Phone", "coopDriverPhone", "Enter driver contact", &m_driverPhone},
        {"Container / Security Tag Seal No.", "coopSeal", "Enter security seal number", &m_seal},
    };
    for (const FieldSpec &spec : specs) {
        QLabel *error = nullptr;
        *spec.edit = coopStepField(QString::fromUtf8(spec.label), spec.name, transportColumn, transport, &error);
        (*spec.edit)->setProperty("requiredMessage", QString::fromUtf8(spec.message));
        // The pair is what validateForm walks through, with the message to show kept on the field
        // itself as the "requiredMessage" property. The list is appended to and not cleared here,
        // so this builder is meant to run once per screen; a second run would leave the earlier
        // fields in it.
        m_requiredFields.append({*spec.edit, error});
    }
    m_driverPhone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(transport);

    m_lotsCard = coopStepCard(QStringLiteral("Selected Aggregate Lots"), "coopSelectedLotsCard", &m_lotsColumn, content);
    column->addWidget(m_lotsCard);
    m_quantitiesCard = coopStepCard(QStringLiteral("Confirm Loaded Quantities"), "coopQuantitiesCard",
                                    &m_quantitiesColumn, content);
    column->addWidget(m_quantitiesCard);

    m_shortLoadCard = Kit::styledFrame(content, QStringLiteral("coopShortLoadCard"), AppTheme::sheet(QStringLiteral("QFrame#coopShortLoadCard { background: %amber50; border: 1px solid"
                                                  " %amber300; border-radius: 14px; }")));
    {
        auto *shortColumn = Kit::column(m_shortLoadCard, {18, 16, 18, 16}, 8);
        shortColumn->addWidget(dispatchLabel(QStringLiteral("Short Load Variance Detected"), "coopShortLoadTitle", 15,
                                             700, AppTheme::Palette::amber800, m_shortLoadCard));
        QLabel *line = dispatchLabel(QStringLiteral("Please explain why the loaded weight is less than the expected "
                                                    "batch weights."),
                                     "coopShortLoadLine", 13, 400, AppTheme::Palette::amber700, m_shortLoadCard);
        line->setWordWrap(true);
        shortColumn->addWidget(line);
        shortColumn->addWidget(dispatchLabel(QStringLiteral("Waybill Variance Explanation *"), "coopFieldLabel", 13, 600,
                                             AppTheme::Palette::slate700, m_shortLoadCard));
        m_variance = new QPlainTextEdit(m_shortLoadCard);
        m_variance->setObjectName(QStringLiteral("coopVariance"));
        m_variance->setFixedHeight(64);
        // Tab moves on to the next control instead of typing a tab character into the explanation,
        // which keeps the form usable from the keyboard.
        m_variance->setTabChangesFocus(true);
        shortColumn->addWidget(m_variance);
        m_varianceError = dispatchLabel(QString(), "coopVarianceError", 12, 500, AppTheme::Palette::red600, m_shortLoadCard);
        m_varianceError->hide();
        shortColumn->addWidget(m_varianceError);
        // Any change to the explanation takes the message away, even if the text is still too
        // short; the length is checked again on the next submit.
        connect(m_variance, &QPlainTextEdit::textChanged, this, [this] { m_varianceError->hide(); });
    }
    column->addWidget(m_shortLoadCard);
    column->addStretch(1);

    m_transportScroll = coopStepScroll(content, "coopTransportScroll", this);
    return m_transportScroll;
}

void CoopDispatchScreen::renderTransport()
{
    // Starts from the field's present inputs, so the presentation, the selection callback and the
    // validator set in buildTransportStep are kept and just the two ids change. Building fresh
    // inputs here would drop them. The hub's own facility is passed as the excluded one, and
    // either id may be unset.
    DispatchDestinationFieldInputs inputs = m_destination->inputs();
    inputs.selectedFacilityId = m_destinationId;
    inputs.excludedFacilityId = m_ownFacilityId;
    m_destination->setInputs(inputs);
    rebuildTransportCards();
    renderShortLoad();
}

void CoopDispatchScreen::rebuildTransportCards()
{
    // Everything under each card's title goes; the title stays.
    const auto clearBelowTitle = [](QVBoxLayout *column) {
        // takeAt(1) shifts the later items down, so index 1 is the next one each time and the loop
        // ends when the title alone is left. A widget is removed with deleteLater, since it may
        // still be in the middle of handling an event. For a nested layout the item is the layout
        // itself, so its contents are cleared before the item is deleted.
        while (column->count() > 1) {
            QLayoutItem *item = column->takeAt(1);
            if (QWidget *w = item->widget())
                w->deleteLater();
            if (QLayout *l = item->layout())
                Kit::clearLayout(l);
            delete item;
        }
    };
    clearBelowTitle(m_lotsColumn);
    clearBelowTitle(m_quantitiesColumn);

    const QList<QVariantMap> lots = selectedLots();
    m_lotsCard->setVisible(!lots.isEmpty());
    for (qsizetype i = 0; i < lots.size(); ++i) {
        const QVariantMap &lot = lots[i];
        // The divider goes in front of each lot except the first, so three lots get two lines and
        // none hangs below the title or after the last lot.
        if (i > 0) {
            auto *divider = new QFrame(m_lotsCard);
            divider->setFixedHeight(1);
            divider->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200;")));
            m_lotsColumn->addWidget(divider);
        }
        auto *row = new QWidget(m_lotsCard);
        row->setObjectName(QStringLiteral("coopSelectedLot"));
        auto *rowLayout = Kit::row(row, {0, 4, 0, 4});
        auto *texts = Kit::column(nullptr, 2);
        // A lot without a code still gets a heading, the plain word "Lot", so its row does not
        // start with an empty line.
        const QString code = DispatchFields::present(lot, QStringLiteral("lot_code"))
                                 ? DispatchFields::text(lot, QStringLiteral("lot_code"))
                                 : QStringLiteral("Lot");
        texts->addWidget(dispatchLabel(code, "coopSelectedLotCode", 14, 700, AppTheme::Palette::slate900, row));
        texts->addWidget(dispatchLabel(DispatchFields::text(lot, QStringLiteral("commodity")) + QStringLiteral(" · ")
                                           + DispatchFields::text(lot, QStringLiteral("storage_location")),
                                       "coopSelectedLotLine", 12, 400, AppTheme::Palette::slate500, row));
        rowLayout->addLayout(texts, 1);
        // Lot figures are shown as they stand and cannot be edited here, unlike the batches below.
        // The weight is rounded to whole kilograms, so 1250.4 reads "1250 kg", while batch stock
        // keeps one decimal and 450 reads "450.0 kg".
        rowLayout->addWidget(dispatchLabel(QString::number(CoopDispatch::lotWeight(lot), 'f', 0) + QStringLiteral(" kg / ")
                                               + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), CoopDispatch::lotBags(lot), L10n::Noun::bag),
                                           "coopSelectedLotFigures", 13, 600, AppTheme::Palette::slate700, row));
        m_lotsColumn->addWidget(row);
    }

    QList<BatchItem> batches;
    // Walks the received batches rather than the id set, because a QSet has no stable order; the
    // blocks thus follow the order of m_received. A selected id that is not among the received
    // batches gets no block.
    for (const BatchItem &batch : m_received) {
        if (m_selectedBatchIds.contains(batch.batchId))
            batches.append(batch);
    }
    m_quantitiesCard->setVisible(!batches.isEmpty());
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const BatchItem &batch : batches) {
        auto *block = new QWidget(m_quantitiesCard);
        block->setObjectName(QStringLiteral("coopQuantityBlock"));
        auto *blockColumn = Kit::column(block, {0, 6, 0, 6}, 6);
        auto *head = new QHBoxLayout;
        // Shows the first eight characters of the id, so "a1b2c3d4e5f6" reads "a1b2c3d4...". The
        // full id is still used for the field names and the stored texts, since two batches could
        // share a shortened form.
        QLabel *id = dispatchLabel(QStringLiteral("Batch ID: ") + batch.batchId.left(8) + QStringLiteral("..."),
                                   "coopQuantityBatch", 13, 600, AppTheme::Palette::slate900, block);
        QFont idFont = mono;
        idFont.setPixelSize(13);
        id->setFont(idFont);
        head->addWidget(id, 1);
        head->addWidget(dispatchLabel(QStringLiteral("Stock: ") + QString::number(batch.weight, 'f', 1)
                                          + QStringLiteral(" kg / ") + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), batch.bags, L10n::Noun::bag),
                                      "coopQuantityStock", 12, 500, AppTheme::Palette::slate500, block));
        blockColumn->addLayout(head);
        auto *fields = Kit::row(nullptr, 12);
        // The slots below capture this copy by value. They run long after the loop, when `batch`
        // and the local list it refers to are gone.
        const QString batchId = batch.batchId;
        for (int which = 0; which < 2; ++which) {
            auto *fieldColumn = Kit::column(nullptr, 4);
            fieldColumn->addWidget(dispatchLabel(which == 0 ? QStringLiteral("Loaded Weight") : QStringLiteral("Loaded Bags"),
                                                 "coopFieldLabel", 12, 600, AppTheme::Palette::slate700, block));
            auto *fieldRow = Kit::row(nullptr, 6);
            // The texts come from the per-batch store and not from the earlier edits, which each
            // rebuild throws away. What was typed therefore survives a trip back to the cargo
            // step, and submitDispatch reads the same store without touching these widgets.
            auto *edit = new QLineEdit(which == 0 ? loadedWeight(batch) : loadedBags(batch), block);
            edit->setObjectName((which == 0 ? QStringLiteral("coopLoadedWeight_") : QStringLiteral("coopLoadedBags_"))
                                + batchId);
            edit->setMinimumHeight(40);
            edit->setInputMethodHints(which == 0 ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
            if (which == 0)
                connect(edit, &QLineEdit::textEdited, this, [this, batchId](const QString &t) { setLoadedWeight(batchId, t); });
            else
                connect(edit, &QLineEdit::textEdited, this, [this, batchId](const QString &t) { setLoadedBags(batchId, t); });
            fieldRow->addWidget(edit, 1);
            fieldRow->addWidget(dispatchLabel(which == 0 ? QStringLiteral("kg") : QStringLiteral("bags"),
                                              "coopFieldSuffix", 12, 500, AppTheme::Palette::slate500, block));
            fieldColumn->addLayout(fieldRow);
            fields->addLayout(fieldColumn, 1);
        }
        blockColumn->addLayout(fields);
        m_quantitiesColumn->addWidget(block);
    }
}

void CoopDispatchScreen::renderShortLoad()
{
    if (!m_transportStep)
        return;
    // Only batches are compared, as lots have no loaded quantity to enter. A truck carrying
    // nothing but lots passes an empty list here.
    const bool isShort = CoopDispatch::isShortLoad(selectedLoadedBatches());
    m_shortLoadCard->setVisible(isShort);
    // Takes the message down with the card, so an old complaint does not greet the operator if the
    // load turns short again. The explanation already typed is left in place.
    if (!isShort)
        m_varianceError->hide();
}

void CoopDispatchScreen::openTransportStep()
{
    m_transportStep = true;
    render();
    // After the frame, the page scrolls to its top (350 ms, ease-out).
    QPointer<QScrollBar> bar = m_transportScroll->verticalScrollBar();
    QTimer::singleShot(0, this, [bar] {
        if (!bar)
            return;
        // No start value is set, so the animation begins from wherever the bar stands when it
        // starts. The bar is its parent and it deletes itself when done; together with the guarded
        // pointer and `this` as the timer's context, nothing runs on a destroyed screen.
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(350);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void CoopDispatchScreen::backToCargoSelection()
{
    m_transportStep = false;
    render();
}

CoopDispatch::TransportTexts CoopDispatchScreen::transportTexts() const
{
    // The values are matched to the struct by position and all five are plain strings, so a
    // swapped pair would compile and put, say, the seal number in the phone's place. The texts are
    // passed on exactly as typed.
    return {m_truck->text(), m_driverName->text(), m_driverPhone->text(), m_seal->text(), m_variance->toPlainText()};
}

bool CoopDispatchScreen::validateForm()
{
    // No check returns early: the destination, each required field and the explanation are all
    // tested, so the operator sees every message at once rather than one per attempt.
    bool valid = m_destination->validate();
    for (const auto &[edit, error] : m_requiredFields) {
        // Blanks count as text here; the operation trims them.
        if (edit->text().isEmpty()) {
            FieldErrors::show(edit, error, edit->property("requiredMessage").toString());
            valid = false;
        }
    }
    // isVisibleTo asks whether the card would show if this screen were shown, so the rule does not
    // depend on the window being visible. With the card hidden no explanation is demanded.
    // Surrounding blanks do not count: " ok " has two characters and is refused, "wet" has three
    // and passes.
    if (m_shortLoadCard->isVisibleTo(this) && m_variance->toPlainText().trimmed().size() < 3) {
        m_varianceError->setText(QStringLiteral("Please explain the short load variance"));
        m_varianceError->show();
        valid = false;
    }
    return valid;
}

QCoro::Task<> CoopDispatchScreen::submitDispatch()
{
    // A second press while a waybill is being created ends here, without a signal, so one load is
    // not sent twice. The first run is still going and will emit submissionFinished itself.
    if (m_issuing)
        co_return;
    if (!validateForm()) {
        Q_EMIT submissionFinished();
        co_return;
    }
    // Gathers everything the rules need into one value, so planSubmission decides without looking
    // at the screen. Batches are read from the app state at this moment, not from m_received, and
    // quantity texts are added just for the selected ones.
    CoopDispatch::SubmissionInput input;
    input.selectedBatchIds = m_selectedBatchIds;
    input.selectedLotIds = m_selectedLotIds;
    input.destinationFacilityId = m_destinationId;
    input.aggregator = m_state.currentRole == UserRole::aggregator;
    input.batches = m_state.batches();
    input.dispatchableLots = m_lots;
    for (const BatchItem &batch : input.batches) {
        if (m_selectedBatchIds.contains(batch.batchId)) {
            input.weightTexts.insert(batch.batchId, loadedWeight(batch));
            input.bagsTexts.insert(batch.batchId, loadedBags(batch));
        }
    }
    input.varianceText = m_variance->toPlainText();
    const std::variant<CoopDispatch::Refusal, CoopDispatch::SubmissionPlan> planned = CoopDispatch::planSubmission(input);
    if (const auto *refusal = std::get_if<CoopDispatch::Refusal>(&planned)) {
        // Input the operator still has to supply gives a warning and any other refusal an error.
        // Nothing has been sent at this point and m_issuing is still false, so the form can be
        // corrected and submitted again.
        notice(refusal->message, int(refusal->tone == CoopDispatch::RefusalTone::missingInput ? AppSnackBar::Tone::warning
                                                                                             : AppSnackBar::Tone::error));
        Q_EMIT submissionFinished();
        co_return;
    }
    const CoopDispatch::SubmissionPlan plan = std::get<CoopDispatch::SubmissionPlan>(planned);
    // Set before the first co_await. From here control can return to the event loop, and this flag
    // is what turns away another submit; renderBar redraws the bar for the new state.
    m_issuing = true;
    renderBar();

    // The screen can be destroyed while the request is under way. The call therefore uses `state`,
    // `request` and `reply`, which live in the coroutine's own frame, and no member is touched
    // after the wait until `self` has been checked.
    QPointer<CoopDispatchScreen> self(this);
    AppState &state = m_state;
    const MixedDispatchRequest request =
        CoopDispatch::mixedDispatchRequest(plan, m_destinationId.value_or(QString()), transportTexts());
    DispatchRecord reply;
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        reply = co_await state.createConfirmedMixedDispatch(request);
    });
    if (!self)
        co_return; // closed meanwhile: nothing to show
    if (failure) {
        qCWarning(lcCoopDispatchScreen).noquote()
            << QStringLiteral("❌ [coop_dispatch_screen] Mixed dispatch waybill generation failed: ")
                   + DispatchErrorText::full(failure);
        qCWarning(lcCoopDispatchScreen).noquote() << QStringLiteral("   [coop_dispatch_screen STACK] caught by the screen");
        // The failure's own words without a leading "Bad state: ", where a person may read them.
        notice(UserErrorText::quotedOrClassified(failure, CoopDispatch::errorText(DispatchErrorText::message(failure)),
                                                 QStringLiteral("Cooperative dispatch")),
               int(AppSnackBar::Tone::error));
    } else {
        // The ticket combines the server's reply with the plan that was sent, not with the present
        // selection, and takes its time from the app's clock.
        m_ticket = CoopDispatch::issuedTicket(reply, plan, Clock::current().now());
        // The manifest takes the quantities as the fields hold them now.
        QList<CoopDispatch::LoadedBatch> loaded;
        for (const BatchItem &batch : plan.batchesToLoad)
            loaded.append({batch, loadedWeight(batch), loadedBags(batch)});
        m_manifest = CoopDispatch::manifestLines(loaded, plan.lotsToLoad);
        m_ticketShown = true;
        showTicket();
    }
    // The flag is cleared before render so the screen is drawn as idle again, and the signal comes
    // last so listeners find the final state. This runs after a failure too; then m_ticketShown is
    // untouched and the form keeps its entries for another try.
    m_issuing = false;
    render();
    Q_EMIT submissionFinished();
}

// ---- The issued ticket ----

QWidget *CoopDispatchScreen::buildTicketPage()
{
    auto *content = new QWidget(this);
    // The page starts empty. showTicket fills this column after each issue, so the scroll area and
    // its centring are built once and reused.
    m_ticketColumn = Kit::column(content, {0, 12, 0, 0}, 14);
    m_ticketScroll = coopStepScroll(content, "coopTicketScroll", this);
    return m_ticketScroll;
}

void CoopDispatchScreen::showTicket()
{
    // Removes the previous ticket first, or a second dispatch would stack its ticket below the old
    // one. m_pdfButton is pointed at the new button further down.
    Kit::clearLayout(m_ticketColumn);
    QWidget *content = m_ticketScroll->widget();
    auto *head = Kit::row(nullptr, 8);
    auto *icon = new QLabel(content);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("verified_user"), 24, QColor(AppTheme::Palette::emerald700)));
    head->addStretch(1);
    head->addWidget(icon);
    QLabel *issued = dispatchLabel(QStringLiteral("DISPATCH WAYBILL ISSUED"), "coopTicketIssued", 15, 800, AppTheme::Palette::emerald800,
                                   content);
    issued->setWordWrap(false);
    head->addWidget(issued);
    head->addStretch(1);
    m_ticketColumn->addLayout(head);

    auto *card = new WaybillTicketCard(m_ticket, m_destinationName, transportTexts(), content);
    card->setObjectName(QStringLiteral("coopTicketCard"));
    card->setFixedWidth(460);
    m_ticketColumn->addWidget(card, 0, Qt::AlignHCenter);

    auto *actions = new QWidget(content);
    actions->setMaximumWidth(520);
    auto *actionColumn = Kit::column(actions, {0, 0, 0, 0}, 10);
    m_pdfButton = Kit::primaryButton(QStringLiteral("Print / Share Driver Consignment Note (PDF)"), actions);
    m_pdfButton->setObjectName(QStringLiteral("coopTicketPdf"));
    // The returned task is dropped on purpose of the signal's form: a QCoro coroutine starts at
    // once and goes on without its task object, and its failures are caught inside.
    connect(m_pdfButton, &QPushButton::clicked, this, [this] { shareWaybillPdf(); });
    actionColumn->addWidget(m_pdfButton);
    QPushButton *another = Kit::secondaryButton(QStringLiteral("Create Another Truck Dispatch"), actions);
    another->setObjectName(QStringLiteral("coopTicketAnother"));
    connect(another, &QPushButton::clicked, this, [this] { createAnotherTruckDispatch(); });
    actionColumn->addWidget(another);
    QPushButton *history = Kit::textButton(QStringLiteral("View All Past Dispatches & Waybills"), actions);
    history->setObjectName(QStringLiteral("coopTicketHistory"));
    connect(history, &QPushButton::clicked, this, [this] {
        // Outside a navigator the lookup gives null and the press does nothing.
        if (Navigator *navigator = SafeNavigation::navigatorOf(this))
            navigator->pushNamed(QStringLiteral("/aggregator/dispatch-history"));
    });
    actionColumn->addWidget(history);
    m_ticketColumn->addWidget(actions, 0, Qt::AlignHCenter);
    m_ticketColumn->addStretch(1);
    // "Issue another truck" after a scroll down: the ticket starts at the top.
    m_ticketScroll->verticalScrollBar()->setValue(0);
}

QCoro::Task<> CoopDispatchScreen::shareWaybillPdf()
{
    // The facts are copied into the coroutine's frame before the wait, so the PDF describes this
    // ticket even if the operator starts another dispatch or closes the screen while it is being
    // made.
    CoopDispatch::TicketFacts facts;
    facts.ticket = m_ticket;
    facts.destinationName = m_destinationName;
    facts.originFacilityName = m_originName;
    facts.texts = transportTexts();
    facts.manifest = m_manifest;
    QPointer<CoopDispatchScreen> self(this);
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await CoopDispatch::shareTicketWaybill(facts);
    });
    if (!self)
        co_return;
    // A failure is reported but leaves the ticket as it is, since the waybill has already been
    // issued, and the share can be tried again. pdfFinished follows in both cases, unless the
    // screen has gone.
    if (failure)
        notice(QStringLiteral("Failed to generate PDF: ") + DispatchErrorText::message(failure), int(AppSnackBar::Tone::error));
    Q_EMIT pdfFinished();
}

void CoopDispatchScreen::createAnotherTruckDispatch()
{
    m_ticketShown = false;
    m_selectedBatchIds.clear();
    m_selectedLotIds.clear();
    m_manifest.clear();
    // These fields must keep their contents until now, because the ticket card and the PDF read
    // them. The chosen destination is not cleared here, so the next truck starts with the same
    // one.
    for (QLineEdit *edit : {m_truck, m_driverName, m_driverPhone, m_seal})
        edit->clear();
    m_variance->clear();
    // With the stored quantities gone, loadedWeight and loadedBags start again from each batch's
    // own figures instead of offering the last truck's numbers.
    m_weightTexts.clear();
    m_bagsTexts.clear();
    // The id sets were emptied directly, not through the toggle methods, so both list models are
    // told to refresh their selection before the screen is drawn.
    m_batchModel->refreshSelection();
    m_lotModel->refreshSelection();
    render();
}
