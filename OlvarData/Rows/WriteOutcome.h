#pragma once

#include <QString>

#include <optional>

// What became of one write a screen asked for: done, or refused with the sentence to show.
// Screens read this, never the store's `lastError` or a count of rows, to learn what happened.
class WriteOutcome
{
public:
    static WriteOutcome done() { return WriteOutcome(std::nullopt); }
    static WriteOutcome refused(QString sentence) { return WriteOutcome(std::move(sentence)); }

    bool isDone() const { return !m_refusal; }
    explicit operator bool() const { return isDone(); }
    // The sentence to show; empty when done.
    QString refusal() const { return m_refusal.value_or(QString()); }

    friend bool operator==(const WriteOutcome &, const WriteOutcome &) = default;

private:
    explicit WriteOutcome(std::optional<QString> refusal)
        : m_refusal(std::move(refusal))
    { }

    std::optional<QString> m_refusal;
};
