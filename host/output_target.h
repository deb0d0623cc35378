// Where rx40j print sends its job (-o): "-" is standard output, written as
// a stream; anything else is a host path taken exactly as typed, with no
// drive table and no lookup without regard to case. The spooler decides
// between assembling a file and writing a device in place.
#pragma once
#include <string>

// 0 when the port and the output can go together; else says why on
// standard error and returns the exit status 2. A port that throws its
// jobs away (NUL) is never combined with an output.
int CheckOutputTarget(const std::string& port, const std::string& output);

// Sends the port's jobs to the output.
void RouteOutputTarget(const std::string& port, const std::string& output);

// The message for a job that did not go through, from the spooler's record
// of it: the path and the system's reason where there is one (else
// driverError), and what became of the output: a file left as it was, or
// how many bytes reached a device or stream.
std::string OutputFailure(const std::string& output, const std::string& driverError);
