/*
 * Holds the countries with their dialling codes and the identity document types as fixed lists,
 * and turns them into the string lists a drop-down can take.
 */
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The fixed lists of the sign-in and account screens.
namespace AuthLists {

struct Country {
    const char *name;
    const char *isoCode;
    const char *code;
};

// In the order the drop-downs offer them.
inline constexpr Country kCountries[] = {
    {"Kenya", "KE", "+254"},   {"Uganda", "UG", "+256"},      {"Tanzania", "TZ", "+255"},
    {"Rwanda", "RW", "+250"},  {"Burundi", "BI", "+257"},     {"South Sudan", "SS", "+211"},
    {"DR Congo", "CD", "+243"}, {"Somalia", "SO", "+252"},
};

// Keeps the order of kCountries, so an index into this list is also an index into that table.
inline QStringList countryCodes()
{
    QStringList codes;
    for (const Country &c : kCountries)
        codes.append(QString::fromLatin1(c.code));
    return codes;
}

inline QStringList idTypes()
{
    return {QStringLiteral("National ID"), QStringLiteral("Passport"), QStringLiteral("Alien Card / Foreign ID"),
            QStringLiteral("Cooperative Member Card")};
}

// Equals the first entry of kCountries but is a separate literal, so a change to one needs the
// other.
inline constexpr const char *kDefaultCountryCode = "+254";

} // namespace AuthLists
