#pragma once

#include "OlvarCore/Model/ScriptVersion.h"

#include <QWidget>

#include <functional>
#include <optional>

class OButton;
class OSymbolButton;
class QLabel;
class QTextEdit;
class SegmentedPicker;

// One saved version, pushed inside the version history: by default what changed since the version
// saved before it, word by word; a switch shows its full text instead. "Restore" hands it back
// to the card (never for the newest version).
class ScriptVersionDetailView : public QWidget
{
    Q_OBJECT

public:
    ScriptVersionDetailView(ScriptVersion version, std::optional<ScriptVersion> previous, bool isLatest,
                            std::function<void()> onRestore, QWidget *parent = nullptr);

    const ScriptVersion &version() const { return m_version; }
    // 0 the comparison ("Changes"), anything else the full text.
    int mode() const { return m_mode; }
    void setMode(int mode);

    SegmentedPicker *picker() const { return m_picker; }
    OButton *restoreButton() const { return m_restore; }
    OSymbolButton *backButton() const { return m_back; }
    QString title() const;
    // The content as shown, and whether it is the comparison.
    QTextEdit *content() const { return m_content; }
    bool showsComparison() const;

signals:
    void back();

private:
    void build();

    ScriptVersion m_version;
    std::optional<ScriptVersion> m_previous;
    std::function<void()> m_onRestore;
    int m_mode = 0;
    OSymbolButton *m_back;
    QLabel *m_title;
    OButton *m_restore;
    SegmentedPicker *m_picker = nullptr;
    QTextEdit *m_content;
};
