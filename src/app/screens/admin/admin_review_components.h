#pragma once

#include <QtCore/QString>
#include "theme/palette.h"
#include "widgets/widget_forwards.h"
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/qrgb.h>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// The shared pieces of the five review screens: section cards, label and value rows, the
// status badge, quick remark chips, compliance chips, the evidence card of a document with
// its preview, and the document viewer. Every text is shown as written.

namespace ReviewUi {
// Snack bars: red for a refusal or a failure, green for a verification, dark slate for
// any other decision.
inline constexpr QRgb kRed = AppTheme::Palette::red500;
inline constexpr QRgb kGreen = AppTheme::Palette::green500;
inline constexpr QRgb kSlate = AppTheme::Palette::slate800;
inline constexpr QRgb kBrandGreen = AppTheme::Palette::green700;
// A value row's "Not Provided", and the dark of a value.
inline constexpr QRgb kMuted = AppTheme::Palette::slate400;
inline constexpr QRgb kValue = AppTheme::Palette::slate900;
// The aggregator review's "Reject Application".
inline constexpr QRgb kRejectRed = AppTheme::Palette::crimson600;

// A 4 s snack bar in exactly `colour`, above the page's decision bar when it named one.
void showSnack(QWidget *context, const QString &text, QRgb colour);
void setSnackFloor(QWidget *page, QWidget *bottomArea);
QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent,
              const QString &objectName = {});
// The same in the system's fixed-pitch type (codes, paths, file names, coordinates).
QLabel *monoLabel(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent,
                  const QString &objectName = {});
// A button in one of the review looks. A filled button takes the theme's green or red,
// deepened until its white words read, or exactly the fill `filled` a caller names.
enum class ButtonLook { outlined, filledGreen, filledRed, outlinedOrange, outlinedGreen, textRed, tonal };
QPushButton *button(const QString &text, ButtonLook look, const QString &icon, QWidget *parent,
                    const QString &objectName = {}, QRgb filled = 0);
// A flat icon button named `objectName`, raised under the pointer: the icon `size` px square in
// `colour`, the tool tip `tip`, and the hand cursor unless `pointing` is false.
QToolButton *iconButton(const QString &icon, int size, const QColor &colour, const QString &tip,
                        const QString &objectName, QWidget *parent, bool pointing = true);
// A copy icon button (`size` px): a click puts `text` on the clipboard and shows `copiedText`
// in a snack bar over `parent`.
QToolButton *copyButton(const QString &text, const QString &copiedText, int size, const QString &tip,
                        const QString &objectName, QWidget *parent);
} // namespace ReviewUi

// A white card (radius 12, light border) with a header strip of the icon (green) and the
// bold title, and `child` below it with 16 px margins.
QFrame *buildReviewSectionCard(QWidget *child, const QString &icon, const QString &title, QWidget *parent);
// One label (160 px column) and value row; "Not Provided" in grey for a blank value. A
// copyable non-empty value gets a copy icon that puts it on the clipboard.
QWidget *buildReviewInfoItem(const QString &label, const QVariant &value, QWidget *parent, bool copyable = false);
// The status in capitals on a pill in the review badge colours.
QLabel *buildReviewStatusBadge(const QString &status, QWidget *parent);
// A chip that adds `remark` to the note (ReviewRules::applyQuickRemark).
QPushButton *buildReviewQuickRemarkChip(QPlainTextEdit *note, const QString &remark, QWidget *parent);
// A check (green) or warning (red) chip with the label.
QFrame *buildReviewComplianceChip(const QString &label, bool fact, QWidget *parent);
// The evidence card of one required document; `inspect` runs from its preview and its
// "Inspect Document" button.
QFrame *buildDocumentEvidenceCard(const QString &icon, std::function<void()> inspect, const QString &title,
                                  const QString &path, QWidget *parent);
QWidget *buildDocumentThumbnailPlaceholder(const QString &icon, QWidget *parent);
// The card in place of a document that is not shown as a picture.
QWidget *buildDocumentFallbackView(const QString &title, const QString &path, QWidget *parent);

// Asks the platform to open the address with its default handler; false for a blank or
// unreadable address (nothing is asked then), for an address that may not be opened
// (UrlOpener::isSafeToOpen: the user reads why, on `context`, when given) and when the
// platform refuses. Never fails.
bool launchDocumentUrl(const QString &address, QWidget *context = nullptr);
// The modal document viewer over `context`'s window; ends when it is closed.
QCoro::Task<> openDocumentViewerDialog(QWidget *context, QString title, QString path);
