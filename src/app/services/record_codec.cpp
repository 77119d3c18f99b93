#include "services/record_codec.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QTimeZone>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

qint64 recordMicros(const QDateTime &dt)
{
    // Microseconds fill the slot's range at about +-292,000 years; a date beyond it (the
    // type reaches millions of years) is kept at the nearest end instead of wrapping round.
    // The smallest value is the "absent" marker, so a present date stops one above it.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min() + 1;
    const qint64 ms = dt.toMSecsSinceEpoch();
    if (ms > kMax / 1000)
        return kMax;
    if (ms < kMin / 1000)
        return kMin;
    return ms * 1000;
}

namespace {

constexpr qint64 kMinLong = std::numeric_limits<qint64>::min();
constexpr qsizetype kMaxU24 = 0xFFFFFF;

constexpr quint16 slotWidth(PropType t)
{
    switch (t) {
    case PropType::Bool: return 1;
    case PropType::Long:
    case PropType::Double:
    case PropType::DateTime: return 8;
    default: return 3;
    }
}

template <size_t N>
constexpr std::array<quint16, N + 1> offsetsOf(const PropDef (&props)[N])
{
    std::array<quint16, N + 1> out{};
    quint16 at = 2;
    for (size_t i = 0; i < N; ++i) {
        out[i] = at;
        at = quint16(at + slotWidth(props[i].type));
    }
    out[N] = at;
    return out;
}

using T = PropType;

// ---- layouts (property order = code-unit order of the names) ----
extern const RecordLayout kInputCreditLog;
extern const RecordLayout kMapPoint;

constexpr PropDef kInputCreditLogProps[] = {
    {"cost", T::Double, true, nullptr}, {"date", T::String, true, nullptr}, {"item", T::String, true, nullptr}};
constexpr auto kInputCreditLogOffsets = offsetsOf(kInputCreditLogProps);
const RecordLayout kInputCreditLog{"InputCreditLog", -8137819147503803392LL, kInputCreditLogProps, 3,
                                   kInputCreditLogOffsets.data()};

constexpr PropDef kMapPointProps[] = {{"latitude", T::Double, true, nullptr}, {"longitude", T::Double, true, nullptr}};
constexpr auto kMapPointOffsets = offsetsOf(kMapPointProps);
const RecordLayout kMapPoint{"MapPoint", 66913760358142072LL, kMapPointProps, 2, kMapPointOffsets.data()};

const PropDef kFarmerProfileProps[] = {
    {"assignedRoles", T::StringList, false, nullptr}, {"coopMemberNo", T::String, false, nullptr},
    {"coopName", T::String, false, nullptr}, {"county", T::String, false, nullptr},
    {"deedDocumentPath", T::String, false, nullptr}, {"dob", T::String, false, nullptr},
    {"failedPinAttempts", T::Long, false, nullptr}, {"fullName", T::String, false, nullptr},
    {"gender", T::String, false, nullptr}, {"idDocumentPath", T::String, false, nullptr},
    {"idType", T::String, false, nullptr}, {"inputCreditLogs", T::ObjectList, false, &kInputCreditLog},
    {"isBiometricEnabled", T::Bool, false, nullptr}, {"isDeforestationFree", T::Bool, false, nullptr},
    {"isLegalityCompliant", T::Bool, false, nullptr}, {"kycOrganizationId", T::String, false, nullptr},
    {"kycPrimaryFacilityId", T::String, false, nullptr}, {"kycStatus", T::String, false, nullptr},
    {"lockedUntil", T::DateTime, true, nullptr}, {"nationalId", T::String, false, nullptr},
    {"outstandingInputCredit", T::Double, false, nullptr}, {"phoneNumber", T::String, false, nullptr},
    {"pin", T::String, false, nullptr}, {"pinHash", T::String, false, nullptr},
    {"primaryCommodity", T::String, false, nullptr}, {"role", T::String, false, nullptr},
    {"salt", T::String, false, nullptr}, {"soilType", T::String, false, nullptr},
    {"waterQuality", T::String, false, nullptr}, {"waterSource", T::String, false, nullptr}};
const auto kFarmerProfileOffsets = offsetsOf(kFarmerProfileProps);
const RecordLayout kFarmerProfile{"FarmerProfile", 511265654542638464LL, kFarmerProfileProps, 30,
                                  kFarmerProfileOffsets.data()};

const PropDef kPlotProps[] = {
    {"area", T::Double, false, nullptr}, {"boundaryPoints", T::ObjectList, false, &kMapPoint},
    {"name", T::String, false, nullptr}, {"plotId", T::String, false, nullptr},
    {"rejectionReason", T::String, true, nullptr}, {"submittedAt", T::DateTime, true, nullptr},
    {"tenureType", T::String, false, nullptr}, {"userPhone", T::String, false, nullptr},
    {"verificationStatus", T::String, true, nullptr}, {"verifiedAt", T::DateTime, true, nullptr}};
const auto kPlotOffsets = offsetsOf(kPlotProps);
const RecordLayout kPlot{"Plot", -6891091333884084224LL, kPlotProps, 10, kPlotOffsets.data()};

const PropDef kHarvestBatchProps[] = {
    {"bagStandardWeightKg", T::Double, true, nullptr}, {"bagTypeId", T::String, true, nullptr},
    {"bagTypeName", T::String, true, nullptr}, {"bags", T::Long, false, nullptr},
    {"batchId", T::String, false, nullptr}, {"commodity", T::String, false, nullptr},
    {"declaredMoisturePercent", T::Double, true, nullptr}, {"deductions", T::Double, false, nullptr},
    {"fullBagCount", T::Long, true, nullptr}, {"grade", T::String, false, nullptr},
    {"grossEarnings", T::Double, false, nullptr}, {"isSealed", T::Bool, false, nullptr},
    {"marketPrice", T::Double, false, nullptr}, {"moisture", T::Double, false, nullptr},
    {"netPayment", T::Double, false, nullptr}, {"partialBagWeightKg", T::Double, true, nullptr},
    {"plotName", T::String, false, nullptr}, {"productForm", T::String, true, nullptr},
    {"qrCodeData", T::String, false, nullptr}, {"timestamp", T::DateTime, false, nullptr},
    {"userPhone", T::String, false, nullptr}, {"variety", T::String, false, nullptr},
    {"warehouseLocation", T::String, false, nullptr}, {"weight", T::Double, false, nullptr}};
const auto kHarvestBatchOffsets = offsetsOf(kHarvestBatchProps);
const RecordLayout kHarvestBatch{"HarvestBatch", -5228902470588235776LL, kHarvestBatchProps, 24,
                                 kHarvestBatchOffsets.data()};

const PropDef kActivityItemProps[] = {
    {"activityId", T::String, false, nullptr}, {"complianceDetails", T::StringList, true, nullptr},
    {"description", T::String, false, nullptr}, {"details", T::String, false, nullptr},
    {"isEuCompliant", T::Bool, true, nullptr}, {"isSynced", T::Bool, false, nullptr},
    {"photoPath", T::String, true, nullptr}, {"timestamp", T::DateTime, false, nullptr},
    {"type", T::String, false, nullptr}, {"userPhone", T::String, false, nullptr}};
const auto kActivityItemOffsets = offsetsOf(kActivityItemProps);
const RecordLayout kActivityItem{"ActivityItem", -8642257364042808320LL, kActivityItemProps, 10,
                                 kActivityItemOffsets.data()};

const PropDef kSyncLogProps[] = {{"message", T::String, false, nullptr},
                                 {"timestamp", T::DateTime, false, nullptr},
                                 {"userPhone", T::String, false, nullptr}};
const auto kSyncLogOffsets = offsetsOf(kSyncLogProps);
const RecordLayout kSyncLog{"SyncLog", 7389629408375913472LL, kSyncLogProps, 3, kSyncLogOffsets.data()};

const PropDef kOutboxEventProps[] = {
    {"action", T::String, false, nullptr},   {"attempts", T::Long, false, nullptr},
    {"recordId", T::String, false, nullptr}, {"serializedData", T::String, false, nullptr},
    {"tableName", T::String, false, nullptr}, {"timestamp", T::DateTime, false, nullptr},
    {"userPhone", T::String, false, nullptr}};
const auto kOutboxEventOffsets = offsetsOf(kOutboxEventProps);
const RecordLayout kOutboxEvent{"OutboxEvent", 5601962771822237696LL, kOutboxEventProps, 7,
                                kOutboxEventOffsets.data()};

const PropDef kAgrovetStoreProps[] = {
    {"categoriesSupported", T::StringList, false, nullptr}, {"distanceKm", T::Double, false, nullptr},
    {"isVerified", T::Bool, false, nullptr}, {"location", T::String, false, nullptr},
    {"name", T::String, false, nullptr}, {"operatingHours", T::String, false, nullptr},
    {"phone", T::String, false, nullptr}, {"rating", T::Double, false, nullptr},
    {"storeId", T::String, false, nullptr}};
const auto kAgrovetStoreOffsets = offsetsOf(kAgrovetStoreProps);
const RecordLayout kAgrovetStore{"AgrovetStore", 814053517965195136LL, kAgrovetStoreProps, 9,
                                 kAgrovetStoreOffsets.data()};

const PropDef kAgrovetProductProps[] = {
    {"agrovetStoreId", T::String, false, nullptr}, {"category", T::String, false, nullptr},
    {"cost", T::Double, false, nullptr}, {"description", T::String, false, nullptr},
    {"imagePath", T::String, false, nullptr}, {"isActive", T::Bool, false, nullptr},
    {"name", T::String, false, nullptr}, {"productId", T::String, false, nullptr},
    {"reorderLevel", T::Long, false, nullptr}, {"stockQuantity", T::Long, false, nullptr},
    {"unit", T::String, false, nullptr}, {"vendor", T::String, false, nullptr}};
const auto kAgrovetProductOffsets = offsetsOf(kAgrovetProductProps);
const RecordLayout kAgrovetProduct{"AgrovetProduct", -7571804218224942080LL, kAgrovetProductProps, 12,
                                   kAgrovetProductOffsets.data()};

const PropDef kAgrovetOperatorProps[] = {{"isOwner", T::Bool, false, nullptr},
                                         {"operatorPhone", T::String, false, nullptr},
                                         {"storeId", T::String, false, nullptr}};
const auto kAgrovetOperatorOffsets = offsetsOf(kAgrovetOperatorProps);
const RecordLayout kAgrovetOperator{"AgrovetOperator", 3244491142608466432LL, kAgrovetOperatorProps, 3,
                                    kAgrovetOperatorOffsets.data()};

const PropDef kAgrovetCreditRequestProps[] = {
    {"approvalStatus", T::String, false, nullptr}, {"approvedAt", T::DateTime, true, nullptr},
    {"approvedBy", T::String, true, nullptr},      {"expiresAt", T::DateTime, false, nullptr},
    {"farmerName", T::String, false, nullptr},     {"farmerPhone", T::String, false, nullptr},
    {"issuedAt", T::DateTime, false, nullptr},     {"itemsJson", T::String, false, nullptr},
    {"notes", T::String, true, nullptr},           {"rejectionReason", T::String, true, nullptr},
    {"requestId", T::String, false, nullptr},      {"storeId", T::String, false, nullptr},
    {"totalAmount", T::Double, false, nullptr}};
const auto kAgrovetCreditRequestOffsets = offsetsOf(kAgrovetCreditRequestProps);
const RecordLayout kAgrovetCreditRequest{"AgrovetCreditRequest", 6701536970344881152LL, kAgrovetCreditRequestProps,
                                         13, kAgrovetCreditRequestOffsets.data()};

const PropDef kAgrovetRepaymentProps[] = {
    {"amountPaid", T::Double, false, nullptr},    {"farmerPhone", T::String, false, nullptr},
    {"financingId", T::String, false, nullptr},   {"paymentMethod", T::String, false, nullptr},
    {"recordedBy", T::String, true, nullptr},     {"repaidAt", T::DateTime, false, nullptr},
    {"repaymentId", T::String, false, nullptr},   {"transactionRef", T::String, true, nullptr}};
const auto kAgrovetRepaymentOffsets = offsetsOf(kAgrovetRepaymentProps);
const RecordLayout kAgrovetRepayment{"AgrovetRepayment", -2513270169056462336LL, kAgrovetRepaymentProps, 8,
                                     kAgrovetRepaymentOffsets.data()};

// ---- writing ----

void putU24(char *p, qsizetype v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
}

void putI64(char *p, qint64 v)
{
    const quint64 u = quint64(v);
    for (int i = 0; i < 8; ++i)
        p[i] = char((u >> (8 * i)) & 0xFF);
}

qint64 toMicros(const QDateTime &dt)
{
    return recordMicros(dt);
}

qsizetype est(const QString &s) { return 3 * s.size() + 3; }
qsizetype est(const std::optional<QString> &s) { return s ? est(*s) : 0; }
qsizetype est(const Required<QString> &s) { return est(s.value()); }
qsizetype est(const QStringList &l)
{
    qsizetype n = 3 + 3 * l.size();
    for (const QString &s : l)
        n += 3 * s.size();
    return n;
}
qsizetype est(const std::optional<QStringList> &l) { return l ? est(*l) : 0; }

qsizetype estimateEmbedded(const MapPoint &) { return kMapPoint.staticSize(); }
qsizetype estimateEmbedded(const InputCreditLog &e) { return kInputCreditLog.staticSize() + est(e.date) + est(e.item); }

template <typename E>
qsizetype est(const QList<E> &l)
{
    qsizetype n = 3;
    for (const E &e : l)
        n += 3 + estimateEmbedded(e);
    return n;
}

class Writer
{
public:
    Writer(const RecordLayout &layout, char *base, qsizetype capacity)
        : m_layout(layout), m_base(base), m_capacity(capacity), m_end(layout.staticSize())
    {
        ensure(0, m_end);
        std::memset(m_base, 0, size_t(m_end));
        m_base[0] = char(m_end & 0xFF);
        m_base[1] = char((m_end >> 8) & 0xFF);
    }

    qsizetype used() const { return m_end; }

    void boolean(int p, std::optional<bool> v) { m_base[slot(p)] = char(v ? (*v ? 2 : 1) : 0); }
    void i64(int p, qint64 v) { putI64(m_base + slot(p), v); }
    void f64(int p, double v)
    {
        qint64 bits;
        std::memcpy(&bits, &v, 8);
        putI64(m_base + slot(p), bits);
    }
    void dateTime(int p, const std::optional<QDateTime> &v) { i64(p, v ? toMicros(*v) : kMinLong); }
    void string(int p, const std::optional<QString> &v)
    {
        if (!v) {
            putU24(m_base + slot(p), 0);
            return;
        }
        const QByteArray utf8 = v->toUtf8();
        if (utf8.size() > kMaxU24)
            throw std::length_error("String property longer than 16777215 bytes of UTF-8");
        beginEntry(p, 3 + utf8.size());
        putU24(m_base + m_end, utf8.size());
        std::memcpy(m_base + m_end + 3, utf8.constData(), size_t(utf8.size()));
        m_end += 3 + utf8.size();
    }
    void string(int p, const QString &v) { string(p, std::optional<QString>(v)); }
    void stringList(int p, const std::optional<QStringList> &v)
    {
        if (!v) {
            putU24(m_base + slot(p), 0);
            return;
        }
        const qsizetype n = v->size();
        beginEntry(p, 3 + 3 * n);
        putU24(m_base + m_end, n);
        qsizetype table = m_end + 3;
        m_end = table + 3 * n;
        for (const QString &s : *v) {
            const QByteArray utf8 = s.toUtf8();
            if (utf8.size() >= kMaxU24)
                throw std::length_error("List element longer than 16777214 bytes of UTF-8");
            ensure(m_end, utf8.size());
            std::memcpy(m_base + m_end, utf8.constData(), size_t(utf8.size()));
            m_end += utf8.size();
            putU24(m_base + table, utf8.size() + 1);
            table += 3;
        }
    }
    template <typename E, typename Fn>
    void objectList(int p, const QList<E> &list, const RecordLayout &element, Fn writeElement)
    {
        beginEntry(p, 3);
        putU24(m_base + m_end, list.size());
        m_end += 3;
        for (const E &e : list) {
            ensure(m_end, 3);
            const qsizetype lengthAt = m_end;
            Writer sub(element, m_base + m_end + 3, m_capacity - m_end - 3);
            writeElement(sub, e);
            putU24(m_base + lengthAt, sub.used());
            m_end += 3 + sub.used();
        }
    }

private:
    qsizetype slot(int p) const { return m_layout.offsets[p]; }
    void ensure(qsizetype at, qsizetype n) const
    {
        if (at + n > m_capacity)
            throw std::logic_error("Record size estimate exceeded");
    }
    void beginEntry(int p, qsizetype n)
    {
        if (m_end > kMaxU24)
            throw std::length_error("Record entry beyond the 16 MiB offset limit");
        ensure(m_end, n);
        putU24(m_base + slot(p), m_end);
    }

    const RecordLayout &m_layout;
    char *m_base;
    qsizetype m_capacity;
    qsizetype m_end;
};

template <typename R, typename Fn>
QByteArray encodeWith(const RecordLayout &layout, qsizetype estimate, Fn body)
{
    QByteArray buffer(estimate, Qt::Uninitialized);
    Writer w(layout, buffer.data(), buffer.size());
    body(w);
    buffer.truncate(w.used());
    return buffer;
}

template <typename V>
const V &req(const Required<V> &field, const char *record, const char *name)
{
    if (!field.isSet())
        throw UninitializedFieldError(std::string("Property \"") + name + "\" of " + record + " was never set");
    return field.value();
}

void writeMapPoint(Writer &w, const MapPoint &p)
{
    w.f64(0, p.latitude.value_or(std::nan("")));
    w.f64(1, p.longitude.value_or(std::nan("")));
}

void writeInputCreditLog(Writer &w, const InputCreditLog &e)
{
    w.f64(0, e.cost.value_or(std::nan("")));
    w.string(1, e.date);
    w.string(2, e.item);
}

// ---- reading ----

[[noreturn]] void truncated(const char *record, qsizetype at, qsizetype need, qsizetype size)
{
    throw RecordFormatError(QStringLiteral("Truncated %1 record: %2 bytes needed at offset %3, the record has %4")
                                .arg(QLatin1String(record))
                                .arg(need)
                                .arg(at)
                                .arg(size)
                                .toStdString());
}

QString decodeUtf8(const char *data, qsizetype n, const char *record)
{
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (uchar(data[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(data, n);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(QByteArrayView(data, n));
    if (decoder.hasError())
        throw RecordFormatError(std::string("Invalid UTF-8 in a string of a ") + record + " record");
    return out;
}

class Reader
{
public:
    Reader(const RecordLayout &layout, QByteArrayView bytes) : m_layout(layout), m_data(bytes.data()), m_size(bytes.size())
    {
        if (m_size < 2)
            truncated(layout.name, 0, 2, m_size);
        m_static = qsizetype(uchar(m_data[0])) | (qsizetype(uchar(m_data[1])) << 8);
        if (m_static < 2 || m_static > m_size)
            truncated(layout.name, 0, m_static, m_size);
    }

    bool has(int p) const
    {
        const qsizetype at = m_layout.offsets[p];
        return at + slotWidth(m_layout.props[p].type) <= m_static;
    }

    // 0 absent/missing, 1 false, 2 true, anything else as stored
    int boolRaw(int p) const { return has(p) ? uchar(m_data[m_layout.offsets[p]]) : 0; }
    bool boolean(int p) const { return boolRaw(p) == 2; }
    std::optional<bool> optBoolean(int p) const
    {
        const int v = boolRaw(p);
        if (v == 1)
            return false;
        if (v == 2)
            return true;
        return std::nullopt;
    }
    qint64 i64(int p) const
    {
        if (!has(p))
            return kMinLong;
        return readI64(m_layout.offsets[p]);
    }
    std::optional<qint64> optI64(int p) const
    {
        const qint64 v = i64(p);
        return v == kMinLong ? std::nullopt : std::optional<qint64>(v);
    }
    double f64(int p) const
    {
        if (!has(p))
            return std::nan("");
        const qint64 bits = readI64(m_layout.offsets[p]);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    std::optional<double> optF64(int p) const
    {
        const double v = f64(p);
        return std::isnan(v) ? std::nullopt : std::optional<double>(v);
    }
    std::optional<QDateTime> optDateTime(int p) const
    {
        const qint64 v = i64(p);
        if (v == kMinLong)
            return std::nullopt;
        // floor division keeps instants before the epoch exact
        qint64 ms = v / 1000;
        if (v % 1000 < 0)
            --ms;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    }
    QDateTime dateTime(int p) const
    {
        return optDateTime(p).value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime));
    }
    std::optional<QString> optString(int p) const
    {
        const qsizetype at = entryAt(p);
        if (at == 0)
            return std::nullopt;
        need(at, 3);
        const qsizetype n = readU24(at);
        need(at + 3, n);
        return decodeUtf8(m_data + at + 3, n, m_layout.name);
    }
    QString string(int p) const { return optString(p).value_or(QString()); }
    std::optional<QStringList> optStringList(int p) const
    {
        const qsizetype at = entryAt(p);
        if (at == 0)
            return std::nullopt;
        need(at, 3);
        const qsizetype n = readU24(at);
        need(at + 3, 3 * n);
        QStringList out;
        out.reserve(n);
        qsizetype data = at + 3 + 3 * n;
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype len = readU24(at + 3 + 3 * i);
            if (len == 0) {
                out.append(QString());
                continue;
            }
            need(data, len - 1);
            out.append(decodeUtf8(m_data + data, len - 1, m_layout.name));
            data += len - 1;
        }
        return out;
    }
    QStringList stringList(int p) const { return optStringList(p).value_or(QStringList()); }
    template <typename E, typename Fn>
    QList<E> objectList(int p, const RecordLayout &element, Fn readElement) const
    {
        QList<E> out;
        const qsizetype at = entryAt(p);
        if (at == 0)
            return out;
        need(at, 3);
        const qsizetype n = readU24(at);
        need(at + 3, 3 * n); // every element takes at least its length entry
        qsizetype pos = at + 3;
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            need(pos, 3);
            const qsizetype len = readU24(pos);
            pos += 3;
            if (len == 0) {
                out.append(E{});
                continue;
            }
            need(pos, len);
            Reader sub(element, QByteArrayView(m_data + pos, len));
            out.append(readElement(sub));
            pos += len;
        }
        return out;
    }

    const RecordLayout &layout() const { return m_layout; }

    // The checks the readers above make for every property, without building a value:
    // a record that passes reads without a RecordFormatError.
    void checkAll() const
    {
        for (int p = 0; p < m_layout.count; ++p) {
            switch (m_layout.props[p].type) {
            case PropType::Bool:
            case PropType::Long:
            case PropType::Double:
            case PropType::DateTime:
                break; // a slot inside the static part always reads
            case PropType::String: {
                const qsizetype at = entryAt(p);
                if (at == 0)
                    break;
                need(at, 3);
                const qsizetype n = readU24(at);
                need(at + 3, n);
                checkUtf8(m_data + at + 3, n);
                break;
            }
            case PropType::StringList: {
                const qsizetype at = entryAt(p);
                if (at == 0)
                    break;
                need(at, 3);
                const qsizetype n = readU24(at);
                need(at + 3, 3 * n);
                qsizetype data = at + 3 + 3 * n;
                for (qsizetype i = 0; i < n; ++i) {
                    const qsizetype len = readU24(at + 3 + 3 * i);
                    if (len == 0)
                        continue;
                    need(data, len - 1);
                    checkUtf8(m_data + data, len - 1);
                    data += len - 1;
                }
                break;
            }
            case PropType::ObjectList: {
                const qsizetype at = entryAt(p);
                if (at == 0)
                    break;
                need(at, 3);
                const qsizetype n = readU24(at);
                need(at + 3, 3 * n);
                qsizetype pos = at + 3;
                for (qsizetype i = 0; i < n; ++i) {
                    need(pos, 3);
                    const qsizetype len = readU24(pos);
                    pos += 3;
                    if (len == 0)
                        continue;
                    need(pos, len);
                    Reader(*m_layout.props[p].embedded, QByteArrayView(m_data + pos, len)).checkAll();
                    pos += len;
                }
                break;
            }
            }
        }
    }

private:
    void checkUtf8(const char *data, qsizetype n) const
    {
        for (qsizetype i = 0; i < n; ++i) {
            if (uchar(data[i]) >= 0x80) {
                (void)decodeUtf8(data, n, m_layout.name); // the reader's own verdict
                return;
            }
        }
    }
    qsizetype entryAt(int p) const { return has(p) ? readU24(m_layout.offsets[p]) : 0; }
    void need(qsizetype at, qsizetype n) const
    {
        if (at < 0 || n < 0 || at + n > m_size)
            truncated(m_layout.name, at, n, m_size);
    }
    qsizetype readU24(qsizetype at) const
    {
        need(at, 3);
        return qsizetype(uchar(m_data[at])) | (qsizetype(uchar(m_data[at + 1])) << 8) |
               (qsizetype(uchar(m_data[at + 2])) << 16);
    }
    qint64 readI64(qsizetype at) const
    {
        quint64 u = 0;
        for (int i = 0; i < 8; ++i)
            u |= quint64(uchar(m_data[at + i])) << (8 * i);
        return qint64(u);
    }

    const RecordLayout &m_layout;
    const char *m_data;
    qsizetype m_size;
    qsizetype m_static = 0;
};

MapPoint readMapPoint(const Reader &r)
{
    return MapPoint{r.optF64(0), r.optF64(1)};
}

InputCreditLog readInputCreditLog(const Reader &r)
{
    return InputCreditLog{r.optF64(0), r.optString(1), r.optString(2)};
}

QVariant toVariant(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

QVariant readGeneric(const Reader &r, int p);

QVariantMap readGenericRecord(const Reader &r)
{
    QVariantMap out;
    for (int p = 0; p < r.layout().count; ++p)
        out.insert(QString::fromLatin1(r.layout().props[p].name), readGeneric(r, p));
    return out;
}

QVariant readGeneric(const Reader &r, int p)
{
    const PropDef &def = r.layout().props[p];
    switch (def.type) {
    case PropType::Bool: {
        if (!def.mayBeAbsent)
            return r.boolean(p);
        const auto v = r.optBoolean(p);
        return v ? QVariant(*v) : QVariant();
    }
    case PropType::Long: {
        if (!def.mayBeAbsent)
            return QVariant::fromValue(r.i64(p));
        const auto v = r.optI64(p);
        return v ? QVariant::fromValue(*v) : QVariant();
    }
    case PropType::Double: {
        if (!def.mayBeAbsent)
            return r.f64(p);
        const auto v = r.optF64(p);
        return v ? QVariant(*v) : QVariant();
    }
    case PropType::DateTime: {
        if (!def.mayBeAbsent)
            return r.dateTime(p);
        const auto v = r.optDateTime(p);
        return v ? QVariant(*v) : QVariant();
    }
    case PropType::String:
        return def.mayBeAbsent ? toVariant(r.optString(p)) : QVariant(r.string(p));
    case PropType::StringList: {
        if (!def.mayBeAbsent)
            return r.stringList(p);
        const auto v = r.optStringList(p);
        return v ? QVariant(*v) : QVariant();
    }
    case PropType::ObjectList: {
        const QList<QVariantMap> maps = r.objectList<QVariantMap>(
            p, *def.embedded, [](const Reader &sub) { return readGenericRecord(sub); });
        QVariantList out;
        for (const QVariantMap &m : maps)
            out.append(m);
        return out;
    }
    }
    return {};
}

} // namespace

// ---- layouts ----
namespace RecordLayouts {
const RecordLayout &farmerProfile() { return kFarmerProfile; }
const RecordLayout &inputCreditLog() { return kInputCreditLog; }
const RecordLayout &plot() { return kPlot; }
const RecordLayout &mapPoint() { return kMapPoint; }
const RecordLayout &harvestBatch() { return kHarvestBatch; }
const RecordLayout &activityItem() { return kActivityItem; }
const RecordLayout &syncLog() { return kSyncLog; }
const RecordLayout &outboxEvent() { return kOutboxEvent; }
const RecordLayout &agrovetStore() { return kAgrovetStore; }
const RecordLayout &agrovetProduct() { return kAgrovetProduct; }
const RecordLayout &agrovetOperator() { return kAgrovetOperator; }
const RecordLayout &agrovetCreditRequest() { return kAgrovetCreditRequest; }
const RecordLayout &agrovetRepayment() { return kAgrovetRepayment; }
} // namespace RecordLayouts

void checkRecordBytes(const RecordLayout &layout, QByteArrayView bytes)
{
    Reader(layout, bytes).checkAll();
}

template <> const RecordLayout &layoutOf<FarmerProfile>() { return kFarmerProfile; }
template <> const RecordLayout &layoutOf<Plot>() { return kPlot; }
template <> const RecordLayout &layoutOf<HarvestBatch>() { return kHarvestBatch; }
template <> const RecordLayout &layoutOf<ActivityItem>() { return kActivityItem; }
template <> const RecordLayout &layoutOf<SyncLog>() { return kSyncLog; }
template <> const RecordLayout &layoutOf<OutboxEvent>() { return kOutboxEvent; }
template <> const RecordLayout &layoutOf<AgrovetStore>() { return kAgrovetStore; }
template <> const RecordLayout &layoutOf<AgrovetProduct>() { return kAgrovetProduct; }
template <> const RecordLayout &layoutOf<AgrovetOperator>() { return kAgrovetOperator; }
template <> const RecordLayout &layoutOf<AgrovetCreditRequest>() { return kAgrovetCreditRequest; }
template <> const RecordLayout &layoutOf<AgrovetRepayment>() { return kAgrovetRepayment; }

QVariant deserializeRecordProperty(const RecordLayout &layout, QByteArrayView bytes, int propertyId)
{
    if (propertyId < 0 || propertyId >= layout.count)
        throw RecordFormatError("Unknown property with id " + std::to_string(propertyId));
    Reader r(layout, bytes);
    return readGeneric(r, propertyId);
}

// ---- FarmerProfile ----
qsizetype estimateRecordSize(const FarmerProfile &r)
{
    return kFarmerProfile.staticSize() + est(r.assignedRoles) + est(r.coopMemberNo) + est(r.coopName) + est(r.county) +
           est(r.deedDocumentPath) + est(r.dob) + est(r.fullName) + est(r.gender) + est(r.idDocumentPath) +
           est(r.idType) + est(r.inputCreditLogs) + est(r.kycOrganizationId) + est(r.kycPrimaryFacilityId) +
           est(r.kycStatus) + est(r.nationalId) + est(r.phoneNumber) + est(r.pin) + est(r.pinHash) +
           est(r.primaryCommodity) + est(r.role) + est(r.salt) + est(r.soilType) + est(r.waterQuality) +
           est(r.waterSource);
}

QByteArray encodeRecord(const FarmerProfile &r)
{
    const char *n = "FarmerProfile";
    return encodeWith<FarmerProfile>(kFarmerProfile, estimateRecordSize(r), [&](Writer &w) {
        w.stringList(0, r.assignedRoles);
        w.string(1, req(r.coopMemberNo, n, "coopMemberNo"));
        w.string(2, req(r.coopName, n, "coopName"));
        w.string(3, req(r.county, n, "county"));
        w.string(4, req(r.deedDocumentPath, n, "deedDocumentPath"));
        w.string(5, req(r.dob, n, "dob"));
        w.i64(6, r.failedPinAttempts);
        w.string(7, req(r.fullName, n, "fullName"));
        w.string(8, req(r.gender, n, "gender"));
        w.string(9, req(r.idDocumentPath, n, "idDocumentPath"));
        w.string(10, req(r.idType, n, "idType"));
        w.objectList(11, r.inputCreditLogs, kInputCreditLog, writeInputCreditLog);
        w.boolean(12, r.isBiometricEnabled);
        w.boolean(13, req(r.isDeforestationFree, n, "isDeforestationFree"));
        w.boolean(14, req(r.isLegalityCompliant, n, "isLegalityCompliant"));
        w.string(15, req(r.kycOrganizationId, n, "kycOrganizationId"));
        w.string(16, req(r.kycPrimaryFacilityId, n, "kycPrimaryFacilityId"));
        w.string(17, req(r.kycStatus, n, "kycStatus"));
        w.dateTime(18, r.lockedUntil);
        w.string(19, req(r.nationalId, n, "nationalId"));
        w.f64(20, req(r.outstandingInputCredit, n, "outstandingInputCredit"));
        w.string(21, req(r.phoneNumber, n, "phoneNumber"));
        w.string(22, req(r.pin, n, "pin"));
        w.string(23, r.pinHash);
        w.string(24, req(r.primaryCommodity, n, "primaryCommodity"));
        w.string(25, r.role);
        w.string(26, r.salt);
        w.string(27, req(r.soilType, n, "soilType"));
        w.string(28, req(r.waterQuality, n, "waterQuality"));
        w.string(29, req(r.waterSource, n, "waterSource"));
    });
}

void decodeRecord(QByteArrayView bytes, FarmerProfile &o)
{
    Reader r(kFarmerProfile, bytes);
    o.assignedRoles = r.stringList(0);
    o.coopMemberNo = r.string(1);
    o.coopName = r.string(2);
    o.county = r.string(3);
    o.deedDocumentPath = r.string(4);
    o.dob = r.string(5);
    o.failedPinAttempts = r.i64(6);
    o.fullName = r.string(7);
    o.gender = r.string(8);
    o.idDocumentPath = r.string(9);
    o.idType = r.string(10);
    o.inputCreditLogs = r.objectList<InputCreditLog>(11, kInputCreditLog, readInputCreditLog);
    o.isBiometricEnabled = r.boolean(12);
    o.isDeforestationFree = r.boolean(13);
    o.isLegalityCompliant = r.boolean(14);
    o.kycOrganizationId = r.string(15);
    o.kycPrimaryFacilityId = r.string(16);
    o.kycStatus = r.string(17);
    o.lockedUntil = r.optDateTime(18);
    o.nationalId = r.string(19);
    o.outstandingInputCredit = r.f64(20);
    o.phoneNumber = r.string(21);
    o.pin = r.string(22);
    o.pinHash = r.string(23);
    o.primaryCommodity = r.string(24);
    o.role = r.string(25);
    o.salt = r.string(26);
    o.soilType = r.string(27);
    o.waterQuality = r.string(28);
    o.waterSource = r.string(29);
}

// ---- Plot ----
qsizetype estimateRecordSize(const Plot &r)
{
    return kPlot.staticSize() + est(r.boundaryPoints) + est(r.name) + est(r.plotId) + est(r.rejectionReason) +
           est(r.tenureType) + est(r.userPhone) + est(r.verificationStatus);
}

QByteArray encodeRecord(const Plot &r)
{
    const char *n = "Plot";
    return encodeWith<Plot>(kPlot, estimateRecordSize(r), [&](Writer &w) {
        w.f64(0, req(r.area, n, "area"));
        w.objectList(1, r.boundaryPoints, kMapPoint, writeMapPoint);
        w.string(2, req(r.name, n, "name"));
        w.string(3, req(r.plotId, n, "plotId"));
        w.string(4, r.rejectionReason);
        w.dateTime(5, r.submittedAt);
        w.string(6, req(r.tenureType, n, "tenureType"));
        w.string(7, r.userPhone);
        w.string(8, r.verificationStatus);
        w.dateTime(9, r.verifiedAt);
    });
}

void decodeRecord(QByteArrayView bytes, Plot &o)
{
    Reader r(kPlot, bytes);
    o.area = r.f64(0);
    o.boundaryPoints = r.objectList<MapPoint>(1, kMapPoint, readMapPoint);
    o.name = r.string(2);
    o.plotId = r.string(3);
    o.rejectionReason = r.optString(4);
    o.submittedAt = r.optDateTime(5);
    o.tenureType = r.string(6);
    o.userPhone = r.string(7);
    o.verificationStatus = r.optString(8);
    o.verifiedAt = r.optDateTime(9);
}

// ---- HarvestBatch ----
qsizetype estimateRecordSize(const HarvestBatch &r)
{
    return kHarvestBatch.staticSize() + est(r.bagTypeId) + est(r.bagTypeName) + est(r.batchId) + est(r.commodity) +
           est(r.grade) + est(r.plotName) + est(r.productForm) + est(r.qrCodeData) + est(r.userPhone) +
           est(r.variety) + est(r.warehouseLocation);
}

namespace {
double optDouble(const std::optional<double> &v) { return v.value_or(std::nan("")); }
qint64 optLong(const std::optional<qint64> &v) { return v.value_or(kMinLong); }
} // namespace

QByteArray encodeRecord(const HarvestBatch &r)
{
    const char *n = "HarvestBatch";
    return encodeWith<HarvestBatch>(kHarvestBatch, estimateRecordSize(r), [&](Writer &w) {
        w.f64(0, optDouble(r.bagStandardWeightKg));
        w.string(1, r.bagTypeId);
        w.string(2, r.bagTypeName);
        w.i64(3, req(r.bags, n, "bags"));
        w.string(4, req(r.batchId, n, "batchId"));
        w.string(5, req(r.commodity, n, "commodity"));
        w.f64(6, optDouble(r.declaredMoisturePercent));
        w.f64(7, req(r.deductions, n, "deductions"));
        w.i64(8, optLong(r.fullBagCount));
        w.string(9, req(r.grade, n, "grade"));
        w.f64(10, req(r.grossEarnings, n, "grossEarnings"));
        w.boolean(11, req(r.isSealed, n, "isSealed"));
        w.f64(12, req(r.marketPrice, n, "marketPrice"));
        w.f64(13, req(r.moisture, n, "moisture"));
        w.f64(14, req(r.netPayment, n, "netPayment"));
        w.f64(15, optDouble(r.partialBagWeightKg));
        w.string(16, req(r.plotName, n, "plotName"));
        w.string(17, r.productForm);
        w.string(18, req(r.qrCodeData, n, "qrCodeData"));
        w.dateTime(19, req(r.timestamp, n, "timestamp"));
        w.string(20, r.userPhone);
        w.string(21, req(r.variety, n, "variety"));
        w.string(22, req(r.warehouseLocation, n, "warehouseLocation"));
        w.f64(23, req(r.weight, n, "weight"));
    });
}

void decodeRecord(QByteArrayView bytes, HarvestBatch &o)
{
    Reader r(kHarvestBatch, bytes);
    o.bagStandardWeightKg = r.optF64(0);
    o.bagTypeId = r.optString(1);
    o.bagTypeName = r.optString(2);
    o.bags = r.i64(3);
    o.batchId = r.string(4);
    o.commodity = r.string(5);
    o.declaredMoisturePercent = r.optF64(6);
    o.deductions = r.f64(7);
    o.fullBagCount = r.optI64(8);
    o.grade = r.string(9);
    o.grossEarnings = r.f64(10);
    o.isSealed = r.boolean(11);
    o.marketPrice = r.f64(12);
    o.moisture = r.f64(13);
    o.netPayment = r.f64(14);
    o.partialBagWeightKg = r.optF64(15);
    o.plotName = r.string(16);
    o.productForm = r.optString(17);
    o.qrCodeData = r.string(18);
    o.timestamp = r.dateTime(19);
    o.userPhone = r.string(20);
    o.variety = r.string(21);
    o.warehouseLocation = r.string(22);
    o.weight = r.f64(23);
}

// ---- ActivityItem ----
qsizetype estimateRecordSize(const ActivityItem &r)
{
    return kActivityItem.staticSize() + est(r.activityId) + est(r.complianceDetails) + est(r.description) +
           est(r.details) + est(r.photoPath) + est(r.type) + est(r.userPhone);
}

QByteArray encodeRecord(const ActivityItem &r)
{
    const char *n = "ActivityItem";
    return encodeWith<ActivityItem>(kActivityItem, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.activityId, n, "activityId"));
        w.stringList(1, r.complianceDetails);
        w.string(2, req(r.description, n, "description"));
        w.string(3, req(r.details, n, "details"));
        w.boolean(4, r.isEuCompliant);
        w.boolean(5, req(r.isSynced, n, "isSynced"));
        w.string(6, r.photoPath);
        w.dateTime(7, req(r.timestamp, n, "timestamp"));
        w.string(8, req(r.type, n, "type"));
        w.string(9, r.userPhone);
    });
}

void decodeRecord(QByteArrayView bytes, ActivityItem &o)
{
    Reader r(kActivityItem, bytes);
    o.activityId = r.string(0);
    o.complianceDetails = r.optStringList(1);
    o.description = r.string(2);
    o.details = r.string(3);
    o.isEuCompliant = r.optBoolean(4);
    o.isSynced = r.boolean(5);
    o.photoPath = r.optString(6);
    o.timestamp = r.dateTime(7);
    o.type = r.string(8);
    o.userPhone = r.string(9);
}

// ---- SyncLog ----
qsizetype estimateRecordSize(const SyncLog &r)
{
    return kSyncLog.staticSize() + est(r.message) + est(r.userPhone);
}

QByteArray encodeRecord(const SyncLog &r)
{
    const char *n = "SyncLog";
    return encodeWith<SyncLog>(kSyncLog, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.message, n, "message"));
        w.dateTime(1, req(r.timestamp, n, "timestamp"));
        w.string(2, r.userPhone);
    });
}

void decodeRecord(QByteArrayView bytes, SyncLog &o)
{
    Reader r(kSyncLog, bytes);
    o.message = r.string(0);
    o.timestamp = r.dateTime(1);
    o.userPhone = r.string(2);
}

// ---- OutboxEvent ----
qsizetype estimateRecordSize(const OutboxEvent &r)
{
    return kOutboxEvent.staticSize() + est(r.action) + est(r.recordId) + est(r.serializedData) + est(r.tableName) +
           est(r.userPhone);
}

QByteArray encodeRecord(const OutboxEvent &r)
{
    const char *n = "OutboxEvent";
    return encodeWith<OutboxEvent>(kOutboxEvent, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.action, n, "action"));
        w.i64(1, r.attempts);
        w.string(2, req(r.recordId, n, "recordId"));
        w.string(3, req(r.serializedData, n, "serializedData"));
        w.string(4, req(r.tableName, n, "tableName"));
        w.dateTime(5, req(r.timestamp, n, "timestamp"));
        w.string(6, r.userPhone);
    });
}

void decodeRecord(QByteArrayView bytes, OutboxEvent &o)
{
    Reader r(kOutboxEvent, bytes);
    o.action = r.string(0);
    o.attempts = r.i64(1);
    o.recordId = r.string(2);
    o.serializedData = r.string(3);
    o.tableName = r.string(4);
    o.timestamp = r.dateTime(5);
    o.userPhone = r.string(6);
}

// ---- AgrovetStore ----
qsizetype estimateRecordSize(const AgrovetStore &r)
{
    return kAgrovetStore.staticSize() + est(r.categoriesSupported) + est(r.location) + est(r.name) +
           est(r.operatingHours) + est(r.phone) + est(r.storeId);
}

QByteArray encodeRecord(const AgrovetStore &r)
{
    const char *n = "AgrovetStore";
    return encodeWith<AgrovetStore>(kAgrovetStore, estimateRecordSize(r), [&](Writer &w) {
        w.stringList(0, r.categoriesSupported);
        w.f64(1, r.distanceKm);
        w.boolean(2, r.isVerified);
        w.string(3, req(r.location, n, "location"));
        w.string(4, req(r.name, n, "name"));
        w.string(5, r.operatingHours);
        w.string(6, r.phone);
        w.f64(7, r.rating);
        w.string(8, req(r.storeId, n, "storeId"));
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetStore &o)
{
    Reader r(kAgrovetStore, bytes);
    o.categoriesSupported = r.stringList(0);
    o.distanceKm = r.f64(1);
    o.isVerified = r.boolean(2);
    o.location = r.string(3);
    o.name = r.string(4);
    o.operatingHours = r.string(5);
    o.phone = r.string(6);
    o.rating = r.f64(7);
    o.storeId = r.string(8);
}

// ---- AgrovetProduct ----
qsizetype estimateRecordSize(const AgrovetProduct &r)
{
    return kAgrovetProduct.staticSize() + est(r.agrovetStoreId) + est(r.category) + est(r.description) +
           est(r.imagePath) + est(r.name) + est(r.productId) + est(r.unit) + est(r.vendor);
}

QByteArray encodeRecord(const AgrovetProduct &r)
{
    const char *n = "AgrovetProduct";
    return encodeWith<AgrovetProduct>(kAgrovetProduct, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.agrovetStoreId, n, "agrovetStoreId"));
        w.string(1, req(r.category, n, "category"));
        w.f64(2, req(r.cost, n, "cost"));
        w.string(3, req(r.description, n, "description"));
        w.string(4, req(r.imagePath, n, "imagePath"));
        w.boolean(5, r.isActive);
        w.string(6, req(r.name, n, "name"));
        w.string(7, req(r.productId, n, "productId"));
        w.i64(8, r.reorderLevel);
        w.i64(9, r.stockQuantity);
        w.string(10, r.unit);
        w.string(11, req(r.vendor, n, "vendor"));
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetProduct &o)
{
    Reader r(kAgrovetProduct, bytes);
    o.agrovetStoreId = r.string(0);
    o.category = r.string(1);
    o.cost = r.f64(2);
    o.description = r.string(3);
    o.imagePath = r.string(4);
    o.isActive = r.boolean(5);
    o.name = r.string(6);
    o.productId = r.string(7);
    o.reorderLevel = r.i64(8);
    o.stockQuantity = r.i64(9);
    o.unit = r.string(10);
    o.vendor = r.string(11);
}

// ---- AgrovetOperator ----
qsizetype estimateRecordSize(const AgrovetOperator &r)
{
    return kAgrovetOperator.staticSize() + est(r.operatorPhone) + est(r.storeId);
}

QByteArray encodeRecord(const AgrovetOperator &r)
{
    const char *n = "AgrovetOperator";
    return encodeWith<AgrovetOperator>(kAgrovetOperator, estimateRecordSize(r), [&](Writer &w) {
        w.boolean(0, r.isOwner);
        w.string(1, req(r.operatorPhone, n, "operatorPhone"));
        w.string(2, req(r.storeId, n, "storeId"));
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetOperator &o)
{
    Reader r(kAgrovetOperator, bytes);
    o.isOwner = r.boolean(0);
    o.operatorPhone = r.string(1);
    o.storeId = r.string(2);
}

// ---- AgrovetCreditRequest ----
qsizetype estimateRecordSize(const AgrovetCreditRequest &r)
{
    return kAgrovetCreditRequest.staticSize() + est(r.approvalStatus) + est(r.approvedBy) + est(r.farmerName) +
           est(r.farmerPhone) + est(r.itemsJson) + est(r.notes) + est(r.rejectionReason) + est(r.requestId) +
           est(r.storeId);
}

QByteArray encodeRecord(const AgrovetCreditRequest &r)
{
    const char *n = "AgrovetCreditRequest";
    return encodeWith<AgrovetCreditRequest>(kAgrovetCreditRequest, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.approvalStatus, n, "approvalStatus"));
        w.dateTime(1, r.approvedAt);
        w.string(2, r.approvedBy);
        w.dateTime(3, req(r.expiresAt, n, "expiresAt"));
        w.string(4, req(r.farmerName, n, "farmerName"));
        w.string(5, req(r.farmerPhone, n, "farmerPhone"));
        w.dateTime(6, req(r.issuedAt, n, "issuedAt"));
        w.string(7, req(r.itemsJson, n, "itemsJson"));
        w.string(8, r.notes);
        w.string(9, r.rejectionReason);
        w.string(10, req(r.requestId, n, "requestId"));
        w.string(11, req(r.storeId, n, "storeId"));
        w.f64(12, req(r.totalAmount, n, "totalAmount"));
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetCreditRequest &o)
{
    Reader r(kAgrovetCreditRequest, bytes);
    o.approvalStatus = r.string(0);
    o.approvedAt = r.optDateTime(1);
    o.approvedBy = r.optString(2);
    o.expiresAt = r.dateTime(3);
    o.farmerName = r.string(4);
    o.farmerPhone = r.string(5);
    o.issuedAt = r.dateTime(6);
    o.itemsJson = r.string(7);
    o.notes = r.optString(8);
    o.rejectionReason = r.optString(9);
    o.requestId = r.string(10);
    o.storeId = r.string(11);
    o.totalAmount = r.f64(12);
}

// ---- AgrovetRepayment ----
qsizetype estimateRecordSize(const AgrovetRepayment &r)
{
    return kAgrovetRepayment.staticSize() + est(r.farmerPhone) + est(r.financingId) + est(r.paymentMethod) +
           est(r.recordedBy) + est(r.repaymentId) + est(r.transactionRef);
}

QByteArray encodeRecord(const AgrovetRepayment &r)
{
    const char *n = "AgrovetRepayment";
    return encodeWith<AgrovetRepayment>(kAgrovetRepayment, estimateRecordSize(r), [&](Writer &w) {
        w.f64(0, req(r.amountPaid, n, "amountPaid"));
        w.string(1, req(r.farmerPhone, n, "farmerPhone"));
        w.string(2, req(r.financingId, n, "financingId"));
        w.string(3, req(r.paymentMethod, n, "paymentMethod"));
        w.string(4, r.recordedBy);
        w.dateTime(5, req(r.repaidAt, n, "repaidAt"));
        w.string(6, req(r.repaymentId, n, "repaymentId"));
        w.string(7, r.transactionRef);
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetRepayment &o)
{
    Reader r(kAgrovetRepayment, bytes);
    o.amountPaid = r.f64(0);
    o.farmerPhone = r.string(1);
    o.financingId = r.string(2);
    o.paymentMethod = r.string(3);
    o.recordedBy = r.optString(4);
    o.repaidAt = r.dateTime(5);
    o.repaymentId = r.string(6);
    o.transactionRef = r.optString(7);
}

// ---- embedded records on their own ----
qsizetype estimateRecordSize(const MapPoint &r)
{
    return estimateEmbedded(r);
}

QByteArray encodeRecord(const MapPoint &r)
{
    return encodeWith<MapPoint>(kMapPoint, estimateEmbedded(r), [&](Writer &w) { writeMapPoint(w, r); });
}

void decodeRecord(QByteArrayView bytes, MapPoint &o)
{
    const Reader r(kMapPoint, bytes);
    o = readMapPoint(r);
}

qsizetype estimateRecordSize(const InputCreditLog &r)
{
    return estimateEmbedded(r);
}

QByteArray encodeRecord(const InputCreditLog &r)
{
    return encodeWith<InputCreditLog>(kInputCreditLog, estimateEmbedded(r), [&](Writer &w) { writeInputCreditLog(w, r); });
}

void decodeRecord(QByteArrayView bytes, InputCreditLog &o)
{
    const Reader r(kInputCreditLog, bytes);
    o = readInputCreditLog(r);
}

template <> const RecordLayout &layoutOf<MapPoint>() { return kMapPoint; }
template <> const RecordLayout &layoutOf<InputCreditLog>() { return kInputCreditLog; }
