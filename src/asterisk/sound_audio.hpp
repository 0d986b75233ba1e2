#pragma once
// The audio side of uploaded sounds: reading an uploaded WAV into samples, mixing and
// resampling them, and writing the one form Asterisk plays here (16-bit mono at 8000 per second).

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/folder.hpp"
#include "core/result.hpp"

namespace quolix::asterisk {

// The sample rate of every sound the server writes.
inline constexpr int sound_rate = 8000;

// Sample rates an uploaded WAV may state, both ends allowed.
inline constexpr int lowest_upload_rate = 4000;
inline constexpr int highest_upload_rate = 192000;

// An uploaded WAV's samples, interleaved by frame, each in -1 to 1.
struct UploadedAudio {
    int channels = 1;
    int rate = 0;
    std::vector<float> samples;
};

// Reads a RIFF WAVE file of integer samples. A refusal is the Error's sentence (English, for the
// catalogue): not a WAV file (or not an uncompressed one), floating point samples, a rate outside
// 4000 to 192000, or data that is cut short or damaged.
Result<UploadedAudio> read_uploaded_wav(std::string_view bytes);

// One value per chunk of `size` samples (the last chunk may be shorter): the chunk's mean.
std::vector<float> chunk_levels(std::span<const float> samples, std::size_t size);

// `count` samples at positions i * ratio of the mono samples, each interpolated linearly
// between its two neighbours.
std::vector<float> resample_linear(std::span<const float> mono, double ratio, std::size_t count);

// Writes the samples as a 16-bit mono WAV at 8000 per second into a new file of the folder,
// renamed over `name` when whole, so that a reader never sees half a sound. The work file is
// removed when anything fails.
Status write_sound_wav(const Folder& folder, std::string_view name, std::span<const float> samples);

}  // namespace quolix::asterisk
