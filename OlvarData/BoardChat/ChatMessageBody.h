#pragma once

#include "OlvarData/BoardChat/ChatRecords.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The rich-text body stored with every chat message: one paragraph whose children are text nodes
// and mention nodes. Readers without rich text use the plain "body_text" beside it.
namespace ChatMessageBody {

// The paragraph's children for a text and the mentions chosen in the composer. Each mention's
// token is found wherever it stands, the longest token first, comparing user-perceived characters
// with canonically equivalent ones counted equal; "@" names typed by hand stay text.
QJsonArray children(const QString &text, const QList<ChatMention> &mentions);

// The whole body: an array holding one paragraph node with those children.
QJsonArray document(const QString &text, const QList<ChatMention> &mentions);

} // namespace ChatMessageBody
