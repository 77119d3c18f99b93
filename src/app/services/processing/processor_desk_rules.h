#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The widget-free rules of the manager's desk on the processing floor: the workbench and
// its hold decisions, the quarantined coffee list, the processor application form with its
// status card, the compliance documents and the processor notifications. Rows are the
// backend's string-keyed maps.
namespace ProcessorDeskRules {

// ---- Workbench ----

// A decision on a held lot, as sent, with its label; the first is the default.
struct HoldAction {
    const char *value;
    const char *label;
};
const QList<HoldAction> &holdActions();
// The workbench's first tab from the route's arguments: "initialTab" when it is an
// integer from 0 to 2, else 0.
int initialTab(const QVariant &arguments);
// The lots of the Active Runs tab ("processing_wip") and of the Quality & Releases tab
// ("awaiting_quality_release" or "held"), in list order.
QList<QVariantMap> activeRuns(const QList<QVariantMap> &lots);
QList<QVariantMap> qualityLots(const QList<QVariantMap> &lots);
bool isHeld(const QVariantMap &lot);
// The handoff card's title: the nested lot's code, else "Lot".
QString handoffTitle(const QVariantMap &transfer);
// None when the hold decision may be sent; else the message.
std::optional<QString> holdInputError(const QString &reason, const QString &evidenceReference);

// ---- Quarantined coffee ----

// Whether a row matches the stored (trimmed) query: code, source lot or location.
bool quarantineMatches(const QVariantMap &row, const QString &query);
// The header pill: "3 Isolated Batches (1.25 MT)", "1 Isolated Batch (80.0 kg)".
QString quarantineCountText(const QList<QVariantMap> &rows);
// The weight chip: "12.5 kg".
QString quarantineWeightText(const QVariantMap &row);
// None when the disposal may be sent; else the message.
std::optional<QString> disposalReasonError(const QString &reason);

// ---- Processor application ----

// The status of the facility's application: the first row's "status", else "not_started".
QString applicationStatus(const QList<QVariantMap> &applications);
// Step 1 cannot be edited while the application is with the reviewers or approved.
bool isReadOnlyStatus(const QString &status);
// The status card's badge text ("PENDING REVIEW", "DRAFT", "RENEWAL PENDING") and its tone.
enum class BadgeTone { positive, pending, negative, neutral };
struct StatusBadge {
    QString text;
    BadgeTone tone;
    QString icon;
};
StatusBadge applicationBadge(const QVariantMap &application);
// The field checks of step 1, each none when the text passes.
std::optional<QString> legalNameError(const QString &text);
std::optional<QString> jurisdictionError(const QString &text);
std::optional<QString> licenceError(const QString &text);
std::optional<QString> capacityError(const QString &text);
std::optional<QString> premisesError(const QString &text);
// The capacity text as a number (blanks around it allowed); none when it is no number.
std::optional<double> capacityKg(const QString &text);

// ---- Compliance documents ----

struct DocumentType {
    const char *code;
    const char *label;
};
const QList<DocumentType> &requiredDocumentTypes();
const QList<DocumentType> &additionalDocumentTypes();
// How many required types have a document in review ("pending") or verified: a rejected
// one, or one in any other state, is not done.
int requiredDocumentsOnFile(const QList<QVariantMap> &documents);
// The first row of a type, in list order.
std::optional<QVariantMap> documentOfType(const QList<QVariantMap> &documents, const QString &code);
// "verified", "pending", "rejected" or "not_uploaded".
QString reviewState(const std::optional<QVariantMap> &document);
// The tile's button: "Upload", "Re-upload" or "Replace".
QString uploadCaption(const std::optional<QVariantMap> &document);
// The name shown for a stored object: the picked file's stored name when the path's last
// part is "<code>-<digits>-<name>", else the last part unchanged.
QString shownFileName(const QString &storagePath, const QString &code);
// The picked file's name as stored: every character that is not an ASCII letter, a digit,
// ".", "_" or "-" becomes "_".
QString storedFileName(const QString &localPath);
// "<application>/<code>-<micros>-<stored name>".
QString documentObjectPath(const QString &applicationId, const QString &code, qint64 micros, const QString &localPath);

// ---- Notifications ----

// The route a notification's payload names (a non-empty text, untrimmed), else none.
std::optional<QString> notificationRoute(const QVariantMap &notification);
QString unavailableScreenMessage();

} // namespace ProcessorDeskRules
