/*
 * Builds two small pieces of the card inspector: a titled box that holds a section's place, and a
 * banner about the script's lock. The banner has no state of its own beyond its label; each change
 * signal from the store makes refresh read the notice for its card again. An empty text hides the
 * whole banner.
 */
#include "OlvarApp/CardInspector/InspectorPlaceholders.h"

#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>


SectionPlaceholder::SectionPlaceholder(const QString &title, int height, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholder-") + title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(InspectorStyle::sectionCaption(title, this));
    auto *box = new InspectorBox(12, this);
    box->setFixedHeight(height);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(box);
}

ScriptLockBanner::ScriptLockBanner(BoardsStore *store, QString cardID, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_cardID(std::move(cardID))
    , m_label(InspectorStyle::label(QString(), OFont::footnote(), OColors::ink, this))
{
    setObjectName(QStringLiteral("scriptLockBanner"));
    auto *row = new QHBoxLayout(this);
    // The left margin keeps the text clear of the icon that paintEvent draws at x 10: the icon's
    // width plus a gap of 8.
    row->setContentsMargins(10 + 8 + int(Symbols::boxSize(11)), 10, 10, 10);
    m_label->setWordWrap(true);
    row->addWidget(m_label);
    // Without a store nothing is connected and refresh finds no text, so the banner stays hidden.
    if (store)
        connect(store, &BoardsStore::scriptLockNoticesChanged, this, &ScriptLockBanner::refresh);
    refresh();
}

const QString &ScriptLockBanner::pendingText()
{
    static const QString text = QStringLiteral("Your latest script is kept on this device and saves by itself when "
                                               "the share-link editor stops (Olvar tries again every minute).");
    return text;
}

QString ScriptLockBanner::text() const
{
    return m_label->text();
}

// A lock notice wins over a pending script, so the pending text shows only when the store has no
// notice for this card.
void ScriptLockBanner::refresh()
{
    QString text;
    if (m_store) {
        if (const std::optional<QString> notice = m_store->scriptLockNotice(m_cardID))
            text = *notice;
        else if (m_store->hasPendingScript(m_cardID))
            text = pendingText();
    }
    m_label->setText(text);
    setVisible(!text.isEmpty());
    setAccessibleName(text);
}

void ScriptLockBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = oColor(OColors::priorityMedium);
    // Copied before the alpha drops to 0.1, so the icon keeps the full colour over the faint box.
    const QColor icon = tint;
    tint.setAlphaF(0.1f);
    Painting::roundedRect(painter, QRectF(rect()), 10, tint);
    const qreal size = Symbols::boxSize(11);
    Symbols::paint(painter, QRectF(10, 10 + 2, size, size), QStringLiteral("lock.fill"), icon);
}
