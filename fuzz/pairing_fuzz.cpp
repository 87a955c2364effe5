// The pairing's states on whatever the other end of its link does, in any order: it greets,
// sends any bytes in any pieces, keeps silent while time goes by, or goes.
// - the greeting's wait ends: once the deadline has passed, a look ends the pairing as
//   unanswered, unless it had ended or been greeted before;
// - an ended pairing listens to nothing, has nothing due and never becomes greeted later;
// - a pairing is greeted only with the other side's name and, for Red, the seed;
// - something is due only while the greeting is awaited and has not come;
// - a greeting and the end of the link taken in one look leave the pairing ended.
//
// Input: byte 0's low bit makes this run Red. Then steps, each one byte: its top two bits say
// what happens, its low six bits n: 0 the other end sends the next n + 1 bytes of the input;
// 1 the clock moves on n * 100 ms; 2 the other end goes; 3 the run looks at its link.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fakes.h"
#include "fuzz_check.h"
#include "game/board.h"
#include "game/chat.h"
#include "nodes/pairing.h"
#include "terminal/limits.h"

namespace {

using fuzz::check;

constexpr std::int64_t DEADLINE_MS = 5000;

struct PairingRig : testing_support::Rig {
    explicit PairingRig(game::Side own_side) {
        terminal::start_limits(term, clock);
        std::unique_ptr<platform::Listener> listener = place.listen("wait-fuzz");
        far = place.connect("wait-fuzz");
        std::unique_ptr<platform::Link> near = listener->accept();
        pairing = std::make_unique<nodes::Pairing>(std::move(near), own_side, board, chat, term);
    }

    testing_support::FakeMeetingPlace place;
    game::ChatState chat;
    game::Board board;
    std::unique_ptr<platform::Link> far;
    std::unique_ptr<nodes::Pairing> pairing;
};

void check_state(const nodes::Pairing& pairing, std::int64_t deadline, bool over) {
    if (pairing.ended()) {
        check(pairing.handles().empty(), "an ended pairing listens to nothing");
        check(!pairing.due_ms().has_value(), "an ended pairing has nothing due");
    }
    if (pairing.greeted()) {
        check(pairing.other().has_value() && pairing.seed().has_value(),
              "greeted only with a name and a seed");
        check(!pairing.due_ms().has_value(), "nothing is due once greeted");
    }
    if (pairing.due_ms()) {
        check(*pairing.due_ms() == deadline, "what is due is the greeting's deadline");
    }
    if (over) {
        check(pairing.ended().has_value() || pairing.greeted(),
              "past the deadline a look ends a pairing not greeted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const game::Side own_side = (data[0] & 1) != 0 ? game::Side::red : game::Side::blue;
    PairingRig rig(own_side);
    if (own_side == game::Side::blue) {
        rig.pairing->greet(1, "Ann", 1u);
    }
    const std::int64_t deadline = rig.clock.steady_ms + DEADLINE_MS;
    rig.pairing->await_greeting(deadline);
    bool was_ended = rig.pairing->ended().has_value();
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t step = data[at++];
        const int n = step & 0x3F;
        switch (step >> 6) {
            case 0: {
                const std::size_t count = std::min(static_cast<std::size_t>(n) + 1, size - at);
                if (rig.far) {
                    (void)rig.far->send(
                        std::string(reinterpret_cast<const char*>(data + at), count));
                }
                at += count;
                break;
            }
            case 1:
                rig.clock.steady_ms += std::int64_t{n} * 100;
                break;
            case 2:
                rig.far.reset();
                break;
            default: {
                const bool greeted_before = rig.pairing->greeted();
                (void)rig.pairing->take_news(rig.term);
                check(!was_ended || !rig.pairing->greeted() || greeted_before,
                      "an ended pairing is never greeted later");
                check_state(*rig.pairing, deadline,
                            rig.clock.steady_ms >= deadline && !greeted_before);
                if (!rig.far && rig.pairing->ended() == std::nullopt) {
                    // the end may still be on its way in the fake's queue: look once more
                    (void)rig.pairing->take_news(rig.term);
                    check(rig.pairing->ended().has_value() || rig.pairing->greeted(),
                          "the end of the link is seen");
                }
                break;
            }
        }
        was_ended = was_ended || rig.pairing->ended().has_value();
    }
    return 0;
}
