#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>

// The fuzz targets' entries as plain functions: the libFuzzer programs call them, and the
// regression test replays the corpora through them without libFuzzer.
namespace vlm::fuzz {

enum class Target {
    replies,   // every model's binary reply decoders and validators, by a leading byte
    ascii,     // the MZ44 ASCII reply and the typed numbers and hex texts
    unstuff,   // the 0x7E replies of the VR40 family: unstuffing and the verdicts
    px30bin,   // the PX30 .bin loader and the curve conversion
    vr40file,  // the VR40 code-memory file and its write decision
    vlmctl,    // the vlmctl command line, parsed and checked (no port opened)
};

constexpr Target AllTargets[] = {Target::replies, Target::ascii,    Target::unstuff,
                                 Target::px30bin, Target::vr40file, Target::vlmctl};

// The target's folder name under fuzz/corpus and fuzz/regressions.
QString targetName(Target t);

// Runs one input; always 0 (libFuzzer's convention). A fault shows as a crash or a
// sanitizer report.
int fuzzOne(Target t, const uint8_t *data, size_t size);

}  // namespace vlm::fuzz
