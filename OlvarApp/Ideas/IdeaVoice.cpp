/*
 * Builds the voice widgets that the ideas screens share. The two fill functions lay out a
 * container supplied by the caller, and block creates the complete voice note widget for one idea.
 * fillRecordingRow hands back pointers to the dot and the timer, and show must then be called to
 * bring them up to date with the take.
 */
#include "OlvarApp/Ideas/IdeaVoice.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/Ideas/IdeaVoiceNote.h"
#include "OlvarApp/VoiceNotes/SavedVoiceRecorder.h"
#include "OlvarApp/VoiceNotes/VoiceControls.h"
#include "OlvarApp/VoiceNotes/VoiceTake.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/Ideas/IdeasStore.h"

#include "Platform/BackendClient/BackendClient.h"

#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QVBoxLayout>

namespace IdeaVoice {

// The container must come without a layout, because Qt does not replace one that is already set.
void fillMicrophoneNotice(QWidget *container, int margin)
{
    container->setObjectName(QStringLiteral("microphoneOff"));
    auto *off = new QVBoxLayout(container);
    off->setContentsMargins(margin, margin, margin, margin);
    off->setSpacing(6);
    off->addWidget(InspectorStyle::label(QString::fromUtf8(microphoneOffTitle),
                                         InspectorStyle::weighted(OFont::subheadline(), QFont::DemiBold), OColors::ink,
                                         container));
    QLabel *help = InspectorStyle::label(QString::fromUtf8(microphoneOffHelp), OFont::caption(), OColors::inkSecondary,
                                         container);
    help->setWordWrap(true);
    off->addWidget(help);
}

QWidget *block(IdeasStore *store, const PlannerIdea &idea, QWidget *parent)
{
    // Without a store or its supabase the playback is set up with a null network, and the block is
    // still built.
    QNetworkAccessManager *network = store && store->supabase() ? store->supabase()->client()->network() : nullptr;
    // The nullptr is the recorder, which IdeaVoiceNote passes on to its VoiceTake.
    return new IdeaVoiceNote(store, idea, VoicePlayback::application(network), nullptr, parent);
}

// Needs a row returned by fillRecordingRow, since both pointers are null by default. It reads the
// take once, so the caller repeats it as the take changes.
void RecordingRow::show(const VoiceTake &take) const
{
    timer->setText(take.clockText());
    dot->setVisible(!take.recorder()->isStarting());
}

RecordingRow fillRecordingRow(QWidget *row, const QMargins &margins, VoiceTake *take)
{
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(margins);
    line->setSpacing(12);
    QWidget *dot = VoiceControls::recordingDot(10, row);
    dot->setObjectName(QStringLiteral("ideaRecordingDot"));
    line->addWidget(dot);
    // The timer starts empty and gets its first text from show.
    QLabel *timer = InspectorStyle::label(QString(), OFont::headline(), OColors::ink, row);
    timer->setObjectName(QStringLiteral("ideaRecordingTimer"));
    line->addWidget(timer);
    line->addStretch();
    auto *stop = new InkCapsuleButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"),
                                      InspectorStyle::weighted(OFont::subheadline(), QFont::DemiBold), QSizeF(14, 7),
                                      false, row);
    stop->setObjectName(QStringLiteral("ideaStopRecording"));
    stop->setAccessibleName(QStringLiteral("Stop"));
    // Stop goes straight to the take, so callers have nothing to wire. Qt drops the connection
    // when the button or the take is destroyed.
    QObject::connect(stop, &QAbstractButton::clicked, take, &VoiceTake::stop);
    line->addWidget(stop);
    // Both widgets are children of row, so the returned pointers are valid only as long as it
    // keeps them.
    return {dot, timer};
}

} // namespace IdeaVoice
