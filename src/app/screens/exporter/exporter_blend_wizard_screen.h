#pragma once

#include "services/exporter/exporter_lot_display.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QAbstractListModel>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>

#include <optional>

class AppState;
class ExporterCardGridView;
class PageStateStack;
namespace Kit {
class Spinner;
} // namespace Kit

// The available lines a blend may draw on, with the selection in the order the lines
// were ticked. A line matches while nothing is selected or its grade equals the selected
// grade (the first selected line's); it is enabled when it matches or is selected.
class BlendLineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, GradeRole, WeightLineRole, SelectedRole, EnabledRole, LineIdRole };

    explicit BlendLineModel(QObject *parent = nullptr);

    void setLines(const QList<ExporterInventoryLineRecord> &lines);
    const QList<ExporterInventoryLineRecord> &lines() const { return m_lines; }
    const QStringList &selection() const { return m_selected; }
    std::optional<QString> selectedGrade() const;
    bool isEnabled(int row) const;
    // Ticks or unticks an enabled line; false when the line is disabled.
    bool toggle(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    void selectionChanged();

private:
    QString idOf(int row) const;
    QList<ExporterInventoryLineRecord> m_lines;
    QStringList m_selected;
};

// Paints a line as a check-list row (narrow) or a card (wide): checkbox, compact title
// with its grade chip, "<weight> kg · <bags> bags"; a disabled line at 45 % opacity.
class BlendLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    BlendLineDelegate(ExporterCardGridView *view, bool cardForm);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    ExporterCardGridView *m_view;
    bool m_cardForm;
};

// The blend wizard: pick two or more available lines of one grade, give a storage
// location and a reason, create the staging lot. Closes with true after a blend.
class ExporterBlendWizardScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterBlendWizardScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> blend();
    bool toggleLine(int row);

    BlendLineModel *lineModel() const { return m_model; }
    ExporterCardGridView *linePicker() const { return m_grid; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool wideLayout() const { return m_wide; }

Q_SIGNALS:
    void loadFinished();

private:
    void render();
    QWidget *buildIntro();
    QWidget *buildBlendForm(bool wide);
    void refreshForm();

    AppState &m_state;
    BlendLineModel *m_model = nullptr;
    bool m_loading = true;
    bool m_saving = false;
    bool m_wide = false;
    bool m_rendered = false;
    std::exception_ptr m_failure; // the last load's, until a retry
    PageStateStack *m_pages = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_content = nullptr;
    ExporterCardGridView *m_grid = nullptr;
    QLineEdit *m_storage = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QString m_storageText;
    QString m_reasonText;
    QLabel *m_gradeTag = nullptr;
    QLabel *m_selectedCount = nullptr;
    QPushButton *m_create = nullptr;
    Kit::Spinner *m_createSpinner = nullptr;
};
