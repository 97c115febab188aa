#pragma once

#include "OlvarCore/Script/InlineMarks.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class OSymbolButton;
class QMenu;
class ScriptEditorController;

// The strip of formatting controls above a script editor. Its controls never take the keyboard,
// so the editor keeps its selection while they act on it.
class ScriptFormatToolbar : public QWidget
{
    Q_OBJECT

public:
    struct Option
    {
        QString label;
        std::optional<QString> value;
    };
    static const QList<Option> &textSizeOptions();
    static const QList<Option> &textColorOptions();

    // The image button joins the strip when the document belongs to a card; the caller places it.
    ScriptFormatToolbar(ScriptEditorController *controller, QWidget *imageButton, QWidget *parent = nullptr);

private:
    void refreshMarks();
    void fillBlockMenu();
    void fillOptionsMenu(QMenu *menu, const QString &property, const QList<Option> &options, bool checkmarks);
    OSymbolButton *menuButton(const QString &symbol, const QString &help, QMenu *menu);

    QPointer<ScriptEditorController> m_controller;
    QList<std::pair<InlineMarks, OSymbolButton *>> m_marks;
    QMenu *m_blockMenu;
    QMenu *m_sizeMenu;
    QMenu *m_colorMenu;
};
