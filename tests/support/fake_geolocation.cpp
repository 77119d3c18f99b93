/*
 * Provides two position sources for tests: one delivers fixes scripted or pushed by the test, the
 * other replays an NMEA log through Qt's own parser. Both take their timers from
 * TimerFactory::current(), so the factory installed when a stream or replay source is created sets
 * the pace. In the replay, the log is split into epochs and a feeder writes them one at a time
 * into the buffer the parser reads.
 */
#include "support/fake_geolocation.h"

#include <QtCore/QBuffer>
#include <QtPositioning/QNmeaPositionInfoSource>

namespace {

// Lets ScriptedGeolocation trigger a fix or an error on the stream from outside.
class ScriptedStream final : public PositionStream
{
public:
    using PositionStream::PositionStream;
    void deliver(const PositionFix &fix) { offer(fix); }
    void fail(const QString &error) { Q_EMIT errorOccurred(error); }
};

// The UTC time field (hhmmss.sss) of a GGA or RMC sentence, in milliseconds of the day;
// -1 for other sentences.
qint64 nmeaSentenceTime(const QByteArray &line)
{
    if (line.size() < 7 || line.at(0) != '$')
        return -1;
    // Skips the dollar sign and the two-letter talker, so "$GPGGA" and "$GNGGA" both give "GGA".
    const QByteArray kind = line.mid(3, 3);
    if (kind != "GGA" && kind != "RMC")
        return -1;
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() < 2 || fields.at(1).size() < 6)
        return -1;
    const QByteArray t = fields.at(1);
    const qint64 hours = t.mid(0, 2).toLongLong();
    const qint64 minutes = t.mid(2, 2).toLongLong();
    const double seconds = t.mid(4).toDouble();
    // Adding 0.5 rounds to the nearest millisecond instead of cutting off. 081530.250 gives
    // 29,700,000 + 30,250 = 29,730,250.
    return (hours * 3600 + minutes * 60) * 1000 + qint64(seconds * 1000 + 0.5);
}

// The log split into fixes: each with its delay after the previous fix and its sentences.
QList<std::pair<qint64, QByteArray>> nmeaEpochs(const QByteArray &nmea)
{
    QList<std::pair<qint64, QByteArray>> epochs;
    qint64 epochTime = -1;
    for (QByteArray line : nmea.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const qint64 time = nmeaSentenceTime(line);
        // A new epoch starts when the time changes. Sentences without a time stay with the current
        // epoch, and those before the first timed sentence share its epoch.
        if (epochs.isEmpty() || (time >= 0 && epochTime >= 0 && time != epochTime)) {
            // Sentences at 080000, 080000 and 080001 make two epochs with delays 0 and 1000. A
            // step back, as at midnight, gives 0 rather than a negative delay.
            const qint64 delay = epochs.isEmpty() || time < 0 || epochTime < 0 ? 0 : qMax<qint64>(0, time - epochTime);
            epochs.append({delay, QByteArray()});
        }
        if (time >= 0)
            epochTime = time;
        // Trimming removed the line ending, so it is put back for the parser.
        epochs.last().second += line + "\r\n";
    }
    return epochs;
}

// Hands the epochs to the source's device one after another on the installed timers.
class NmeaEpochFeeder final : public QObject
{
public:
    NmeaEpochFeeder(QList<std::pair<qint64, QByteArray>> epochs, QBuffer *device, QObject *parent)
        : QObject(parent), m_epochs(std::move(epochs)), m_device(device), m_timer(TimerFactory::current().createTimer())
    {
        // Single shot, because each epoch has its own delay; feedNext() starts the timer again
        // until the epochs run out.
        m_timer->setSingleShot(true);
        connect(m_timer.get(), &Timer::timeout, this, [this] { feedNext(); });
        scheduleNext();
    }

private:
    void scheduleNext()
    {
        if (m_next < m_epochs.size())
            m_timer->start(std::chrono::milliseconds(m_epochs.at(m_next).first));
    }
    void feedNext()
    {
        // One buffer serves reading and writing: append at the end, keep the read position.
        const qint64 readAt = m_device->pos();
        m_device->seek(m_device->size());
        m_device->write(m_epochs.at(m_next).second);
        m_device->seek(readAt);
        // Moved on before scheduling, so the timer gets the delay of the following epoch.
        ++m_next;
        scheduleNext();
    }

    QList<std::pair<qint64, QByteArray>> m_epochs;
    // Not owned: the buffer and this feeder are both children of the position source.
    QBuffer *m_device;
    std::unique_ptr<Timer> m_timer;
    int m_next = 0;
};

} // namespace

// Affects only streams opened afterwards, as positionStream() reads the script once on opening.
void ScriptedGeolocation::scheduleFix(std::chrono::milliseconds afterStart, const PositionFix &fix)
{
    m_script.append({afterStart, fix});
}

void ScriptedGeolocation::pushFix(const PositionFix &fix)
{
    // Stamped once before the loop, so all open streams receive the same time.
    PositionFix stamped = fix;
    if (!stamped.timestamp.isValid())
        stamped.timestamp = Clock::current().now();
    for (const QPointer<PositionStream> &stream : std::as_const(m_streams)) {
        // The cast holds because positionStream() is the only place that adds to m_streams, and it
        // adds ScriptedStreams.
        if (stream)
            static_cast<ScriptedStream *>(stream.data())->deliver(stamped);
    }
}

void ScriptedGeolocation::pushError(const QString &error)
{
    for (const QPointer<PositionStream> &stream : std::as_const(m_streams)) {
        if (stream)
            static_cast<ScriptedStream *>(stream.data())->fail(error);
    }
}

int ScriptedGeolocation::openStreams() const
{
    int open = 0;
    // Closed streams stay in the list as null pointers and are not counted.
    for (const QPointer<PositionStream> &stream : m_streams)
        open += stream ? 1 : 0;
    return open;
}

QCoro::Task<bool> ScriptedGeolocation::isLocationServiceEnabled()
{
    co_return servicesEnabled;
}

QCoro::Task<LocationPermission> ScriptedGeolocation::checkPermission()
{
    co_return permission;
}

QCoro::Task<LocationPermission> ScriptedGeolocation::requestPermission()
{
    ++permissionRequests;
    // Only a plain denied changes on request; any other state is returned as it is.
    if (permission == LocationPermission::denied)
        permission = permissionAfterRequest;
    co_return permission;
}

// Each stream gets its own timers for the whole script, so the delays count from the moment that
// stream is opened.
std::unique_ptr<PositionStream> ScriptedGeolocation::positionStream(const PositionStreamSettings &settings)
{
    ++streamsOpened;
    auto stream = std::make_unique<ScriptedStream>(settings);
    ScriptedStream *raw = stream.get();
    for (const auto &[after, fix] : std::as_const(m_script)) {
        Timer *timer = TimerFactory::current().createTimer().release();
        // The stream owns the timer, so closing it early also cancels the fixes still to come.
        timer->setParent(raw);
        timer->setSingleShot(true);
        const PositionFix scripted = fix;
        QObject::connect(timer, &Timer::timeout, raw, [raw, scripted] {
            PositionFix stamped = scripted;
            // A fix without a time gets the clock's time at delivery, not at scripting.
            if (!stamped.timestamp.isValid())
                stamped.timestamp = Clock::current().now();
            raw->deliver(stamped);
        });
        timer->start(after);
    }
    // Only a weak pointer is kept; the caller owns the stream and may destroy it at any time.
    m_streams.append(QPointer<PositionStream>(raw));
    return stream;
}

PositionFix ScriptedGeolocation::fixAt(double latitude, double longitude, double accuracy, double speed)
{
    PositionFix fix;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.accuracy = accuracy;
    fix.speed = speed;
    return fix;
}

NmeaReplayGeolocation::NmeaReplayGeolocation(QByteArray nmea, double userEquivalentRangeError)
    : QtGeolocation([nmea, userEquivalentRangeError](QObject *parent) -> QGeoPositionInfoSource * {
          // In real-time mode the parser reports fixes as data arrives, which leaves the pace to
          // the feeder's timers.
          auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, parent);
          // Qt needs this value to work out a fix's accuracy from the dilution of precision in the
          // log.
          source->setUserEquivalentRangeError(userEquivalentRangeError);
          auto *device = new QBuffer(source);
          device->open(QIODevice::ReadWrite);
          source->setDevice(device);
          new NmeaEpochFeeder(nmeaEpochs(nmea), device, source);
          return source;
      })
{
}
