#pragma once

#include <QString>

#include <memory>

namespace LocalBackend {

class MediaFolder;
struct MediaCertificate;

// The media host: the uploaded files of the media folder served over https on loopback, at
// "/planner/<name>", with the certificate the server made for itself. Reads only.
class MediaHost
{
public:
    MediaHost(const MediaFolder &media, const MediaCertificate &certificate);
    ~MediaHost();
    MediaHost(const MediaHost &) = delete;
    MediaHost &operator=(const MediaHost &) = delete;

    // Binds 127.0.0.1:port (0: any free port) and returns the port. Throws std::system_error when
    // the port cannot be had, std::runtime_error when the certificate cannot be read.
    quint16 listen(quint16 port);
    void start();
    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace LocalBackend
