#pragma once

#include <QString>

namespace Json {

// Where a value sits inside the document being decoded. Paths live on the stack of the decoding
// calls and are turned into text only when an error is reported, so decoding a valid row costs
// no allocation for them.
class Path
{
public:
    Path() = default;
    Path(const Path &parent, const char *key)
        : m_parent(&parent)
        , m_key(key)
    { }
    Path(const Path &parent, const QString &key)
        : m_parent(&parent)
        , m_dynamicKey(&key)
    { }
    Path(const Path &parent, qsizetype index)
        : m_parent(&parent)
        , m_index(index)
    { }

    // "settings.pipeline[2].label"; the empty text for the root.
    QString toString() const;

private:
    const Path *m_parent = nullptr;
    const char *m_key = nullptr;
    const QString *m_dynamicKey = nullptr;
    qsizetype m_index = -1;
};

} // namespace Json
