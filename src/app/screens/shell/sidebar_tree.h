#pragma once

#include "domain/user_role.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QScrollArea>

#include <functional>

class AppState;
class QVBoxLayout;

// One line of the facility sidebar tree.
struct SidebarEntry
{
    enum class Kind { sectionHeader, item, subAction, groupLabel };
    enum class Trailing { none, chevronOpen, chevronClosed, count, lock, pendingPill, creditPill };

    Kind kind = Kind::item;
    QString label;
    QString icon;
    bool selected = false;
    Trailing trailing = Trailing::none;
    QString trailingText; // the count or pill text ("" for a pill without a number)
    QColor trailingColor;
    std::function<void(QWidget *context)> onPress;
};

namespace SidebarTree {

// Badge colours of the processing counts.
QColor teal();
QColor amber();
QColor violet();
QColor blue();
QColor orange();

// The tree of `role` (the dry-mill tree for an aggregator at a dry mill). Labels marked
// for look-up are already translated.
QList<SidebarEntry> build(AppState &state, UserRole role, int pendingCount);
QList<SidebarEntry> buildDryMill(AppState &state, int pendingCount);

} // namespace SidebarTree

// The scrollable list of tree entries.
class SidebarTreeView : public QScrollArea
{
    Q_OBJECT
public:
    explicit SidebarTreeView(QWidget *parent = nullptr);

    void setEntries(const QList<SidebarEntry> &entries);
    const QList<SidebarEntry> &entries() const { return m_entries; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildEntry(const SidebarEntry &entry, int index);
    // Ends the visible part at the gap between two entries, so no row (and no count
    // badge) is shown cut in half above the footer; the space left over stays blank.
    void trimToWholeEntries();

    QList<SidebarEntry> m_entries;
    bool m_trimming = false;
    QWidget *m_content = nullptr;
};
