// The wizard's farm boundary step: the mapped plots of the account (a list on a model that
// follows AppState::plots by row inserts and removals), their total area, and the way to
// the boundary mapper.
#include "screens/kyc/kyc_onboarding_screen.h"

#include "models/kyc/kyc_plot_list_model.h"
#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "screens/kyc/kyc_plot_delegate.h"
#include "screens/kyc/kyc_step_page.h"
#include "services/app_state.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/stack_page.h"
#include "widgets/sync_list_view.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// Builds the step once; everything that depends on the plots is left to refreshMapStep(), which
// fills the banner text, picks what is visible and creates the mapper button. The order of the
// addWidget calls is a contract: banner, heading, list and empty panel take positions 0 to 3 of
// m_mapBody, and refreshMapStep() inserts the button at the fixed index 4. A widget added or moved
// ahead of the panel means changing that index too.
QWidget *KycOnboardingScreen::buildMapStep()
{
    m_mapBody = Kit::column(nullptr, 10);
    QWidget *page = kycStepPage(3, QStringLiteral("Farm Boundary Mapping"),
                                QStringLiteral("EUDR regulations require digital plot maps using GPS satellite boundaries to "
                                               "establish deforestation-free proof."),
                                m_mapBody);

    m_plotBanner =
        Kit::card(page, QStringLiteral("kycCard"), Kit::CardLooks::bordered(QColor::fromRgba(AppTheme::Palette::green700)));
    // Selected by name: a bare "QFrame" rule would also draw a border around the label inside.
    m_plotBanner->setObjectName(QStringLiteral("kycPlotBannerCard"));
    m_plotBanner->setStyleSheet(
        AppTheme::sheet(QStringLiteral("QFrame#kycPlotBannerCard { background: %green50; border: 1px solid %green300; border-radius: 14px; }")));
    auto *row = new QHBoxLayout(m_plotBanner);
    row->addWidget(
        Kit::iconBadge(QStringLiteral("check"), Qt::white, QColor::fromRgba(AppTheme::Palette::green700), 28, m_plotBanner));
    m_plotBannerText = Kit::text(QString(), {14, 700, AppTheme::Palette::green700}, m_plotBanner);
    m_plotBannerText->setObjectName(QStringLiteral("kycPlotBanner"));
    row->addWidget(m_plotBannerText, 1);
    m_mapBody->addWidget(m_plotBanner);
    m_plotHeading = Kit::text(QStringLiteral("MAPPED PLOTS"), {12, 700, AppTheme::Palette::slate500}, page);
    m_mapBody->addWidget(m_plotHeading);

    m_plotModel = new KycPlotListModel(this);
    auto *list = new SyncListView(KycPlotDelegate::gap, page);
    list->setObjectName(QStringLiteral("kycPlotList"));
    // Lets the view measure one row and reuse its height for the rest, which holds only while
    // KycPlotDelegate gives all plots the same size.
    list->setUniformItemSizes(true);
    list->setItemDelegate(new KycPlotDelegate(list));
    list->setModel(m_plotModel);
    m_plotList = list;
    m_mapBody->addWidget(list);

    m_noPlotsPanel = Kit::styledFrame(page, QStringLiteral("kycNoPlotsPanel"), AppTheme::sheet(QStringLiteral("QFrame#kycNoPlotsPanel { background: %red50; border: 1px solid %red200; border-radius: 14px; }")));
    auto *inner = Kit::column(m_noPlotsPanel, {16, 16, 16, 16});
    inner->addWidget(Kit::iconBadge(QStringLiteral("map"), QColor::fromRgba(AppTheme::Palette::red600),
                                    QColor::fromRgba(AppTheme::Palette::red100), 44, m_noPlotsPanel),
                     0, Qt::AlignHCenter);
    QLabel *head = Kit::text(QStringLiteral("No Farm Plots Mapped Yet"), {16, 700, AppTheme::Palette::red600}, m_noPlotsPanel);
    head->setAlignment(Qt::AlignCenter);
    inner->addWidget(head);
    QLabel *text = Kit::text(QStringLiteral("A mapped GPS boundary is required before you can submit your compliance profile."),
                             {13, 400, AppTheme::Palette::slate500}, m_noPlotsPanel);
    text->setAlignment(Qt::AlignCenter);
    inner->addWidget(text);
    m_mapBody->addWidget(m_noPlotsPanel);
    // The mapper button (index 4) goes between the panel and the note.
    if (!PageRegistry::contains(QStringLiteral("GisPlotMappingScreen"))) {
        QLabel *note = Kit::text(QStringLiteral("Plot mapping is not available in this build. The plots already stored "
                                                "for your account are listed here."),
                                 {12, 400, AppTheme::Palette::amber700}, page);
        note->setObjectName(QStringLiteral("kycMappingUnavailableNote"));
        m_mapBody->addWidget(note);
    }
    return page;
}

// Called by render() while step 3 is current. Exactly one of two looks is shown: banner, heading
// and list when there are plots, or the red panel when there are none.
void KycOnboardingScreen::refreshMapStep()
{
    // The model is updated first because the count, the area and the visibility below are read
    // back from it, so the banner cannot disagree with the list.
    m_plotModel->setPlots(m_state.plots());
    const bool hasPlots = m_plotModel->rowCount() > 0;
    // With 3 plots totalling 4.5 the text becomes "3 Plot(s) Mapped Successfully (4.50 Ha total)".
    // With no plots the old text stays, unseen, because the banner is hidden.
    if (hasPlots)
        m_plotBannerText->setText(QString::number(m_plotModel->rowCount()) + QStringLiteral(" Plot(s) Mapped Successfully (")
                                  + QString::number(m_plotModel->totalArea(), 'f', 2) + QStringLiteral(" Ha total)"));
    m_plotBanner->setVisible(hasPlots);
    m_plotHeading->setVisible(hasPlots);
    m_plotList->setVisible(hasPlots);
    m_noPlotsPanel->setVisible(!hasPlots);
    // The button changes kind only when the list turns empty or no longer empty.
    if (m_mapButtonForPlots != int(hasPlots)) {
        m_mapButtonForPlots = int(hasPlots);
        // The old button leaves the layout first so that index 4 is free for its successor, and is
        // hidden because it would otherwise still be painted until it is deleted. deleteLater()
        // keeps it alive if this refresh runs inside its own clicked signal.
        if (m_mapButton) {
            m_mapBody->removeWidget(m_mapButton);
            m_mapButton->hide();
            m_mapButton->deleteLater();
        }
        // The page is not kept as a member; the list's parent gives the new button the same parent
        // as its neighbours.
        QWidget *page = m_plotList->parentWidget();
        QPushButton *button = nullptr;
        if (hasPlots) {
            button = Kit::secondaryButton(QStringLiteral("Map Another Plot"), page);
            Kit::setButtonIcon(button, QStringLiteral("add_circle"), QColor::fromRgba(AppTheme::Palette::green700));
        } else {
            button = Kit::primaryButton(QStringLiteral("Launch GPS Boundary Mapper"), page);
        }
        button->setObjectName(QStringLiteral("kycMapPlotButton"));
        connect(button, &QPushButton::clicked, this, [this] { openPlotMapper(); });
        m_mapBody->insertWidget(4, button);
        m_mapButton = button;
    }
}

// The three conditions are tested in order and stop at the first failure: the page must be
// registered, a navigator must be found, and the push must succeed. Any failure ends in the same
// notice. Its text is not one that dismissSettledWarnings() looks for, so a plain redraw leaves it
// up.
void KycOnboardingScreen::openPlotMapper()
{
    Navigator *navigator = SafeNavigation::navigatorOf(this);
    if (!PageRegistry::contains(QStringLiteral("GisPlotMappingScreen")) || !navigator
        || !navigator->pushNamed(QStringLiteral("/gis_mapping"), QVariantMap{{QStringLiteral("isWorkspaceTab"), false},
                                                                            {QStringLiteral("startTracking"), true}})) {
        Kit::notice(this, QStringLiteral("Plot mapping is not available in this build."), Kit::Tone::warning,
                    QStringLiteral("kycNotice"));
    }
}
