/*
 * Decides what the processor desk shows and accepts: it filters lot rows, words badges and
 * captions, checks form input and names stored documents. The functions work on the rows and texts
 * passed in and keep no state beyond constant tables. The input checks return an error text, or
 * nullopt when the input may be sent. Document states go through reviewState, so the count of
 * documents on file and the upload captions agree on what a missing document is.
 * documentObjectPath and shownFileName are a pair: one builds the stored name, the other takes it
 * apart.
 */
#include "services/processing/processor_desk_rules.h"

#include "services/processing/processing_figures.h"
#include "utils/json_numbers.h"
#include "utils/key_table.h"
#include "utils/number_text.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMetaType>

namespace ProcessorDeskRules {

namespace {

// The callers below treat an empty text as a missing field.
QString deskText(const QVariantMap &row, const char *key)
{
    return ProcessingFigures::text(row.value(QLatin1String(key)));
}

QString deskState(const QVariantMap &lot)
{
    return deskText(lot, "processing_state");
}

// Plain ranges are used because QChar::isLetterOrNumber would also accept letters such as "é",
// which must not reach a stored name.
bool deskIsAsciiNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
           || u == '-';
}

} // namespace

const QList<HoldAction> &holdActions()
{
    static const QList<HoldAction> actions = {
        {"reprocess", "Reprocess"},
        {"override_release", "Override and release"},
        {"cancel_dispose", "Dispose"},
    };
    return actions;
}

// Arguments that are not a map, a tab that is no integer and one outside 0 to 2 all open the first
// tab: 2 gives 2, while 3 and -1 give 0. The range is tested on the 64-bit value, before the
// narrowing to int, so a huge number cannot wrap into a valid tab.
int initialTab(const QVariant &arguments)
{
    if (arguments.metaType().id() != QMetaType::QVariantMap)
        return 0;
    const QVariant tab = arguments.toMap().value(QStringLiteral("initialTab"));
    const std::optional<qint64> index = JsonNumbers::heldInteger(tab);
    return index && *index >= 0 && *index <= 2 ? int(*index) : 0;
}

// Unlike the function of the same name in ProcessingRunsView, this one has no dry mill rule: the
// state alone decides.
QList<QVariantMap> activeRuns(const QList<QVariantMap> &lots)
{
    QList<QVariantMap> out;
    for (const QVariantMap &lot : lots)
        if (deskState(lot) == QLatin1String("processing_wip"))
            out.append(lot);
    return out;
}

bool isHeld(const QVariantMap &lot)
{
    return deskState(lot) == QLatin1String("held");
}

// Held lots are listed together with those awaiting release, in the order given; isHeld tells the
// two apart.
QList<QVariantMap> qualityLots(const QList<QVariantMap> &lots)
{
    QList<QVariantMap> out;
    for (const QVariantMap &lot : lots) {
        const QString state = deskState(lot);
        if (state == QLatin1String("awaiting_quality_release") || state == QLatin1String("held"))
            out.append(lot);
    }
    return out;
}

// The lot comes nested in the transfer. A missing or null lot, one that is not a map, and a lot
// without a code all fall back to "Lot".
QString handoffTitle(const QVariantMap &transfer)
{
    const QVariant nested = transfer.value(QStringLiteral("aggregate_lots"));
    if (nested.metaType().id() == QMetaType::QVariantMap) {
        const QString code = deskText(nested.toMap(), "lot_code");
        if (!code.isEmpty())
            return code;
    }
    return QStringLiteral("Lot");
}

// Lengths are taken after trimming, so "  ab  " counts as 2 and is refused. One text covers both
// fields, whichever is wrong.
std::optional<QString> holdInputError(const QString &reason, const QString &evidenceReference)
{
    if (reason.trimmed().size() < 3 || evidenceReference.trimmed().isEmpty())
        return QStringLiteral("A reason and evidence reference are required.");
    return std::nullopt;
}

// Both sides are lower-cased, and a hit in one of the three codes is enough. The query is not
// trimmed, so a query of one space is searched for as a space.
bool quarantineMatches(const QVariantMap &row, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString needle = query.toLower();
    for (const char *key : {"rejected_lot_code", "source_lot_code", "location_code"})
        if (deskText(row, key).toLower().contains(needle))
            return true;
    return false;
}

// The weights are added up as Money and formatted once at the end. No rows give the plural with a
// zero total, "0 Isolated Batches (...)".
QString quarantineCountText(const QList<QVariantMap> &rows)
{
    Money total;
    for (const QVariantMap &row : rows)
        total += ProcessingFigures::weight(row.value(QStringLiteral("available_weight_kg")));
    // The noun takes the count's form: "1 Isolated Batch", "3 Isolated Batches".
    return QString::number(rows.size())
           + (rows.size() == 1 ? QStringLiteral(" Isolated Batch (") : QStringLiteral(" Isolated Batches ("))
           + ProcessingFigures::massText(total) + QLatin1Char(')');
}

QString quarantineWeightText(const QVariantMap &row)
{
    return ProcessingFigures::kgText(ProcessingFigures::weight(row.value(QStringLiteral("available_weight_kg"))));
}

std::optional<QString> disposalReasonError(const QString &reason)
{
    if (reason.trimmed().size() < 3)
        return QStringLiteral("Enter a disposal reason of at least 3 characters.");
    return std::nullopt;
}

// The first row alone decides, so the caller must pass the current application first. No rows and
// a blank status both read "not_started".
QString applicationStatus(const QList<QVariantMap> &applications)
{
    if (applications.isEmpty())
        return QStringLiteral("not_started");
    const QString status = deskText(applications.first(), "status");
    return status.isEmpty() ? QStringLiteral("not_started") : status;
}

// Any status not named here leaves the form open for editing, among them "rejected",
// "changes_requested", "expired" and "not_started".
bool isReadOnlyStatus(const QString &status)
{
    return status == QLatin1String("submitted") || status == QLatin1String("under_review")
           || status == QLatin1String("approved") || status == QLatin1String("renewal_pending");
}

// A blank status is taken as "draft" here, where applicationStatus says "not_started". Since
// "draft" has no entry in the table, it takes the general route at the end and shows as a neutral
// "DRAFT".
StatusBadge applicationBadge(const QVariantMap &application)
{
    QString status = deskText(application, "status");
    if (status.isEmpty())
        status = QStringLiteral("draft");
    // The badge of each application status.
    static constexpr struct {
        const char *key; // the application status
        const char *text;
        BadgeTone tone;
        const char *icon;
    } badges[] = {
        {"approved", "APPROVED", BadgeTone::positive, "check_circle"},
        {"submitted", "PENDING REVIEW", BadgeTone::pending, "hourglass"},
        {"under_review", "PENDING REVIEW", BadgeTone::pending, "hourglass"},
        {"rejected", "REJECTED", BadgeTone::negative, "error"},
        {"changes_requested", "CHANGES REQUESTED", BadgeTone::pending, "rule_folder"},
        {"expired", "EXPIRED", BadgeTone::negative, "lock_clock"},
    };
    if (const auto *badge = KeyTable::find(badges, status))
        return {QString::fromLatin1(badge->text), badge->tone, QString::fromLatin1(badge->icon)};
    // A status without an entry is still shown, in words made from its code: "renewal_pending"
    // becomes "RENEWAL PENDING".
    QString shown = status;
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return {shown.toUpper(), BadgeTone::neutral, QStringLiteral("info")};
}

std::optional<QString> legalNameError(const QString &text)
{
    if (text.trimmed().size() < 3)
        return QStringLiteral("Enter the legal name");
    return std::nullopt;
}

std::optional<QString> jurisdictionError(const QString &text)
{
    if (text.trimmed().size() < 2)
        return QStringLiteral("Enter the local jurisdiction");
    return std::nullopt;
}

std::optional<QString> licenceError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Enter the licence number");
    return std::nullopt;
}

// The check below parses through this function too, so the number that was accepted is the number
// that is sent.
std::optional<double> capacityKg(const QString &text)
{
    return NumberText::finiteReal(text);
}

std::optional<QString> capacityError(const QString &text)
{
    const std::optional<double> value = capacityKg(text);
    // The missing value is tested first, as an empty optional must not be dereferenced. Zero and
    // negative capacities are refused; 0.5 passes.
    if (!value || *value <= 0)
        return QStringLiteral("Enter a valid capacity");
    return std::nullopt;
}

std::optional<QString> premisesError(const QString &text)
{
    if (text.trimmed().size() < 3)
        return QStringLiteral("Enter the premises address");
    return std::nullopt;
}

// The codes are compared with the rows' document_type, so changing one here would make documents
// already on file under the old code count as not uploaded.
const QList<DocumentType> &requiredDocumentTypes()
{
    static const QList<DocumentType> types = {
        {"coffee_licence", "Coffee Processing Licence"},
        {"business_permit", "Single Business Permit"},
        {"food_hygiene", "Food Hygiene Certificate"},
        {"tax_compliance", "Tax Compliance Certificate (KRA)"},
    };
    return types;
}

// Kept apart from the required types so that these do not enter the count of required documents on
// file.
const QList<DocumentType> &additionalDocumentTypes()
{
    static const QList<DocumentType> types = {
        {"environmental", "NEMA Environmental Approval"},
        {"workplace_safety", "DOSHS Workplace Safety Certificate"},
    };
    return types;
}

// The first match wins. With several rows of one type, the order in which they were loaded decides
// which one is shown.
std::optional<QVariantMap> documentOfType(const QList<QVariantMap> &documents, const QString &code)
{
    for (const QVariantMap &row : documents)
        if (deskText(row, "document_type") == code)
            return row;
    return std::nullopt;
}

int requiredDocumentsOnFile(const QList<QVariantMap> &documents)
{
    // Counted as the tiles show them: a required type whose document is in review or
    // verified is done; a rejected one waits for its re-upload, and any other state reads
    // "not uploaded".
    int n = 0;
    // Each type adds at most one, however many rows it has. With one type pending, one verified,
    // one rejected and one without a row, the result is 2.
    for (const DocumentType &type : requiredDocumentTypes()) {
        const QString state = reviewState(documentOfType(documents, QLatin1String(type.code)));
        if (state == QLatin1String("pending") || state == QLatin1String("verified"))
            ++n;
    }
    return n;
}

// No document and a document without a review status give the same answer, so callers need not
// test for either.
QString reviewState(const std::optional<QVariantMap> &document)
{
    if (!document)
        return QStringLiteral("not_uploaded");
    const QString state = deskText(*document, "review_status");
    return state.isEmpty() ? QStringLiteral("not_uploaded") : state;
}

QString uploadCaption(const std::optional<QVariantMap> &document)
{
    const QString state = reviewState(document);
    if (state == QLatin1String("not_uploaded"))
        return QStringLiteral("Upload");
    if (state == QLatin1String("rejected"))
        return QStringLiteral("Re-upload");
    // The rest, "pending" and "verified" included, already have a document that a new upload would
    // replace.
    return QStringLiteral("Replace");
}

// Undoes documentObjectPath for display: with the code "tax_compliance",
// "a1/tax_compliance-1700000000000000-my-scan.pdf" shows as "my-scan.pdf". A name that does not
// have this form is shown whole, without its folders.
QString shownFileName(const QString &storagePath, const QString &code)
{
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the full text.
    const QString last = storagePath.mid(storagePath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString prefix = code + QLatin1Char('-');
    if (!last.startsWith(prefix))
        return last;
    const QString rest = last.mid(prefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    // Covers both no dash at all (-1) and a dash in first place (0), where there would be no
    // number to remove.
    if (dash <= 0)
        return last;
    // The middle part must be digits throughout. "tax_compliance-my-scan.pdf" fails at "m" and is
    // kept as it is, instead of losing its "my".
    for (qsizetype i = 0; i < dash; ++i)
        if (rest.at(i) < QLatin1Char('0') || rest.at(i) > QLatin1Char('9'))
            return last;
    // The cut is at the first dash after the number, so dashes in the file's own name survive.
    return rest.mid(dash + 1);
}

QString storedFileName(const QString &localPath)
{
    QString name = QFileInfo(localPath).fileName();
    // Replaces one UTF-16 unit at a time: "Licence 2024(é).pdf" becomes "Licence_2024___.pdf", and
    // a character outside the basic plane, such as an emoji, becomes two underscores.
    for (QChar &c : name)
        if (!deskIsAsciiNameChar(c))
            c = QLatin1Char('_');
    return name;
}

// The form is application/code-micros-name. shownFileName depends on the two dashes and on the
// digits between them, so both functions must change together. The time in the name lets the same
// file be uploaded again later under a new path.
QString documentObjectPath(const QString &applicationId, const QString &code, qint64 micros, const QString &localPath)
{
    return applicationId + QLatin1Char('/') + code + QLatin1Char('-') + QString::number(micros) + QLatin1Char('-')
           + storedFileName(localPath);
}

// The payload must already be a map and its route a string. A payload still held as JSON text, a
// route of another type and an empty route all give none, so a caller that gets a value has a
// non-empty route.
std::optional<QString> notificationRoute(const QVariantMap &notification)
{
    const QVariant payload = notification.value(QStringLiteral("payload"));
    if (payload.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant route = payload.toMap().value(QStringLiteral("route"));
    if (route.metaType().id() != QMetaType::QString)
        return std::nullopt;
    const QString text = route.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString unavailableScreenMessage()
{
    return QStringLiteral("This screen is not available in this build.");
}

} // namespace ProcessorDeskRules
