#pragma once
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace korva::test {

// Runs body in a child process, which dies without a word where body calls its stop: the child
// tells the parent it got there and waits, and the parent kills it (SIGKILL) and reaps it. True
// when the child was killed at its stop; false when it ended without reaching it. The body opens
// connections of its own: the parent's are not the child's.
inline bool killedAtStop(const std::function<void(const std::function<void()>& stop)>& body) {
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(ends[0]);
        const int told = ends[1];
        body([told] {
            const char here = 1;
            (void)!::write(told, &here, 1);
            for (;;)
                ::pause();
        });
        ::_exit(3);
    }
    ::close(ends[1]);
    char here = 0;
    const bool reached = ::read(ends[0], &here, 1) == 1;
    ::close(ends[0]);
    if (reached)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace korva::test
