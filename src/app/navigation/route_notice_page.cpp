/*
 * Shows a centred notice with a heading, a message, an optional place name and one button that
 * leads on. The constructor builds both buttons hidden, and showEvent() picks one from the state
 * of the navigator that holds the page. The static helpers turn a page class or a route into words
 * that can be passed as the place name.
 */
#include "navigation/route_notice_page.h"

#include "navigation/navigator.h"
#include "navigation/route_table.h"
#include "navigation/safe_navigation.h"
#include "services/app_state.h"
#include "theme/app_theme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

RouteNoticePage::RouteNoticePage(const QString &objectName, const QString &title, const QString &message,
                                 const QString &place, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::Color::pageBackground));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);

    auto *heading = new QLabel(title, this);
    heading->setObjectName(objectName + QStringLiteral("Title"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold = AppTheme::scaledFont(bold, 1.3);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::Color::headlineText).name()));
    layout->addWidget(heading);

    auto *text = new QLabel(message, this);
    text->setObjectName(objectName + QStringLiteral("Message"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setMinimumWidth(300);
    text->setMaximumWidth(420);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::Color::bodyText).name()));
    layout->addWidget(text, 0, Qt::AlignHCenter);

    auto *routeLabel = new QLabel(place, this);
    routeLabel->setWordWrap(true);
    // An empty place, as placeNameOfRoute() gives for an unknown route, hides this line instead of
    // leaving a blank row.
    routeLabel->setVisible(!place.isEmpty());
    routeLabel->setObjectName(objectName + QStringLiteral("Route"));
    routeLabel->setAlignment(Qt::AlignCenter);
    routeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::Color::secondaryText).name()));
    layout->addWidget(routeLabel);

    auto *back = new QPushButton(QStringLiteral("Go back"), this);
    back->setObjectName(objectName + QStringLiteral("Back"));
    // Which button applies depends on the navigator's stack, so both wait for showEvent().
    back->setVisible(false);
    connect(back, &QPushButton::clicked, this, [this] {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *navigator = qobject_cast<Navigator *>(w)) {
                navigator->pop();
                return;
            }
        }
    });
    // Opened as the only page (a route that replaced the one before it), the way on is
    // the signed-in user's workspace, or the start screen.
    auto *onward = new QPushButton(QStringLiteral("Continue"), this);
    onward->setObjectName(objectName + QStringLiteral("Continue"));
    onward->setVisible(false);
    connect(onward, &QPushButton::clicked, this, [this] {
        // Read at the click, not when the page is built, so signing in or out while the notice is
        // open changes where it leads.
        const bool signedIn = AppState::instance().isAuthenticated;
        SafeNavigation::popOrReplace(this, signedIn ? QStringLiteral("/dashboard") : QStringLiteral("/"));
    });
    layout->addSpacing(8);
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addWidget(onward, 0, Qt::AlignHCenter);
    m_backButton = back;
    m_continueButton = onward;
}

// Drops the suffix, splits the name before capitals, then raises known acronyms: "QrScannerScreen"
// becomes "QrScanner", then "Qr" and "Scanner", then "QR Scanner".
QString RouteNoticePage::placeName(const QString &pageClass)
{
    QString name = pageClass;
    for (const char *suffix : {"Screen", "Page"}) {
        // The length check keeps a class named just "Screen" or "Page" from ending up empty. The
        // suffixes are tried in this order, so "FooPageScreen" loses both.
        if (name.endsWith(QLatin1String(suffix)) && name.size() > int(qstrlen(suffix)))
            name.chop(int(qstrlen(suffix)));
    }
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A capital starts a new word after a character that is not a capital, or when a
        // lower-case letter follows it. The second case keeps a run of capitals together: in
        // "QRScanner" the R stays with the Q, and the S, followed by "c", opens "Scanner".
        const bool boundary = c.isUpper() && !word.isEmpty()
            && (!word.back().isUpper() || (i + 1 < name.size() && name.at(i + 1).isLower()));
        if (boundary) {
            words.append(word);
            word.clear();
        }
        word.append(c);
    }
    if (!word.isEmpty())
        words.append(word);
    // Matched against whole words after the split, so "Qr" is raised but the same letters inside a
    // longer word are not.
    static const QStringList acronyms{QStringLiteral("Qr"), QStringLiteral("Kyc"), QStringLiteral("Gis"),
                                      QStringLiteral("Otp"), QStringLiteral("Eudr"), QStringLiteral("Dds")};
    for (QString &w : words) {
        if (acronyms.contains(w))
            w = w.toUpper();
    }
    return words.join(QLatin1Char(' '));
}

QString RouteNoticePage::placeNameOfRoute(const QString &route)
{
    const RouteTable::RouteEntry *entry = RouteTable::find(route);
    return entry ? placeName(entry->page) : QString();
}

// Chooses the button each time the page is shown, so it follows the stack as it is then: two or
// more pages give "Go back", a single one "Continue". Only a direct Navigator parent counts; under
// any other parent both buttons stay hidden.
void RouteNoticePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    auto *navigator = qobject_cast<Navigator *>(parentWidget());
    const bool below = navigator && navigator->canPop();
    m_backButton->setVisible(below);
    m_continueButton->setVisible(navigator && !below);
    // Applies the new button visibility to the layout at once, not at the next layout request.
    layout()->activate();
}
