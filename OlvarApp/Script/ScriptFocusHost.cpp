/*
 * Covers a window's content with one editor and takes it away again. The host is recorded as a
 * property on the content widget, so any widget below finds it by climbing its parents. Opening
 * and closing are both announced through presentedChanged, and an event filter keeps the editor
 * the size of the content.
 */
#include "OlvarApp/Script/ScriptFocusHost.h"

#include "OlvarApp/Script/ScriptFocusMode.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptTextView.h"

#include <QEvent>
#include <QVariant>

namespace {
constexpr const char *hostProperty = "olvarScriptFocusHost";
}

ScriptFocusHost::ScriptFocusHost(QWidget *content)
    : QObject(content)
    , m_content(content)
{
    content->setProperty(hostProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    content->installEventFilter(this);
}

ScriptFocusHost *ScriptFocusHost::install(QWidget *content)
{
    // The search also climbs past `content`, so a host found on an ancestor does not count and a
    // new one is made.
    if (ScriptFocusHost *existing = of(content); existing && existing->m_content == content)
        return existing;
    return new ScriptFocusHost(content);
}

ScriptFocusHost *ScriptFocusHost::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<ScriptFocusHost *>(w->property(hostProperty).value<QObject *>()))
            return host;
    }
    return nullptr;
}

bool ScriptFocusHost::isPresented() const
{
    return m_mode;
}

ScriptFocusMode *ScriptFocusHost::mode() const
{
    return m_mode;
}

void ScriptFocusHost::present(const ScriptFocusDocument &document)
{
    if (m_mode)
        m_mode->deleteLater();
    m_mode = new ScriptFocusMode(document, [this] { dismiss(); }, m_content);
    m_mode->setGeometry(m_content->rect());
    m_mode->show();
    m_mode->raise();
    m_mode->editor()->setFocus(Qt::OtherFocusReason);
    emit presentedChanged(true);
}

void ScriptFocusHost::dismiss()
{
    if (!m_mode)
        return;
    ScriptFocusMode *mode = m_mode;
    // Cleared before the signal, so listeners already see isPresented() as false and a second
    // dismiss does nothing. Deletion is deferred because the call can come from the mode's own
    // Done click.
    m_mode = nullptr;
    mode->hide();
    mode->deleteLater();
    emit presentedChanged(false);
}

bool ScriptFocusHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize && m_mode)
        m_mode->setGeometry(m_content->rect());
    return QObject::eventFilter(watched, event);
}
