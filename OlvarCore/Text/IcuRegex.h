#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A regular expression with ICU's syntax and matching rules ("\b", "\w", "\s" Unicode-aware,
// "(?i)" Unicode case folding, "$" also before a final line break). The pattern is compiled once;
// each call makes its own matcher, so one IcuRegex may be used from several threads at once.
class IcuRegex
{
public:
    enum Option {
        NoOptions = 0,
        CaseInsensitive = 0x1,
        MultiLine = 0x2, // "^" and "$" at line ends
        DotMatchesLineBreaks = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Match
    {
        // UTF-16 offsets into the searched text; a group that did not take part is (-1, -1).
        qsizetype start = -1;
        qsizetype end = -1;
        QList<std::pair<qsizetype, qsizetype>> groups; // index 0 is the whole match

        qsizetype length() const { return end - start; }
        QString captured(const QString &text, int group = 0) const;
    };

    explicit IcuRegex(const QString &pattern, Options options = NoOptions);
    ~IcuRegex();
    IcuRegex(IcuRegex &&) noexcept;
    IcuRegex &operator=(IcuRegex &&) noexcept;

    bool isValid() const;

    // A match anywhere in the text.
    bool search(const QString &text) const;
    // The whole text matches.
    bool matchesWhole(const QString &text) const;
    std::optional<Match> firstMatch(const QString &text, qsizetype from = 0) const;
    // Non-overlapping matches, left to right.
    QList<Match> allMatches(const QString &text) const;
    // Replaces every match; the replacement uses ICU's "$1" group references and "\" escapes.
    QString replaceAll(const QString &text, const QString &replacement) const;
    // Replaces every match by the text as it stands (no group references).
    QString replaceAllLiteral(const QString &text, const QString &replacement) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IcuRegex::Options)
