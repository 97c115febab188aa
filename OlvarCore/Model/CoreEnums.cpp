#include "OlvarCore/Model/CoreEnums.h"

std::optional<TodoPriority> todoPriorityFromRaw(qint64 raw)
{
    // Checked before narrowing to int, where 4294967297 would typically wrap to 1 and pass as Low.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return TodoPriority(int(raw));
}

QString label(TodoPriority priority)
{
    switch (priority) {
    case TodoPriority::None:
        return QStringLiteral("None");
    case TodoPriority::Low:
        return QStringLiteral("Low");
    case TodoPriority::Medium:
        return QStringLiteral("Medium");
    case TodoPriority::High:
        return QStringLiteral("High");
    }
    return {};
}

QList<TodoPriority> allTodoPriorities()
{
    return {TodoPriority::None, TodoPriority::Low, TodoPriority::Medium, TodoPriority::High};
}

namespace Json {
TodoPriority Codec<TodoPriority>::decode(const QJsonValue &v, const Path &path)
{
    return todoPriorityFromRaw(decodeInteger(v, path)).value_or(TodoPriority::None);
}
} // namespace Json
