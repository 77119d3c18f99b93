#pragma once

#include <QtCore/QString>
#include "theme/palette.h"
#include "widgets/widget_forwards.h"

#include <exception>

class QWidget;

// The small form blocks the lot desk's dialogs share: captions, one-line and multi-line
// fields, the primary and secondary buttons, the error banner.
namespace LotForm {

QLabel *caption(const QString &text, QWidget *parent);
QLabel *text(const QString &text, const char *name, QWidget *parent, int px = 13, const char *colour = AppTheme::Css::slate700,
             bool bold = false);
QLineEdit *line(const QString &hint, const char *name, QWidget *parent);
QPlainTextEdit *lines(const QString &hint, const char *name, int rows, QWidget *parent);
// A multi-line field that is `minRows` lines high while it holds fewer, grows a line at a
// time with what is typed (wrapped lines count) and scrolls past `maxRows`.
QPlainTextEdit *growingLines(const QString &hint, const char *name, int minRows, int maxRows, QWidget *parent);
QPushButton *primary(const QString &text, const char *name, QWidget *parent);
// The filled green look of `primary`, for a button of another class.
QString primaryStyle();
QPushButton *secondary(const QString &text, const char *name, QWidget *parent);
// A button's busy look while its call runs: a small progress ring at its start in place of
// its icon (the caller sets the busy text and disables it); off again, the icon returns.
void setWorking(QPushButton *button, bool working);
// `content` in a vertical scroll area (no frame, transparent), for dialog bodies that may
// be taller than the window.
QWidget *scrolling(QWidget *content, QWidget *parent);
// A flat round icon button (close, dismiss).
QToolButton *iconButton(const QString &icon, const QString &tip, const char *name, QWidget *parent);
// A red-bordered box with a warning icon; hidden until setBanner gives it a text.
QWidget *banner(const char *name, QWidget *parent);
void setBanner(QWidget *banner, const QString &text);
// The header a lot dialog lays into `column`, with the look of the modal's own header: the
// `icon` in `tone`, the title over the subtitle and the close button, named `names` followed
// by "Title", "Subtitle" and "Close". The close button comes back for the dialog to connect.
QToolButton *dialogHeader(QVBoxLayout *column, const QString &icon, QRgb tone, const QString &title,
                          const QString &subtitle, const QString &names, QWidget *dialog);
// The text a lot dialog shows for a failure: its message without a leading "Bad state: ".
QString errorText(const std::exception_ptr &error);

// The fields of a hand-over to Processing, added to `column`: the optional notes, the
// manager's override reason and the signed hand-over note reference, with their captions.
struct HandoverFields {
    QPlainTextEdit *notes = nullptr;
    QPlainTextEdit *reason = nullptr;
    QLineEdit *reference = nullptr;
};
HandoverFields handoverFields(QVBoxLayout *column, QWidget *parent);

} // namespace LotForm
