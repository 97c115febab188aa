#pragma once

#include "OlvarApp/VoiceNotes/VoicePlayback.h"

#include <QUrl>
#include <QWidget>

class VoiceNotePlayerModel;
class VoiceNoteRow;

// The inline player of one voice note: its row, or "Unavailable" for an address it may not play
// (a file outside the take folder, anything not on the media host). It pauses when hidden.
class VoiceNotePlayer : public QWidget
{
    Q_OBJECT

public:
    VoiceNotePlayer(const QUrl &url, qint64 storedSeconds, VoicePlayback playback, QWidget *parent = nullptr);

    // Null for an address that does not play.
    VoiceNotePlayerModel *model() const { return m_model; }
    VoiceNoteRow *row() const { return m_row; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    VoiceNotePlayerModel *m_model = nullptr;
    VoiceNoteRow *m_row = nullptr;
};
