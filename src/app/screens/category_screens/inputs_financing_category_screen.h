#pragma once

#include "services/models/agrovet_records.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QWidget;

// The farmer's inputs hub: the credit summary, the two nearest stores, the six input
// categories and the credit information dialog. The stores are fetched once per opening;
// the credit figures follow every notification of AppState.
class InputsFinancingCategoryScreen : public QWidget
{
    Q_OBJECT
public:
    struct Category {
        QString title;
        QString firstLine;
        QString secondLine;
        QString picture;
        QString fallbackIcon;
        QString opens;
    };
    static const QList<Category> &categories();
    // Columns and width-to-height ratio of the category grid for the width it gets.
    struct GridShape {
        int columns;
        double ratio;
        int gap;
    };
    static GridShape gridShape(int width);
    // "Certified Inputs" for no categories, else the first two canonical ones.
    static QString storeCategoriesLine(const AgrovetStore &store);
    // The lines of the credit information dialog.
    static QStringList creditInfoLines(const AppState &state);

    InputsFinancingCategoryScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~InputsFinancingCategoryScreen() override;

    const QList<AgrovetStore> &nearbyStores() const { return m_stores; }
    int storeFetches() const { return m_storeFetches; }
    void showCreditInfoModal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> loadStores();
    void renderCredit();
    void renderStores();
    void layoutGrid();
    QWidget *buildStoreCard(const AgrovetStore &store, bool highlighted, QWidget *parent);
    QWidget *buildImageMockupCategoryCard(const Category &category, QWidget *parent);

    AppState &m_state;
    bool m_embedded = false;
    QList<AgrovetStore> m_stores;
    int m_storeFetches = 0;
    quint64 m_listener = 0;
    QLabel *m_creditLabel = nullptr;
    QLabel *m_creditAmount = nullptr;
    QLabel *m_creditAssigned = nullptr;
    QHBoxLayout *m_storeRow = nullptr;
    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_categoryCards;
    int m_gridColumns = 0;
    int m_gridWidth = -1;
};
