/*
 * Turns a stored script into the blocks the prompter shows. blocks() drops null characters,
 * returns nothing for blank text and sends the rest either to a line splitter or, when a tag is
 * found, to HtmlScanner. The scanner walks the tokens once: tags change its state, text is decoded
 * and added to a pending block, and closing that block tidies its white space and moves it to the
 * result. Patterns and name sets are shared by all calls, while scanner state lasts for one
 * script.
 */
#include "OlvarCore/Teleprompter/TeleprompterRules.h"

#include "OlvarCore/Text/IcuRegex.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QHash>
#include <QSet>

#include <utility>

// The teleprompter reads any markup leniently, without the script document model: one pass over
// the tokens of the text, never failing, keeping only what is read aloud.
namespace TeleprompterRules {
namespace {

using Kind = PrompterBlock::Kind;

struct Patterns
{
    // Only decides between HTML and plain text. The name must directly follow the bracket, so "a <
    // b" stays plain text.
    IcuRegex tag{QStringLiteral(R"(</?[a-z][a-z0-9]*(\s[^>]*)?/?>)"), IcuRegex::CaseInsensitive};
    // Comment | tag (1: name, 2: attribute text, quoted values may hold ">") | text run (3) | lone "<".
    IcuRegex token{
        QStringLiteral(R"(<!--[\s\S]*?-->|</?([A-Za-z][A-Za-z0-9]*)\b((?:"[^"]*"|'[^']*'|[^"'>])*+)>|([^<]+)|<)")};
    // The semicolon is required, so "&amp" without one is left as written.
    IcuRegex entity{QStringLiteral(R"(&(#x[0-9a-f]+|#\d+|[a-z]+);)"), IcuRegex::CaseInsensitive};
    IcuRegex nonEditable{QStringLiteral(R"(contenteditable\s*=\s*["']?false)"), IcuRegex::CaseInsensitive};

    // These have no content, so tag() neither opens nor closes a region for them.
    QSet<QString> selfClosing{u"img"_qs,  u"br"_qs,  u"hr"_qs,  u"input"_qs, u"source"_qs, u"meta"_qs,
                              u"link"_qs, u"wbr"_qs, u"col"_qs, u"area"_qs,  u"embed"_qs,  u"track"_qs};
    QSet<QString> leftOut{u"figure"_qs,   u"figcaption"_qs, u"img"_qs,     u"picture"_qs, u"video"_qs,
                          u"audio"_qs,    u"iframe"_qs,     u"svg"_qs,     u"script"_qs,  u"style"_qs,
                          u"noscript"_qs, u"button"_qs,     u"canvas"_qs,  u"object"_qs,  u"template"_qs,
                          u"select"_qs,   u"input"_qs,      u"textarea"_qs};
    QSet<QString> bold{u"strong"_qs, u"b"_qs, u"mark"_qs};
    // An opening or closing tag of these ends the pending block. Headings, lists, items and
    // quotations have branches of their own earlier in tag().
    QSet<QString> block{u"p"_qs,       u"div"_qs,     u"h1"_qs,     u"h2"_qs,         u"h3"_qs,    u"h4"_qs,
                        u"h5"_qs,      u"h6"_qs,      u"li"_qs,     u"blockquote"_qs, u"tr"_qs,    u"pre"_qs,
                        u"section"_qs, u"article"_qs, u"header"_qs, u"footer"_qs,     u"table"_qs, u"ul"_qs,
                        u"ol"_qs,      u"dl"_qs,      u"dt"_qs,     u"dd"_qs,         u"hr"_qs};
    // Keys must be lower case, because resolveReference lowercases the name before looking it up.
    QHash<QString, QChar> namedReferences{
        {u"amp"_qs, QChar(0x26)},
        {u"lt"_qs, QChar(0x3C)},
        {u"gt"_qs, QChar(0x3E)},
        {u"quot"_qs, QChar(0x22)},
        {u"apos"_qs, QChar(0x27)},
        // A plain space on purpose: the prompter lets it collapse with its neighbours.
        {u"nbsp"_qs, QChar(0x20)},
        {u"zwj"_qs, QChar(0x200D)},
        {u"ndash"_qs, QChar(0x2013)},
        {u"mdash"_qs, QChar(0x2014)},
        {u"hellip"_qs, QChar(0x2026)},
        {u"lsquo"_qs, QChar(0x2018)},
        {u"rsquo"_qs, QChar(0x2019)},
        {u"ldquo"_qs, QChar(0x201C)},
        {u"rdquo"_qs, QChar(0x201D)},
        {u"bull"_qs, QChar(0x2022)},
        {u"middot"_qs, QChar(0x00B7)},
        {u"copy"_qs, QChar(0x00A9)},
        {u"reg"_qs, QChar(0x00AE)},
        {u"trade"_qs, QChar(0x2122)},
        {u"rupee"_qs, QChar(0x20B9)},
        {u"zwnj"_qs, QChar(0x200C)},
    };
};

const Patterns &patterns()
{
    // Built on first use and constant afterwards; C++ runs this initialisation once even when
    // several threads arrive together.
    static const Patterns shared;
    return shared;
}

bool isWhitespace(QChar c)
{
    return UnicodeText::isWhitespaceOrNewline(c.unicode());
}

// Every run of white space, line breaks included, becomes one space.
QString collapseWhitespace(QStringView text)
{
    // A run at either end also leaves one space, which keeps words in neighbouring segments apart;
    // callers trim the ends of the whole line or block.
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (isWhitespace(c)) {
            if (!inRun)
                out += u' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

bool hasVisibleCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !isWhitespace(c); });
}

// The value of a numeric reference in ASCII digits, or nothing when it names no character.
std::optional<char32_t> numericReference(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    char32_t value = 0;
    // ICU's \d also matches digits outside ASCII; those end in nothing here, and the reference
    // stays in the text as written.
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        value = value * char32_t(base) + char32_t(digit);
        // Checking after each digit also prevents overflow: the value is at most 0x10FFFF before
        // the next multiplication by 16, which fits in 32 bits.
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    // Surrogate values are only halves of a UTF-16 pair and name no character on their own.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

// Takes the part between "&" and ";". Nothing means unknown, and decodeEntities then keeps the
// source text.
std::optional<QString> resolveReference(const QString &name)
{
    if (!name.startsWith(u'#')) {
        const auto found = patterns().namedReferences.constFind(UnicodeText::lowercased(name));
        if (found == patterns().namedReferences.cend())
            return std::nullopt;
        return QString(*found);
    }
    const bool hex = name.size() >= 2 && (name[1] == u'x' || name[1] == u'X');
    // "#x2014" is cut to "2014" in base 16 and "#8212" to "8212" in base 10; both give the same
    // dash.
    const std::optional<char32_t> value = numericReference(QStringView(name).sliced(hex ? 2 : 1), hex ? 16 : 10);
    if (!value)
        return std::nullopt;
    // A character above 0xFFFF takes two UTF-16 units, hence a string and not a single QChar.
    return QString::fromUcs4(&*value, 1);
}

// Each line with content becomes one paragraph. Character references are not decoded on this path.
QList<PrompterBlock> plainTextBlocks(const QString &text)
{
    QList<PrompterBlock> result;
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        QString line = rawLine.toString();
        line.remove(u'\r');
        line = UnicodeText::trimmedSpacesAndTabs(collapseWhitespace(line));
        if (!line.isEmpty())
            result.append(PrompterBlock{Kind::Paragraph, std::nullopt, {PrompterSegment{line, false}}});
    }
    return result;
}

// Holds at most one block under construction, m_pending. Text that arrives without one starts a
// block of kind Quote inside a quotation, otherwise of m_currentKind. Nothing is collected while
// m_skipDepth is above zero.
class HtmlScanner
{
public:
    QList<PrompterBlock> read(const QString &html)
    {
        const Patterns &p = patterns();
        for (const IcuRegex::Match &token : p.token.allMatches(html)) {
            const auto [nameStart, nameEnd] = token.groups.value(1, {-1, -1});
            const auto [textStart, textEnd] = token.groups.value(3, {-1, -1});
            if (nameStart >= 0) {
                const auto [attrStart, attrEnd] = token.groups.value(2, {-1, -1});
                const QStringView attributes
                    = attrStart >= 0 ? QStringView(html).sliced(attrStart, attrEnd - attrStart) : QStringView();
                // Lower case is needed for the name sets and comparisons in tag().
                tag(html.sliced(nameStart, nameEnd - nameStart).toLower(), attributes, html[token.start + 1] == u'/');
            } else if (textStart >= 0) {
                text(html.sliced(textStart, textEnd - textStart));
            } else if (token.length() == 1) {
                // "3 < 5" arrives as "3 ", "<" and " 5"; closePending joins the three into one
                // segment again.
                text(QStringLiteral("<"));
            } // else a comment
        }
        // Text after the last block tag, or in an element left open, is still pending here.
        closePending();
        // Moves the result out and leaves the other state as it is, so every script needs a new
        // scanner.
        return std::move(m_result);
    }

private:
    struct RawSegment
    {
        QString text;
        bool strong = false;
    };
    struct Pending
    {
        Kind kind;
        std::optional<QString> marker;
        QList<RawSegment> segments;
    };
    // One open list; nested lists stack up, and each numbers its own items.
    struct List
    {
        bool ordered = false;
        int counter = 0;
    };
    // A non-editable element still open, and how many elements of its name are open inside it.
    struct HiddenRegion
    {
        QString name;
        int depth = 1;
    };

    Kind kindOutsideBlocks() const { return m_quoteDepth > 0 ? Kind::Quote : Kind::Paragraph; }

    // Replaces whatever is pending without emitting it, so callers close the old block first or
    // check that there is none.
    void startPending(Kind kind, std::optional<QString> marker = std::nullopt)
    {
        m_pending = Pending{kind, std::move(marker), {}};
    }

    void text(const QString &raw)
    {
        if (m_skipDepth > 0)
            return;
        // Decoding comes after the split into tokens, so "&lt;b&gt;" is read as text and never
        // acts as a tag.
        QString decoded = decodeEntities(raw);
        if (hasVisibleCharacter(decoded)) {
            if (!m_pending)
                startPending(m_quoteDepth > 0 ? Kind::Quote : m_currentKind);
        } else if (!m_pending) {
            // White space between blocks starts nothing, but inside a pending block it is kept,
            // since it may separate two words in "<b>a</b> <i>b</i>".
            return;
        }
        m_pending->segments.append(RawSegment{std::move(decoded), m_boldDepth > 0});
    }

    // The order of the checks matters: left-out elements and hidden regions are tracked even while
    // skipping, or their end tags could not end the skipping. Structure is handled only after
    // that.
    void tag(const QString &name, QStringView attributes, bool closing)
    {
        const Patterns &p = patterns();
        const bool selfClosing
            = p.selfClosing.contains(name) || UnicodeText::trimmedSpacesAndTabs(attributes.toString()).endsWith(u'/');
        const bool opening = !closing && !selfClosing;

        // A self-closing left-out element never opened a region, so its stray end tag ("</img>")
        // must not close the region of the element around it.
        if (p.leftOut.contains(name)) {
            if (selfClosing)
                return;
            // Counts nesting, so a video inside a figure goes 1, 2, 1, 0 and text resumes only
            // after the outer end tag.
            if (opening)
                ++m_skipDepth;
            else
                lowerSkipDepth();
            return;
        }
        if (opening && p.nonEditable.search(attributes.toString())) {
            // Each entry in m_hidden stands for one step of m_skipDepth; the two are raised and
            // lowered together.
            ++m_skipDepth;
            m_hidden.append(HiddenRegion{name});
            return;
        }
        // A non-editable element ends at its own end tag; elements of the same name opened inside
        // it are counted so that their end tags do not end it early.
        if (!m_hidden.isEmpty() && !selfClosing && m_hidden.last().name == name) {
            if (opening) {
                ++m_hidden.last().depth;
            } else if (--m_hidden.last().depth == 0) {
                // In <div contenteditable="false">a<div>b</div>c</div>d the depth goes 1, 2, 1, 0,
                // and only "d" is kept.
                m_hidden.removeLast();
                lowerSkipDepth();
            }
            return;
        }
        // Tags inside skipped content must not touch the bold, quotation or list state of the text
        // around it.
        if (m_skipDepth > 0)
            return;

        if (name == u"br") {
            if (m_pending) {
                // The next line keeps the kind but gets no marker, so a broken list item shows its
                // bullet or number once. A second break in a row adds no empty block.
                const Kind kind = m_pending->kind;
                closePending();
                startPending(kind);
            }
        } else if (p.bold.contains(name)) {
            // The floor of zero keeps a stray end tag from cancelling a later opening one.
            if (closing)
                m_boldDepth = std::max(0, m_boldDepth - 1);
            else
                ++m_boldDepth;
        } else if (name == u"td" || name == u"th") {
            if (closing)
                return;
            if (!m_pending)
                startPending(Kind::Paragraph);
            // Cells of a row share one block: <td>A</td><td>B</td> becomes "A · B". The count
            // returns to zero whenever a block closes.
            if (m_cellCount >= 1)
                m_pending->segments.append(RawSegment{QStringLiteral(" \u00B7 "), false});
            ++m_cellCount;
        } else if (name == u"ul" || name == u"ol") {
            // Closing first emits the text of an outer item before the items of a list nested in
            // it.
            closePending();
            if (!closing)
                m_lists.append(List{name == u"ol", 0});
            else if (!m_lists.isEmpty())
                m_lists.removeLast();
            m_currentKind = Kind::Paragraph;
        } else if (name == u"blockquote") {
            closePending();
            m_quoteDepth = closing ? std::max(0, m_quoteDepth - 1) : m_quoteDepth + 1;
            m_currentKind = kindOutsideBlocks();
        } else if (name == u"li") {
            if (closing) {
                closePending();
                return;
            }
            QString marker = QStringLiteral("\u2022");
            // The counter starts at 0 and is raised first, so the items of an ordered list read
            // "1.", "2." and so on. An item outside any list gets the bullet.
            if (!m_lists.isEmpty() && m_lists.last().ordered)
                marker = QString::number(++m_lists.last().counter) + u'.';
            closePending();
            startPending(Kind::Item, std::move(marker));
            m_currentKind = Kind::Item;
        } else if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
            closePending();
            if (closing) {
                m_currentKind = kindOutsideBlocks();
            } else {
                // Started here and not by the first text, because text() would choose Quote for a
                // heading inside a quotation.
                startPending(Kind::Heading);
                m_currentKind = Kind::Heading;
            }
        } else if (p.block.contains(name)) {
            // Paragraphs inside a list item do not split it.
            if (m_pending && m_pending->kind == Kind::Item && name == u"p")
                return;
            // No new block is started; the next visible text does that, so empty containers leave
            // nothing behind.
            closePending();
            m_currentKind = kindOutsideBlocks();
        }
    }

    void lowerSkipDepth() { m_skipDepth = std::max(0, m_skipDepth - 1); }

    void closePending()
    {
        // Emptying m_pending first means that no early return below can leave a finished block
        // open.
        std::optional<Pending> pending = std::exchange(m_pending, std::nullopt);
        m_cellCount = 0;
        if (!pending)
            return;

        QList<PrompterSegment> segments;
        for (const RawSegment &raw : std::as_const(pending->segments)) {
            QString collapsed = collapseWhitespace(raw.text);
            if (collapsed.isEmpty())
                continue;
            // Neighbours with the same look merge, so tags that don't change the look do not split
            // a segment.
            if (!segments.isEmpty() && segments.last().strong == raw.strong)
                segments.last().text += collapsed;
            else
                segments.append(PrompterSegment{std::move(collapsed), raw.strong});
        }
        if (segments.isEmpty())
            return;

        // Only the outer ends are trimmed; spaces between segments separate words. With a single
        // segment, first and last are the same string.
        QString &first = segments.first().text;
        qsizetype leading = 0;
        while (leading < first.size() && first[leading] == u' ')
            ++leading;
        first.remove(0, leading);
        QString &last = segments.last().text;
        qsizetype end = last.size();
        while (end > 0 && last[end - 1] == u' ')
            --end;
        last.truncate(end);
        // Trimming can empty a segment: <p><b>Hi</b> </p> leaves "Hi" and a plain space, and the
        // latter goes here.
        segments.removeIf([](const PrompterSegment &s) { return s.text.isEmpty(); });

        if (std::any_of(segments.cbegin(), segments.cend(),
                        [](const PrompterSegment &s) { return hasVisibleCharacter(s.text); }))
            m_result.append(PrompterBlock{pending->kind, std::move(pending->marker), std::move(segments)});
    }

    QList<PrompterBlock> m_result;
    std::optional<Pending> m_pending;
    Kind m_currentKind = Kind::Paragraph;
    int m_skipDepth = 0;
    int m_boldDepth = 0;
    int m_quoteDepth = 0;
    QList<List> m_lists;
    int m_cellCount = 0;
    QList<HiddenRegion> m_hidden;
};

} // namespace

QList<PrompterBlock> blocks(const std::optional<QString> &script)
{
    QString text = script.value_or(QString());
    text.remove(QChar(u'\0'));
    // A missing script was turned into an empty string above, so it ends here too.
    if (UnicodeText::isBlank(text))
        return {};
    if (!patterns().tag.search(text))
        return plainTextBlocks(text);
    return HtmlScanner().read(text);
}

// Makes a single pass over the original text, so "&amp;lt;" becomes "&lt;" and is not decoded
// again.
QString decodeEntities(const QString &text)
{
    const QList<IcuRegex::Match> matches = patterns().entity.allMatches(text);
    if (matches.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    // End of the last reference handled; the text from here to the next match is copied unchanged.
    qsizetype copied = 0;
    for (const IcuRegex::Match &match : matches) {
        out += QStringView(text).sliced(copied, match.start - copied);
        if (const std::optional<QString> resolved = resolveReference(match.captured(text, 1)))
            out += *resolved;
        else
            out += QStringView(text).sliced(match.start, match.length());
        copied = match.end;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace TeleprompterRules
