/*
 * Turns a capture message into its line and back, splitting on single spaces, which works because
 * percent-encoding leaves none in the text: "/a b" travels as "%2Fa%20b".
 */
#include "OlvarApp/VoiceNotes/VoiceCaptureMessages.h"

#include <QUrl>

QByteArray VoiceCaptureMessage::line() const
{
    QByteArray out = word + ' ' + QByteArray::number(take);
    // A null text leaves out the third part, as in "stop 4"; an empty one still adds its space.
    if (!text.isNull())
        out += ' ' + QUrl::toPercentEncoding(text);
    return out + '\n';
}

std::optional<VoiceCaptureMessage> VoiceCaptureMessage::parse(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 2 || parts.size() > 3 || parts[0].isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const quint64 take = parts[1].toULongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    VoiceCaptureMessage message{parts[0], take, {}};
    if (parts.size() == 3)
        message.text = QString::fromUtf8(QByteArray::fromPercentEncoding(parts[2]));
    return message;
}
