#include "widgets/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initVlmResources() { Q_INIT_RESOURCE(vlm); }

namespace vlm {

void initResources()
{
    static const bool done = (initVlmResources(), true);
    (void)done;
}

}  // namespace vlm
