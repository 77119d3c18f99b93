/*
 * Sends a farmer to input shopping or financing, choosing for each destination between switching
 * the farmer's desktop view and opening a page. Store browsing and the catalogue first pass a
 * shared access check, which shows its own dialog on refusal, so they simply return; the financing
 * hub opens without that check. The catalogue opener is a coroutine that may wait for a partner
 * lookup between the check and the navigation, so it tests its calling widget again before using
 * it.
 */
#include "screens/farmer/farmer_agrovet_navigation.h"

#include "domain/agrovet_category_utils.h"
#include "navigation/screen_navigation.h"
#include "screens/auth/gate_dialogs.h"
#include "services/agrovet/agrovet_store_values.h"
#include "services/app_state.h"
#include "services/finance/finance_values.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace FarmerAgrovetNavigation {

void showAuditPendingDialog(QWidget *context)
{
    // context->window() below would dereference a null pointer.
    if (!context)
        return;
    auto card = [](GateModal *modal) -> QFrame * {
        auto *frame = Kit::styledFrame(modal, QStringLiteral("auditPendingDialog"), QStringLiteral("QFrame#auditPendingDialog { background: white; border-radius: 18px; }"));
        auto *column = Kit::column(frame, {20, 18, 20, 16}, 10);
        column->addWidget(Kit::iconTile(QStringLiteral("hourglass"), 44, QColor(AppTheme::Palette::amber600), QColor(AppTheme::Palette::amber100), frame, true), 0,
                          Qt::AlignHCenter);
        QLabel *title =
            Kit::text(QStringLiteral("Audit in Progress"), {17, 800, QColor(AppTheme::Palette::slate900)}, frame, Kit::TextLook::bodyRich);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel *text =
            Kit::text(QStringLiteral("Your KYC onboarding documents and mapped land plots are undergoing satellite "
                                     "deforestation and legality audit. Input financing will unlock automatically upon "
                                     "verification."),
                      {13, 400, QColor(AppTheme::Palette::slate600)}, frame, Kit::TextLook::bodyRich);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        QPushButton *ok = Kit::iconCaptionButton(QStringLiteral("OK"), AppTheme::Role::primaryButton, QString(), frame);
        ok->setObjectName(QStringLiteral("auditPendingOk"));
        // With the modal as the connection's context object, Qt drops the connection when the
        // modal is destroyed, so the captured pointer is not used after that.
        QObject::connect(ok, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        column->addWidget(ok);
        return frame;
    };
    new GateModal(context->window(), card);
}

bool ensureInputFinancingAccess(QWidget *context, AppState &state)
{
    // The order decides which dialog appears: if both states held, the farmer would see the KYC
    // gate and not the audit dialog. One dialog at most is shown per call.
    if (state.needsKycRegulatoryNotice()) {
        showKycGateDialog(context, QStringLiteral("Agrovet Input Financing"));
        return false;
    }
    if (state.isKycPendingReview()) {
        showAuditPendingDialog(context);
        return false;
    }
    return true;
}

void openStoreBrowse(QWidget *context, AppState &state, const QString &category)
{
    if (!ensureInputFinancingAccess(context, state))
        return;
    // Both conditions must hold, so another role on a wide window still takes the route. The
    // category goes along either way.
    if (state.currentRole == UserRole::farmer && DesktopModalHelper::isDesktop(context))
        state.setFarmerDesktopView(FarmerDesktopView::agrovetDirectory, category);
    else
        ScreenNavigation::openRoute(context, QStringLiteral("/agrovet_selection"), category);
}

void openInputFinancingHub(QWidget *context, AppState &state)
{
    if (state.currentRole == UserRole::farmer && DesktopModalHelper::isDesktop(context))
        state.setFarmerDesktopView(FarmerDesktopView::inputFinancing);
    else
        ScreenNavigation::pushRegistered(context, QStringLiteral("InputsFinancingCategoryScreen"), {{QStringLiteral("embedded"), false}});
}

// The store, category, list and partnership id are taken by value because the coroutine's frame
// must own them across the co_await. `state` is only a reference, so it has to outlive the task.
QCoro::Task<> openStoreCatalog(QWidget *context, AppState &state, AgrovetStore store, QString category,
                               QStringList eligibleCategories, std::optional<QString> partnershipId)
{
    if (!ensureInputFinancingAccess(context, state))
        co_return;
    // The widget may be destroyed during the lookup; the QPointer then turns null, while `context`
    // would dangle. Use `caller` after this point.
    QPointer<QWidget> caller(context);
    if (state.isSupabaseActive() && state.isOnline) {
        try {
            const QList<QVariantMap> partners = co_await state.listFarmerPartnerAgrovets();
            for (const QVariantMap &row : partners) {
                if (FinanceValues::textOr(row.value(QStringLiteral("agrovet_store_id")), QString()) != store.storeId.value())
                    continue;
                // Values passed in win over the row. Given partnership id "p1" and no categories,
                // "p1" stays and only the categories come from the row.
                if (!partnershipId) {
                    if (std::optional<QString> id = FinanceValues::text(row.value(QStringLiteral("partnership_id"))))
                        partnershipId = *id;
                }
                if (eligibleCategories.isEmpty())
                    eligibleCategories = AgrovetCategoryUtils::categoriesForPartnership(row.value(QStringLiteral("eligible_categories")));
                // The first row with this store id ends the search, even if it filled nothing in.
                break;
            }
        } catch (...) {
            // The store opens with the values it was given.
        }
    }
    // Also stops when the widget still exists but is hidden, so a late lookup does not open a
    // catalogue over a screen the farmer has moved on to.
    if (!caller || !caller->isVisible())
        co_return;
    // Tested after the lookup, so a window resized during the wait is judged by its present size.
    if (state.currentRole == UserRole::farmer && DesktopModalHelper::isDesktop(caller)) {
        QVariantMap arguments{{QStringLiteral("store"), AgrovetStoreValues::storeToMap(store)},
                              {QStringLiteral("category"), category},
                              {QStringLiteral("eligibleCategories"), eligibleCategories}};
        // The key is left out when there is no id, so the receiver can tell a missing partnership
        // by the key's absence.
        if (partnershipId)
            arguments.insert(QStringLiteral("partnershipId"), *partnershipId);
        state.setFarmerDesktopView(FarmerDesktopView::agrovetStore, arguments);
        co_return;
    }
    // The page gets the category under "initialCategory", where the desktop view gets it under
    // "category"; the two maps are not interchangeable.
    QVariantMap values{{QStringLiteral("store"), AgrovetStoreValues::storeToMap(store)},
                       {QStringLiteral("initialCategory"), category},
                       {QStringLiteral("eligibleCategories"), eligibleCategories},
                       {QStringLiteral("embedded"), false}};
    if (partnershipId)
        values.insert(QStringLiteral("partnershipId"), *partnershipId);
    ScreenNavigation::pushRegistered(caller, QStringLiteral("AgrovetStoreCatalogScreen"), values);
}

} // namespace FarmerAgrovetNavigation
