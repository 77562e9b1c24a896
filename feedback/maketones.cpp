// Writes the two verdict tones as small WAV files (16-bit mono PCM) into the folder given:
// verdict-ok.wav, one short high tone; verdict-ng.wav, two low tones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Samples per second; the segment lengths, the fade and the header fields all follow from it.
constexpr int kRate = 22050;

struct Segment {
    double hertz; // 0 is silence
    double seconds;
};

// Adds the segment after what is already there, so a tone is built by calling this in playing
// order.
void Append(std::vector<int16_t> &samples, const Segment &s)
{
    const int n = static_cast<int>(s.seconds * kRate);
    const int fade = kRate / 200; // 5 ms in and out, so the tone starts and ends without a click
    for (int i = 0; i < n; ++i) {
        double v = 0;
        // A silent segment still adds its n samples, all 0; that makes the pause between the two
        // NG tones.
        if (s.hertz > 0) {
            // Rises from 0 to 1 over the first 110 samples and falls back to 0 at the last: sample
            // 55 has 0.5.
            const double envelope = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
            v = 0.5 * envelope * std::sin(2 * M_PI * s.hertz * i / kRate);
        }
        // The factor 0.5 above keeps the peak near 16384, well within 16 bits.
        samples.push_back(static_cast<int16_t>(std::lround(v * 32767)));
    }
}

// Lowest byte first, as WAV requires, whatever the byte order of the machine.
void Put32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string &out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

bool Write(const std::string &path, const std::vector<Segment> &segments)
{
    std::vector<int16_t> samples;
    for (const Segment &s : segments)
        Append(samples, s);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The bytes after this field: 4 for "WAVE", 24 for the format chunk, 8 for the data chunk's
    // head, then the samples.
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, kRate);
    // Bytes per second: 22050 samples of 2 bytes, 44100.
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (int16_t s : samples)
        Put16(out, static_cast<uint16_t>(s));
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing comes first in the test, so the file is closed after a short write too; a failed
    // close also counts, as buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = Write(dir + "/verdict-ok.wav", {{1760, 0.12}})
        && Write(dir + "/verdict-ng.wav", {{330, 0.15}, {0, 0.08}, {330, 0.15}});
    if (!ok)
        std::fprintf(stderr, "%s: cannot write the tones into %s\n", argv[0], dir.c_str());
    return ok ? 0 : 1;
}
