/*
 * Each error's UTF-8 message is built in the constructor, from members declared before m_what, so
 * the noexcept what() only returns a pointer.
 */
#include "OlvarCore/Json/JsonError.h"

namespace Json {

DecodeError::DecodeError(Kind kind, QString path, QString description)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_description(std::move(description))
    , m_what((m_path.isEmpty() ? m_description : m_path + QStringLiteral(": ") + m_description).toUtf8())
{ }

EncodeError::EncodeError(QString description)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
{ }

} // namespace Json
