#pragma once

#include "theme/app_theme.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The area under a page's bar that `pages` shows once loaded: `host` receives its widget;
// returns its column.
inline QVBoxLayout *policyPageBody(PageStateStack *pages, QWidget **host)
{
    *host = new QWidget(pages);
    auto *body = Kit::column(*host, {0, 0, 0, 0});
    pages->setContent(*host);
    return body;
}

// Empties the page's body for a new drawing; while the page still loads shows the spinner
// and returns true (nothing more to draw).
inline bool showPolicyPageLoading(QVBoxLayout *body, PageStateStack *pages, bool loading)
{
    Kit::clearLayout(body);
    if (loading)
        pages->showLoading();
    return loading;
}

// The round floating button of a page ("New policy", "Link store"): a white icon before the
// text and a soft shadow. The page's coloured snack bars float above it.
inline QPushButton *policyFloatingButton(QWidget *page, const QString &text, const QString &objectName, const QString &icon,
                                         std::function<void()> onPress)
{
    auto *button = new QPushButton(text, page);
    button->setObjectName(objectName);
    button->setIcon(ShellIcon::icon(icon, 18, Qt::white));
    button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 0 20px; min-height: 52px; }"));
    AppTheme::applyShadow(button, AppTheme::softShadow());
    QObject::connect(button, &QPushButton::clicked, page, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
    Kit::setNoticeFloor(page, button);
    return button;
}

// The bottom row of a policy form: "Cancel" (named `cancelName`, it emits the form's
// cancelled()) at the right, where the caller adds the primary button after it.
template <class Form>
QHBoxLayout *policyFormButtons(Form *form, const QString &cancelName)
{
    auto *buttons = Kit::row(nullptr, {24, 12, 24, 20}, 12);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), form);
    cancel->setObjectName(cancelName);
    AppTheme::setRole(cancel, AppTheme::Role::secondaryButton);
    QObject::connect(cancel, &QPushButton::clicked, form, &Form::cancelled);
    buttons->addWidget(cancel);
    return buttons;
}

// Puts a scrolled list of cards into `body` (the page's area under its bar, `host` its
// widget): a column named `objectName` that `addCards` fills, with room under the last
// card for the page's floating button.
inline void showPolicyCardList(QVBoxLayout *body, QWidget *host, const QString &objectName,
                               const std::function<void(QVBoxLayout *column, QWidget *content)> &addCards)
{
    auto *content = new QWidget;
    content->setObjectName(objectName);
    auto *column = Kit::column(content, {20, 16, 20, 96}, 8);
    addCards(column, content);
    column->addStretch(1);
    body->addWidget(Kit::verticalScroller(content, host, QStringLiteral("policyScrollViewport")));
}

// Shows the form `make` builds in a modal. The form's cancelled() signal dismisses it, its
// submitted(QVariantMap) closes it with that map; once something is typed only the form's
// own buttons close it. Returns the submitted map, none when the modal was dismissed.
template <class Form>
QCoro::Task<std::optional<QVariantMap>> showPolicyFormModal(QWidget *context, ResponsiveModalOptions options,
                                                            std::function<Form *()> make)
{
    auto outcome = std::make_shared<std::optional<QVariantMap>>();
    ResponsiveModal::BodyBuilder body = [make, outcome](ResponsiveModal *modal) -> QWidget * {
        Form *form = make();
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(form, &Form::cancelled, form, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(form, &Form::submitted, form, [guard, outcome](const QVariantMap &result) {
            *outcome = result;
            if (guard)
                guard->closeWith(QVariant(true));
        });
        Kit::holdWhenEdited(modal, form);
        return form;
    };
    const std::optional<QVariant> closed = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    if (!closed)
        co_return std::nullopt;
    std::optional<QVariantMap> result = *outcome;
    co_return result;
}
