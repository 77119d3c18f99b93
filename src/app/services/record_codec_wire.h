/*
 * Writes and reads records as a fixed part followed by variable-length entries. The fixed part
 * starts with its own size in two bytes and has one slot per property: numbers, flags and times
 * sit in the slot itself, while text and lists leave a 3-byte offset to an entry further on.
 * Writer fills a buffer sized beforehand by the est functions, and Reader checks bounds before it
 * follows offsets. The put and take overloads choose the right call from a field's type, and the
 * member-tuple templates at the end use them to handle a whole record.
 */
#pragma once

// The writer and the reader of the record byte form described in record_codec.h, and a
// record written and read through its members, one property per member by its type.

#include "services/record_codec.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace RecordWire {

// Marks an absent integer or date-time in its slot, so it cannot be stored as an ordinary value.
constexpr qint64 kMinLong = std::numeric_limits<qint64>::min();
// Largest number that fits in three bytes, 16777215. It limits string lengths and the offsets at
// which entries may begin.
constexpr qsizetype kMaxU24 = 0xFFFFFF;

constexpr quint16 slotWidth(PropType t)
{
    switch (t) {
    case PropType::Bool: return 1;
    case PropType::Long:
    case PropType::Double:
    case PropType::DateTime: return 8;
    // Strings and both kinds of list keep only a 3-byte offset in the slot; their content lies
    // after the fixed part.
    default: return 3;
    }
}

// The layouts, defined in record_codec.cpp (property order = code-unit order of the names).
extern const RecordLayout kFarmerProfile;
extern const RecordLayout kInputCreditLog;
extern const RecordLayout kPlot;
extern const RecordLayout kMapPoint;
extern const RecordLayout kHarvestBatch;
extern const RecordLayout kActivityItem;
extern const RecordLayout kSyncLog;
extern const RecordLayout kOutboxEvent;
extern const RecordLayout kAgrovetStore;
extern const RecordLayout kAgrovetProduct;
extern const RecordLayout kAgrovetOperator;
extern const RecordLayout kAgrovetCreditRequest;
extern const RecordLayout kAgrovetRepayment;

// ---- writing ----

inline void putU24(char *p, qsizetype v)
{
    // Lowest byte first: 300 is 0x12C and is stored as 2C 01 00. Bits above the 24th are dropped,
    // so callers have to keep the value in range.
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
}

inline void putI64(char *p, qint64 v)
{
    // Shifting the unsigned form brings in zero bits for negative values too, and the explicit
    // byte order makes the result independent of the machine's own.
    const quint64 u = quint64(v);
    for (int i = 0; i < 8; ++i)
        p[i] = char((u >> (8 * i)) & 0xFF);
}

inline qint64 toMicros(const QDateTime &dt)
{
    return recordMicros(dt);
}

// One UTF-16 unit needs at most 3 bytes of UTF-8, and a surrogate pair uses 4 bytes for its 2
// units, so 3 per unit is an upper bound. The other 3 are the length prefix.
inline qsizetype est(const QString &s) { return 3 * s.size() + 3; }
// Absent text needs no entry, only the zero offset in its slot.
inline qsizetype est(const std::optional<QString> &s) { return s ? est(*s) : 0; }
inline qsizetype est(const Required<QString> &s) { return est(s.value()); }
inline qsizetype est(const QStringList &l)
{
    // For {"ab", "c"} the bound is 3 + 6 + 9 = 18 bytes: the count, two table entries and 3 per
    // character. Writing the list takes 3 + 6 + 3 = 12.
    qsizetype n = 3 + 3 * l.size();
    for (const QString &s : l)
        n += 3 * s.size();
    return n;
}
inline qsizetype est(const std::optional<QStringList> &l) { return l ? est(*l) : 0; }

inline qsizetype estimateEmbedded(const MapPoint &) { return kMapPoint.staticSize(); }
inline qsizetype estimateEmbedded(const InputCreditLog &e) { return kInputCreditLog.staticSize() + est(e.date) + est(e.item); }

// A property kept in its slot alone (a number, a flag, a date-time) adds nothing.
template <typename V>
qsizetype est(const V &)
{
    // A type without an overload of its own ends up here and counts as nothing. A new
    // variable-length field type therefore needs its own est, or the Writer may run out of room.
    return 0;
}

template <typename E>
qsizetype est(const QList<E> &l)
{
    // Mirrors Writer::objectList: 3 bytes for the count, then a 3-byte length and the nested
    // record for each element. An element type needs an estimateEmbedded overload.
    qsizetype n = 3;
    for (const E &e : l)
        n += 3 + estimateEmbedded(e);
    return n;
}

// Fills a caller-owned buffer that must stay in place while the Writer exists. Slots are written
// at fixed offsets and may be set in any order, while entries are appended at m_end in call order.
class Writer
{
public:
    Writer(const RecordLayout &layout, char *base, qsizetype capacity)
        : m_layout(layout), m_base(base), m_capacity(capacity), m_end(layout.staticSize())
    {
        ensure(0, m_end);
        // The buffer arrives uninitialised. Zeroing the fixed part makes an unwritten string, list
        // or flag read as absent, but an unwritten number would read as 0 and not as null.
        std::memset(m_base, 0, size_t(m_end));
        // The size of the fixed part, low byte first. The Reader uses this stored size, not the
        // layout's, to decide which slots a record contains.
        m_base[0] = char(m_end & 0xFF);
        m_base[1] = char((m_end >> 8) & 0xFF);
    }

    qsizetype used() const { return m_end; }

    // Stores 2 for true, 1 for false and 0 for absent, so a zeroed slot already means "no value".
    void boolean(int p, std::optional<bool> v) { m_base[slot(p)] = char(v ? (*v ? 2 : 1) : 0); }
    void i64(int p, qint64 v) { putI64(m_base + slot(p), v); }
    void f64(int p, double v)
    {
        qint64 bits;
        // Copies the bit pattern, so the value comes back exactly and NaN can serve as the null
        // marker. For instance 1.0 becomes 00 00 00 00 00 00 F0 3F.
        std::memcpy(&bits, &v, 8);
        putI64(m_base + slot(p), bits);
    }
    void dateTime(int p, const std::optional<QDateTime> &v) { i64(p, v ? toMicros(*v) : kMinLong); }
    void string(int p, const std::optional<QString> &v)
    {
        if (!v) {
            // Offset 0 can mean "absent" because the record's header occupies that position and no
            // entry can start there.
            putU24(m_base + slot(p), 0);
            return;
        }
        const QByteArray utf8 = v->toUtf8();
        if (utf8.size() > kMaxU24)
            throw std::length_error("String property longer than 16777215 bytes of UTF-8");
        // Must come before the bytes are written: it checks the room and records the current m_end
        // as the entry's offset. It does not move m_end, which the caller does afterwards.
        beginEntry(p, 3 + utf8.size());
        putU24(m_base + m_end, utf8.size());
        std::memcpy(m_base + m_end + 3, utf8.constData(), size_t(utf8.size()));
        m_end += 3 + utf8.size();
    }
    // Plain text is wrapped in a filled optional, so an empty string gets an entry of length 0 and
    // stays distinct from an absent one.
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
        // All the lengths come first as a table, with the text of the elements packed behind it.
        // table walks through the lengths while m_end walks through the text.
        qsizetype table = m_end + 3;
        m_end = table + 3 * n;
        for (const QString &s : *v) {
            const QByteArray utf8 = s.toUtf8();
            // The limit is one byte lower than for a single string because the table stores the
            // length plus one.
            if (utf8.size() >= kMaxU24)
                throw std::length_error("List element longer than 16777214 bytes of UTF-8");
            ensure(m_end, utf8.size());
            std::memcpy(m_base + m_end, utf8.constData(), size_t(utf8.size()));
            m_end += utf8.size();
            // Zero is kept for a null element, so real lengths are shifted by one: "ab" is stored
            // as 3 and an empty string as 1.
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
            // The nested record is built directly in the parent's buffer, after 3 bytes left free
            // for its length. Its base is its own first byte, so its offsets are relative to
            // itself, and its capacity is what the parent has left.
            Writer sub(element, m_base + m_end + 3, m_capacity - m_end - 3);
            writeElement(sub, e);
            // The length is known only once the element has been written, so it is filled in
            // afterwards. Unlike in string lists it is stored as it is, without adding one.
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
        // Only the start of an entry has to fit in a 3-byte offset; its content may extend past
        // that limit.
        if (m_end > kMaxU24)
            throw std::length_error("Record entry beyond the 16 MiB offset limit");
        ensure(m_end, n);
        putU24(m_base + slot(p), m_end);
    }

    const RecordLayout &m_layout;
    char *m_base;
    qsizetype m_capacity;
    // Next free byte, counted from m_base; it begins right after the fixed part and doubles as the
    // length of the record so far.
    qsizetype m_end;
};

template <typename R, typename Fn>
QByteArray encodeWith(const RecordLayout &layout, qsizetype estimate, Fn body)
{
    // The estimate must cover at least the fixed part, or the Writer's constructor throws. Bytes
    // past used() were never initialised, and truncate removes them from the result.
    QByteArray buffer(estimate, Qt::Uninitialized);
    Writer w(layout, buffer.data(), buffer.size());
    body(w);
    buffer.truncate(w.used());
    return buffer;
}

template <typename V>
const V &req(const Required<V> &field, const char *record, const char *name)
{
    // Stops a field nobody assigned from being stored as if its default were real data. The
    // returned reference points into the field, so the record has to outlive its use.
    if (!field.isSet())
        throw UninitializedFieldError(std::string("Property \"") + name + "\" of " + record + " was never set");
    return field.value();
}

inline void writeMapPoint(Writer &w, const MapPoint &p)
{
    // A missing coordinate is written as NaN, which optF64 in readMapPoint turns back into an
    // empty optional.
    w.f64(0, p.latitude.value_or(std::nan("")));
    w.f64(1, p.longitude.value_or(std::nan("")));
}

inline void writeInputCreditLog(Writer &w, const InputCreditLog &e)
{
    w.f64(0, e.cost.value_or(std::nan("")));
    w.string(1, e.date);
    w.string(2, e.item);
}

// ---- one property written from its field, by the field's type ----
inline void put(Writer &w, int p, const QString &v) { w.string(p, v); }
inline void put(Writer &w, int p, const std::optional<QString> &v) { w.string(p, v); }
inline void put(Writer &w, int p, const QStringList &v) { w.stringList(p, v); }
inline void put(Writer &w, int p, const std::optional<QStringList> &v) { w.stringList(p, v); }
inline void put(Writer &w, int p, qint64 v) { w.i64(p, v); }
inline void put(Writer &w, int p, const std::optional<qint64> &v) { w.i64(p, v.value_or(kMinLong)); }
inline void put(Writer &w, int p, double v) { w.f64(p, v); }
inline void put(Writer &w, int p, const std::optional<double> &v) { w.f64(p, v.value_or(std::nan(""))); }
inline void put(Writer &w, int p, bool v) { w.boolean(p, v); }
inline void put(Writer &w, int p, const std::optional<bool> &v) { w.boolean(p, v); }
inline void put(Writer &w, int p, const QDateTime &v) { w.dateTime(p, v); }
inline void put(Writer &w, int p, const std::optional<QDateTime> &v) { w.dateTime(p, v); }
inline void put(Writer &w, int p, const QList<MapPoint> &v) { w.objectList(p, v, kMapPoint, writeMapPoint); }
inline void put(Writer &w, int p, const QList<InputCreditLog> &v)
{
    w.objectList(p, v, kInputCreditLog, writeInputCreditLog);
}

template <typename V>
void put(Writer &w, int p, const Required<V> &v, const RecordLayout &layout)
{
    // Chosen over the general template below for Required fields, as the more specialised of the
    // two. The names for the error message come from the layout, so p must be a valid index into
    // props.
    put(w, p, req(v, layout.name, layout.props[p].name));
}

template <typename V>
void put(Writer &w, int p, const V &v, const RecordLayout &)
{
    put(w, p, v);
}

// ---- reading ----

[[noreturn]] inline void truncated(const char *record, qsizetype at, qsizetype need, qsizetype size)
{
    throw RecordFormatError(QStringLiteral("Truncated %1 record: %2 bytes needed at offset %3, the record has %4")
                                .arg(QLatin1String(record))
                                .arg(need)
                                .arg(at)
                                .arg(size)
                                .toStdString());
}

inline QString decodeUtf8(const char *data, qsizetype n, const char *record)
{
    // Pure ASCII has the same bytes in Latin-1 and UTF-8, so such text skips the UTF-8 decoder.
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (uchar(data[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(data, n);
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a following call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError has a meaning only after
    // this line.
    QString out = decoder.decode(QByteArrayView(data, n));
    if (decoder.hasError())
        throw RecordFormatError(std::string("Invalid UTF-8 in a string of a ") + record + " record");
    return out;
}

// Reads values out of bytes it does not own, which must outlive it. A property can be read in any
// order, since each call starts from the slot given by the layout.
class Reader
{
public:
    Reader(const RecordLayout &layout, QByteArrayView bytes) : m_layout(layout), m_data(bytes.data()), m_size(bytes.size())
    {
        if (m_size < 2)
            truncated(layout.name, 0, 2, m_size);
        m_static = qsizetype(uchar(m_data[0])) | (qsizetype(uchar(m_data[1])) << 8);
        // Once this passes, the fixed part lies wholly inside the data. Slot reads rely on that
        // and need only has().
        if (m_static < 2 || m_static > m_size)
            truncated(layout.name, 0, m_static, m_size);
    }

    bool has(int p) const
    {
        const qsizetype at = m_layout.offsets[p];
        // A record may have a shorter fixed part than the layout. A 3-byte slot at offset 11 ends
        // at 14, so with a fixed part of 13 bytes the property counts as absent.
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
        // The marker and a missing slot give the same result, because i64 returns kMinLong for
        // both.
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
        // C++ division rounds towards zero: -1500 microseconds gives -1 with remainder -500, and
        // the step down makes it -2 milliseconds. Positive values such as 1500 are already rounded
        // down, to 1.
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
        // First the length prefix must lie within the data, then the text it announces. Without
        // the second check a wrong length would read past the end.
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
        // Checking the table before reserve ties the count to the actual data. A count of 16777215
        // would need 50331645 bytes of table, so a short record fails here instead of causing a
        // huge allocation.
        need(at + 3, 3 * n);
        QStringList out;
        out.reserve(n);
        qsizetype data = at + 3 + 3 * n;
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype len = readU24(at + 3 + 3 * i);
            // A null element becomes an empty string and takes no bytes, so data stays where it is
            // for the next element.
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
                // A zero length marks a null element, which is replaced by a default-constructed
                // one so that later elements keep their positions.
                out.append(E{});
                continue;
            }
            need(pos, len);
            // The nested Reader sees only this element's bytes, so an offset inside it cannot
            // reach the following element.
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
        // Follows the same steps as optString, optStringList and objectList, and has to change
        // together with them for its promise to hold.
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
                    // Nested records are checked by recursion with the layout named in the
                    // property. It must be the one the matching read function uses, and it must be
                    // set for every object list.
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
            // Text without a byte of 0x80 or above cannot fail, so the cost of decoding is paid
            // only when such a byte turns up.
            if (uchar(data[i]) >= 0x80) {
                (void)decodeUtf8(data, n, m_layout.name); // the reader's own verdict
                return;
            }
        }
    }
    // A slot missing from a shorter record gives the same 0 as a stored null, so callers handle
    // both with one test.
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
    // Makes no bounds check of its own: the caller must have confirmed the slot with has().
    qint64 readI64(qsizetype at) const
    {
        quint64 u = 0;
        // The casts through uchar and quint64 stop a byte such as 0xFF from being sign-extended
        // over the bytes already collected.
        for (int i = 0; i < 8; ++i)
            u |= quint64(uchar(m_data[at + i])) << (8 * i);
        return qint64(u);
    }

    const RecordLayout &m_layout;
    const char *m_data;
    qsizetype m_size;
    // Size of the fixed part as stated by the record itself, at least 2 and at most m_size.
    qsizetype m_static = 0;
};

inline MapPoint readMapPoint(const Reader &r)
{
    return MapPoint{r.optF64(0), r.optF64(1)};
}

inline InputCreditLog readInputCreditLog(const Reader &r)
{
    return InputCreditLog{r.optF64(0), r.optString(1), r.optString(2)};
}

// ---- one property read into its field, by the field's type ----
inline void take(const Reader &r, int p, QString &o) { o = r.string(p); }
inline void take(const Reader &r, int p, std::optional<QString> &o) { o = r.optString(p); }
inline void take(const Reader &r, int p, QStringList &o) { o = r.stringList(p); }
inline void take(const Reader &r, int p, std::optional<QStringList> &o) { o = r.optStringList(p); }
inline void take(const Reader &r, int p, qint64 &o) { o = r.i64(p); }
inline void take(const Reader &r, int p, std::optional<qint64> &o) { o = r.optI64(p); }
inline void take(const Reader &r, int p, double &o) { o = r.f64(p); }
inline void take(const Reader &r, int p, std::optional<double> &o) { o = r.optF64(p); }
inline void take(const Reader &r, int p, bool &o) { o = r.boolean(p); }
inline void take(const Reader &r, int p, std::optional<bool> &o) { o = r.optBoolean(p); }
inline void take(const Reader &r, int p, QDateTime &o) { o = r.dateTime(p); }
inline void take(const Reader &r, int p, std::optional<QDateTime> &o) { o = r.optDateTime(p); }
inline void take(const Reader &r, int p, QList<MapPoint> &o) { o = r.objectList<MapPoint>(p, kMapPoint, readMapPoint); }
inline void take(const Reader &r, int p, QList<InputCreditLog> &o)
{
    o = r.objectList<InputCreditLog>(p, kInputCreditLog, readInputCreditLog);
}

template <typename V>
void take(const Reader &r, int p, Required<V> &o)
{
    // Reads through the overload for the plain type, so a property missing from the record arrives
    // as that type's fallback, for example an empty string or NaN.
    V v;
    take(r, p, v);
    o = std::move(v);
}

// ---- a whole record through its members ----
// `members` are the record's member pointers in property-id order (the order of the
// layout's properties): property p is written from, and read into, the p-th member.

template <typename R, typename... M>
qsizetype estimateMembers(const RecordLayout &layout, const R &r, const std::tuple<M...> &members)
{
    // The fold adds one est term per member to the fixed size, so no field can be left out of the
    // bound as long as it is in the tuple.
    return std::apply([&](auto... m) { return layout.staticSize() + (qsizetype(0) + ... + est(r.*m)); }, members);
}

template <typename R, typename... M>
QByteArray encodeMembers(const RecordLayout &layout, const R &r, const std::tuple<M...> &members)
{
    return encodeWith<R>(layout, estimateMembers(layout, r, members), [&](Writer &w) {
        std::apply([&](auto... m) {
            // The comma fold runs left to right, so p rises in step with the members: the third
            // one is written as property 2. The tuple needs exactly one member for each property
            // of the layout.
            int p = 0;
            (put(w, p++, r.*m, layout), ...);
        }, members);
    });
}

template <typename R, typename... M>
void decodeMembers(const RecordLayout &layout, QByteArrayView bytes, R &o, const std::tuple<M...> &members)
{
    // Header errors surface before o is changed, but an error in a later entry leaves the earlier
    // members already overwritten.
    const Reader r(layout, bytes);
    std::apply([&](auto... m) {
        int p = 0;
        (take(r, p++, o.*m), ...);
    }, members);
}

} // namespace RecordWire
