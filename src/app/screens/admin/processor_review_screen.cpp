/*
 * Shows one processor application on a full page: its profile, its compliance documents and a
 * decision bar. The constructor builds the page from top to bottom and then creates the document
 * list, whose load, verdict and open actions go to AppState or back to this screen. The page and
 * the "Dialog View" dialog each add a view to that one list, so they share its rows. A decision
 * runs from the buttons through submitDecision(), which checks the id and passes the request and
 * its messages to sendDecision(). The static readers choose among alternative field names, so rows
 * of different shapes can be shown.
 */
#include "screens/admin/processor_review_screen.h"

#include "screens/admin/admin_review_components.h"
#include "screens/admin/review_document_actions.h"
#include "screens/admin/review_document_list.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_state_stack.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

// The first of `keys` whose value is present and not blank, else `fallback`. A key
// "a.b" reads "b" of the map under "a".
QString processorFirstOf(const QVariantMap &row, std::initializer_list<const char *> keys, const QString &fallback)
{
    // For "trace_facilities.facility_name" the dot is at position 16: the first 16 characters name
    // the inner map, and the text from 17 on is the key read from it. Without that map the lookup
    // runs on an empty one and the next key is tried. Only the first dot splits a key.
    for (const char *key : keys) {
        const QString name = QString::fromLatin1(key);
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        const QString text = dot < 0 ? ReviewRules::text(row, name)
                                     : ReviewRules::text(row.value(name.left(dot)).toMap(), name.mid(dot + 1));
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

// Callers cast the layout to QVBoxLayout, so it has to remain a vertical column. The parent may be
// null, as for the two section bodies that are handed to a card afterwards.
QWidget *processorColumn(QWidget *parent, int spacing)
{
    auto *column = new QWidget(parent);
    Kit::column(column, {0, 0, 0, 0}, spacing);
    return column;
}

} // namespace

// The order of the keys is the order of preference: the application's own names win over the name
// of the linked facility, and "Processor Plant" is used when all three are blank.
QString ProcessorReviewScreen::plantName(const QVariantMap &row)
{
    return processorFirstOf(row, {"legal_name", "legal_entity_name", "trace_facilities.facility_name"},
                            QStringLiteral("Processor Plant"));
}

// Falls back to an empty string and not to a placeholder, because the two callers show a missing
// phone differently: a dash in the top bar, an absent value in the profile row.
QString ProcessorReviewScreen::contactPhone(const QVariantMap &row)
{
    return processorFirstOf(row, {"applicant_phone", "contact_phone"}, QString());
}

// Returns the raw value, underscores included; the profile row makes it readable.
QString ProcessorReviewScreen::activity(const QVariantMap &row)
{
    return processorFirstOf(row, {"primary_activity", "primary_facility_type", "trace_facilities.facility_type"},
                            QStringLiteral("Processing Facility"));
}

// An application that carries neither field counts as "submitted".
QString ProcessorReviewScreen::status(const QVariantMap &row)
{
    return processorFirstOf(row, {"status", "review_status"}, QStringLiteral("submitted"));
}

// The order of the steps matters at the end: the document section's column must exist before the
// list's view can go into it, and the list must be made before it can give out a view or load.
ProcessorReviewScreen::ProcessorReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose,
                                             QWidget *parent)
    : DocumentReviewPage(state, std::move(application), std::move(onClose), QStringLiteral("processor"), parent)
{
    setObjectName(QStringLiteral("processorReviewScreen"));
    setStyleSheet(AppTheme::sheet(QStringLiteral("#processorReviewScreen { background: %slate100; }")));
    // Reads the member, because the `application` parameter has already been moved into the base
    // class.
    const QVariantMap &row = m_application;
    auto *page = Kit::column(this, {0, 0, 0, 0}, 0);

    const QString phone = contactPhone(row);
    TopBar bar;
    bar.backTooltip = QStringLiteral("Back to Processor Queue");
    bar.icon = QStringLiteral("precision_manufacturing");
    bar.tileTint = AppTheme::Palette::purple100;
    bar.iconColor = AppTheme::Palette::violet600;
    bar.title = plantName(row);
    bar.status = status(row);
    // A missing phone or facility reads "—" (its row below reads "Not Provided"): "Pending"
    // would claim a state the application does not have.
    bar.subtitle = QStringLiteral("Contact: ") + (phone.isEmpty() ? QStringLiteral("—") : phone)
        + QStringLiteral(" · Facility: ") + ReviewRules::textOr(row, QStringLiteral("facility_id"), QStringLiteral("—"));
    page->addWidget(buildTopBar(bar));

    QVBoxLayout *body = buildBody(page, 1000);
    QWidget *profile = processorColumn(nullptr, 2);
    auto *p = static_cast<QVBoxLayout *>(profile->layout());
    p->addWidget(buildReviewInfoItem(QStringLiteral("Legal Entity Name"), plantName(row), profile));
    p->addWidget(buildReviewInfoItem(QStringLiteral("Contact Phone"), phone, profile, true));
    // Without either capacity the row is an absent value: "Not Provided", muted like the others.
    const bool capacityGiven = !ReviewRules::text(row, QStringLiteral("declared_capacity_kg")).isEmpty()
        || !ReviewRules::text(row, QStringLiteral("plant_capacity_mt_day")).isEmpty();
    // The capacity text is asked for only when at least one of the two fields is filled; otherwise
    // an invalid QVariant marks the value as absent.
    p->addWidget(buildReviewInfoItem(QStringLiteral("Plant Declared Capacity"),
                                     capacityGiven ? QVariant(ReviewRules::processorCapacityText(row)) : QVariant(), profile));
    // A value "a_b" is shown as "A B", and the fallback as "PROCESSING FACILITY".
    p->addWidget(buildReviewInfoItem(QStringLiteral("Primary Facility Type / Activity"),
                                     activity(row).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper(), profile));
    // Licence, premises and jurisdiction get a row only when they are filled, unlike the phone,
    // capacity and ID rows, which stay in place without a value.
    const QString licence = ReviewRules::text(row, QStringLiteral("licence_number"));
    if (!licence.isEmpty())
        p->addWidget(buildReviewInfoItem(QStringLiteral("Licence Number"), licence, profile, true));
    const QString premises = ReviewRules::text(row, QStringLiteral("premises_address"));
    if (!premises.isEmpty())
        p->addWidget(buildReviewInfoItem(QStringLiteral("Premises Physical Address"), premises, profile));
    // Shown with the country in brackets: jurisdiction "X" with country "UG" reads "X (UG)", and
    // without a country "X (KE)".
    const QString jurisdiction = ReviewRules::text(row, QStringLiteral("regulatory_jurisdiction_code"));
    if (!jurisdiction.isEmpty())
        p->addWidget(buildReviewInfoItem(QStringLiteral("Regulatory Jurisdiction"),
                                         jurisdiction + QStringLiteral(" (")
                                             + ReviewRules::textOr(row, QStringLiteral("country_code"), QStringLiteral("KE"))
                                             + QLatin1Char(')'),
                                         profile));
    p->addWidget(buildReviewInfoItem(QStringLiteral("Facility ID"), row.value(QStringLiteral("facility_id")), profile, true));
    p->addWidget(buildReviewInfoItem(QStringLiteral("Application ID"), row.value(QStringLiteral("processor_application_id")),
                                     profile, true));
    body->addWidget(buildReviewSectionCard(profile, QStringLiteral("factory"),
                                           QStringLiteral("Industrial Manufacturing Profile"), this));

    QWidget *documents = processorColumn(nullptr, 10);
    auto *d = static_cast<QVBoxLayout *>(documents->layout());
    auto *intro = Kit::row(nullptr, 10);
    intro->addWidget(ReviewUi::label(QStringLiteral("Inspect official regulatory certificates submitted by this processing "
                                                    "industrial entity:"),
                                     13, 500, AppTheme::Palette::slate600, documents),
                     1);
    QPushButton *dialogView = ReviewUi::button(QStringLiteral("Dialog View"), ReviewUi::ButtonLook::outlined,
                                               QStringLiteral("folder"), documents, QStringLiteral("processorDialogView"));
    // The task is dropped here and the coroutine runs on by itself, as with the decision buttons
    // below.
    connect(dialogView, &QPushButton::clicked, this, [this] { viewProcessorDocuments(); });
    intro->addWidget(dialogView, 0, Qt::AlignVCenter);
    d->addLayout(intro);
    body->addWidget(buildReviewSectionCard(documents, QStringLiteral("shield"),
                                           QStringLiteral("Compliance & Safety Certifications"), this));
    body->addStretch(1);

    const DecisionButtons buttons = buildDecisionButtons(QStringLiteral("processor"), QStringLiteral("Reject Processor"),
                                                         QStringLiteral("Approve Processor"), QStringLiteral("processorApprove"));
    // Both buttons take the same path and differ only in the flag, so the id check and the note
    // are handled alike for either decision.
    connect(buttons.reject, &QPushButton::clicked, this, [this] { submitDecision(false); });
    connect(buttons.approve, &QPushButton::clicked, this, [this] { submitDecision(true); });
    DecisionBar decision;
    // Ready-made remarks for the audit note; the first and third suit an approval, the second a
    // rejection.
    decision.remarks = {QStringLiteral("Processing license & environmental audit passed"),
                        QStringLiteral("Milling line safety certificate missing"),
                        QStringLiteral("Traceability separation standard verified")};
    decision.noteLabel = QStringLiteral("Audit Note / Remarks");
    decision.noteHint = QStringLiteral("Enter justification for approval or grounds for rejection...");
    decision.wrapRemarksWhenWide = true;
    // The list gives the buttons in the order cancel, reject, approve.
    buildDecisionBar(page, decision, {buttons.cancel, buttons.reject, buttons.approve});

    const QString id = ReviewRules::textOr(m_application, QStringLiteral("processor_application_id"), QString());
    ReviewDocumentList::Setup documentsSetup;
    // The id is captured by value, so the load can be repeated after the constructor has returned.
    // This lambda and the next are not coroutines; they only return the task that AppState starts,
    // so no capture has to survive a suspension in them.
    documentsSetup.load = [this, id] { return m_state.loadProcessorReviewDocuments(id); };
    documentsSetup.review = [this](QString documentId, bool verified) {
        return m_state.reviewProcessorDocument(documentId, verified);
    };
    documentsSetup.open = [this](QVariantMap document) { openProcessorDoc(std::move(document)); };
    documentsSetup.emptyText = QStringLiteral("No compliance documents uploaded for this processor.");
    documentsSetup.emptyName = QStringLiteral("processorNoDocuments");
    makeDocumentList(std::move(documentsSetup));
    // The first view of the list, placed under the intro row. viewProcessorDocuments() later adds
    // a second one to the same m_documents.
    d->addWidget(m_documents->addView(QStringLiteral("processorDocuments"), documents));
    // Starts the request only after the view has been added, so the page's list is there to show
    // its progress and result.
    m_documents->load();
}

// The open action of the shared list, so a document opens in the same way from the page and from
// the dialog.
QCoro::Task<> ProcessorReviewScreen::openProcessorDoc(QVariantMap document)
{
    co_await ReviewDocuments::openDocument(m_state, this, QStringLiteral("processor"), std::move(document),
                                           QStringLiteral("DOCUMENT"));
}

// Shows the documents in a wider dialog. It starts no load of its own, since its view draws on the
// list that the constructor has already loaded.
QCoro::Task<> ProcessorReviewScreen::viewProcessorDocuments()
{
    QPointer<ProcessorReviewScreen> self(this);
    ResponsiveModalOptions options;
    options.title = QStringLiteral("Processor Compliance Documents");
    options.titleIcon = QStringLiteral("folder");
    options.desktopMaxWidth = 740;
    options.alwaysDialog = true;
    options.dialogWindowMargin = 24;
    // The content is created without a parent and handed to the modal as the return value. The
    // screen is reached through its guard, so without it the dialog would hold just the Done
    // button and an empty list area.
    ResponsiveModal::BodyBuilder body = [self](ResponsiveModal *modal) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("processorDocumentsDialog"));
        auto *column = Kit::column(content, {20, 8, 20, 18}, 12);
        auto *scroll = Kit::scrollArea(content, {}, Kit::Scrolling::vertical);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        // The tiles keep their height at the top of the list; the space below stays empty.
        QWidget *holder = processorColumn(scroll, 0);
        holder->setContentsMargins(0, 0, 12, 0); // clear of the scroll bar drawn over the list
        // Both lists show the same rows: a verdict given here shows in the pane too.
        if (self)
            static_cast<QVBoxLayout *>(holder->layout())
                ->addWidget(self->m_documents->addView(QStringLiteral("processorDialogDocuments"), holder));
        // Placed after the view, this takes up the height that the tiles leave over.
        static_cast<QVBoxLayout *>(holder->layout())->addStretch(1);
        scroll->setWidget(holder);
        column->addWidget(scroll, 1);
        QPushButton *done = ReviewUi::button(QStringLiteral("Done"), ReviewUi::ButtonLook::filledGreen, QString(), content,
                                             QStringLiteral("processorDialogDone"), AppTheme::Palette::green700);
        // The Done handler keeps a guarded pointer, so a press does nothing once the modal has
        // gone.
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(done, &QPushButton::clicked, content, [guard] {
            if (guard)
                guard->dismiss();
        });
        column->addWidget(done, 0, Qt::AlignRight);
        return content;
    };
    // Nothing follows the wait: verdicts given in the dialog are already in the shared list, so no
    // reload is needed, and the screen is not touched after the dialog closes.
    co_await DesktopModalHelper::showResponsiveModal(this, body, options);
}

// Sends the final decision together with the audit note. Building the request as a function leaves
// it to sendDecision() to start it.
QCoro::Task<> ProcessorReviewScreen::submitDecision(bool approve)
{
    const QString id = ReviewRules::textOr(m_application, QStringLiteral("processor_application_id"), QString());
    // Stops before a request is built, because without an id the backend could not tell which
    // application is meant.
    if (id.isEmpty()) {
        ReviewUi::showSnack(this, QStringLiteral("Processor application ID is missing."), ReviewUi::kRed);
        co_return;
    }
    // The note is read while this function object is made, that is at the press of the button, so
    // text typed afterwards does not change the reason being sent. The id and the flag are copied
    // for the same reason.
    std::function<QCoro::Task<QVariantMap>()> send = [this, id, approve, reason = sentNote()] {
        return m_state.reviewProcessorApplication(id, approve, reason);
    };
    // Ends in a colon and a space, so that the cause of the failure can follow directly.
    const QString failurePrefix = QStringLiteral("Processor review failed: ");
    const QString successText =
        approve ? QStringLiteral("Processor approved successfully.") : QStringLiteral("Processor application rejected.");
    // A recorded rejection is also a success, so it gets a neutral slate colour and not the red
    // used for errors.
    const QRgb successColor = approve ? ReviewUi::kGreen : ReviewUi::kSlate;
    co_await sendDecision(std::move(send), failurePrefix, successText, successColor);
}
