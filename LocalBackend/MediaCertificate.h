#pragma once

#include <QString>

namespace LocalBackend {

// The media host's TLS identity, made on the first start and kept in the data folder: a small
// authority of its own ("media-ca.pem", which clients are told to trust) and the host's
// certificate for 127.0.0.1 and localhost signed by it, with its key.
struct MediaCertificate
{
    QString authorityFile;
    QString certificateFile;
    QString keyFile;

    // Throws std::runtime_error when the files can neither be read nor made.
    static MediaCertificate loadOrCreate(const QString &dataDir);
};

} // namespace LocalBackend
