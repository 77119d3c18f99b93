#pragma once

#include "services/agrovet/catalog_management_rules.h"
#include "utils/row_list_model.h"
#include "widgets/action_card_delegate.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ResponsiveModal;

// The visible products of the operator's catalogue, one row per product map.
class CatalogProductModel : public RowListModel<QVariantMap>
{
    Q_OBJECT
public:
    enum Role { ProductMapRole = Qt::UserRole + 1, ProductIdRole };

    // Rows whose picture arrives from the network repaint.
    explicit CatalogProductModel(QObject *parent = nullptr);

    void setProducts(QList<QVariantMap> products);
    const QList<QVariantMap> &products() const { return m_rows; }
    QVariantMap productAt(int row) const { return m_rows.value(row); }

    // The product's own picture (a web address or a file on this device) when it can be
    // shown now; null while it loads or when it cannot be shown.
    QImage pictureFor(const QString &path) const;

protected:
    QVariant rowData(const QVariantMap &product, int role) const override;
};

// Draws a product as a card (picture or category icon, name and brand, price and margin,
// stock chip, SKU and expiry, three actions) and reports presses on the actions.
class CatalogProductDelegate : public ActionCardDelegate
{
    Q_OBJECT
public:
    enum class Action { restock, edit, remove };
    static constexpr int kCardHeight = 145;

    explicit CatalogProductDelegate(CatalogProductModel *model, QObject *parent = nullptr);

    void setCardWidth(int width) { m_cardWidth = width; }
    int cardWidth() const { return m_cardWidth; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where an action's button sits on a card drawn in `card`.
    static QRect actionRect(const QRect &card, Action action);

Q_SIGNALS:
    void actionTriggered(int row, CatalogProductDelegate::Action action);

protected:
    QRect cardRect(const QStyleOptionViewItem &option) const override;
    QList<Hotspot> hotspots(const QRect &card, const QModelIndex &index) const override;
    void triggerAction(int row, int action) override;

private:
    CatalogProductModel *m_model;
    int m_cardWidth = 360;
};

// The agrovet operator's catalogue: search, category and stock chips, four sort orders,
// product cards with quick restock, edit and a PIN-confirmed delete, and the add sheet.
// It keeps only its filter; the products are AppState's operator catalogue.
class CatalogManagementScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CatalogManagementScreen(AppState &state, QWidget *parent = nullptr);
    ~CatalogManagementScreen() override;

    const CatalogManagementRules::Filter &filter() const { return m_filter; }
    void setSearchText(const QString &text);
    void setCategory(const QString &category);
    void setStockFilter(const QString &filter);
    void setSortKey(const QString &key);

    CatalogProductModel *model() const { return m_model; }
    QListView *productView() const { return m_view; }
    bool isWideLayout() const { return m_wide; }
    // The card of a visible product in the view's viewport, or an empty rectangle.
    QRect cardRect(const QString &productId) const;

    // Rebuilds the visible list from AppState.
    void refresh();
    // Reads the catalogue again (what a pull-down does on a phone; F5 here).
    QCoro::Task<> reload();

    void showSortOptionsBottomSheet();
    void showQuickRestockDialog(const QString &productId, const QString &name, qint64 currentStock);
    void confirmDeleteProduct(const QString &productId, const QString &name, const QString &category, qint64 currentStock);
    void openAddProductSheet(const std::optional<QVariantMap> &product = std::nullopt);

    static QColor statusColor(const QString &status);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildChrome();
    QWidget *buildChipRow(const QStringList &labels, const QString &objectName, QList<QPushButton *> &chips);
    void renderChips();
    void applyLayoutMode();
    void fitCardsToView();
    void onAction(int row, CatalogProductDelegate::Action action);
    QCoro::Task<> restock(QPointer<ResponsiveModal> modal, QPointer<QPushButton> confirm, QString productId, QString name,
                          qint64 quantity);
    QCoro::Task<> deleteConfirmed(QString productId, QString name, QString reason);

    AppState &m_state;
    CatalogManagementRules::Filter m_filter;
    quint64 m_listener = 0;
    bool m_wide = true;
    bool m_fitting = false;
    bool m_refit = false;

    CatalogProductModel *m_model = nullptr;
    CatalogProductDelegate *m_delegate = nullptr;
    QWidget *m_wideBar = nullptr;
    QWidget *m_narrowBar = nullptr;
    QLineEdit *m_wideSearch = nullptr;
    QLineEdit *m_narrowSearch = nullptr;
    QPushButton *m_sortButton = nullptr;
    QList<QPushButton *> m_categoryChips;
    QList<QPushButton *> m_stockChips;
    QStackedWidget *m_area = nullptr;
    QListView *m_view = nullptr;
    QLabel *m_emptyText = nullptr;
};
