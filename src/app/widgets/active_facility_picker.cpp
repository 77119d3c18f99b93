/*
 * Shows a bottom sheet with one button per facility row and turns the user's pick into the result
 * of a coroutine. showActiveFacilityPicker filters the rows, opens the sheet and suspends until
 * choiceSettled arrives through a queued connection. A click stores the id in m_chosen and accepts
 * the dialog; the finished signal, or the destructor if the sheet dies first, then runs settle,
 * which emits a single time. An empty id means "no choice" along that whole path, and the
 * coroutine turns it into nullopt.
 */
#include "widgets/active_facility_picker.h"

#include "theme/app_theme.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// The round mark in front of each entry; filled for the active facility.
class RadioMark : public QWidget
{
public:
    RadioMark(bool filled, QWidget *parent)
        : QWidget(parent)
        , m_filled(filled)
    {
        setFixedSize(22, 22);
        // Clicks on the mark fall through to the entry button beneath it, whose clicked signal
        // makes the choice.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2-wide pen is centred on the ellipse's edge, so the inset keeps it inside the
        // widget: the 22 px square gives an 18 px circle from 2 to 20, painted from 1 to 21.
        const QRectF outer = QRectF(rect()).adjusted(2, 2, -2, -2);
        const QColor ring = m_filled ? AppTheme::color(AppTheme::Color::primary)
                                     : AppTheme::color(AppTheme::Color::checkBoxBorder);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer);
        if (m_filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ring);
            // Shrinks the 18 px circle by 4 on each side to a 10 px dot, which leaves a visible
            // gap to the ring.
            painter.drawEllipse(outer.adjusted(4, 4, -4, -4));
        }
    }

private:
    bool m_filled;
};

// An entry: a button laid out by its own layout (mark, name, subtitle), which it takes its
// sizes from whenever asked, so the texts keep the height their type needs once styled.
class FacilityEntryButton : public QPushButton
{
public:
    explicit FacilityEntryButton(QWidget *parent)
        : QPushButton(parent)
    {
    }
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint(); }
    // The subtitle wraps, so an entry's height depends on the width it is given. Passing the
    // layout's answer on lets the sheet give a long subtitle its extra lines instead of cutting
    // them off.
    bool hasHeightForWidth() const override { return layout() ? layout()->hasHeightForWidth() : QPushButton::hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : QPushButton::heightForWidth(width);
    }
};

// A missing key and a null value both come back as an empty string, so callers have one case to
// test for.
QString text(const QVariantMap &row, const char *key)
{
    const QVariant value = row.value(QLatin1String(key));
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

// A row without member_roles gives an empty list. Empty items are dropped so that entrySubtitle
// doesn't join blanks between its commas.
QStringList roles(const QVariantMap &row)
{
    QStringList out;
    const QVariant value = row.value(QStringLiteral("member_roles"));
    for (const QVariant &item : value.toList()) {
        const QString role = item.toString();
        if (!role.isEmpty())
            out.append(role);
    }
    return out;
}

// Where the choice of one opened picker arrives: it outlives the picker for as long as
// the waiting coroutine needs it.
class ChoiceMailbox : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Connected signal to signal with choiceSettled; the awaiting coroutine receives the argument
    // as its result. Q_OBJECT inside a .cpp is why the .moc include at the end is needed.
    void arrived(const QString &facilityId);
};

} // namespace

namespace {

// A function, so that the filled-in options are ready for the base class in the constructor's
// initializer list.
ResponsiveModalOptions pickerOptions()
{
    ResponsiveModalOptions options;
    options.alwaysSheet = true;
    options.expandBody = false;
    return options;
}

} // namespace

ActiveFacilityPicker::ActiveFacilityPicker(const QList<QVariantMap> &rows, const QString &title, QWidget *parent)
    : ModalDialog(parent, pickerOptions())
{
    setObjectName(QStringLiteral("activeFacilityPicker"));
    // Each color is masked to drop its alpha byte and written as six hex digits padded with zeros,
    // so 0xFF00AB12 becomes "00ab12". The .arg calls fill %1 to %5 in order. The last rule matches
    // the bool property kvActive by its text form, "true".
    setStyleSheet(QStringLiteral(
                      "QPushButton#facilityEntry { background: #%1; border: 1px solid #%2; border-radius: 12px;"
                      " padding: 0px; text-align: left; }"
                      "QPushButton#facilityEntry:hover { background: #%3; border-color: #%4; }"
                      "QPushButton#facilityEntry[kvActive=\"true\"] { border-color: #%5; }")
                      .arg(AppTheme::Color::surfaceContainerLowest & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                      .arg(AppTheme::Color::surfaceContainerHigh & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                      .arg(AppTheme::Color::surfaceContainer & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                      .arg(AppTheme::Color::surfaceContainerHighest & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                      .arg(AppTheme::Color::inputFocusBorder & 0xFFFFFF, 6, 16, QLatin1Char('0')));

    auto *layout = Kit::column(this, {20, 0, 20, 24}, 10);

    // The sheet heads itself in the modal's title type: the tests and callers read it here.
    QLabel *header = ModalLook::title(title, this);
    header->setObjectName(QStringLiteral("facilityPickerTitle"));
    layout->addWidget(header);
    layout->addSpacing(4);

    for (const QVariantMap &row : rows) {
        const QString id = text(row, "facility_id");
        const bool active = row.value(QStringLiteral("is_active")).toBool();

        auto *entry = new FacilityEntryButton(this);
        entry->setObjectName(QStringLiteral("facilityEntry"));
        entry->setProperty("facilityId", id);
        // Set before the entry is first shown: Qt doesn't re-evaluate property selectors by itself
        // when a property changes later.
        entry->setProperty("kvActive", active);
        entry->setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, only child labels, so a screen reader needs the name
        // given here.
        entry->setAccessibleName(entryName(row));

        auto *entryLayout = Kit::row(entry, {16, 12, 16, 12}, 14);
        auto *mark = new RadioMark(active, entry);
        mark->setObjectName(QStringLiteral("facilityRadioMark"));
        mark->setProperty("filled", active);
        entryLayout->addWidget(mark, 0, Qt::AlignVCenter);

        // Created without a parent; addLayout below places it in the entry's row. The labels are
        // children of the entry itself.
        auto *texts = Kit::column(nullptr, 2);
        auto *name = new QLabel(entryName(row), entry);
        name->setObjectName(QStringLiteral("facilityName"));
        QFont nameFont = name->font();
        nameFont.setPixelSize(15);
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        name->setStyleSheet(
            QStringLiteral("color: #%1;").arg(AppTheme::Color::bodyText & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        auto *subtitle = new QLabel(entrySubtitle(row), entry);
        subtitle->setObjectName(QStringLiteral("facilitySubtitle"));
        subtitle->setWordWrap(true);
        QFont subtitleFont = subtitle->font();
        subtitleFont.setPixelSize(13);
        subtitle->setFont(subtitleFont);
        subtitle->setStyleSheet(
            QStringLiteral("color: #%1;").arg(AppTheme::Color::secondaryText & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        // Keeps hover, cursor and clicks over the texts with the button, so the whole entry acts
        // as one target.
        for (QLabel *label : {name, subtitle})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        texts->addWidget(subtitle);
        entryLayout->addLayout(texts, 1);

        // The id is captured by value because the loop variable is gone by the time of a click.
        connect(entry, &QPushButton::clicked, this, [this, id] { choose(id); });
        layout->addWidget(entry);
    }
    // Covers both ways of closing: after choose the id is already stored, after a dismissal
    // m_chosen is still unset.
    connect(this, &ModalDialog::finished, this, [this] { settle(); });
}

// After a normal close m_settled is already true and the call does nothing. Otherwise the members
// are still alive here, and a queued receiver gets its own copy of the id, so it can read it after
// the picker is gone.
ActiveFacilityPicker::~ActiveFacilityPicker()
{
    // Destroyed with its window before closing: whoever waits learns there is no choice.
    settle();
}

void ActiveFacilityPicker::choose(const QString &facilityId)
{
    // Stored before accept, because closing leads to settle, which reads m_chosen.
    m_chosen = facilityId;
    accept();
}

void ActiveFacilityPicker::settle()
{
    if (m_settled)
        return;
    // Raised before the emit, so a slot that closes or deletes the picker can't cause a second
    // one.
    m_settled = true;
    Q_EMIT choiceSettled(m_chosen.value_or(QString()));
}

QList<QVariantMap> ActiveFacilityPicker::offeredRows(const QList<QVariantMap> &rows, bool excludeMarketingWarehouses)
{
    if (!excludeMarketingWarehouses)
        return rows;
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        // Only this exact type is left out; a row with no facility_type stays in the list.
        if (text(row, "facility_type") != QLatin1String("marketing_warehouse"))
            out.append(row);
    }
    return out;
}

QString ActiveFacilityPicker::typeLabel(const QString &facilityType)
{
    if (facilityType == QLatin1String("marketing_warehouse"))
        return QStringLiteral("Marketing warehouse");
    if (facilityType == QLatin1String("wet_mill"))
        return QStringLiteral("Wet mill");
    if (facilityType == QLatin1String("dry_mill"))
        return QStringLiteral("Dry mill");
    // The fallback for every other type, an empty one included.
    return QStringLiteral("Collection hub");
}

QString ActiveFacilityPicker::roleLabel(const QString &role)
{
    // A role comes as the backend writes it; only a stored key ("facility_manager") is
    // turned into words, since nobody should read a key.
    static const QRegularExpression key(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
    // The pattern needs lowercase words or digits joined by underscores. "Facility Manager" fails
    // it, and so does a single word such as "owner"; both are returned unchanged.
    if (!key.match(role).hasMatch())
        return role;
    QStringList words = role.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // "facility_manager" splits into "facility" and "manager" and becomes "Facility Manager".
    // Index 0 is valid since empty parts were skipped.
    for (QString &word : words)
        word[0] = word.at(0).toUpper();
    return words.join(QLatin1Char(' '));
}

// For a dry mill with the roles "facility_manager" and "Owner" this gives "Dry mill · Facility
// Manager, Owner"; without roles, just "Dry mill".
QString ActiveFacilityPicker::entrySubtitle(const QVariantMap &row)
{
    QString line = typeLabel(text(row, "facility_type"));
    QStringList memberRoles;
    for (const QString &role : roles(row))
        memberRoles.append(roleLabel(role));
    if (!memberRoles.isEmpty())
        line += QStringLiteral(" · ") + memberRoles.join(QStringLiteral(", "));
    return line;
}

QString ActiveFacilityPicker::entryName(const QVariantMap &row)
{
    const QString name = text(row, "facility_name");
    // A name of spaces alone counts as missing; any other name is returned untrimmed.
    return name.trimmed().isEmpty() ? QStringLiteral("Facility") : name;
}

QCoro::Task<std::optional<QString>> showActiveFacilityPicker(QWidget *context, bool excludeMarketingWarehouses,
                                                             QList<QVariantMap> rows, QString title)
{
    // The context may be destroyed while the coroutine waits; the QPointer then turns null where a
    // raw pointer would dangle. Rows and title are taken by value, so they live in the coroutine's
    // frame across the wait.
    QPointer<QWidget> screen(context);
    const QList<QVariantMap> offered = ActiveFacilityPicker::offeredRows(rows, excludeMarketingWarehouses);
    if (offered.isEmpty()) {
        if (screen)
            AppSnackBar::showMessage(screen, QStringLiteral("No other facilities are available to switch to."));
        co_return std::nullopt;
    }
    if (!screen)
        co_return std::nullopt;

    // The choice reaches the mailbox queued, so the coroutine never resumes inside the
    // picker's own close or destruction.
    ChoiceMailbox mailbox;
    auto *picker = new ActiveFacilityPicker(offered, title, screen);
    // Connected before open, so no settling can be missed. The queued signal is delivered from the
    // event loop, when the co_await below is already listening.
    QObject::connect(picker, &ActiveFacilityPicker::choiceSettled, &mailbox, &ChoiceMailbox::arrived,
                     Qt::QueuedConnection);
    picker->open();

    const QString chosen = co_await qCoro(&mailbox, &ChoiceMailbox::arrived);
    // Checked again after the wait: a choice is of no use once the context is gone, and an empty
    // id is a dismissal.
    if (!screen || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

#include "active_facility_picker.moc"
