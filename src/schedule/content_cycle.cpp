/*
 * Picks a list's next entry through its played flags; a second round finds entry 0 once the flags
 * are cleared.
 */
#include "schedule/content_cycle.h"

#include "base/player_state.h"

int nextInCycle(ContentEntry* list, int count) {
    for (int round = 0; round < 2; ++round) {
        for (int j = 0; j < count; ++j) {
            if (list[j].played == 0) {
                list[j].played = 1;
                return j;
            }
        }
        for (int j = 0; j < count; ++j) list[j].played = 0;
    }
    return -1;
}
