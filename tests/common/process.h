#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvex::test {

using arguments = std::vector<std::string>;

// A child with a time limit, whose two output streams are collected as one. It is ended with its owner.
// A program that is missing, or a wait that runs into the limit, throws with the output so far.
class process {
public:
    explicit process(const arguments& command, std::chrono::seconds time_limit = std::chrono::seconds{240});
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    ~process();

    // Waits until `text` appears behind whatever was last waited for.
    void wait_for(const std::string& text);
    void type(const std::string& text) const;
    int wait_for_exit();

    // Without carriage returns.
    const std::string& output() const { return m_output; }

private:
    bool read_more();

    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
    pid_t m_id = 0;
    int m_to_child = -1;
    int m_from_child = -1;
    std::string m_output;
    std::size_t m_seen = 0;
};

// Runs a command that has to succeed, and returns its output.
std::string run(const arguments& command);

} // namespace orvex::test
