/*
 * Builds a whole page in one constructor: a centred card with the application's name, a tagline
 * and a chip that says whether the app works online or on this device alone. It keeps no pointer
 * to a label and registers no listener, so the texts are settled at construction, and Qt's parent
 * ownership frees the widgets together with the page.
 */
#include "screens/start_page.h"

#include "l10n/l10n.h"
#include "services/app_state.h"
#include "theme/app_theme.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

StartPage::StartPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("startPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("startCard"));
    AppTheme::setRole(card, AppTheme::Role::card);
    AppTheme::applyShadow(card, AppTheme::softShadow());
    card->setMinimumWidth(420);
    card->setMaximumWidth(560);
    outer->addWidget(card);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(40, 36, 40, 36);
    layout->setSpacing(12);

    auto *title = new QLabel(L10n::tr(QStringLiteral("app_name")), card);
    title->setObjectName(QStringLiteral("startTitle"));
    AppTheme::applyTextStyle(title, AppTheme::headlineLarge());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *tagline = new QLabel(QStringLiteral("Coffee Supply Chain & Traceability"), card);
    tagline->setObjectName(QStringLiteral("startTagline"));
    AppTheme::setRole(tagline, AppTheme::Role::secondaryText);
    tagline->setAlignment(Qt::AlignCenter);
    layout->addWidget(tagline);

    layout->addSpacing(8);
    // Asked once, while the page is built. A backend that becomes active later shows only in a
    // newly built page, as nothing here sets the chip's text again.
    const bool online = AppState::instance().isSupabaseActive();
    auto *mode = new QLabel(online ? L10n::tr(QStringLiteral("online"))
                                   : QStringLiteral("Offline local-only mode: your work stays on this device"),
                            card);
    mode->setObjectName(QStringLiteral("startMode"));
    AppTheme::setRole(mode, AppTheme::Role::chip);
    mode->setAlignment(Qt::AlignCenter);
    mode->setWordWrap(true);
    layout->addWidget(mode);
}
