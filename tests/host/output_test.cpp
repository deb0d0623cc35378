// rx40j print's output as a person meets it, through the real program: a
// file replaced only by a whole job, links kept, devices, FIFOs, sockets and
// streams written in place, an interrupted job leaving the older file, and
// every failure named with its path and the system's reason. Inputs from
// standard input and FIFOs read like files.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

// How the program is started.
struct Launch {
    int in = -1;                       // its standard input; -1: /dev/null
    int out = -1;                      // its standard output; -1: /dev/null
    bool unprivileged = false;         // as an ordinary user (nobody) when the tests run as root
    rlim_t fileLimit = RLIM_INFINITY;  // the largest file it may write, SIGXFSZ ignored
};

std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t TypeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class PrintOutput : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The program runs in work_; as root, the failures that need an
        // ordinary user run as nobody, who owns work_ and a home of its own.
        work_ = dir_.File("work");
        ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir_.File("nobody").c_str(), 0755), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
            ASSERT_EQ(chown(work_.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown(dir_.File("nobody").c_str(), kNobody, kNobody), 0);
        }
        std::string pbm = "P1 128 128\n";
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) pbm += (x + y) % 3 == 0 ? "1 " : "0 ";
        WriteHostFile(W("page.pbm"), pbm);
        ASSERT_EQ(Print({W("page.pbm"), "-o", W("reference.prn")}), 0) << err_;
        reference_ = ReadHostFile(W("reference.prn"));
        ASSERT_GT(reference_.size(), 1000u);
    }
    void TearDown() override {
        // Folders made unwritable go back, so that the scratch directory goes.
        std::error_code ignored;
        for (const auto& e : fs::recursive_directory_iterator(work_, ignored))
            if (!e.is_symlink(ignored) && e.is_directory(ignored)) chmod(e.path().c_str(), 0755);
        DriverTest::TearDown();
    }
    std::string W(const std::string& name) const { return work_ + "/" + name; }

    // Starts rx40j print with args in work_.
    pid_t Start(const std::vector<std::string>& args, const Launch& how = {}) {
        std::vector<std::string> words = {RX40J_PROGRAM, "print"};
        words.insert(words.end(), args.begin(), args.end());
        const bool drop = how.unprivileged && geteuid() == 0;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            if (drop &&
                (entry.rfind("RX40J_WININI=", 0) == 0 || entry.rfind("RX40J_STATE_DIR=", 0) == 0))
                continue;
            env.push_back(entry);
        }
        if (drop) {
            env.push_back("RX40J_WININI=" + dir_.File("nobody/win.ini"));
            env.push_back("RX40J_STATE_DIR=" + dir_.File("nobody/state"));
        }
        std::vector<char*> argv, envp;
        for (std::string& w : words) argv.push_back(w.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        int errFd =
            open(dir_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
        pid_t pid = fork();
        if (pid == 0) {
            // Only calls that are safe between fork and exec.
            dup2(how.in >= 0 ? how.in : nullFd, STDIN_FILENO);
            dup2(how.out >= 0 ? how.out : nullFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (how.fileLimit != RLIM_INFINITY) {
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{how.fileLimit, how.fileLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (drop &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(126);
            if (chdir(work_.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(errFd);
        close(nullFd);
        return pid;
    }
    // Waits for the program; its wait status, with its standard error in err_.
    int Wait(pid_t pid) {
        int status = -1;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        err_ = ReadHostFile(dir_.File("stderr"));
        return status;
    }
    // Its exit status; -1 when a signal ended it.
    int Print(const std::vector<std::string>& args, const Launch& how = {}) {
        int status = Wait(Start(args, how));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Hidden files left in work_ and its folders.
    std::set<std::string> Temporaries() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(work_))
            if (e.path().filename().string()[0] == '.') names.insert(e.path().string());
        return names;
    }
    // An image of a few full pages, to make a job that runs for a while.
    std::string BigImage() {
        std::string pbm = "P4 2880 3960\n";
        pbm.append(2880 / 8 * 3960, '\x0f');
        WriteHostFile(W("big.pbm"), pbm);
        return W("big.pbm");
    }

    std::string work_;
    std::string reference_;  // the printer bytes of page.pbm
    std::string err_;
};

// The job goes into the file at the end of the links; each link stays the
// link it was, and the file its mode and owner. A name is the file of that
// name only, whatever files differ from it in case.
TEST_F(PrintOutput, LinksStayLinksAndTheFileAtTheirEndGetsTheJob) {
    ASSERT_EQ(mkdir(W("sub").c_str(), 0755), 0);
    WriteHostFile(W("real.prn"), "older");
    ASSERT_EQ(chmod(W("real.prn").c_str(), 0640), 0);
    WriteHostFile(W("real2.prn"), "older");
    WriteHostFile(W("Notes.TXT"), "keep");
    WriteHostFile(W("owned.prn"), "older");
    ASSERT_EQ(chmod(W("owned.prn").c_str(), 0604), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(W("owned.prn").c_str(), kNobody, kNobody), 0);
    }
    struct Link {
        std::string path;
        std::string to;
    };
    const Link links[] = {
        {"link.prn", "real.prn"},         {"chain.prn", "sub/hop.prn"},
        {"sub/hop.prn", "../real2.prn"},  {"absolute.prn", W("real3.prn")},
        {"dangling.prn", "sub/made.prn"},
    };
    for (const Link& l : links) ASSERT_EQ(symlink(l.to.c_str(), W(l.path).c_str()), 0) << l.path;

    struct Case {
        const char* output;  // as typed, in the working folder
        const char* landsIn;
    };
    const Case cases[] = {
        {"link.prn", "real.prn"},         {"chain.prn", "real2.prn"}, {"absolute.prn", "real3.prn"},
        {"dangling.prn", "sub/made.prn"}, {"notes.txt", "notes.txt"}, {"owned.prn", "owned.prn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_EQ(Print({"page.pbm", "-o", c.output}), 0) << err_;
        EXPECT_EQ(ReadHostFile(W(c.landsIn)), reference_);
    }
    for (const Link& l : links) {
        EXPECT_TRUE(IsLink(W(l.path))) << l.path << " was replaced";
        EXPECT_EQ(fs::read_symlink(W(l.path)).string(), l.to);
    }
    EXPECT_EQ(ReadHostFile(W("Notes.TXT")), "keep");
    struct stat st;
    ASSERT_EQ(stat(W("real.prn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(W("owned.prn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, kNobody) << "the file's owner was lost";
    }
    EXPECT_EQ(Temporaries(), std::set<std::string>{});
}

// Whatever is not a regular file gets exactly the bytes a file gets, written
// into it as the job goes; it stays what it was.
TEST_F(PrintOutput, StreamsDevicesFifosAndSocketsGetTheBytesAFileGets) {
    struct Receiver {
        std::string output;                                   // the -o argument
        int out = -1;                                         // the program's standard output
        std::function<std::optional<std::string>()> collect;  // once it ended
        std::function<void()> check;  // the destination is still what it was
    };
    std::vector<int> opened;
    auto keep = [&](int fd) {
        opened.push_back(fd);
        return fd;
    };
    auto unreadable = [] { return std::optional<std::string>(); };
    struct Case {
        const char* name;
        std::function<Receiver()> open;
    };
    const Case cases[] = {
        {"standard output, a pipe",
         [&] {
             int ends[2];
             EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
             keep(ends[0]);
             auto got = std::make_shared<std::future<std::string>>(
                 std::async(std::launch::async, [fd = ends[0]] { return ReadAll(fd); }));
             return Receiver{"-", ends[1], [got] { return std::optional<std::string>(got->get()); },
                             [] {}};
         }},
        {"a FIFO",
         [&] {
             EXPECT_EQ(mkfifo(W("fifo").c_str(), 0600), 0);
             auto got =
                 std::make_shared<std::future<std::string>>(std::async(std::launch::async, [&] {
                     int fd = ::open(W("fifo").c_str(), O_RDONLY | O_CLOEXEC);
                     std::string bytes = ReadAll(fd);
                     close(fd);
                     return bytes;
                 }));
             return Receiver{W("fifo"), -1,
                             [got] { return std::optional<std::string>(got->get()); },
                             [&] { EXPECT_EQ(TypeOf(W("fifo")), S_IFIFO); }};
         }},
        {"/dev/null",
         [&] {
             return Receiver{"/dev/null", -1, unreadable,
                             [] { EXPECT_EQ(TypeOf("/dev/null"), S_IFCHR); }};
         }},
        {"a terminal",
         [&] {
             int master = keep(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
             EXPECT_GE(master, 0);
             EXPECT_EQ(grantpt(master), 0);
             EXPECT_EQ(unlockpt(master), 0);
             std::string terminal = ptsname(master);
             int slave = keep(::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
             termios raw{};
             tcgetattr(slave, &raw);
             cfmakeraw(&raw);
             tcsetattr(slave, TCSANOW, &raw);
             // Read as it comes, so the terminal never fills; drained once
             // the program has ended.
             auto ended = std::make_shared<std::atomic<bool>>(false);
             auto got =
                 std::make_shared<std::future<std::string>>(std::async(std::launch::async, [=] {
                     std::string bytes;
                     char buffer[4096];
                     for (;;) {
                         bool last = ended->load();
                         pollfd p{master, POLLIN, 0};
                         while (poll(&p, 1, last ? 0 : 20) > 0) {
                             ssize_t n = read(master, buffer, sizeof buffer);
                             if (n <= 0) break;
                             bytes.append(buffer, static_cast<size_t>(n));
                         }
                         if (last) return bytes;
                     }
                 }));
             return Receiver{terminal, -1,
                             [=] {
                                 ended->store(true);
                                 return std::optional<std::string>(got->get());
                             },
                             [=] { EXPECT_EQ(TypeOf(terminal), S_IFCHR); }};
         }},
        {"/dev/stdout, standard output redirected to a file",
         [&] {
             int fd = keep(::open(W("redirected.prn").c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
             return Receiver{
                 "/dev/stdout", fd,
                 [&] { return std::optional<std::string>(ReadHostFile(W("redirected.prn"))); },
                 [] { EXPECT_TRUE(IsLink("/dev/stdout")); }};
         }},
        {"/proc/self/fd/1, appending to a file",
         [&] {
             WriteHostFile(W("appended.prn"), "head\n");
             int fd = keep(::open(W("appended.prn").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
             return Receiver{"/proc/self/fd/1", fd,
                             [&] {
                                 std::string bytes = ReadHostFile(W("appended.prn"));
                                 EXPECT_EQ(bytes.substr(0, 5), "head\n")
                                     << "the redirection's bytes were lost";
                                 return std::optional<std::string>(bytes.substr(5));
                             },
                             [] {}};
         }},
        {"a socket",
         [&] {
             int listener = keep(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::string path = W("printer.sock");
             std::memcpy(address.sun_path, path.c_str(),
                         std::min(path.size(), sizeof address.sun_path - 1));
             EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
                 << path;
             EXPECT_EQ(listen(listener, 1), 0);
             auto got =
                 std::make_shared<std::future<std::string>>(std::async(std::launch::async, [=] {
                     int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                     std::string bytes = fd < 0 ? "<accept failed>" : ReadAll(fd);
                     if (fd >= 0) close(fd);
                     return bytes;
                 }));
             return Receiver{path, -1, [got] { return std::optional<std::string>(got->get()); },
                             [=] { EXPECT_EQ(TypeOf(path), S_IFSOCK); }};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver r = c.open();
        Launch how;
        how.out = r.out;
        pid_t pid = Start({W("page.pbm"), "-o", r.output}, how);
        if (r.out >= 0) close(r.out);
        int status = Wait(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err_;
        std::optional<std::string> got = r.collect();
        if (got) {
            EXPECT_EQ(*got, reference_);
        }
        r.check();
    }
    for (int fd : opened) close(fd);
    EXPECT_EQ(Temporaries(), std::set<std::string>{});
}

// A job ended by a signal, while its file is being assembled or while it
// waits on a FIFO nobody reads, leaves the older file and no temporary;
// after kill -9 at most a hidden temporary is left. The signal ends the
// program as it would have without the spooler.
TEST_F(PrintOutput, AnInterruptedJobLeavesTheOlderFileAndNoTemporary) {
    const std::string big = BigImage();
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        WriteHostFile(W("out.prn"), "older");
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, work_.c_str(), IN_CREATE), 0);
        pid_t pid = Start({big, big, big, big, "-o", W("out.prn")});
        // Stopped the moment its temporary file appears, deep before the
        // job's end.
        bool created = false;
        for (bool running = true; running && !created;) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                alignas(inotify_event) char events[4096];
                ssize_t n = read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    auto* e = reinterpret_cast<inotify_event*>(events + at);
                    if (e->len > 0 && e->name[0] == '.') created = true;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            if (created) kill(pid, SIGSTOP);
            int status;
            running = waitpid(pid, &status, WNOHANG) == 0;
        }
        close(watch);
        ASSERT_TRUE(created) << "the job ended without a temporary file: " << Wait(pid);
        int status;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        EXPECT_EQ(Temporaries().size(), 1u);
        EXPECT_EQ(ReadHostFile(W("out.prn")), "older");

        kill(pid, sig);
        kill(pid, SIGCONT);
        status = Wait(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << "status " << status << " " << err_;
        EXPECT_EQ(ReadHostFile(W("out.prn")), "older");
        std::set<std::string> left = Temporaries();
        if (sig == SIGKILL) {
            EXPECT_LE(left.size(), 1u);
            for (const std::string& path : left) unlink(path.c_str());
        } else {
            EXPECT_EQ(left, std::set<std::string>{});
        }
    }

    // A FIFO whose reader never reads: the job blocks once the FIFO is full.
    ASSERT_EQ(mkfifo(W("stalled").c_str(), 0600), 0);
    int reader = open(W("stalled").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    pid_t pid = Start({big, "-o", W("stalled")});
    int full = fcntl(reader, F_GETPIPE_SZ);
    for (int held = 0; held < full / 2;) {
        int status;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the job ended with its FIFO unread";
        usleep(2000);
        ioctl(reader, FIONREAD, &held);
    }
    kill(pid, SIGTERM);
    int status = Wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "status " << status << " " << err_;
    close(reader);
    EXPECT_EQ(TypeOf(W("stalled")), S_IFIFO);
    EXPECT_EQ(Temporaries(), std::set<std::string>{});
}

// Every write that cannot happen is refused or fails with the path and the
// system's reason; a file that was there is left as it was, and nothing is
// left beside it. Run as an ordinary user, for whom permissions hold.
TEST_F(PrintOutput, EveryWriteFailureNamesThePathAndTheReason) {
    ASSERT_EQ(mkdir(W("locked").c_str(), 0755), 0);
    WriteHostFile(W("locked/in.prn"), "older");
    ASSERT_EQ(chmod(W("locked/in.prn").c_str(), 0666), 0);
    ASSERT_EQ(chmod(W("locked").c_str(), 0555), 0);
    WriteHostFile(W("protected.prn"), "older");
    ASSERT_EQ(chmod(W("protected.prn").c_str(), 0444), 0);
    WriteHostFile(W("limited.prn"), "older");
    ASSERT_EQ(mkdir(W("adir").c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop.b", W("loop.a").c_str()), 0);
    ASSERT_EQ(symlink("loop.a", W("loop.b").c_str()), 0);
    if (geteuid() == 0) {
        for (const char* name : {"protected.prn", "limited.prn", "locked/in.prn"})
            ASSERT_EQ(chown(W(name).c_str(), kNobody, kNobody), 0) << name;
    }
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);

    struct Case {
        const char* name;
        std::string output;
        int error;          // the system's reason the message gives
        std::string named;  // the path it names
        const char* keeps;  // a file left as it was, if any
        int out = -1;
        rlim_t fileLimit = RLIM_INFINITY;
    };
    const Case cases[] = {
        {"a folder the user cannot write", W("locked/out.prn"), EACCES, W("locked/out.prn"),
         nullptr},
        {"a file in a folder the user cannot write", W("locked/in.prn"), EACCES, W("locked/in.prn"),
         "locked/in.prn"},
        {"a write-protected file", "protected.prn", EACCES, "protected.prn", "protected.prn"},
        {"a file larger than the user may write", W("limited.prn"), EFBIG, W("limited.prn"),
         "limited.prn", -1, 1000},
        {"a full device", "/dev/full", ENOSPC, "/dev/full", nullptr},
        {"standard output on a full device", "-", ENOSPC, "standard output", nullptr, full},
        {"a folder", W("adir"), EISDIR, W("adir"), nullptr},
        {"a folder that is not there", W("none/out.prn"), ENOENT, W("none/out.prn"), nullptr},
        {"a loop of links", W("loop.a"), ELOOP, W("loop.a"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch how;
        how.unprivileged = true;
        how.out = c.out;
        how.fileLimit = c.fileLimit;
        EXPECT_EQ(Print({W("page.pbm"), "-o", c.output}, how), 1) << err_;
        const std::string says = "rx40j print: cannot write " + c.named;
        EXPECT_EQ(err_.rfind(says, 0), 0u) << err_;
        EXPECT_NE(err_.find(std::string(": ") + std::strerror(c.error)), std::string::npos) << err_;
        if (c.keeps != nullptr) {
            EXPECT_EQ(ReadHostFile(W(c.keeps)), "older");
        }
        EXPECT_EQ(Temporaries(), std::set<std::string>{});
    }
    close(full);
    struct stat st;
    ASSERT_EQ(stat(W("protected.prn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(fs::is_empty(W("adir")));
    EXPECT_TRUE(IsLink(W("loop.a")) && IsLink(W("loop.b")));
    EXPECT_EQ(fs::directory_iterator(W("locked"))->path().filename(), "in.prn");
}

// A stream whose reader stops: the message says how much of the job went
// out, never that nothing was written.
TEST_F(PrintOutput, AReaderThatStopsIsToldHowManyBytesWentOut) {
    const std::string big = BigImage();
    ASSERT_EQ(Print({big, "-o", W("whole.prn")}), 0) << err_;
    const size_t whole = ReadHostFile(W("whole.prn")).size();
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    Launch how;
    how.out = ends[1];
    pid_t pid = Start({big, "-o", "-"}, how);
    close(ends[1]);
    char first[4096];
    size_t got = 0;
    while (got < sizeof first) {
        ssize_t n = read(ends[0], first + got, sizeof first - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    close(ends[0]);
    int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the program died of the closed pipe";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(
        err_.rfind(
            "rx40j print: cannot write standard output: " + std::string(std::strerror(EPIPE)), 0),
        0u)
        << err_;
    EXPECT_EQ(err_.find("no output"), std::string::npos) << err_;
    size_t at = err_.find("; ");
    ASSERT_NE(at, std::string::npos) << err_;
    unsigned long long out = std::stoull(err_.substr(at + 2));
    EXPECT_GE(out, sizeof first);
    EXPECT_LT(out, whole);
    EXPECT_NE(err_.find(" bytes of the job went out"), std::string::npos) << err_;
}

// A port that throws its jobs away is never combined with an output.
TEST_F(PrintOutput, TheNullPortIsRefusedWithAnOutput) {
    for (const char* port : {"NUL", "nul:"}) {
        for (const std::string& output : {W("x.prn"), std::string("-")}) {
            SCOPED_TRACE(std::string(port) + " " + output);
            int out = open(W("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            Launch how;
            how.out = out;
            EXPECT_EQ(Print({W("page.pbm"), "--port", port, "-o", output}, how), 2);
            close(out);
            EXPECT_NE(err_.find(port), std::string::npos) << err_;
            EXPECT_FALSE(HostFileExists(W("x.prn")));
            EXPECT_EQ(ReadHostFile(W("stdout")), "");
        }
    }
}

// Standard input ("-") and a FIFO are inputs like files, their kind found
// from what they hold; standard input is read once.
TEST_F(PrintOutput, StandardInputAndFifosAreReadLikeFiles) {
    WriteHostFile(W("text.txt"), "Hello\nworld\n");
    ASSERT_EQ(mkfifo(W("input").c_str(), 0600), 0);
    for (const char* file : {"page.pbm", "text.txt"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(Print({W(file), "-o", W("from-file.prn")}), 0) << err_;
        const std::string expected = ReadHostFile(W("from-file.prn"));

        Launch how;
        how.in = open(W(file).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(Print({"-", "-o", W("from-stdin.prn")}, how), 0) << err_;
        close(how.in);
        EXPECT_EQ(ReadHostFile(W("from-stdin.prn")), expected);

        const std::string bytes = ReadHostFile(W(file));
        auto writer = std::async(std::launch::async, [&] {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
            int fd = open(W("input").c_str(), O_WRONLY | O_CLOEXEC);
            for (char c : bytes) (void)!write(fd, &c, 1);  // a byte at a time, as a slow stream
            close(fd);
        });
        EXPECT_EQ(Print({W("input"), "-o", W("from-fifo.prn")}), 0) << err_;
        // Lets the writer go should the program not have opened the FIFO.
        int release = open(W("input").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer.get();
        close(release);
        EXPECT_EQ(ReadHostFile(W("from-fifo.prn")), expected);
    }
    EXPECT_EQ(Print({"-", "-", "-o", W("twice.prn")}), 2);
    EXPECT_NE(err_.find("standard input"), std::string::npos) << err_;
    EXPECT_FALSE(HostFileExists(W("twice.prn")));
}

}  // namespace
