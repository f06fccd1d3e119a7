// The Teledisk advanced-compression writer of the tests (see
// teledisk_writer.h).
#include "support/teledisk_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace qb::testing {

namespace {

constexpr int kWindow = 4096;
constexpr int kLongest = 60;
constexpr int kThreshold = 2;
// Symbols 0 to 255 are literal bytes and 256 to 313 the match lengths 3 to 60, 314 in all.
constexpr int kSymbols = 256 - kThreshold + kLongest;  // literals and lengths
constexpr int kTable = kSymbols * 2 - 1;
constexpr int kRoot = kTable - 1;
constexpr unsigned kMaxFrequency = 0x8000;

// The codes of a match position's upper six bits.
constexpr std::array<std::uint8_t, 64> PositionLengths() {
  std::array<std::uint8_t, 64> lengths{};
  int at = 0;
  for (auto [count, bits] : {std::pair{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}) {
    for (int i = 0; i < count; ++i) lengths[at++] = static_cast<std::uint8_t>(bits);
  }
  return lengths;
}
constexpr std::array<std::uint8_t, 64> kPositionLength = PositionLengths();
constexpr std::array<std::uint8_t, 64> PositionCodes() {
  std::array<std::uint8_t, 64> codes{};
  unsigned code = 0;
  for (int i = 0; i < 64; ++i) {
    codes[i] = static_cast<std::uint8_t>(code);
    // Codes are aligned to the top of the byte, so a code of n bits takes up 2^(8-n) values: the
    // first codes are 0, 32, 48, 64, 80.
    code += 1u << (8 - kPositionLength[i]);
  }
  return codes;
}
constexpr std::array<std::uint8_t, 64> kPositionCode = PositionCodes();

class BitWriter {
 public:
  void Put(int bits, unsigned value) {  // value's top bits of 16
    for (int i = 0; i < bits; ++i) {
      byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((value >> (15 - i)) & 1));
      if (++filled_ == 8) {
        out_.push_back(byte_);
        filled_ = 0;
        byte_ = 0;
      }
    }
  }
  std::vector<std::uint8_t> Finish() {
    // Fills the last byte with zero bits on the right. The bytes are moved out, so this is the
    // last call on a writer.
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(byte_ << (8 - filled_)));
    return std::move(out_);
  }

 private:
  std::vector<std::uint8_t> out_;
  std::uint8_t byte_ = 0;
  int filled_ = 0;
};

// The adaptive Huffman tree both ends of the stream keep in step.
class Tree {
 public:
  // Nodes are kept in order of rising frequency, with siblings side by side at an even and the
  // following odd index. A son_ value of kTable or more marks a leaf, and parent_ at symbol +
  // kTable finds the leaf's node.
  Tree() {
    for (int i = 0; i < kSymbols; ++i) {
      freq_[i] = 1;
      son_[i] = i + kTable;
      parent_[i + kTable] = i;
    }
    for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
      freq_[j] = freq_[i] + freq_[i + 1];
      son_[j] = i;
      parent_[i] = parent_[i + 1] = j;
    }
    // Larger than any count the tree reaches, so the search in Update stops before running past
    // the root.
    freq_[kTable] = 0xFFFF;
    // Parent 0 ends the climb in Update; node 0 is never a parent.
    parent_[kRoot] = 0;
  }

  void Encode(BitWriter& out, int symbol) {
    unsigned code = 0;
    int bits = 0;
    int k = parent_[symbol + kTable];
    do {
      // The walk goes from leaf to root but the code is read from the root down, so each step
      // shifts the earlier bits right and the bit nearest the root ends on top.
      code >>= 1;
      if (k & 1) code += 0x8000;
      ++bits;
    } while ((k = parent_[k]) != kRoot);
    // Up to 16 bits of code: longer codes do not occur for these inputs.
    if (bits > 16) throw std::runtime_error("code too long");
    out.Put(bits, code);
    // Only after the code is written: a decoder must read the symbol with the old tree before it
    // can make the same change.
    Update(symbol);
  }

 private:
  void Rebuild() {
    int j = 0;
    for (int i = 0; i < kTable; ++i) {
      if (son_[i] >= kTable) {
        // Rounding up keeps each leaf's count at 1 or more.
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    }
    for (int i = 0, j2 = kSymbols; j2 < kTable; i += 2, ++j2) {
      const unsigned f = freq_[i] + freq_[i + 1];
      freq_[j2] = f;
      // Finds the place that keeps the order. The search cannot pass the node's own children, as f
      // is at least the count of each.
      int k = j2 - 1;
      while (f < freq_[k]) --k;
      ++k;
      std::copy_backward(&freq_[k], &freq_[j2], &freq_[j2 + 1]);
      freq_[k] = f;
      std::copy_backward(&son_[k], &son_[j2], &son_[j2 + 1]);
      son_[k] = i;
    }
    for (int i = 0; i < kTable; ++i) {
      const int k = son_[i];
      if (k >= kTable) {
        parent_[k] = i;
      } else {
        parent_[k] = parent_[k + 1] = i;
      }
    }
  }

  void Update(int symbol) {
    if (freq_[kRoot] == kMaxFrequency) Rebuild();
    int c = parent_[symbol + kTable];
    do {
      // Adds one to each node from the leaf to the root. A node that outgrows its right neighbour
      // first swaps places with the last node of a smaller count; in a new tree, symbol 0 rises to
      // 2 and moves from node 0 to node 313.
      const unsigned k = ++freq_[c];
      int l = c + 1;
      if (k > freq_[l]) {
        while (k > freq_[++l]) {
        }
        --l;
        freq_[c] = freq_[l];
        freq_[l] = k;
        const int i = son_[c];
        parent_[i] = l;
        if (i < kTable) parent_[i + 1] = l;
        const int j = son_[l];
        son_[l] = i;
        parent_[j] = c;
        if (j < kTable) parent_[j + 1] = c;
        son_[c] = j;
        // The climb goes on from the new place, whose parent may differ.
        c = l;
      }
    } while ((c = parent_[c]) != 0);
  }

  std::array<unsigned, kTable + 1> freq_{};
  std::array<int, kTable + kSymbols> parent_{};
  std::array<int, kTable> son_{};
};

// Teledisk's CRC of its header: polynomial 0xA097, from 0.
std::uint16_t HeaderCrc(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0xA097 : crc << 1);
    }
  }
  return crc;
}

std::vector<std::uint8_t> Pack(const std::uint8_t* data, std::size_t size) {
  BitWriter out;
  Tree tree;
  std::size_t at = 0;
  while (at < size) {
    // The longest earlier run within the window (a plain search: test
    // images are small).
    std::size_t best = 0;
    std::size_t distance = 0;
    const std::size_t reach = std::min<std::size_t>(at, kWindow - 1);
    const std::size_t most = std::min<std::size_t>(kLongest, size - at);
    for (std::size_t back = 1; back <= reach && best < most; ++back) {
      // A run may reach into the bytes being coded: 61 equal bytes become one literal and a match
      // of 60 at distance 1.
      std::size_t length = 0;
      while (length < most && data[at - back + length] == data[at + length]) ++length;
      if (length > best) {
        best = length;
        distance = back;
      }
    }
    if (best > kThreshold) {
      tree.Encode(out, static_cast<int>(255 - kThreshold + best));
      const unsigned position = static_cast<unsigned>(distance - 1);
      // Distance 100 gives position 99: upper part 1 is written as the 4 bits 0010, lower part 35
      // as 100011.
      out.Put(kPositionLength[position >> 6], static_cast<unsigned>(kPositionCode[position >> 6])
                                                  << 8);
      out.Put(6, (position & 0x3F) << 10);
      at += best;
    } else {
      tree.Encode(out, data[at]);
      ++at;
    }
  }
  return out.Finish();
}

}  // namespace

std::vector<std::uint8_t> AdvancedTeledisk(const std::vector<std::uint8_t>& plain) {
  if (plain.size() < 12 || plain[0] != 'T' || plain[1] != 'D') {
    throw std::runtime_error("no plain Teledisk image");
  }
  std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 12);
  out[0] = 't';
  out[1] = 'd';
  // The CRC covers the first 10 bytes, so the new signature must be in place before it is taken;
  // it is stored low byte first.
  const std::uint16_t crc = HeaderCrc(out.data(), 10);
  out[10] = static_cast<std::uint8_t>(crc);
  out[11] = static_cast<std::uint8_t>(crc >> 8);
  const std::vector<std::uint8_t> packed = Pack(plain.data() + 12, plain.size() - 12);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

}  // namespace qb::testing
