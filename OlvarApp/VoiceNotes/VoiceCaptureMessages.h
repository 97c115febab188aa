#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The lines the application and its capture program exchange, one message a line: a word, the
// take it is about, and for some a text (a path or a reason), percent-encoded so that no path or
// reason can break a line or be read as another message.
//
//   to the program:   start <take> <path>   stop <take>   abort <take>
//   from the program: first-buffer <take>   saved <take> <path>   error <take> <reason>
//                     refused <take> <reason>
//                     can-record 0   no-microphone 0   cannot-record 0 <reason>
//
// "refused" answers a start that could not begin; "error" a take that broke off once begun. The
// last three, about no take, say whether one can start: each replaces the one before, and one
// comes once the program is started, whenever the inputs change, and before any "refused".
struct VoiceCaptureMessage
{
    QByteArray word;
    quint64 take = 0;
    QString text;

    // The message as one line, its newline included.
    QByteArray line() const;
    // A line as a message, its newline optional; none when it is not one.
    static std::optional<VoiceCaptureMessage> parse(QByteArray line);
};
