/*
 * Builds the widgets that the account sheets share and switches their main button between its idle
 * and busy looks. The pieces keep no state of their own: the parent given to each call owns what
 * is created, and object names let other code find a piece again. A step's button comes from
 * mainButton, then goes through setLoading when its call starts and again when it ends.
 */
#include "widgets/auth/account_sheet_parts.h"

#include "widgets/app_icon.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace AccountSheetParts {

// Adds the drag handle and then the icon, title and close row to `into`. The title comes back
// empty for the caller to fill. `glyph` is cast straight to AuthGlyph, so it must be the value of
// one of its enumerators.
QLabel *header(QVBoxLayout *into, QWidget *parent, int glyph)
{
    // The drag handle belongs to the bottom sheet, the close button to the centred dialog:
    // the sheet shows the one its modal's form calls for (AccountSheet::fitToForm).
    auto *handle = new QFrame(parent);
    handle->setObjectName(QStringLiteral("sheetDragHandle"));
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(QStringLiteral("background: #CBD5E1; border-radius: 2px;"));
    into->addWidget(handle, 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout;
    row->addWidget(new AuthGlyphIcon(AuthGlyph(glyph), QColor(0x15, 0x80, 0x3D), 26, parent));
    auto *title = new QLabel(parent);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: #0F172A;"));
    row->addWidget(title, 1);
    auto *close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("sheetCloseButton"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(AppIcon::icon(QStringLiteral("close"), 18, QColor(0x64, 0x74, 0x8B)));
    close->setIconSize(QSize(18, 18));
    close->setFixedSize(32, 32);
    // An explicit hide outlasts the showing of the parent, so the button stays hidden until it is
    // shown by name.
    close->hide();
    row->addWidget(close, 0, Qt::AlignTop);
    into->addLayout(row);
    return title;
}

QLineEdit *field(const QString &objectName, const QString &hint, QWidget *parent, int maxLength, bool obscured)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(48);
    // Zero leaves QLineEdit's own length limit in place.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (obscured) {
        edit->setEchoMode(QLineEdit::Password);
        // Hints only shape an on-screen keyboard; no validator is set, so the text may still hold
        // other characters than digits.
        edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData);
    }
    return edit;
}

QPushButton *mainButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(buttonCaption(text), parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(52);
    return button;
}

void setLoading(QPushButton *button, bool loading, const QString &label)
{
    auto *spinner = button->findChild<AuthSpinner *>();
    // The spinner and the layout that centres it are made on the first busy call and found again
    // by findChild later, because a button can carry only one layout.
    if (loading && !spinner) {
        spinner = new AuthSpinner(Qt::white, 22, button);
        auto *layout = Kit::row(button, {0, 0, 0, 0});
        layout->addWidget(spinner, 0, Qt::AlignCenter);
    }
    if (spinner)
        spinner->setVisible(loading);
    // The caption is blanked while the spinner stands in its place, so the caller has to pass the
    // label again when loading ends.
    button->setText(loading ? QString() : buttonCaption(label));
    button->setEnabled(!loading);
}

void showSuccess(QWidget *context, const QString &text)
{
    AuthControls::showFeedbackSnackBar(context, text, AuthControls::kBrandGreen, true, std::chrono::seconds(4));
}

} // namespace AccountSheetParts
