// A job's turn at the driver.
//
// The driver and the stand-ins keep their state in the process, so one job
// at a time goes through them. PAPPL 1.3.1 can also start jobs of one
// printer on two threads at once: a job that ends and a job that arrives each
// look for the next pending job and start it before its thread has marked it
// processing, so two jobs, or one job twice, run together. Both are handed
// the printer's one device, and the end of each closes the device PAPPL
// holds for a file: URI, under the other. A turn lets a second start of a
// job do nothing, and tells a job whether the device it was handed may be
// closed under it, so that it writes through a device of its own.
#pragma once
#include <pappl/pappl.h>

#include <mutex>
#include <utility>

namespace printer_app {

class JobTurn {
public:
    // Waits for the job's turn; the first callback of a job's thread takes it.
    // A second start of a job waits for the first start's turn to end first.
    explicit JobTurn(pappl_job_t* job);
    // Counts the turn as taken for the job's printer, then frees the driver.
    ~JobTurn();
    JobTurn(const JobTurn&) = delete;
    JobTurn& operator=(const JobTurn&) = delete;

    // Whether this thread is a second start of a job that another printed.
    bool duplicate() const { return duplicate_; }
    // Whether the device PAPPL handed the job may be closed under it.
    bool deviceMayBeClosed() const { return deviceMayBeClosed_; }

private:
    std::pair<int, int> claim_;  // printer id, job id
    bool duplicate_ = false;
    bool deviceMayBeClosed_ = false;
    std::unique_lock<std::mutex> driver_;
};

// Whether the calling thread is a second start of the job (the later
// callbacks of such a thread do nothing).
bool IsSecondStart(pappl_job_t* job);
// The calling thread is done with the job's callbacks.
void EndSecondStart(pappl_job_t* job);

// Holds the driver for the caller alone: jobs take it with their turn, and
// so does anything else that calls into the driver.
std::unique_lock<std::mutex> LockDriver();

}  // namespace printer_app
