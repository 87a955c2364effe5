/*
 * Keeps the ranking as three parallel arrays sorted by falling score, moving entries only by swaps
 * of neighbours, so that name, score and level stay together.
 */
#include "hall_of_fame/scores.h"

#include <algorithm>
#include <utility>

#include "terminal/product.h"

namespace hall_of_fame {

void reset_scores(Table& table) {
    for (int i = 0; i < HOF_PLACES; ++i) {
        table.hof_name[i] = DEFAULT_HOF_NAME;
        table.hof_score[i] = 0;
        table.hof_level[i] = 0;
    }
}

bool hof_qualifies(const Table& table, const Contender& run) {
    // The comparison is strict: a total equal to the last place does not enter, nor does 0 in a
    // freshly reset table.
    return run.players != 2 && run.total_score > table.hof_score[HOF_PLACES - 1];
}

bool asks_for_name(const Contender& run) {
    return run.player_name.text().starts_with(terminal::DEFAULT_PLAYER_NAMES[0]);
}

Place hof_place(Table& table, const Contender& run) {
    if (!hof_qualifies(table, run)) {
        return std::nullopt;
    }
    // The last entry is overwritten, then the new one climbs: 450 against 500, 400, 300 replaces
    // 300, passes 400 and stops below 500.
    int i = HOF_PLACES - 1;
    table.hof_name[i] = run.player_name;
    table.hof_score[i] = run.total_score;
    table.hof_level[i] = run.level;
    // An equal score above stays above: the older entry keeps its place.
    while (i > 0 && table.hof_score[i] > table.hof_score[i - 1]) {
        hof_swap(table, i);
        --i;
    }
    return i;
}

// Needs i of at least 1.
void hof_swap(Table& table, int i) {
    std::swap(table.hof_name[i], table.hof_name[i - 1]);
    std::swap(table.hof_score[i], table.hof_score[i - 1]);
    std::swap(table.hof_level[i], table.hof_level[i - 1]);
}

bool is_default_entry(const Table& table, int i) {
    return table.hof_name[i] == DEFAULT_HOF_NAME && table.hof_score[i] == 0 &&
           table.hof_level[i] == 0;
}

void hof_remove(Table& table, int i) {
    // Swaps the removed entry down to the last place, keeping the others in order, before it is
    // cleared.
    for (int j = i + 1; j < HOF_PLACES; ++j) {
        hof_swap(table, j);
    }
    table.hof_name[HOF_PLACES - 1] = DEFAULT_HOF_NAME;
    table.hof_score[HOF_PLACES - 1] = 0;
    table.hof_level[HOF_PLACES - 1] = 0;
}

}  // namespace hall_of_fame
