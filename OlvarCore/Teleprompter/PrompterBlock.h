#pragma once

#include "OlvarCore/Json/RawEnum.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

// A run of prompter text with one look; strong runs come from bold or highlighted markup.
struct PrompterSegment
{
    QString text;
    bool strong = false;

    friend bool operator==(const PrompterSegment &, const PrompterSegment &) = default;
};

// One line group of the prompter: a heading, paragraph, list item or quotation.
struct PrompterBlock
{
    enum class Kind { Heading, Paragraph, Item, Quote };

    Kind kind = Kind::Paragraph;
    std::optional<QString> marker; // "•" or "1." before a list item
    QList<PrompterSegment> segments;

    // The segments' texts joined; the marker is not part of it.
    QString text() const;

    friend bool operator==(const PrompterBlock &, const PrompterBlock &) = default;
};

template<>
struct EnumTable<PrompterBlock::Kind>
{
    static constexpr const char *name = "Kind";
    static constexpr std::array entries{
        std::pair{PrompterBlock::Kind::Heading, "heading"},
        std::pair{PrompterBlock::Kind::Paragraph, "paragraph"},
        std::pair{PrompterBlock::Kind::Item, "item"},
        std::pair{PrompterBlock::Kind::Quote, "quote"},
    };
};

size_t qHash(const PrompterSegment &segment, size_t seed = 0);
size_t qHash(const PrompterBlock &block, size_t seed = 0);
