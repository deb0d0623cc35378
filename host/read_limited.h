// Reading one input of the program whole, with a cap on its size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most bytes one input may hold.
constexpr size_t kInputLimit = size_t{256} << 20;

// Reads the file at path into *bytes. A regular file is read whole; a
// stream (a FIFO, a terminal, a character device) is read to its end. The
// open never blocks, so a FIFO without a writer cannot hang it before the
// read. A directory or any other kind of file is refused, and so is an
// input larger than limit, before more than limit bytes are held. Returns
// false with a message naming the path and the reason.
bool ReadLimited(const std::string& path, std::string* bytes, std::string* error,
                 size_t limit = kInputLimit);
bool ReadLimited(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                 size_t limit = kInputLimit);

// The same for a descriptor already open (standard input, say), which name
// calls in messages; closes it when close_ is set.
bool ReadLimitedDescriptor(int fd, const std::string& name, std::string* bytes, std::string* error,
                           size_t limit = kInputLimit, bool close_ = false);
bool ReadLimitedDescriptor(int fd, const std::string& name, std::vector<uint8_t>* bytes,
                           std::string* error, size_t limit = kInputLimit, bool close_ = false);
