/*
 * Shows aggregator facility applications as queue cards and lets a reviewer decide one in a modal
 * dialog. The rows come from the app state, each becomes a card, and a click on a card passes its
 * row to `reviewApplication`. That coroutine opens the dialog, waits for its result map of
 * decision, type and reason, and hands the three to `decide`, which checks the reason, sends the
 * decision and reloads the queue. Both coroutines can outlive the screen, so they test a
 * `QPointer` to it after waiting and before touching it again.
 */
#include "screens/admin/aggregator_facility_review_queue_screen.h"

#include "l10n/user_error_text.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace {

ReviewCard aggregatorQueueCard(const QVariantMap &row)
{
    ReviewCard card;
    // The operator's phone serves as the key when the row has no facility id.
    card.key = ReviewRules::textOr(row, QStringLiteral("facility_id"), ReviewRules::text(row, QStringLiteral("operator_phone")));
    card.title = ReviewRules::textOr(row, QStringLiteral("business_name"), QStringLiteral("Facility"));
    // County and owner share a line and fall back separately: a county "Nakuru" without an owner
    // reads "Nakuru · —".
    card.lines << ReviewRules::textOr(row, QStringLiteral("county"), QStringLiteral("\u2014")) + QStringLiteral(" · ")
            + ReviewRules::textOr(row, QStringLiteral("owner_name"), QStringLiteral("\u2014"));
    card.lines << ReviewRules::textOr(row, QStringLiteral("operator_phone"), QString());
    card.chips << ReviewRules::facilityTypeLabel(ReviewRules::textOr(row, QStringLiteral("primary_facility_type"), QString()))
               << ReviewRules::textOr(row, QStringLiteral("verification_status"), QStringLiteral("submitted"));
    card.greenChips = 1;
    // The whole row travels with the card, so a click can open the review from the model's data
    // without looking the application up again.
    card.row = row;
    return card;
}

// The review dialog's content: the details, the facility type, the reason and the buttons.
class AggregatorDecisionForm : public QWidget
{
public:
    // Builds the form from top to bottom and leaves the three buttons unconnected; the code that
    // creates the form wires them to the modal. `phone` comes in separately because the caller has
    // already checked that it is not empty.
    AggregatorDecisionForm(const QVariantMap &row, const QString &phone, ResponsiveModal *modal) : m_modal(modal)
    {
        setObjectName(QStringLiteral("aggregatorDecisionForm"));
        // The details wrap to the dialog's width and scroll in the modal's body when they
        // outgrow it; the buttons are the modal's action row, always in view under them. So
        // the dialog is as tall as its details need, up to the modal's cap.
        QWidget *content = this;
        auto *details = Kit::column(content, {20, 8, 20, 8}, 6);
        const struct {
            const char *label;
            QVariant value;
        } rows[] = {{"Manager", row.value(QStringLiteral("owner_name"))},
                    {"Phone", phone},
                    {"Region / Location", row.value(QStringLiteral("county"))},
                    {"Tax ID / PIN", row.value(QStringLiteral("kra_pin"))},
                    {"Permit Number", row.value(QStringLiteral("permit_number"))},
                    {"Storage (MT)", row.value(QStringLiteral("storage_capacity_mt"))}};
        // `detailRow` returns null for a blank value, so an application without a permit number
        // simply has no such line, not an empty one.
        for (const auto &r : rows) {
            if (QWidget *line = AggregatorFacilityReviewQueueScreen::detailRow(QString::fromLatin1(r.label), r.value, content))
                details->addWidget(line);
        }
        details->addSpacing(6);
        details->addWidget(ReviewUi::label(QStringLiteral("Primary facility role (provisioned trace type)"), 13, 700,
                                           ReviewUi::kValue, content));
        // The type already on the application is preselected, with "collection_hub" standing in
        // for a missing one. `m_type` starts with the same value, so pressing a button without
        // touching the radios still sends a type.
        const QString chosen = ReviewRules::textOr(row, QStringLiteral("primary_facility_type"), QStringLiteral("collection_hub"));
        m_type = chosen;
        // The group makes the radios exclusive, so checking one unchecks the one before it.
        m_group = new QButtonGroup(this);
        for (const ReviewRules::FacilityTypeOption &option : ReviewRules::facilityTypeOptions()) {
            auto *radio = new QRadioButton(option.label, content);
            radio->setObjectName(QStringLiteral("facilityTypeOption:") + option.value);
            // The initial check happens before `toggled` is connected. Were it connected first,
            // the preselection would count as the reviewer's own choice and stop the dialog from
            // being dismissed before anything was entered.
            radio->setChecked(option.value == chosen);
            radio->setToolTip(option.description);
            m_group->addButton(radio);
            details->addWidget(radio);
            QLabel *description = ReviewUi::label(option.description, 12, 400, AppTheme::Palette::slate500, content);
            description->setWordWrap(true);
            description->setContentsMargins(26, 0, 0, 4);
            details->addWidget(description);
            // The handler runs long after this loop, so it captures its own copy of the value and
            // not the loop's reference.
            const QString value = option.value;
            // Moving from one radio to another emits `toggled` twice, off for the old one and on
            // for the new. Reacting to "on" alone keeps the old radio from overwriting `m_type`.
            QObject::connect(radio, &QRadioButton::toggled, this, [this, value](bool on) {
                if (on) {
                    m_type = value;
                    keepEntered();
                }
            });
        }
        details->addSpacing(6);
        details->addWidget(ReviewUi::label(QStringLiteral("Reason (required for reject / suspend)"), 12, 600, AppTheme::Palette::slate600, content));
        m_reason = new QPlainTextEdit(content);
        m_reason->setObjectName(QStringLiteral("aggregatorDialogReason"));
        // Room for two lines of text plus 18 px for border and padding: a line spacing of 16 px
        // gives a field 50 px high. Longer reasons scroll inside it.
        m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 2 + 18);
        m_reason->setStyleSheet(AppTheme::sheet(QStringLiteral("QPlainTextEdit { background: %slate50; border: 1px solid %slate200;"
                                               " border-radius: 10px; padding: 4px 6px; font-size: 13px; }")));
        // Any edit counts, and emptying the field again does not make the dialog dismissible once
        // more.
        QObject::connect(m_reason, &QPlainTextEdit::textChanged, this, [this] { keepEntered(); });
        details->addWidget(m_reason);

        auto *actions = new QWidget(this);
        actions->setObjectName(QStringLiteral("aggregatorDialogActions"));
        auto *buttons = Kit::row(actions, {0, 0, 0, 0});
        // The stretch comes before the buttons and pushes them to the right edge.
        buttons->addStretch(1);
        m_cancel = ReviewUi::button(QStringLiteral("Cancel"), ReviewUi::ButtonLook::outlined, QString(), this,
                                    QStringLiteral("aggregatorDialogCancel"));
        m_reject = ReviewUi::button(QStringLiteral("Reject"), ReviewUi::ButtonLook::textRed, QString(), this,
                                    QStringLiteral("aggregatorDialogReject"));
        m_verify = ReviewUi::button(QStringLiteral("Verify"), ReviewUi::ButtonLook::filledGreen, QString(), this,
                                    QStringLiteral("aggregatorDialogVerify"));
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_reject);
        buttons->addWidget(m_verify);
        details->addWidget(actions);
        ResponsiveModal::markActions(actions);
    }

    // The type and the reason are read when a decision button is pressed, so they reflect the
    // latest input. The reason is returned as typed; `decide` trims it.
    QString type() const { return m_type; }
    QString reason() const { return m_reason->toPlainText(); }
    // Public so that the modal's body builder can connect them; the constructor sets all three.
    QPushButton *m_cancel = nullptr;
    QPushButton *m_reject = nullptr;
    QPushButton *m_verify = nullptr;

private:
    // Once a reason is typed or a type chosen, a press beside the dialog or Escape no
    // longer closes it: only its own buttons do.
    void keepEntered()
    {
        // The pointer clears itself when the modal is destroyed, so a late edit does nothing.
        if (m_modal)
            m_modal->setDismissible(false);
    }

    QPointer<ResponsiveModal> m_modal;
    QButtonGroup *m_group = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QString m_type;
};

} // namespace

namespace {

ReviewQueueScreen::Texts aggregatorQueueTexts()
{
    ReviewQueueScreen::Texts texts;
    texts.objectName = QStringLiteral("aggregatorFacilityReviewQueueScreen");
    texts.title = QStringLiteral("Aggregator facility reviews");
    texts.denied = QStringLiteral("Compliance-officer authorization is required to review aggregator facility applications.");
    texts.empty = QStringLiteral("No aggregator applications awaiting review.");
    texts.failureHeading = QStringLiteral("Could not load the aggregator facility applications.");
    return texts;
}

} // namespace

// Passes the fixed texts to the base class and connects the card click. The row is copied out of
// the index at once, so the review does not depend on the index staying valid while its dialog is
// open.
AggregatorFacilityReviewQueueScreen::AggregatorFacilityReviewQueueScreen(AppState &state, QWidget *parent)
    : ReviewQueueScreen(state, aggregatorQueueTexts(), parent)
{
    connect(delegate(), &ReviewCardDelegate::cardClicked, this, [this](const QModelIndex &index) {
        reviewApplication(index.data(ReviewCardModel::RowRole).toMap());
    });
}

// An exception from the service is not caught here; it passes through the task to whoever awaits
// the rows.
QCoro::Task<QList<QVariantMap>> AggregatorFacilityReviewQueueScreen::loadRows()
{
    const QList<QVariantMap> rows = co_await m_state.loadAggregatorFacilityReviewQueue();
    co_return rows;
}

ReviewCard AggregatorFacilityReviewQueueScreen::cardOf(const QVariantMap &row) const
{
    return aggregatorQueueCard(row);
}

// Static, so the dialog's form can use it without a screen. The label belongs to `parent` once
// made, and the caller has to test for null before adding it to a layout.
QWidget *AggregatorFacilityReviewQueueScreen::detailRow(const QString &label, const QVariant &value, QWidget *parent)
{
    const QString text = ReviewRules::text(value);
    if (text.isEmpty())
        return nullptr;
    auto *line = new QLabel(parent);
    line->setObjectName(QStringLiteral("aggregatorDetail:") + label);
    // The bold caption needs rich text, so label and value are both escaped below: a county
    // entered as "A<B" appears exactly so and is not read as markup.
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setText(AppTheme::sheet(QStringLiteral("<b style=\"color:%slate900\">")) + label.toHtmlEscaped() + QStringLiteral(": </b>")
                  + text.toHtmlEscaped());
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { font-size: 13px; color: %slate700; background: transparent; }")));
    return line;
}

// Takes the row by value because the coroutine goes on after the click handler has returned, when
// a reference to the handler's temporary map would dangle.
QCoro::Task<> AggregatorFacilityReviewQueueScreen::reviewApplication(QVariantMap row)
{
    const QString phone = ReviewRules::textOr(row, QStringLiteral("operator_phone"), QString());
    if (phone.isEmpty()) {
        // Opening a dialog whose decision cannot be sent would only waste the reviewer's time.
        ReviewUi::showSnack(this, QStringLiteral("Operator phone is missing."), ReviewUi::kRed);
        co_return;
    }
    // A message about another application (its missing phone) does not stay under the
    // dialog of this one.
    ToastWidget::dismissFor(this);
    // The screen can be destroyed while the dialog is open; this pointer is how the code after the
    // wait finds out.
    QPointer<AggregatorFacilityReviewQueueScreen> self(this);
    ResponsiveModalOptions options;
    options.title = ReviewRules::textOr(row, QStringLiteral("business_name"), QStringLiteral("Facility application"));
    options.desktopMaxWidth = 460;
    options.alwaysDialog = true;
    options.dialogWindowMargin = 24;
    options.closeButton = false;
    // The builder captures copies of the row and the phone, so it does not rely on this
    // coroutine's locals.
    ResponsiveModal::BodyBuilder body = [row, phone](ResponsiveModal *modal) -> QWidget * {
        auto *form = new AggregatorDecisionForm(row, phone, modal);
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(form->m_cancel, &QPushButton::clicked, form, [guard] {
            if (guard)
                guard->dismiss();
        });
        // Closes the modal with the form's current values packed into a map, which arrives as the
        // result of the wait below. The connections name `form` as their context, so Qt drops them
        // with the form and the raw pointer is not used after its deletion.
        auto decide = [guard, form](const QString &decision) {
            if (guard)
                guard->closeWith(QVariantMap{{QStringLiteral("decision"), decision},
                                             {QStringLiteral("type"), form->type()},
                                             {QStringLiteral("reason"), form->reason()}});
        };
        QObject::connect(form->m_reject, &QPushButton::clicked, form, [decide] { decide(QStringLiteral("rejected")); });
        QObject::connect(form->m_verify, &QPushButton::clicked, form, [decide] { decide(QStringLiteral("verified")); });
        return form;
    };
    const std::optional<QVariant> chosen = co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    // Without a result no decision was made, so nothing is sent and the queue is not reloaded.
    if (!self || !chosen)
        co_return;
    const QVariantMap choice = chosen->toMap();
    co_await decide(phone, choice.value(QStringLiteral("decision")).toString(), choice.value(QStringLiteral("type")).toString(),
                    choice.value(QStringLiteral("reason")).toString());
}

// Sends one decision and reports how it went. The strings are taken by value so that they live in
// the coroutine's frame across the waits.
QCoro::Task<> AggregatorFacilityReviewQueueScreen::decide(QString phone, QString decision, QString type, QString reason)
{
    QPointer<AggregatorFacilityReviewQueueScreen> self(this);
    const QString trimmed = reason.trimmed();
    // The length is counted after trimming: " ok " leaves two characters and is refused for a
    // rejection, while "bad" passes. Verifying needs no reason.
    if (decision != QLatin1String("verified") && trimmed.size() < 3) {
        ReviewUi::showSnack(this, QStringLiteral("Enter a reason of at least 3 characters."), ReviewUi::kRed);
        co_return;
    }
    // A blank reason is sent as no value, not as an empty string. A reason typed for a
    // verification is still sent, however short.
    std::optional<QString> sentReason;
    if (!trimmed.isEmpty())
        sentReason = trimmed;
    // The exception is kept and handled after the `try`, so that success and failure both pass the
    // check that the screen still exists before a message is shown on it.
    std::exception_ptr failure;
    try {
        co_await m_state.reviewAggregatorFacilityApplication(phone, decision, type, sentReason);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failure ends here without a reload, so the list stays as it was and the application can be
    // opened again.
    if (failure) {
        ReviewUi::showSnack(this, UserErrorText::actionMessage(failure, QStringLiteral("Aggregator facility review")), ReviewUi::kRed);
        co_return;
    }
    if (decision == QLatin1String("verified"))
        AppSnackBar::showMessage(this, QStringLiteral("Verified as ") + ReviewRules::facilityTypeLabel(type) + QLatin1Char('.'));
    else
        AppSnackBar::showMessage(this, QStringLiteral("Application marked ") + decision + QLatin1Char('.'));
    // Reached only after the service accepted the decision; reloading brings the list in line with
    // the new status.
    co_await reload();
}
