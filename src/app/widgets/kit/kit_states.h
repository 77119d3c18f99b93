#pragma once

#include <QtCore/QString>

#include <optional>

class QFrame;
class QLabel;
class QWidget;

// Empty and error states of the widget kit.
namespace Kit {

// An icon on a green disc, a title, and a message when given, centred; named `objectName`
// (its title "emptyStateTitle", its message "emptyStateMessage").
QWidget *emptyState(const QString &iconName, const QString &title, const QString &message, QWidget *parent,
                    const QString &objectName);
// A centred paragraph (a failed load's text, an empty list's sentence).
QLabel *centredMessage(const QString &content, QWidget *parent = nullptr);
// The red-tinted box with an error mark in which a form shows its validation message,
// named "validationBox" (hidden until setErrorBoxText gives one).
QFrame *errorBox(QWidget *parent);
void setErrorBoxText(QFrame *box, const std::optional<QString> &text);
// A small red error line under a field, named `objectName`, hidden until set.
QLabel *errorLine(const QString &objectName, QWidget *parent);

} // namespace Kit
