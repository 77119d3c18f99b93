/*
 * Builds a page header as one framed row: an optional back button, then the title, alone or
 * stacked over a subtitle. Pointers to the parts come back in a TopBar, and those the look leaves
 * out stay null. The back button has no action yet; the caller connects it.
 */
#include "widgets/kit/kit_bars.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit_buttons.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Kit {

TopBar topBar(const QString &titleText, QWidget *parent, const TopBarLook &look)
{
    TopBar out;
    out.bar = new QFrame(parent);
    out.bar->setObjectName(look.objectName);
    AppTheme::setRole(out.bar, AppTheme::Role::appBar);
    out.bar->setMinimumHeight(56);
    auto *row = Kit::row(out.bar, look.margins);
    if (look.back == BackButton::icon) {
        out.back = iconButton(QStringLiteral("arrow_back"), QColor::fromRgba(AppTheme::Palette::slate900), QStringLiteral("Back"), out.bar);
    } else if (look.back == BackButton::glyph) {
        out.back = new QPushButton(QStringLiteral("←"), out.bar);
        AppTheme::setRole(out.back, AppTheme::Role::textButton);
        // Zero padding leaves the whole fixed 40 px square to the arrow.
        out.back->setStyleSheet(QStringLiteral("QPushButton { padding: 0; font-size: 20px; }"));
        out.back->setFixedSize(40, 40);
        out.back->setToolTip(QStringLiteral("Back"));
    }
    if (out.back) {
        // Both kinds share one name, so a lookup by name need not know which was built.
        out.back->setObjectName(QStringLiteral("topBarBackButton"));
        row->addWidget(out.back);
    }
    out.title = new QLabel(titleText, out.bar);
    out.title->setObjectName(QStringLiteral("topBarTitle"));
    AppTheme::setRole(out.title, AppTheme::Role::appBarTitle);
    if (!look.subtitle) {
        // The stretch gives the title all the width the back button leaves.
        row->addWidget(out.title, 1);
        return out;
    }
    auto *texts = Kit::column(nullptr, 0);
    texts->addWidget(out.title);
    out.subtitle = text(QString(), {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, out.bar, TextLook::plain);
    out.subtitle->setObjectName(QStringLiteral("topBarSubtitle"));
    // Hidden while it is empty, so that the title stands alone.
    out.subtitle->hide();
    texts->addWidget(out.subtitle);
    row->addLayout(texts, 1);
    return out;
}

} // namespace Kit
