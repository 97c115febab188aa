/*
 * Declares a widget that holds one script document together with its controller, text view and
 * controls, a reading scale, and a callback handed over at construction.
 */
#pragma once

#include "OlvarApp/Script/ScriptFocusHost.h"

#include <QWidget>

class OSymbolButton;
class QLabel;
class QPushButton;
class ScriptEditorController;
class ScriptTextView;

// The full-window editor: the same document in a calm column, at the user's reading size.
class ScriptFocusMode : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char *readingScaleKey = "olvar.script.readingScale";
    static const QList<double> &readingScaleSteps();
    // The stored reading scale; anything unusable reads as 1.
    static double storedReadingScale();

    ScriptFocusMode(ScriptFocusDocument document, std::function<void()> onDone, QWidget *parent = nullptr);

    ScriptEditorController *controller() const { return m_controller; }
    ScriptTextView *editor() const { return m_editor; }
    void done();
    void setReadingScale(double scale);
    double readingScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    ScriptFocusDocument m_document;
    std::function<void()> m_onDone;
    // This and the widget pointers below have no default value, so the constructor has to set each
    // one; controller() and editor() return theirs unchecked.
    ScriptEditorController *m_controller;
    ScriptTextView *m_editor;
    QLabel *m_words;
    QLabel *m_percent;
    OSymbolButton *m_smaller;
    OSymbolButton *m_larger;
    QPushButton *m_done;
    // Starts at 1, the same value storedReadingScale() falls back to.
    double m_scale = 1.0;
};
