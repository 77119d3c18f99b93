#pragma once

#include "models/keyed_list_model.h"
#include "services/plots/plot_item.h"

#include <QtCore/QVariantList>

struct KycPlotRow {
    QString id;
    QString name;
    double area = 0;
    QString tenureType;
    QString key() const { return id; }
    bool operator==(const KycPlotRow &other) const = default;
};

// The mapped plots of the KYC wizard (AppState::plots), one row per plot: its name and
// "<area> Ha · <tenure>". A change of the plots inserts, removes or repaints rows.
class KycPlotListModel : public KeyedListModel<KycPlotRow>
{
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1 };

    explicit KycPlotListModel(QObject *parent = nullptr);

    void setPlots(const QList<PlotItem> &plots);
    double totalArea() const;

    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<PlotItem> m_source; // shared with AppState::plots while nothing changed
};
