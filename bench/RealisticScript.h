/*
 * Builds HTML test text by running a fixed vocabulary through a repeating sequence of twelve block
 * shapes. One running word count drives it all: it picks the next word, decides that word's inline
 * markup and ends the loop, so equal targets give equal text.
 */
#pragma once

#include <QString>

#include <array>

// A script as the editor stores it: paragraphs with marks and links, headings, bulleted,
// numbered and to-do lists, quotes, now and then a divider. Deterministic, of about `wordTarget` words.
inline QString realisticScript(int wordTarget)
{
    static constexpr std::array<const char *, 24> words{
        "hook",     "camera", "today", "we",   "talk", "about", "the",   "planner", "and",    "why", "it",   "matters",
        "creators", "often",  "skip",  "this", "step", "so",    "let's", "look",    "closer", "at",  "each", "scene",
    };
    QString html;
    int word = 0;
    int paragraph = 0;
    auto nextWord = [&] { return QString::fromLatin1(words[size_t(word++ % int(words.size()))]); };
    auto sentence = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            const QString w = nextWord();
            if (i)
                text += QLatin1Char(' ');
            // `word` has already moved past `w` here: the 6th word gives 42 % 31 = 11 and gains
            // escaped entities, the 14th gives 98 % 31 = 5 and becomes a link. As 31 and 24 share
            // no factor, the markup falls on different vocabulary words from round to round.
            switch ((word * 7) % 31) {
            case 0:
                text += "<strong>" + w + "</strong>";
                break;
            case 3:
                text += "<em>" + w + "</em>";
                break;
            case 5:
                text += "<a href=\"https://example.com/ref?a=1&amp;b=" + QString::number(word) + "\">" + w + "</a>";
                break;
            case 9:
                text += "<mark><u>" + w + "</u></mark>";
                break;
            case 11:
                text += w + " &amp; &lt;co&gt;";
                break;
            default:
                text += w;
            }
        }
        return text;
    };
    // The count is checked only between blocks, so the last block may run past the target: 100
    // gives a 5-word heading and two 60-word paragraphs, 125 words in all. A target of zero or
    // less gives an empty string.
    while (word < wordTarget) {
        switch (paragraph++ % 12) {
        case 0:
            html += "<h2>" + sentence(5) + "</h2>";
            break;
        case 4:
            html += "<ul>";
            for (int i = 0; i < 4; ++i)
                html += "<li>" + sentence(8) + "</li>";
            html += "</ul>";
            break;
        case 7:
            html += "<ol>";
            for (int i = 0; i < 3; ++i)
                html += "<li>" + sentence(10) + "</li>";
            html += "</ol>";
            break;
        case 9:
            html += "<ul>";
            for (int i = 0; i < 3; ++i)
                html
                    += QStringLiteral("<li data-checked=\"%1\">").arg(i % 2 ? "true" : "false") + sentence(6) + "</li>";
            html += "</ul>";
            break;
        case 10:
            html += "<blockquote>" + sentence(20) + "</blockquote><hr>";
            break;
        default:
            html += "<p>" + sentence(60) + "</p>";
        }
    }
    return html;
}
