#pragma once

#include <QtCore/QMargins>
#include <QtCore/QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// Page headers of the widget kit: the top bar with an optional back button, the title and
// an optional second line under it.
namespace Kit {

enum class BackButton {
    none,
    // The round "arrow_back" icon button.
    icon,
    // A flat 40 px button holding the "←" glyph.
    glyph,
};

struct TopBarLook {
    QString objectName = QStringLiteral("kitTopBar");
    BackButton back = BackButton::icon;
    QMargins margins = QMargins(8, 4, 12, 4);
    // A second line ("topBarSubtitle", hidden until given a text) under the title.
    bool subtitle = false;
};

struct TopBar {
    QFrame *bar = nullptr;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;
    QPushButton *back = nullptr; // named "topBarBackButton"
};
// The bar, at least 56 px tall in the theme's app-bar look; its title is "topBarTitle".
TopBar topBar(const QString &title, QWidget *parent, const TopBarLook &look = {});

} // namespace Kit
