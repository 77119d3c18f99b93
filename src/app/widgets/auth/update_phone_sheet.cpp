/*
 * Runs the two-step change of a phone number. submitStep1() checks the fields, builds the new
 * number and asks AppState for a code; submitStep2() sends the entered code to AppState. Both are
 * coroutines that hold m_loading against a second submit and look again after the wait whether the
 * sheet still exists and is open. refresh() redraws the title, hint and buttons from m_step and
 * m_loading. showModal() puts the sheet in a modal and turns its signals into the modal's answer,
 * while open() starts that without waiting.
 */
#include "widgets/auth/update_phone_sheet.h"

#include "widgets/pictograms.h"

#include "l10n/l10n.h"
#include "services/app_state.h"
#include "widgets/auth/account_sheet_parts.h"
#include "widgets/auth/auth_controls.h"
#include "widgets/auth/auth_countries.h"
#include "widgets/auth/resend_countdown.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace AccountSheetParts;

UpdatePhoneSheet::UpdatePhoneSheet(AppState &state, bool usesFarmerKycPhoneUpdate, QWidget *parent)
    : AccountSheet(state, QStringLiteral("updatePhoneSheet"), int(AuthGlyph::phone), parent)
    , m_farmer(usesFarmerKycPhoneUpdate)
{
    QVBoxLayout *s1 = addStep();
    QWidget *step1 = s1->parentWidget();
    if (m_farmer) {
        s1->addWidget(AuthControls::fieldLabel(QStringLiteral("Your ID Type"), step1));
        m_idType = new QComboBox(step1);
        m_idType->setObjectName(QStringLiteral("idTypeBox"));
        m_idType->addItems(AuthLists::idTypes());
        // A profile without a type starts on "National ID", the same value selectedIdType() gives
        // when the sheet has no type box.
        const QString profileType = state.idType.isEmpty() ? QStringLiteral("National ID") : state.idType;
        // A stored type outside the list is shown as it is, so the check uses what the profile holds.
        if (m_idType->findText(profileType) < 0)
            m_idType->addItem(profileType);
        m_idType->setCurrentText(profileType);
        s1->addWidget(m_idType);
        s1->addWidget(AuthControls::fieldLabel(QStringLiteral("ID Number"), step1));
        m_idNumber = field(QStringLiteral("idNumberInput"), QStringLiteral("Enter ID number"), step1);
        m_idNumber->setInputMethodHints(Qt::ImhDigitsOnly);
        m_idNumber->setText(state.nationalId);
        s1->addWidget(m_idNumber);
    }
    s1->addWidget(AuthControls::fieldLabel(QStringLiteral("Security PIN"), step1));
    m_pin = field(QStringLiteral("securityPinInput"), QStringLiteral("Enter 4-digit PIN"), step1, 4, true);
    s1->addWidget(m_pin);
    s1->addWidget(AuthControls::fieldLabel(QStringLiteral("New Phone Number"), step1));
    auto *phoneRow = new QHBoxLayout;
    m_country = new QComboBox(step1);
    m_country->setObjectName(QStringLiteral("countryCodeBox"));
    // Each country's flag beside its dialling code; the item's value is the code.
    m_country->setIconSize(QSize(21, 14));
    for (const AuthLists::Country &country : AuthLists::kCountries)
        m_country->addItem(Pictograms::icon(Pictograms::flagEmoji(QString::fromLatin1(country.isoCode)), 14),
                           QString::fromLatin1(country.code), QString::fromLatin1(country.code));
    m_country->setMinimumHeight(48);
    phoneRow->addWidget(m_country);
    m_phone = field(QStringLiteral("newPhoneInput"), QStringLiteral("700 000 000"), step1);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneRow->addWidget(m_phone, 1);
    s1->addLayout(phoneRow);
    m_send = mainButton(QStringLiteral("Verify & Send OTP to New Phone"), QStringLiteral("sendPhoneOtpButton"), step1);
    s1->addWidget(m_send);

    // The callback returns a fresh run of submitStep1(), so it repeats the full step with the
    // fields as they stand at that moment, checks included.
    QVBoxLayout *s2 = addCodeStep(QStringLiteral("phoneCodeInput"), [this] { return submitStep1(); });
    m_verify = mainButton(QStringLiteral("Verify & Update Phone Number"), QStringLiteral("updatePhoneButton"),
                          s2->parentWidget());
    s2->addWidget(m_verify);

    connect(m_send, &QPushButton::clicked, this, [this] { run(submitStep1()); });
    connect(m_verify, &QPushButton::clicked, this, [this] { run(submitStep2()); });
    // Comes last because refresh() hands both m_send and m_verify to setLoading(), so the two
    // buttons must exist by then.
    refresh();
}

UpdatePhoneSheet::~UpdatePhoneSheet()
{
    close();
}

QString UpdatePhoneSheet::composeNewPhone(const QString &countryCode, const QString &number)
{
    // Trimming comes first, so a leading space cannot hide the zero. With "+254", " 0712345678"
    // becomes "+254712345678". Only one zero goes: "00712" keeps its second.
    QString local = number.trimmed();
    if (local.startsWith(QLatin1Char('0')))
        local.remove(0, 1);
    return countryCode + local;
}

QString UpdatePhoneSheet::selectedIdType() const
{
    // m_idType is created for farmers only, so it is null on every other sheet.
    return m_idType ? m_idType->currentText() : QStringLiteral("National ID");
}

void UpdatePhoneSheet::close()
{
    stop();
}

void UpdatePhoneSheet::refresh()
{
    QString line;
    // The hint of step 1 depends on the kind of account. The hint of step 2 names AppState's
    // pending number rather than the input's text, which could have been edited since.
    if (m_step == 1)
        line = m_farmer ? QStringLiteral("Verify your identity & enter your new registered phone number.")
                        : L10n::tr(QStringLiteral("more_change_phone_account_hint"));
    else
        line = QStringLiteral("Enter the 6-digit SMS code sent to ") + m_state.pendingNewPhone;
    refreshFrame(QStringLiteral("Update Phone Number (Step %1 of 2)").arg(m_step), line);
    // Each button shows loading only in its own step, although both steps share the one m_loading
    // flag.
    setLoading(m_send, m_loading && m_step == 1, QStringLiteral("Verify & Send OTP to New Phone"));
    setLoading(m_verify, m_loading && m_step == 2, QStringLiteral("Verify & Update Phone Number"));
}

QCoro::Task<> UpdatePhoneSheet::submitStep1()
{
    // While a call is under way a second click, or a run through the code step's callback, ends
    // here and sends nothing.
    if (m_loading)
        co_return;
    const QString pin = m_pin->text().trimmed();
    const QString number = m_phone->text().trimmed();
    // The checks run in a fixed order and stop at the first failure: with both number and PIN
    // missing, the message is about the number.
    if (number.isEmpty()) {
        refuse(QStringLiteral("Please enter your new phone number"));
        co_return;
    }
    if (pin.size() < 4) {
        refuse(QStringLiteral("Please enter your 4-digit Security PIN"));
        co_return;
    }
    const QString newPhone = composeNewPhone(m_country->currentData().toString(), number);
    // Taken before the wait, because the sheet can be destroyed while the coroutine is suspended,
    // and `this` could not be asked about that afterwards.
    QPointer<UpdatePhoneSheet> self(this);
    beginCall();
    std::optional<QString> message;
    if (m_farmer) {
        const QString idNumber = m_idNumber->text().trimmed();
        if (idNumber.isEmpty()) {
            // This refusal comes after beginCall(), so it clears m_loading itself; left true, the
            // flag would make every later submit return at the top.
            m_loading = false;
            m_error = QStringLiteral("Please enter your ID number");
            refresh();
            co_return;
        }
        message = co_await m_state.initiatePhoneUpdate(idNumber, selectedIdType(), newPhone, pin);
    } else {
        message = co_await m_state.initiatePhoneUpdateWithAccountPin(newPhone, pin);
    }
    // The order matters: m_closed is a member and may be read only once `self` has shown that the
    // sheet still exists. A sheet closed in the meantime ignores the result.
    if (!self || m_closed)
        co_return;
    endCodeRequest(message);
}

QCoro::Task<> UpdatePhoneSheet::submitStep2()
{
    if (m_loading)
        co_return;
    // Without a usable code nothing is sent, and the step stays open for another try.
    const std::optional<QString> code = enteredCode();
    if (!code)
        co_return;
    QPointer<UpdatePhoneSheet> self(this);
    beginCall();
    const auto message = co_await m_state.completePhoneUpdate(*code);
    // The same check as in submitStep1(): no member is touched after the wait until the sheet is
    // known to exist.
    if (!self || m_closed)
        co_return;
    endLastCall(message);
}

QCoro::Task<bool> UpdatePhoneSheet::showModal(QWidget *context, AppState &state, bool usesFarmerKycPhoneUpdate)
{
    QPointer<QWidget> host(context);
    QPointer<UpdatePhoneSheet> sheet;
    ResponsiveModalOptions options;
    options.expandBody = false;
    // A bottom sheet at every width (at most 640 px wide and centred on a wide window).
    options.alwaysSheet = true;
    AppState *target = &state;
    // `sheet` is captured by reference and filled in when the modal asks for its body. The
    // variable lives in this coroutine's frame, which lasts through the wait below. The AppState
    // goes in as a pointer, copied into the lambda.
    auto builder = [target, usesFarmerKycPhoneUpdate, &sheet](ResponsiveModal *modal) -> QWidget * {
        auto *body = new UpdatePhoneSheet(*target, usesFarmerKycPhoneUpdate);
        sheet = body;
        // Only completed() closes the modal with true; closeRequested() dismisses it. That is how
        // the answer below tells a finished change from an abandoned one.
        QObject::connect(body, &UpdatePhoneSheet::completed, modal, [modal] { modal->closeWith(true); });
        QObject::connect(body, &UpdatePhoneSheet::closeRequested, modal, [modal] { modal->dismiss(); });
        body->fitToForm(modal->form() == ResponsiveModal::Form::dialog);
        return body;
    };
    const std::optional<QVariant> answer = co_await DesktopModalHelper::showResponsiveModal(context, builder, options);
    // The body may outlive the modal's answer, so it is stopped here if it still exists; its
    // destructor makes the same call otherwise.
    if (sheet)
        sheet->close();
    if (!answer || !answer->toBool())
        co_return false;
    // The widget that opened the sheet may be gone by now. The result is still true then, just
    // without the message.
    if (host)
        showSuccess(host, QStringLiteral("Phone number updated successfully to ") + target->sessionPhone + QStringLiteral("!"));
    co_return true;
}

void UpdatePhoneSheet::open(QWidget *context, AppState &state, bool usesFarmerKycPhoneUpdate)
{
    // The values are passed as arguments instead of captured: the lambda object dies at the end of
    // this statement, while the coroutine's frame keeps its own copies of the parameters. The
    // AppState is held by pointer and must outlive the modal.
    [](QWidget *ctx, AppState *s, bool farmer) -> QCoro::Task<> { co_await showModal(ctx, *s, farmer); }(context, &state,
                                                                                                           usesFarmerKycPhoneUpdate);
}
