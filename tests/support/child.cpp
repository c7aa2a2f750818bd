// child.cpp -- child programs started with fork and exec, watched with waitpid.
#include "tests/support/child.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::string findProgram(const std::string& name)
{
    // A name with a slash is only checked for execute permission, relative to the current folder
    // when not absolute; any other name is tried in each PATH entry in order, and the first
    // executable match wins.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With PATH "/usr/local/bin:/usr/bin" and "pactl", this tries /usr/local/bin/pactl, then
    // /usr/bin/pactl; the last entry has no colon after it, so end becomes the size and start
    // moves past it, ending the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
                 const std::string& outFile, const std::string& errFile, int keepFd, int outFd)
{
    if (argv.empty())
        return -1;
    std::string program = findProgram(argv[0]);
    if (program.empty())
        return -1;
    // Everything the child needs is made here: between fork and exec a threaded parent's
    // child may only make system calls.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : env) {
            // The prefix compared runs through the '=', so "HOME=/tmp/x" drops an inherited
            // "HOME=/root" but not "HOMEDIR=..."; the extras are appended after the loop.
            size_t name = extra.find('=') + 1;
            replaced |= entry.compare(0, name, extra, 0, name) == 0;
        }
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    // The pointers lead into strings that stay alive in the child's copy of this frame until
    // execve.
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Read before fork so the child can tell whether it has already been re-parented.
    pid_t parent = getpid();

    pid_t pid = fork();
    if (pid != 0)
        return pid;  // the child's id, or -1
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(126);  // the parent died before the line above took effect
    setpgid(0, 0);
    // Setup failures exit with 126 and a failed execve with 127, so the wait status tells them
    // apart.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        _exit(126);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    // With both outFd and outFile given, the file, opened later, wins; a file that cannot be
    // opened leaves standard output as it was.
    if (outFd >= 0)
        dup2(outFd, 1);
    if (!outFile.empty()) {
        int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            dup2(fd, 1);
    }
    if (!errFile.empty()) {
        int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            dup2(fd, 2);
    }
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
}

pid_t spawnReading(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& readFd)
{
    int ends[2];
    readFd = -1;
    // O_CLOEXEC keeps both ends out of other programs; the child's copy on descriptor 1, made by
    // dup2, does not carry the flag.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = spawnChild(argv, env, "", "", "", -1, ends[1]);
    // Closed in every case: while the parent holds a write end, a reader of readFd would never see
    // end of file.
    close(ends[1]);
    if (pid <= 0) {
        close(ends[0]);
        return -1;
    }
    readFd = ends[0];
    return pid;
}

bool waitChild(pid_t pid, double seconds, int& status)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // WNOHANG returns 0 while the child runs, so this polls every 10 ms until the deadline;
        // seconds of 0 gives one check.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void endChild(pid_t pid, double grace)
{
    if (pid <= 0)
        return;
    int status;
    kill(pid, SIGCONT);  // a stopped child cannot act on SIGTERM
    kill(pid, SIGTERM);
    // If the child outlasts grace, SIGKILL cannot be ignored, so the blocking waitpid then reaps
    // it.
    if (!waitChild(pid, grace, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}
