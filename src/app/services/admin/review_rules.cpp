/*
 * Pure functions that turn loosely typed backend rows and reviewer input into the texts, colours
 * and choices a review screen shows. Row values are read mostly through text(), present() and
 * textOr(), which settle how missing, null and blank values differ before other rules build on
 * them. Document references pass through evidencePreview(), which relies on
 * resolveEvidenceImageUrl() for the address, and the plot rules share two small file-local
 * readers. Nothing is kept between calls except constant tables built on first use.
 */
#include "services/admin/review_rules.h"

#include "utils/number_text.h"
#include "utils/word_match.h"

#include <QtCore/QHash>

#include <algorithm>
#include <optional>
#include <cmath>

namespace ReviewRules {

QString text(const QVariant &value)
{
    // A null value and a blank string both end up empty here, so callers can test isEmpty() for
    // "nothing to show"; use present() where the two must be told apart.
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString().trimmed();
}

QString text(const QVariantMap &row, const QString &key)
{
    return text(row.value(key));
}

bool present(const QVariantMap &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it != row.constEnd() && it->isValid() && !it->isNull();
}

QString textOr(const QVariantMap &row, const QString &key, const QString &fallback)
{
    // The fallback stands in for a missing or null key, not for a blank one: a stored "" comes
    // back as "". Unlike text(), the stored string keeps its outer spaces.
    if (!present(row, key))
        return fallback;
    const QVariant value = row.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

BadgeColors reviewStatusColors(const QString &status)
{
    const QString s = status.toLower();
    // Compared whole rather than by substring, so "unverified" does not turn green through the
    // "verified" inside it. The amber and orange groups below do match by substring, and amber is
    // tested first: "pending_changes" is amber, not orange.
    if (s == QLatin1String("verified") || s == QLatin1String("approved") || s == QLatin1String("active"))
        return {0xFFDCFCE7, 0xFF166534};
    if (s.contains(QLatin1String("pending")) || s.contains(QLatin1String("under_review"))
        || s.contains(QLatin1String("audit")) || s == QLatin1String("submitted"))
        return {0xFFFFECB3, 0xFFFF6F00};
    if (s.contains(QLatin1String("changes")) || s.contains(QLatin1String("revision"))
        || s.contains(QLatin1String("action_required")))
        return {0xFFFFE0B2, 0xFFE65100};
    return {0xFFFFCDD2, 0xFFC62828};
}

BadgeColors workspaceStatusColors(const QString &status)
{
    const QString s = status.trimmed().toLower();
    const auto among = [&s](std::initializer_list<const char *> words) { return WordMatch::isOneOf(s, words); };
    if (among({"verified", "approved", "active"}))
        return {0xFFDCFCE7, 0xFF166534};
    if (among({"submitted", "under_review", "pending audit", "pending"}))
        return {0xFFFEF3C7, 0xFF92400E};
    if (among({"changes_requested", "changes requested", "revision_requested", "action_required"}))
        return {0xFFFFEDD5, 0xFF9A3412};
    if (among({"rejected", "declined", "suspended"}))
        return {0xFFFEE2E2, 0xFF991B1B};
    // A status that none of the lists match gets neutral slate, where reviewStatusColors() would
    // show red.
    return {0xFFF1F5F9, 0xFF475569};
}

QString applyQuickRemark(const QString &note, const QString &remark)
{
    const QString trimmed = note.trimmed();
    if (trimmed.isEmpty())
        return remark;
    // The test is a case-sensitive substring search, so pressing the same remark twice adds it
    // once. With the remark "No stamp", the note "Blurry scan " becomes "Blurry scan; No stamp",
    // and a second press returns that note as it is.
    if (note.contains(remark))
        return note;
    return trimmed + QStringLiteral("; ") + remark;
}

bool isWebAddress(const QString &path)
{
    // The prefix test is case-sensitive and allows no leading space, so the callers here trim the
    // path first.
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

bool isDeviceOnlyPath(const QString &path)
{
    return path.startsWith(QLatin1String("/data/user/")) || path.startsWith(QLatin1String("/cache/"));
}

std::optional<QString> resolveEvidenceImageUrl(const QString &raw)
{
    const QString path = raw.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    if (isWebAddress(path))
        return path;
    // A leading slash or a Windows drive path points into some device's file system, not into the
    // bucket. This has to come before the "." test, which "/cache/front.jpg" would otherwise pass
    // as an object path.
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String(":\\")))
        return std::nullopt;
    if (path.contains(QLatin1Char('.')))
        return path;
    return std::nullopt;
}

EvidencePreview evidencePreview(const QString &raw)
{
    const QString path = raw.trimmed();
    EvidencePreview preview;
    // Tested first, so a PDF is never handed on as an image, even at a web address; its preview
    // carries no address. Searching the whole path rather than its end also finds ".pdf" when a
    // query string follows it.
    if (path.toLower().contains(QLatin1String(".pdf"))) {
        preview.kind = EvidencePreview::Kind::pdf;
        return preview;
    }
    if (const std::optional<QString> address = resolveEvidenceImageUrl(path)) {
        preview.kind = isWebAddress(path) ? EvidencePreview::Kind::webImage : EvidencePreview::Kind::kycObject;
        preview.address = *address;
        return preview;
    }
    // Reached by "/data/user/0/front.jpg", for example, which the address rule turned down for its
    // leading slash. A reference that fits no rule keeps the kind none.
    if (isDeviceOnlyPath(path))
        preview.kind = EvidencePreview::Kind::deviceOnly;
    return preview;
}

// The tests run from strongest to weakest and the first hit decides: image extension, picture word
// in the title, PDF path, document link, document word in the title. A "Permit photo" stored as
// "a/b.pdf" is therefore shown as an image, because "photo" is tested before ".pdf". With no hit
// at all the image view is used.
bool viewerShowsDocument(const QString &title, const QString &raw)
{
    const QString path = raw.trimmed().toLower();
    const QString t = title.toLower();
    for (const char *ext : {".jpg", ".jpeg", ".png", ".webp"}) {
        if (path.contains(QLatin1String(ext)))
            return false;
    }
    for (const char *word : {"photo", "front", "back", "id ("}) {
        if (t.contains(QLatin1String(word)))
            return false;
    }
    if (path.contains(QLatin1String(".pdf")))
        return true;
    if (raw.contains(QLatin1String("view-compliance-document")) || raw.contains(QLatin1String("/inspect-doc")))
        return true;
    for (const char *word : {"licence", "permit", "compliance", "hygiene", "tax", "title", "deed"}) {
        if (t.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QString facilityTypeLabel(const QString &type)
{
    if (type == QLatin1String("wet_mill"))
        return QStringLiteral("Wet mill");
    if (type == QLatin1String("dry_mill"))
        return QStringLiteral("Dry mill");
    // An empty or unknown type also gets this label, so the result is never blank.
    return QStringLiteral("Collection hub");
}

const QList<FacilityTypeOption> &facilityTypeOptions()
{
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // values are the same keys that facilityTypeLabel() compares with, so a new type has to be
    // added in both places.
    static const QList<FacilityTypeOption> options{
        {QStringLiteral("collection_hub"), QStringLiteral("Collection hub"), QStringLiteral("Farmer intake and aggregation")},
        {QStringLiteral("wet_mill"), QStringLiteral("Wet mill"),
         QStringLiteral("Cherry → parchment; mill dispatch to dry mills")},
        {QStringLiteral("dry_mill"), QStringLiteral("Dry mill"),
         QStringLiteral("Parchment reception → hulling → grade dispatch")},
    };
    return options;
}

QString documentTitle(const QVariantMap &row, const QString &fallback)
{
    if (!present(row, QStringLiteral("document_type")))
        return fallback;
    // "tax_certificate" becomes "TAX CERTIFICATE". A type that is present but blank gives a blank
    // title, not the fallback.
    return row.value(QStringLiteral("document_type")).toString().replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
}

QString fileNameOf(const QString &path, const QString &fallback)
{
    if (path.isEmpty())
        return fallback;
    const QString last = path.section(QLatin1Char('/'), -1);
    // A path ending in "/" has an empty last part, which also takes the fallback.
    return last.isEmpty() ? fallback : last;
}

QString processorCapacityText(const QVariantMap &row)
{
    double factor = 1;
    QVariant value = row.value(QStringLiteral("declared_capacity_kg"));
    if (!present(row, QStringLiteral("declared_capacity_kg"))) {
        // The plant's daily capacity is declared in tonnes.
        value = row.value(QStringLiteral("plant_capacity_mt_day"));
        // Brings tonnes to kilograms, so both sources share the formatting below: a plant capacity
        // of 12.5 gives 12.5 * 1000 = 12500 kg, shown as "12.5 MT (12500 kg)", the same as a
        // declared 12500.
        factor = 1000;
        if (!present(row, QStringLiteral("plant_capacity_mt_day")))
            return QStringLiteral("Not Provided");
    }
    const QString raw = value.toString();
    bool ok = false;
    const double n = raw.trimmed().toDouble(&ok);
    // Text that is not a finite number is shown as the applicant entered it, without a unit or
    // conversion.
    if (!ok || !std::isfinite(n))
        return raw;
    const double kg = n * factor;
    return QString::number(kg / 1000.0, 'f', 1) + QStringLiteral(" MT (") + QString::number(kg, 'f', 0)
        + QStringLiteral(" kg)");
}

namespace {
// Returns no value rather than 0 for a missing area, which lets anyPlotAreaGiven() tell "no area
// known" from a real total of 0, something plotAreaSum() alone cannot express.
std::optional<double> plotArea(const QVariant &entry)
{
    const QVariantMap plot = entry.toMap();
    if (!present(plot, QStringLiteral("area")))
        return std::nullopt;
    return NumberText::finiteReal(plot.value(QStringLiteral("area")).toString());
}
} // namespace

double plotAreaSum(const QVariantList &plots)
{
    double sum = 0;
    for (const QVariant &entry : plots)
        sum += plotArea(entry).value_or(0);
    return sum;
}

bool anyPlotAreaGiven(const QVariantList &plots)
{
    return std::any_of(plots.cbegin(), plots.cend(), [](const QVariant &entry) { return plotArea(entry).has_value(); });
}

QVariantList kycPlots(const QVariantMap &row)
{
    const QVariant plots = row.value(QStringLiteral("plots"));
    // Any other shape, such as a string or a null, counts as having no plots, so callers can loop
    // over the result without checking.
    if (plots.typeId() == QMetaType::QVariantList)
        return plots.toList();
    return {};
}

namespace {
bool kycPlotIsVerified(const QVariant &plot)
{
    return plot.toMap().value(QStringLiteral("verification_status")).toString() == QLatin1String("VERIFIED_DEFORESTATION_FREE");
}
} // namespace

bool kycAnyPlotVerified(const QVariantList &plots)
{
    return std::any_of(plots.cbegin(), plots.cend(), kycPlotIsVerified);
}

QString kycPlotsChipText(const QVariantList &plots)
{
    const auto verified = std::count_if(plots.cbegin(), plots.cend(), kycPlotIsVerified);
    // Testing for zero before comparing with the size matters for an empty list: 0 equals its size
    // too, and the chip would otherwise claim "EUDR Verified" for a farmer without plots.
    if (verified == 0)
        return QStringLiteral("Not EUDR Verified");
    if (verified == plots.size())
        return QStringLiteral("EUDR Verified");
    return QStringLiteral("%1 of %2 EUDR Verified").arg(verified).arg(plots.size());
}

QString kycPlotStatusLabel(const QVariantMap &plot)
{
    const QString status = text(plot, QStringLiteral("verification_status"));
    if (status.isEmpty())
        return QStringLiteral("Pending");
    static const QHash<QString, QString> labels{
        {QStringLiteral("VERIFIED_DEFORESTATION_FREE"), QStringLiteral("Verified deforestation-free")},
        {QStringLiteral("PENDING_VERIFICATION"), QStringLiteral("Pending verification")},
        {QStringLiteral("FLAGGED_HIGH_RISK"), QStringLiteral("Flagged high risk")},
    };
    const QString upper = status.toUpper();
    if (labels.contains(upper))
        return labels.value(upper);
    // A status word this build does not know: its words, never the raw key.
    QString words = status.toLower().replace(QLatin1Char('_'), QLatin1Char(' '));
    // Indexing is valid because a blank status has already returned "Pending". An unknown
    // "ON_HOLD" becomes "on hold" and then "On hold".
    words[0] = words[0].toUpper();
    return words;
}

KycPlotFacts kycPlotFacts(const QVariantMap &plot)
{
    const QString dash; // the review rows show their "Not Provided" for it
    KycPlotFacts facts;
    const QString score = text(plot, QStringLiteral("eudr_risk_score"));
    const QString status = text(plot, QStringLiteral("verification_status")).toUpper();
    // A stored risk score outranks the status: the pill shows the score itself, and any score
    // other than LOW_RISK gets the high tone. The status is consulted only without a score, where
    // a blank one counts as pending.
    if (!score.isEmpty()) {
        facts.pill = textOr(plot, QStringLiteral("eudr_risk_score"), QString());
        facts.tone = score.toUpper() == QLatin1String("LOW_RISK") ? KycPlotFacts::Tone::low : KycPlotFacts::Tone::high;
    } else if (status.isEmpty() || status.startsWith(QLatin1String("PENDING"))) {
        facts.pill = QStringLiteral("AUDIT PENDING");
        facts.tone = KycPlotFacts::Tone::pending;
    } else {
        // "Audited" says that the audit has ended, not that it was passed; the tone carries the
        // outcome. FLAGGED_HIGH_RISK without a score thus reads "EUDR AUDITED" in the high tone.
        facts.pill = QStringLiteral("EUDR AUDITED");
        facts.tone = status == QLatin1String("VERIFIED_DEFORESTATION_FREE") ? KycPlotFacts::Tone::low
                                                                           : KycPlotFacts::Tone::high;
    }
    const QString area = text(plot, QStringLiteral("area"));
    facts.area = area.isEmpty() ? dash : area + QStringLiteral(" Hectares / Acres");
    const QString tenure = text(plot, QStringLiteral("tenure_type"));
    facts.tenure = tenure.isEmpty() ? dash : tenure;
    const QString canopy = text(plot, QStringLiteral("baseline_2020_canopy_pct"));
    facts.canopy = canopy.isEmpty() ? dash : canopy + QLatin1Char('%');
    const QVariant points = plot.value(QStringLiteral("boundary_points"));
    // A missing or differently shaped boundary counts as 0 points, so this text is filled in even
    // when the other facts are empty. One point drops the plural "s"; 0 keeps it.
    const qsizetype count = points.typeId() == QMetaType::QVariantList ? points.toList().size() : 0;
    facts.vertices = QString::number(count) + QStringLiteral(" GPS Coordinates Point")
        + (count == 1 ? QString() : QStringLiteral("s"));
    return facts;
}

int kycEvidenceCount(const QVariantMap &row)
{
    int count = 0;
    for (const char *key : {"id_front_url", "id_back_url", "deed_document_url"}) {
        // text() trims, so a link made up of spaces does not count as evidence. The result lies
        // between 0 and 3.
        if (!text(row, QString::fromLatin1(key)).isEmpty())
            ++count;
    }
    return count;
}

bool rowMatchesSearch(const QVariantMap &row, const QStringList &fields, const QString &needle)
{
    const QString wanted = needle.trimmed().toLower();
    if (wanted.isEmpty())
        return true;
    // One matching field is enough, and case is ignored on both sides: " MILL " finds a row
    // holding "Wet mill". Missing and null fields are passed over.
    for (const QString &field : fields) {
        const QVariant value = row.value(field);
        if (!value.isValid() || value.isNull())
            continue;
        if (value.toString().toLower().contains(wanted))
            return true;
    }
    return false;
}

int metricCardWidth(int windowWidth)
{
    // The bar sits beside the sidebar from 900 px and keeps 20 px on either side; when the
    // room left inside is under 700 px the cards are compact: half the window, less 26.
    const int sidebar = windowWidth >= 900 ? 260 : 0;
    // At 1000 px, 1000 - 260 - 40 = 700 is just enough for 140 px cards; at 999 px the card is 499
    // - 26 = 473 wide. Because the sidebar goes away below 900 px, widths from 740 to 899 get the
    // 140 px cards again, and compact ones return below 740.
    if (windowWidth - sidebar - 40 < 700)
        return windowWidth / 2 - 26;
    return 140;
}

} // namespace ReviewRules
