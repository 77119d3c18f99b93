/*
 * Builds a frame whose style sheet is tied to that frame by a key, so its fill and border do not
 * pass to child frames without the key. The scope decides whether a property or the object name
 * carries the key, and the selector is written to match. A column layout can then be put on the
 * finished frame.
 */
#include "widgets/kit/kit_cards.h"

#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_style.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>

namespace {

// An opaque colour as "#RRGGBB", a translucent one as rgba().
QString kitCardColour(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name().toUpper();
    return Kit::rgba(c);
}

} // namespace

namespace Kit {

QFrame *card(QWidget *parent, const QString &key, const CardLook &look, CardScope scope)
{
    auto *frame = new QFrame(parent);
    QString selector;
    if (scope == CardScope::property) {
        // The property name goes through Latin-1 while the selector keeps the key as given, so
        // keep keys to plain ASCII or the two stop matching.
        frame->setProperty(key.toLatin1().constData(), true);
        selector = QStringLiteral("QFrame[%1=\"true\"]").arg(key);
    } else {
        frame->setObjectName(key);
        selector = QStringLiteral("QFrame#%1").arg(key);
    }
    if (look.styledBackground)
        frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("%1 { background: %2; border: %3px solid %4; border-radius: %5px; }")
                             .arg(selector, kitCardColour(look.fill))
                             .arg(look.borderWidth)
                             .arg(kitCardColour(look.border))
                             .arg(look.radius));
    return frame;
}

QVBoxLayout *cardColumn(QWidget *card, QMargins margins, int spacing)
{
    auto *layout = Kit::column(card, margins, spacing);
    return layout;
}

} // namespace Kit
