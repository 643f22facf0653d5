/*
 * Starts a child with its input on a socket and its output on a pipe, and talks to it under one
 * deadline. The waiting methods draw on read_more, which appends to m_output, while m_seen marks
 * how far wait_for has matched. The deadline counts from construction, so successive waits share
 * it.
 */
#include "tests/common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace orvex::test {

process::process(const arguments& command, std::chrono::seconds time_limit)
    : m_name(command.front()), m_deadline(std::chrono::steady_clock::now() + time_limit) {
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Input goes through a socket, which can be written without risking SIGPIPE. Output needs a pipe: a socket is full
    // after a few hundred single characters, and QEMU drops what does not fit.
    std::array<int, 2> input{};
    std::array<int, 2> output{};
    // Close-on-exec keeps the child from inheriting these descriptors, among them the parent's end
    // of its own input. The copies that dup2 makes do not carry the flag and stay open.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input.data()) != 0 || pipe2(output.data(), O_CLOEXEC) != 0 ||
        (m_id = fork()) < 0)
        throw std::runtime_error("cannot start " + m_name);
    if (m_id == 0) {
        // Covers a parent that dies without running the destructor.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Standard error is the pipe by now, so the reason ends up in the parent's output. _exit
        // leaves out static destructors, which in this copy of the parent could remove its scratch
        // folder.
        std::perror(argv[0]);
        _exit(127);
    }
    close(input[0]);
    // While the parent held this end open, reading would not report the end of output after the
    // child is gone.
    close(output[1]);
    m_to_child = input[1];
    m_from_child = output[0];
}

process::~process() {
    // wait_for_exit sets the id to 0 once the child is reaped. Without the test, kill(0) would hit
    // the caller's whole process group.
    if (m_id > 0) {
        kill(m_id, SIGKILL);
        waitpid(m_id, nullptr, 0);
    }
    close(m_to_child);
    close(m_from_child);
}

bool process::read_more() {
    // Rounded up, so that a remaining 0.4 ms counts as 1 ms and not as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    pollfd wanted{m_from_child, POLLIN, 0};
    if (left.count() <= 0 || poll(&wanted, 1, static_cast<int>(left.count())) <= 0)
        throw std::runtime_error(m_name + " ran into its time limit after:\n" + m_output);
    std::array<char, 4096> buffer{};
    const ssize_t size = read(m_from_child, buffer.data(), buffer.size());
    if (size <= 0)
        return false;
    std::remove_copy(buffer.begin(), buffer.begin() + size, std::back_inserter(m_output), '\r');
    return true;
}

void process::wait_for(const std::string& text) {
    // Searches again from m_seen after each read, since the text may arrive split over two of
    // them.
    while (m_output.find(text, m_seen) == std::string::npos) {
        if (!read_more())
            throw std::runtime_error(m_name + " ended without saying '" + text + "':\n" + m_output);
    }
    m_seen = m_output.find(text, m_seen) + text.size();
}

void process::type(const std::string& text) const {
    if (send(m_to_child, text.data(), text.size(), MSG_NOSIGNAL) != std::ssize(text))
        throw std::runtime_error(m_name + " takes no input after:\n" + m_output);
}

int process::wait_for_exit() {
    // Reads to the end before waiting: a child blocked on a full pipe would not exit.
    while (read_more()) {
    }
    int status = 0;
    waitpid(m_id, &status, 0);
    m_id = 0;
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run(const arguments& command) {
    process child(command);
    if (child.wait_for_exit() != 0)
        throw std::runtime_error(command.front() + " failed:\n" + child.output());
    return child.output();
}

} // namespace orvex::test
