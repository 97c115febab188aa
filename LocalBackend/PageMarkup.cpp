/*
 * Builds the HTML of the server's pages as strings. The small builders return fragments that can
 * be joined and handed to page(), which wraps them in a full document. Plain text is escaped where
 * it enters a fragment, while arguments that are themselves markup go in unchanged and must be
 * escaped already.
 */
#include "LocalBackend/PageMarkup.h"

namespace LocalBackend::PageMarkup {

QString page(const QString &title, const QString &body)
{
    // Both arguments are filled in by one arg() call, so a "%1" inside the title or body stays as
    // text instead of being replaced by a second pass.
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<meta name=\"color-scheme\" content=\"light dark\"><title>%1</title>"
               "<style>body{font-family:sans-serif;max-width:48em;margin:2em auto;padding:0 1em;line-height:1.5}"
               "form{margin:0.75em 0}td form{margin:0}button,input{font:inherit;padding:0.2em 0.5em}label{margin-right:0.5em}input{margin:0.2em 0}"
               "table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:0.4em 0.5em 0.4em 0;"
               "vertical-align:middle}p[role=alert]{font-weight:bold}</style></head>"
               "<body>%2</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

QString heading(const QString &text)
{
    return QStringLiteral("<h1>%1</h1>").arg(text.toHtmlEscaped());
}

QString paragraph(const QString &text)
{
    return QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
}

QString alert(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("<p role=\"alert\">%1</p>").arg(text.toHtmlEscaped());
}

QString hidden(const QString &name, const QString &value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
        .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
}

QString form(const QString &action, const QString &fields, const QString &button)
{
    // The fields go in as markup, so they must come already escaped, as from hidden() or
    // textField().
    return QStringLiteral("<form method=\"post\" action=\"%1\">%2<button type=\"submit\">%3</button></form>")
        .arg(action.toHtmlEscaped(), fields, button.toHtmlEscaped());
}

QString textField(const QString &label, const QString &name, const QString &type, const QString &value,
                  const QString &extra)
{
    // extra is raw attribute text, such as required, set off by a space of its own when there is
    // any.
    return QStringLiteral("<label>%1 <input type=\"%2\" name=\"%3\" value=\"%4\"%5></label> ")
        .arg(label.toHtmlEscaped(), type.toHtmlEscaped(), name.toHtmlEscaped(), value.toHtmlEscaped(),
             extra.isEmpty() ? QString() : u' ' + extra);
}

QString roleLabel(const QString &role)
{
    return role.isEmpty() ? role : role.left(1).toUpper() + role.mid(1);
}

} // namespace LocalBackend::PageMarkup
