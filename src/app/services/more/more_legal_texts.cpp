/*
 * Supplies two long texts, chosen by the user's role, entirely from string literals compiled into
 * the program. Each role's case lists its paragraphs and passes them to one shared helper, which
 * puts the blank lines between them. Nothing is read from the application's state, so the same
 * role gives the same text on each call.
 */
#include "services/more/more_legal_texts.h"

#include <QtCore/QStringList>

namespace {

// Puts the separator only between paragraphs, so a list of four gets three blank lines and the
// text neither starts nor ends with one. Keeping the spacing here means that no paragraph literal
// has to carry its own line breaks.
QString join(const QStringList &paragraphs)
{
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

namespace MoreLegalTexts {

QString privacyPolicy(UserRole role)
{
    // There is no default case, which lets compilers that check enum switches warn when a role is
    // added without a text.
    switch (role) {
    case UserRole::farmer:
        // Adjacent literals inside one QStringLiteral are merged without anything between them, so
        // each piece that continues on the next line has to end with its own space. Without it the
        // last word of one piece would run into the first word of the next. A comma starts a new
        // paragraph.
        return join({
            QStringLiteral("Kavendu protects your personal, agronomic, and geospatial farm data in strict adherence to "
                           "Kenya Data Protection Act standards and European Union Deforestation Regulation (EUDR) mandates."),
            QStringLiteral("1. Data Collection: We collect location polygon boundaries, crop activity logs, soil "
                           "information, and identification documents solely for regulatory compliance, supply chain "
                           "traceability, and cooperative financing verification."),
            QStringLiteral("2. Storage & Security: All sensitive PINs and auth tokens are secured via encryption and "
                           "stored locally in encrypted storage. Offline logs are kept on this device in its embedded "
                           "SQLite database and synced securely to Supabase Cloud."),
            QStringLiteral("3. Third-party Sharing & EUDR: Polygon coordinates and yield estimates are shared only with "
                           "authorized cooperatives, exporters, and auditing agencies to generate valid EUDR Due "
                           "Diligence Statements (DDS)."),
        });
    // The wording names a concrete scheme, HMAC-SHA256 in QR codes, and a list of logged values.
    // It is fixed text that is not derived from the code producing receipts, so a change there has
    // to be carried over here by hand.
    case UserRole::aggregator:
        return join({
            QStringLiteral("Kavendu safeguards batch collection ledgers, digital weighing logs, and coffee traceability "
                           "tokens processed at your intake hub."),
            QStringLiteral("1. Data Collection: We log collection hub station codes, manager IDs, gross/tare weights, "
                           "quality grades, moisture percentages, and farmer digital intake receipts."),
            QStringLiteral("2. Cryptographic Traceability: Batch intake receipts generate cryptographically signed "
                           "HMAC-SHA256 QR codes containing immutable origin hashes linked directly to farmer plot polygons."),
            QStringLiteral("3. Audit Sharing: Batch weight ledgers and quality inspection records are transmitted to "
                           "central millers, cooperative managers, and EUDR auditing systems for due diligence verification."),
        });
    // The numbers at the start of the paragraphs are typed into the literals. Inserting or
    // removing a paragraph means renumbering the ones after it, as join adds no numbering.
    case UserRole::agrovet:
        return join({
            QStringLiteral("Kavendu protects your commercial store inventory data, merchant financial settlement "
                           "ledgers, and input credit transaction records."),
            QStringLiteral("1. Data Collection: We process business registration details, store operator identity, "
                           "product catalog pricing, stock quantities, and farmer input credit approval records."),
            QStringLiteral("2. Transaction Security: Credit disbursement approvals and digital store receipts are "
                           "cryptographically signed and stored in encrypted audit logs on device and cloud database."),
            QStringLiteral("3. Commercial Privacy: Store inventory balances and retail prices are never disclosed to "
                           "competing merchant vendors. Financial transaction logs are restricted exclusively to "
                           "authorized cooperative financial administrators."),
        });
    // This text tells exporters that farmer phone numbers and payment details are left out of
    // their bundles and reports. Adding such a field to an exporter-facing report would contradict
    // it, so the two have to be changed together.
    case UserRole::exporter:
        return join({
            QStringLiteral("Kavendu protects export warehouse custody records, consignment documentation, and EUDR due "
                           "diligence bundles."),
            QStringLiteral("1. Data Collection: We process exporter registration details, warehouse receipt records, "
                           "consignment shipping metadata, and plot geometry references linked to received stock."),
            QStringLiteral("2. Traceability Access: Exporters receive read-only lineage for purchased lots, limited to "
                           "plot boundaries and compliance status required for export documentation."),
            QStringLiteral("3. Privacy Controls: Farmer phone numbers and payment details are excluded from "
                           "exporter-facing bundles and reports."),
        });
    }
    // Reached only for a value outside the four cases; the caller then receives a null QString,
    // which also tests as empty.
    return {};
}

// Works like privacyPolicy but with a switch of its own, so a new role needs a case in both
// functions. With only one of them extended, the other would return an empty text for that role.
QString termsOfService(UserRole role)
{
    switch (role) {
    // The opening sentence is a paragraph of its own, so it is set apart from the numbered terms
    // by a blank line. The mention of a 4-digit PIN is literal text and does not follow a change
    // of PIN length.
    case UserRole::farmer:
        return join({
            QStringLiteral("By using Kavendu as a registered Farmer, you agree to these operational terms:"),
            QStringLiteral("1. Accuracy of Declarations: Duvevor must provide truthful land tenure, GPS boundaries, and "
                           "harvesting information. Submitting fraudulent deforestation declarations may invalidate "
                           "cooperative credit and export clearance."),
            QStringLiteral("2. Credit & Financing: Agrovet credit limits are computed dynamically based on verified "
                           "land area and historical harvest logs. Defaulting on credit repayments impacts your credit tier."),
            QStringLiteral("3. Account Security: You are responsible for safeguarding your 4-digit PIN and device "
                           "biometric lock."),
        });
    // The batch number in the second term is only an illustration inside the sentence; no number
    // is generated or checked here, so a change of format would leave this wording behind.
    case UserRole::aggregator:
        return join({
            QStringLiteral("By using Kavendu as a registered Collection Hub Operator, you agree to these operational terms:"),
            QStringLiteral("1. Weighing & Grading Accuracy: All coffee intake measurements must be executed on "
                           "calibrated digital scales. Intentionally tampering with weights, moisture content, or "
                           "quality grades is strictly prohibited."),
            QStringLiteral("2. Batch Sealing Integrity: Sealed batch numbers (e.g. BATCH-2026-001) must represent "
                           "verified coffee cherry lots collected directly from registered cooperative farmers."),
            QStringLiteral("3. Custody Responsibility: Collection hubs are legally accountable for coffee stock "
                           "integrity from initial intake until official dispatch to the central dry mill."),
        });
    // Credit appears in the farmer terms as well, from the borrower's side, while this text covers
    // the merchant's duties. A change to the credit rules may need both texts adjusted.
    case UserRole::agrovet:
        return join({
            QStringLiteral("By using Kavendu as an authorized Agrovet Merchant, you agree to these operational terms:"),
            QStringLiteral("1. Inventory Integrity: All agricultural inputs (seeds, fertilizers, pesticides) listed in "
                           "your catalog must be certified, non-expired, and compliant with PCPB and KEPHIS regulatory "
                           "standards."),
            QStringLiteral("2. Input Credit Verification: Input credit requests must be thoroughly verified against "
                           "farmer credit eligibility before granting approval. Merchant settlements are processed upon "
                           "digital delivery confirmation."),
            QStringLiteral("3. Partner Conduct: Overcharging above listed catalog prices or dispensing prohibited "
                           "chemicals will result in immediate de-authorization from the Kavendu merchant network."),
        });
    // The terms ask for plot-level traceability of stock, and the exporter privacy text describes
    // the access to plot data that goes with it, so these two texts should stay consistent.
    case UserRole::exporter:
        return join({
            QStringLiteral("By using Kavendu as a registered Exporter, you agree to these operational terms:"),
            QStringLiteral("1. Warehouse Receipt Accuracy: Export warehouse receipt records must reflect verified "
                           "weights, seal condition, and variance reasons for every inbound dispatch."),
            QStringLiteral("2. Consignment Integrity: Export consignments must only include stock with complete "
                           "plot-level traceability and valid EUDR compliance evidence."),
            QStringLiteral("3. Documentation Responsibility: Shipping, customs, and due diligence documents submitted "
                           "through the platform must be truthful and auditable."),
        });
    }
    // Keeps the function defined for a value outside the enum's listed roles, where control would
    // otherwise run off the end without a return value.
    return {};
}

} // namespace MoreLegalTexts
