/*
 * Gives a mention its text token and hash, and turns an approval decision into procedure
 * arguments.
 */
#include "OlvarData/BoardChat/ChatRecords.h"

QString ChatMention::displayText() const
{
    if (m_kind == Kind::Everyone)
        return QStringLiteral("@everyone");
    return QLatin1Char('@') + m_label;
}

size_t qHash(const ChatMention &mention, size_t seed)
{
    // Every everyone() mention has an empty id and label, so a constant keeps equal mentions
    // hashing alike.
    if (mention.kind() == ChatMention::Kind::Everyone)
        return qHashMulti(seed, 1);
    return qHashMulti(seed, 0, mention.id(), mention.label());
}

QJsonObject ResolveApprovalParams::toJson() const
{
    QJsonObject params{{QStringLiteral("p_message_id"), messageId}, {QStringLiteral("p_status"), toRaw(status)}};
    if (note)
        params.insert(QStringLiteral("p_note"), *note);
    return params;
}
