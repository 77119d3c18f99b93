#pragma once

#include "widgets/app_snack_bar.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <chrono>

class AppState;
class Navigator;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// What the farmer screens share: the farmer navigation rules, tinted icon tiles, cards,
// toned snack bars and the greeting's waving hand.
namespace FarmerUi {

// Registers the farmer workspace's icons, tile pictures and the waving hand once.
void ensureResources();

// ---- Navigation ----
// The 800 px rule: the window of `context` is a desktop window.
bool isDesktopWindow(const QWidget *context);
Navigator *navigator(QWidget *context);
// Pushes the registered page of `pageClass` (the unavailable page when the registry has
// none) as a page of its own.
void pushPage(QWidget *context, const QString &pageClass, const QVariantMap &values = {});
// Opens a named route on top.
void openRoute(QWidget *context, const QString &route, const QVariant &argument = {});
// Replaces the screen by a named route.
void replaceRoute(QWidget *context, const QString &route, const QVariant &argument = {});
// Switches the farmer's bottom tab and pops every page above the first, so the tab shell
// shows it.
void showTab(AppState &state, QWidget *context, int index);
// Pops the screen when a page lies below it.
void popIfPossible(QWidget *context);

// ---- Look ----
// An icon (an AppIcon name) centred on a rounded square (or a circle) of `background`.
QLabel *iconTile(const QString &icon, int size, const QColor &color, const QColor &background, QWidget *parent,
                 bool round = false);
// A white card with a thin border and rounded corners.
QFrame *card(QWidget *parent, const QString &objectName = {});
// A rounded chip of text.
QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent);
QLabel *text(const QString &text, int pixelSize, int weight, const QColor &color, QWidget *parent);
// A pill with a round dot before the text (connectivity, sync states).
QWidget *dotPill(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent);
// A flat link: the caption with a forward arrow after it.
QPushButton *link(const QString &caption, const QColor &color, QWidget *parent);
// A themed button; with `icon`, that icon before the caption (its name kept in the
// button's "iconName" property).
QPushButton *button(const QString &caption, const char *role, QWidget *parent, const QString &icon = {});
QColor tint(const QColor &color, double alpha = 0.12);

// A floating snack bar in the tone's colour.
QWidget *snack(QWidget *context, const QString &message, AppSnackBar::Tone tone,
               std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

// Sets a label to `plain` with the waving hand (U+1F44B) drawn as a picture: the bundled
// type family has no glyph for it. The label's "plainText" property holds `plain`.
void setWavingText(QLabel *label, const QString &plain, int pixelSize);

// A scroll area without a frame around `content`.
QScrollArea *scroll(QWidget *content, QWidget *parent);

} // namespace FarmerUi

#include <functional>
#include <optional>
class QrView;
struct RoleQuickActionItem;
namespace FarmerUi {
// A quick action of the farmer's hubs: its texts, its icon in `accent` on `background`,
// what a tap does and, when given, a badge count.
RoleQuickActionItem quickAction(const QString &title, const QString &subtitle, const QString &icon, QRgb accent, QRgb background,
                                std::function<void()> onTap, std::optional<int> badge = std::nullopt);
// A QR code `size` px square that runs `onTap` when pressed (nothing when empty).
QrView *qrCode(const QString &text, int size, QWidget *parent, std::function<void()> onTap = {});
} // namespace FarmerUi
