#include "screens/farmer/farmer_agrovet_navigation.h"

#include "screens/farmer/farmer_ui.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/auth/gate_dialogs.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace FarmerAgrovetNavigation {

void showAuditPendingDialog(QWidget *context)
{
    if (!context)
        return;
    auto card = [](GateModal *modal) -> QFrame * {
        auto *frame = new QFrame(modal);
        frame->setObjectName(QStringLiteral("auditPendingDialog"));
        frame->setStyleSheet(QStringLiteral("QFrame#auditPendingDialog { background: white; border-radius: 18px; }"));
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(20, 18, 20, 16);
        column->setSpacing(10);
        column->addWidget(FarmerUi::iconTile(QStringLiteral("hourglass"), 44, QColor(0xD97706), QColor(0xFEF3C7), frame, true), 0,
                          Qt::AlignHCenter);
        QLabel *title = FarmerUi::text(QStringLiteral("Audit in Progress"), 17, 800, QColor(0x0F172A), frame);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel *text = FarmerUi::text(QStringLiteral("Your KYC onboarding documents and mapped land plots are undergoing satellite "
                                                     "deforestation and legality audit. Input financing will unlock automatically upon "
                                                     "verification."),
                                      13, 400, QColor(0x475569), frame);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        QPushButton *ok = FarmerUi::button(QStringLiteral("OK"), AppTheme::Role::primaryButton, frame);
        ok->setObjectName(QStringLiteral("auditPendingOk"));
        QObject::connect(ok, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        column->addWidget(ok);
        return frame;
    };
    new GateModal(context->window(), card);
}

void openStoreBrowse(QWidget *context, AppState &state, const QString &category)
{
    if (state.needsKycRegulatoryNotice()) {
        showKycGateDialog(context, QStringLiteral("Agrovet Input Financing"));
        return;
    }
    if (state.isKycPendingReview()) {
        showAuditPendingDialog(context);
        return;
    }
    if (state.currentRole == UserRole::farmer && FarmerUi::isDesktopWindow(context))
        state.setFarmerDesktopView(FarmerDesktopView::agrovetDirectory, category);
    else
        FarmerUi::openRoute(context, QStringLiteral("/agrovet_selection"), category);
}

void openInputFinancingHub(QWidget *context, AppState &state)
{
    if (state.currentRole == UserRole::farmer && FarmerUi::isDesktopWindow(context))
        state.setFarmerDesktopView(FarmerDesktopView::inputFinancing);
    else
        FarmerUi::pushPage(context, QStringLiteral("InputsFinancingCategoryScreen"), {{QStringLiteral("embedded"), false}});
}

} // namespace FarmerAgrovetNavigation
