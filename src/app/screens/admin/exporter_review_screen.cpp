/*
 * Builds the review page for one exporter application and sends the reviewer's verdict on it. The
 * constructor reads the application map once to fill a top bar, an identity card, a warehouse
 * card, a documents card and a decision bar. The documents card is filled through callbacks that
 * call AppState, so the list has to be set up before its view is added and loading starts. The
 * decision buttons lead to submitDecision, which checks the application id, packs the request into
 * a function and passes it to sendDecision together with the messages for both outcomes.
 */
#include "screens/admin/exporter_review_screen.h"

#include "screens/admin/admin_review_components.h"
#include "screens/admin/review_document_actions.h"
#include "screens/admin/review_document_list.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/page_state_stack.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

// The application map is moved into the base class, so the body reads it back through
// m_application; the parameter is already emptied by then.
ExporterReviewScreen::ExporterReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose, QWidget *parent)
    : DocumentReviewPage(state, std::move(application), std::move(onClose), QStringLiteral("exporter"), parent)
{
    setObjectName(QStringLiteral("exporterReviewScreen"));
    // The selector names this object, so the background stays on the page itself and does not
    // cascade to the child widgets as a bare "background" rule would.
    setStyleSheet(AppTheme::sheet(QStringLiteral("#exporterReviewScreen { background: %slate100; }")));
    const QVariantMap &row = m_application;
    auto *page = Kit::column(this, {0, 0, 0, 0}, 0);
    TopBar bar;
    bar.backTooltip = QStringLiteral("Back to Exporter Queue");
    bar.icon = QStringLiteral("local_shipping");
    bar.tileTint = AppTheme::Palette::blue100;
    bar.iconColor = AppTheme::Palette::blue600;
    bar.title = ReviewRules::textOr(row, QStringLiteral("legal_name"), QStringLiteral("Exporter Entity"));
    bar.status = ReviewRules::textOr(row, QStringLiteral("status"), QStringLiteral("submitted"));
    // A code the application does not hold reads "—", as its row below reads "Not Provided";
    // a stand-in "KE" or "GLOBAL" would contradict the rows.
    bar.subtitle = ReviewRules::textOr(row, QStringLiteral("country_code"), QStringLiteral("—"))
        + QStringLiteral(" · Jurisdiction: ")
        + ReviewRules::textOr(row, QStringLiteral("regulatory_jurisdiction_code"), QStringLiteral("—"));
    page->addWidget(buildTopBar(bar));

    QVBoxLayout *body = buildBody(page, 1000);
    const QString applicationId = ReviewRules::textOr(row, QStringLiteral("exporter_application_id"), QString());
    auto *identity = new QWidget;
    auto *i = Kit::column(identity, {0, 0, 0, 0}, 2);
    i->addWidget(buildReviewInfoItem(QStringLiteral("Legal Entity Name"), row.value(QStringLiteral("legal_name")), identity));
    i->addWidget(buildReviewInfoItem(QStringLiteral("Country Code"), row.value(QStringLiteral("country_code")), identity));
    i->addWidget(buildReviewInfoItem(QStringLiteral("Regulatory Jurisdiction"),
                                     row.value(QStringLiteral("regulatory_jurisdiction_code")), identity));
    i->addWidget(buildReviewInfoItem(QStringLiteral("Catalogue Version"),
                                     ReviewRules::textOr(row, QStringLiteral("catalogue_version"), QStringLiteral("V1.0")), identity));
    i->addWidget(buildReviewInfoItem(QStringLiteral("Application ID"), applicationId, identity, true));
    body->addWidget(buildReviewSectionCard(identity, QStringLiteral("business"),
                                           QStringLiteral("Corporate & Regulatory Identity"), this));

    auto *warehouse = new QWidget;
    auto *w = Kit::column(warehouse, {0, 0, 0, 0}, 2);
    w->addWidget(buildReviewInfoItem(QStringLiteral("Warehouse Facility"), row.value(QStringLiteral("warehouse_name")), warehouse));
    w->addWidget(buildReviewInfoItem(QStringLiteral("Warehouse Code"), row.value(QStringLiteral("warehouse_code")), warehouse));
    w->addWidget(buildReviewInfoItem(QStringLiteral("Physical Address"), row.value(QStringLiteral("warehouse_address")), warehouse));
    // The unit is joined on only when there is a figure: a capacity of 5000 reads "5000 kg", while
    // a missing one is passed as a null QVariant instead of a lone " kg".
    const QString capacity = ReviewRules::textOr(row, QStringLiteral("declared_storage_capacity_kg"), QString());
    w->addWidget(buildReviewInfoItem(QStringLiteral("Storage Capacity"),
                                     capacity.isEmpty() ? QVariant() : QVariant(capacity + QStringLiteral(" kg")), warehouse));
    w->addWidget(buildReviewInfoItem(QStringLiteral("Operational Readiness"), row.value(QStringLiteral("warehouse_status")),
                                     warehouse));
    body->addWidget(buildReviewSectionCard(warehouse, QStringLiteral("warehouse"),
                                           QStringLiteral("Export Warehouse Infrastructure"), this));

    auto *documents = new QWidget;
    auto *d = Kit::column(documents, {0, 0, 0, 0}, 10);
    d->addWidget(ReviewUi::label(QStringLiteral("Inspect official export and customs compliance certificates submitted by "
                                                "this exporting entity:"),
                                 13, 500, AppTheme::Palette::slate600, documents));
    body->addWidget(buildReviewSectionCard(documents, QStringLiteral("verified_user"),
                                           QStringLiteral("Compliance & Export Regulatory Documents"), this));
    body->addStretch(1);

    // Only reject and approve get handlers here; cancel is just placed in the bar with them
    // further down.
    const DecisionButtons buttons = buildDecisionButtons(QStringLiteral("exporter"), QStringLiteral("Reject Exporter"),
                                                         QStringLiteral("Approve Exporter"), QStringLiteral("exporterApprove"));
    // The returned task is dropped on purpose of fire-and-forget use: a QCoro coroutine starts at
    // once and runs on by itself. Having this as the context object ends the connection when the
    // screen is destroyed.
    connect(buttons.reject, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("rejected")); });
    // The word passed here is both sent to the service and compared in submitDecision to choose
    // the message, so the two places must keep the same spelling.
    connect(buttons.approve, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("approved")); });
    DecisionBar decision;
    decision.remarks = {QStringLiteral("Export phytosanitary certificate verified"),
                        QStringLiteral("Bonded warehouse certified for EU export"),
                        QStringLiteral("Traceability ledger requirements met")};
    decision.noteLabel = QStringLiteral("Audit Note / Conditions");
    decision.noteHint = QStringLiteral("Enter compliance audit remarks or approval conditions...");
    decision.noteBesideButtons = true;
    buildDecisionBar(page, decision, {buttons.cancel, buttons.reject, buttons.approve});

    // Copied into the load callback by value, because that callback is kept by the document list
    // and runs after this local has gone.
    const QString id = ReviewRules::textOr(m_application, QStringLiteral("exporter_application_id"), QString());
    ReviewDocumentList::Setup documentsSetup;
    documentsSetup.load = [this, id] { return m_state.loadExporterApplicationDocuments(id); };
    // This is a plain function that returns the service's task and not a coroutine itself, so its
    // captures are needed only while the call is being made.
    documentsSetup.review = [this](QString documentId, bool verified) {
        return m_state.reviewExporterComplianceDocument(documentId, verified);
    };
    documentsSetup.open = [this](QVariantMap document) { openExporterDoc(std::move(document)); };
    documentsSetup.emptyText = QStringLiteral("No compliance documents uploaded for this exporter.");
    documentsSetup.emptyName = QStringLiteral("exporterNoDocuments");
    documentsSetup.preferFileName = true;
    // Creates the list that the next lines reach through m_documents, so it must come first. The
    // setup is moved away here; set further fields above this line.
    makeDocumentList(std::move(documentsSetup));
    d->addWidget(m_documents->addView(QStringLiteral("exporterDocuments"), documents));
    // Started last, once the callbacks are set and the view stands in its card.
    m_documents->load();
}

// The map is taken by value so that the coroutine owns it and does not depend on the caller's copy
// after a suspension.
QCoro::Task<> ExporterReviewScreen::openExporterDoc(QVariantMap document)
{
    co_await ReviewDocuments::openDocument(m_state, this, QStringLiteral("exporter"), std::move(document),
                                           QStringLiteral("EXPORTER DOCUMENT"));
}

// Sends "approved" or "rejected" for this application, with the note as it reads at the moment of
// the click.
QCoro::Task<> ExporterReviewScreen::submitDecision(QString decision)
{
    const QString id = ReviewRules::textOr(m_application, QStringLiteral("exporter_application_id"), QString());
    // Without an id there is no application to address, so the reviewer gets a message and no
    // request is made.
    if (id.isEmpty()) {
        ReviewUi::showSnack(this, QStringLiteral("Exporter application ID is missing."), ReviewUi::kRed);
        co_return;
    }
    // Affects only the message and its colour: a value other than "approved" gets the rejection
    // wording, while the decision string itself goes to the service unchanged.
    const bool approved = decision == QLatin1String("approved");
    // The note is read when this function is created, not when it is called, so typing that
    // follows does not change what is sent. The id and decision are copied for the same
    // independence from this frame.
    std::function<QCoro::Task<QVariantMap>()> send = [this, id, decision, reason = sentNote()] {
        return m_state.reviewExporterApplicationDecision(id, decision, reason);
    };
    const QString failurePrefix = QStringLiteral("Exporter review failed: ");
    const QString successText =
        approved ? QStringLiteral("Exporter approved successfully.") : QStringLiteral("Exporter application rejected.");
    const QRgb successColor = approved ? ReviewUi::kGreen : ReviewUi::kSlate;
    co_await sendDecision(std::move(send), failurePrefix, successText, successColor);
}
