#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace LocalBackend {

// One part of a "multipart/form-data" body.
struct FormPart
{
    QString name;
    QString filename;
    QByteArray contentType;
    QByteArray data;
};

// The part of the given field name in a body whose Content-Type header names the boundary; none
// when the body is not such a form or has no such part.
std::optional<FormPart> formPart(const QByteArray &contentType, const QByteArray &body, const QString &field);

} // namespace LocalBackend
