/*
 * Creates the single shared notice object on its first use.
 */
#include "OlvarData/Todos/TodosDidChange.h"

TodosDidChange &TodosDidChange::center()
{
    static TodosDidChange center;
    return center;
}
