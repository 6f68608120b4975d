#include "JpegBuilder.h"

#include <algorithm>

namespace {

void segment(std::vector<std::uint8_t>& file, std::uint8_t marker, const std::vector<std::uint8_t>& data)
{
    const std::size_t length = data.size() + 2;
    file.insert(file.end(), { 0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length) });
    file.insert(file.end(), data.begin(), data.end());
}

}

std::vector<std::uint8_t> JpegBuilder::build() const
{
    std::vector<std::uint8_t> file { 0xFF, 0xD8 };
    // One quantisation table of 1s for every component.
    std::vector<std::uint8_t> table { 0 };
    table.resize(65, 1);
    segment(file, 0xDB, table);

    if (commentBytes > 0)
        segment(file, 0xFE, std::vector<std::uint8_t>(commentBytes, 0));

    std::vector<std::uint8_t> frame { 8, std::uint8_t(height >> 8), std::uint8_t(height),
        std::uint8_t(width >> 8), std::uint8_t(width), std::uint8_t(components) };
    for (int c = 0; c < components; ++c)
        frame.insert(frame.end(), { std::uint8_t(c + 1), 0x11, 0 });
    segment(file, refiningBits ? 0xC2 : 0xC0, frame);

    // Huffman tables with one code each, "0": DC difference category 0, and AC end of block; with
    // runs of ends of block, the AC table also has "10" for a run of 2^14 and more (EOB14). A code
    // of all 1 bits is not allowed.
    for (std::uint8_t tableClass : { 0x00, 0x10 }) {
        const bool runs = tableClass == 0x10 && endOfBlockRuns;
        std::vector<std::uint8_t> huffman { tableClass, 1 };
        huffman.resize(17, 0);
        if (runs)
            huffman[2] = 1;
        huffman.push_back(0);
        if (runs)
            huffman.push_back(0xE0);
        segment(file, 0xC4, huffman);
    }

    // Two 0 bits a block and component in a baseline scan, one in a progressive one: a zero DC
    // difference, or an end of block. The last byte is padded with 1 bits.
    const std::size_t blocks
        = std::size_t((width + 7) / 8) * std::size_t((height + 7) / 8) * std::size_t(components);
    auto addScan
        = [&](std::uint8_t first, std::uint8_t last, std::uint8_t approximation, std::size_t bitsPerBlock) {
              std::vector<std::uint8_t> scan { std::uint8_t(components) };
              for (int c = 0; c < components; ++c)
                  scan.insert(scan.end(), { std::uint8_t(c + 1), 0x00 });
              scan.insert(scan.end(), { first, last, approximation });
              segment(file, 0xDA, scan);
              std::vector<std::uint8_t> entropy;
              if (endOfBlockRuns && first > 0) {
                  // "10" and 14 zero bits a run of 16384 blocks, then a "0" for each block left.
                  std::vector<bool> bits;
                  std::size_t left = blocks;
                  for (; left >= 16384; left -= 16384) {
                      bits.insert(bits.end(), { true, false });
                      bits.insert(bits.end(), 14, false);
                  }
                  bits.insert(bits.end(), left, false);
                  while (bits.size() % 8)
                      bits.push_back(true);
                  for (std::size_t i = 0; i < bits.size(); i += 8) {
                      std::uint8_t byte = 0;
                      for (std::size_t b = 0; b < 8; ++b)
                          byte = std::uint8_t(byte << 1 | (bits[i + b] ? 1 : 0));
                      entropy.push_back(byte);
                  }
              } else {
                  // A file that announces a huge picture keeps only the first scanBytes of its
                  // data, so only those are made.
                  const std::size_t bits = blocks * bitsPerBlock;
                  const std::size_t bytes = bits / 8 + (bits % 8 ? 1 : 0);
                  const std::size_t kept = scanBytes ? std::min(*scanBytes, bytes) : bytes;
                  entropy.assign(std::min(kept, bits / 8), 0);
                  if (kept > bits / 8)
                      entropy.push_back(std::uint8_t(0xFF >> (bits % 8)));
              }
              if (scanBytes && *scanBytes < entropy.size())
                  entropy.resize(*scanBytes);
              file.insert(file.end(), entropy.begin(), entropy.end());
          };
    if (!refiningBits) {
        addScan(0, 63, 0, 2);
    } else {
        addScan(0, 0, 0, 1);
        for (std::uint8_t k = 1; k < 64; ++k) {
            addScan(k, k, std::uint8_t(*refiningBits), 1);
            for (int bit = *refiningBits; bit > 0; --bit)
                addScan(k, k, std::uint8_t(bit << 4 | (bit - 1)), 1);
        }
    }
    file.insert(file.end(), { 0xFF, 0xD9 });
    if (truncateTo && *truncateTo < file.size())
        file.resize(*truncateTo);
    return file;
}
