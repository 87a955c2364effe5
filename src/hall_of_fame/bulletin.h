// The Hall of Fame as text outside the game, for bulletins, web pages and the message of the day.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "hall_of_fame/scores.h"
#include "hall_of_fame/screen.h"

namespace hall_of_fame {

enum class BulletinFormat {
    plain,  // ASCII without colours, LF line ends
    ansi,   // code page 437 with ANSI colours, CR LF line ends
    utf8,   // the same colours in UTF-8, LF line ends
};

// The Hall of Fame screen of the game with the ten places of the table, a line for each of its
// rows from the top to the maker's notice, without cursor movements and trailing blanks. In
// plain text the frame is drawn with - | +, the default entries' names as dashes and the bytes
// above 0x7F of other names as '?'. Coloured text ends with the terminal's attributes reset.
std::string bulletin(const Table& table, BulletinFormat format);
// Another ranking in the same look (draw_ranking, the league's table), its subtitle's boxes in
// place of HALL OF FAME; in plain text its names in ASCII as above.
std::string bulletin(std::string_view subtitle, std::span<const RankedEntry> entries,
                     BulletinFormat format);

}  // namespace hall_of_fame
