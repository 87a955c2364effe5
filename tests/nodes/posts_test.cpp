// The posts of callers waiting to be joined: their names in the meeting place, which sort by the
// moment each began to wait, and what the lobby reads back from them.
#include "nodes/posts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

// What the meeting place takes as a name.
bool fit_for_the_meeting_place(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

using nodes::post_name;
using nodes::waiting_caller;
using nodes::WaitingCaller;

TEST(Posts, ANameReadsBackAsItsCaller) {
    struct Case {
        std::int64_t since;
        std::optional<int> node;
        std::string name;
    };
    for (const Case& c : {Case{1, 3, "Ann"}, Case{123456789012345678, std::nullopt, "Bob Smith"},
                          Case{0, 65535, "\x80\xff z~"}, Case{5, 0, "Elevenchars"}}) {
        SCOPED_TRACE(c.name);
        const std::string post = post_name(c.since, c.node, c.name);
        EXPECT_TRUE(fit_for_the_meeting_place(post)) << post;
        EXPECT_EQ(waiting_caller(post), (WaitingCaller{post, c.name, c.node}));
    }
}

TEST(Posts, SortByTheMomentTheirCallersBeganToWait) {
    std::vector<std::string> posts = {post_name(100000, 2, "Zed"), post_name(99, 9, "Amy"),
                                      post_name(20000000000, 1, "Bea")};
    std::sort(posts.begin(), posts.end());
    EXPECT_EQ(waiting_caller(posts[0])->name, "Amy");
    EXPECT_EQ(waiting_caller(posts[1])->name, "Zed");
    EXPECT_EQ(waiting_caller(posts[2])->name, "Bea");
}

TEST(Posts, AnyOtherNameIsNoCaller) {
    const std::string good = post_name(7, 4, "Ann");
    for (const std::string& name : std::vector<std::string>{
             std::string("node-4.watch"),
             std::string("wait-"),
             good.substr(0, good.size() - 1),           // half a byte of the name
             "wait-00000000000000000007-4-",            // no name
             "wait-0000000000000000007-4-416E6E",       // the moment one digit short
             "wait-00000000000000000007-65536-416E6E",  // no such node
             "wait-00000000000000000007-4-1B5B32",      // a control byte
             "wait-00000000000000000007-4-7F",          // DEL
             "wait-00000000000000000007-4-41414141414141414141414141",  // twelve letters
             "wait-00000000000000000007-4-4G",
         }) {
        EXPECT_EQ(waiting_caller(name), std::nullopt) << name;
    }
}

}  // namespace
