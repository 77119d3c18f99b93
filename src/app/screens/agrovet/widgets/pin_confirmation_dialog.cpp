/*
 * Asks for the operator's PIN before a product is deleted and passes the typed reason on to the
 * caller's action. The static open builds the dialog inside a modal, and the constructor lays out
 * the band, the product summary and the two fields. Return in the PIN field and the red button
 * both lead to validateAndConfirm, which lets AppState judge the PIN. A refusal goes through
 * setError, which also refits the modal; an accepted PIN closes the modal first and runs the
 * action last.
 */
#include "screens/agrovet/widgets/pin_confirmation_dialog.h"

#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QIntValidator>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QColor kPinDialogRed(AppTheme::Palette::red600);
const QColor kPinDialogInk(AppTheme::Palette::slate900);
const QColor kPinDialogMuted(AppTheme::Palette::slate600);

} // namespace

// The builder handed to the modal helper captures the locals by reference, so it has to run before
// this function returns. If it was not run, the result is null and callers must allow for that.
PinConfirmationDialog *PinConfirmationDialog::open(QWidget *context, AppState &state, const QString &productName,
                                                   const QString &category, qint64 currentStock, ConfirmAction onConfirm)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 460;
    options.expandBody = false;
    options.alwaysDialog = true;
    PinConfirmationDialog *dialog = nullptr;
    DesktopModalHelper::open(context, [&](ResponsiveModal *modal) -> QWidget * {
        dialog = new PinConfirmationDialog(state, productName, category, currentStock, std::move(onConfirm), modal);
        return dialog;
    }, options);
    if (dialog)
        dialog->m_pin->setFocus();
    return dialog;
}

// The modal is both the parent and the way out; the QPointer turns null once it is destroyed. The
// state is held by reference and must outlive the dialog.
PinConfirmationDialog::PinConfirmationDialog(AppState &state, const QString &productName, const QString &category,
                                             qint64 currentStock, ConfirmAction onConfirm, ResponsiveModal *modal)
    : QWidget(modal)
    , m_state(state)
    , m_onConfirm(std::move(onConfirm))
    , m_modal(modal)
{
    setObjectName(QStringLiteral("pinConfirmationDialog"));
    // Without side or top margins the red band reaches the modal's edges; the content column below
    // brings its own 20 px at the sides.
    auto *column = Kit::column(this, {0, 0, 0, 20}, 12);

    auto *band = Kit::styledFrame(this, QStringLiteral("pinDialogBand"), AppTheme::sheet(QStringLiteral("QFrame#pinDialogBand { background: %red600; border-top-left-radius: 16px;"
                                       " border-top-right-radius: 16px; }")));
    auto *bandRow = Kit::row(band, {20, 14, 20, 14});
    auto *icon = new QLabel(band);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("warning"), 22, Qt::white));
    bandRow->addWidget(icon);
    bandRow->addWidget(Kit::text(QStringLiteral("Security Verification"), {17, 800, Qt::white}, band, Kit::TextLook::measured),
                       1);
    column->addWidget(band);

    // This layout has no widget of its own until the outer column takes it in at the end, so the
    // widgets placed in it are given their parent explicitly.
    auto *content = Kit::column(nullptr, {20, 0, 20, 0}, 10);
    auto *summary = Kit::styledFrame(this, QStringLiteral("pinDialogSummary"), AppTheme::sheet(QStringLiteral("QFrame#pinDialogSummary { background: %red50; border: 1px solid %red200; border-radius: 12px; }")));
    auto *summaryColumn = Kit::column(summary, {14, 10, 14, 10}, 2);
    QLabel *name = Kit::text(productName, {15, 800, kPinDialogInk}, summary, Kit::TextLook::measured);
    name->setObjectName(QStringLiteral("pinDialogProduct"));
    summaryColumn->addWidget(name);
    summaryColumn->addWidget(
        Kit::text(QStringLiteral("Category: ") + category, {13, 500, kPinDialogMuted}, summary, Kit::TextLook::measured));
    // QString::number writes no group separators: a stock of 12500 reads "12500".
    summaryColumn->addWidget(Kit::text(QStringLiteral("Current Stock: ") + QString::number(currentStock),
                                       {13, 500, kPinDialogMuted}, summary, Kit::TextLook::measured));
    content->addWidget(summary);
    content->addWidget(
        Kit::text(QStringLiteral("Deleting a product removes it from active sales. Enter operator PIN to confirm deletion:"),
                  {13, 500, kPinDialogMuted}, this, Kit::TextLook::measured));

    content->addWidget(
        Kit::text(QStringLiteral("Operator Security PIN"), {13, 700, kPinDialogInk}, this, Kit::TextLook::measured));
    m_pin = Kit::lineField(QString(), QStringLiteral("pinDialogPin"), this);
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setMaxLength(4);
    m_pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // textEdited fires for the user's typing but not for setText, so an old error disappears with
    // the next keystroke.
    connect(m_pin, &QLineEdit::textEdited, this, [this] { setError(QString()); });
    connect(m_pin, &QLineEdit::returnPressed, this, &PinConfirmationDialog::validateAndConfirm);
    content->addWidget(m_pin);
    m_error = Kit::errorLine(QStringLiteral("pinDialogError"), this);
    content->addWidget(m_error);

    content->addWidget(
        Kit::text(QStringLiteral("Reason for deletion (Optional)"), {13, 700, kPinDialogInk}, this, Kit::TextLook::measured));
    m_reason = Kit::lineField(QStringLiteral("e.g. Discontinued, Expired, Damaged stock"), QStringLiteral("pinDialogReason"), this);
    content->addWidget(m_reason);

    auto *buttons = Kit::row(nullptr, 10);
    buttons->addStretch(1);
    QPushButton *cancel = Kit::outlineButton(QStringLiteral("Cancel"), kPinDialogMuted, this);
    cancel->setObjectName(QStringLiteral("pinDialogCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Cancelling closes with an invalid QVariant, while confirming closes with a string, even
        // if that is empty.
        if (m_modal)
            m_modal->closeWith(QVariant());
    });
    QPushButton *confirm = Kit::solidButton(QStringLiteral("Confirm Delete"), this);
    confirm->setObjectName(QStringLiteral("pinDialogConfirm"));
    // Keeps the shared button style and swaps only its green for red. Both names go through
    // AppTheme::sheet because the search must match the colour as it stands in the finished sheet;
    // without a match the style stays as it was.
    confirm->setStyleSheet(confirm->styleSheet().replace(AppTheme::sheet(QStringLiteral("%green700")), AppTheme::sheet(QStringLiteral("%red600"))));
    connect(confirm, &QPushButton::clicked, this, &PinConfirmationDialog::validateAndConfirm);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    content->addLayout(buttons);
    column->addLayout(content);
}

QString PinConfirmationDialog::errorText() const
{
    // isHidden tells whether the label itself was hidden, so the error can be read even while the
    // dialog around it is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void PinConfirmationDialog::setError(const QString &text)
{
    // An empty text hides the line. The modal is refitted either way, because showing or hiding
    // the line changes the height the dialog needs.
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    if (m_modal)
        m_modal->refit();
}

void PinConfirmationDialog::validateAndConfirm()
{
    const QString pin = m_pin->text().trimmed();
    // On a refusal the dialog stays open with both fields as typed, and the action is not run.
    if (!m_state.validateOperatorPin(pin)) {
        setError(QStringLiteral("Incorrect PIN. Please enter correct operator security PIN."));
        return;
    }
    const QString reason = m_reason->text().trimmed();
    // Closing the modal can destroy this dialog, so the reason and the action are copied to locals
    // first, and no member is used after closeWith.
    const ConfirmAction action = m_onConfirm;
    if (m_modal)
        m_modal->closeWith(reason);
    if (action)
        action(reason);
}
