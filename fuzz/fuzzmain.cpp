// The libFuzzer driver of one target (VLM_FUZZ_TARGET, set by fuzz/CMakeLists.txt).
#include "targets.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Translations and the file code need an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return vlm::fuzz::fuzzOne(vlm::fuzz::Target::VLM_FUZZ_TARGET, data, size);
}
