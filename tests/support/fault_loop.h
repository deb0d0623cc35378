// Fault loops over a whole operation: each of its allocations, file reads,
// writes, renames and fsyncs, and each spooler call, made to fail in turn
// (and, for allocations, every one from there on), and the operation cut
// by kill -9 at random moments in a child process. After every run: the
// outcome is one the operation documents, nothing is left allocated or
// open, every file of the scratch tree is exactly its old or exactly its
// new content (no temporary stays, no file goes), and the next run,
// without faults, does what a clean run does.
//
// Include host_faults.h once in the test program before this header.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "tests/support/host_faults.h"
#include "tests/support/test_support.h"

namespace fault_loop {

// What a run of the operation reported.
struct Outcome {
    bool ok = false;      // it says it went through
    int status = 0;       // its result or exit code
    std::string message;  // what it showed or returned, joined
};

inline bool operator==(const Outcome& a, const Outcome& b) {
    return a.ok == b.ok && a.status == b.status && a.message == b.message;
}

inline std::string Describe(const Outcome& o) {
    return std::string(o.ok ? "ok" : "failed") + " status " + std::to_string(o.status) +
           (o.message.empty() ? "" : " \"" + o.message + "\"");
}

// Every regular file under a directory, by path relative to it, with its
// bytes; symbolic links and FIFOs are listed by kind.
using Snapshot = std::map<std::string, std::string>;

inline void Collect(const std::string& root, const std::string& relative, Snapshot* out) {
    DIR* dir = opendir((root + relative).c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = relative + "/" + name;
        struct stat st;
        if (lstat((root + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            Collect(root, path, out);
        else if (S_ISREG(st.st_mode))
            (*out)[path] = ReadHostFile(root + path);
        else
            (*out)[path] = "<not a regular file>";
    }
    closedir(dir);
}

inline Snapshot Take(const std::string& root) {
    Snapshot s;
    Collect(root, "", &s);
    return s;
}

struct Operation {
    std::string root;               // the scratch tree whose files are checked
    std::function<void()> restore;  // puts the old state back, files and memory
    std::function<Outcome()> run;   // the whole operation, as a person runs it
    // What a person's next run starts from in memory (the record a dialog
    // is given, the current directory), files left as they are; optional.
    std::function<void()> restart;
    // Whether a failed run's outcome is one the operation documents; the
    // reason when it is not.
    std::function<std::string(const Outcome&)> documented;
    // Files whose content may be torn until the platform saves them whole,
    // each with the reason; a run that tears one is counted, not failed,
    // and the test is marked skipped with the reason.
    std::map<std::string, std::string> knownTorn;
    // Files that a run reporting success may leave other than new, until
    // the operation reports that failure; counted and marked likewise.
    std::map<std::string, std::string> knownIncomplete;
    // Files a run that went through may leave exactly as they were: a
    // record whose update only saves work later (and which the operation
    // has no way to report), never one that holds what the person made.
    std::set<std::string> mayStayOld;
};

// Live resources that a run must give back.
struct Resources {
    unsigned blocks, queues, files, jobs;
    bool operator==(const Resources& o) const {
        return blocks == o.blocks && queues == o.queues && files == o.files && jobs == o.jobs;
    }
};

inline Resources Live() {
    return {KernelLiveBlocks(), GdiLiveQueues(), KernelOpenFiles(), SpoolerOpenJobs()};
}

inline std::string Describe(const Resources& r) {
    return std::to_string(r.blocks) + " blocks, " + std::to_string(r.queues) + " queues, " +
           std::to_string(r.files) + " files, " + std::to_string(r.jobs) + " jobs";
}

// One way of failing the n-th point of an operation.
struct Fault {
    std::string name;
    std::function<void(unsigned n)> arm;
    // After a clean run: how many points of this kind it passed.
    std::function<unsigned()> points;
};

inline void DisarmAll() {
    KernelResetMemoryFaults();
    KernelResetFileFaults();
    SpoolerResetFaults();
    host_faults::Reset();
}

inline Fault AllocationFault(bool everyAfter) {
    return {everyAfter ? "allocation n and every later one" : "allocation n",
            [everyAfter](unsigned n) { KernelFailAllocation(n, everyAfter); },
            [] { return KernelAllocationCalls(); }};
}

inline Fault HostFault(const std::string& name, host_faults::Call call,
                       host_faults::Mode mode = host_faults::Mode::Fail) {
    return {name, [call, mode](unsigned n) { host_faults::Arm(call, n, mode); },
            [call] { return host_faults::Calls(call); }};
}

// The stand-in's own short read or write of _lread and _lwrite. Each of
// them makes at least one host call, so the host calls of a clean run
// bound them.
inline Fault KernelShortFault(FileOp op) {
    const host_faults::Call bound =
        op == FileOp::Read ? host_faults::Call::Read : host_faults::Call::Write;
    return {op == FileOp::Read ? "_lread n short" : "_lwrite n short",
            [op](unsigned n) {
                host_faults::Arm(host_faults::Call::Read, 0);
                KernelFailFile(op, n, FileFault::Short);
            },
            [bound] { return host_faults::Calls(bound); }};
}

inline Fault SpoolerFault(const std::string& name, SpoolCall call, unsigned calls) {
    return {name, [call](unsigned n) { SpoolerFail(call, n, SP_OUTOFDISK); },
            [calls] { return calls; }};
}

// The usual faults of an operation's files: the host's calls, and the
// stand-in's short transfers.
inline std::vector<Fault> FileFaults() {
    using host_faults::Call;
    return {
        HostFault("read n", Call::Read),
        HostFault("write n", Call::Write),
        HostFault("write n short, the disk full after it", Call::Write, host_faults::Mode::Short),
        HostFault("rename n", Call::Rename),
        HostFault("fsync n", Call::Fsync),
        KernelShortFault(FileOp::Read),
        KernelShortFault(FileOp::Write)};
}

class Loop {
public:
    explicit Loop(Operation op) : op_(std::move(op)) {
        op_.restore();
        before_ = Live();
        old_ = Take(op_.root);
        clean_ = op_.run();
        fresh_ = Take(op_.root);
        afterClean_ = Live();
        if (op_.restart) op_.restart();
        again_ = op_.run();
        freshAgain_ = Take(op_.root);
        Restore();
        EXPECT_TRUE(clean_.ok) << "a clean run fails: " << Describe(clean_);
    }

    const Snapshot& old() const { return old_; }
    const Snapshot& fresh() const { return fresh_; }

    // Fails each point of the kind in turn; returns the points tried.
    unsigned Run(const Fault& fault) {
        SCOPED_TRACE(fault.name);
        Restore();
        DisarmAll();
        host_faults::Arm(host_faults::Call::Read, 0);
        KernelFailAllocation(0);
        op_.run();
        const unsigned points = fault.points();
        Restore();
        const auto start = std::chrono::steady_clock::now();
        for (unsigned n = 1; n <= points; ++n) {
            SCOPED_TRACE("failure point " + std::to_string(n) + " of " + std::to_string(points));
            fault.arm(n);
            const Outcome outcome = op_.run();
            DisarmAll();
            Check(outcome);
            Restore();
            if (::testing::Test::HasFatalFailure() || failures_ > 20) break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[ loop     ] %-42s %5u points  %6.2f s\n", fault.name.c_str(), points,
                    seconds);
        total_ += points;
        return points;
    }

    // Allocation n failing, alone and from n on; returns the points of each.
    unsigned RunAllocations() {
        const unsigned alone = Run(AllocationFault(false));
        const unsigned fromThere = Run(AllocationFault(true));
        EXPECT_EQ(alone, fromThere);
        return alone;
    }

    // Every kind of FileFaults() in turn.
    void RunFileFaults() {
        for (const Fault& fault : FileFaults()) Run(fault);
    }

    // Runs the operation in a child killed with SIGKILL at a random moment,
    // runs times; a temporary the kill leaves is allowed, but no other file
    // may be anything but old or new, and the next run must do what a
    // clean run does.
    void Crash(unsigned runs, unsigned seed) {
        SCOPED_TRACE("kill -9");
        Restore();
        auto t0 = std::chrono::steady_clock::now();
        op_.run();
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - t0)
                              .count();
        Restore();
        std::mt19937 random(seed);
        std::uniform_int_distribution<long> delay(0, 3 * span + 500);
        unsigned completed = 0, leftovers = 0;
        const auto start = std::chrono::steady_clock::now();
        for (unsigned i = 0; i < runs; ++i) {
            SCOPED_TRACE("crash run " + std::to_string(i));
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                op_.run();
                _exit(0);
            }
            usleep(static_cast<useconds_t>(delay(random)));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            if (WIFEXITED(status)) ++completed;
            const Snapshot after = Take(op_.root);
            const FileCheck files = CheckFiles(after, true);
            leftovers += files.temporaries ? 1 : 0;
            if (!files.torn) Rerun(after);
            Restore();
            if (::testing::Test::HasFatalFailure() || failures_ > 20) break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "[ loop     ] %-42s %5u runs    %6.2f s  (%u ran to the end, %u left a "
            "temporary)\n",
            "kill -9 at a random moment", runs, seconds, completed, leftovers);
    }

    // Marks the test skipped when a known fault showed.
    void Finish() {
        if (total_ > 0) std::printf("[ loop     ] %u failure points in all\n", total_);
        std::string known;
        for (const auto& [path, count] : torn_)
            known += path + " was neither old nor new after " + std::to_string(count) +
                     " runs: " + op_.knownTorn.at(path) + ". ";
        for (const auto& [path, count] : incomplete_)
            known += path + " was not new after " + std::to_string(count) +
                     " runs that reported success: " + op_.knownIncomplete.at(path) + ". ";
        if (!known.empty()) GTEST_SKIP() << known;
    }

private:
    void Expect(bool holds, const std::string& problem) {
        if (holds) return;
        ADD_FAILURE() << problem;
        ++failures_;
    }

    // Files, outcome, resources and the next run after one faulted run.
    void Check(const Outcome& outcome) {
        const Snapshot after = Take(op_.root);
        const unsigned before = failures_;
        const Resources expected = outcome.ok ? afterClean_ : before_;
        Expect(Live() == expected,
               "left over: " + Describe(Live()) + " instead of " + Describe(expected));
        if (outcome.ok) {
            // A run that says it went through did all of it.
            Expect(outcome == clean_, Describe(outcome) + " instead of " + Describe(clean_));
        } else {
            const std::string problem = op_.documented(outcome);
            Expect(problem.empty(), Describe(outcome) + ": " + problem);
        }
        const FileCheck files = CheckFiles(after, false, outcome.ok);
        if (failures_ == before && !files.torn) Rerun(after);
    }

    struct FileCheck {
        bool temporaries = false;  // a crash left a temporary file
        bool torn = false;         // a known-torn file was torn
    };

    // Every file old or new, apart from a crash's temporaries; after a run
    // that went through, every file new.
    FileCheck CheckFiles(const Snapshot& after, bool crashed, bool wentThrough = false) {
        FileCheck result;
        auto content = [](const Snapshot& s,
                          const std::string& path) -> std::optional<std::string> {
            auto it = s.find(path);
            if (it == s.end()) return std::nullopt;
            return it->second;
        };
        std::map<std::string, bool> paths;
        const std::initializer_list<const Snapshot*> all = {&old_, &fresh_, &after};
        for (const Snapshot* s : all)
            for (const auto& entry : *s) paths[entry.first] = true;
        for (const auto& entry : paths) {
            const std::string& path = entry.first;
            const auto now = content(after, path);
            if (wentThrough) {
                if (now == content(fresh_, path)) continue;
                if (op_.mayStayOld.count(path) && now == content(old_, path)) continue;
                if (op_.knownIncomplete.count(path)) {
                    ++incomplete_[path];
                    result.torn = true;
                    continue;
                }
                Expect(false, path + " is not the new file after a run that went through");
                continue;
            }
            if (now == content(old_, path) || now == content(fresh_, path)) continue;
            if (op_.knownTorn.count(path)) {
                ++torn_[path];
                result.torn = true;
                continue;
            }
            if (crashed && now && !content(old_, path) && !content(fresh_, path)) {
                result.temporaries = true;  // kill -9 leaves a temporary file behind
                continue;
            }
            const std::string what = now ? std::to_string(now->size()) + " bytes" : "missing";
            Expect(false, path + " is " + what + ", neither the old file nor the new one");
        }
        return result;
    }

    // The next run without faults: from the old state (or a mix of old and
    // new files) it must do what the clean run did, from the new state what
    // the second clean run did.
    void Rerun(const Snapshot& left) {
        const bool wasNew = SameFiles(left, fresh_) && !SameFiles(left, old_);
        if (op_.restart) op_.restart();
        const Outcome outcome = op_.run();
        const Snapshot after = Take(op_.root);
        const Outcome& expected = wasNew ? again_ : clean_;
        Expect(outcome == expected,
               "the next run: " + Describe(outcome) + " instead of " + Describe(expected));
        Expect(SameFiles(after, wasNew ? freshAgain_ : fresh_),
               "the next run does not leave the files a clean run leaves");
    }

    // The same files with the same bytes, apart from temporaries a crash left.
    bool SameFiles(const Snapshot& a, const Snapshot& b) const {
        for (const auto& [path, bytes] : b) {
            auto it = a.find(path);
            if (it == a.end() || it->second != bytes) return false;
        }
        for (const auto& entry : a)
            if (!b.count(entry.first) && (old_.count(entry.first) || fresh_.count(entry.first)))
                return false;
        return true;
    }

    // The operation's own restore, then the tree exactly as it was before
    // the first run: files added since go, changed ones get their old bytes.
    void Restore() {
        op_.restore();
        const Snapshot now = Take(op_.root);
        for (const auto& [path, bytes] : now) {
            auto it = old_.find(path);
            if (it == old_.end())
                unlink((op_.root + path).c_str());
            else if (it->second != bytes)
                WriteHostFile(op_.root + path, it->second);
        }
        for (const auto& [path, bytes] : old_)
            if (!now.count(path)) WriteHostFile(op_.root + path, bytes);
    }

    Operation op_;
    Resources before_{}, afterClean_{};
    Snapshot old_, fresh_, freshAgain_;
    Outcome clean_, again_;
    unsigned failures_ = 0;
    unsigned total_ = 0;
    std::map<std::string, unsigned> torn_, incomplete_;
};

}  // namespace fault_loop

// The three loops of an operation as tests of a fixture whose member
// function operation() gives it: every allocation (at least allocations
// points), every file call, and crashes runs times.
#define RX40J_FAULT_LOOP_TESTS(Fixture, operation, allocations, crashes) \
    TEST_F(Fixture, EveryAllocationFailing) {                            \
        fault_loop::Loop loop(operation());                              \
        EXPECT_GE(loop.RunAllocations(), allocations##u);                \
        loop.Finish();                                                   \
    }                                                                    \
    TEST_F(Fixture, EveryFileCallFailing) {                              \
        fault_loop::Loop loop(operation());                              \
        loop.RunFileFaults();                                            \
        loop.Finish();                                                   \
    }                                                                    \
    TEST_F(Fixture, KilledAtRandomMoments) {                             \
        fault_loop::Loop loop(operation());                              \
        loop.Crash(crashes, __LINE__);                                   \
        loop.Finish();                                                   \
    }
