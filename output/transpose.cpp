// Raster transposition, the hot path of raster printing.
//
// Portrait bands are worked in blocks of 16 byte columns. Sixteen rows of a
// block are complemented and transposed bytewise, so that each vector holds
// the 16 rows of one byte column, in the order that makes the vector's byte
// MSBs the bits of two output bytes; shifting the vector left one bit at a
// time then gathers the eight dot columns (SSE2, and AVX2 for two row
// groups at once). Where AVX-512 with GFNI is present each 8x8 tile of a
// row group is gathered into a qword (at 360 dpi by a bytewise transpose in
// three stages of eight vectors whose lanes hold the groups, at 180 dpi by
// two byte permutations of four rows a vector), one affine instruction
// transposes eight tiles and byte permutations lay out runs of columns as
// whole vectors. A blank block is stored as zeros without being
// transposed. Machines without SSE2 use 8x8 bit-matrix transposes on
// 64-bit words.
//
// Landscape rows are complemented, bit-reversed and byte-reversed: with
// AVX-512 and GFNI eight (sixteen) rows in one affine instruction and one
// permutation, with SSSE3 through nibble tables and byte shuffles,
// otherwise row by row through a 256-entry table.
//
// Both kinds of routine store every byte of the columns (rows) they output,
// whatever the output held, and write nothing past them, so the caller
// never clears the output. Nothing is allocated.
#include "output/transpose.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "output/transpose_level.h"

// RX40J_TRANSPOSE_NO_SIMD builds the portable code alone, as for another
// machine (to check that code on this one).
#if (defined(__x86_64__) || defined(__SSE2__)) && !defined(RX40J_TRANSPOSE_NO_SIMD)
#define RX40J_TRANSPOSE_X86 1
#include <immintrin.h>
// Code for instructions beyond the x86-64 baseline, run only after the
// machine has been seen to have them.
#define RX40J_SSSE3 __attribute__((target("ssse3")))
#define RX40J_AVX2 __attribute__((target("avx2")))
#define RX40J_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))
#else
#define RX40J_TRANSPOSE_X86 0
#endif

namespace {

constexpr DWORD MakeResult(unsigned first, unsigned count) {
    return (static_cast<DWORD>(first & 0xFFFF) << 16) | (count & 0xFFFF);
}

[[maybe_unused]] inline void StoreWord(BYTE* p, unsigned v) {
    const auto w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, sizeof w);
}

[[maybe_unused]] inline void StoreDword(BYTE* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

[[maybe_unused]] inline uint64_t Load64(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t Load32(const BYTE* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint16_t Load16(const BYTE* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------
// Level selection.

TransposeLevel DetectLevel() {
#if RX40J_TRANSPOSE_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("gfni"))
        return TransposeLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return TransposeLevel::Avx2;
    if (__builtin_cpu_supports("ssse3")) return TransposeLevel::Ssse3;
    return TransposeLevel::Sse2;
#else
    return TransposeLevel::Portable;
#endif
}

TransposeLevel BestLevel() {
    static const TransposeLevel best = DetectLevel();
    return best;
}

TransposeLevel levelCap = TransposeLevel::Avx512;

inline TransposeLevel Level() { return std::min(BestLevel(), levelCap); }

// ---------------------------------------------------------------------------
// Portrait.

constexpr unsigned kBlock = 16;  // byte columns per block

// Input slot of each row of a 16-row group: Transpose16 leaves slot q in
// byte bitrev4(q) of a column vector, and byte p must hold row 7 - p
// (p < 8) or row 23 - p, so that a byte-MSB gather yields the row group's
// first row in bit 7 of the first output byte.
constexpr std::array<unsigned, 16> kSlotRow16 = [] {
    std::array<unsigned, 16> slots{};
    for (unsigned q = 0; q < 16; ++q) {
        unsigned p = ((q & 1) << 3) | ((q & 2) << 1) | ((q & 4) >> 1) | ((q & 8) >> 3);
        slots[q] = p < 8 ? 7 - p : 23 - p;
    }
    return slots;
}();

// The same for an 8-row group: Transpose8 leaves slot q in byte bitrev3(q)
// of each half, and byte p must hold row 7 - p.
constexpr std::array<unsigned, 8> kSlotRow8 = [] {
    std::array<unsigned, 8> slots{};
    for (unsigned q = 0; q < 8; ++q) {
        unsigned p = ((q & 1) << 2) | (q & 2) | ((q & 4) >> 2);
        slots[q] = 7 - p;
    }
    return slots;
}();

bool ColumnInked(const BYTE* p, size_t stride, unsigned rows) {
    for (unsigned r = 0; r < rows; ++r)
        if (p[r * stride] != 0xFF) return true;
    return false;
}

// Bit i set where byte column i of the 16 at p holds ink in one of rows rows.
template <unsigned Rows>
unsigned BlockInk(const BYTE* p, size_t stride) {
#if RX40J_TRANSPOSE_X86
    __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    for (unsigned r = 1; r < Rows; ++r)
        all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + r * stride)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1)))) ^
           0xFFFFu;
#else
    uint64_t lo = ~uint64_t{0}, hi = ~uint64_t{0};
    for (unsigned r = 0; r < Rows; ++r) {
        lo &= Load64(p + r * stride);
        hi &= Load64(p + r * stride + 8);
    }
    unsigned mask = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (((lo >> (8 * i)) & 0xFF) != 0xFF) mask |= 1u << i;
        if (((hi >> (8 * i)) & 0xFF) != 0xFF) mask |= 0x100u << i;
    }
    return mask;
#endif
}

#if RX40J_TRANSPOSE_X86
// The same for 32 and for 64 byte columns.
template <unsigned Rows>
RX40J_AVX2 uint64_t BlockInk32(const BYTE* p, size_t stride) {
    __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    for (unsigned r = 1; r < Rows; ++r)
        all = _mm256_and_si256(
            all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + r * stride)));
    return ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_set1_epi8(-1))));
}

template <unsigned Rows>
RX40J_AVX512 uint64_t BlockInk64(const BYTE* p, size_t stride) {
    __m512i all = _mm512_loadu_si512(p);
    for (unsigned r = 1; r < Rows; ++r)
        all = _mm512_and_si512(all, _mm512_loadu_si512(p + r * stride));
    return ~static_cast<uint64_t>(_mm512_cmpeq_epi8_mask(all, _mm512_set1_epi8(-1)));
}
#endif

// The widest block scan the machine runs: its width in byte columns and
// its routine.
struct BlockScan {
    unsigned width;
    uint64_t (*ink)(const BYTE* p, size_t stride);
};

template <unsigned Rows>
uint64_t BlockInk16(const BYTE* p, size_t stride) {
    return BlockInk<Rows>(p, stride);
}

template <unsigned Rows>
BlockScan WideScan() {
#if RX40J_TRANSPOSE_X86
    if (Level() >= TransposeLevel::Avx512) return {64, BlockInk64<Rows>};
    if (Level() >= TransposeLevel::Avx2) return {32, BlockInk32<Rows>};
#endif
    return {kBlock, BlockInk16<Rows>};
}

template <unsigned Rows>
bool FindFirstColumn(const BYTE* bits, unsigned width, unsigned& first) {
    unsigned c = 0;
    for (const BlockScan scan : {WideScan<Rows>(), BlockScan{kBlock, BlockInk16<Rows>}}) {
        for (; c + scan.width <= width; c += scan.width) {
            if (uint64_t mask = scan.ink(bits + c, width)) {
                first = c + static_cast<unsigned>(std::countr_zero(mask));
                return true;
            }
        }
    }
    if (c < width && width >= kBlock) {
        // The last block, overlapping the blank columns before c.
        const uint64_t mask = BlockInk16<Rows>(bits + width - kBlock, width);
        if (mask == 0) return false;
        first = width - kBlock + static_cast<unsigned>(std::countr_zero(mask));
        return true;
    }
    for (; c < width; ++c) {
        if (ColumnInked(bits + c, width, Rows)) {
            first = c;
            return true;
        }
    }
    return false;
}

// Byte column first has ink, so the search ends there at the latest.
template <unsigned Rows>
unsigned FindLastColumn(const BYTE* bits, unsigned width, unsigned first) {
    unsigned end = width;  // columns end to width - 1 are blank
    for (const BlockScan scan : {WideScan<Rows>(), BlockScan{kBlock, BlockInk16<Rows>}}) {
        for (; end >= scan.width; end -= scan.width) {
            if (uint64_t mask = scan.ink(bits + end - scan.width, width))
                return end - scan.width + 63u - static_cast<unsigned>(std::countl_zero(mask));
        }
    }
    if (width >= kBlock) {
        // The first block, overlapping the blank columns from end on; it
        // holds column first, so it has ink.
        const uint64_t mask = BlockInk16<Rows>(bits, width);
        return 63u - static_cast<unsigned>(std::countl_zero(mask));
    }
    while (end - 1 > first && !ColumnInked(bits + end - 1, width, Rows)) --end;
    return end - 1;
}

// 8x8 bit-matrix transpose of a 64-bit word (bit 8i + j to bit 8j + i).
inline uint64_t Transpose8x8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// One block of 16 byte columns, Rows rows at src with the given row
// stride; byte column i goes to the 8 printer columns at dst + 8 i Rows/8.
template <unsigned Rows>
void BlockPortable(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    constexpr unsigned columnBytes = Rows / 8;
    for (unsigned i = 0; i < columns; ++i) {
        BYTE* d = dst + i * 8 * columnBytes;
        for (unsigned j = 0; j < columnBytes; ++j) {
            // Byte q of x is row 8j + 7 - q; after the transpose byte 7 - k
            // holds dot k of the eight rows, row 8j in its top bit.
            uint64_t x = 0;
            for (unsigned q = 0; q < 8; ++q)
                x |= uint64_t{src[(8 * j + 7 - q) * stride + i]} << (8 * q);
            x = ~x;
            if (x != 0) x = Transpose8x8(x);
            for (unsigned k = 0; k < 8; ++k)
                d[k * columnBytes + j] = static_cast<BYTE>(x >> (8 * (7 - k)));
        }
    }
}

#if RX40J_TRANSPOSE_X86

// Bytewise transpose of 16 vectors: afterwards x[i] holds byte i of every
// input, input q in byte bitrev4(q).
inline void Transpose16(__m128i* x) {
    __m128i y[16];
    for (unsigned i = 0; i < 8; ++i) {
        y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
        y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        x[2 * i] = _mm_unpacklo_epi16(y[i], y[i + 8]);
        x[2 * i + 1] = _mm_unpackhi_epi16(y[i], y[i + 8]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        y[2 * i] = _mm_unpacklo_epi32(x[i], x[i + 8]);
        y[2 * i + 1] = _mm_unpackhi_epi32(x[i], x[i + 8]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        x[2 * i] = _mm_unpacklo_epi64(y[i], y[i + 8]);
        x[2 * i + 1] = _mm_unpackhi_epi64(y[i], y[i + 8]);
    }
}

// Bytewise transpose of 8 vectors: afterwards the low half of x[i] holds
// byte 2i of every input and the high half byte 2i + 1, input q in byte
// bitrev3(q) of the half.
inline void Transpose8(__m128i* x) {
    __m128i y[8];
    for (unsigned i = 0; i < 4; ++i) {
        y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 4]);
        y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 4]);
    }
    for (unsigned i = 0; i < 4; ++i) {
        x[2 * i] = _mm_unpacklo_epi16(y[i], y[i + 4]);
        x[2 * i + 1] = _mm_unpackhi_epi16(y[i], y[i + 4]);
    }
    for (unsigned i = 0; i < 4; ++i) {
        y[2 * i] = _mm_unpacklo_epi32(x[i], x[i + 4]);
        y[2 * i + 1] = _mm_unpackhi_epi32(x[i], x[i + 4]);
    }
    for (unsigned i = 0; i < 8; ++i) x[i] = y[i];
}

inline __m128i LoadInk(const BYTE* p) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(-1));
}

// Bit i set where byte i of v is not zero.
inline unsigned NonZeroBytes(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) ^
           0xFFFFu;
}

// The 16 rows of one byte column (as Transpose16 leaves them) give two
// bytes of each of its 8 printer columns.
template <unsigned ColumnBytes>
inline void EmitWords(__m128i v, BYTE* d) {
    for (unsigned k = 0; k < 8; ++k) {
        StoreWord(d + k * ColumnBytes, static_cast<unsigned>(_mm_movemask_epi8(v)));
        v = _mm_add_epi8(v, v);
    }
}

// Rows 0 to 15 of the first columns byte columns of the block at src
// become bytes 0 and 1 of their printer columns at dst. A blank row group
// is all zeros, transposed or not.
template <unsigned ColumnBytes>
inline void Group16(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    __m128i x[16];
    __m128i any = _mm_setzero_si128();
    for (unsigned q = 0; q < 16; ++q) {
        x[q] = LoadInk(src + kSlotRow16[q] * stride);
        any = _mm_or_si128(any, x[q]);
    }
    if (NonZeroBytes(any) != 0) Transpose16(x);
    for (unsigned i = 0; i < columns; ++i) EmitWords<ColumnBytes>(x[i], dst + i * 8 * ColumnBytes);
}

// Rows 0 to 7 of the block at src become byte 0 of the 3-byte printer
// columns at dst (the last row group at 180 dpi).
inline void Group8(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    __m128i x[8];
    __m128i any = _mm_setzero_si128();
    for (unsigned q = 0; q < 8; ++q) {
        x[q] = LoadInk(src + kSlotRow8[q] * stride);
        any = _mm_or_si128(any, x[q]);
    }
    if (NonZeroBytes(any) != 0) Transpose8(x);
    for (unsigned i = 0; 2 * i < columns; ++i) {
        BYTE* d0 = dst + 2 * i * 24;
        BYTE* d1 = d0 + 24;
        const bool second = 2 * i + 1 < columns;
        __m128i v = x[i];
        for (unsigned k = 0; k < 8; ++k) {
            unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(v));
            d0[k * 3] = static_cast<BYTE>(bits);
            if (second) d1[k * 3] = static_cast<BYTE>(bits >> 8);
            v = _mm_add_epi8(v, v);
        }
    }
}

template <unsigned Rows>
void BlockSse2(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    constexpr unsigned columnBytes = Rows / 8;
    for (unsigned g = 0; g + 16 <= Rows; g += 16)
        Group16<columnBytes>(src + g * stride, stride, dst + g / 8, columns);
    if constexpr (Rows % 16 == 8)
        Group8(src + (Rows - 8) * stride, stride, dst + (Rows - 8) / 8, columns);
}

RX40J_AVX2 inline void Transpose16x2(__m256i* x) {
    __m256i y[16];
    for (unsigned i = 0; i < 8; ++i) {
        y[2 * i] = _mm256_unpacklo_epi8(x[i], x[i + 8]);
        y[2 * i + 1] = _mm256_unpackhi_epi8(x[i], x[i + 8]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        x[2 * i] = _mm256_unpacklo_epi16(y[i], y[i + 8]);
        x[2 * i + 1] = _mm256_unpackhi_epi16(y[i], y[i + 8]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        y[2 * i] = _mm256_unpacklo_epi32(x[i], x[i + 8]);
        y[2 * i + 1] = _mm256_unpackhi_epi32(x[i], x[i + 8]);
    }
    for (unsigned i = 0; i < 8; ++i) {
        x[2 * i] = _mm256_unpacklo_epi64(y[i], y[i + 8]);
        x[2 * i + 1] = _mm256_unpackhi_epi64(y[i], y[i + 8]);
    }
}

RX40J_AVX2 inline __m256i LoadInk2(const BYTE* lo, const BYTE* hi) {
    __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
    return _mm256_xor_si256(v, _mm256_set1_epi8(-1));
}

// Bit i set where byte column i has ink in either half.
RX40J_AVX2 inline unsigned NonZeroColumns(__m256i v) {
    unsigned blank =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    return ((blank & (blank >> 16)) & 0xFFFF) ^ 0xFFFF;
}

// 32 rows of one byte column (16 in each half) give bytes 0 to 3 of each of
// its 8 printer columns of 6 bytes.
RX40J_AVX2 inline void EmitDwords(__m256i v, BYTE* d) {
    for (unsigned k = 0; k < 8; ++k) {
        StoreDword(d + k * 6, static_cast<uint32_t>(_mm256_movemask_epi8(v)));
        v = _mm256_add_epi8(v, v);
    }
}

// 24 rows of one byte column (rows 16 to 23 in the high half) give the 3
// bytes of each of its 8 printer columns.
RX40J_AVX2 inline void EmitTriples(__m256i v, BYTE* d) {
    for (unsigned k = 0; k < 8; ++k) {
        uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(v));
        StoreWord(d + k * 3, bits & 0xFFFF);
        d[k * 3 + 2] = static_cast<BYTE>(bits >> 16);
        v = _mm256_add_epi8(v, v);
    }
}

// 360 dpi: rows 0 to 31 in one pass (bytes 0 to 3 of each printer column),
// rows 32 to 47 as with SSE2.
RX40J_AVX2 void BlockAvx2Rows48(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    __m256i x[16];
    __m256i any = _mm256_setzero_si256();
    for (unsigned q = 0; q < 16; ++q) {
        x[q] = LoadInk2(src + kSlotRow16[q] * stride, src + (16 + kSlotRow16[q]) * stride);
        any = _mm256_or_si256(any, x[q]);
    }
    if (NonZeroColumns(any) != 0) Transpose16x2(x);
    for (unsigned i = 0; i < columns; ++i) EmitDwords(x[i], dst + i * 48);
    Group16<6>(src + 32 * stride, stride, dst + 4, columns);
}

// 180 dpi: rows 0 to 15 in the low half, rows 16 to 23 in the even slots
// of the high half (the odd slots, bytes 8 to 15 of a column, stay blank).
RX40J_AVX2 void BlockAvx2Rows24(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    __m256i x[16];
    __m256i any = _mm256_setzero_si256();
    const __m128i ones = _mm_set1_epi8(-1);
    for (unsigned q = 0; q < 16; ++q) {
        __m128i lo = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kSlotRow16[q] * stride)), ones);
        __m128i hi = _mm_setzero_si128();
        if (kSlotRow16[q] < 8)
            hi = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                   src + (16 + kSlotRow16[q]) * stride)),
                               ones);
        x[q] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        any = _mm256_or_si256(any, x[q]);
    }
    if (NonZeroColumns(any) != 0) Transpose16x2(x);
    for (unsigned i = 0; i < columns; ++i) EmitTriples(x[i], dst + i * 24);
}

// The affine instruction with a tile as its matrix and these bytes as its
// operands yields the tile transposed: byte k gathers dot k of rows 0 to 7
// (bytes 0 to 7 of the tile), row 0 in bit 7.
constexpr int64_t kPickDots = 0x0102040810204080;

// Stores three vectors as the 192 bytes at d.
RX40J_AVX512 inline void Store192(BYTE* d, __m512i o0, __m512i o1, __m512i o2) {
    _mm512_storeu_si512(d, o0);
    _mm512_storeu_si512(d + 64, o1);
    _mm512_storeu_si512(d + 128, o2);
}

// Bytewise transpose of 8-row tiles: x[r] holds row r of each row group
// (one group a lane, 16 byte columns); afterwards x[m] holds byte columns
// 2m and 2m + 1 of every group, each as a qword of rows 0 to 7 in order.
RX40J_AVX512 inline void Transpose8x4(__m512i* x) {
    __m512i a[8], b[8];
#pragma GCC unroll 8
    for (unsigned i = 0; i < 4; ++i) {  // a[2i + h]: rows 2i and 2i + 1, columns 8h to 8h + 7
        a[2 * i] = _mm512_maskz_unpacklo_epi8(~__mmask64{0}, x[2 * i], x[2 * i + 1]);
        a[2 * i + 1] = _mm512_maskz_unpackhi_epi8(~__mmask64{0}, x[2 * i], x[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (unsigned q = 0; q < 2; ++q) {  // b[4q + g]: rows 4q to 4q + 3, columns 4g to 4g + 3
#pragma GCC unroll 8
        for (unsigned h = 0; h < 2; ++h) {
            b[4 * q + 2 * h] =
                _mm512_maskz_unpacklo_epi16(~__mmask32{0}, a[4 * q + h], a[4 * q + 2 + h]);
            b[4 * q + 2 * h + 1] =
                _mm512_maskz_unpackhi_epi16(~__mmask32{0}, a[4 * q + h], a[4 * q + 2 + h]);
        }
    }
#pragma GCC unroll 8
    for (unsigned g = 0; g < 4; ++g) {
        x[2 * g] = _mm512_maskz_unpacklo_epi32(static_cast<__mmask16>(0xFFFF), b[g], b[4 + g]);
        x[2 * g + 1] = _mm512_maskz_unpackhi_epi32(static_cast<__mmask16>(0xFFFF), b[g], b[4 + g]);
    }
}

// Stores the first bytes bytes of the count vectors at d (whole vectors,
// then one masked store).
template <unsigned Count>
RX40J_AVX512 inline void StoreVectors(BYTE* d, const __m512i* v, unsigned bytes) {
#pragma GCC unroll 8
    for (unsigned i = 0; i < Count; ++i) {
        if (bytes >= 64 * (i + 1)) {
            _mm512_storeu_si512(d + 64 * i, v[i]);
        } else {
            if (bytes > 64 * i)
                _mm512_mask_storeu_epi8(d + 64 * i, (uint64_t{1} << (bytes - 64 * i)) - 1, v[i]);
            return;
        }
    }
}

// Gathers the 8x8 tiles of one row group: a holds rows 0 to 3 of the
// group, b rows 4 to 7, one row a lane of 16 byte columns; tile i of
// vector h is byte column 8h + i, row r in byte r.
constexpr std::array<std::array<BYTE, 64>, 2> kTiles = [] {
    std::array<std::array<BYTE, 64>, 2> control{};
    for (unsigned h = 0; h < 2; ++h) {
        for (unsigned n = 0; n < 64; ++n) {
            const unsigned column = 8 * h + n / 8, row = n % 8;
            control[h][n] = static_cast<BYTE>((row < 4 ? 0 : 64) + 16 * (row % 4) + column);
        }
    }
    return control;
}();

// Rows 8g to 8g + 7 of 16 byte columns at src, four rows a vector.
RX40J_AVX512 inline void LoadGroup(const BYTE* src, size_t stride, __m512i& a, __m512i& b) {
    auto row = [&](unsigned r) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r * stride));
    };
    a = _mm512_castsi128_si512(row(0));
    b = _mm512_castsi128_si512(row(4));
    a = _mm512_inserti32x4(a, row(1), 1);
    b = _mm512_inserti32x4(b, row(5), 1);
    a = _mm512_inserti32x4(a, row(2), 2);
    b = _mm512_inserti32x4(b, row(6), 2);
    a = _mm512_inserti32x4(a, row(3), 3);
    b = _mm512_inserti32x4(b, row(7), 3);
}

// The 180-dpi layout of eight byte columns (192 bytes, three vectors) from
// the transposed tiles of row groups 0 and 1 (control 2v) and then of row
// group 2 where kGroup2 has its bits (control 2v + 1).
constexpr std::array<std::array<BYTE, 64>, 6> kLayOut24 = [] {
    std::array<std::array<BYTE, 64>, 6> control{};
    for (unsigned v = 0; v < 3; ++v) {
        for (unsigned n = 0; n < 64; ++n) {
            const unsigned s = 64 * v + n, column = s / 24, within = s % 24;
            const unsigned k = within / 3, group = within % 3;
            const unsigned tile = 8 * column + k;
            control[2 * v][n] = static_cast<BYTE>(group == 1 ? 64 + tile : tile);
            control[2 * v + 1][n] = static_cast<BYTE>(tile);
        }
    }
    return control;
}();

constexpr std::array<uint64_t, 3> kGroup2 = [] {
    std::array<uint64_t, 3> masks{};
    for (unsigned v = 0; v < 3; ++v)
        for (unsigned n = 0; n < 64; ++n)
            if ((64 * v + n) % 24 % 3 == 2) masks[v] |= uint64_t{1} << n;
    return masks;
}();

// Byte columns 8h to 8h + 7 of the three row groups (rows 0 to 3 of each
// in a, rows 4 to 7 in b) as the 192 bytes of their printer columns.
RX40J_AVX512 inline void LayOut24(const __m512i* a, const __m512i* b, unsigned h, __m512i* out) {
    const __m512i pick = _mm512_set1_epi64(kPickDots);
    const __m512i tiles = _mm512_loadu_si512(kTiles[h].data());
    __m512i t[3];
#pragma GCC unroll 3
    for (unsigned g = 0; g < 3; ++g)
        t[g] =
            _mm512_gf2p8affine_epi64_epi8(pick, _mm512_permutex2var_epi8(a[g], tiles, b[g]), 0xFF);
#pragma GCC unroll 3
    for (unsigned v = 0; v < 3; ++v) {
        const __m512i o =
            _mm512_permutex2var_epi8(t[0], _mm512_loadu_si512(kLayOut24[2 * v].data()), t[1]);
        out[v] = _mm512_mask_permutexvar_epi8(
            o, kGroup2[v], _mm512_loadu_si512(kLayOut24[2 * v + 1].data()), t[2]);
    }
}

// 180 dpi: each row group's 8x8 tiles gathered by two byte permutations
// from four rows a vector, transposed by one affine instruction per eight
// byte columns (its constant complements the bits, so that ink becomes
// dots), and laid out in the printer's order by two permutations per
// output vector. Every byte of the columns output is stored.
RX40J_AVX512 void BlockAvx512Rows24(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    __m512i a[3], b[3];
#pragma GCC unroll 3
    for (unsigned g = 0; g < 3; ++g) LoadGroup(src + 8 * g * stride, stride, a[g], b[g]);
    const unsigned bytes = 24 * columns;
    __m512i all = _mm512_ternarylogic_epi64(a[0], b[0], a[1], 0x80);
    all = _mm512_ternarylogic_epi64(all, b[1], a[2], 0x80);
    if (_mm512_cmpneq_epi8_mask(_mm512_and_si512(all, b[2]), _mm512_set1_epi8(-1)) == 0) {
        const __m512i zero[6] = {};
        StoreVectors<6>(dst, zero, bytes);
        return;
    }
    __m512i out[6];
    if (columns == kBlock) {
        // A whole block, the common case: each half stored as soon as it
        // is laid out, which keeps the vectors in registers.
#pragma GCC unroll 2
        for (unsigned h = 0; h < 2; ++h) {
            LayOut24(a, b, h, out);
            Store192(dst + 192 * h, out[0], out[1], out[2]);
        }
        return;
    }
    LayOut24(a, b, 0, out);
    if (columns > 8) LayOut24(a, b, 1, out + 3);
    StoreVectors<6>(dst, out, bytes);
}

// The same for four vectors of two row groups each, in the low lanes.
RX40J_AVX512 inline void Transpose8x2(__m256i* x) {
    __m256i a[8], b[8];
#pragma GCC unroll 8
    for (unsigned i = 0; i < 4; ++i) {
        a[2 * i] = _mm256_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
        a[2 * i + 1] = _mm256_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
    }
#pragma GCC unroll 8
    for (unsigned q = 0; q < 2; ++q) {
#pragma GCC unroll 8
        for (unsigned h = 0; h < 2; ++h) {
            b[4 * q + 2 * h] = _mm256_unpacklo_epi16(a[4 * q + h], a[4 * q + 2 + h]);
            b[4 * q + 2 * h + 1] = _mm256_unpackhi_epi16(a[4 * q + h], a[4 * q + 2 + h]);
        }
    }
#pragma GCC unroll 8
    for (unsigned g = 0; g < 4; ++g) {
        x[2 * g] = _mm256_unpacklo_epi32(b[g], b[4 + g]);
        x[2 * g + 1] = _mm256_unpackhi_epi32(b[g], b[4 + g]);
    }
}

// Sources of the output bytes of a run of four byte columns at 360 dpi:
// S0 and S1 hold row groups 0 to 3 of columns 0 and 1, 2 and 3 (as
// Transpose8x4 and the affine instruction leave them), S2 groups 4 and 5
// of columns 0 and 1 in its low half and of 2 and 3 in its high half.
struct Source48 {
    unsigned source, index;
};

constexpr Source48 Source48Of(unsigned s) {
    const unsigned column = s / 48, within = s % 48, k = within / 6, j = within % 6;
    const unsigned m = column / 2, p = column % 2;
    if (j < 4) return {m, 16 * j + 8 * p + k};
    return {2, 32 * m + 16 * (j - 4) + 8 * p + k};
}

// Output vector 0 draws on S0 and S2, vector 2 on S1 and S2; vector 1 on
// S0 and S1 (control 1), then on S2 where kFromS2 has its bits (control 3).
constexpr std::array<std::array<BYTE, 64>, 4> kLayOut48 = [] {
    std::array<std::array<BYTE, 64>, 4> control{};
    for (unsigned v = 0; v < 3; ++v) {
        for (unsigned n = 0; n < 64; ++n) {
            const Source48 at = Source48Of(64 * v + n);
            const bool second = v == 1 ? at.source == 1 : at.source == 2;
            control[v][n] =
                static_cast<BYTE>((second ? 64 : 0) + (at.source == 2 && v == 1 ? 0 : at.index));
            if (v == 1) control[3][n] = static_cast<BYTE>(at.source == 2 ? at.index : 0);
        }
    }
    return control;
}();

constexpr uint64_t kFromS2 = [] {
    uint64_t mask = 0;
    for (unsigned n = 0; n < 64; ++n)
        if (Source48Of(64 + n).source == 2) mask |= uint64_t{1} << n;
    return mask;
}();

// One column's 48 bytes from its vector of groups 0 to 3 and (as the
// second source) its vector of groups 4 and 5; the first or the second
// column of the pair.
constexpr std::array<std::array<BYTE, 64>, 2> kColumn48 = [] {
    std::array<std::array<BYTE, 64>, 2> control{};
    for (unsigned p = 0; p < 2; ++p) {
        for (unsigned n = 0; n < 48; ++n) {
            const unsigned k = n / 6, j = n % 6;
            control[p][n] =
                static_cast<BYTE>(j < 4 ? 16 * j + 8 * p + k : 64 + 16 * (j - 4) + 8 * p + k);
        }
    }
    return control;
}();

// 360 dpi: row groups 0 to 3 in the four lanes of eight vectors, groups 4
// and 5 in the two lanes of eight more, each set transposed bytewise in
// three unpack stages; one affine instruction then turns two byte columns
// of four (two) groups, its constant complementing the bits so that ink
// becomes dots, and runs of four byte columns are laid out as
// three whole vectors (masked stores are slow on some machines, so only
// the stretch's last few columns take them).
RX40J_AVX512 void BlockAvx512Rows48(const BYTE* src, size_t stride, BYTE* dst, unsigned columns) {
    auto load = [&](unsigned r) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r * stride));
    };
    __m512i x[8];
    __m256i y[8];
    __m512i all = _mm512_set1_epi8(-1);
    __m256i allLow = _mm256_set1_epi8(-1);
#pragma GCC unroll 8
    for (unsigned r = 0; r < 8; ++r) {
        __m512i v = _mm512_castsi128_si512(load(r));
        v = _mm512_inserti32x4(v, load(8 + r), 1);
        v = _mm512_inserti32x4(v, load(16 + r), 2);
        x[r] = _mm512_inserti32x4(v, load(24 + r), 3);
        y[r] = _mm256_inserti128_si256(_mm256_castsi128_si256(load(32 + r)), load(40 + r), 1);
        all = _mm512_and_si512(all, x[r]);
        allLow = _mm256_and_si256(allLow, y[r]);
    }
    // The bits are complemented by the affine instructions' constant.
    const uint64_t inked = _mm512_cmpneq_epi8_mask(all, _mm512_set1_epi8(-1)) |
                           _mm256_cmpneq_epi8_mask(allLow, _mm256_set1_epi8(-1));
    if (inked == 0) {
        const __m512i zero[12] = {};
        StoreVectors<12>(dst, zero, 48 * columns);
        return;
    }
    Transpose8x4(x);
    Transpose8x2(y);
    const __m512i pick = _mm512_set1_epi64(kPickDots);
    const __m256i pickLow = _mm256_set1_epi64x(kPickDots);
    const unsigned whole = columns / 4 * 4;
#pragma GCC unroll 4
    for (unsigned g = 0; g < whole; g += 4) {
        const unsigned m = g / 2;
        const __m512i s0 = _mm512_gf2p8affine_epi64_epi8(pick, x[m], 0xFF);
        const __m512i s1 = _mm512_gf2p8affine_epi64_epi8(pick, x[m + 1], 0xFF);
        const __m512i s2 = _mm512_maskz_inserti64x4(
            static_cast<__mmask8>(0xFF),
            _mm512_castsi256_si512(_mm256_gf2p8affine_epi64_epi8(pickLow, y[m], 0xFF)),
            _mm256_gf2p8affine_epi64_epi8(pickLow, y[m + 1], 0xFF), 1);
        const __m512i o0 =
            _mm512_permutex2var_epi8(s0, _mm512_loadu_si512(kLayOut48[0].data()), s2);
        __m512i o1 = _mm512_permutex2var_epi8(s0, _mm512_loadu_si512(kLayOut48[1].data()), s1);
        o1 = _mm512_mask_permutexvar_epi8(o1, kFromS2, _mm512_loadu_si512(kLayOut48[3].data()), s2);
        const __m512i o2 =
            _mm512_permutex2var_epi8(s1, _mm512_loadu_si512(kLayOut48[2].data()), s2);
        Store192(dst + g * 48, o0, o1, o2);
    }
    constexpr __mmask64 column = (uint64_t{1} << 48) - 1;
    for (unsigned i = whole; i < columns; ++i) {
        const __m512i high = _mm512_gf2p8affine_epi64_epi8(pick, x[i / 2], 0xFF);
        // Only the low half is read.
        const __m512i low =
            _mm512_castsi256_si512(_mm256_gf2p8affine_epi64_epi8(pickLow, y[i / 2], 0xFF));
        const __m512i t =
            _mm512_permutex2var_epi8(high, _mm512_loadu_si512(kColumn48[i % 2].data()), low);
        BYTE* d = dst + i * 48;
        _mm512_mask_storeu_epi8(d, column, t);
    }
}

#endif  // RX40J_TRANSPOSE_X86

// A block of 16 byte columns of which the first columns (1 to 16) belong to
// the band's inked stretch: every byte of their printer columns is stored,
// nothing past them.
using BlockRoutine = void (*)(const BYTE* src, size_t stride, BYTE* dst, unsigned columns);

template <unsigned Rows>
BlockRoutine PickBlock() {
#if RX40J_TRANSPOSE_X86
    if (Level() >= TransposeLevel::Avx512)
        return Rows == 48 ? BlockAvx512Rows48 : BlockAvx512Rows24;
    if (Level() >= TransposeLevel::Avx2) return Rows == 48 ? BlockAvx2Rows48 : BlockAvx2Rows24;
    if (Level() >= TransposeLevel::Sse2) return BlockSse2<Rows>;
#endif
    return BlockPortable<Rows>;
}

template <unsigned Rows>
DWORD FindPortrait(const BYTE* bits, uint16_t widthBytes) {
    const unsigned width = widthBytes;
    unsigned first = 0;
    if (!FindFirstColumn<Rows>(bits, width, first)) return MakeResult(width, 0);
    const unsigned last = FindLastColumn<Rows>(bits, width, first);
    return MakeResult(first, last - first + 1);
}

// Byte columns first to first + count - 1, at out from column first on.
template <unsigned Rows>
void PortraitColumns(const BYTE* bits, BYTE* out, unsigned width, unsigned first, unsigned count) {
    constexpr unsigned columnBytes = Rows / 8;
    if (count == 0) return;
    const unsigned last = first + count - 1;
    const BlockRoutine block = PickBlock<Rows>();

    // A block writes its columns up to last and nothing past them.
    unsigned c = first;
    for (; c <= last && c + kBlock <= width; c += kBlock)
        block(bits + c, width, out + (c - first) * 8 * columnBytes, std::min(kBlock, last - c + 1));
    if (c <= last && width >= kBlock && width - kBlock >= first) {
        // The block would run past the row: the row's last block instead,
        // which writes the columns before c again, as they were.
        const unsigned from = width - kBlock;
        block(bits + from, width, out + (from - first) * 8 * columnBytes, last - from + 1);
    } else if (c <= last && width >= kBlock) {
        // The same where the row's last block starts before the run: its
        // columns from c on, by way of a block of its own.
        const unsigned from = width - kBlock;
        alignas(64) BYTE columns[Rows * kBlock];
        block(bits + from, width, columns, last - from + 1);
        const unsigned unit = 8 * columnBytes;
        std::memcpy(out, columns + (c - from) * unit, (last - c + 1) * unit);
    } else if (c <= last) {
        // A row narrower than a block: copy it, padded white.
        alignas(16) BYTE tail[Rows * kBlock];
        std::memset(tail, 0xFF, sizeof tail);
        const unsigned n = last - c + 1;
        for (unsigned r = 0; r < Rows; ++r) std::memcpy(tail + r * kBlock, bits + r * width + c, n);
        block(tail, kBlock, out + (c - first) * 8 * columnBytes, n);
    }
}

template <unsigned Rows>
DWORD TransposePortrait(const BYTE* bits, BYTE* out, uint16_t widthBytes) {
    const DWORD result = FindPortrait<Rows>(bits, widthBytes);
    PortraitColumns<Rows>(bits, out, widthBytes, TransposeFirst(result), TransposeCount(result));
    return result;
}

// ---------------------------------------------------------------------------
// Landscape.

// Complement, then bit reversal.
constexpr std::array<BYTE, 256> kReverseInk = [] {
    std::array<BYTE, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned ink = ~b & 0xFF, r = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (ink & (1u << i)) r |= 0x80u >> i;
        table[b] = static_cast<BYTE>(r);
    }
    return table;
}();

template <unsigned RowBytes>
inline bool RowInked(const BYTE* row) {
    if constexpr (RowBytes == 6)
        return Load32(row) != 0xFFFFFFFFu || Load16(row + 4) != 0xFFFF;
    else
        return (Load32(row) | 0xFF000000u) != 0xFFFFFFFFu;  // the fourth byte is not looked at
}

template <unsigned RowBytes, unsigned DotBytes>
inline void PackRow(const BYTE* row, BYTE* out) {
    for (unsigned k = 0; k < DotBytes; ++k) out[k] = kReverseInk[row[DotBytes - 1 - k]];
}

// Rows per vector scan step: 8 rows of 6 bytes, 16 rows of 4.
template <unsigned RowBytes>
constexpr unsigned kScanRows = RowBytes == 6 ? 8 : 16;

#if RX40J_TRANSPOSE_X86
// Whether kScanRows rows at p are all blank.
template <unsigned RowBytes>
inline bool ScanBlank(const BYTE* p) {
    auto load = [p](unsigned i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    };
    __m128i all;
    if constexpr (RowBytes == 6) {
        all = _mm_and_si128(_mm_and_si128(load(0), load(1)), load(2));
    } else {
        all = _mm_and_si128(_mm_and_si128(load(0), load(1)), _mm_and_si128(load(2), load(3)));
        all = _mm_or_si128(all, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) == 0xFFFF;
}
#endif

template <unsigned RowBytes>
bool FindFirstRow(const BYTE* bits, unsigned rows, unsigned& first) {
    unsigned r = 0;
#if RX40J_TRANSPOSE_X86
    constexpr unsigned step = kScanRows<RowBytes>;
    while (r + step <= rows && ScanBlank<RowBytes>(bits + r * RowBytes)) r += step;
#endif
    while (r < rows && !RowInked<RowBytes>(bits + r * RowBytes)) ++r;
    first = r;
    return r < rows;
}

// Row first has ink, so the search ends there at the latest.
template <unsigned RowBytes>
unsigned FindLastRow(const BYTE* bits, unsigned rows, unsigned first) {
    unsigned end = rows;  // rows end to rows - 1 are blank
#if RX40J_TRANSPOSE_X86
    constexpr unsigned step = kScanRows<RowBytes>;
    while (end >= step && ScanBlank<RowBytes>(bits + (end - step) * RowBytes)) end -= step;
#endif
    while (end - 1 > first && !RowInked<RowBytes>(bits + (end - 1) * RowBytes)) --end;
    return end - 1;
}

#if RX40J_TRANSPOSE_X86
// Complement and bit reversal of every byte, through two nibble tables.
RX40J_SSSE3 inline __m128i ReverseInk(__m128i v) {
    // rev4(~n) in the high nibble, for the low nibble n; in the low nibble,
    // for the high nibble.
    const __m128i fromLow = _mm_setr_epi8(
        static_cast<char>(0xF0), 0x70, static_cast<char>(0xB0), 0x30, static_cast<char>(0xD0), 0x50,
        static_cast<char>(0x90), 0x10, static_cast<char>(0xE0), 0x60, static_cast<char>(0xA0), 0x20,
        static_cast<char>(0xC0), 0x40, static_cast<char>(0x80), 0x00);
    const __m128i fromHigh = _mm_setr_epi8(0x0F, 0x07, 0x0B, 0x03, 0x0D, 0x05, 0x09, 0x01, 0x0E,
                                           0x06, 0x0A, 0x02, 0x0C, 0x04, 0x08, 0x00);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    __m128i lo = _mm_and_si128(v, nibble);
    __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    return _mm_or_si128(_mm_shuffle_epi8(fromLow, lo), _mm_shuffle_epi8(fromHigh, hi));
}

// A shuffle control taking output byte n (of 16, at stream offset base)
// from the source byte src(base + n) when it lies in [from, from + 16).
template <unsigned RowBytes, unsigned DotBytes>
constexpr std::array<BYTE, 16> ShuffleFrom(unsigned base, unsigned from) {
    std::array<BYTE, 16> control{};
    for (unsigned n = 0; n < 16; ++n) {
        unsigned o = base + n;
        unsigned s = RowBytes * (o / DotBytes) + DotBytes - 1 - o % DotBytes;
        control[n] = s >= from && s < from + 16 ? static_cast<BYTE>(s - from) : 0x80;
    }
    return control;
}

template <unsigned RowBytes, unsigned DotBytes, unsigned Base, unsigned From>
RX40J_SSSE3 inline __m128i Take(__m128i source) {
    static constexpr std::array<BYTE, 16> control = ShuffleFrom<RowBytes, DotBytes>(Base, From);
    return _mm_shuffle_epi8(source,
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(control.data())));
}

// Whole groups of 8 rows (48 bytes in, 48 out); returns the rows done.
RX40J_SSSE3 unsigned PackSsse3Rows6(const BYTE* src, BYTE* out, unsigned count) {
    unsigned n = 0;
    for (; n + 8 <= count; n += 8, src += 48, out += 48) {
        __m128i a = ReverseInk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        __m128i b = ReverseInk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)));
        __m128i c = ReverseInk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32)));
        __m128i o0 = _mm_or_si128(Take<6, 6, 0, 0>(a), Take<6, 6, 0, 16>(b));
        __m128i o1 = _mm_or_si128(_mm_or_si128(Take<6, 6, 16, 0>(a), Take<6, 6, 16, 16>(b)),
                                  Take<6, 6, 16, 32>(c));
        __m128i o2 = _mm_or_si128(Take<6, 6, 32, 16>(b), Take<6, 6, 32, 32>(c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
    }
    return n;
}

// Whole groups of 16 rows (64 bytes in, 48 out); returns the rows done.
RX40J_SSSE3 unsigned PackSsse3Rows4(const BYTE* src, BYTE* out, unsigned count) {
    unsigned n = 0;
    for (; n + 16 <= count; n += 16, src += 64, out += 48) {
        __m128i a = ReverseInk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        __m128i b = ReverseInk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)));
        __m128i c = ReverseInk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32)));
        __m128i d = ReverseInk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48)));
        __m128i o0 = _mm_or_si128(Take<4, 3, 0, 0>(a), Take<4, 3, 0, 16>(b));
        __m128i o1 = _mm_or_si128(Take<4, 3, 16, 16>(b), Take<4, 3, 16, 32>(c));
        __m128i o2 = _mm_or_si128(Take<4, 3, 32, 32>(c), Take<4, 3, 32, 48>(d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
    }
    return n;
}

// Permutation reversing the bytes of each row: output byte n of the rows
// at the start of a vector from input byte s(n).
template <unsigned RowBytes, unsigned DotBytes>
constexpr std::array<BYTE, 64> kRowReverse = [] {
    std::array<BYTE, 64> control{};
    for (unsigned n = 0; n < 48; ++n)
        control[n] = static_cast<BYTE>(RowBytes * (n / DotBytes) + DotBytes - 1 - n % DotBytes);
    return control;
}();

// The affine instruction with this matrix reverses the bits of each byte;
// its constant 0xFF complements them.
constexpr int64_t kReverseBits = static_cast<int64_t>(0x8040201008040201ull);

// Complement, bit reversal, then the rows' bytes in printer order.
RX40J_AVX512 inline __m512i PackVector(__m512i v, __m512i reverse, __m512i order) {
    v = _mm512_gf2p8affine_epi64_epi8(v, reverse, 0xFF);
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, v);
}

// Runs of 32 rows of 6 bytes (64 of 4) make three whole output vectors
// from three (four) input vectors. Output vector v takes byte n from input
// vector kRunSource[v] (control 2v, its successor where the control is 64
// or more) and, where kRunThird[v] has its bits, from the vector after
// those two (control 2v + 1).
template <unsigned RowBytes, unsigned DotBytes>
constexpr unsigned RunSource(unsigned o) {
    return RowBytes * (o / DotBytes) + DotBytes - 1 - o % DotBytes;
}

template <unsigned RowBytes, unsigned DotBytes>
constexpr std::array<unsigned, 3> kRunSource = [] {
    std::array<unsigned, 3> first{};
    for (unsigned v = 0; v < 3; ++v) {
        first[v] = ~0u;
        for (unsigned n = 0; n < 64; ++n)
            first[v] = std::min(first[v], RunSource<RowBytes, DotBytes>(64 * v + n) / 64);
    }
    return first;
}();

template <unsigned RowBytes, unsigned DotBytes>
constexpr std::array<std::array<BYTE, 64>, 6> kRunControl = [] {
    std::array<std::array<BYTE, 64>, 6> control{};
    for (unsigned v = 0; v < 3; ++v) {
        for (unsigned n = 0; n < 64; ++n) {
            const unsigned s = RunSource<RowBytes, DotBytes>(64 * v + n);
            const unsigned from = s / 64 - kRunSource<RowBytes, DotBytes>[v];
            control[2 * v][n] = static_cast<BYTE>(from < 2 ? 64 * from + s % 64 : 0);
            control[2 * v + 1][n] = static_cast<BYTE>(s % 64);
        }
    }
    return control;
}();

template <unsigned RowBytes, unsigned DotBytes>
constexpr std::array<uint64_t, 3> kRunThird = [] {
    std::array<uint64_t, 3> masks{};
    for (unsigned v = 0; v < 3; ++v)
        for (unsigned n = 0; n < 64; ++n)
            if (RunSource<RowBytes, DotBytes>(64 * v + n) / 64 -
                    kRunSource<RowBytes, DotBytes>[v] ==
                2)
                masks[v] |= uint64_t{1} << n;
    return masks;
}();

// Whole runs; returns the rows done.
template <unsigned RowBytes, unsigned DotBytes>
RX40J_AVX512 unsigned PackRunsAvx512(const BYTE* src, BYTE* out, unsigned count) {
    constexpr unsigned runRows = 192 / DotBytes, inVectors = runRows * RowBytes / 64;
    static_assert(runRows * DotBytes == 192 && inVectors * 64 == runRows * RowBytes);
    const __m512i reverse = _mm512_set1_epi64(kReverseBits);
    unsigned n = 0;
    for (; n + runRows <= count; n += runRows, src += 64 * inVectors, out += 192) {
        __m512i in[inVectors + 1];
#pragma GCC unroll 4
        for (unsigned i = 0; i < inVectors; ++i)
            in[i] = _mm512_gf2p8affine_epi64_epi8(_mm512_loadu_si512(src + 64 * i), reverse, 0xFF);
        in[inVectors] = in[inVectors - 1];  // never taken: the masks leave it out
#pragma GCC unroll 3
        for (unsigned v = 0; v < 3; ++v) {
            const unsigned a = kRunSource<RowBytes, DotBytes>[v];
            __m512i o = _mm512_permutex2var_epi8(
                in[a], _mm512_loadu_si512(kRunControl<RowBytes, DotBytes>[2 * v].data()),
                in[a + 1]);
            if (kRunThird<RowBytes, DotBytes>[v] != 0)
                o = _mm512_mask_permutexvar_epi8(
                    o, kRunThird<RowBytes, DotBytes>[v],
                    _mm512_loadu_si512(kRunControl<RowBytes, DotBytes>[2 * v + 1].data()),
                    in[std::min(a + 2, inVectors)]);
            _mm512_storeu_si512(out + 64 * v, o);
        }
    }
    return n;
}

// Groups of 8 rows of 6 bytes (16 of 4), the last one partial; all rows.
// available: the bytes from src to the bitmap's end. Whole vectors are
// loaded and stored wherever they stay inside the bitmap and the output
// (a store's last 16 bytes are overwritten by the next group's), masked
// ones only at the ends, where they are slow on some machines.
template <unsigned RowBytes, unsigned DotBytes>
RX40J_AVX512 unsigned PackAvx512(const BYTE* src, BYTE* out, unsigned count, size_t available) {
    constexpr unsigned groupRows = RowBytes == 6 ? 8 : 16;
    const __m512i reverse = _mm512_set1_epi64(kReverseBits);
    const __m512i order = _mm512_loadu_si512(kRowReverse<RowBytes, DotBytes>.data());
    const size_t outBytes = size_t{count} * DotBytes;
    unsigned n = PackRunsAvx512<RowBytes, DotBytes>(src, out, count);
    for (; size_t{n} * RowBytes + 64 <= available && size_t{n} * DotBytes + 64 <= outBytes;
         n += groupRows)
        _mm512_storeu_si512(out + n * DotBytes,
                            PackVector(_mm512_loadu_si512(src + n * RowBytes), reverse, order));
    for (; n < count; n += groupRows) {
        const unsigned rows = std::min(groupRows, count - n);
        const __mmask64 in =
            rows * RowBytes == 64 ? ~__mmask64{0} : (uint64_t{1} << (rows * RowBytes)) - 1;
        const __mmask64 outMask = (uint64_t{1} << (rows * DotBytes)) - 1;
        const __m512i v =
            PackVector(_mm512_maskz_loadu_epi8(in, src + n * RowBytes), reverse, order);
        _mm512_mask_storeu_epi8(out + n * DotBytes, outMask, v);
    }
    return count;
}
#endif  // RX40J_TRANSPOSE_X86

template <unsigned RowBytes>
DWORD FindLandscape(const BYTE* bits, uint16_t rows, uint16_t byteSize) {
    // The bitmap ends at byteSize whatever rows says.
    const unsigned height = std::min<unsigned>(rows, byteSize / RowBytes);
    unsigned first = 0;
    if (!FindFirstRow<RowBytes>(bits, height, first)) return MakeResult(0, 0);
    const unsigned last = FindLastRow<RowBytes>(bits, height, first);
    return MakeResult(first, last - first + 1);
}

// Rows first to first + count - 1 of a bitmap of byteSize bytes, at out.
template <unsigned RowBytes, unsigned DotBytes>
void LandscapeRows(const BYTE* bits, BYTE* out, unsigned first, unsigned count, size_t byteSize) {
    const BYTE* src = bits + first * RowBytes;
    unsigned n = 0;
#if RX40J_TRANSPOSE_X86
    if (Level() >= TransposeLevel::Avx512)
        n = PackAvx512<RowBytes, DotBytes>(src, out, count, byteSize - size_t{first} * RowBytes);
    else if (Level() >= TransposeLevel::Ssse3)
        n = RowBytes == 6 ? PackSsse3Rows6(src, out, count) : PackSsse3Rows4(src, out, count);
#else
    (void)byteSize;
#endif
    for (; n < count; ++n) PackRow<RowBytes, DotBytes>(src + n * RowBytes, out + n * DotBytes);
}

template <unsigned RowBytes, unsigned DotBytes>
DWORD PackLandscape(const BYTE* bits, BYTE* out, uint16_t rows, uint16_t byteSize) {
    const DWORD result = FindLandscape<RowBytes>(bits, rows, byteSize);
    LandscapeRows<RowBytes, DotBytes>(bits, out, TransposeFirst(result), TransposeCount(result),
                                      byteSize);
    return result;
}

}  // namespace

TransposeLevel TransposeBestLevel() { return BestLevel(); }

TransposeLevel TransposeCurrentLevel() { return Level(); }

TransposeLevel SetTransposeLevel(TransposeLevel cap) {
    TransposeLevel previous = levelCap;
    levelCap = cap;
    return previous;
}

DWORD TransposeBand360(const BYTE* bits, BYTE* out, uint16_t widthBytes) {
    return TransposePortrait<48>(bits, out, widthBytes);
}

DWORD TransposeBand180(const BYTE* bits, BYTE* out, uint16_t widthBytes) {
    return TransposePortrait<24>(bits, out, widthBytes);
}

DWORD PackColumns360(const BYTE* bits, BYTE* out, uint16_t rows, uint16_t byteSize) {
    return PackLandscape<6, 6>(bits, out, rows, byteSize);
}

DWORD PackColumns180(const BYTE* bits, BYTE* out, uint16_t rows, uint16_t byteSize) {
    return PackLandscape<4, 3>(bits, out, rows, byteSize);
}

DWORD FindColumns360(const BYTE* bits, uint16_t widthBytes) {
    return FindPortrait<48>(bits, widthBytes);
}

DWORD FindColumns180(const BYTE* bits, uint16_t widthBytes) {
    return FindPortrait<24>(bits, widthBytes);
}

void TransposeColumns360(const BYTE* bits, BYTE* out, uint16_t widthBytes, uint16_t first,
                         uint16_t count) {
    PortraitColumns<48>(bits, out, widthBytes, first, count);
}

void TransposeColumns180(const BYTE* bits, BYTE* out, uint16_t widthBytes, uint16_t first,
                         uint16_t count) {
    PortraitColumns<24>(bits, out, widthBytes, first, count);
}

DWORD FindRows360(const BYTE* bits, uint16_t rows, uint16_t byteSize) {
    return FindLandscape<6>(bits, rows, byteSize);
}

DWORD FindRows180(const BYTE* bits, uint16_t rows, uint16_t byteSize) {
    return FindLandscape<4>(bits, rows, byteSize);
}

void PackRows360(const BYTE* bits, BYTE* out, uint16_t first, uint16_t count, uint16_t byteSize) {
    LandscapeRows<6, 6>(bits, out, first, count, byteSize);
}

void PackRows180(const BYTE* bits, BYTE* out, uint16_t first, uint16_t count, uint16_t byteSize) {
    LandscapeRows<4, 3>(bits, out, first, count, byteSize);
}
