#include "LocalBackend/ChangeChannel.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace LocalBackend {

int changeSubscriptionId(const QString &event, const QString &schema, const QString &table, const QString &filterText)
{
    // Only the filter, the last part, is free text: the separators keep two askings apart.
    const QByteArray asked = (event + u'\0' + schema + u'\0' + table + u'\0' + filterText).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(asked, QCryptographicHash::Sha256);
    // A positive number that every client's JSON reads exactly.
    return int(qFromBigEndian<quint32>(digest.constData()) & 0x7ffffff);
}

} // namespace LocalBackend
