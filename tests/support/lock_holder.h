// Another process that holds an fcntl lock on a file until it is destroyed, as another user of
// the machine would: the file opened with `open_flags`, a read or a write lock.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class LockHolder {
  public:
    // As `user` (with the group of the same number and no other groups) when the tests run as
    // root; as the tests' own user otherwise. `held()` tells whether it got the lock.
    LockHolder(uid_t user, const std::string& path, int open_flags, short type) {
        int report[2];
        int release[2];
        if (pipe(report) != 0 || pipe(release) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            close(release[1]);
            alarm(120);  // a watchdog, should the test never let go
            char result = 'F';
            const bool became = geteuid() != 0 || (setgroups(0, nullptr) == 0 &&
                                                   setgid(user) == 0 && setuid(user) == 0);
            const int fd = became ? open(path.c_str(), open_flags) : -1;
            struct flock request {};
            request.l_type = type;
            request.l_whence = SEEK_SET;
            if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &request) == 0) {
                result = 'H';
            }
            (void)!write(report[1], &result, 1);
            char ignored = 0;
            while (read(release[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        close(report[1]);
        close(release[0]);
        release_ = release[1];
        char result = 0;
        held_ = pid_ > 0 && read(report[0], &result, 1) == 1 && result == 'H';
        close(report[0]);
    }
    ~LockHolder() {
        if (release_ >= 0) {
            close(release_);
        }
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace testing_support
