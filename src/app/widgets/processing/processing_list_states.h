#pragma once

#include <QtCore/QString>

class QLabel;
class QPushButton;
class QWidget;

namespace ProcessingListStates {

// A plain-text, word-wrapped label of the processing lists: `px` pixels, `weight`, CSS
// colour `colour`, on a transparent ground.
QLabel *label(const QString &text, const QString &objectName, int px, int weight, const char *colour,
              QWidget *parent);

// A centred message page of a list area: a grey icon, a heading, a line and, when `button`
// is given, a button under them. The object names are the page's own; its heading, line
// and button are named `prefix` + "StateTitle", "StateLine" and "ClearSearch".
struct StatePage {
    QString objectName;
    QString prefix;
    QString icon;
    QString title;
    QString line;
    QString buttonText;
};
QWidget *statePage(const StatePage &page, QLabel **title, QPushButton **button, QWidget *parent);

} // namespace ProcessingListStates
