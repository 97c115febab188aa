#include "OlvarApp/Shell/TlsWarmUp.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

void TlsWarmUp::startBeside()
{
    // The global pool is waited for when the application ends, so a start that quits at once
    // never tears OpenSSL down under the worker.
    QThreadPool::globalInstance()->start([] {
        if (QSslSocket::supportsSsl())
            QSslConfiguration::defaultConfiguration();
    });
}
