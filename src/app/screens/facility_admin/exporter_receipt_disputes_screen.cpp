/*
 * Draws a mill's quarantined deliveries as a list of cards and the form that disputes one of them.
 * The list page supplies its rows in fetchRows() and draws one card per row in render(), from the
 * m_rows it inherits. A card without a dispute pushes the form, and the form closes with true
 * after a successful send. That result comes back to the card's callback, which has the page
 * reload, so the cards are rebuilt from fresh rows and not edited in place. Callbacks that can run
 * later hold their widget through QPointer, because it may be gone by then.
 */
#include "screens/facility_admin/exporter_receipt_disputes_screen.h"

#include "l10n/shown_dates.h"
#include "l10n/user_error_text.h"
#include "navigation/page_flow.h"
#include "services/app_state.h"
#include "services/exporter/exporter_formats.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/centring_row.h"
#include "widgets/kit/kit.h"
#include "widgets/kit/kit_text_area.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// Turns a row value into label text. A missing or null value gives an empty string, so the
// caller's prefix then stands alone.
QString receiptDisputeText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Fifteen significant digits hide binary rounding: 0.30000000000000004 shows as 0.3, and 3.0
    // as 3 without a trailing ".0".
    if (value.metaType().id() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// Takes the shared staff wording for a failure and drops a technical prefix from its front,
// leaving the sentence itself.
QString receiptDisputeErrorText(const std::exception_ptr &error)
{
    QString text = FacilityStaffErrors::shownText(error);
    // The prefix is 11 characters long, counting its colon and the space after it, so the number
    // in mid() must change together with the text.
    if (text.startsWith(QLatin1String("Bad state: ")))
        text = text.mid(11);
    return text;
}

// The object name matters beyond styling: the card's constructor finds two of these lines again by
// it.
QLabel *receiptDisputeLine(const QString &text, const QString &objectName, QRgb color, QWidget *parent)
{
    QLabel *line = Kit::text(text, {13, 500, QColor::fromRgba(color)}, parent, Kit::TextLook::plain);
    line->setObjectName(objectName);
    line->setWordWrap(true);
    return line;
}

} // namespace

// Fills the card once from the row and has no way to refresh it. A disputed row ends with the
// submitted reason; otherwise the deadline and the button follow.
DisputeCard::DisputeCard(AppState &state, const QVariantMap &row, std::function<void()> onChanged, QWidget *parent)
    : QFrame(parent)
    , m_state(state)
    , m_row(row)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("exporterDisputeCard"));
    AppTheme::setRole(this, AppTheme::Role::card);
    const QVariant disputeId = row.value(QStringLiteral("dispute_id"));
    // A key that is absent gives an invalid QVariant and a JSON null gives a null one; both mean
    // that no dispute exists yet.
    m_disputed = disputeId.isValid() && !disputeId.isNull();
    auto *column = Kit::column(this, {18, 16, 18, 16}, 6);
    const QString waybill = receiptDisputeText(row.value(QStringLiteral("waybill_number")));
    QLabel *title = Kit::text(waybill.isEmpty() ? QStringLiteral("Waybill") : waybill,
                              {16, 700, AppTheme::Palette::slate900}, this, Kit::TextLook::plain);
    title->setObjectName(QStringLiteral("exporterDisputeTitle"));
    column->addWidget(title);
    column->addWidget(receiptDisputeLine(QStringLiteral("Exporter warehouse: ") + receiptDisputeText(row.value(QStringLiteral("destination"))),
                                         QStringLiteral("exporterDisputeWarehouse"), AppTheme::Palette::slate600, this));
    // Each as the backend returns it.
    column->addWidget(receiptDisputeLine(QStringLiteral("Reason: ") + receiptDisputeText(row.value(QStringLiteral("quarantine_reason")))
                                             + QStringLiteral(" · ")
                                             + receiptDisputeText(row.value(QStringLiteral("weight_variance_percent")))
                                             + QStringLiteral("% variance"),
                                         QStringLiteral("exporterDisputeReason"), AppTheme::Color::dangerText, this));
    // The helper's result went straight into the layout, so the label is looked up by name among
    // the card's children. The lookup must come after addWidget() and use the same name.
    AppTheme::setVerbatim(findChild<QLabel *>(QStringLiteral("exporterDisputeReason")));
    if (m_disputed) {
        column->addWidget(receiptDisputeLine(QStringLiteral("Dispute submitted: ")
                                                 + receiptDisputeText(row.value(QStringLiteral("dispute_reason"))),
                                             QStringLiteral("exporterDisputeSubmitted"), AppTheme::Palette::green800, this));
        // Leaving here keeps the deadline and the submit button off a card whose dispute is
        // already recorded.
        return;
    }
    column->addWidget(receiptDisputeLine(QStringLiteral("Dispute deadline: ")
                                             + receiptDisputeText(row.value(QStringLiteral("seller_dispute_deadline_at"))),
                                         QStringLiteral("exporterDisputeDeadline"), AppTheme::Palette::slate600, this));
    AppTheme::setVerbatim(findChild<QLabel *>(QStringLiteral("exporterDisputeDeadline")));
    column->addSpacing(6);
    auto *submit = new QPushButton(buttonCaption(QStringLiteral("Submit dispute")), this);
    submit->setObjectName(QStringLiteral("exporterDisputeSubmit"));
    AppTheme::setRole(submit, AppTheme::Role::secondaryButton);
    submit->setIcon(AppIcon::icon(QStringLiteral("assignment_late"), 18, QColor::fromRgba(AppTheme::Color::primary)));
    connect(submit, &QPushButton::clicked, this, [this] { openForm(); });
    column->addWidget(submit);
}

// Pushes the form with its own copy of the row and a plain pointer to the state, so building the
// form needs nothing from the card. The AppState must outlive both.
void DisputeCard::openForm()
{
    const QVariantMap row = m_row;
    AppState *state = &m_state;
    // A reload can replace the cards while the form is open, so the result handler checks that
    // this one still exists.
    QPointer<DisputeCard> self(this);
    PageFlow::push(
        this, QStringLiteral("SubmitDisputeScreen"),
        [state, row](QWidget *parent) -> QWidget * { return new SubmitDisputeScreen(*state, row, parent); },
        [self](const QVariant &result) {
            // Only a real boolean true counts as a submission. Without the type test, toBool()
            // would also accept a non-empty string such as "done"; a page left without submitting
            // causes no reload.
            if (self && result.metaType().id() == QMetaType::Bool && result.toBool() && self->m_onChanged)
                self->m_onChanged();
        });
}

ExporterReceiptDisputesScreen::ExporterReceiptDisputesScreen(QWidget *parent)
    : ExporterReceiptDisputesScreen(AppState::instance(), parent)
{
}

ExporterReceiptDisputesScreen::ExporterReceiptDisputesScreen(AppState &state, QWidget *parent)
    : StaffRowsPage(state, QStringLiteral("exporterReceiptDisputesScreen"), QStringLiteral("Exporter receipt disputes"),
                    parent)
{
    // Started here and not left to the base constructor, where virtual calls would not yet reach
    // this class's fetchRows() and render().
    reload();
}

// Hands the state's task on unchanged, so a failure in it surfaces where the caller awaits the
// rows.
QCoro::Task<QList<QVariantMap>> ExporterReceiptDisputesScreen::fetchRows()
{
    return m_state.loadSourceExporterQuarantines();
}

// readableSentence() gives nullopt when it finds no sentence fit to show, and only then does the
// base class's wording apply.
QString ExporterReceiptDisputesScreen::failureText(const std::exception_ptr &failure) const
{
    // A guard's or the backend function's own sentence stands; any other failed read in the
    // classification's words.
    if (const std::optional<QString> sentence = UserErrorText::readableSentence(failure))
        return *sentence;
    return StaffRowsPage::failureText(failure);
}



// Redraws the whole body on each call. clearBody() comes first because it returns the widget that
// the new labels and cards are parented to.
void ExporterReceiptDisputesScreen::render()
{
    QWidget *content = clearBody();
    // A true result means the load state has filled the page, so nothing else may be added below
    // it.
    if (renderLoadState({QStringLiteral("exporterDisputesSpinner"), QStringLiteral("exporterDisputesError"),
                         QStringLiteral("exporterDisputesRetry"), QString()}))
        return;
    // Equal stretches above and below hold the text in the vertical middle.
    auto centred = [&](const QString &text, const QString &objectName) {
        m_body->addStretch(1);
        QLabel *label = Kit::text(text, {15, 500, AppTheme::Palette::slate600}, content, Kit::TextLook::plain);
        label->setObjectName(objectName);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        m_body->addWidget(label);
        m_body->addStretch(1);
    };
    // Tested after the load state, so that a list still loading or failed is not reported as
    // having no decisions.
    if (m_rows.isEmpty()) {
        centred(QStringLiteral("No exporter quarantine decisions require your attention."), QStringLiteral("exporterDisputesEmpty"));
        return;
    }
    m_body->addWidget(Kit::text(QStringLiteral("Quarantined deliveries"), {18, 700, AppTheme::Palette::slate900}, content, Kit::TextLook::plain));
    QLabel *guidance = Kit::text(QStringLiteral("You may dispute a shortage or damaged-seal decision within seven days. You "
                                                "can see only dispatches from your mill."),
                                 {13, 400, AppTheme::Palette::slate500}, content, Kit::TextLook::plain);
    guidance->setWordWrap(true);
    m_body->addWidget(guidance);
    QPointer<ExporterReceiptDisputesScreen> self(this);
    for (const QVariantMap &row : m_rows)
        m_body->addWidget(new DisputeCard(m_state, row, [self] {
            if (self)
                self->reload();
        }, content));
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    m_body->addStretch(1);
}

// The top bar sits outside the scroller and stays in view while the card scrolls. The row is
// copied, so the form does not depend on the card that opened it.
SubmitDisputeScreen::SubmitDisputeScreen(AppState &state, const QVariantMap &row, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_row(row)
{
    setObjectName(QStringLiteral("submitDisputeScreen"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 0);
    column->addWidget(PageFlow::topBar(this, QStringLiteral("Submit receipt dispute")));
    auto *content = new QWidget(this);
    auto *contentColumn = Kit::column(content, {20, 16, 20, 20});
    QFrame *card = Kit::card(content, QStringLiteral("submitDisputeCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    card->setMaximumWidth(720);
    auto *cardColumn = Kit::column(card, {20, 18, 20, 20}, 12);
    cardColumn->addWidget(Kit::text(QStringLiteral("Explain what you dispute"), {17, 700, AppTheme::Palette::slate900}, card, Kit::TextLook::plain));
    QLabel *guidance = Kit::text(QStringLiteral("For example: “Our sealed waybill and loading photos show 60 bags; the "
                                                "warehouse recorded 59.”"),
                                 {13, 400, AppTheme::Palette::slate500}, card, Kit::TextLook::plain);
    guidance->setWordWrap(true);
    cardColumn->addWidget(guidance);
    m_explanation = Kit::addTextArea(cardColumn, QStringLiteral("Dispute explanation"), QStringLiteral("disputeExplanationField"), 5,
                                     card);
    m_explanation->setAccessibleName(QStringLiteral("Dispute explanation"));
    m_sendButton = new Kit::BusyButton(QStringLiteral("Submit dispute"), card);
    m_sendButton->setObjectName(QStringLiteral("disputeSendButton"));
    m_sendButton->setIcon(AppIcon::icon(QStringLiteral("send"), 18, QColor::fromRgba(AppTheme::Palette::white)));
    m_sendButton->setStyleSheet(Kit::compactButtonStyle(true)
                                + QStringLiteral("QPushButton { min-height: 44px; font-size: 15px; }"));
    // The coroutine starts at once and runs on although the returned task is dropped.
    connect(m_sendButton, &QPushButton::clicked, this, [this] { send(); });
    cardColumn->addWidget(m_sendButton);
    contentColumn->addLayout(centringRow(card));
    contentColumn->addStretch(1);
    column->addWidget(Kit::verticalScroller(content, this, QStringLiteral("policyScrollViewport")), 1);
}

// Checks the text, locks the button, waits for the backend, then either shows the failure or
// closes the page.
QCoro::Task<> SubmitDisputeScreen::send()
{
    // send() is public, so the disabled button alone would not stop a second call while one is
    // running.
    if (m_sending)
        co_return;
    const QString explanation = m_explanation->toPlainText().trimmed();
    QPointer<SubmitDisputeScreen> self(this);
    // Outer blanks do not count: "  59 bags  " trims to 7 characters and is refused, while "bag 7
    // torn" has exactly 10 and passes.
    if (explanation.size() < 10) {
        // The refusal goes once the explanation is long enough.
        ToastWidget::dismissWhen(Kit::colouredNotice(this,
                                                     QStringLiteral("Explain the dispute in at least 10 characters."),
                                                     AppTheme::Palette::gray800),
                                 [self] { return !self || self->m_explanation->toPlainText().trimmed().size() >= 10; });
        co_return;
    }
    AppState *state = &m_state;
    const QString receipt = receiptDisputeText(m_row.value(QStringLiteral("exporter_warehouse_receipt_id")));
    // Set before the wait, since the event loop runs during it and can deliver another call.
    m_sending = true;
    m_sendButton->setCaption(QStringLiteral("Submitting..."));
    m_sendButton->setEnabled(false);
    // failureOf() hands an exception back as a value, null on success, so both outcomes pass
    // through the same lines below.
    std::exception_ptr failure = co_await Awaited::failureOf(state->submitExporterReceiptDispute(explanation, receipt));
    // The page may have been closed during the wait. No member may be touched before this test.
    if (!self)
        co_return;
    // Unlocked before the outcome is examined, so a failure leaves a form that can be sent again
    // with its text intact.
    m_sending = false;
    m_sendButton->setCaption(QStringLiteral("Submit dispute"));
    m_sendButton->setEnabled(true);
    if (failure) {
        Kit::colouredNotice(this, receiptDisputeErrorText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    // Emitted while the page is still open; the true passed to close() is the value that
    // DisputeCard::openForm() waits for.
    Q_EMIT submitted();
    PageFlow::close(this, QVariant(true));
}
