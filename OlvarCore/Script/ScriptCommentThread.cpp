/*
 * Hashes a thread from its root, its reply count and its replies in order.
 */
#include "OlvarCore/Script/ScriptCommentThread.h"

size_t qHash(const ScriptCommentThread &thread, size_t seed)
{
    seed = qHashMulti(seed, thread.root, thread.replies.size());
    for (const ScriptComment &reply : thread.replies)
        seed = qHashMulti(seed, reply);
    return seed;
}
