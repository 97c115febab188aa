#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Markup put together at random, mostly well nested plain text and elements, now and then a piece
// that is odd or malformed: a comment, a stray "<", a repeated attribute, "&nbsp;", a prefix.
inline QString randomMarkup(QRandomGenerator &random, int depth = 0)
{
    static const QStringList texts{
        "text", " ", "\n",     "\t",           "&amp;", "&#65;", "&#x1F600;",       "&lt;", ">",
        "]]",   "é", "\u2028", "&quot;&apos;", "<br>",  "<HR >", "<img src=\"a\">", "<BR/>"};
    static const QList<std::pair<QString, QString>> elements{{"<p>", "</p>"},
                                                             {"<b>", "</b>"},
                                                             {"<a href=\"x&amp;y\" title='a\tb'>", "</a>"},
                                                             {"<P>", "</P>"},
                                                             {"<span style=\"color:#f00\">", "</span>"},
                                                             {"<li data-checked=\"true\">", "</li>"},
                                                             {"<my-el x.y=\"&#10;\" >", "</my-el >"}};
    static const QStringList odd{"&",     "<",     "]]>",   "\r",     "<!--c-->",          "<p a=\"1\" a=\"2\">",
                                 "</ p>", "</p>",  "<o:p>", "<root>", "</root>",           "<p a=1>",
                                 "&#0;",  "<br/>", "<x/>",  "</br>",  "<img alt=\"a>b\">", "&nbsp;"};
    QString text;
    const int count = int(random.bounded(1, 5));
    for (int i = 0; i < count; ++i) {
        const int pick = int(random.bounded(100));
        if (pick < 4) {
            text += odd.at(random.bounded(odd.size()));
        } else if (pick < 50 || depth > 3) {
            text += texts.at(random.bounded(texts.size()));
        } else {
            const auto &[open, close] = elements.at(random.bounded(elements.size()));
            text += open + randomMarkup(random, depth + 1) + close;
        }
    }
    return text;
}
