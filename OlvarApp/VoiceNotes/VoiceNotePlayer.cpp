/*
 * Puts a voice note's row and its playback model together, or a plain label when the address may
 * not play. A click on the row toggles the model, and each change in the model is copied back to
 * the row as a fresh state.
 */
#include "OlvarApp/VoiceNotes/VoiceNotePlayer.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/VoiceNotes/VoiceNotePlayerModel.h"
#include "OlvarApp/VoiceNotes/VoiceNoteRow.h"

#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>

VoiceNotePlayer::VoiceNotePlayer(const QUrl &url, qint64 storedSeconds, VoicePlayback playback, QWidget *parent)
    : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    if (!url.isValid() || url.isEmpty() || VoiceNotePlayerModel::sourceOf(url) == VoiceNotePlayerModel::Source::Unavailable) {
        QLabel *unavailable = InspectorStyle::label(QStringLiteral("Unavailable"), OFont::caption(), OColors::inkTertiary, this);
        unavailable->setObjectName(QStringLiteral("voiceUnavailable"));
        line->addWidget(unavailable, 1);
        // Leaves m_model and m_row null, which hideEvent() and users of the accessors must allow
        // for.
        return;
    }
    m_model = new VoiceNotePlayerModel(url, storedSeconds, std::move(playback), this);
    m_row = new VoiceNoteRow(this);
    m_row->setObjectName(QStringLiteral("voiceNoteRow"));
    line->addWidget(m_row, 1);
    connect(m_row, &QAbstractButton::clicked, m_model, &VoiceNotePlayerModel::toggle);
    const auto follow = [this] { m_row->setState(m_model->rowState()); };
    connect(m_model, &VoiceNotePlayerModel::changed, m_row, follow);
    // The model does not emit changed() on construction, so the stored duration is shown by this
    // first call.
    follow();
}

void VoiceNotePlayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising the window; the note plays
    // on through those and pauses when the application hides the widget.
    if (m_model && !event->spontaneous())
        m_model->pause();
}
