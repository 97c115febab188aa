#pragma once

#include "OlvarCore/Json/JSONValue.h"
#include "OlvarCore/Model/ChecklistTemplate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// Free-form values as the backend receives them: whole numbers travel as JSON integers, so a
// count stored as 3 by one client is not read back as 3.0 by another.
namespace BackendJSON {

QJsonValue from(const JSONValue &value);
QJsonObject fromObject(const JSONValue::Object &object);

// The "items" column of a checklist template: one object per line.
QJsonArray templateItems(const QList<ChecklistTemplateItem> &items);

} // namespace BackendJSON
