#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/qrgb.h>

#include <optional>

// The rules of the review screens that need no widget: badge colours, quick remarks, how a
// document reference is previewed and shown, the values a review reads from its row.
namespace ReviewRules {

// A value's text form, trimmed; empty for a missing or null value.
QString text(const QVariant &value);
QString text(const QVariantMap &row, const QString &key);
// Present: neither missing nor null.
bool present(const QVariantMap &row, const QString &key);
// The key's text, or `fallback` when the key is missing or null.
QString textOr(const QVariantMap &row, const QString &key, const QString &fallback);

struct BadgeColors {
    QRgb background;
    QRgb text;
    bool operator==(const BadgeColors &other) const { return background == other.background && text == other.text; }
};
// The review screens' status badge: green for verified/approved/active, amber for pending
// words and "submitted", orange for changes, red for anything else.
BadgeColors reviewStatusColors(const QString &status);
// The workspace's queue badge (the status trimmed and lower-cased): green, amber, orange,
// red, else slate.
BadgeColors workspaceStatusColors(const QString &status);

// The note after pressing a quick remark: the remark when the note is blank; the trimmed
// note, "; " and the remark when the note lacks it; unchanged when it already holds it.
QString applyQuickRemark(const QString &note, const QString &remark);

// ---- Document references ----
bool isWebAddress(const QString &path);
// A file that exists only on the applicant's phone ("/data/user/", "/cache/").
bool isDeviceOnlyPath(const QString &path);
// How an evidence card previews a reference.
struct EvidencePreview {
    enum class Kind { none, pdf, webImage, kycObject, deviceOnly } kind = Kind::none;
    QString address; // the web address, or the object path in "kyc-documents"
};
EvidencePreview evidencePreview(const QString &path);
// The preview address rule alone: a web address as it is, an object path (one with a ".")
// in "kyc-documents", else none.
std::optional<QString> resolveEvidenceImageUrl(const QString &path);
// The viewer's choice: a document panel (true) or an image (false).
bool viewerShowsDocument(const QString &title, const QString &path);

// ---- Values the reviews read ----
// The label of a primary facility type ("Wet mill", "Dry mill", else "Collection hub").
QString facilityTypeLabel(const QString &type);
struct FacilityTypeOption {
    QString value;
    QString label;
    QString description;
};
const QList<FacilityTypeOption> &facilityTypeOptions();
// Underscores to blanks, in capitals; `fallback` when missing.
QString documentTitle(const QVariantMap &row, const QString &fallback);
// The last "/"-separated part of a path, else `fallback`.
QString fileNameOf(const QString &path, const QString &fallback);
// The processor's declared capacity in tonnes and kilograms ("12.5 MT (12500 kg)");
// "plant_capacity_mt_day" is in tonnes and converted first. "Not Provided" without either.
QString processorCapacityText(const QVariantMap &row);
// Sum of the plot areas (text read as a decimal number; unreadable adds 0).
double plotAreaSum(const QVariantList &plots);
// Whether at least one plot gives a readable area (else the sum is no area at all).
bool anyPlotAreaGiven(const QVariantList &plots);
// The plots of a KYC row ("plots" when it is a list, else none).
QVariantList kycPlots(const QVariantMap &row);
// True when at least one plot's "verification_status" is exactly "VERIFIED_DEFORESTATION_FREE".
bool kycAnyPlotVerified(const QVariantList &plots);
// The summary chip of the plots tab: "EUDR Verified" when every plot is verified, "1 of 3
// EUDR Verified" when some are, "Not EUDR Verified" when none is.
QString kycPlotsChipText(const QVariantList &plots);
// A plot's "verification_status" as the reviewer reads it ("Pending" when absent).
QString kycPlotStatusLabel(const QVariantMap &plot);

// What a KYC plot card shows of one plot; a value the plot does not hold is empty (the
// review rows show "Not Provided" for it), never a made-up 0 or "Owner".
struct KycPlotFacts {
    enum class Tone { low, high, pending };
    // The stored risk score; else "EUDR AUDITED" once the audit has ended, "AUDIT
    // PENDING" while it has not.
    QString pill;
    Tone tone = Tone::pending;
    QString area;
    QString tenure;
    QString canopy;
    QString vertices;
};
KycPlotFacts kycPlotFacts(const QVariantMap &plot);

// How many of the three KYC documents are present and not blank.
int kycEvidenceCount(const QVariantMap &row);

// ---- The workspace ----
// The rows whose search fields hold the trimmed, lower-cased text (all rows for blank text).
bool rowMatchesSearch(const QVariantMap &row, const QStringList &fields, const QString &needle);
// The metric card width at a window width: 140, or half the window less 26 when the bar
// (beside the sidebar of a wide window, inside its margins) is under 700 wide.
int metricCardWidth(int windowWidth);

} // namespace ReviewRules
