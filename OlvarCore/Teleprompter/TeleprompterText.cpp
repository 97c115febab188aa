/*
 * Works out what a prompter needs from its script and keys: text cut into spoken and cue pieces, a
 * word total, a minutes-and-seconds text and the action behind a key name. The functions do not
 * call one another; what outlives a call is constant, namely the compiled cue pattern and the key
 * table.
 */
#include "OlvarCore/Teleprompter/TeleprompterRules.h"

#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace TeleprompterRules {

QList<CuePiece> splitCues(const QString &text)
{
    // A cue is a short bracketed direction on one line; brackets do not nest.
    static const IcuRegex cue(QStringLiteral(R"(\[[^\]\n]{1,200}\])"));
    QList<CuePiece> pieces;
    // `copied` is the end of the text already handed out, so the pieces joined in order give the
    // input back. "Hi [pause] go" matches at 3 to 10 and yields "Hi ", "[pause]" and " go".
    qsizetype copied = 0;
    for (const IcuRegex::Match &match : cue.allMatches(text)) {
        if (match.start > copied)
            pieces.append(CuePiece{text.sliced(copied, match.start - copied), false});
        pieces.append(CuePiece{text.sliced(match.start, match.length()), true});
        copied = match.end;
    }
    if (copied < text.size())
        pieces.append(CuePiece{text.sliced(copied), false});
    // Only an empty text arrives here without pieces; callers still get one plain piece.
    if (pieces.isEmpty())
        pieces.append(CuePiece{text, false});
    return pieces;
}

qint64 wordCount(const QList<PrompterBlock> &blocks)
{
    qint64 count = 0;
    for (const PrompterBlock &block : blocks) {
        // Reset per block, so a word ending one block and a word opening the next count as two.
        bool inWord = false;
        for (const QChar c : block.text()) {
            const bool space = UnicodeText::isWhitespaceOrNewline(c.unicode());
            if (!space && !inWord)
                ++count;
            inWord = !space;
        }
    }
    return count;
}

QString formatTime(double seconds)
{
    // Rounding comes before the split, so 59.6 gives "1:00" and not "0:60".
    const double rounded = std::round(seconds);
    qint64 total = 0;
    // Negative and NaN times show as zero; a time beyond 64 bits stays at the largest one.
    if (rounded >= 9.2e18)
        total = std::numeric_limits<qint64>::max();
    else if (rounded > 0)
        total = qint64(rounded);
    // Minutes do not roll over into hours: 3725 seconds give "62:05".
    return QString::number(total / 60) + u':' + QString::number(total % 60).rightJustified(2, u'0');
}

std::optional<Action> action(const QString &keyName)
{
    static constexpr std::array<std::pair<const char *, Action>, 17> keys{{
        {" ", Action::Toggle},
        {"k", Action::Toggle},
        {"K", Action::Toggle},
        {"up", Action::Faster},
        {"down", Action::Slower},
        {"+", Action::Bigger},
        {"=", Action::Bigger},
        {"-", Action::Smaller},
        {"_", Action::Smaller},
        {"left", Action::Back},
        {"right", Action::Forward},
        {"home", Action::Restart},
        {"r", Action::Restart},
        {"R", Action::Restart},
        {"m", Action::Mirror},
        {"M", Action::Mirror},
        {"escape", Action::Close},
    }};
    // The comparison is case-sensitive, which is why letter keys are listed in both cases.
    for (const auto &[name, result] : keys) {
        if (keyName == QLatin1StringView(name))
            return result;
    }
    return std::nullopt;
}

} // namespace TeleprompterRules
