#pragma once

#include <QtWidgets/QWidget>

class AppState;
class CategoryFeatureTile;
class CategoryTileGrid;
class QLabel;
class QVBoxLayout;

// The common frame of the four farmer category screens: an optional app bar over a
// scrolling, centred column; the screen rebuilds its content at every notification of
// AppState.
class FarmerCategoryScreen : public QWidget
{
    Q_OBJECT
public:
    FarmerCategoryScreen(AppState &state, const QString &objectName, const QString &title, bool withAppBar, int maxWidth,
                         QWidget *parent);
    ~FarmerCategoryScreen() override;

    bool hasAppBar() const { return m_withAppBar; }
    QList<CategoryTileGrid *> grids() const { return m_grids; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void rebuild();
    virtual void build(QVBoxLayout *column) = 0;
    virtual void applyGrids(int contentWidth) = 0;
    CategoryTileGrid *addGrid(QVBoxLayout *column);
    QWidget *content() const { return m_content; }

    AppState &m_state;

private:
    bool m_withAppBar;
    quint64 m_listener = 0;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<CategoryTileGrid *> m_grids;
};

// Crop-care activity logging: one tile per activity type (each opens the add-activity
// sheet), the harvest form, and the activity history.
class FarmActivitiesCategoryScreen : public FarmerCategoryScreen
{
    Q_OBJECT
public:
    FarmActivitiesCategoryScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    bool embedded() const { return m_embedded; }

protected:
    void build(QVBoxLayout *column) override;
    void applyGrids(int contentWidth) override;

private:
    bool m_embedded;
};

// Harvest recording, sealed batches, scanning and cooperative dispatch.
class HarvestTradeCategoryScreen : public FarmerCategoryScreen
{
    Q_OBJECT
public:
    explicit HarvestTradeCategoryScreen(AppState &state, QWidget *parent = nullptr);

protected:
    void build(QVBoxLayout *column) override;
    void applyGrids(int contentWidth) override;
};

// Plot mapping and plot import, behind the KYC gate while the KYC status is "Draft".
class LandMappingCategoryScreen : public FarmerCategoryScreen
{
    Q_OBJECT
public:
    explicit LandMappingCategoryScreen(AppState &state, QWidget *parent = nullptr);
    void handlePlotMapping();
    void handleUploadPlots();

protected:
    void build(QVBoxLayout *column) override;
    void applyGrids(int contentWidth) override;
};

// KYC profile, EUDR audit status and synchronisation.
class ComplianceCategoryScreen : public FarmerCategoryScreen
{
    Q_OBJECT
public:
    ComplianceCategoryScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    bool embedded() const { return m_embedded; }
    void showEudrDialog();

protected:
    void build(QVBoxLayout *column) override;
    void applyGrids(int contentWidth) override;

private:
    void openKycProfile();
    bool m_embedded;
};
