#include "OlvarCore/Script/ScriptCommentThread.h"

#include "OlvarCore/Script/FieldHash.h"

size_t qHash(const ScriptCommentThread &thread, size_t seed)
{
    seed = FieldHash::of(seed, thread.root, thread.replies.size());
    for (const ScriptComment &reply : thread.replies)
        seed = FieldHash::combine(seed, reply);
    return seed;
}
