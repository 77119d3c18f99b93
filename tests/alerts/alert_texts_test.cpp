/*
 * Looks up each text of the alerts screen and bell in English and in Swahili and compares it with
 * the exact wording expected. A single table holds the key with both wordings, and one loop runs
 * it through two AppLocalizations, one for each locale. The placeholder values are shared by all
 * rows, so the table shows the texts with the values already filled in.
 */
#include "alerts_fixture.h"

#include "l10n/app_localizations.h"

TEST(AlertTexts, TheAlertsScreenAndBellSpeakBothLanguages)
{
    const struct {
        const char *key;
        const char *english;
        const char *swahili;
    } cases[] = {
        {"alerts_title", "Alerts", "Arifa"},
        {"alerts_mark_all_read", "Mark all read", "Weka zote kama zimesomwa"},
        {"refresh", "Refresh", "Sasisha"},
        {"alerts_needs_action", "Needs action", "Inahitaji hatua"},
        {"alerts_no_actions", "No items need your action right now.", "Hakuna jambo linalohitaji hatua yako kwa sasa."},
        {"alerts_updates", "Updates", "Taarifa"},
        {"alerts_no_updates", "No recent updates.", "Hakuna taarifa za hivi karibuni."},
        {"alerts_empty", "You are all caught up. New alerts will appear here.",
         "Umeshika kila kitu. Arifa mpya zitaonekana hapa."},
        {"alerts_stale_cache", "Showing the last loaded summary from 10:00. Connect to refresh.",
         "Inaonyesha muhtasari wa mwisho ulio pakuliwa 10:00. Unganisha mtandao kusasisha."},
        {"alerts_source_failed", "Could not load exporter_dispatches", "Imeshindwa kupakia exporter_dispatches"},
        {"retry", "Retry", "Jaribu Tena"},
        {"alert_destination_unavailable", "This alert is no longer available for your current access.",
         "Arifa hii haipatikani tena kwa ruhusa yako ya sasa."},
        {"alerts_header_semantics", "Alerts, 3 items need attention", "Arifa, vitu 3 vinahitaji umakini"},
        {"alerts_header_semantics_empty", "Alerts", "Arifa"},
    };
    const AppLocalizations english(QStringLiteral("en_KE"));
    const AppLocalizations swahili(QStringLiteral("sw_KE"));
    // Only three rows use these values: time gives the 10:00 of alerts_stale_cache, source the
    // name in alerts_source_failed, and count the 3 in alerts_header_semantics. The other rows
    // receive them too and must come back unchanged.
    const TranslationParams params{{QStringLiteral("time"), QStringLiteral("10:00")},
                                   {QStringLiteral("source"), QStringLiteral("exporter_dispatches")},
                                   {QStringLiteral("count"), QStringLiteral("3")}};
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // The key is streamed because a failed expectation does not stop the loop, and the message
        // must tell which row it was.
        EXPECT_EQ(english.translate(key, params), QString::fromUtf8(c.english)) << c.key;
        EXPECT_EQ(swahili.translate(key, params), QString::fromUtf8(c.swahili)) << c.key;
    }
}
