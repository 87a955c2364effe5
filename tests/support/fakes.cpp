#include "fakes.h"

#include <poll.h>

#include <algorithm>

namespace testing_support {

void FakeConsole::type(std::string_view bytes, int after_checks) {
    for (const char c : bytes) {
        script_.push_back({static_cast<unsigned char>(c), after_checks});
        after_checks = 0;
    }
}

void FakeConsole::type_at(std::int64_t at_ms, std::string_view bytes) {
    for (const char c : bytes) {
        script_.push_back({static_cast<unsigned char>(c), 0, at_ms});
    }
}

void FakeConsole::type_key(int scan_code, int after_checks) {
    script_.push_back({0, after_checks});
    script_.push_back({scan_code, 0});
}

bool FakeConsole::front_visible() {
    if (script_.empty() && on_empty) {
        auto refill = std::move(on_empty);
        on_empty = nullptr;
        refill();
    }
    if (script_.empty()) {
        return false;
    }
    if (script_.front().delay > 0) {
        --script_.front().delay;
        return false;
    }
    return true;
}

int FakeConsole::report_gone(int result, bool waits) {
    if (result == platform::LINE_GONE && waits && on_line_gone) {
        auto report = std::move(on_line_gone);
        on_line_gone = nullptr;
        report();
    }
    return result;
}

int FakeConsole::look(int timeout_ms) {
    const bool key_visible = front_visible();
    if (!key_visible && !other_handles.empty()) {
        std::vector<pollfd> fds;
        for (const int handle : other_handles) {
            fds.push_back({handle, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 0) > 0) {
            return platform::ELSEWHERE;
        }
    }
    if (key_visible) {
        const std::int64_t at = script_.front().at_ms;
        if (clock == nullptr || at <= clock->steady_ms) {
            return 1;
        }
        if (timeout_ms < 0 || clock->steady_ms + timeout_ms >= at) {
            clock->steady_ms = at;
            return 1;
        }
        clock->steady_ms += timeout_ms;
        return 0;
    }
    if (script_.empty() && !(silent_when_dry && timeout_ms >= 0)) {
        return platform::LINE_GONE;
    }
    if (clock != nullptr && timeout_ms > 0) {
        clock->steady_ms += timeout_ms;
    }
    return 0;
}

int FakeConsole::read_byte(int timeout_ms) {
    ++reads;
    timeouts.push_back(timeout_ms);
    const int found = look(timeout_ms);
    if (found == platform::ELSEWHERE) {
        return found;
    }
    if (found != 1) {
        return report_gone(found == platform::LINE_GONE ? platform::LINE_GONE : platform::NO_BYTE,
                           true);
    }
    const int byte = script_.front().byte;
    script_.pop_front();
    return byte;
}

int FakeConsole::poll_byte(int timeout_ms) {
    ++polls;
    timeouts.push_back(timeout_ms);
    const int found = look(timeout_ms);
    if (found != 1) {
        return report_gone(found, timeout_ms != 0);
    }
    return 1;
}

platform::ReadStatus FakeFiles::read(const std::string& name, std::string& bytes,
                                     std::size_t limit) {
    read_limits.push_back(limit);
    if (before_read) {
        before_read(name);
    }
    if (unreadable.count(name) != 0) {
        return platform::ReadStatus::unreadable;
    }
    const auto found = files.find(name);
    if (found == files.end()) {
        return platform::ReadStatus::missing;
    }
    bytes = found->second.substr(0, limit);
    return platform::ReadStatus::ok;
}

namespace {

// Reads a copy of the document as it was when opened.
class FakeFileReader : public platform::FileReader {
  public:
    FakeFileReader(std::string content, FakeFiles& files)
        : content_(std::move(content)), files_(files) {
        ++files_.texts_opened;
        ++files_.texts_open;
    }
    ~FakeFileReader() override { --files_.texts_open; }
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count =
            std::min({size, files_.text_piece, content_.size() - std::min(next_, content_.size())});
        content_.copy(buffer, count, next_);
        next_ += count;
        files_.text_bytes_read += count;
        files_.largest_text_read = std::max(files_.largest_text_read, count);
        return count;
    }

  private:
    std::string content_;
    std::size_t next_ = 0;
    FakeFiles& files_;
};

}  // namespace

std::unique_ptr<platform::FileReader> FakeFiles::open_text(const std::string& name) {
    const auto found = files.find(name);
    if (unreadable.count(name) != 0 || found == files.end()) {
        return nullptr;
    }
    return std::make_unique<FakeFileReader>(found->second, *this);
}

bool FakeFiles::replace(const std::string& name, std::string_view bytes) {
    ++replaces;
    if (fail_replace) {
        return false;
    }
    files[name] = std::string(bytes);
    return true;
}

platform::PathStatus FakeFiles::read_path(const std::string& path, std::string& bytes,
                                          std::size_t limit) {
    if (special_paths.count(path) != 0) {
        return platform::PathStatus::not_regular;
    }
    if (unreadable_paths.count(path) != 0) {
        return platform::PathStatus::unreadable;
    }
    const auto found = path_files.find(path);
    if (found == path_files.end()) {
        return platform::PathStatus::missing;
    }
    if (found->second.size() > limit) {
        return platform::PathStatus::too_large;
    }
    bytes = found->second;
    return platform::PathStatus::ok;
}

bool FakeFiles::append_line(const std::string& path, std::string_view line) {
    if (fail_append || special_paths.count(path) != 0) {
        return false;
    }
    path_files[path].append(line).append("\n");
    appended.push_back(path + ": " + std::string(line));
    return true;
}

const std::string& Rig::written() {
    terminal::flush(term);
    return output.bytes();
}

VirtualScreen& Rig::screen() {
    const std::string& bytes = written();
    screen_.feed(std::string_view(bytes).substr(fed_));
    fed_ = bytes.size();
    return screen_;
}

void Rig::forget_output() {
    screen();
    output.clear();
    fed_ = 0;
}

}  // namespace testing_support
