// Phone spellings and account names: the one canonical form of a number, its digits,
// the spellings older records may use, the masked form and the name an account shows.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"

#include <QtCore/QJsonObject>

#include <array>

namespace {

// Tested in this order; a number starting with one of them carries its own code.
constexpr std::array<const char *, 8> kCountryCodes{"254", "256", "255", "250", "257", "211", "243", "252"};

// QChar::isDigit would also accept digits of other scripts, such as Arabic-Indic ones, and they
// would then end up in the stored number.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Keeps the first position of an entry, so the list stays in the order in which spellings were
// offered.
void addOnce(QStringList &list, const QString &entry)
{
    if (!list.contains(entry))
        list.append(entry);
}

} // namespace

// Drops everything but 0 to 9 and adds no country code. Two spellings of one number can therefore
// differ here: "0712345678" and "+254712345678" become equal only through normalizePhone.
QString AppStateAuth::phoneDigits(const QString &phone)
{
    QString out;
    out.reserve(phone.size());
    for (const QChar c : phone) {
        if (isAsciiDigit(c))
            out.append(c);
    }
    return out;
}

// The first rule that fits wins, so their order matters. Input without a digit gives an empty
// string, which callers treat as an invalid number.
QString AppStateAuth::normalizePhone(const QString &input)
{
    const QString trimmed = input.trimmed();
    const QString digits = phoneDigits(trimmed);
    if (digits.isEmpty())
        return {};
    // A typed plus sign means the country code is already there, so no further rule is applied.
    if (trimmed.startsWith(QLatin1Char('+')))
        return QLatin1Char('+') + digits;
    // Has to come before the single-zero rule: "00254712345678" gives "+254712345678" here, but
    // would become "+2540254712345678" there.
    if (digits.startsWith(QLatin1String("00")) && digits.size() > 2)
        return QLatin1Char('+') + digits.mid(2);
    // The prefix alone decides, without a look at the length: "252123456" is read as "+252123456".
    for (const char *code : kCountryCodes) {
        if (digits.startsWith(QLatin1String(code)))
            return QLatin1Char('+') + digits;
    }
    // The leading zero of a national number gives way to the country code: "0712345678" becomes
    // "+254712345678".
    if (digits.startsWith(QLatin1Char('0')))
        return QStringLiteral("+254") + digits.mid(1);
    return QStringLiteral("+254") + digits;
}

// Used to find and move records stored under another spelling. Input without digits gives an empty
// list.
QStringList AppStateAuth::getPhoneVariations(const QString &input)
{
    const QString canonical = normalizePhone(input);
    if (canonical.isEmpty())
        return {};
    const QString digits = canonical.mid(1);
    // Only spellings of this very account: the digits of one number can read as another
    // country's number once a prefix is dropped ("0252123456" is +254252123456, while its
    // last nine digits alone are the Somali +252123456).
    QStringList out;
    // Each candidate is normalized again and dropped unless it leads back to the same number, so a
    // branch below may offer a spelling without checking it first.
    auto add = [&out, &canonical](const QString &spelling) {
        if (normalizePhone(spelling) == canonical)
            addOnce(out, spelling);
    };
    // The input goes first and as typed, spaces included, in case a record was stored that way.
    add(input);
    add(canonical);
    add(digits);
    add(QLatin1Char('+') + digits);
    // Twelve digits are the three of the code and nine of the national number, which is what the
    // two local spellings are built from.
    if (digits.startsWith(QLatin1String("254")) && digits.size() == 12) {
        const QString local = digits.right(9);
        add(QLatin1Char('0') + local);
        add(local);
    } else if (digits.startsWith(QLatin1Char('0')) && digits.size() == 10) {
        const QString rest = digits.mid(1);
        add(QStringLiteral("254") + rest);
        add(QStringLiteral("+254") + rest);
        add(rest);
    } else if (digits.size() == 9 && !digits.startsWith(QLatin1Char('0'))) {
        add(QLatin1Char('0') + digits);
        add(QStringLiteral("254") + digits);
        add(QStringLiteral("+254") + digits);
    }
    return out;
}

// Keeps the first four and last three characters: "+254712345678" becomes "+254***678". A text
// under six characters is replaced entirely.
QString AppStateAuth::maskPhone(const QString &phone)
{
    if (phone.size() < 6)
        return QStringLiteral("***");
    return phone.left(4) + QStringLiteral("***") + phone.right(3);
}

// Joins a typed number with a chosen country code: "0712 345-678" with "+254" gives
// "+254712345678".
QString AppStateAuth::composePhoneWithCountryCode(const QString &input, const QString &countryCode)
{
    QString cleaned;
    for (const QChar c : input.trimmed()) {
        if (c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('-'))
            continue;
        cleaned.append(c);
    }
    // A number typed with a plus sign carries its own code, and the chosen one is ignored.
    if (cleaned.startsWith(QLatin1Char('+')))
        return cleaned;
    QString digits = phoneDigits(cleaned);
    const QString codeDigits = phoneDigits(countryCode);
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // Keeps a code that was typed without its plus sign from being added twice: "254712345678"
    // with "+254" stays one number.
    if (digits.startsWith(codeDigits))
        return QLatin1Char('+') + digits;
    return countryCode + digits;
}

bool AppStateAuth::isPlaceholderAccountName(const QString &name)
{
    const QString word = name.trimmed().toLower();
    return word.isEmpty() || word == QLatin1String("farmer");
}

// A real name is returned trimmed without any query. For a placeholder the facility's owner name
// is tried, and when there is none, or the lookup fails, the given name comes back, so callers
// have no error to handle.
QCoro::Task<QString> AppStateAuth::resolveAccountDisplayName(QString phone, QString name)
{
    AppState &s = core();
    const QString given = name.trimmed();
    if (!isPlaceholderAccountName(given))
        co_return given;
    if (!s.isSupabaseActive() || !s.isOnline)
        co_return given;
    std::exception_ptr failure;
    try {
        const std::optional<QJsonObject> row = co_await AuthSupport::client()
                                                   .from(QStringLiteral("aggregator_facilities"))
                                                   .select(QStringLiteral("owner_name"))
                                                   .eq(QStringLiteral("operator_phone"), phone)
                                                   .maybeSingle();
        if (row) {
            const QJsonValue owner = row->value(QStringLiteral("owner_name"));
            // The owner name has to pass the same test, otherwise one placeholder would just
            // replace another.
            if (owner.isString() && !isPlaceholderAccountName(owner.toString()))
                co_return owner.toString().trimmed();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text = AuthSupport::describe(failure);
        qCWarning(lcSignIn).noquote() << QStringLiteral("[AccountIdentity] Unable to resolve aggregator display name: ") + text;
        qCWarning(lcSignIn).noquote() << "[AccountIdentity]" << text;
    }
    co_return given;
}
