#include "platform/ansi.h"

namespace platform {
namespace {

// ANSI colour digit of PC colours 0-7, whose red and blue bits lie the other way round.
constexpr char ANSI_DIGIT[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

std::string colour_sequence(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 7) {
        return {};
    }
    std::string sequence = "\x1b[";
    if (foreground < 16) {
        sequence += "0;";
    } else {
        sequence += "5;";
        foreground -= 16;
    }
    if (foreground > 7) {
        sequence += "1;";
        foreground -= 8;
    }
    sequence += '3';
    sequence += ANSI_DIGIT[foreground];
    sequence += ";4";
    sequence += ANSI_DIGIT[background];
    sequence += 'm';
    return sequence;
}

}  // namespace platform
