/*
 * Loads the available inventory lines, lets the person tick lines of one grade and sends them off
 * as a blend with a storage location and a reason. The model owns lines and selection, the
 * delegate paints them and turns clicks into toggles, and each selection change leads back to
 * refreshForm(). render() throws away and rebuilds the whole content for a load, a failure or a
 * layout change, so whatever must survive lives in the model or in plain members, not in the
 * widgets. load() and blend() are coroutines: load() ends in a render, while blend() has to expect
 * that the screen is gone when its request returns.
 */
#include "screens/exporter/exporter_blend_wizard_screen.h"

#include "navigation/safe_navigation.h"
#include "screens/exporter/exporter_card_grid_view.h"
#include "screens/exporter/exporter_inventory_read.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/exporter_workflow_refresh.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace {

// Both the delegate's sizeHint() and the view built in render() use these heights, chosen by the
// same wide or narrow decision, so the two agree on the size of a cell.
constexpr int kBlendRowHeight = 74;
constexpr int kBlendCardHeight = 112;

// The lines are cards in a grid on a desktop page of 880 px and more, else check-list rows.
bool wideBlendLayout(const QWidget *page)
{
    return DesktopModalHelper::isDesktop(page) && page->width() >= 880;
}

QFont blendFont(int pixelSize, bool bold)
{
    // Sizes are set in pixels because paint() places text at fixed pixel offsets.
    QFont font = AppTheme::font(AppTheme::bodyMedium());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

// ---- Model ----

BlendLineModel::BlendLineModel(QObject *parent) : QAbstractListModel(parent) {}

// A reload drops all ticks, since the selected ids may no longer be among the new lines. The
// signal comes after endResetModel(), so listeners see the new lines together with the empty
// selection.
void BlendLineModel::setLines(const QList<ExporterInventoryLineRecord> &lines)
{
    beginResetModel();
    m_lines = lines;
    m_selected.clear();
    endResetModel();
    Q_EMIT selectionChanged();
}

// Selection is stored by this id and not by row number. The row must lie within the list, as at()
// does not tolerate one outside it; toggle() and data() check the range first.
QString BlendLineModel::idOf(int row) const
{
    return ExporterValues::plainText(m_lines.at(row).value(QStringLiteral("exporter_inventory_lot_id")));
}

// Tells three cases apart: no value when nothing is ticked, the grade of the line ticked first, or
// an empty string when that id is not among the lines. An empty grade is still a value, so ticking
// an ungraded line limits further ticks to lines whose grade is empty too.
std::optional<QString> BlendLineModel::selectedGrade() const
{
    if (m_selected.isEmpty())
        return std::nullopt;
    for (int row = 0; row < m_lines.size(); ++row)
        if (idOf(row) == m_selected.first())
            return ExporterValues::plainText(m_lines.at(row).value(QStringLiteral("coffee_grade")));
    return QString();
}

bool BlendLineModel::isEnabled(int row) const
{
    // A ticked line stays enabled whatever the grades say, so that it can be unticked again.
    if (m_selected.contains(idOf(row)))
        return true;
    const std::optional<QString> grade = selectedGrade();
    return !grade || ExporterValues::plainText(m_lines.at(row).value(QStringLiteral("coffee_grade"))) == *grade;
}

bool BlendLineModel::toggle(int row)
{
    // The range test has to come first, because isEnabled() reads the row without checking it.
    if (row < 0 || row >= m_lines.size() || !isEnabled(row))
        return false;
    const QString id = idOf(row);
    if (m_selected.contains(id))
        m_selected.removeAll(id);
    else
        m_selected.append(id);
    // The whole list is announced, not just this row: the first tick can disable lines of other
    // grades, and removing the last tick enables them again. With AA and AB lines, ticking an AA
    // line greys out each AB line.
    Q_EMIT dataChanged(index(0), index(int(m_lines.size()) - 1));
    Q_EMIT selectionChanged();
    return true;
}

int BlendLineModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent gets zero rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant BlendLineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const ExporterInventoryLineRecord &line = m_lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return ExporterLotDisplay::inventoryPrimaryTitle(line);
    case GradeRole: {
        // A blank grade shows as a dash here, for display only; matching in isEnabled() uses the
        // stored grade instead.
        const QString grade = ExporterValues::plainText(line.value(QStringLiteral("coffee_grade"))).trimmed();
        return grade.isEmpty() ? QStringLiteral("\u2014") : grade;
    }
    case WeightLineRole:
        return ExporterValues::plainText(line.value(QStringLiteral("current_weight_kg"))) + QStringLiteral(" kg \u00B7 ")
            + ExporterValues::plainText(line.value(QStringLiteral("current_bag_count"))) + QStringLiteral(" bags");
    case SelectedRole: return m_selected.contains(idOf(index.row()));
    case EnabledRole: return isEnabled(index.row());
    case LineIdRole: return idOf(index.row());
    default: return {};
    }
}

// ---- Delegate ----

BlendLineDelegate::BlendLineDelegate(ExporterCardGridView *view, bool cardForm)
    : QStyledItemDelegate(view), m_view(view), m_cardForm(cardForm)
{
}

QSize BlendLineDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The width is read from the view's current rule on each call and is not stored, while the
    // height depends on the form fixed at construction.
    return QSize(int(m_view->rule().cardWidth), m_cardForm ? kBlendCardHeight : kBlendRowHeight);
}

void BlendLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Opacity, font, pen and render hint are all changed below; save and restore keep a dimmed
    // line from affecting the items painted after it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool enabled = index.data(BlendLineModel::EnabledRole).toBool();
    const bool selected = index.data(BlendLineModel::SelectedRole).toBool();
    if (!enabled)
        painter->setOpacity(0.45);
    // editorEvent() tests clicks against this same rectangle, so the area that reacts is the card
    // as painted, without the gap around it.
    const QRect card = m_view->cardInCell(option.rect);
    QPainterPath body;
    // Pulled in by 1 px because a pen is centred on its path: the 2 px border of a selected card
    // reaches 1 px outwards and still stays inside the card.
    body.addRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 14, 14);
    painter->fillPath(body, selected ? QColor(AppTheme::Palette::green50) : QColor(Qt::white));
    painter->setPen(QPen(selected ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::slate200), selected ? 2 : 1));
    painter->drawPath(body);
    // Checkbox.
    const QRect box(card.left() + 14, card.top() + 16, 20, 20);
    QPainterPath tick;
    tick.addRoundedRect(QRectF(box), 5, 5);
    painter->fillPath(tick, selected ? QColor(AppTheme::Color::checkBoxChecked) : QColor(Qt::white));
    painter->setPen(QPen(selected ? QColor(AppTheme::Color::checkBoxChecked) : QColor(AppTheme::Color::checkBoxBorder), 1.5));
    painter->drawPath(tick);
    if (selected)
        ShellIcon::paint(*painter, QRectF(box).adjusted(2, 2, -2, -2), QStringLiteral("check"), Qt::white);
    const int left = box.right() + 12;
    // Width left for text, from the checkbox to 14 px short of the card's right edge.
    const int room = card.right() - 14 - left;
    const QFont chipFont = blendFont(11, true);
    const QString grade = index.data(BlendLineModel::GradeRole).toString();
    const qreal chipWidth = QFontMetricsF(chipFont).horizontalAdvance(grade) + 20;
    const QFont titleFont = blendFont(14, true);
    // The title gives way to the grade chip, which keeps its full width. With 220 px of room and a
    // 50 px chip, the title is cut at 220 - 50 - 8 = 162 px; the floor of 40 px keeps some of it
    // visible on very narrow cards.
    const QString title = QFontMetrics(titleFont).elidedText(index.data(BlendLineModel::TitleRole).toString(), Qt::ElideRight,
                                                            int(qMax<qreal>(40, room - chipWidth - 8)));
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(AppTheme::Palette::slate900));
    // Measured after shortening, so the chip follows directly behind the text that is really
    // drawn.
    const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    painter->drawText(QRectF(left, card.top() + 12, titleWidth + 2, 26), Qt::AlignVCenter | Qt::AlignLeft, title);
    const QRectF chip(left + titleWidth + 8, card.top() + 15, chipWidth, 20);
    QPainterPath pill;
    pill.addRoundedRect(chip, 10, 10);
    painter->fillPath(pill, QColor::fromRgba(AppTheme::Palette::green100));
    painter->setFont(chipFont);
    painter->setPen(QColor(AppTheme::Palette::green800));
    painter->drawText(chip, Qt::AlignCenter, grade);
    painter->setFont(blendFont(12, false));
    painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
    painter->drawText(QRect(left, card.top() + 40, room, 20), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(BlendLineModel::WeightLineRole).toString());
    painter->restore();
}

bool BlendLineDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // The toggle happens on release, once per click; other events go on to the base class.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // Releases of another button, or in the gap around the card, are reported as not handled and
    // change nothing.
    if (mouse->button() != Qt::LeftButton || !m_view->cardInCell(option.rect).contains(mouse->position().toPoint()))
        return false;
    // A tap anywhere on an enabled line toggles it; a disabled one ignores taps.
    if (auto *lines = qobject_cast<BlendLineModel *>(model))
        return lines->toggle(index.row());
    return false;
}

// ---- Screen ----

ExporterBlendWizardScreen::ExporterBlendWizardScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("exporterBlendWizardScreen"));
    ExporterResponsiveLayout::fillPageGround(this);
    m_model = new BlendLineModel(this);
    auto *layout = Kit::column(this, {0, 0, 0, 0}, 0);
    // The helper may return no bar, in which case the page states fill the whole screen.
    if (ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(this, QStringLiteral("Blend inventory lines")))
        layout->addWidget(bar);
    // The shared page states: the busy page, the error view with Retry, the wizard itself.
    m_pages = new PageStateStack(QStringLiteral("blend"), this);
    auto *content = new QWidget(m_pages);
    // render() swaps the built content in and out of this layout; the layout and its host widget
    // stay for the screen's lifetime.
    m_body = Kit::column(content, {0, 0, 0, 0});
    m_pages->setContent(content);
    layout->addWidget(m_pages, 1);
    connect(m_model, &BlendLineModel::selectionChanged, this, &ExporterBlendWizardScreen::refreshForm);
    // Crossing the 880 px limit rebuilds the content, as cards and rows need different views. The
    // rebuild is queued, so no widgets are replaced while the change is still being reported, and
    // it is dropped if the screen is destroyed first. The busy and error pages have no wide form,
    // so they are left alone.
    Kit::onArrangementChange(this, [this] { return int(wideBlendLayout(this)); }, [this] {
        if (m_rendered && !m_loading && !m_failure)
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
    });
    // Has to stay last: load() renders at once and needs the page stack, the body layout and the
    // model in place.
    load();
}

// Also serves as the Retry action, so it first clears the old failure and shows the busy page
// before it waits.
QCoro::Task<> ExporterBlendWizardScreen::load()
{
    m_loading = true;
    m_failure = nullptr;
    render();
    // An empty answer ends the load right here, before any member is touched and without
    // loadFinished().
    const std::optional<ExporterInventoryRead> read = co_await readAvailableExporterInventory(m_state, this);
    if (!read)
        co_return;
    // On failure the model keeps its earlier lines and ticks; a successful read replaces both.
    if (read->failure)
        m_failure = read->failure;
    else
        m_model->setLines(read->lines);
    // Cleared before render(), which would otherwise show the busy page again.
    m_loading = false;
    render();
    Q_EMIT loadFinished();
}

QWidget *ExporterBlendWizardScreen::buildIntro()
{
    auto *intro = new QWidget;
    auto *column = Kit::column(intro, {0, 0, 0, 0}, 8);
    column->addWidget(Kit::text(QStringLiteral("Select two or more available lines of the same grade. Sources are "
                                               "depleted or reduced when the staging lot is created."),
                                {13, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, intro, Kit::TextLook::body));
    // Created without text; refreshForm() fills it and hides it while nothing is ticked.
    m_gradeTag = Kit::pill(QString(), QColor::fromRgba(AppTheme::Palette::green700),
                           QColor::fromRgba(AppTheme::Palette::green100), intro, 12);
    m_gradeTag->setObjectName(QStringLiteral("blendGradeTag"));
    column->addWidget(m_gradeTag, 0, Qt::AlignLeft);
    return intro;
}

QWidget *ExporterBlendWizardScreen::buildBlendForm(bool wide)
{
    QFrame *card =
        Kit::sectionCard(QStringLiteral("Staging details"), QString(), nullptr, QStringLiteral("exporterCard"));
    card->setObjectName(QStringLiteral("blendForm"));
    QVBoxLayout *column = Kit::columnOf(card);
    m_selectedCount =
        Kit::text(QString(), {13, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body);
    m_selectedCount->setObjectName(QStringLiteral("blendSelectedCount"));
    column->addWidget(m_selectedCount);
    column->addWidget(Kit::text(QStringLiteral("Staging storage location"),
                                {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body));
    m_storage = new QLineEdit(card);
    m_storage->setObjectName(QStringLiteral("blendStorageField"));
    // Restores what was typed before the last rebuild. Each edit is copied to m_storageText, which
    // outlives the field and is what blend() reads; the reason below works the same way.
    m_storage->setText(m_storageText);
    connect(m_storage, &QLineEdit::textChanged, this, [this](const QString &text) { m_storageText = text; });
    column->addWidget(m_storage);
    column->addWidget(Kit::text(QStringLiteral("Blend reason"),
                                {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, card, Kit::TextLook::body));
    m_reason = new QPlainTextEdit(card);
    m_reason->setObjectName(QStringLiteral("blendReasonField"));
    // Tab moves on to the button instead of typing a tab character into the reason.
    m_reason->setTabChangesFocus(true);
    m_reason->setPlainText(m_reasonText);
    // Room for two lines of text plus 26 px; a line spacing of 17 gives 60.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 2 + 26);
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] { m_reasonText = m_reason->toPlainText(); });
    column->addWidget(m_reason);
    m_create = Kit::primaryButton(QStringLiteral("Create staging lot"), card);
    m_create->setObjectName(QStringLiteral("blendCreateButton"));
    // While the blend is sent the button shows a spinner in place of its caption.
    auto *inside = Kit::row(m_create, {0, 0, 0, 0});
    m_createSpinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 18, m_create, Qt::white);
    m_createSpinner->setObjectName(QStringLiteral("blendCreateSpinner"));
    m_createSpinner->hide();
    inside->addWidget(m_createSpinner, 0, Qt::AlignCenter);
    // The returned task is dropped, which does not cancel it: a QCoro task starts at once and runs
    // on by itself. That is why blend() guards against the screen disappearing.
    connect(m_create, &QPushButton::clicked, this, [this] { blend(); });
    if (wide) {
        m_create->setFixedWidth(240);
        column->addWidget(m_create, 0, Qt::AlignRight);
    } else {
        column->addWidget(m_create);
    }
    return card;
}

// Removes the old content, then shows exactly one of busy page, error page or wizard, with loading
// taking precedence over a failure.
void ExporterBlendWizardScreen::render()
{
    m_rendered = true;
    if (m_content) {
        // The old tree is taken out and hidden at once but deleted later, from the event loop, so
        // code still running in one of its widgets can finish. The pointers are cleared straight
        // away, as refreshForm() takes a null m_selectedCount to mean that no form exists.
        m_body->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
        m_grid = nullptr;
        m_storage = nullptr;
        m_reason = nullptr;
        m_gradeTag = nullptr;
        m_selectedCount = nullptr;
        m_create = nullptr;
    }
    if (m_loading) {
        m_pages->showLoading();
        return;
    }
    if (m_failure) {
        // Retry may be pressed long after this call, so the handler checks that the screen still
        // exists before using it.
        QPointer<ExporterBlendWizardScreen> self(this);
        m_pages->showFailure(QStringLiteral("Could not load the inventory lines to blend."), m_failure, [self] {
            if (self)
                self->load();
        });
        return;
    }
    m_pages->showContent();
    // Decided once per rebuild, so that view, delegate and form cannot disagree if the width
    // changes again.
    m_wide = wideBlendLayout(this);
    m_grid = new ExporterCardGridView(m_wide ? kBlendCardHeight : kBlendRowHeight, m_wide ? 280 : 100000,
                                      m_wide ? 10 : 8);
    m_grid->setObjectName(QStringLiteral("blendLinePicker"));
    m_grid->setItemDelegate(new BlendLineDelegate(m_grid, m_wide));
    // The view does not take ownership; the screen keeps the model, so the ticks survive when the
    // view is replaced.
    m_grid->setModel(m_model);
    if (m_wide) {
        // Two panes at most 1280 wide: the lines (five ninths) and the form (four ninths).
        auto *panes = new QWidget;
        auto *row = Kit::row(panes, {0, 0, 0, 0}, 20);
        auto *leftPane = new QWidget;
        auto *leftColumn = Kit::column(leftPane, {0, 0, 0, 0}, 14);
        leftColumn->addWidget(buildIntro());
        leftColumn->addWidget(m_grid);
        auto *left = ExporterResponsiveLayout::constrainedListView(this, {leftPane}, QMargins(0, 0, 0, 0));
        auto *right = ExporterResponsiveLayout::constrainedListView(this, {buildBlendForm(true)}, QMargins(0, 0, 0, 0));
        row->addWidget(left, 5);
        row->addWidget(right, 4);
        m_content = ExporterResponsiveLayout::wrapContent(this, panes);
    } else {
        m_content = ExporterResponsiveLayout::constrainedListView(this, {buildIntro(), m_grid, buildBlendForm(false)});
    }
    m_body->addWidget(m_content);
    // New widgets start blank, so count, grade and button state are filled in here. A rebuild
    // during a running request thereby gets its disabled button and spinner back.
    refreshForm();
}

// Brings the form in line with the selection and m_saving. It runs after each selection change,
// after a rebuild and when a request starts or fails.
void ExporterBlendWizardScreen::refreshForm()
{
    // Loading new lines emits selectionChanged() while the busy page is up and no form exists;
    // that call ends here.
    if (!m_selectedCount)
        return;
    const qsizetype count = m_model->selection().size();
    m_selectedCount->setText(QString::number(count) + QStringLiteral(" line") + (count == 1 ? QString() : QStringLiteral("s"))
                             + QStringLiteral(" selected"));
    const std::optional<QString> grade = m_model->selectedGrade();
    m_gradeTag->setText(QStringLiteral("Grade: ") + grade.value_or(QString()));
    m_gradeTag->setVisible(grade.has_value());
    // The button is disabled just while a request runs. An incomplete form leaves it enabled,
    // because pressing it is what brings up the notice about the missing part.
    m_create->setEnabled(!m_saving);
    m_create->setText(m_saving ? QString() : QStringLiteral("Create staging lot"));
    m_createSpinner->setVisible(m_saving);
}

bool ExporterBlendWizardScreen::toggleLine(int row)
{
    return m_model->toggle(row);
}

// Checks selection, storage and reason in that order and stops at the first one lacking, so a
// press raises one notice at most. After the wait the screen may be deleted, so from there on
// members are reached through self alone.
QCoro::Task<> ExporterBlendWizardScreen::blend()
{
    QPointer<ExporterBlendWizardScreen> self(this);
    AppState *state = &m_state;
    // The method is public and can be called without the button, so the disabled button alone
    // would not prevent a second request.
    if (m_saving)
        co_return;
    // Each refusal goes as soon as the person has met it.
    if (m_model->selection().size() < 2) {
        ToastWidget::dismissWhen(
            exporterNotice(this, QStringLiteral("Select at least two inventory lines to blend."), Kit::Tone::neutral),
            [self] { return !self || self->m_model->selection().size() >= 2; });
        co_return;
    }
    // Lengths count without surrounding spaces, so a single letter between blanks is refused. The
    // notice's own condition trims in the same way and therefore ends exactly when this check
    // would pass.
    const QString storage = m_storageText.trimmed();
    if (storage.size() < 2) {
        ToastWidget::dismissWhen(
            exporterNotice(this, QStringLiteral("Enter a storage location for the staging lot."), Kit::Tone::neutral),
            [self] { return !self || self->m_storageText.trimmed().size() >= 2; });
        co_return;
    }
    const QString reason = m_reasonText.trimmed();
    if (reason.size() < 3) {
        ToastWidget::dismissWhen(exporterNotice(this, QStringLiteral("Enter a short blend reason."),
                                                Kit::Tone::neutral),
                                 [self] { return !self || self->m_reasonText.trimmed().size() >= 3; });
        co_return;
    }
    m_saving = true;
    refreshForm();
    // A copy in ticking order: lines can still be toggled during the request, and the ids sent
    // must not change with them.
    const QStringList ids = m_model->selection();
    // An exception from the request comes back as a pointer, null on success, so both outcomes
    // continue below in plain code.
    std::exception_ptr failure = co_await Awaited::failureOf(state->blendExporterInventoryLots(reason, ids, storage));
    if (failure) {
        // Logged whether or not the screen still exists; the notice and the form need it alive.
        // Ticks and texts stay as they were, so the person can try again.
        ExporterErrors::logFailure(QStringLiteral("ExporterBlendWizard"), QStringLiteral("create staging lot failed"), failure,
                                   QStringLiteral("ExporterBlendWizard"));
        if (self) {
            exporterNotice(self, ExporterErrors::shortText(failure), Kit::Tone::error);
            self->m_saving = false;
            self->refreshForm();
        }
        co_return;
    }
    // Runs before the check on self, so the refresh also happens when the screen was closed while
    // the blend was under way.
    ExporterWorkflowRefresh::instance().refresh();
    if (!self)
        co_return;
    self->m_saving = false;
    SafeNavigation::popOrReplace(self, QStringLiteral("/dashboard"), true);
}
