#pragma once

#include <QString>

namespace LocalBackend::PageMarkup {

// The server's own web pages share one plain look, readable in light and dark, with no script.
// Every text handed in is escaped here; callers pass plain text, never markup, except `body`.
QString page(const QString &title, const QString &body);
QString heading(const QString &text);
QString paragraph(const QString &text);
// A message the person must notice: a refusal or a failure.
QString alert(const QString &text);
QString hidden(const QString &name, const QString &value);
// A form posting to `action` with its fields and one submit button.
QString form(const QString &action, const QString &fields, const QString &button);
QString textField(const QString &label, const QString &name, const QString &type, const QString &value = {},
                  const QString &extra = {});

// "owner" → "Owner", as the roles read on the pages.
QString roleLabel(const QString &role);

} // namespace LocalBackend::PageMarkup
