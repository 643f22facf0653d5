#include "tests/common/process.h"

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

    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0 || (m_id = fork()) < 0)
        throw std::runtime_error("cannot start " + m_name);
    if (m_id == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(ends[1], stream);
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(ends[1]);
    m_socket = ends[0];
}

process::~process() {
    if (m_id > 0) {
        kill(m_id, SIGKILL);
        waitpid(m_id, nullptr, 0);
    }
    close(m_socket);
}

bool process::read_more() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    pollfd wanted{m_socket, POLLIN, 0};
    if (left.count() <= 0 || poll(&wanted, 1, static_cast<int>(left.count())) <= 0)
        throw std::runtime_error(m_name + " ran into its time limit after:\n" + m_output);
    std::array<char, 4096> buffer{};
    const ssize_t size = read(m_socket, buffer.data(), buffer.size());
    if (size <= 0)
        return false;
    std::remove_copy(buffer.begin(), buffer.begin() + size, std::back_inserter(m_output), '\r');
    return true;
}

void process::wait_for(const std::string& text) {
    while (m_output.find(text, m_seen) == std::string::npos) {
        if (!read_more())
            throw std::runtime_error(m_name + " ended without saying '" + text + "':\n" + m_output);
    }
    m_seen = m_output.find(text, m_seen) + text.size();
}

void process::type(const std::string& text) const {
    if (send(m_socket, text.data(), text.size(), MSG_NOSIGNAL) != std::ssize(text))
        throw std::runtime_error(m_name + " takes no input after:\n" + m_output);
}

int process::wait_for_exit() {
    while (read_more()) {
    }
    int status = 0;
    waitpid(m_id, &status, 0);
    m_id = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run(const arguments& command) {
    process child(command);
    if (child.wait_for_exit() != 0)
        throw std::runtime_error(command.front() + " failed:\n" + child.output());
    return child.output();
}

} // namespace orvex::test
