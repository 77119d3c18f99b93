/*
 * Turns the raw maps of credit requests and catalogue products, and the store's access state, into
 * the words, colours, counts and card texts that the dashboard paints. What is said about a
 * request starts at statusWord, and classOf folds that word into four classes, so label, colour,
 * count and button agree on one reading of an entry. rowAction looks at the word itself as well,
 * because the pending class also takes in words nobody listed. The functions change nothing they
 * are given, and missing or unreadable values fall to a default instead of failing.
 */
#include "screens/agrovet/agrovet_operator_dashboard_rules.h"

#include "l10n/money_format.h"
#include "theme/palette.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace OperatorDashboardRules {

namespace {

// Reads through double so that numbers and numeric text are both taken, then cuts the fraction off
// towards zero: 12.9 gives 12 and "7.0" gives 7. Text that is no number, infinity and NaN give the
// fallback, as does a missing or null value.
qint64 dashboardWhole(const QVariant &value, qint64 fallback)
{
    if (!value.isValid() || value.isNull())
        return fallback;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? qint64(number) : fallback;
}

} // namespace

QString statusWord(const QVariantMap &request)
{
    // The first key that is present and not null wins, even when its text is empty: an empty
    // "status" beside "approval_status" = "approved" gives an empty word, which classOf puts in
    // the pending class.
    for (const char *key : {"status", "approval_status"}) {
        const QVariant value = request.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull())
            return value.toString().toLower();
    }
    return QStringLiteral("pending");
}

RequestClass classOf(const QVariantMap &request)
{
    const QString word = statusWord(request);
    if (word == QLatin1String("disbursed"))
        return RequestClass::disbursed;
    if (word == QLatin1String("approved"))
        return RequestClass::approved;
    if (word == QLatin1String("rejected"))
        return RequestClass::rejected;
    // Any word not matched above lands here, so a new status shows as pending until it gets a
    // branch of its own.
    return RequestClass::pending;
}

int approvedReadyCount(const QList<QVariantMap> &queue)
{
    int count = 0;
    for (const QVariantMap &request : queue) {
        const RequestClass kind = classOf(request);
        // A disbursed request has been through approval, so it stays in the count after its inputs
        // are handed over.
        if (kind == RequestClass::approved || kind == RequestClass::disbursed)
            ++count;
    }
    return count;
}

QString phoneStatusLabel(const QVariantMap &request)
{
    switch (classOf(request)) {
    case RequestClass::disbursed: return QStringLiteral("Disbursed");
    case RequestClass::approved: return QStringLiteral("Approved (OTP Sent)");
    case RequestClass::rejected: return QStringLiteral("Rejected");
    case RequestClass::pending: break;
    }
    return QStringLiteral("Pending Approval");
}

QString desktopStatusTag(const QVariantMap &request)
{
    // Only the pending class has a shorter tag for the narrow desktop column; the other classes
    // share the phone's wording, so a change there shows in both layouts.
    return classOf(request) == RequestClass::pending ? QStringLiteral("Pending") : phoneStatusLabel(request);
}

QColor statusColour(const QVariantMap &request)
{
    switch (classOf(request)) {
    case RequestClass::disbursed: return QColor(AppTheme::Palette::blue700);
    case RequestClass::approved: return QColor(AppTheme::Palette::green700);
    case RequestClass::rejected: return QColor(AppTheme::Palette::red600);
    case RequestClass::pending: break;
    }
    return QColor(AppTheme::Palette::amber700);
}

RowAction rowAction(const QVariantMap &request)
{
    if (classOf(request) == RequestClass::approved)
        return RowAction::verifyOtp;
    // Compares the exact word, not the class: an entry without any status reads "pending" and gets
    // Review, while an unlisted word such as "queued" is tagged as pending but gets Details.
    return statusWord(request) == QLatin1String("pending") ? RowAction::review : RowAction::details;
}

QString rowActionLabel(RowAction action)
{
    switch (action) {
    case RowAction::verifyOtp: return QStringLiteral("Verify OTP");
    case RowAction::review: return QStringLiteral("Review");
    case RowAction::details: break;
    }
    return QStringLiteral("Details");
}

qint64 stockOf(const QVariantMap &product)
{
    const QVariant quantity = product.value(QStringLiteral("stock_quantity"));
    // A stock_quantity that is present decides alone: if it can't be read as a number the stock is
    // 0, and "stock" is not consulted.
    if (quantity.isValid() && !quantity.isNull())
        return dashboardWhole(quantity, 0);
    return dashboardWhole(product.value(QStringLiteral("stock")), 0);
}

qint64 reorderLevelOf(const QVariantMap &product)
{
    return dashboardWhole(product.value(QStringLiteral("reorder_level")), 10);
}

StockCounts stockCounts(const QList<QVariantMap> &products)
{
    StockCounts counts;
    for (const QVariantMap &product : products) {
        const qint64 stock = stockOf(product);
        // Out of stock is tested first, so a product is counted once. With a reorder level of 10,
        // a stock of 0 is out, 10 is low and 11 is neither.
        if (stock < 1)
            ++counts.out;
        else if (stock <= reorderLevelOf(product))
            ++counts.low;
    }
    // In stock is what remains, so the three counts add up to the number of products: 12 products
    // with 3 low and 2 out leave 7.
    counts.inStock = int(products.size()) - counts.low - counts.out;
    return counts;
}

QString greeting(QTime time)
{
    // The bounds are whole hours: 11:59 is still morning, 16:59 afternoon and 17:00 evening.
    if (time.hour() < 12)
        return QStringLiteral("Good morning,");
    if (time.hour() >= 17)
        return QStringLiteral("Good evening,");
    return QStringLiteral("Good afternoon,");
}

QString initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString source = name.trimmed();
    // A blank name is replaced before the split, so it takes the same path as a real one and comes
    // out as "AO". Otherwise "blue hill store" gives "BH", the third word being ignored, and
    // "amina" gives "AM".
    if (source.isEmpty())
        source = QStringLiteral("Agrovet Operator");
    const QStringList words = source.split(blanks, Qt::SkipEmptyParts);
    if (words.size() >= 2)
        return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
    if (words.size() == 1)
        return words.first().left(2).toUpper();
    return QStringLiteral("AO");
}

QString wholeShillings(Money amount)
{
    return formatKes(amount, 0);
}

QString compactAmount(Money amount)
{
    const double value = amount.toDouble();
    const double size = std::abs(value);
    const QLocale locale;
    // Formats with one decimal and drops it when it is zero: 12500 becomes "12.5K" and 12000
    // becomes "12K". The ending to drop is built from the locale's own decimal point, so "12,0" is
    // shortened too.
    auto scaled = [&](double divisor, const char *suffix) {
        QString text = locale.toString(value / divisor, 'f', 1);
        const QString zero = locale.decimalPoint() + QLatin1Char('0');
        if (text.endsWith(zero))
            text.chop(zero.size());
        return text + QLatin1String(suffix);
    };
    // The unit is chosen by the absolute size, so -2500 becomes "-2.5K" instead of being printed
    // in full.
    if (size >= 1e6)
        return scaled(1e6, "M");
    if (size >= 1e3)
        return scaled(1e3, "K");
    return locale.toString(qint64(std::llround(value)));
}

RegistrationCard registrationCard(AgrovetAccessState state)
{
    const QString submitText = QStringLiteral(
        "Submit your Agrovet registration to unlock inventory, catalog, credit, and sync operations after "
        "cooperative-admin approval.");
    // The two flags at the end of each card are underReview and checksStatus, in the struct's
    // field order; swapping them would change both the card's colours and what its button does.
    switch (state) {
    case AgrovetAccessState::underReview:
        return {QStringLiteral("Registration under cooperative review"),
                QStringLiteral("You can use this dashboard to track your application. Commercial operations unlock "
                               "after a cooperative administrator approves the registration."),
                QStringLiteral("Check application status"), true, true};
    case AgrovetAccessState::changesRequested:
    case AgrovetAccessState::rejected:
        return {QStringLiteral("Registration action required"), submitText, QStringLiteral("Register Agrovet"), false, false};
    case AgrovetAccessState::suspended:
        return {QStringLiteral("Set up your Agrovet"), submitText, QStringLiteral("Register Agrovet"), false, true};
    case AgrovetAccessState::notStarted:
    case AgrovetAccessState::draft:
    case AgrovetAccessState::verified:
        break;
    }
    return {QStringLiteral("Set up your Agrovet"), submitText, QStringLiteral("Register Agrovet"), false, false};
}

QString statusCheckMessage(AgrovetAccessState state)
{
    // Asked after the enrolments were loaded again, so verified is an ordinary answer here,
    // although the registration card is not shown for it.
    switch (state) {
    case AgrovetAccessState::underReview:
        return QStringLiteral("Your application is under review by a cooperative administrator. No action is needed "
                              "from you right now.");
    case AgrovetAccessState::verified:
        return QStringLiteral("Your Agrovet registration has been approved. Commercial operations are now available.");
    case AgrovetAccessState::changesRequested:
    case AgrovetAccessState::rejected:
        return QStringLiteral("Your application needs an update before it can be approved.");
    case AgrovetAccessState::suspended:
        return QStringLiteral("Your Agrovet registration is suspended. Contact your cooperative administrator.");
    case AgrovetAccessState::notStarted:
    case AgrovetAccessState::draft:
        break;
    }
    return QStringLiteral("Your Agrovet registration has not been submitted yet.");
}

QVariantMap reviewPageValues(const QVariantMap &request)
{
    return {{QStringLiteral("request"), request},
            {QStringLiteral("openApprovalOnLoad"), false},
            {QStringLiteral("audience"), QStringLiteral("agrovetOperator")}};
}

} // namespace OperatorDashboardRules
