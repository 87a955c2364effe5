// The meeting place that tests of the program use in memory against the real one: the same
// cases hold for both, so that what passes with the fake passes on the machine. And what the
// fake records.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "platform/linux_meeting.h"

namespace {

using platform::Link;
using platform::Listener;
using platform::MeetingPlace;

// The zero timeout makes this a look and never a wait. Poll also reports a hang-up or an error
// without being asked, so a descriptor whose other end has gone counts as readable, with or
// without bytes to read.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// A real place in a folder of its own, removed afterwards.
class RealPlace {
  public:
    RealPlace() {
        // mkdtemp writes the name it chose over the X's, so the pattern must be a writable array,
        // and base_ takes its copy only afterwards.
        char pattern[] = "/tmp/tangoryl-places-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        auto opened = platform::open_meeting_place(base_ + "/m");
        EXPECT_EQ(opened.problem, "");
        place_ = std::move(opened.place);
    }
    ~RealPlace() {
        // Members are destroyed only after this body has run, so without the reset the place would
        // still be open while its folder is deleted.
        place_.reset();
        EXPECT_EQ(std::system(("rm -rf '" + base_ + "'").c_str()), 0);
    }
    // The destructor deletes the folder, so two objects must never share one.
    RealPlace(const RealPlace&) = delete;
    RealPlace& operator=(const RealPlace&) = delete;
    MeetingPlace& place() { return *place_; }

  private:
    std::string base_;
    std::unique_ptr<MeetingPlace> place_;
};

// Has the same place() as RealPlace, which is all that the typed fixture asks of its parameter.
class FakePlace {
  public:
    MeetingPlace& place() { return fake; }
    testing_support::FakeMeetingPlace fake;
};

// Googletest builds a new fixture for each test, so every case starts with a place of its own and
// may reuse names. The tests reach it through the MeetingPlace interface, which keeps them the
// same for both kinds. They write this->place() because the base class depends on the template
// parameter.
template <typename Place>
class EachMeetingPlace : public ::testing::Test {
  protected:
    MeetingPlace& place() { return place_.place(); }
    Place place_;
};

class PlaceNames {
  public:
    template <typename Place>
    static std::string GetName(int /*index*/) {
        // Whatever is not RealPlace is called "Fake", so a third type in the list needs a branch
        // here.
        return std::is_same_v<Place, RealPlace> ? "Real" : "Fake";
    }
};

using Places = ::testing::Types<RealPlace, FakePlace>;
TYPED_TEST_SUITE(EachMeetingPlace, Places, PlaceNames);

// Takes what has arrived on the link (everything sent within one process has).
std::string take(Link& link, std::size_t limit = 1 << 20) {
    std::string bytes;
    // True means that the link still stands, not that bytes came: an idle link gives true and an
    // empty string. Use this only while the other end is open.
    EXPECT_TRUE(link.receive(bytes, limit));
    return bytes;
}

TYPED_TEST(EachMeetingPlace, ConnectsOnlyToALiveListener) {
    MeetingPlace& place = this->place();
    EXPECT_EQ(place.connect("wait-1"), nullptr) << "no one listens";
    auto listener = place.listen("wait-1");
    ASSERT_NE(listener, nullptr);
    EXPECT_FALSE(readable(listener->handle()));
    EXPECT_EQ(listener->accept(), nullptr);
    EXPECT_EQ(place.listen("wait-1"), nullptr) << "the name is taken";
    EXPECT_EQ(place.listen("no/name"), nullptr);
    EXPECT_EQ(place.listen(std::string(65, 'n')), nullptr);
    EXPECT_EQ(place.connect("no/name"), nullptr);
    EXPECT_EQ(listener->accept(), nullptr) << "a look at whether the name lives is no connection";
    // The returned link is a temporary and is gone at the end of this statement, before the
    // listener looks. accept() has to pass over it and report that no one waits.
    EXPECT_NE(place.connect("wait-1"), nullptr);  // and given up at once
    EXPECT_EQ(listener->accept(), nullptr) << "nor is one that ended before it said anything";
    EXPECT_FALSE(readable(listener->handle()));

    const auto first = place.connect("wait-1");
    const auto second = place.connect("wait-1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(readable(listener->handle()));
    const auto accepted_first = listener->accept();
    // The handle must stay readable until the last waiting connection is taken; a program that
    // accepts one per wake-up would otherwise leave the second hanging.
    EXPECT_TRUE(readable(listener->handle())) << "one more waits";
    const auto accepted_second = listener->accept();
    ASSERT_NE(accepted_first, nullptr);
    ASSERT_NE(accepted_second, nullptr);
    EXPECT_FALSE(readable(listener->handle()));
    EXPECT_EQ(listener->accept(), nullptr);
    // Different bytes on the two links show which accepted end belongs to which caller.
    EXPECT_TRUE(first->send("1"));
    EXPECT_TRUE(second->send("2"));
    EXPECT_EQ(take(*accepted_first), "1") << "connections are accepted in the order made";
    EXPECT_EQ(take(*accepted_second), "2");

    listener.reset();
    EXPECT_EQ(place.connect("wait-1"), nullptr) << "the name went with its listener";
    EXPECT_NE(place.listen("wait-1"), nullptr);
}

TYPED_TEST(EachMeetingPlace, NamesAreTheLiveListenersInByteOrder) {
    MeetingPlace& place = this->place();
    EXPECT_EQ(place.names(), std::vector<std::string>{});
    auto b = place.listen("wait-b");
    const auto a = place.listen("wait-a");
    const auto node = place.listen("node-1.watch");
    const auto upper = place.listen("Z");
    // The listeners were made in another order, so this is sorted output. Byte order puts 'Z'
    // (0x5A) before 'n' (0x6E) and 'w' (0x77), where a dictionary order would put it last.
    EXPECT_EQ(place.names(), (std::vector<std::string>{"Z", "node-1.watch", "wait-a", "wait-b"}));
    b.reset();
    EXPECT_EQ(place.names(), (std::vector<std::string>{"Z", "node-1.watch", "wait-a"}));
}

TYPED_TEST(EachMeetingPlace, LinksCarryBytesBothWaysUpToTheLimit) {
    MeetingPlace& place = this->place();
    const auto listener = place.listen("wait-2");
    const auto connected = place.connect("wait-2");
    const auto accepted = listener->accept();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(take(*accepted), "") << "nothing yet";
    EXPECT_FALSE(readable(accepted->handle()));
    EXPECT_TRUE(connected->send("0123"));
    // The literal is split because "\06789" would begin with the octal escape \067, and the length
    // 6 is given so that the string does not stop at the NUL.
    EXPECT_TRUE(
        connected->send(std::string("4\0"
                                    "6789",
                                    6)));
    EXPECT_TRUE(readable(accepted->handle()));
    // The two sends arrive as one run of ten bytes with no boundary between them. A limit of 3
    // takes "012", and the next call gets the other seven, from '3' of the first send to '9' of
    // the second.
    EXPECT_EQ(take(*accepted, 3), "012");
    EXPECT_EQ(take(*accepted), std::string("34\0"
                                           "6789",
                                           7));
    EXPECT_TRUE(accepted->send("back"));
    EXPECT_EQ(take(*connected), "back");
}

TYPED_TEST(EachMeetingPlace, AnEndThatWentLeavesWhatItSentAndThenNothing) {
    MeetingPlace& place = this->place();
    auto listener = place.listen("wait-3");
    auto connected = place.connect("wait-3");
    auto accepted = listener->accept();
    ASSERT_NE(accepted, nullptr);
    ASSERT_TRUE(accepted->send("bye"));
    accepted.reset();
    EXPECT_TRUE(readable(connected->handle())) << "the end wakes a wait";
    std::string bytes;
    // What the other end sent before it went can still be read; only then does receive() return
    // false. The size check stops the loop if more than the three bytes of "bye" ever turn up.
    while (connected->receive(bytes, 100)) {
        ASSERT_LE(bytes.size(), 3U);
    }
    EXPECT_EQ(bytes, "bye");
    EXPECT_FALSE(connected->send("hello?"));

    // A connection that its listener never accepted ends with the listener.
    const auto waiting = place.connect("wait-3");
    // The connection is made while the listener lives, although it is never accepted; the end
    // comes only with the reset below.
    ASSERT_NE(waiting, nullptr);
    listener.reset();
    EXPECT_TRUE(readable(waiting->handle()));
    bytes.clear();
    EXPECT_FALSE(waiting->receive(bytes, 100));
}

TYPED_TEST(EachMeetingPlace, APeerThatNeverReadsIsGoneInTheEnd) {
    MeetingPlace& place = this->place();
    const auto listener = place.listen("wait-4");
    const auto connected = place.connect("wait-4");
    const auto accepted = listener->accept();
    ASSERT_NE(accepted, nullptr);
    const std::string piece(4096, 'p');
    std::size_t sent = 0;
    // Nothing is read on the accepted end, so the pieces pile up until send() returns false. Only
    // pieces for which it returned true are counted, and the 64 MiB limit keeps a link that never
    // refuses from looping forever.
    while (connected->send(piece)) {
        sent += piece.size();
        ASSERT_LT(sent, 64U << 20) << "the link never gave up";
    }
    EXPECT_GE(sent, platform::LINK_QUEUE_MOST);
    // Giving up is final: even an empty send fails afterwards.
    EXPECT_FALSE(connected->send(""));
    std::string bytes;
    while (accepted->receive(bytes, 1 << 20)) {
        ASSERT_LE(bytes.size(), sent);
    }
    // A true from send() means that the link took the bytes, not that they arrived. Those still in
    // its own queue when it gave up are lost, so the reader gets less than was counted.
    EXPECT_LT(bytes.size(), sent) << "what the link kept never came";
    EXPECT_EQ(bytes, std::string(bytes.size(), 'p'));
}

TEST(FakeMeetingPlace, RecordsWhatEveryLinkSent) {
    testing_support::FakeMeetingPlace place;
    EXPECT_EQ(testing_support::FakeMeetingPlace::QUEUE_MOST, platform::LINK_QUEUE_MOST);
    const auto listener = place.listen("node-5.watch");
    const auto connected = place.connect("node-5.watch");
    // No one listens under this name, yet the attempt counts: connects is 2 below although only
    // one connection was made.
    EXPECT_EQ(place.connect("node-6.watch"), nullptr);
    const auto accepted = listener->accept();
    ASSERT_NE(accepted, nullptr);
    ASSERT_TRUE(connected->send("abc"));
    ASSERT_TRUE(connected->send("def"));
    ASSERT_TRUE(accepted->send("xyz"));
    EXPECT_EQ(place.connects, 2);
    // One connection gives two records, one for each end: first the end that connected, then the
    // accepted one. Each gathers its own sends into one string, so "abc" and "def" are kept as
    // "abcdef".
    ASSERT_EQ(place.links().size(), 2U);
    EXPECT_EQ(place.links()[0].name, "node-5.watch");
    EXPECT_FALSE(place.links()[0].accepted);
    EXPECT_EQ(place.links()[0].sent, "abcdef");
    EXPECT_TRUE(place.links()[1].accepted);
    EXPECT_EQ(place.links()[1].sent, "xyz");
    // A reference cast throws if the link is of another type, which fails the test instead of
    // leaving a null pointer to check.
    const auto& fake = dynamic_cast<const testing_support::FakeMeetingPlace::Link&>(*accepted);
    EXPECT_EQ(fake.sent(), "xyz");
}

}  // namespace
