/*
 * Collects the entries for one staff invitation, sends it through AppState and reports how it
 * ended. A change to an entry clears an old error and decides anew whether sending is possible;
 * `send()` then locks the form and starts `runSend`, which ends either in `invited()` or in an
 * unlocked form with the error shown. `m_sending` is the state these steps share: while it is set,
 * no second send can start. The dialog function wraps the form in a modal and turns the form's
 * signals into the modal's answer.
 */
#include "screens/facility_admin/facility_staff_invite_dialog.h"

#include "screens/facility_admin/staff_floor_widgets.h"
#include "services/app_state.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "services/facility_admin/staff_floor_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/word_capitalization.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace {

// The constructor stores each role's description under this item role and the delegate reads it
// back when painting. It lies above Qt::UserRole, so it cannot collide with the roles Qt uses
// itself.
constexpr int kInviteRoleDescriptionRole = Qt::UserRole + 7;

// The open role list: each role's title with its description under it.
class InviteRoleDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        QStyledItemDelegate::paint(painter, base, index);
        const QRect area = option.rect.adjusted(12, 6, -12, -6);
        QFont title = option.font;
        title.setWeight(QFont::DemiBold);
        painter->save();
        painter->setFont(title);
        painter->setPen(option.palette.color(QPalette::Text));
        // Measured in the semi-bold title font, because the description is placed 2 px below this
        // height.
        const int titleHeight = QFontMetrics(title).height();
        painter->drawText(QRect(area.left(), area.top(), area.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        QFont small = option.font;
        // `pixelSize()` is -1 when the font was set in points, and 12 is used then. Otherwise the
        // description is 2 px smaller than the title but not below 10: a 14 px font gives 12, an
        // 11 px font gives 10.
        small.setPixelSize(std::max(10, option.font.pixelSize() > 0 ? option.font.pixelSize() - 2 : 12));
        painter->setFont(small);
        painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
        painter->drawText(QRect(area.left(), area.top() + titleHeight + 2, area.width(), QFontMetrics(small).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(kInviteRoleDescriptionRole).toString());
        painter->restore();
    }

    // Keeps the base width and replaces the height with room for two lines. The extra 16 px cover
    // the 6 px inset above and below and the 2 px gap that `paint` uses, with 2 px to spare: a
    // line height of 17 gives 50. A change to the insets or the gap there has to be followed here.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics metrics(option.font);
        size.setHeight(2 * metrics.height() + 16);
        return size;
    }
};

} // namespace

// `state` is kept by reference and has to outlive the form. `onFailure` may be empty; `runSend`
// tests it before the call.
FacilityStaffInviteForm::FacilityStaffInviteForm(AppState &state, std::function<void(std::exception_ptr)> onFailure, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_onFailure(std::move(onFailure))
{
    setObjectName(QStringLiteral("staffInviteForm"));
    auto *column = Kit::column(this, {24, 0, 24, 20}, 12);
    column->addWidget(Kit::text(QStringLiteral("Grant operational access to staff"),
                                {13, 400, AppTheme::Palette::slate500}, this, Kit::TextLook::plain));

    // Built hidden; after this only `setError` shows or hides it, since that also lets the dialog
    // adjust its height.
    m_banner = Kit::styledFrame(this, QStringLiteral("staffInviteError"), AppTheme::sheet(QStringLiteral("QFrame#staffInviteError { background: %red50; border: 1px solid %red200; border-radius: 10px; }")));
    auto *bannerRow = Kit::row(m_banner, {12, 8, 12, 8});
    m_bannerText = Kit::text(QString(), {13, 500, AppTheme::Color::dangerText}, m_banner, Kit::TextLook::plain);
    m_bannerText->setObjectName(QStringLiteral("staffInviteErrorText"));
    bannerRow->addWidget(m_bannerText, 1);
    m_banner->hide();
    column->addWidget(m_banner);

    Kit::LabelledEdit name = Kit::labelledEdit(this, QStringLiteral("staffInviteName"), QStringLiteral("Full Name *"), QString());
    m_name = name.edit;
    m_name->setPlaceholderText(QStringLiteral("e.g. Oren Kasuvi"));
    WordCapitalization::install(m_name);
    column->addWidget(name.box);
    Kit::LabelledEdit phone = Kit::labelledEdit(this, QStringLiteral("staffInvitePhone"), QStringLiteral("Mobile Number *"),
                                              QStringLiteral("+254"));
    m_phone = phone.edit;
    m_phone->setPlaceholderText(QStringLiteral("+254712345678"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(phone.box);

    // The combo works on role codes; the label function turns a code into its title, and
    // "receiver" is the one chosen at the start.
    QStringList codes;
    for (const StaffFloorRules::Choice &role : StaffFloorRules::invitationRoles())
        codes.append(role.code);
    Kit::LabelledCombo role = Kit::labelledCombo(
        this, QStringLiteral("staffInviteRole"), QStringLiteral("Facility Role"), codes,
        [](const QString &code) { return StaffFloorRules::choiceLabel(StaffFloorRules::invitationRoles(), code); },
        QStringLiteral("receiver"));
    m_role = role.combo;
    // Pairs combo row i with role i by position, so the combo must keep the order in which `codes`
    // was filled from the same list. Sorting the rows or adding one would put descriptions under
    // the wrong titles or read past the list.
    for (int i = 0; i < m_role->count(); ++i)
        m_role->setItemData(i, StaffFloorRules::invitationRoles().at(i).description, kInviteRoleDescriptionRole);
    // The view does not take ownership of a delegate, so the delegate is made its child and goes
    // with it.
    m_role->view()->setItemDelegate(new InviteRoleDelegate(m_role->view()));
    column->addWidget(role.box);

    auto *info = Kit::styledFrame(this, QStringLiteral("staffInviteInfo"), AppTheme::sheet(QStringLiteral("QFrame#staffInviteInfo { background: %blue50; border-radius: 10px; }")));
    auto *infoRow = Kit::row(info, {12, 10, 12, 10}, 10);
    auto *infoIcon = new QLabel(info);
    infoIcon->setPixmap(AppIcon::pixmap(QStringLiteral("info"), 18, QColor(AppTheme::Palette::blue700)));
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    infoRow->addWidget(Kit::text(QStringLiteral("Invitations are valid for 7 days. The worker can sign in with this mobile "
                                                "number to accept access."),
                                 {12, 400, AppTheme::Palette::blue900}, info, Kit::TextLook::plain),
                       1);
    column->addWidget(info);

    m_cancel = StaffFloorWidgets::dismissButton(QStringLiteral("Cancel"), QStringLiteral("staffInviteCancel"), this);
    m_send = new Kit::BusyButton(QStringLiteral("Send Invitation"), this);
    m_send->setObjectName(QStringLiteral("staffInviteSend"));
    StaffFloorWidgets::addButtonRow(column, m_cancel, m_send);

    // `textChanged` also fires when code sets the text, so the Send button follows every change.
    // `textEdited` and `activated` fire only for what the person does, which is why `edited()`
    // hangs on those: a prefilled or programmatic value does not count as an edit.
    connect(m_name, &QLineEdit::textChanged, this, [this] { entriesChanged(); });
    connect(m_phone, &QLineEdit::textChanged, this, [this] { entriesChanged(); });
    connect(m_role, &QComboBox::activated, this, [this] { entriesChanged(); });
    connect(m_name, &QLineEdit::textEdited, this, &FacilityStaffInviteForm::edited);
    connect(m_phone, &QLineEdit::textEdited, this, &FacilityStaffInviteForm::edited);
    connect(m_role, &QComboBox::activated, this, &FacilityStaffInviteForm::edited);
    connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelled(); });
    // Brings the Send button in line with the starting entries, since none of the signals above
    // has fired for them.
    entriesChanged();
}

QString FacilityStaffInviteForm::selectedRole() const
{
    return Kit::comboValue(m_role);
}

// The error shown belongs to the entries as they were sent, so the first change takes it away.
// `isHidden()` is asked rather than `isVisible()`, because the latter is also false while the
// dialog itself is not on screen.
void FacilityStaffInviteForm::entriesChanged()
{
    if (!m_banner->isHidden())
        setError(std::nullopt);
    m_send->setEnabled(!m_sending && StaffFloorRules::invitationEntriesValid(m_name->text(), m_phone->text()));
}

// Locks the entries while a request runs, so that what is shown stays what was sent. Unlocking
// does not simply enable Send: the entries are checked again, as in `entriesChanged`.
void FacilityStaffInviteForm::setSending(bool sending)
{
    m_sending = sending;
    m_name->setEnabled(!sending);
    m_phone->setEnabled(!sending);
    m_role->setEnabled(!sending);
    m_cancel->setEnabled(!sending);
    m_send->setCaption(sending ? QStringLiteral("Sending...") : QStringLiteral("Send Invitation"));
    m_send->setBusy(sending);
    m_send->setEnabled(!sending && StaffFloorRules::invitationEntriesValid(m_name->text(), m_phone->text()));
}

// No text hides the banner, a text shows it.
void FacilityStaffInviteForm::setError(const std::optional<QString> &text)
{
    m_bannerText->setText(text.value_or(QString()));
    // Goes on only when the banner has to appear or disappear. Hidden with no text gives true !=
    // false and shown with a text gives false != true; both return here, since the visibility
    // already fits. `send()` clears the banner before each try, so a repeated failure still passes
    // through the showing branch and fits the dialog again.
    if (m_banner->isHidden() != text.has_value())
        return;
    m_banner->setVisible(text.has_value());
    // The banner changes the form's height: the dialog around it fits it again.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *modal = qobject_cast<ResponsiveModal *>(w)) {
            // The layout has to take in the changed banner first; otherwise the modal could
            // measure the form at its old height.
            layout()->activate();
            modal->refit();
            break;
        }
    }
}

// Public, so it cannot rely on the button being disabled and tests both conditions again; a second
// call during a request does nothing.
void FacilityStaffInviteForm::send()
{
    if (m_sending || !StaffFloorRules::invitationEntriesValid(m_name->text(), m_phone->text()))
        return;
    setError(std::nullopt);
    setSending(true);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    runSend(m_name->text(), m_phone->text(), selectedRole());
}

// The strings are taken by value because the coroutine outlives the call in `send()`; references
// to the temporaries passed there would dangle after the first wait.
QCoro::Task<> FacilityStaffInviteForm::runSend(QString name, QString phone, QString role)
{
    QPointer<FacilityStaffInviteForm> self(this);
    AppState *state = &m_state;
    std::exception_ptr failure = co_await Awaited::failureOf(state->inviteFacilityStaff(name, phone, role));
    // The dialog may have been closed during the request. From here on members may be touched only
    // while `self` is still set.
    if (!self)
        co_return;
    // On success the form stays locked, so nothing more can be sent while the dialog closes.
    if (!failure) {
        Q_EMIT invited();
        co_return;
    }
    // Unlocked first, then the banner, then the callback: by the time the owner hears of the
    // failure, the form is ready for another try.
    setSending(false);
    setError(FacilityStaffErrors::shownText(failure));
    if (m_onFailure)
        m_onFailure(failure);
}

// `state` is a reference inside a coroutine, so it has to live until the dialog is answered, as
// does whatever `onFailure` refers to.
QCoro::Task<bool> showFacilityStaffInviteDialog(QWidget *context, AppState &state, std::function<void(std::exception_ptr)> onFailure)
{
    const ResponsiveModalOptions options =
        DesktopModalHelper::fittedOptions(QStringLiteral("Invite Facility Member"), QStringLiteral("people"), 500);
    AppState *appState = &state;
    // The handlers hold the modal through a QPointer, so a signal that arrives after the modal is
    // gone does nothing.
    ResponsiveModal::BodyBuilder body = [appState, onFailure](ResponsiveModal *modal) -> QWidget * {
        auto *form = new FacilityStaffInviteForm(*appState, onFailure);
        QPointer<ResponsiveModal> guard(modal);
        QObject::connect(form, &FacilityStaffInviteForm::invited, form, [guard] {
            if (guard)
                guard->closeWith(QVariant(true));
        });
        QObject::connect(form, &FacilityStaffInviteForm::cancelled, form, [guard] {
            if (guard)
                guard->closeWith(QVariant(false));
        });
        // Once something is typed or chosen, a press beside the dialog no longer throws it
        // away; "Cancel" still closes it.
        QObject::connect(form, &FacilityStaffInviteForm::edited, form, [guard] {
            if (guard)
                guard->setDismissible(false);
        });
        return form;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // No answer, as when the dialog is dismissed without a value, counts the same as "Cancel".
    co_return answer && answer->toBool();
}
