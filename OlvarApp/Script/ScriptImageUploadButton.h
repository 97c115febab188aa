#pragma once

#include "OlvarUI/Components/OAlert.h"

#include <QPointer>
#include <QWidget>

class OSymbolButton;
class ScriptEditorController;
class ScriptImageUploadCoordinator;

// The toolbar's image control: choose an image for the card's script, see the upload run, cancel
// it, and retry or choose another when it fails.
class ScriptImageUploadButton : public QWidget
{
    Q_OBJECT

public:
    // The button owns the coordinator; one per card and editor.
    ScriptImageUploadButton(ScriptEditorController *controller, ScriptImageUploadCoordinator *coordinator,
                            QWidget *parent = nullptr);
    ~ScriptImageUploadButton() override;

    ScriptImageUploadCoordinator *coordinator() const { return m_coordinator; }
    OSymbolButton *addButton() const { return m_add; }
    OSymbolButton *cancelButton() const { return m_cancel; }
    OAlert *errorAlert() const { return m_alert; }
    void chooseImage();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    QPointer<ScriptEditorController> m_controller;
    ScriptImageUploadCoordinator *m_coordinator;
    OSymbolButton *m_add;
    OSymbolButton *m_cancel;
    QPointer<OAlert> m_alert;
};
