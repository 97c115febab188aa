/*
 * Gathers the messages of one Qt logging category by installing a process-wide handler that finds
 * the capture through a static pointer, so one capture may live at a time, and the previous
 * handler returns when it goes.
 */
#pragma once

#include <QLoggingCategory>
#include <QStringList>

// Collects what one log category says while it lives, in order; other categories pass through.
class LogCapture
{
public:
    explicit LogCapture(const char *category)
        : m_category(category)
    {
        instance() = this;
        // Debug messages can be off for a category; without this rule they would not reach the
        // handler.
        QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(QLatin1StringView(category)));
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static LogCapture *&instance()
    {
        static LogCapture *current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = instance();
        if (self && context.category && qstrcmp(context.category, self->m_category) == 0) {
            self->m_lines.append(message);
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    // Kept as a pointer, so the name must outlive the capture, as a string literal does.
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
