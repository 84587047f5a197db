#pragma once

namespace vlm {

// The pictures and icons live in a static library: their registration must be pulled
// in by a call before the first use of ":/res/...". Cheap and repeatable.
void initResources();

}  // namespace vlm
