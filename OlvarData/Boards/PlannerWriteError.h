#pragma once

#include <exception>

// A write the backend accepted but that reached no row: row-level security hid it, or it was
// deleted meanwhile.
class PlannerWriteError : public std::exception
{
public:
    enum class Kind { DeletedNothing, UpdatedNothing };

    explicit PlannerWriteError(Kind kind)
        : m_kind(kind)
    { }

    static PlannerWriteError deletedNothing() { return PlannerWriteError(Kind::DeletedNothing); }
    static PlannerWriteError updatedNothing() { return PlannerWriteError(Kind::UpdatedNothing); }

    Kind kind() const { return m_kind; }

    const char *what() const noexcept override
    {
        switch (m_kind) {
        case Kind::DeletedNothing:
            return "The server didn't delete anything.";
        case Kind::UpdatedNothing:
            return "The card couldn't be updated. Your access may have changed, or the card was deleted.";
        }
        return "";
    }

private:
    Kind m_kind;
};
