#pragma once

#include <QObject>
#include <QTimer>

class QTextDocument;

// Qt lays a long text out after it is loaded in steps of its own, each twice the one before, up to
// 200,000 characters at once: on a long script one of them holds the window for a tenth of a
// second or more. These steps take over from Qt's: a step of Qt's that comes while the text is not
// laid out to the end is held back, and the layout goes on from where it has got to, about a tall
// screen's height at a time, for a few milliseconds per turn of the event loop. Everything else
// of Qt's layout stays as it is: what is shown or asked for is laid out at once, an edit lays out
// what it changed, and the size reported grows as the text is laid out.
class ScriptLayoutSteps : public QObject
{
public:
    explicit ScriptLayoutSteps(QTextDocument *document);

    // Whether a stretch of the text is still to be laid out in these steps.
    bool isRunning() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isQtsLayoutStep(int timerId) const;
    void step();

    QTextDocument *m_document;
    QTimer m_timer;
};
