#include "hall_of_fame/scores.h"
