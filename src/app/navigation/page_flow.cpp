/*
 * Opens pages over the widget that asked for them and carries their closing value back. push()
 * finds the opener's navigator and wraps its callback; close() leaves the page with a value;
 * topBar() builds a bar whose back button calls close() without one. Widgets are held through
 * QPointer, since these callbacks run later.
 */
#include "navigation/page_flow.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "widgets/kit/kit_bars.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace PageFlow {

void push(QWidget *opener, const QString &name, std::function<QWidget *(QWidget *parent)> builder,
          std::function<void(const QVariant &result)> onResult)
{
    Navigator *navigator = SafeNavigation::navigatorOf(opener);
    if (!navigator)
        return;
    // The opener may be deleted while its page is still open; the guard then reads null and the
    // result is dropped.
    QPointer<QWidget> guard(opener);
    navigator->pushPage(name, std::move(builder), [guard, onResult](const QVariant &result) {
        if (guard && onResult)
            onResult(result);
    });
}

void close(QWidget *page, const QVariant &result)
{
    SafeNavigation::popOrReplace(page, QStringLiteral("/dashboard"), result);
}

QFrame *topBar(QWidget *page, const QString &title, QLabel **titleLabel, QLabel **subtitle)
{
    Kit::TopBarLook look;
    look.objectName = QStringLiteral("policyTopBar");
    look.back = Kit::BackButton::glyph;
    look.margins = QMargins(8, 6, 12, 6);
    look.subtitle = true;
    const Kit::TopBar bar = Kit::topBar(title, page, look);
    QPushButton *back = bar.back;
    QPointer<QWidget> guard(page);
    QObject::connect(back, &QPushButton::clicked, bar.bar, [guard] { close(guard); });
    if (titleLabel)
        *titleLabel = bar.title;
    if (subtitle)
        *subtitle = bar.subtitle;
    // Whether a page lies below is known once the page sits in the navigator.
    back->setVisible(false);
    QPointer<QPushButton> backGuard(back);
    QMetaObject::invokeMethod(
        bar.bar,
        [backGuard, guard] {
            if (!backGuard || !guard)
                return;
            Navigator *navigator = SafeNavigation::navigatorOf(guard);
            // Index 0 is the bottom page and -1 means the page is not in the stack; both keep the
            // arrow hidden.
            backGuard->setVisible(navigator && navigator->indexOf(guard) > 0);
        },
        Qt::QueuedConnection);
    return bar.bar;
}

} // namespace PageFlow
