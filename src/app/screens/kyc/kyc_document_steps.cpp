// The document, map and review steps of the KYC wizard.
#include "screens/kyc/kyc_onboarding_screen.h"

#include "l10n/app_error_handler.h"
#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "screens/kyc/kyc_document_source.h"
#include "screens/kyc/kyc_review_builders.h"
#include "screens/kyc/kyc_step_page.h"
#include "services/app_state.h"
#include "services/kyc/kyc_documents.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit.h"
#include "widgets/modal_dialog.h"
#include "widgets/stack_page.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// What one document's card, chooser and notice say. The key becomes part of the card's object
// name, and the word starts the success notice.
struct DocumentSlot {
    const char *key;
    QString cardTitle;
    QString chooserTitle;
    QString word;
    QString reviewLabel;
};

// The order is a contract: 0 is the ID front, 1 the ID back, 2 the deed. slotIndex(), slotField()
// and the loop in refreshDocumentsStep() rely on the same positions, so a new or moved entry means
// changing them together. The list is built on the first call and lives until the program ends, so
// references to its entries stay valid.
const QList<DocumentSlot> &documentSlots()
{
    static const QList<DocumentSlot> slots{
        {"idFront", QStringLiteral("National ID Card - Front Side"), QStringLiteral("Upload ID Document"), QStringLiteral("ID Front"),
         QStringLiteral("National ID Front Scan")},
        {"idBack", QStringLiteral("National ID Card - Back Side"), QStringLiteral("Upload ID Document"), QStringLiteral("ID Back"),
         QStringLiteral("National ID Back Scan")},
        {"deed", QStringLiteral("Land Title Deed / Allotment Letter"), QStringLiteral("Upload Title Deed"), QStringLiteral("Deed"),
         QStringLiteral("Land Title Deed Scan")},
    };
    return slots;
}

// Maps the pair of flags to a position in documentSlots(). isFront matters for ID documents alone:
// (true, true) gives 0, (true, false) gives 1, and a deed gives 2 whatever isFront says.
int slotIndex(bool isIdDocument, bool isFront)
{
    return isIdDocument ? (isFront ? 0 : 1) : 2;
}

// Returns a reference into the state, so the same function serves for reading a path and for
// storing one. Any index other than 0 or 1 yields the deed's path, so callers must pass a valid
// slot.
QString &slotField(AppState &s, int index)
{
    return index == 0 ? s.idFrontPath : index == 1 ? s.idBackPath : s.deedDocumentPath;
}

// Builds one card as a single large button, with a badge or thumbnail on the left and two lines of
// text beside it. The look is fixed when the card is built: a changed path shows up when the card
// is built again. onTap must hold a callable, since calling an empty std::function throws.
QWidget *docCaptureCard(const QString &key, const QString &title, const QString &path, std::function<void()> onTap,
                        QWidget *parent)
{
    // An empty path means that nothing is attached; the border, picture, status text and its
    // colour all follow from this.
    const bool set = !path.isEmpty();
    auto *card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("kycDocCard_") + key);
    card->setProperty("captured", set);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumHeight(78);
    // The card's own height rule: the theme's button height would squeeze its two lines
    // and cut the thumbnail.
    card->setStyleSheet(QStringLiteral("QPushButton#%1 { background: white; text-align: left; border-radius: 16px; border: %2;"
                                       " min-height: 74px; padding: 0; }")
                            .arg(card->objectName(), set ? QStringLiteral("2px solid ") + AppTheme::cssColor(AppTheme::Color::accent) : AppTheme::sheet(QStringLiteral("1px solid %slate200"))));
    auto *row = Kit::row(card, {12, 12, 12, 12});
    const QString extension = KycDocuments::extensionOf(path);
    if (!set)
        row->addWidget(Kit::iconBadge(QStringLiteral("camera"), QColor::fromRgba(AppTheme::Palette::slate500),
                                      QColor::fromRgba(AppTheme::Palette::slate100), 50, card));
    else
        row->addWidget(KycReview::thumbnail(path, 50, card));
    auto *texts = new QVBoxLayout;
    QLabel *heading = Kit::text(title, {14, 700, AppTheme::Palette::slate900}, card);
    // The labels cover part of the button, so they let mouse events through; otherwise a click on
    // the text might not press the card.
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(heading);
    // The second line has three cases: an invitation to scan without a path, a general success
    // text when there is no name to show and the extension is not a document kind, and the display
    // name in the remaining cases.
    QString line;
    const QString name = KycReview::displayName(path);
    if (!set)
        line = QStringLiteral("Tap to scan document");
    else if (!KycDocuments::isDocumentKind(extension) && name.isEmpty())
        line = QStringLiteral("Document captured successfully");
    else
        line = name;
    QLabel *status =
        Kit::text(line, {12, 500, QColor::fromRgba(set ? AppTheme::Palette::green700 : AppTheme::Palette::slate500)}, card);
    status->setObjectName(QStringLiteral("kycDocCardStatus"));
    // A long file name wraps inside the card rather than running past its edge.
    status->setWordWrap(true);
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(status);
    row->addLayout(texts, 1);
    QObject::connect(card, &QPushButton::clicked, card, [onTap] { onTap(); });
    return card;
}

} // namespace

// Creates the layout that refreshDocumentsStep() fills, so it must run before the first refresh.
// The cards are not made here.
QWidget *KycOnboardingScreen::buildDocumentsStep()
{
    m_documentsBody = Kit::column(nullptr, 12);
    return kycStepPage(2, QStringLiteral("Document Upload"),
                       QStringLiteral("Scan and attach required documents to enable verification."), m_documentsBody);
}

// Throws the three cards away and builds them again from the paths in the state.
void KycOnboardingScreen::refreshDocumentsStep()
{
    Kit::clearLayout(m_documentsBody);
    // The cards' parent is page 2 of the step stack, the same number that buildDocumentsStep()
    // passes on; the two must stay equal.
    QWidget *page = m_steps->widget(2);
    for (int i = 0; i < documentSlots().size(); ++i) {
        const DocumentSlot &slot = documentSlots().at(i);
        // Turns the position back into the flags that pickDocument() takes, the reverse of
        // slotIndex(): 0 becomes (true, true), 1 becomes (true, false) and 2 becomes (false,
        // false).
        const bool id = i < 2;
        const bool front = i == 0;
        m_documentsBody->addWidget(docCaptureCard(QLatin1String(slot.key), slot.cardTitle, slotField(m_state, i),
                                                  [this, id, front] { pickDocument(id, front); }, page));
    }
}

// Offers the camera or an existing file for one slot. open() returns at once, so the choice
// arrives later through the button handlers, which carry the two flags with them.
void KycOnboardingScreen::pickDocument(bool isIdDocument, bool isFront)
{
    const DocumentSlot &slot = documentSlots().at(slotIndex(isIdDocument, isFront));
    ResponsiveModalOptions options;
    options.title = slot.chooserTitle;
    options.titleIcon = QStringLiteral("upload");
    options.expandBody = false;
    auto *dialog = new ModalDialog(this, options);
    dialog->setObjectName(QStringLiteral("kycDocumentSourceDialog"));
    auto *column = Kit::column(dialog, {24, 4, 24, 20}, 12);
    QPushButton *photo = Kit::secondaryButton(QStringLiteral("Take Photo (Camera)"), dialog);
    Kit::setButtonIcon(photo, QStringLiteral("camera"), QColor::fromRgba(AppTheme::Palette::green700));
    photo->setObjectName(QStringLiteral("kycTakePhotoButton"));
    QPushButton *file = Kit::secondaryButton(QStringLiteral("Upload Existing File (Gallery / PDF / Word)"), dialog);
    Kit::setButtonIcon(file, QStringLiteral("folder"), QColor::fromRgba(AppTheme::Palette::green700));
    file->setObjectName(QStringLiteral("kycUploadFileButton"));
    column->addWidget(photo);
    column->addWidget(file);
    QPointer<KycOnboardingScreen> self(this);
    connect(photo, &QPushButton::clicked, dialog, [dialog, self, isIdDocument, isFront] {
        // The chooser is closed first, so that it does not stay open behind the file dialog or
        // camera that follows.
        dialog->accept();
        if (self)
            self->captureDocumentSource(isIdDocument, isFront);
    });
    connect(file, &QPushButton::clicked, dialog, [dialog, self, isIdDocument, isFront] {
        dialog->accept();
        if (self)
            self->pickExistingFile(isIdDocument, isFront);
    });
    dialog->open();
}

// Asks the current source for a file, checks its name and size, and stores the path if there is no
// objection. Cancelling changes nothing and shows no message; a refusal leaves the earlier
// document in place.
void KycOnboardingScreen::pickExistingFile(bool isIdDocument, bool isFront)
{
    QPointer<KycOnboardingScreen> self(this);
    try {
        const std::optional<QString> path = KycDocumentSource::current().pickExistingFile(this);
        // Picking may run its own event loop, in which this screen can be destroyed, so self is
        // tested before any member is used.
        if (!self || !path)
            return;
        const QFileInfo info(*path);
        if (const auto refusal = KycDocuments::pickedFileRefusal(info.fileName(), info.size())) {
            Kit::notice(this, *refusal, Kit::Tone::error, QStringLiteral("kycNotice"));
            return;
        }
        storeDocument(isIdDocument, isFront, *path, QStringLiteral(" file selected successfully!"));
    } catch (const std::exception &error) {
        if (self)
            AppSnackBar::showError(this, AppErrorHandler::parse(error, QStringLiteral("selectFile")));
    }
}

// Works like pickExistingFile(), but checks the size alone, as the source decides the photo's name
// and format. An exception from the source, such as a photo folder that cannot be had, becomes an
// error message here.
void KycOnboardingScreen::captureDocumentSource(bool isIdDocument, bool isFront)
{
    QPointer<KycOnboardingScreen> self(this);
    try {
        const std::optional<QString> path = KycDocumentSource::current().capturePhoto(this);
        if (!self || !path)
            return;
        if (const auto refusal = KycDocuments::capturedPhotoRefusal(QFileInfo(*path).size())) {
            Kit::notice(this, *refusal, Kit::Tone::error, QStringLiteral("kycNotice"));
            return;
        }
        storeDocument(isIdDocument, isFront, *path, QStringLiteral(" document saved successfully!"));
    } catch (const std::exception &error) {
        if (self)
            AppSnackBar::showError(this, AppErrorHandler::parse(error, QStringLiteral("saveDocument")));
    }
}

// Both ways of attaching a document end here. The new path replaces the slot's earlier one in the
// state before saveKycStepData() is called, so the save sees it. The suffix must begin with a
// space, because it is joined straight to the slot's word: "ID Front" and " file selected
// successfully!" make one sentence.
void KycOnboardingScreen::storeDocument(bool isIdDocument, bool isFront, const QString &path, const QString &successSuffix)
{
    const int index = slotIndex(isIdDocument, isFront);
    slotField(m_state, index) = path;
    m_state.saveKycStepData();
    Kit::notice(this, documentSlots().at(index).word + successSuffix, Kit::Tone::success, QStringLiteral("kycNotice"));
}

// Creates the empty layout for refreshReviewStep(), which must not run before it. The page number
// 5 has to match the one used there.
QWidget *KycOnboardingScreen::buildReviewStep()
{
    m_reviewBody = Kit::column(nullptr, 12);
    return kycStepPage(5, QStringLiteral("Review KYC Details"),
                       QStringLiteral("Confirm your details are correct before submission. Satellite checks and "
                                      "cooperative audits will start immediately."),
                       m_reviewBody);
}

// Goes back from the review to the step to be edited. With resync, the input controls are
// synchronised from the state before the step changes, so the page does not open on old entries.
void KycOnboardingScreen::editFromReview(int step, bool resync)
{
    if (resync)
        syncControllersFromState();
    m_state.setKycStep(step);
}

// Rebuilds the whole summary from the state at this moment, so it has to run again after a change
// to show it. Each section's edit button leads to the step its values come from, numbered 0 to 4
// in the order of the sections; a change in the order of the wizard's pages must be repeated here.
void KycOnboardingScreen::refreshReviewStep()
{
    Kit::clearLayout(m_reviewBody);
    QWidget *page = m_steps->widget(5);
    const AppState &s = m_state;
    const QColor accent = QColor::fromRgba(AppTheme::Palette::green700);
    // Used for soil type, water source and water quality, so that an empty value reads "Not
    // specified"; the other rows get their value unchanged.
    auto orNotSpecified = [](const QString &v) { return v.isEmpty() ? QStringLiteral("Not specified") : v; };
    m_reviewBody->addWidget(KycReview::section(
        QStringLiteral("person"), accent, QStringLiteral("PERSONAL DETAILS"),
        {KycReview::row(QStringLiteral("Full Name"), s.fullName), KycReview::row(QStringLiteral("National ID / Passport"), s.nationalId),
         KycReview::row(QStringLiteral("Gender"), s.gender), KycReview::row(QStringLiteral("Date of Birth"), s.dob)},
        [this] { editFromReview(0, true); }, QStringLiteral("kycReviewEditPersonal"), page));
    m_reviewBody->addWidget(KycReview::section(
        QStringLiteral("eco"), accent, QStringLiteral("FARM DETAILS"),
        {KycReview::row(QStringLiteral("County / District"), s.county), KycReview::row(QStringLiteral("Cooperative Name"), s.coopName),
         KycReview::row(QStringLiteral("Coop Member No."), s.coopMemberNo),
         KycReview::row(QStringLiteral("Primary Crop"), s.primaryCommodity),
         KycReview::row(QStringLiteral("Soil Type / Quality"), orNotSpecified(s.soilType)),
         KycReview::row(QStringLiteral("Water Source"), orNotSpecified(s.waterSource)),
         KycReview::row(QStringLiteral("Water Quality"), orNotSpecified(s.waterQuality))},
        [this] { editFromReview(1, true); }, QStringLiteral("kycReviewEditFarm"), page));
    // Personal and farm details ask for a resync when edited; this section and the two after it
    // pass false and just change the step.
    m_reviewBody->addWidget(KycReview::section(
        QStringLiteral("description"), accent, QStringLiteral("UPLOADED DOCUMENTS"),
        {KycReview::documentRow(QStringLiteral("National ID Front Scan"), s.idFrontPath),
         KycReview::documentRow(QStringLiteral("National ID Back Scan"), s.idBackPath),
         KycReview::documentRow(QStringLiteral("Land Title Deed Scan"), s.deedDocumentPath)},
        [this] { editFromReview(2, false); }, QStringLiteral("kycReviewEditDocuments"), page));
    m_reviewBody->addWidget(KycReview::section(QStringLiteral("map"), accent, QStringLiteral("MAPPED FARM PLOTS"), plotRows(page),
                                               [this] { editFromReview(3, false); }, QStringLiteral("kycReviewEditPlots"), page));
    // The two declarations are passed as they stand in the state, so the summary shows unconfirmed
    // ones too.
    m_reviewBody->addWidget(KycReview::declarationsSection(accent, s.isDeforestationFree, s.isLegalityCompliant,
                                                           [this] { editFromReview(4, false); },
                                                           QStringLiteral("kycReviewEditDeclarations"), page));
}
