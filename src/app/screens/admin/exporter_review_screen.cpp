#include "screens/admin/exporter_review_screen.h"

#include "platform/clipboard.h"
#include "screens/admin/admin_review_components.h"
#include "screens/admin/review_document_tile.h"
#include "services/admin/review_rules.h"
#include "services/app_state.h"
#include "services/state_error.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// A refusal of the device-side right check is told; other verdict failures stay silent.
QString exporterRightRefusal(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &error) {
        if (error.message() == AppStateAdmin::platformAdminRequiredMessage()
            || error.message() == AppStateAdmin::complianceOfficerRequiredMessage())
            return error.message();
    } catch (...) {
    }
    return {};
}

} // namespace

ExporterReviewScreen::ExporterReviewScreen(AppState &state, QVariantMap application, CloseCallback onClose, QWidget *parent)
    : AdminReviewPage(state, std::move(application), std::move(onClose), parent)
{
    setObjectName(QStringLiteral("exporterReviewScreen"));
    setStyleSheet(QStringLiteral("#exporterReviewScreen { background: #F1F5F9; }"));
    const QVariantMap &row = m_application;
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    TopBar bar;
    bar.backTooltip = QStringLiteral("Back to Exporter Queue");
    bar.icon = QStringLiteral("local_shipping");
    bar.tileTint = 0xFFDBEAFE;
    bar.iconColor = 0xFF2563EB;
    bar.title = ReviewRules::textOr(row, QStringLiteral("legal_name"), QStringLiteral("Exporter Entity"));
    bar.status = ReviewRules::textOr(row, QStringLiteral("status"), QStringLiteral("submitted"));
    bar.subtitle = ReviewRules::textOr(row, QStringLiteral("country_code"), QStringLiteral("KE"))
        + QStringLiteral(" · Jurisdiction: ")
        + ReviewRules::textOr(row, QStringLiteral("regulatory_jurisdiction_code"), QStringLiteral("GLOBAL"));
    page->addWidget(buildTopBar(bar));

    QVBoxLayout *body = buildBody(page, 1000);
    const QString applicationId = ReviewRules::textOr(row, QStringLiteral("exporter_application_id"), QString());
    auto *identity = new QWidget;
    auto *i = new QVBoxLayout(identity);
    i->setContentsMargins(0, 0, 0, 0);
    i->setSpacing(2);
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
    auto *w = new QVBoxLayout(warehouse);
    w->setContentsMargins(0, 0, 0, 0);
    w->setSpacing(2);
    w->addWidget(buildReviewInfoItem(QStringLiteral("Warehouse Facility"), row.value(QStringLiteral("warehouse_name")), warehouse));
    w->addWidget(buildReviewInfoItem(QStringLiteral("Warehouse Code"), row.value(QStringLiteral("warehouse_code")), warehouse));
    w->addWidget(buildReviewInfoItem(QStringLiteral("Physical Address"), row.value(QStringLiteral("warehouse_address")), warehouse));
    w->addWidget(buildReviewInfoItem(QStringLiteral("Storage Capacity"),
                                     ReviewRules::textOr(row, QStringLiteral("declared_storage_capacity_kg"), QStringLiteral("0"))
                                         + QStringLiteral(" kg"),
                                     warehouse));
    w->addWidget(buildReviewInfoItem(QStringLiteral("Operational Readiness"), row.value(QStringLiteral("warehouse_status")),
                                     warehouse));
    body->addWidget(buildReviewSectionCard(warehouse, QStringLiteral("warehouse"),
                                           QStringLiteral("Export Warehouse Infrastructure"), this));

    auto *documents = new QWidget;
    auto *d = new QVBoxLayout(documents);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(10);
    d->addWidget(ReviewUi::label(QStringLiteral("Inspect official export and customs compliance certificates submitted by "
                                                "this exporting entity:"),
                                 13, 500, 0xFF475569, documents));
    m_documentArea = new QWidget(documents);
    m_documentArea->setObjectName(QStringLiteral("exporterDocuments"));
    auto *area = new QVBoxLayout(m_documentArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(10);
    d->addWidget(m_documentArea);
    body->addWidget(buildReviewSectionCard(documents, QStringLiteral("verified_user"),
                                           QStringLiteral("Compliance & Export Regulatory Documents"), this));
    body->addStretch(1);

    QPushButton *cancel = ReviewUi::button(QStringLiteral("Cancel"), ReviewUi::ButtonLook::outlined, QString(), this,
                                           QStringLiteral("exporterCancel"));
    QPushButton *reject = ReviewUi::button(QStringLiteral("Reject Exporter"), ReviewUi::ButtonLook::filledRed,
                                           QStringLiteral("cancel"), this, QStringLiteral("exporterReject"), 0xFFE53935);
    QPushButton *approve = ReviewUi::button(QStringLiteral("Approve Exporter"), ReviewUi::ButtonLook::filledGreen,
                                            QStringLiteral("check"), this, QStringLiteral("exporterApprove"), 0xFF15803D);
    connect(cancel, &QPushButton::clicked, this, [this] { closeReview(false); });
    connect(reject, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("rejected")); });
    connect(approve, &QPushButton::clicked, this, [this] { submitDecision(QStringLiteral("approved")); });
    DecisionBar decision;
    decision.remarks = {QStringLiteral("Export phytosanitary certificate verified"),
                        QStringLiteral("Bonded warehouse certified for EU export"),
                        QStringLiteral("Traceability ledger requirements met")};
    decision.noteLabel = QStringLiteral("Audit Note / Conditions");
    decision.noteHint = QStringLiteral("Enter compliance audit remarks or approval conditions...");
    decision.noteBesideButtons = true;
    buildDecisionBar(page, decision, {cancel, reject, approve});

    renderDocuments();
    loadDocuments();
}

QCoro::Task<> ExporterReviewScreen::loadDocuments()
{
    QPointer<ExporterReviewScreen> self(this);
    const QString id = ReviewRules::textOr(m_application, QStringLiteral("exporter_application_id"), QString());
    QList<QVariantMap> rows;
    try {
        rows = co_await m_state.loadExporterApplicationDocuments(id);
    } catch (...) {
        rows.clear(); // shown like an empty list
    }
    if (!self)
        co_return;
    m_documents = rows;
    m_documentsLoaded = true;
    renderDocuments();
}

void ExporterReviewScreen::renderDocuments()
{
    auto *area = static_cast<QVBoxLayout *>(m_documentArea->layout());
    while (QLayoutItem *item = area->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (!m_documentsLoaded) {
        area->addWidget(new BusySpinner(24, QColor::fromRgba(ReviewUi::kBrandGreen), m_documentArea), 0, Qt::AlignLeft);
        return;
    }
    if (m_documents.isEmpty()) {
        QLabel *none = ReviewUi::label(QStringLiteral("No compliance documents uploaded for this exporter."), 13, 500,
                                       0xFF64748B, m_documentArea, QStringLiteral("exporterNoDocuments"));
        none->setStyleSheet(QStringLiteral("QLabel { color: #64748B; background: #F8FAFC; border: 1px solid #E2E8F0;"
                                           " border-radius: 10px; padding: 12px; font-size: 13px; }"));
        area->addWidget(none);
        return;
    }
    for (int row = 0; row < m_documents.size(); ++row)
        area->addWidget(buildDocTile(row, m_documentArea));
}

QWidget *ExporterReviewScreen::buildDocTile(int row, QWidget *parent)
{
    const QVariantMap &document = m_documents.at(row);
    ReviewDocumentTile::Content content;
    content.status = ReviewRules::textOr(document, QStringLiteral("review_status"), QStringLiteral("pending")).toLower();
    content.title = ReviewRules::documentTitle(document, QStringLiteral("DOCUMENT"));
    const QString path = ReviewRules::textOr(document, QStringLiteral("storage_path"), QString());
    content.fileName = ReviewRules::present(document, QStringLiteral("file_name"))
        ? ReviewRules::textOr(document, QStringLiteral("file_name"), QString())
        : ReviewRules::fileNameOf(path, QStringLiteral("Document"));
    content.linkTooltip = QStringLiteral("Copy Inspection Link");
    auto *tile = new ReviewDocumentTile(content, parent);
    tile->setProperty("documentRow", row);
    tile->setVerdictBusy(m_reviewing.contains(row));
    connect(tile->openButton(), &QPushButton::clicked, this, [this, row] { openExporterDoc(m_documents.value(row)); });
    connect(tile->linkButton(), &QToolButton::clicked, this, [this, row] { copyInspectionLink(m_documents.value(row)); });
    connect(tile->rejectButton(), &QPushButton::clicked, this, [this, row] { reviewDocument(row, false); });
    connect(tile->verifyButton(), &QPushButton::clicked, this, [this, row] { reviewDocument(row, true); });
    return tile;
}

QCoro::Task<> ExporterReviewScreen::reviewDocument(int row, bool verified)
{
    if (row < 0 || row >= m_documents.size() || m_reviewing.contains(row))
        co_return;
    QPointer<ExporterReviewScreen> self(this);
    const QString documentId = ReviewRules::textOr(m_documents.at(row), QStringLiteral("document_id"), QString());
    m_reviewing.insert(row);
    renderDocuments();
    std::exception_ptr failure;
    try {
        co_await m_state.reviewExporterComplianceDocument(documentId, verified);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_reviewing.remove(row);
    if (!failure) {
        QString status = QStringLiteral("rejected");
        if (verified)
            status = QStringLiteral("verified");
        m_documents[row].insert(QStringLiteral("review_status"), status);
    } else {
        const QString refusal = exporterRightRefusal(failure);
        if (!refusal.isEmpty())
            ReviewUi::showSnack(this, refusal, ReviewUi::kRed);
    }
    renderDocuments();
}

QCoro::Task<> ExporterReviewScreen::copyInspectionLink(QVariantMap document)
{
    if (!ReviewRules::present(document, QStringLiteral("storage_path")))
        co_return;
    QPointer<ExporterReviewScreen> self(this);
    const QString path = document.value(QStringLiteral("storage_path")).toString();
    std::optional<QString> documentId;
    if (ReviewRules::present(document, QStringLiteral("document_id")))
        documentId = document.value(QStringLiteral("document_id")).toString();
    std::optional<QString> title;
    if (ReviewRules::present(document, QStringLiteral("document_type")))
        title = document.value(QStringLiteral("document_type")).toString();
    QString link;
    try {
        link = co_await m_state.createDocumentInspectionUrl(QStringLiteral("exporter"), path, documentId, title);
    } catch (...) {
        co_return; // nothing is shown and nothing copied
    }
    Clipboard::current().setText(link);
    if (self)
        AppSnackBar::showMessage(this, QStringLiteral("Secure inspection link copied (valid 15m)."),
                                 std::chrono::milliseconds(4000));
}

QCoro::Task<> ExporterReviewScreen::openExporterDoc(QVariantMap document)
{
    const QString path = ReviewRules::text(document, QStringLiteral("storage_path"));
    if (path.isEmpty()) {
        ReviewUi::showSnack(this, QStringLiteral("Document file path is missing."), ReviewUi::kRed);
        co_return;
    }
    QPointer<ExporterReviewScreen> self(this);
    const QString title = ReviewRules::documentTitle(document, QStringLiteral("EXPORTER DOCUMENT"));
    std::optional<QString> documentId;
    if (ReviewRules::present(document, QStringLiteral("document_id")))
        documentId = document.value(QStringLiteral("document_id")).toString();
    const QString rawPath = document.value(QStringLiteral("storage_path")).toString();
    std::exception_ptr failure;
    try {
        const QString link = co_await m_state.createDocumentInspectionUrl(QStringLiteral("exporter"), rawPath, documentId, title);
        if (!self)
            co_return;
        launchDocumentUrl(link);
        co_await openDocumentViewerDialog(this, title, link);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        ReviewUi::showSnack(this, QStringLiteral("Could not open document: ") + AppState::describe(failure), ReviewUi::kRed);
}

QCoro::Task<> ExporterReviewScreen::submitDecision(QString decision)
{
    const QString note = noteText();
    const QString id = ReviewRules::textOr(m_application, QStringLiteral("exporter_application_id"), QString());
    if (id.isEmpty()) {
        ReviewUi::showSnack(this, QStringLiteral("Exporter application ID is missing."), ReviewUi::kRed);
        co_return;
    }
    QPointer<ExporterReviewScreen> self(this);
    setSubmitting(true);
    std::optional<QString> reason;
    if (!note.isEmpty())
        reason = note;
    std::exception_ptr failure;
    try {
        co_await m_state.reviewExporterApplicationDecision(id, decision, reason);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setSubmitting(false);
        ReviewUi::showSnack(this, QStringLiteral("Exporter review failed: ") + AppState::describe(failure), ReviewUi::kRed);
        co_return;
    }
    if (decision == QLatin1String("approved"))
        ReviewUi::showSnack(this, QStringLiteral("Exporter approved successfully."), ReviewUi::kGreen);
    else
        ReviewUi::showSnack(this, QStringLiteral("Exporter application rejected."), ReviewUi::kSlate);
    closeReview(true);
}
