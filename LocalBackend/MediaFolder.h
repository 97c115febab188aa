#pragma once

#include "LocalBackend/HttpExchange.h"

#include <QString>

#include <optional>

namespace LocalBackend {

// Uploaded files, stored under names the server makes up and served back by the https media host.
class MediaFolder
{
public:
    explicit MediaFolder(QString folder);

    // Stores the bytes; the extension (letters and digits only) is kept so the type can be told.
    std::optional<QString> store(const QByteArray &bytes, const QString &extension);
    bool remove(const QString &name);
    HttpReply serve(const QString &name) const;

private:
    static bool isOurName(const QString &name);
    QString m_folder;
};

} // namespace LocalBackend
