#include "host/printer_app/job_turn.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace printer_app {

namespace {

std::mutex g_driverLock;

// What the job threads of each printer did.
struct PrinterTurns {
    unsigned taken = 0;  // turns ended
    int threads = 0;     // threads that made a job callback and have not ended
};
struct Turns {
    std::mutex lock;  // guards the rest
    std::condition_variable changed;
    std::map<int, PrinterTurns> printers;
    // The jobs (printer id, job id) that had a turn, and whether it has ended.
    std::map<std::pair<int, int>, bool> claims;
};
// Never destroyed: job threads may still end while the process exits.
Turns& TheTurns() {
    static Turns* turns = new Turns;
    return *turns;
}

// The calling thread's part. A job thread ends only after PAPPL has
// finished its job, which closes the printer's device: until then other
// jobs of the printer do not trust the device they are handed.
struct ThreadMark {
    std::set<int> printers;
    pappl_job_t* secondStart = nullptr;

    ~ThreadMark() {
        if (printers.empty()) return;
        Turns& all = TheTurns();
        std::lock_guard<std::mutex> hold(all.lock);
        for (int printer : printers) --all.printers[printer].threads;
    }
};
thread_local ThreadMark t_mark;

// Whether a job other than this one is being processed on its printer.
bool AnotherJobIsProcessing(pappl_job_t* job) {
    std::vector<pappl_job_t*> active;
    papplPrinterIterateActiveJobs(
        papplJobGetPrinter(job),
        [](pappl_job_t* j, void* data) {
            static_cast<std::vector<pappl_job_t*>*>(data)->push_back(j);
        },
        &active, 1, 0);
    for (pappl_job_t* other : active)
        if (other != job && papplJobGetState(other) == IPP_JSTATE_PROCESSING) return true;
    return false;
}

}  // namespace

JobTurn::JobTurn(pappl_job_t* job) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    claim_ = {papplPrinterGetID(printer), papplJobGetID(job)};
    const char* uri = papplPrinterGetDeviceURI(printer);
    // PAPPL closes a file: device at the end of every job, other devices only
    // when no job is left, which a job that is still to print prevents.
    const bool closedAtEachEnd = uri != nullptr && std::strncmp(uri, "file:", 5) == 0;
    bool shared = AnotherJobIsProcessing(job);

    Turns& all = TheTurns();
    std::unique_lock<std::mutex> hold(all.lock);
    PrinterTurns& turns = all.printers[claim_.first];
    if (t_mark.printers.insert(claim_.first).second) ++turns.threads;
    if (!all.claims.emplace(claim_, false).second) {
        // A second start ends after the first start's turn and a turn of its
        // own, so that its end closes no device a job still writes through.
        papplLogJob(job, PAPPL_LOGLEVEL_INFO,
                    "PAPPL started the job a second time; this start prints nothing.");
        duplicate_ = true;
        t_mark.secondStart = job;
        all.changed.wait(hold, [&] { return all.claims[claim_]; });
    }
    const unsigned taken = turns.taken;
    shared = shared || turns.threads > 1;
    hold.unlock();

    driver_ = std::unique_lock<std::mutex>(g_driverLock);

    // A turn taken while this one waited, or a thread still finishing a
    // job, may have closed the device or be about to.
    hold.lock();
    shared = shared || turns.taken != taken || turns.threads > 1;
    deviceMayBeClosed_ = closedAtEachEnd && shared;
}

JobTurn::~JobTurn() {
    Turns& all = TheTurns();
    std::lock_guard<std::mutex> hold(all.lock);
    ++all.printers[claim_.first].taken;
    if (!duplicate_) all.claims[claim_] = true;
    all.changed.notify_all();
}

bool IsSecondStart(pappl_job_t* job) { return job != nullptr && t_mark.secondStart == job; }

void EndSecondStart(pappl_job_t* job) {
    if (IsSecondStart(job)) t_mark.secondStart = nullptr;
}

std::unique_lock<std::mutex> LockDriver() { return std::unique_lock<std::mutex>(g_driverLock); }

}  // namespace printer_app
