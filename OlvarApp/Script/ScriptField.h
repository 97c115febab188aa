#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class OSymbolButton;
class QLabel;
class ScriptEditorController;
class ScriptFocusHost;
class ScriptTextView;
class TeleprompterButton;

// One rich-text document of a card (its script or its shoot notes): header, formatting toolbar,
// the editor on its rounded box, and the word count. The caller owns the controller and the HTML;
// the field reads the HTML through `html` and writes every commit through `setHTML`.
class ScriptField : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        QString placeholder;
        int minHeight = 120;
        bool showWordCount = false;
        // Absent: no button. A button whose sheet does not exist yet is shown disabled.
        std::optional<std::function<void()>> onHistory;
        std::optional<std::function<void()>> onTeleprompter;
        std::optional<QString> cardID;
        // The image button of a card's document, built for a controller (the field's or focus mode's).
        std::function<QWidget *(ScriptEditorController *)> imageButton;
    };

    ScriptField(Options options, ScriptEditorController *controller, std::function<QString()> html,
                std::function<void(const QString &)> setHTML, QWidget *parent = nullptr);
    ~ScriptField() override;

    // The stored HTML changed (a save, another window, a restore): shown unless it is this
    // field's own echo or the user is typing.
    void htmlChanged();

    ScriptEditorController *controller() const;
    ScriptTextView *editor() const { return m_editor; }
    OSymbolButton *focusButton() const { return m_focus; }
    OSymbolButton *historyButton() const { return m_history; }
    TeleprompterButton *teleprompterButton() const { return m_teleprompter; }
    QString wordCountText() const;
    void openFocusMode();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void focusPresentedChanged(bool presented);

    Options m_options;
    QPointer<ScriptEditorController> m_controller;
    std::function<QString()> m_html;
    std::function<void(const QString &)> m_setHTML;
    QWidget *m_box;
    ScriptTextView *m_editor;
    QLabel *m_placeholder;
    QLabel *m_words = nullptr;
    OSymbolButton *m_focus;
    OSymbolButton *m_history = nullptr;
    TeleprompterButton *m_teleprompter = nullptr;
    QPointer<ScriptFocusHost> m_host;
    bool m_reloadWhenShown = false;
    // The focus mode now open was opened from this field.
    bool m_openedFocusMode = false;
    bool m_leaving = false;
};
