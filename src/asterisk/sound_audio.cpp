/*
 * Decodes an uploaded WAV held in memory into float samples and encodes mono float samples into a
 * 16-bit file, with libsndfile at both ends. read_uploaded_wav gives the library a MemoryFile
 * through a table of callbacks, refuses what it cannot take and scales the integers to floats.
 * Between the two ends, chunk_levels folds interleaved channels into one when its chunk size is
 * the channel count, and resample_linear changes the rate. write_sound_wav encodes into a work
 * file's descriptor and gives the file its name only after the encoder has closed.
 */
#include "asterisk/sound_audio.hpp"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "asterisk/file_names.hpp"
#include "core/folder.hpp"
#include "core/new_file.hpp"

namespace quolix::asterisk {
namespace {

constexpr std::string_view not_wav_sentence = "That is not a WAV file. MP3 and other formats cannot be taken.";
constexpr std::string_view floating_point_sentence =
    "That WAV is floating point audio, which cannot be taken. Save it as 16 bit.";
constexpr std::string_view odd_rate_sentence =
    "That WAV says it was recorded at a rate no recording has. Save it at 8 kHz or 44.1 kHz.";
constexpr std::string_view damaged_sentence = "That WAV is cut short or damaged.";

// libsndfile reads integer samples of every width scaled to the full 32-bit range.
constexpr float full_scale = 2147483648.0f;

// The uploaded bytes as a file for libsndfile to read.
struct MemoryFile {
    // A view, not a copy: the upload must outlive the libsndfile handle that reads through it.
    std::string_view bytes;
    // Stays between 0 and the size; memory_read relies on that when it subtracts it from the size.
    sf_count_t position = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

// A target outside the bytes is clamped, not refused: in 100 bytes, SEEK_END with offset 10 lands
// on 100.
sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? size : 0;
    file->position = std::clamp<sf_count_t>(base + offset, 0, size);
    return file->position;
}

// Hands over what is left when less than `count` remains, and 0 at the end, which libsndfile takes
// as the end of the file.
sf_count_t memory_read(void* into, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t left = static_cast<sf_count_t>(file->bytes.size()) - file->position;
    sf_count_t taken = std::clamp<sf_count_t>(count, 0, left);
    std::memcpy(into, file->bytes.data() + file->position, static_cast<std::size_t>(taken));
    file->position += taken;
    return taken;
}

// Fills the write slot of the callback table; the handle is opened for reading only.
sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

struct CloseSoundFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, CloseSoundFile>;

// The caller makes sure that four bytes follow `at`. The bytes 10 02 00 00 (hexadecimal) give
// 0x210, which is 528.
std::uint32_t little_endian_32(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// libsndfile shortens a data chunk whose header promises more than the file holds and reads the
// rest without a word; such a file lost its end, so the chunk list is walked here to find out.
bool data_chunk_fits(std::string_view bytes) {
    constexpr std::size_t chunk_header = 8;
    std::size_t at = 12;  // after "RIFF", the RIFF size and "WAVE"
    while (at + chunk_header <= bytes.size()) {
        // Held in 64 bits, so that adding a stated size near 4 GiB in the check below cannot wrap
        // round to a small number.
        std::uint64_t size = little_endian_32(bytes, at + 4);
        if (bytes.substr(at, 4) == "data") return at + chunk_header + size <= bytes.size();
        // RIFF pads a chunk of odd size with one byte: a 5-byte chunk at 12 puts the next header
        // at 12 + 8 + 5 + 1 = 26.
        at += chunk_header + size + (size & 1);
    }
    // Without a data chunk there is no promise to hold against the file's length; the checks on
    // what libsndfile reports still apply.
    return true;
}

bool is_integer_format(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_16: case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return true;
    default:
        return false;
    }
}

}  // namespace

Result<UploadedAudio> read_uploaded_wav(std::string_view bytes) {
    MemoryFile memory{bytes};
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    // Declared after `memory`, so it is destroyed first: the callbacks may still use `memory`
    // while the handle closes.
    SoundFile file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file) return Error::sentence(std::string(not_wav_sentence));
    int major = info.format & SF_FORMAT_TYPEMASK;
    int subtype = info.format & SF_FORMAT_SUBMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return Error::sentence(std::string(not_wav_sentence));
    // Asked before the integer test, which would refuse these too but with the less helpful
    // sentence.
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        return Error::sentence(std::string(floating_point_sentence));
    }
    // Compressed WAVs such as mu-law end here, with the same sentence as a file that is no WAV.
    if (!is_integer_format(subtype)) return Error::sentence(std::string(not_wav_sentence));
    if (info.samplerate < lowest_upload_rate || info.samplerate > highest_upload_rate) {
        return Error::sentence(std::string(odd_rate_sentence));
    }
    if (!data_chunk_fits(bytes) || info.channels < 1 || info.frames < 0) {
        return Error::sentence(std::string(damaged_sentence));
    }

    UploadedAudio audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    // Counts single samples, not frames: 100 stereo frames make 200, which is what sf_read_int
    // expects and returns.
    auto wanted = static_cast<sf_count_t>(info.frames) * info.channels;
    std::vector<int> raw(static_cast<std::size_t>(wanted));
    sf_count_t got = sf_read_int(file.get(), raw.data(), wanted);
    if (got != wanted || sf_error(file.get()) != SF_ERR_NO_ERROR) return Error::sentence(std::string(damaged_sentence));
    audio.samples.reserve(raw.size());
    // A 16-bit sample of 16384 arrives as 1073741824 and becomes 0.5; the lowest value becomes
    // exactly -1.
    for (int sample : raw) audio.samples.push_back(static_cast<float>(sample) / full_scale);
    return audio;
}

// With size 2, the samples 0.2, 0.4, 0.6 give 0.3 and 0.6: a short last chunk is divided by its
// own length, so it is not made quieter.
std::vector<float> chunk_levels(std::span<const float> samples, std::size_t size) {
    // A size of 0 would divide by zero below and keep the loop from advancing.
    size = std::max<std::size_t>(size, 1);
    std::vector<float> levels;
    levels.reserve(samples.size() / size + 1);
    for (std::size_t start = 0; start < samples.size(); start += size) {
        auto chunk = samples.subspan(start, std::min(size, samples.size() - start));
        float sum = 0.0f;
        for (float sample : chunk) sum += sample;
        levels.push_back(sum / static_cast<float>(chunk.size()));
    }
    return levels;
}

// The ratio is input rate over output rate. From 44100 to 8000 it is 5.5125, so output 1 lies at
// 5.5125 and takes 0.4875 of sample 5 and 0.5125 of sample 6.
std::vector<float> resample_linear(std::span<const float> mono, double ratio, std::size_t count) {
    std::vector<float> out;
    if (mono.empty()) return out;
    out.reserve(count);
    const std::size_t last = mono.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        double x = static_cast<double>(i) * ratio;
        // A count beyond what the samples cover would walk off their end; hold the last one.
        std::size_t k = std::min(static_cast<std::size_t>(x), last);
        std::size_t next = std::min(k + 1, last);
        // Past the end this grows beyond 1, but both neighbours are then the last sample and the
        // weights still add up to 1, so its value holds.
        float f = static_cast<float>(x - static_cast<double>(k));
        out.push_back(f * mono[next] + (1.0f - f) * mono[k]);
    }
    return out;
}

Status write_sound_wav(const Folder& folder, std::string_view name, std::span<const float> samples) {
    // A new file of the sounds folder, reached through its handle: the folder is Asterisk's group's
    // to write, so no name in it is written through.
    Result<NewFile> work = NewFile::create(folder, name);
    if (!work) return work.error();

    SF_INFO info{};
    info.channels = 1;
    info.samplerate = sound_rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor open when libsndfile closes, because fchmod and finish still
    // need it.
    SoundFile file(sf_open_fd(work->fd(), SFM_WRITE, &info, SF_FALSE));
    if (!file) return Error::io(sf_strerror(nullptr));

    std::vector<short> pcm;
    pcm.reserve(samples.size());
    for (float sample : samples) {
        // Scaled by 32767 on both sides, so that 1.0 fits a short; -1.0 gives -32767, and 0.5
        // gives 16383.5, cut to 16383.
        float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
        pcm.push_back(static_cast<short>(std::trunc(std::clamp(scaled, -32768.0f, 32767.0f))));
    }
    auto count = static_cast<sf_count_t>(pcm.size());
    if (sf_write_short(file.get(), pcm.data(), count) != count) return Error::io(sf_strerror(file.get()));
    // Closing writes the header's sizes; only then is the file whole.
    if (int closed = sf_close(file.release()); closed != SF_ERR_NO_ERROR) return Error::io(sf_error_number(closed));
    // The mode is set before finish, so that the sound is already readable by others when it
    // appears under its name; fchmod is not narrowed by the umask.
    if (::fchmod(work->fd(), 0644) != 0) return Error::io(describe(std::error_code(errno, std::generic_category())));
    if (Status placed = work->finish(); !placed) return placed;
    return Ok{};
}

}  // namespace quolix::asterisk
