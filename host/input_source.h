// The inputs of rx40j print: files, FIFOs and standard input ("-"), each
// read whole before the job starts; what an input holds is found from its
// bytes, never from its name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads the input named path whole: "-" is standard input, which can be
// read once; a FIFO is read as the stream it is, until its writer closes
// it. False with a message naming the input and the system's reason, or
// when it holds more than the documents' readers take.
bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// What messages call an input: "standard input" for "-", else its path.
std::string InputName(const std::string& path);
