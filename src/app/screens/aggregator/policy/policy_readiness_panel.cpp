/*
 * Works out what the activation readiness card of a season policy shows and then draws it, in two
 * separate steps. PolicyReadinessView::of turns the policy's status and the two backend maps into
 * plain flags and texts without touching a widget, and buildPolicyReadinessPanel lays out the view
 * it is given. The status decides first: it settles whether there is a card and which map the mark
 * is read from. Nothing is kept between calls, so new backend data needs a new view and a new
 * card.
 */
#include "screens/aggregator/policy/policy_readiness_panel.h"

#include "l10n/counted_nouns.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// The wording is also kept in the row's dynamic property `text`, since a plain QWidget has no text
// of its own to read back. Rows of one group share an object name, so collecting them takes
// findChildren rather than findChild.
QWidget *readinessLine(const QString &icon, QRgb colour, const QString &text, const QString &objectName, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    row->setProperty("text", text);
    auto *line = Kit::row(row, {0, 0, 0, 0}, 8);
    auto *glyph = new QLabel(row);
    glyph->setPixmap(ShellIcon::pixmap(icon, 16, QColor::fromRgba(colour)));
    glyph->setFixedSize(16, 16);
    // Top alignment keeps the icon level with the start of the text when the text is taller than
    // 16 px; the text takes the remaining width.
    line->addWidget(glyph, 0, Qt::AlignTop);
    line->addWidget(Kit::text(text, {12, 400, AppTheme::Palette::slate900}, row, Kit::TextLook::plain), 1);
    return row;
}

// Under `title`, one line with `icon` per entry of `lines`, all in `colour` (the blockers,
// the warnings); nothing when there are none.
void addReadinessLines(QVBoxLayout *column, const QString &title, const QString &icon, QRgb colour, const QStringList &lines,
                       const QString &objectName, QWidget *card)
{
    if (lines.isEmpty())
        return;
    // The gaps are inserted by hand: 12 px before the title and 6 px before each line, so three
    // blockers bring 12 + 3 * 6 = 30 px.
    column->addSpacing(12);
    column->addWidget(Kit::text(title, {13, 600, colour}, card, Kit::TextLook::plain));
    for (const QString &line : lines) {
        column->addSpacing(6);
        column->addWidget(readinessLine(icon, colour, line, objectName, card));
    }
}

// True only for a real boolean true under `key`. A missing map, a missing key or a value of
// another type, such as the number 1 or the text "true", reads as false.
bool readinessFlag(const std::optional<QVariantMap> &map, const char *key)
{
    if (!map)
        return false;
    const QVariant value = map->value(QLatin1String(key));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

QStringList policyJsonStringList(const QVariant &value)
{
    QStringList out;
    const int type = value.typeId();
    if (type == QMetaType::QStringList)
        return value.toStringList();
    // The type is checked before toList(), so a map, a number, a lone string or a missing value
    // ends here as an empty list.
    if (type != QMetaType::QVariantList && type != QMetaType::QJsonArray)
        return out;
    for (const QVariant &entry : value.toList())
        out.append(policyValueText(entry));
    return out;
}

PolicyReadinessView PolicyReadinessView::of(const QString &status, const std::optional<QVariantMap> &readiness,
                                            const std::optional<QVariantMap> &validation, bool loading)
{
    PolicyReadinessView view;
    const bool editable = status == SeasonPolicyStatus::draft || status == SeasonPolicyStatus::pendingReview;
    const bool approvedLike = status == SeasonPolicyStatus::approved || status == SeasonPolicyStatus::scheduled;
    view.shown = editable || approvedLike;
    // For any other status the view keeps its defaults: `loading` stays false and the lists stay
    // empty, whatever was passed in.
    if (!view.shown)
        return view;
    view.loading = loading;
    // One map supplies both lists; the two are not merged. A validation is taken even when it
    // lists nothing, and readiness serves only when there is no validation.
    const std::optional<QVariantMap> &source = validation ? validation : readiness;
    if (source) {
        for (const QString &blocker : policyJsonStringList(source->value(QStringLiteral("blockers")))) {
            // A draft or a policy in review has not reached those statuses yet, so this blocker
            // would tell its editor nothing. It is recognised by its opening words, case included,
            // and so depends on the backend's wording; approved and scheduled policies keep it.
            if (editable && blocker.startsWith(QLatin1String("Policy must be approved or scheduled")))
                continue;
            view.blockers.append(blocker);
        }
        view.warnings = policyJsonStringList(source->value(QStringLiteral("warnings")));
    }
    // The mark and the lines can come from different maps: an approved or scheduled policy takes
    // `ready` from readiness even when its blockers come from validation. An editable one takes
    // `valid`, so its mark stays false until a validation is there.
    view.mark = approvedLike ? readinessFlag(readiness, "ready") : readinessFlag(validation, "valid");
    if (readiness && readiness->contains(QStringLiteral("approved_partnership_count"))
        && policyValuePresent(readiness->value(QStringLiteral("approved_partnership_count")))) {
        // The count as the backend gave it; "store(s)" reads for one store as for many.
        const QVariant count = readiness->value(QStringLiteral("approved_partnership_count"));
        view.partnerLine = policyValueText(count) + QStringLiteral(" approved partner store(s)");
    }
    return view;
}

// `view.shown` is not consulted here, so the caller has to check it first: a view left at its
// defaults would still give a card, with the error mark and the "No blockers" line.
QWidget *buildPolicyReadinessPanel(const PolicyReadinessView &view, QWidget *parent)
{
    QFrame *card = Kit::card(parent, QStringLiteral("readinessCard"), Kit::CardLooks::standard(), Kit::CardScope::objectName);
    auto *column = Kit::column(card, {16, 14, 16, 14}, 0);
    auto *heading = new QHBoxLayout;
    heading->addWidget(Kit::text(QStringLiteral("Activation readiness"), {15, 700, AppTheme::Palette::green800}, card, Kit::TextLook::plain), 1);
    if (view.loading) {
        // The spinner takes the mark's place, so a loading card has no child named readinessMark.
        heading->addWidget(new BusySpinner(16, QColor::fromRgba(AppTheme::Palette::green700), card));
    } else {
        auto *mark = new QLabel(card);
        mark->setObjectName(QStringLiteral("readinessMark"));
        mark->setProperty("ready", view.mark);
        mark->setPixmap(ShellIcon::pixmap(view.mark ? QStringLiteral("check_circle") : QStringLiteral("error"), 18,
                                          QColor::fromRgba(view.mark ? AppTheme::Color::successText : AppTheme::Color::dangerText)));
        heading->addWidget(mark);
    }
    column->addLayout(heading);
    if (view.partnerLine) {
        column->addSpacing(8);
        QLabel *partners = Kit::text(*view.partnerLine, {12, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        partners->setObjectName(QStringLiteral("readinessPartners"));
        column->addWidget(partners);
    }
    addReadinessLines(column, QStringLiteral("Blockers"), QStringLiteral("block"), AppTheme::Color::dangerText, view.blockers,
                      QStringLiteral("readinessBlocker"), card);
    addReadinessLines(column, QStringLiteral("Warnings"), QStringLiteral("info"), AppTheme::Color::warningText, view.warnings,
                      QStringLiteral("readinessWarning"), card);
    // Empty lists say nothing while an answer is still awaited, so this line is held back during
    // loading. Blockers and warnings already in the view are drawn even then.
    if (view.blockers.isEmpty() && view.warnings.isEmpty() && !view.loading) {
        column->addSpacing(8);
        QLabel *none = Kit::text(QStringLiteral("No blockers detected for the current lifecycle stage."),
                                 {12, 400, AppTheme::Palette::slate600}, card, Kit::TextLook::plain);
        none->setObjectName(QStringLiteral("readinessNone"));
        column->addWidget(none);
    }
    return card;
}
