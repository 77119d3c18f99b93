/*
 * Turns the gathered inputs into the card's title, detail line and monogram. compute() picks the
 * sources for the role: the title is the first candidate with text, ending in a fixed one so it is
 * never empty, while the detail joins whatever parts have text. The functions depend on their
 * arguments alone, so the same inputs give the same card.
 */
#include "widgets/shell/sidebar_identity_content.h"

#include <QtCore/QRegularExpression>

#include <initializer_list>

namespace {

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString &candidate : candidates) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

// Blank parts are dropped before joining, so no separator is left dangling: a county with no
// member number gives just the county.
QString joinParts(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(QStringLiteral(" · "));
}

// No context, a missing key and a null value all give an empty string, which the callers skip like
// any blank candidate.
QString contextText(const std::optional<QVariantMap> &context, const char *key)
{
    if (!context)
        return {};
    const QVariant value = context->value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

QStringList words(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.trimmed().split(blanks, Qt::SkipEmptyParts);
}

} // namespace

SidebarIdentityContent SidebarIdentityContent::compute(const SidebarIdentityInputs &in)
{
    SidebarIdentityContent out;
    out.verified = in.verified;
    out.fallbackMonogram = SidebarIdentityText::fallbackMonogram(in.role);
    switch (in.role) {
    case UserRole::farmer: {
        out.title = firstNonEmpty({in.profileCoopName, in.profileFullName, in.sessionName, QStringLiteral("My farm")});
        // The prefix is added only to a number with text; otherwise "Member " would survive
        // joinParts() on its own.
        const QString member = in.profileCoopMemberNo.trimmed();
        out.detail = joinParts({in.profileCounty, member.isEmpty() ? QString() : QStringLiteral("Member ") + member});
        break;
    }
    case UserRole::aggregator: {
        // Both names are trimmed before they are compared, so a stray blank cannot make the same
        // name appear in the title and again in the detail.
        const QString business = contextText(in.context, "business_name").trimmed();
        const QString facility = contextText(in.context, "facility_name").trimmed();
        out.title = firstNonEmpty({business, facility, in.sessionName, QStringLiteral("Collection hub")});
        out.detail = joinParts({facility != business ? facility : QString(), contextText(in.context, "county"),
                                contextText(in.context, "scale_identifier")});
        break;
    }
    case UserRole::agrovet:
        out.title = firstNonEmpty({in.operatorStoreName, in.sessionName, QStringLiteral("Agrovet store")});
        out.detail = joinParts({in.operatorStoreLocation, in.operatorStorePhone});
        break;
    case UserRole::exporter:
        out.title = firstNonEmpty({contextText(in.context, "legal_name"), in.sessionName,
                                   QStringLiteral("Export organisation")});
        out.detail = joinParts({contextText(in.context, "warehouse_code"), contextText(in.context, "warehouse_name"),
                                contextText(in.context, "regulatory_jurisdiction_code")});
        break;
    }
    return out;
}

namespace SidebarIdentityText {

QString fallbackMonogram(UserRole role)
{
    switch (role) {
    case UserRole::farmer:
        return QStringLiteral("FM");
    case UserRole::aggregator:
        return QStringLiteral("AG");
    case UserRole::agrovet:
        return QStringLiteral("AV");
    case UserRole::exporter:
        return QStringLiteral("EX");
    }
    return QStringLiteral("FM");
}

// "Export organisation" gives "EO" and "Kamau" gives "KA"; words after the second are ignored.
// Only a blank title reaches the fallback.
QString monogram(const QString &title, const QString &fallback)
{
    const QStringList parts = words(title);
    if (parts.size() >= 2)
        return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
    if (!parts.isEmpty() && parts.first().size() >= 2)
        return parts.first().left(2).toUpper();
    if (!parts.isEmpty() && parts.first().size() == 1)
        return parts.first().toUpper();
    return fallback;
}

// Hour 12 is already afternoon and hour 17 evening; hour 0 counts as morning. At 14 with "Jane
// Doe" the result is "Good afternoon, Jane".
QString greeting(int localHour, const QString &sessionName)
{
    QString salutation;
    if (localHour < 12)
        salutation = QStringLiteral("Good morning");
    else if (localHour < 17)
        salutation = QStringLiteral("Good afternoon");
    else
        salutation = QStringLiteral("Good evening");
    const QStringList parts = words(sessionName);
    return salutation + QStringLiteral(", ") + (parts.isEmpty() ? QStringLiteral("there") : parts.first());
}

} // namespace SidebarIdentityText
