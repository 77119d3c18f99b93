/*
 * Forwards the agrovet helper calls to the widget kit, so the labels, buttons and chips made here
 * get their look from Kit and hold no styling of their own. The exceptions are the input field,
 * put together from a plain QLineEdit, and the two money texts, which go through
 * formatFacilityMoney.
 */
#include "screens/agrovet/agrovet_ui.h"

#include "l10n/money_format.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace AgrovetUi {

QString textStyle(int px, int weight, const QColor &color)
{
    return Kit::textSheet({px, weight, color});
}

QLabel *text(const QString &content, int px, int weight, const QColor &color, QWidget *parent)
{
    return Kit::text(content, {px, weight, color}, parent, Kit::TextLook::measured);
}

QLabel *elidedText(const QString &content, int px, int weight, const QColor &color, QWidget *parent)
{
    return Kit::elidedText(content, {px, weight, color}, parent);
}

QPushButton *primaryButton(const QString &label, QWidget *parent)
{
    return Kit::solidButton(label, parent);
}

QPushButton *outlinedButton(const QString &label, const QColor &color, QWidget *parent)
{
    return Kit::outlineButton(label, color, parent);
}

QPushButton *chip(const QString &label, QWidget *parent)
{
    return Kit::choiceChip(label, parent);
}

void styleChip(QPushButton *chip, bool selected, const QColor &color)
{
    Kit::styleChoiceChip(chip, selected, color);
}

QLineEdit *field(const QString &hint, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    // A floor, not a fixed height: a layout or style sheet may still make the field taller.
    edit->setMinimumHeight(40);
    return edit;
}

QLabel *errorLine(const QString &objectName, QWidget *parent)
{
    return Kit::errorLine(objectName, parent);
}

QString kes(Money amount, int decimals)
{
    // The currency is fixed and no locale is passed, so neither depends on the app state, unlike
    // money() below.
    return formatFacilityMoney(QStringLiteral("KES"), decimals, amount);
}

QString money(const AppState &state, Money amount, int decimals)
{
    // Swahili formatting needs exactly "sw_KE"; any other locale, an empty one included, is
    // formatted as "en_KE".
    return formatFacilityMoney(state.operatingCurrency, decimals, amount,
                               state.currentLocale() == QLatin1String("sw_KE") ? QStringLiteral("sw_KE")
                                                                                 : QStringLiteral("en_KE"));
}

} // namespace AgrovetUi
