/*
 * Turns a card's id into compact JSON and back, and carries that JSON as the plain text of mime
 * data.
 */
#include "OlvarApp/Boards/CardTransfer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

QByteArray CardTransfer::toJson() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), id}}).toJson(QJsonDocument::Compact);
}

// Other keys in the object are ignored, and an empty id is accepted.
std::optional<CardTransfer> CardTransfer::fromJson(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue id = doc.object().value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    return CardTransfer{id.toString()};
}

// The object has no parent, so the caller must take ownership or pass it on.
QMimeData *CardTransfer::toMimeData() const
{
    auto *mime = new QMimeData;
    mime->setText(QString::fromUtf8(toJson()));
    return mime;
}

std::optional<CardTransfer> CardTransfer::fromMimeData(const QMimeData *mime)
{
    if (!mime || !mime->hasText())
        return std::nullopt;
    return fromJson(mime->text().toUtf8());
}
