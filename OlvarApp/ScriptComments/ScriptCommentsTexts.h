#pragma once

#include "OlvarCore/Script/ScriptComment.h"
#include "OlvarCore/Script/ScriptShare.h"
#include "OlvarCore/Script/ScriptShareEditor.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The words and small decisions of the comments sheet, apart from any widget: what the button,
// the share panel, the editors list and the composer say, and which links they may open.
namespace ScriptCommentsTexts {

// Up to two letters of a name for its avatar: the first character (as a reader sees it) of each of
// the first two words, upper-cased; "?" when the name has no letter or digit.
QString initials(const QString &name);

// "Comments", or "Comments · 3 open".
QString buttonTitle(qint64 openCount);
// "Comments and sharing", or "Comments, 3 open".
QString buttonAccessibleName(qint64 openCount);
QString resolvedDisclosure(qsizetype count);

// "Not opened yet", or "Opened by 3 visitors · last 2h ago".
QString visitorSummary(const ScriptShare &share, const QDateTime &now);
// "Ana is editing through the link now. …" while the lock lasts; nothing otherwise.
std::optional<QString> editingNowNote(const ScriptShare &share, const QDateTime &now);
// "Last edited through the link by Ana · 2h ago", when the link was ever used to edit.
std::optional<QString> lastLinkEdit(const ScriptShare &share, const QDateTime &now);
// "Can’t edit any more", or the e-mail, edit count and last edit joined by " · ".
QString editorDetail(const ScriptShareEditor &editor, const QDateTime &now);

// The composer's "1850/2000", shown only past 1800 characters of the draft as typed.
std::optional<QString> composerCounter(const QString &draft);
bool isOverLimit(const QString &draft);
bool isPostable(const QString &draft);

QString deleteTitle(const ScriptComment &comment);
QString deleteMessage(const ScriptComment &comment);
QString removeEditorMessage(const ScriptShareEditor &editor);

// A mail link to a visitor, only for one plain address: exactly one "@" with text on both sides,
// no white space, control characters or address separators. The address is the link's path, so
// nothing in it can add recipients, headers, a body or attachments.
std::optional<QUrl> visitorMailURL(const std::optional<QString> &email);
// A new mail whose body is the share link, percent-encoded.
QUrl shareMailURL(const QUrl &link);

} // namespace ScriptCommentsTexts
