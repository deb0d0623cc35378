// Which instruction set the transposition routines use. They pick the best
// the machine runs; tests and benchmarks cap it to reach the other paths.
#pragma once

enum class TransposeLevel : int {
    Portable = 0,  // 64-bit words and a table, any machine
    Sse2 = 1,      // x86-64 baseline
    Ssse3 = 2,     // byte shuffles for the landscape routines
    Avx2 = 3,      // two row groups at once in the portrait routines
    Avx512 = 4,    // AVX-512 BW, VL and VBMI with GFNI: bit-matrix
                   // transposes and byte permutations in one instruction each
};

// The highest level this machine runs.
TransposeLevel TransposeBestLevel();
// The level in use: the best one, capped by SetTransposeLevel.
TransposeLevel TransposeCurrentLevel();
// Caps the level used from now on (never above the best); returns the
// previous cap.
TransposeLevel SetTransposeLevel(TransposeLevel cap);
