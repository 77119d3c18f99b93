/*
 * Lists the warehouse receipts held in quarantine and lets the user settle each one by releasing
 * the stock or recording a return. A page load fetches the rows, the list screen keeps them in
 * m_receipts and builds a card for each, and a card's button opens the decision page with a copy
 * of its row. The decision page sends the choice and its reason through AppState. On success it
 * closes with the value true, which makes the waiting list screen load again. Both pages work
 * across coroutine suspensions, so each holds a QPointer to itself and checks it before touching
 * members afterwards.
 */
#include "screens/exporter/exporter_quarantine_screen.h"

#include "navigation/safe_navigation.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/page_load.h"
#include "widgets/page_state_stack.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

using ExporterValues::textOr;

// Shown in place of a missing value, so that a gap in a receipt reads as a dash and not as blank
// text.
const QString kQuarantineDash = QStringLiteral("\u2014");

QString quarantineField(const QVariantMap &row, const char *key, const QString &fallback)
{
    return textOr(row.value(QString::fromLatin1(key)), fallback);
}

} // namespace

// ---- Card ----

QString ReceiptCard::originLine(const QVariantMap &receipt)
{
    // The line is dropped only when both values are missing; if one is there, the other is marked
    // with a dash. Origin "Hill Store" with weight 120 gives "Hill Store · 120 kg received", and
    // without the weight it gives "Hill Store · received weight —".
    const QVariant origin = receipt.value(QStringLiteral("origin_facility_name"));
    const QVariant weight = receipt.value(QStringLiteral("received_weight_kg"));
    if (!ExporterValues::hasText(origin) && !ExporterValues::hasText(weight))
        return {};
    return textOr(origin, kQuarantineDash) + QStringLiteral(" \u00B7 ")
        + (ExporterValues::hasText(weight) ? ExporterValues::plainText(weight) + QStringLiteral(" kg received")
                                           : QStringLiteral("received weight ") + kQuarantineDash);
}

QString ReceiptCard::reasonLine(const QVariantMap &receipt)
{
    // The reason part is present even without a stored reason, while the variance is added only
    // when it has text: "Reason: moisture · 4.2% variance", or just "Reason: —".
    QString line = QStringLiteral("Reason: ") + quarantineField(receipt, "quarantine_reason", kQuarantineDash);
    const QVariant variance = receipt.value(QStringLiteral("weight_variance_percent"));
    if (ExporterValues::hasText(variance))
        line += QStringLiteral(" \u00B7 ") + ExporterValues::plainText(variance) + QStringLiteral("% variance");
    return line;
}

QString ReceiptCard::disputeLine(const QVariantMap &receipt)
{
    // A missing key gives an invalid variant and a stored null gives a null one; both count as no
    // dispute, and the line then shows the deadline for raising one.
    const QVariant dispute = receipt.value(QStringLiteral("dispute_id"));
    if (dispute.isValid() && !dispute.isNull())
        return QStringLiteral("Seller dispute: ") + quarantineField(receipt, "dispute_reason", kQuarantineDash);
    return QStringLiteral("Seller dispute deadline: ") + quarantineField(receipt, "seller_dispute_deadline_at", kQuarantineDash);
}

ReceiptCard::ReceiptCard(const QVariantMap &receipt, std::function<void(QVariantMap)> onReview, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("quarantineReceiptCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this object because QLabel is itself a QFrame: a plain QFrame rule would
    // draw the border around each label in the card too. It has to match the object name set
    // above.
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#quarantineReceiptCard { background: %white; border: 1px solid %slate200;"
                                 " border-radius: 16px; }")));
    auto *column = Kit::column(this, {16, 16, 16, 16}, 6);
    QLabel *title = Kit::text(quarantineField(receipt, "receipt_number", QStringLiteral("Warehouse receipt")),
                              {16, 700}, this, Kit::TextLook::body);
    title->setObjectName(QStringLiteral("receiptCardTitle"));
    column->addWidget(title);
    // An empty origin line adds no label, so the column leaves no gap for it.
    const QString originText = originLine(receipt);
    if (!originText.isEmpty()) {
        QLabel *origin =
            Kit::text(originText, {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, this, Kit::TextLook::body);
        origin->setObjectName(QStringLiteral("receiptCardOrigin"));
        column->addWidget(origin);
    }
    QLabel *reason = Kit::text(reasonLine(receipt), {13, 700, QColor::fromRgba(AppTheme::Palette::red700)}, this,
                               Kit::TextLook::body);
    reason->setObjectName(QStringLiteral("receiptCardReason"));
    // The reason's stored kind and the deadline's timestamp are shown as the backend sent them.
    AppTheme::setVerbatim(reason);
    column->addWidget(reason);
    QLabel *dispute = Kit::text(disputeLine(receipt), {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this,
                                Kit::TextLook::body);
    dispute->setObjectName(QStringLiteral("receiptCardDispute"));
    AppTheme::setVerbatim(dispute);
    column->addWidget(dispute);
    column->addSpacing(6);
    QPushButton *review = Kit::primaryButton(QStringLiteral("Review final decision"), this);
    review->setObjectName(QStringLiteral("reviewDecisionButton"));
    // The lambda keeps its own copies of the callback and the row, since the constructor's receipt
    // reference may be gone by the time of the click. The callback must not be empty, as calling
    // an empty std::function throws.
    connect(review, &QPushButton::clicked, this, [onReview, receipt] { onReview(receipt); });
    column->addWidget(review);
}

// ---- List ----

ExporterQuarantineScreen::ExporterQuarantineScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_load(new PageLoad<QList<QVariantMap>>(this))
{
    setObjectName(QStringLiteral("exporterQuarantineScreen"));
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    // The app bar may be null, in which case the page starts directly with its content.
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, QStringLiteral("Quarantine review")))
        layout->addWidget(bar);
    m_pages = new PageStateStack(QStringLiteral("quarantine"), this);
    m_list = ExporterResponsiveLayout::constrainedListView(m_pages, {});
    m_pages->setContent(m_list);
    layout->addWidget(m_pages, 1);
    QPointer<ExporterQuarantineScreen> self(this);
    PageLoadView view;
    view.failureHeading = QStringLiteral("Could not load the quarantined receipts.");
    view.retry = [self] {
        if (self)
            self->reload();
    };
    // render() reads m_receipts and not the load, so this copy has to be in place before finished
    // runs.
    view.showLoaded = [this] { m_receipts = m_load->value(); };
    view.finished = [this] {
        // After a failed load the old rows are dropped, so m_receipts never holds receipts from an
        // earlier success. render() then returns early, and reloaded() is still emitted, for
        // failure as for success.
        if (m_load->status() == PageLoadBase::Status::failed)
            m_receipts.clear();
        render();
        Q_EMIT reloaded();
    };
    // The callbacks are attached before the first load starts, so that its outcome reaches them.
    m_pages->follow(m_load, std::move(view));
    reload();
}

bool ExporterQuarantineScreen::isLoading() const
{
    // A load that has not been started yet counts as loading, so callers do not mistake it for a
    // finished, empty list.
    return m_load->status() == PageLoadBase::Status::unset || m_load->isRunning();
}

void ExporterQuarantineScreen::reload()
{
    // The loader captures the AppState pointer and not the screen, so running it does not depend
    // on the screen still existing.
    AppState *state = &m_state;
    m_load->start([state] { return state->loadExporterQuarantinedReceipts(); });
}

void ExporterQuarantineScreen::render()
{
    if (m_load->status() != PageLoadBase::Status::succeeded)
        return;
    if (m_receipts.isEmpty()) {
        QLabel *empty = Kit::centredMessage(QStringLiteral("No receipts are awaiting quarantine review."));
        empty->setObjectName(QStringLiteral("quarantineEmpty"));
        m_list->setChildren({empty});
        return;
    }
    QLabel *heading = Kit::text(QStringLiteral("Quarantined coffee"), {18, 700}, nullptr, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("quarantineHeading"));
    QLabel *text =
        Kit::text(QStringLiteral("The seller has seven days to dispute the receipt. An exporter organisation "
                                 "manager records the final release or return decision."),
                  {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, nullptr, Kit::TextLook::body);
    // The cards' callbacks check this pointer before using the screen. The task from
    // reviewDecision() is not awaited: a QCoro task starts at once and runs on after its Task
    // object is dropped.
    QPointer<ExporterQuarantineScreen> self(this);
    QList<QWidget *> cards;
    for (const QVariantMap &receipt : m_receipts)
        cards.append(new ReceiptCard(receipt, [self](QVariantMap row) {
            if (self)
                self->reviewDecision(row);
        }));
    m_list->setChildren({heading, text, ExporterResponsiveLayout::cardGrid(cards)});
}

QCoro::Task<> ExporterQuarantineScreen::reviewDecision(QVariantMap receipt)
{
    // The receipt is taken by value and so lives in the coroutine's frame, even if a reload
    // replaces the card that passed it. The screen itself may be destroyed while the decision page
    // is open, hence the pointer taken before the wait.
    QPointer<ExporterQuarantineScreen> self(this);
    AppState *state = &m_state;
    Navigator::PageBuilder builder = [state, receipt](QWidget *parent) -> QWidget * {
        return new ResolveScreen(*state, receipt, parent);
    };
    const QVariant result = co_await ExporterPageOpening::pushForResult(this, QStringLiteral("ResolveScreen"), std::move(builder));
    // The type is tested as well as the value, because QVariant would also convert the string
    // "true" to true. A page closed without a result gives no bool and causes no reload.
    const bool decided = result.typeId() == QMetaType::Bool && result.toBool();
    if (self && decided)
        self->reload();
}

// ---- Decision ----

ResolveScreen::ResolveScreen(AppState &state, QVariantMap receipt, QWidget *parent)
    : QWidget(parent), m_state(state), m_receipt(std::move(receipt))
{
    setObjectName(QStringLiteral("resolveScreen"));
    ExporterResponsiveLayout::fillPageGround(this);
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, QStringLiteral("Final quarantine decision")))
        layout->addWidget(bar);

    QFrame *outcome = Kit::sectionCard(QStringLiteral("1. Decide the stock outcome"), QString(), nullptr,
                                       QStringLiteral("exporterCard"));
    auto *choice = new QWidget(outcome);
    auto *choiceRow = Kit::row(choice, {0, 0, 0, 0}, 0);
    m_releaseChoice = new QPushButton(QStringLiteral("Release to available inventory"), choice);
    m_releaseChoice->setObjectName(QStringLiteral("decisionRelease"));
    m_returnChoice = new QPushButton(QStringLiteral("Record return"), choice);
    m_returnChoice->setObjectName(QStringLiteral("decisionReturn"));
    // A checkable button toggles itself on click, so clicking the chosen segment would uncheck it.
    // Both click handlers go through setRelease(), whose refresh() sets the two checked states
    // again from m_release.
    for (QPushButton *segment : {m_releaseChoice, m_returnChoice}) {
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        choiceRow->addWidget(segment, 1);
    }
    connect(m_releaseChoice, &QPushButton::clicked, this, [this] { setRelease(true); });
    connect(m_returnChoice, &QPushButton::clicked, this, [this] { setRelease(false); });
    Kit::columnOf(outcome)->addWidget(choice);

    QFrame *record =
        Kit::sectionCard(QStringLiteral("2. Record the decision"), QString(), nullptr, QStringLiteral("exporterCard"));
    Kit::columnOf(record)->addWidget(Kit::text(QStringLiteral("Decision reason"),
                                             {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, record,
                                             Kit::TextLook::body));
    m_reason = new QPlainTextEdit(record);
    m_reason->setObjectName(QStringLiteral("decisionReason"));
    // Tab moves on to the next control instead of typing a tab into the reason.
    m_reason->setTabChangesFocus(true);
    // Room for three lines plus 26 px: with a line spacing of 16 px the height is 16 * 3 + 26 = 74
    // px. Longer text scrolls.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 3 + 26);
    Kit::columnOf(record)->addWidget(m_reason);
    m_confirm = Kit::primaryButton(QStringLiteral("Confirm final decision"), record);
    m_confirm->setObjectName(QStringLiteral("confirmDecisionButton"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { save(); });
    Kit::columnOf(record)->addWidget(m_confirm);

    layout->addWidget(ExporterResponsiveLayout::constrainedListView(this, {outcome, record}), 1);
    // Comes last because refresh() uses both segments and the confirm button, which must exist by
    // then.
    refresh();
}

void ResolveScreen::setRelease(bool release)
{
    m_release = release;
    refresh();
}

void ResolveScreen::refresh()
{
    const QString on = AppTheme::sheet(QStringLiteral("QPushButton { background: %green700; color: white; border: 1px solid %green700;"
                                      " padding: 10px 12px; font-weight: 700; min-height: 0; border-radius: %1; }"));
    const QString off = AppTheme::sheet(QStringLiteral("QPushButton { background: %white; color: %slate700; border: 1px solid %slate300;"
                                       " padding: 10px 12px; font-weight: 600; min-height: 0; border-radius: %1; }"));
    // Each value fills the %1 after "border-radius: " and carries further declarations with it.
    // The left one expands to "border-radius: 0px; border-top-left-radius: 12px;
    // border-bottom-left-radius: 12px;", so only the outer corners are round and the segments meet
    // in a straight edge. The 0px must stay first, or it would override the corners.
    const QString leftRadius = QStringLiteral("0px; border-top-left-radius: 12px; border-bottom-left-radius: 12px");
    const QString rightRadius = QStringLiteral("0px; border-top-right-radius: 12px; border-bottom-right-radius: 12px");
    m_releaseChoice->setChecked(m_release);
    m_returnChoice->setChecked(!m_release);
    m_releaseChoice->setStyleSheet((m_release ? on : off).arg(leftRadius));
    m_returnChoice->setStyleSheet((!m_release ? on : off).arg(rightRadius));
    m_confirm->setEnabled(!m_saving);
    m_confirm->setText(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Confirm final decision"));
    // The bundled check icon, not a glyph of the system font.
    m_confirm->setIcon(m_saving ? QIcon() : AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
}

QCoro::Task<> ResolveScreen::save()
{
    QPointer<ResolveScreen> self(this);
    AppState *state = &m_state;
    // Ignores a second call while a request is running, so that one decision is not sent twice,
    // whatever state the button is in.
    if (m_saving)
        co_return;
    const QString reason = m_reason->toPlainText();
    // Outer blanks do not count towards the minimum of 10 characters: "too short" has 9 and is
    // refused, "wet sample" has 10 and passes. The text is sent as typed, blanks included. This
    // check comes before m_saving is set, so a refusal leaves the form usable.
    if (reason.trimmed().size() < 10) {
        exporterNotice(this, QStringLiteral("Add a short final decision note."), Kit::Tone::neutral);
        co_return;
    }
    m_saving = true;
    refresh();
    const QString receiptId = ExporterValues::plainText(m_receipt.value(QStringLiteral("exporter_warehouse_receipt_id")));
    const bool release = m_release;
    // The failure arrives as a value and not as a thrown exception, so the check of self below
    // comes first on both outcomes.
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->resolveExporterQuarantine(receiptId, release, reason));
    if (!self)
        co_return;
    // The page stays open with the reason and choice kept, and the confirm button is enabled again
    // for another try.
    if (failure) {
        exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
        self->m_saving = false;
        self->refresh();
        Q_EMIT self->saveFinished();
        co_return;
    }
    ExporterWorkflowRefresh::instance().refresh();
    // refresh() is not called on this path, so clearing the flag does not by itself enable the
    // button again while the page is closing.
    self->m_saving = false;
    Q_EMIT self->saveFinished();
    // The true passed here is the result that reviewDecision() tests before it reloads the list.
    SafeNavigation::popOrReplace(self, QStringLiteral("/dashboard"), true);
}
