#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// A roster file that cannot be read as a farmer roster. The message is shown to the user as
// it stands; a failure that repeats an earlier one keeps that one's source text and offset.
class RosterFormatError : public std::runtime_error
{
public:
    explicit RosterFormatError(const QString &message, QString source = {},
                               std::optional<qint64> offset = std::nullopt)
        : std::runtime_error(message.toStdString()), m_message(message), m_source(std::move(source)),
          m_offset(offset)
    {
    }

    QString message() const { return m_message; }
    QString source() const { return m_source; }
    std::optional<qint64> offset() const { return m_offset; }

private:
    QString m_message;
    QString m_source;
    std::optional<qint64> m_offset;
};
