/*
 * Shows the processor applications as a queue of cards and sends the decisions made on them. Card
 * buttons start coroutines: review() sends a quick approval or rejection, documents() opens a
 * dialog holding a ProcessorDocumentsList. That widget does not call AppState itself; it works
 * through three callbacks given to it, which load the rows, send a verdict and copy a link. A
 * dialog or the screen can be destroyed while a request is awaited, so QPointer guards are tested
 * before a widget is touched again. The queue is reread after a recorded quick decision and after
 * the dialog closes.
 */
#include "screens/admin/processor_review_queue_screen.h"

#include "l10n/user_error_text.h"
#include "platform/clipboard.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/review_card_delegate.h"
#include "screens/admin/review_card_model.h"
#include "screens/admin/review_document_actions.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_state_stack.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/stack_page.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

// A free function, because the base class constructor takes these texts before the members of the
// derived screen exist.
ReviewQueueScreen::Texts processorQueueTexts()
{
    ReviewQueueScreen::Texts texts;
    texts.objectName = QStringLiteral("processorReviewQueueScreen");
    texts.title = QStringLiteral("Processor approvals");
    texts.denied = QStringLiteral("Compliance-officer authorization is required to review processor applications.");
    texts.empty = QStringLiteral("No processor applications awaiting review.");
    texts.failureHeading = QStringLiteral("Could not load the processor applications.");
    texts.failureLooksEmpty = true;
    return texts;
}

// The values are positions in the button list that cardOf() fills: 0 is Documents, 1 Reject, 2
// Approve. Reordering one without the other would attach the wrong action to a label.
enum ProcessorQueueButton { kProcessorDocuments, kProcessorReject, kProcessorApprove };

// The documents dialog's content on the shared page states: the busy indicator, the error
// view with Retry when the documents could not be read, "No documents uploaded." or one line
// per document with its link, "Reject" and "Verify".
class ProcessorDocumentsList : public QWidget
{
public:
    using Verdict = std::function<void(ProcessorDocumentsList *list, QVariantMap document, bool verified)>;
    using Link = std::function<void(QVariantMap document)>;
    using Load = std::function<void(ProcessorDocumentsList *list)>;

    // The three callbacks are stored before the body runs, since the load() call at its end
    // already uses one of them.
    ProcessorDocumentsList(Verdict verdict, Link link, Load loader)
        : m_verdict(std::move(verdict)), m_link(std::move(link)), m_load(std::move(loader))
    {
        setObjectName(QStringLiteral("processorQueueDocuments"));
        auto *column = Kit::column(this, {20, 8, 20, 18}, 10);
        auto *scroll = Kit::scrollArea(this, {}, Kit::Scrolling::vertical);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *holder = new QWidget(scroll);
        auto *holderColumn = Kit::column(holder, {0, 0, 12, 0});
        m_states = new PageStateStack(QStringLiteral("processorQueueDocuments"), holder, PageStateStack::Sizing::shownPage);
        m_rows = new StackPage(m_states);
        Kit::column(m_rows, {0, 0, 0, 0}, 8);
        m_states->setContent(m_rows);
        holderColumn->addWidget(m_states);
        // Takes up the spare height, so that a short list stays at the top of the scroll area.
        holderColumn->addStretch(1);
        scroll->setWidget(holder);
        column->addWidget(scroll, 1);
        m_close = ReviewUi::button(QStringLiteral("Close"), ReviewUi::ButtonLook::outlined, QString(), this,
                                   QStringLiteral("processorQueueDocumentsClose"));
        column->addWidget(m_close, 0, Qt::AlignRight);
        // Comes last because a QCoro task runs at once up to its first suspension: an answer that
        // needs no waiting calls setDocuments() or setFailure() from inside this constructor, and
        // both need m_states and m_rows in place.
        load();
    }

    // 420 wide and as tall as the lines need (the modal caps it and scrolls the rest).
    QSize sizeHint() const override { return {420, QWidget::sizeHint().height()}; }
    QPushButton *closeButton() const { return m_close; }

    // (Re)reads the documents; the busy indicator shows until they arrive.
    void load()
    {
        m_states->showLoading();
        m_load(this);
    }
    // Takes the result of a successful load. The lines are rebuilt before the content page is
    // shown, so lines from an earlier load do not appear in between.
    void setDocuments(QList<QVariantMap> documents)
    {
        m_documents = std::move(documents);
        render();
        m_states->showContent();
    }
    void setFailure(const std::exception_ptr &failure)
    {
        // The retry action is kept by the error view, so it holds a guarded pointer rather than a
        // bare one. Retry goes through load() again and therefore shows the busy indicator first.
        QPointer<ProcessorDocumentsList> self(this);
        m_states->showFailure(QStringLiteral("Could not load the compliance documents."), failure, [self] {
            if (self)
                self->load();
        });
    }
private:
    // Rebuilds the lines from m_documents. The old items are cleared first, or a second load would
    // append its lines below the first ones. The cast relies on the column layout that the
    // constructor put on m_rows.
    void render()
    {
        auto *rows = static_cast<QVBoxLayout *>(m_rows->layout());
        Kit::clearLayoutItems(rows);
        if (m_documents.isEmpty()) {
            rows->addWidget(ReviewUi::label(QStringLiteral("No documents uploaded."), 13, 500, AppTheme::Palette::slate500, m_rows,
                                            QStringLiteral("processorQueueNoDocuments")));
            return;
        }
        for (const QVariantMap &document : std::as_const(m_documents))
            rows->addWidget(line(document));
    }

    // Builds one document's line. An underscore in the type is shown as a space, so "a_b" reads "a
    // b", while the status is shown as it was received.
    QWidget *line(const QVariantMap &document)
    {
        auto *line = new QFrame(m_rows);
        line->setObjectName(QStringLiteral("processorQueueDocument"));
        line->setProperty("documentId", document.value(QStringLiteral("document_id")));
        auto *row = Kit::row(line, {0, 4, 0, 4}, 6);
        auto *texts = Kit::column(nullptr, 2);
        texts->addWidget(ReviewUi::label(document.value(QStringLiteral("document_type")).toString().replace(QLatin1Char('_'), QLatin1Char(' ')),
                                         13, 700, ReviewUi::kValue, line, QStringLiteral("processorQueueDocumentType")));
        texts->addWidget(ReviewUi::label(document.value(QStringLiteral("review_status")).toString(), 12, 500,
                                         AppTheme::Palette::slate500, line, QStringLiteral("processorQueueDocumentStatus")));
        row->addLayout(texts, 1);
        QToolButton *link = ReviewUi::iconButton(QStringLiteral("link"), 18, QColor(AppTheme::Palette::slate700),
                                                 QStringLiteral("Copy secure download link"),
                                                 QStringLiteral("processorQueueDocumentLink"), line, false);
        QPushButton *reject = ReviewUi::button(QStringLiteral("Reject"), ReviewUi::ButtonLook::textRed, QString(), line,
                                               QStringLiteral("processorQueueDocumentReject"));
        QPushButton *verify = ReviewUi::button(QStringLiteral("Verify"), ReviewUi::ButtonLook::outlinedGreen, QString(), line,
                                               QStringLiteral("processorQueueDocumentVerify"));
        // Each handler holds its own copy of the document, so a later change of m_documents does
        // not affect it. With the line as context object, the connections end when the line is
        // destroyed.
        QObject::connect(link, &QToolButton::clicked, line, [this, document] { m_link(document); });
        QObject::connect(reject, &QPushButton::clicked, line, [this, document] { m_verdict(this, document, false); });
        QObject::connect(verify, &QPushButton::clicked, line, [this, document] { m_verdict(this, document, true); });
        row->addWidget(link);
        row->addWidget(reject);
        row->addWidget(verify);
        return line;
    }

    Verdict m_verdict;
    Link m_link;
    Load m_load;
    PageStateStack *m_states = nullptr;
    // The content page inside m_states; render() replaces its children but keeps the page and its
    // layout.
    QWidget *m_rows = nullptr;
    QPushButton *m_close = nullptr;
    // Rows of the last successful load. A failed load leaves them untouched, with the error view
    // shown in place of the content.
    QList<QVariantMap> m_documents;
};

// Reads the documents for the dialog and hands the list either the rows or the failure. The
// parameters are taken by value, so they live in the coroutine's own frame while the request is
// pending; the AppState pointer is not guarded and has to outlive the request.
QCoro::Task<> processorQueueLoadDocuments(AppState *state, QPointer<ProcessorDocumentsList> list, QString applicationId)
{
    QList<QVariantMap> rows;
    std::exception_ptr failure;
    try {
        rows = co_await state->loadProcessorReviewDocuments(applicationId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog may have been closed during the request; the answer is then dropped, a failure
    // included.
    if (!list)
        co_return;
    // Documents that could not be read are not "no documents": the error view says so.
    if (failure)
        list->setFailure(failure);
    else
        list->setDocuments(rows);
}

// One document verdict from the dialog: a recorded verdict closes the dialog (and so
// reloads the queue); a failure is told and the dialog stays open.
QCoro::Task<> processorQueueDocumentVerdict(AppState *state, QPointer<ResponsiveModal> modal,
                                            QPointer<ProcessorDocumentsList> list, QVariantMap document, bool verified)
{
    std::exception_ptr failure;
    try {
        const QString documentId = ReviewRules::text(document, QStringLiteral("document_id"));
        co_await state->reviewProcessorDocument(documentId, verified);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the dialog gone there is nothing left to close and no place for the message. The
    // verdict itself has been sent by then.
    if (!list)
        co_return;
    if (failure) {
        ReviewUi::showSnack(list, UserErrorText::actionMessage(failure, QStringLiteral("Processor review")), ReviewUi::kRed);
        co_return;
    }
    // Closing ends the wait in documents(), which then reloads the queue. The modal has its own
    // guard because it is a separate object from the list.
    if (modal)
        modal->closeWith(QVariant(verified));
}

} // namespace

ProcessorReviewQueueScreen::ProcessorReviewQueueScreen(AppState &state, QWidget *parent)
    : ReviewQueueScreen(state, processorQueueTexts(), parent)
{
    // The row is copied out of the model before a coroutine starts, since an index does not stay
    // valid across a reload. The returned tasks are dropped on purpose: a QCoro task goes on
    // running without its handle.
    connect(delegate(), &ReviewCardDelegate::buttonClicked, this, [this](const QModelIndex &index, int button) {
        const QVariantMap row = index.data(ReviewCardModel::RowRole).toMap();
        // Whatever is not Documents counts as a decision, and whatever is not Approve as a
        // rejection. A fourth card button therefore needs its own branch here, or pressing it
        // would send a rejection.
        if (button == kProcessorDocuments)
            documents(row);
        else
            review(row, button == kProcessorApprove);
    });
}

// The key is the application id, the same field that review() and documents() send to the backend.
QString ProcessorReviewQueueScreen::cardKey(const QVariantMap &row)
{
    return ReviewRules::text(row, QStringLiteral("processor_application_id"));
}

// Nothing is caught here: an exception from the request passes through to whoever awaits the rows.
QCoro::Task<QList<QVariantMap>> ProcessorReviewQueueScreen::loadRows()
{
    const QList<QVariantMap> rows = co_await m_state.loadProcessorReviewQueue();
    co_return rows;
}

// Turns a row into the card's text and buttons. A missing name becomes "Processor" and a missing
// licence "Not supplied"; country "KE" with jurisdiction "X" gives the line "KE · X".
ReviewCard ProcessorReviewQueueScreen::cardOf(const QVariantMap &row) const
{
    ReviewCard card;
    card.key = cardKey(row);
    card.title = ReviewRules::textOr(row, QStringLiteral("legal_name"), QStringLiteral("Processor"));
    card.lines << row.value(QStringLiteral("country_code")).toString() + QStringLiteral(" · ")
            + row.value(QStringLiteral("regulatory_jurisdiction_code")).toString();
    card.lines << QStringLiteral("Licence: ") + ReviewRules::textOr(row, QStringLiteral("licence_number"), QStringLiteral("Not supplied"));
    card.buttons = {QStringLiteral("Documents"), QStringLiteral("Reject"), QStringLiteral("Approve")};
    // Picks the button by its label, so a changed label has to be changed in both lists.
    card.redButtons = {QStringLiteral("Reject")};
    card.row = row;
    return card;
}

// Sends the decision and then reloads the queue. A failure is shown as a message and skips the
// reload, which leaves the cards as they were. The row is taken by value because the coroutine
// outlives the click that started it.
QCoro::Task<> ProcessorReviewQueueScreen::review(QVariantMap row, bool approve)
{
    // No guard: a second press sends the decision again and the backend's answer decides.
    QPointer<ProcessorReviewQueueScreen> self(this);
    std::exception_ptr failure;
    try {
        const QString applicationId = ReviewRules::text(row, QStringLiteral("processor_application_id"));
        co_await m_state.reviewProcessorApplication(applicationId, approve);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must precede any use of members: after the wait, `this` may point to a destroyed screen.
    if (!self)
        co_return;
    if (failure) {
        ReviewUi::showSnack(this, UserErrorText::actionMessage(failure, QStringLiteral("Processor review")), ReviewUi::kRed);
        co_return;
    }
    co_await reload();
}

QCoro::Task<> ProcessorReviewQueueScreen::documents(QVariantMap row)
{
    QPointer<ProcessorReviewQueueScreen> self(this);
    // The load and verdict callbacks hold this pointer instead of the screen, so they do not
    // depend on the screen still being there.
    AppState *state = &m_state;
    const QString applicationId = ReviewRules::text(row, QStringLiteral("processor_application_id"));
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Compliance documents");
    options.desktopMaxWidth = 460;
    options.alwaysDialog = true;
    options.dialogWindowMargin = 24;
    // Its own "Close" button is the way out.
    options.closeButton = false;
    // Builds the dialog's content. The asynchronous work sits in functions with by-value
    // parameters rather than in the lambdas themselves: a coroutine lambda reads its captures from
    // the lambda object, which may be destroyed with the dialog while a request is pending.
    ResponsiveModal::BodyBuilder body = [self, state, applicationId](ResponsiveModal *modal) -> QWidget * {
        QPointer<ResponsiveModal> guard(modal);
        auto *list = new ProcessorDocumentsList(
            [state, guard](ProcessorDocumentsList *on, QVariantMap document, bool verified) {
                processorQueueDocumentVerdict(state, guard, QPointer<ProcessorDocumentsList>(on), std::move(document), verified);
            },
            [self](QVariantMap document) {
                if (self)
                    self->copySecureLink(std::move(document));
            },
            [state, applicationId](ProcessorDocumentsList *on) {
                processorQueueLoadDocuments(state, QPointer<ProcessorDocumentsList>(on), applicationId);
            });
        QObject::connect(list->closeButton(), &QPushButton::clicked, list, [guard] {
            if (guard)
                guard->dismiss();
        });
        return list;
    };
    // Resumes once the dialog has closed, whichever way that happened. The result is ignored, so
    // the queue is reread after a plain Close as well.
    co_await DesktopModalHelper::showResponsiveModal(this, body, options);
    if (self)
        co_await self->reload();
}

QCoro::Task<> ProcessorReviewQueueScreen::copySecureLink(QVariantMap document)
{
    const QString path = ReviewRules::text(document, QStringLiteral("storage_path"));
    if (path.isEmpty())
        co_return;
    QPointer<ProcessorReviewQueueScreen> self(this);
    // The request carries the stored path as it is; the text read above serves only to detect a
    // missing one.
    const QString rawPath = document.value(QStringLiteral("storage_path")).toString();
    const std::optional<QString> documentId = ReviewDocuments::optionalText(document, QStringLiteral("document_id"));
    std::exception_ptr failure;
    try {
        const QString link = co_await m_state.createProcessorDocumentSignedUrl(rawPath, documentId);
        // Runs before the screen is checked, so the link reaches the clipboard even if the screen
        // was closed meanwhile; only the message is lost. Inside the try block, a failed request
        // leaves the clipboard as it was.
        Clipboard::current().setText(link);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The message stays for 4 seconds. Its 15 minutes are fixed text, so a change to the link's
    // lifetime means changing the wording too.
    if (failure)
        ReviewUi::showSnack(this, UserErrorText::actionMessage(failure, QStringLiteral("Processor review")), ReviewUi::kRed);
    else
        AppSnackBar::showMessage(this, QStringLiteral("Secure document link copied. It expires in 15 minutes."),
                                 std::chrono::milliseconds(4000));
}
