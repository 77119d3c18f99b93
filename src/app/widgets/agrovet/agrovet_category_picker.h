#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;

// One tile of the category grid: the category's icon, its label (two lines at most, cut
// with an ellipsis) and a check mark when selected or an empty circle when not.
class AgrovetCategoryTile : public QAbstractButton
{
    Q_OBJECT
public:
    AgrovetCategoryTile(const QString &category, QWidget *parent = nullptr);

    const QString &category() const { return m_category; }
    void setSelectedLook(bool selected);
    bool selectedLook() const { return m_selected; }
    void setErrorLook(bool error);
    QSize sizeHint() const override { return {200, 56}; }
    QSize minimumSizeHint() const override { return {120, 56}; }
    // The label as drawn at the tile's width.
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_category;
    bool m_selected = false;
    bool m_error = false;
};

// The multi-select control of the categories a cooperative credit partnership finances.
// It keeps no selection of its own: it shows the selection it is given and hands every
// change (a tile toggled, "Select all", "Clear") to the change callback as a new set; the
// owner decides and gives the new selection back with setSelected().
class AgrovetCategoryPicker : public QWidget
{
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QSet<QString> &selection)>;

    AgrovetCategoryPicker(QSet<QString> selected, ChangeCallback onChanged, QStringList options,
                          std::optional<QString> errorText = std::nullopt, QWidget *parent = nullptr);

    // A picker of a dialog that keeps the selection itself: each change goes to the dialog's
    // setSelectedCategories and clears its validation error, while the dialog stays.
    template <typename Dialog>
    static AgrovetCategoryPicker *forDialog(Dialog *dialog, QSet<QString> selected, QStringList options, QWidget *parent)
    {
        QPointer<Dialog> self(dialog);
        return new AgrovetCategoryPicker(
            std::move(selected),
            [self](const QSet<QString> &selection) {
                if (!self)
                    return;
                self->setSelectedCategories(selection);
                self->clearValidationError();
            },
            std::move(options), std::nullopt, parent);
    }

    void setSelected(const QSet<QString> &selected);
    void setErrorText(const std::optional<QString> &errorText);
    const QSet<QString> &selected() const { return m_selected; }
    const QStringList &options() const { return m_options; }

    // "3 of 6 selected · Duvevor can only use cooperative credit on products in these
    // catalog sections."
    static QString countLine(int selected, int offered);

private:
    void render();
    void report(const QSet<QString> &selection);

    QSet<QString> m_selected;
    ChangeCallback m_onChanged;
    QStringList m_options;
    std::optional<QString> m_error;
    QLabel *m_heading = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_errorLabel = nullptr;
    QList<AgrovetCategoryTile *> m_tiles;
};
