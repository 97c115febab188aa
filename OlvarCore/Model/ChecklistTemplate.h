#pragma once

#include "OlvarCore/Json/JSONValue.h"
#include "OlvarCore/Json/JsonCodec.h"

#include <QList>
#include <QString>

#include <optional>

// One line of a checklist template. Members other than "title" are kept as they came so that a
// line written back by this client loses nothing another client stored in it.
struct ChecklistTemplateItem
{
    QString title;
    JSONValue::Object extra;

    ChecklistTemplateItem() = default;
    ChecklistTemplateItem(QString title, JSONValue::Object extra);

    // `extra` with "title" set to `title`.
    JSONValue::Object jsonObject() const;

    friend bool operator==(const ChecklistTemplateItem &, const ChecklistTemplateItem &) = default;
};

size_t qHash(const ChecklistTemplateItem &item, size_t seed = 0);

namespace Json {
// Member names of a line are free text, so the line is coded as a whole object here.
template<>
struct Codec<ChecklistTemplateItem>
{
    static ChecklistTemplateItem decode(const QJsonValue &v, const Path &path);
    static QJsonValue encode(const ChecklistTemplateItem &item);
};
} // namespace Json

// A named, reusable list of item titles, a row of "planner_checklist_templates". Personal when
// it has no workspace. Most members read tolerantly: a damaged template still shows up.
struct ChecklistTemplate
{
    QString id;
    QString userId;
    std::optional<QString> organizationId;
    QString name;
    QList<ChecklistTemplateItem> items;
    qint64 useCount = 0;
    std::optional<QString> lastUsedAt;
    QString createdAt;
    QString updatedAt;

    static ChecklistTemplate fromJson(const Json::ObjectReader &row);
    void toJson(Json::ObjectWriter &row) const;

    friend bool operator==(const ChecklistTemplate &, const ChecklistTemplate &) = default;
};

size_t qHash(const ChecklistTemplate &checklistTemplate, size_t seed = 0);
